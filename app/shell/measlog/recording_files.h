// The record's sound recordings and voice annotations as WAV files, without widgets: the
// samples of one recording read back from the record's side file (amplified on request), the
// two playback files in a folder of this user's own, and the batch that saves every recording
// of a record next to a chosen base name. The files themselves are written by WriteWaveFile.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class CNorvRecord;
class CRunRecord;
class CSpeechData;

namespace shell {

// The gain limit of "Amplify sound record.".
inline constexpr float kAmplifyGainLimit = 44.67f;

// One recording's samples, ready to be written.
struct RecordingAudio {
  int32_t sampleRate = 0;
  int32_t channels = 1;
  std::vector<int16_t> samples;  // frames x channels
  int64_t FrameCount() const { return int64_t(samples.size()) / channels; }
};

// The recording a log entry points to: a voice annotation (kind 16) or a sound recording
// (kind 32) whose index lies within its list; null otherwise.
const CSpeechData* RecordingOfEntry(const CNorvRecord& record, const CRunRecord& entry);

// Reads the recording of a log entry from the record's side file, peak-normalised with the
// gain limit when amplify is set. Nothing when the entry has no recording or its samples
// cannot be read (a vanished or damaged side file): silence is never played or saved.
std::optional<RecordingAudio> LoadRecordingAudio(CNorvRecord& record, const CRunRecord& entry, bool amplify);

// A folder only this user can enter, made once per process below the temporary folder
// (removed when the program ends); empty when it cannot be made.
std::filesystem::path PrivateAudioFolder();

// The playback copy: "CorvaneTempAudio1.wav" in the private folder, or "CorvaneTempAudio2.wav"
// when the first cannot be written. Each is renamed into place, so a link standing there is
// replaced, never followed, and a player still holding the old file keeps it. The path
// written, or empty when neither could be.
std::filesystem::path WritePlaybackFile(const RecordingAudio& audio);

// "base.VOICE<n>_<time>.wav" or "base.SOUND<n>_<time>.wav" of an entry (n = index + 1, time
// "%d%b%Y %H.%M.%S"); empty for other kinds.
std::string SaveAllFileName(const std::string& base, const CRunRecord& entry);

// A chosen save-all path less a trailing ".wav" or ".WAV".
std::string SaveAllBaseName(const std::string& chosen);

// Saves every recording of the record's log next to `base`; entries of other kinds and
// recordings that cannot be read are skipped. Stops between files when asked. The number of
// files written; the names that could not be written go to `unwritten` when given.
int SaveAllRecordings(CNorvRecord& record, const std::string& base, bool amplify, std::stop_token stop = {},
                      std::vector<std::string>* unwritten = nullptr);

}  // namespace shell
