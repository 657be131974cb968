// Sound recordings and voice annotations of a record. A recording in memory keeps its
// description and the position of its samples in the record's temporary audio file; the
// samples are read back on demand (to play, export or store them) and written inline into
// the record archive when the record is stored.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/file.h"
#include "platform/obarray.h"
#include "records/measlog/audio_side_file.h"

class SPEECHDATA;

class CSpeechData : public CObject {
  DECLARE_SERIAL(CSpeechData)

 public:
  static constexpr int32_t kVersion = 1;
  static constexpr int32_t kTypeSound = 11;
  static constexpr int32_t kTypeNormalised = 9;
  // Gain limit for read-back normalisation when a recording carries none (recordings loaded
  // from an archive: the limit is not stored); the translation creates them with this value.
  static constexpr float kDefaultGainLimit = 10.0f;
  // Gain limit for reading back a recording loaded from an archive (which keeps no limit): the
  // one the program's translation gives voice annotations, so that a recording sounds the same
  // before the record is saved and after it is opened again.
  static constexpr float kLoadedGainLimit = 1.0f;

  CSpeechData() = default;
  // A recording made from samples held by the caller (who keeps them): byteSize =
  // dataBytes + wrapBytes bytes of `samples` go to the side file.
  CSpeechData(CAudioSideFile& side, int32_t sampleCount, int32_t type, int32_t sampleRate,
              int32_t dataBytes, const void* samples, int32_t itemNumber, int32_t wrapBytes,
              float gainLimit, int32_t bitsPerSample, int32_t channels);
  // A recording whose samples stay in an instrument data file at the stream's current
  // position (used while translating; ReadFromDataFile reads them).
  CSpeechData(int32_t sampleCount, int32_t type, int32_t sampleRate, int32_t dataBytes,
              platform::ByteStream* dataFile, int32_t itemNumber, int32_t wrapBytes, float gainLimit,
              int32_t bitsPerSample, int32_t channels);
  // Conversion of the older layout; its samples are copied into this object's buffer.
  explicit CSpeechData(const SPEECHDATA& old);

  // Appends length bytes to the side file and keeps their offset: 1 on success; 0 without
  // data, for a length below 1, or when the side file cannot take them (LastError says why).
  int SaveSamples(CAudioSideFile& side, const void* data, int32_t length);
  // Reads the samples from the side file into the buffer, normalised for type 9: 1 on
  // success. 0 when they cannot be read: the buffer then holds byteSize zero bytes.
  int LoadSamples(const CAudioSideFile& side);
  void FreeSamples() { samples.reset(); }
  // Peak normalisation of the loaded samples; nothing without a buffer.
  void Normalize(float limit);
  // Reads the samples from the instrument data file, undoing the instrument's ring-buffer
  // wrap: 1 on success; 0 without a stream or when they cannot be read (zero-filled buffer).
  int ReadFromDataFile(platform::ByteStream* dataFile);

  // Archive exchange (the side file holds the samples while the record is open).
  void SerializeWithSideFile(CArchive& ar, CAudioSideFile& side);

  // True when the recording should have audio but its samples could not be kept or read.
  bool IsAudioMissing() const { return audioMissing_; }
  const std::string& LastError() const { return lastError_; }
  // Samples that the buffer really holds (never more than byteSize / 2).
  int32_t UsableSampleCount() const;

  int32_t sampleCount = 0;
  int32_t type = 0;
  int32_t sampleRate = 10240;
  int32_t bitsPerSample = 16;
  int32_t channels = 1;
  int32_t byteSize = 0;
  int32_t itemNumber = -1;
  int32_t inSideFile = 0;
  std::optional<std::vector<uint8_t>> samples;
  int32_t sideFileOffset = -1;
  int32_t wrapBytes = 0;
  float gainLimit = 0.0f;

 private:
  // Raw samples from the side file into the buffer (zero-filled when they cannot be read).
  // `silence`: on failure the samples are silence of the recording's size (for playback);
  // without it they are left empty, so a damaged size costs no memory.
  bool LoadRawSamples(const CAudioSideFile& side, bool silence = true);
  void Fail(const std::string& why);

  bool audioMissing_ = false;
  std::string lastError_;
};

// The older layout of a recording, read only from archives older than schema 2000; it keeps
// its samples in memory.
class SPEECHDATA : public CObject {
  DECLARE_SERIAL(SPEECHDATA)

 public:
  void Serialize(CArchive& ar) override;

  int32_t sampleCount = 0;
  int32_t type = 0;
  int32_t sampleRate = 10240;
  int32_t bitsPerSample = 8;
  int32_t channels = 1;
  int32_t byteSize = 0;
  int32_t itemNumber = -1;
  int32_t inSideFile = 0;
  std::optional<std::vector<uint8_t>> samples;
  int32_t sideFileOffset = -1;
  int32_t wrapBytes = 0;
  float gainLimit = 0.0f;
};

// A list of recordings. It does not delete its elements: the measurement log does.
class CAudioArray : public CObArray {
 public:
  static constexpr int32_t kVersion = 1;

  CSpeechData* GetAt(INT i) const { return static_cast<CSpeechData*>(CObArray::GetAt(i)); }
  CSpeechData* operator[](INT i) const { return GetAt(i); }

  void SerializeWithSideFile(CArchive& ar, CAudioSideFile& side);
};
