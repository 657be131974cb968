#include "shell/measlog/recording_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "comm/wave_header.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/time.h"
#include "records/record/norv_record.h"

namespace shell {
namespace {

// Removes the private folder when the program ends.
struct PrivateFolder {
  std::filesystem::path path;
  ~PrivateFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// Creates or truncates a file inside the private folder, refusing a link in its place.
bool WriteNoFollow(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += size_t(n);
  }
  return ::close(fd) == 0;
}

}  // namespace

const CSpeechData* RecordingOfEntry(const CNorvRecord& record, const CRunRecord& entry) {
  const CAudioArray* list = entry.kind == kLogVoiceAnnotation ? &record.measLog.voiceAnnotations
                            : entry.kind == kLogSound          ? &record.measLog.soundRecordings
                                                               : nullptr;
  if (!list) return nullptr;
  const int index = entry.kind == kLogVoiceAnnotation ? entry.voiceIndex : entry.soundIndex;
  if (index < 0 || index >= list->GetSize()) return nullptr;
  return list->GetAt(index);
}

std::optional<RecordingAudio> LoadRecordingAudio(CNorvRecord& record, const CRunRecord& entry, bool amplify) {
  auto* speech = const_cast<CSpeechData*>(RecordingOfEntry(record, entry));
  if (!speech) return std::nullopt;
  struct Release {
    CSpeechData* s;
    ~Release() { s->FreeSamples(); }
  } release{speech};
  if (!speech->LoadSamples(record.audioSide) || !speech->samples) return std::nullopt;
  if (amplify) speech->Normalize(kAmplifyGainLimit);
  RecordingAudio audio;
  audio.sampleRate = speech->sampleRate;
  audio.channels = speech->channels > 0 ? speech->channels : 1;
  const int32_t usable = speech->UsableSampleCount();
  const int32_t frames = std::min(speech->sampleCount * audio.channels, usable) / audio.channels;
  audio.samples.resize(size_t(std::max(0, frames)) * size_t(audio.channels));
  std::memcpy(audio.samples.data(), speech->samples->data(), audio.samples.size() * 2);
  return audio;
}

std::vector<uint8_t> WaveFileBytes(const RecordingAudio& audio) {
  const uint64_t dataBytes = uint64_t(audio.samples.size()) * 2;
  std::vector<uint8_t> b = wave::PcmHeader(uint32_t(audio.sampleRate), uint16_t(audio.channels), dataBytes);
  if (b.empty()) return b;
  // Samples are little-endian 16-bit on every platform this runs on.
  const auto* samples = reinterpret_cast<const uint8_t*>(audio.samples.data());
  b.insert(b.end(), samples, samples + dataBytes);
  return b;
}

bool SaveRecordingFile(const std::filesystem::path& path, const RecordingAudio& audio) {
  try {
    const std::vector<uint8_t> bytes = WaveFileBytes(audio);
    if (bytes.empty()) return false;
    platform::AtomicFileWriter writer(path);
    writer.file().Write(bytes.data(), bytes.size());
    writer.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::filesystem::path PrivateAudioFolder() {
  static std::mutex mutex;
  static PrivateFolder folder;
  std::lock_guard lock(mutex);
  if (folder.path.empty() || !std::filesystem::is_directory(folder.path)) {
    std::string pattern = (platform::TempFolder() / "corvane-audio-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder.path = pattern;  // mode 0700
    else folder.path.clear();
  }
  return folder.path;
}

std::filesystem::path WritePlaybackFile(const RecordingAudio& audio) {
  const std::filesystem::path folder = PrivateAudioFolder();
  if (folder.empty()) return {};
  const std::vector<uint8_t> bytes = WaveFileBytes(audio);
  if (bytes.empty()) return {};
  for (const char* name : {"CorvaneTempAudio1.wav", "CorvaneTempAudio2.wav"})
    if (WriteNoFollow(folder / name, bytes)) return folder / name;
  return {};
}

std::string SaveAllFileName(const std::string& base, const CRunRecord& entry) {
  const char* format = entry.kind == kLogVoiceAnnotation ? "%s.VOICE%d_%s.wav"
                       : entry.kind == kLogSound         ? "%s.SOUND%d_%s.wav"
                                                         : nullptr;
  if (!format) return {};
  const int index = entry.kind == kLogVoiceAnnotation ? entry.voiceIndex : entry.soundIndex;
  const std::string time = platform::FormatTime(entry.time, "%d%b%Y %H.%M.%S", false);
  return platform::FormatA(format, base.c_str(), index + 1, time.c_str());
}

std::string SaveAllBaseName(const std::string& chosen) {
  if (chosen.size() >= 4) {
    const std::string tail = chosen.substr(chosen.size() - 4);
    if (tail == ".wav" || tail == ".WAV") return chosen.substr(0, chosen.size() - 4);
  }
  return chosen;
}

int SaveAllRecordings(CNorvRecord& record, const std::string& base, bool amplify, std::stop_token stop) {
  int written = 0;
  const CMeasLog& log = record.measLog;
  for (int i = 0; i < log.entries.GetSize() && !stop.stop_requested(); ++i) {
    const CRunRecord* entry = log.GetEntry(i);
    if (!entry) continue;
    const std::string name = SaveAllFileName(base, *entry);
    if (name.empty()) continue;
    const std::optional<RecordingAudio> audio = LoadRecordingAudio(record, *entry, amplify);
    if (audio && SaveRecordingFile(name, *audio)) ++written;
  }
  return written;
}

}  // namespace shell
