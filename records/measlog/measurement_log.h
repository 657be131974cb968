// A record's measurement log (the "Session Log"): the instrument's own log entries of the
// measurement (run, stop, pause, markers, calibrations, faults...) and the two lists of audio
// that entries point to: sound recordings (entries of kind 32) and voice annotations (kind
// 16). The log owns the entries and the recordings.
#pragma once
#include <cstdint>

#include "platform/archive.h"
#include "platform/file.h"
#include "records/measlog/audio_side_file.h"
#include "records/record/my_ob_array.h"
#include "records/measlog/run_record.h"
#include "records/measlog/speech_data.h"

class CMeasLog : public CObject {
  DECLARE_SERIAL(CMeasLog)

 public:
  static constexpr int32_t kVersion = 1;

  CMeasLog() = default;
  ~CMeasLog() override;
  CMeasLog(const CMeasLog&) = delete;
  CMeasLog& operator=(const CMeasLog&) = delete;

  // One entry from the instrument's code: kind = low byte, flags = second byte in place.
  // A time-sync entry keeps only the low 16 bits of value2.
  void AddLogEntry(int32_t code, int64_t time, int32_t value1, int32_t value2);
  // Appends an entry; voice annotations and sounds take the next index of their list.
  void AddEntry(int32_t kind, int32_t flags, int64_t time, int32_t value1, int32_t value2);

  // A voice annotation whose samples (held by the caller) go to the side file.
  void AddTypedRecording(CAudioSideFile& side, int32_t sampleCount, int32_t type, int32_t sampleRate,
                         int32_t dataBytes, const void* samples, int32_t bitsPerSample, int32_t channels);
  // A sound recording (type 11) whose samples go to the side file.
  void AddRecording(CAudioSideFile& side, int32_t sampleCount, int32_t sampleRate, int32_t dataBytes,
                    const void* samples, int32_t itemNumber, float gainLimit, int32_t wrapBytes,
                    int32_t bitsPerSample, int32_t channels);
  // The translator's forms: the recordings point into the instrument data file at the
  // stream's current position.
  void AddTypedRecording(platform::ByteStream* dataFile, int32_t sampleCount, int32_t type, int32_t sampleRate,
                         int32_t dataBytes, int32_t bitsPerSample, int32_t channels);
  void AddRecording(platform::ByteStream* dataFile, int32_t sampleCount, int32_t sampleRate, int32_t dataBytes,
                    int32_t itemNumber, float gainLimit, int32_t wrapBytes, int32_t bitsPerSample,
                    int32_t channels);
  // Entries of kind 32 (sound); the translator's record-index repair counts them.
  int CountLogEntriesOfKind32() const;

  // The log's archive exchange; the recordings' samples move between the archive and the
  // side file.
  void SerializeWithSideFile(CArchive& ar, CAudioSideFile& side);

  CRunRecord* GetEntry(int i) const { return static_cast<CRunRecord*>(entries.GetAt(i)); }

  // Only for pre-2000 archives: 1 when the stored log holds the sound-recording list.
  int32_t hasSoundList = 0;
  int32_t lastVoiceIndex = -1;
  int32_t lastSoundIndex = -1;
  CMyObArray entries{CMyObArray::kRunRecords};
  CAudioArray soundRecordings;
  CAudioArray voiceAnnotations;

 private:
  void DeleteRecordings();
};
