// Fuzz target: sections of any content into a record. The input's first byte picks the
// section type, the rest fills the section from offset 4; the pointer places stay null (the
// library's blocks are its own), so only counts, sizes and texts are hostile here. The record
// is then stored, which walks everything the conversion made.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "comm/translate/section_convert.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "records/record/norv_record.h"
#include "translator/api/norv_translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> section(NORV_SECTION_EX_SIZE, 0);
  const uint32_t type = data[0] % 17;
  std::memcpy(section.data(), &type, 4);
  std::memcpy(section.data() + 4, data + 1, std::min(size - 1, section.size() - 4));
  auto clear = [&](size_t off) { std::memset(section.data() + off, 0, 8); };
  switch (type) {
    case NS_MEASUREMENT:
      for (size_t k = 0; k < 36; ++k) clear(1348 + 8 * k);
      break;
    case NS_SOUND_RECORDING:
    case NS_VOICE_MESSAGE: clear(28); break;
    case NS_EVENT: clear(464); break;
    case NS_FFT:
    case NS_FFT_ITEM:
      clear(44);
      clear(52);
      break;
    default: break;
  }
  CNorvRecord record;
  record.headerTexts[CNorvRecord::kTextModel] = u"Q47";
  CSectionConverter convert(record);
  // Twice: the second section of a type meets what the first one made.
  convert.Convert(section.data(), section.size());
  convert.Convert(section.data(), section.size());
  convert.Finish();
  platform::MemFile out;
  CArchive ar(out, CArchive::store);
  try {
    record.Serialize(ar);
    ar.Close();
  } catch (const CArchiveException&) {
  }
  return 0;
}
