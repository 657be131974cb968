/*
 * Turns entries of a measurement log into WAV files, either one for playback or all of them in a
 * batch. An entry's kind picks the list and its index the recording; the samples are then copied
 * into a RecordingAudio, which the writing steps use without touching the record's own buffer.
 * Playback goes through one folder shared by the whole process, while the batch walks the log in
 * order and builds each name from the base name.
 */
#include "shell/measlog/recording_files.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/folders.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "shell/measlog/wave_file.h"

namespace shell {
namespace {

// Removes the private folder when the program ends.
struct PrivateFolder {
  std::filesystem::path path;
  ~PrivateFolder() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing a
    // filesystem_error out of the destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const CSpeechData* RecordingOfEntry(const CNorvRecord& record, const CRunRecord& entry) {
  const CAudioArray* list = entry.kind == kLogVoiceAnnotation ? &record.measLog.voiceAnnotations
                            : entry.kind == kLogSound          ? &record.measLog.soundRecordings
                                                               : nullptr;
  if (!list) return nullptr;
  const int index = entry.kind == kLogVoiceAnnotation ? entry.voiceIndex : entry.soundIndex;
  // The index counts from 0, so with two recordings index 2 is already past the end and gives
  // null.
  if (index < 0 || index >= list->GetSize()) return nullptr;
  return list->GetAt(index);
}

std::optional<RecordingAudio> LoadRecordingAudio(CNorvRecord& record, const CRunRecord& entry, bool amplify) {
  auto* speech = const_cast<CSpeechData*>(RecordingOfEntry(record, entry));
  if (!speech) return std::nullopt;
  // Declared before the load, so the samples are freed on every way out below, a failed load
  // included.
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
  // Whole frames only: with sampleCount 100, two channels and 151 usable samples, min(200, 151) /
  // 2 gives 75 frames, so 150 samples are copied.
  const int32_t frames = std::min(speech->sampleCount * audio.channels, usable) / audio.channels;
  audio.samples.resize(size_t(std::max(0, frames)) * size_t(audio.channels));
  // A recording of no samples has no buffer to copy from.
  if (!audio.samples.empty()) std::memcpy(audio.samples.data(), speech->samples->data(), audio.samples.size() * 2);
  return audio;
}

std::filesystem::path PrivateAudioFolder() {
  static std::mutex mutex;
  static PrivateFolder folder;
  std::lock_guard lock(mutex);
  // Also true when the folder was deleted while the program runs; a new one is then made. A failed
  // attempt leaves the path empty, so the next call tries again.
  if (folder.path.empty() || !std::filesystem::is_directory(folder.path)) {
    std::string pattern = (platform::TempFolder() / "corvane-audio-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder.path = pattern;  // mode 0700
    else folder.path.clear();
  }
  return folder.path;
}

std::filesystem::path WritePlaybackFile(const RecordingAudio& audio) {
  const std::filesystem::path folder = PrivateAudioFolder();
  // With an empty folder the names below would be relative and land in the current directory.
  if (folder.empty()) return {};
  for (const char* name : {"CorvaneTempAudio1.wav", "CorvaneTempAudio2.wav"})
    if (WriteWaveFile(folder / name, audio.sampleRate, audio.channels, audio.FrameCount(), audio.samples.data()))
      return folder / name;
  return {};
}

std::string SaveAllFileName(const std::string& base, const CRunRecord& entry) {
  const char* format = entry.kind == kLogVoiceAnnotation ? "%s.VOICE%d_%s.wav"
                       : entry.kind == kLogSound         ? "%s.SOUND%d_%s.wav"
                                                         : nullptr;
  if (!format) return {};
  const int index = entry.kind == kLogVoiceAnnotation ? entry.voiceIndex : entry.soundIndex;
  const std::string time = FormatRecordTime(entry.time, "%d%b%Y %H.%M.%S");
  return platform::FormatA(format, base.c_str(), index + 1, time.c_str());
}

std::string SaveAllBaseName(const std::string& chosen) {
  // Keeps size() - 4 from wrapping around on shorter names.
  if (chosen.size() >= 4) {
    const std::string tail = chosen.substr(chosen.size() - 4);
    if (tail == ".wav" || tail == ".WAV") return chosen.substr(0, chosen.size() - 4);
  }
  return chosen;
}

int SaveAllRecordings(CNorvRecord& record, const std::string& base, bool amplify, std::stop_token stop,
                      std::vector<std::string>* unwritten) {
  int written = 0;
  const CMeasLog& log = record.measLog;
  // The stop is checked only before an entry, so a file already begun is finished.
  for (int i = 0; i < log.entries.GetSize() && !stop.stop_requested(); ++i) {
    const CRunRecord* entry = log.GetEntry(i);
    if (!entry) continue;
    const std::string name = SaveAllFileName(base, *entry);
    if (name.empty()) continue;
    const std::optional<RecordingAudio> audio = LoadRecordingAudio(record, *entry, amplify);
    if (!audio) continue;
    if (WriteWaveFile(name, audio->sampleRate, audio->channels, audio->FrameCount(), audio->samples.data()))
      ++written;
    else if (unwritten)
      unwritten->push_back(name);
  }
  return written;
}

}  // namespace shell
