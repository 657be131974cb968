// The live stream's buffers without widgets: the lock, the ring buffer that the receive thread
// fills and the playback thread drains, and the WAV writer that saves the stream as it
// arrives. Each is used across threads as its comment says.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/types.h"

// A mutex that can be made, taken with a time-out, released and dropped.
class CLock : public CObject {
 public:
  CLock() = default;
  ~CLock() override { Destroy(); }
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

  BOOL Create();
  // Waits at most timeoutMs (0xFFFFFFFF: without limit); 0 without a mutex or on time-out.
  BOOL Lock(DWORD timeoutMs = 0xFFFFFFFF);
  BOOL Unlock();
  BOOL Destroy();

 private:
  std::unique_ptr<std::timed_mutex> m_pSync;
};

// A byte ring. Every query and transfer holds the buffer's own lock. A fill count keeps a full
// ring apart from an empty one, so writing exactly the free space leaves it full.
class CRingBuffer : public CObject {
 public:
  CRingBuffer() = default;
  ~CRingBuffer() override { Destroy(); }
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // A zeroed buffer of size bytes; 0 when it cannot be had (no buffer then).
  BOOL Create(UINT size);
  BOOL Reset();
  BOOL Destroy();
  UINT GetUsed();
  UINT GetFree();
  // Whole transfers only: 0 (and nothing moves) when n exceeds what is used or free.
  BOOL Read(BYTE* out, UINT n);
  BOOL Write(const BYTE* in, UINT n);

  UINT Size() const { return m_nSize; }
  UINT ReadIndex() const { return m_nRead; }
  UINT WriteIndex() const { return m_nWrite; }

 private:
  std::vector<BYTE> m_buffer;
  CLock m_lock;
  UINT m_nSize = 0, m_nRead = 0, m_nWrite = 0, m_nFill = 0;
};

namespace platform {
class TemporaryBeside;
}

// Writes one mono 16-bit PCM stream as a WAV file: an 18-byte "fmt " chunk, the samples from
// byte 46, and the RIFF and data sizes written by Close. The stream is written under a
// temporary name beside the chosen one and renamed over it by Close, so the chosen name never
// holds a recording cut short (an earlier file there stays until the new one is whole). One
// writer per name at a time. Used by one thread.
class CWaveManager : public CObject {
 public:
  static constexpr uint32_t kDataOffset = 46;
  // The data size stays within what the 32-bit RIFF size can state.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 38;

  CWaveManager() = default;
  ~CWaveManager() override;
  CWaveManager(const CWaveManager&) = delete;
  CWaveManager& operator=(const CWaveManager&) = delete;

  // Starts the file that Close puts at path; 0 when the rate is 0, when another writer has the
  // name, or when the file beside it cannot be made (nothing is left behind then).
  BOOL Create(const std::string& path, UINT samplesPerSecond);
  // 1 when all n bytes were written; 0 without a file, without data, when the file would
  // grow past what its sizes can state, or when the block could not be written whole (the
  // file stays valid up to the last block written: a partly written block is cut off).
  BOOL Write(const char* data, UINT n);
  // Writes the sizes and puts the file at its name; 0 when any of that fails (the samples are
  // then kept under the temporary name, not thrown away).
  BOOL Close();
  bool IsOpen() const { return m_fd >= 0; }
  // The name the stream is written under until Close (empty when no file is open).
  std::string TemporaryPath() const;
  uint64_t DataBytes() const { return m_nData; }

  // Tests lower the bound to reach it.
  uint64_t m_nMaxDataBytes = kMaxDataBytes;

 private:
  bool WriteAll(const void* data, size_t n);
  // Gives the name back to other writers and forgets the temporary file (kept or removed).
  void Release(bool keepTemporary);
  int m_fd = -1;
  std::string m_target;
  std::unique_ptr<platform::TemporaryBeside> m_temp;
  uint32_t m_nRate = 0;
  uint64_t m_nData = 0;
};

// The numbers of one stream: the instrument's rate codes ('MS04' 0..3), the ring of 120 s, the
// start threshold, the pause between reads on links without a network module.
namespace livestream {
inline constexpr size_t kBlockBytes = 102400;
inline constexpr size_t kPlaybackBuffers = 20, kPlaybackBufferBytes = 1024, kPlaybackReserve = 5120;
// The audio of one answer to the "next block" request: the reply's bytes (the instrument's
// status word, then the samples) and the byte count the instrument states for the block (none
// when it could not be read). Fills block (kBlockBytes, zeroed first) with what the reply
// holds and returns the valid byte count: 0 without a count, -1 for a count past the block;
// half a sample is dropped.
int DecodeAudioBlock(const uint8_t* reply, size_t replyBytes, std::optional<uint32_t> count, BYTE* block);
// 48000, 24000, 16000, 8000 for codes 0..3; 0 otherwise.
uint32_t RateOfCode(int code);
// "48 ksps" ... "8 ksps", else "n/a".
const char* RateLabel(int code);
uint32_t RingBytes(uint32_t rate);
uint32_t StartThreshold(uint32_t rate, int bufferSeconds);
std::chrono::milliseconds PauseBetweenReads(uint32_t rate);

// The receive thread's results and what the window says about them.
enum Error : int { kOk = 0, kLost = 1, kWaveCreate = 101, kWaveWrite = 102, kWaveClose = 103, kNoData = 104 };
struct ErrorReport {
  int stringId = 0;  // 0: no message
  const char* text = "";
  bool killTimer = false;
};
ErrorReport ReportOf(int lastError);

// Automatic gain of one stream, kept by the receive thread.
struct AutoGainState {
  bool firstBlock = true;
  float rmsLevel = 0, peakLevel = 0;  // dB re full scale
  float currentGain = 0;              // dB
  float maxRise = 0, maxFall = 0;     // dB per block
  float ratio = 0.5f;
  float appliedGain = 0;              // linear factor
};
// The highest gain the control ever applies (quiet passages are not raised without bound).
inline constexpr float kMaxGainDb = 40.0f;
// Processes n bytes (n / 2 samples) in place: the gain moves towards half of what brings the
// RMS level to -10 dB, by at most the block's rise and fall, never lets the peak pass full
// scale, and changes at the first zero crossing. A silent block keeps the previous factor (1
// before any sound).
void ApplyAutoGain(AutoGainState& state, int16_t* samples, size_t n, uint32_t sampleRate);
}  // namespace livestream
