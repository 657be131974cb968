#include "comm/translate/translate_core.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "comm/translate/section_convert.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "records/record/norv_record.h"
#include "records/measlog/speech_data.h"
#include "translator/api/norv_translator.h"

namespace translate {

namespace {

const platform::StringResource kTranslateCoreStrings[] = {{IDS_NOT_AVAILABLE, "N/A"}};
const platform::StringTableRegistrar kTranslateCoreRegistrar(kTranslateCoreStrings, std::size(kTranslateCoreStrings));

std::string PathArg(const CString& path) { return platform::ToUtf8(path); }

// Ends the library's translation on every road out of a record.
struct TranslationEnd {
  ~TranslationEnd() { EndNorvTranslation(); }
};

// The caller's section buffer: zeroed once, the head cleared again before each further call,
// and the blocks of the last delivered section freed whatever ended the walk.
class SectionBuffer {
 public:
  SectionBuffer() : bytes_(new uint8_t[NORV_SECTION_EX_SIZE]()) {}
  ~SectionBuffer() { ReleaseSectionBlocks(bytes_.get(), NORV_SECTION_EX_SIZE); }
  uint8_t* data() { return bytes_.get(); }
  void Next() {
    ReleaseSectionBlocks(bytes_.get(), NORV_SECTION_EX_SIZE);
    std::memset(bytes_.get(), 0, NORV_SECTION_CLEARED_BYTES);
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

using platform::StartsWith;

}  // namespace

bool ReadRecordTable(platform::ByteStream& file, unsigned version, std::vector<uint32_t>& sizes) {
  const uint64_t fileSize = file.Length();
  const uint64_t start = version ? 12 : 0;
  if (fileSize < start + 4) return false;
  file.Seek(start);
  int32_t count = 0;
  if (file.Read(&count, 4) != 4 || count < 1) return false;
  // A count whose table cannot be in the file is damaged: the library finds no stored file
  // from it, and naming one failed record per word the file happens to hold would bury the
  // user in "N/A"s. Refused here as the library refuses it, so nothing is read or reserved.
  if (uint64_t(count) > (fileSize - start - 4) / 4) return false;
  std::vector<uint32_t> table(static_cast<size_t>(count));
  table.resize(file.Read(table.data(), 4 * table.size()) / 4);
  sizes.insert(sizes.end(), table.begin(), table.end());
  return true;
}

bool ReadRecordTable(const CString& path, std::vector<uint32_t>& sizes) {
  const std::string p = PathArg(path);
  unsigned version = 0;
  if (GetHVFileType(p.c_str(), &version) != NORV_FILE_CONTAINER) return false;
  try {
    platform::File file;
    if (!file.Open(p, platform::File::kRead)) return false;
    return ReadRecordTable(file, version, sizes);
  } catch (const std::exception&) {
    return false;
  }
}

CString FailedRecordName(const NorvHeaderEx& h) {
  const size_t n = strnlen(h.identifier, sizeof h.identifier);
  const bool plain = std::all_of(h.identifier, h.identifier + n, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
  });
  const CString wide = platform::FromField(h.wIdentifier, std::size(h.wIdentifier));
  if (plain && !wide.empty()) return wide;
  return platform::LoadResString(IDS_NOT_AVAILABLE);
}

int32_t FamilyOfModel(const CString& model) {
  if (model == u"Vyx SE") return 2;
  if (StartsWith(model, u"Vyx")) return 1;
  if (StartsWith(model, u"Q47")) return 3;
  return 0;
}

bool HasRecordingErrors(const CNorvRecord& record) {
  // The stored file broke off in its run of recordings and mending its lengths did not bring
  // the rest back: what followed the last whole recording is lost.
  if (record.section13Word == 1) return true;
  const CMeasLog& log = record.measLog;
  for (const CAudioArray* list : {&log.soundRecordings, &log.voiceAnnotations})
    for (int i = 0; i < list->GetSize(); ++i) {
      const CSpeechData* s = list->GetAt(i);
      // Missing audio: lost from the side file, announced but never kept, or samples announced
      // with no bytes at all (a description whose audio the walk could not deliver).
      if (s && (s->IsAudioMissing() || (s->byteSize > 0 && !s->inSideFile && !s->samples) ||
                (s->byteSize == 0 && s->sampleCount > 0 && !s->inSideFile)))
        return true;
    }
  return false;
}

bool TranslateRecord(const CString& path, int number, CNorvRecord& record, const std::function<bool()>& stopped) {
  const std::string p = PathArg(path);
  auto header = std::make_unique<NorvHeaderEx>();
  std::memset(header.get(), 0, sizeof *header);
  TranslationEnd end;
  if (!StartNorvTranslation(p.c_str(), number)) {
    if (GetNorvHeaderEx(header.get())) record.headerTexts[CNorvRecord::kTextIdentifier] = FailedRecordName(*header);
    return false;
  }
  if (!GetNorvHeaderEx(header.get())) return false;
  auto text = [](const char16_t* field, size_t cap) { return platform::FromField(field, cap); };
  // The firmware version and serial number are read from these texts by the record itself,
  // under every locale (no process-wide locale is changed here).
  record.headerTexts[CNorvRecord::kTextModel] = text(header->wModel, std::size(header->wModel));
  record.headerTexts[CNorvRecord::kTextFirmware] = text(header->wFirmware, std::size(header->wFirmware));
  record.headerTexts[CNorvRecord::kTextSerial] = text(header->wSerialText, std::size(header->wSerialText));
  record.headerTexts[CNorvRecord::kTextIdentifier] = text(header->wIdentifier, std::size(header->wIdentifier));
  record.headerTexts[CNorvRecord::kTextPreamp] = text(header->wPreamplifier, std::size(header->wPreamplifier));
  record.headerTexts[CNorvRecord::kTextUser] = text(header->wUser, std::size(header->wUser));
  record.headerTexts[CNorvRecord::kTextLocation] = text(header->wLocation, std::size(header->wLocation));
  record.headerTexts[CNorvRecord::kTextJob] = text(header->wJobDescription, std::size(header->wJobDescription));
  record.headerTexts[CNorvRecord::kTextNote] = text(header->wNote, std::size(header->wNote));
  record.headerTexts[CNorvRecord::kTextDescription] = text(header->wDescription, std::size(header->wDescription));

  CSectionConverter convert(record);
  int samples = 0;
  if (GetIntValue(NORV_VALUE_SAMPLE_COUNT, &samples) && samples > 0) convert.ExpectSamples(uint32_t(samples));
  SectionBuffer buffer;
  while (GetNextNorvRecordEx(buffer.data(), NORV_NEXT_SECTION)) {
    convert.Convert(buffer.data(), NORV_SECTION_EX_SIZE);
    buffer.Next();
  }
  // The walk passes over the repair flag; asked for on its own it tells whether the stored file
  // broke off in its run of recordings, losing what followed the last whole one.
  if (convert.Sections() > 0 && GetNextNorvRecordEx(buffer.data(), NS_REPAIR_FLAG)) {
    convert.Convert(buffer.data(), NORV_SECTION_EX_SIZE);
    buffer.Next();
  }
  convert.Finish();
  // A walk that the notify window stopped gave only part of the record: not a record.
  if (stopped && stopped()) return false;
  return convert.Sections() > 0;
}

NotifyWindowScope::NotifyWindowScope(HWND window) { SetNotifyWnd(window, WM_TRANSLATE_NOTIFY); }
NotifyWindowScope::~NotifyWindowScope() { SetNotifyWnd(nullptr, 0); }

bool ConvertUsbFiles(const std::vector<CString>& files, const CString& outFile, int* error) {
  if (error) *error = 0;
  if (files.empty()) return false;
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const CString& f : files) names.push_back(PathArg(f));
  std::vector<const char*> list;
  for (const std::string& n : names) list.push_back(n.c_str());
  const std::string out = PathArg(outFile);
  if (ConvertUsbFileToBinFile(list.data(), static_cast<int>(list.size()), out.c_str()) != 0) return true;
  if (error) *error = errno;  // the library's reason, read before anything else can change it
  return false;
}

}  // namespace translate
