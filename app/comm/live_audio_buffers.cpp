/*
 * Turns instrument replies into sample blocks, evens out their loudness, and provides the byte
 * ring and the WAV writer that take them. A ring needs Create before it accepts data. A WAV file
 * goes through Create, which reserves the name and writes a provisional header, then Write for
 * each block, then Close, which fills in the sizes and renames the file. All writers share one set
 * of reserved names under its own mutex. The gain state belongs to the caller and must be carried
 * from block to block.
 */
#include "comm/live_audio_buffers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "comm/wave_header.h"
#include "platform/fd_wait.h"
#include "platform/file.h"

// ---- CLock ----

BOOL CLock::Create() {
  // A repeated call keeps the mutex, because replacing one that a thread holds would destroy it
  // while locked.
  if (!m_pSync) m_pSync = std::make_unique<std::timed_mutex>();
  return m_pSync != nullptr;
}

// The mutex is not recursive: a thread that already holds it must not call this again.
BOOL CLock::Lock(DWORD timeoutMs) {
  if (!m_pSync) return 0;
  if (timeoutMs == 0xFFFFFFFF) {
    m_pSync->lock();
    return 1;
  }
  return m_pSync->try_lock_for(std::chrono::milliseconds(timeoutMs)) ? 1 : 0;
}

BOOL CLock::Unlock() {
  if (!m_pSync) return 0;
  m_pSync->unlock();
  return 1;
}

BOOL CLock::Destroy() {
  m_pSync.reset();
  return 1;
}

// ---- CRingBuffer ----

namespace {
// Scoped lock, so every return path unlocks. On a CLock without a mutex both calls return 0 and
// the guard has no effect.
class Held {
 public:
  explicit Held(CLock& lock) : lock_(lock) { lock_.Lock(); }
  ~Held() { lock_.Unlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  CLock& lock_;
};
}  // namespace

BOOL CRingBuffer::Create(UINT size) {
  Destroy();
  m_nSize = size;
  try {
    m_buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    // An empty buffer is the mark for "no ring" that the queries and transfers test first.
    m_buffer.clear();
    return 0;
  }
  m_lock.Create();
  return 1;
}

BOOL CRingBuffer::Reset() {
  Held held(m_lock);
  m_nRead = m_nWrite = m_nFill = 0;
  std::fill(m_buffer.begin(), m_buffer.end(), BYTE(0));
  return 1;
}

BOOL CRingBuffer::Destroy() {
  m_buffer = {};
  m_nSize = m_nRead = m_nWrite = m_nFill = 0;
  m_lock.Destroy();
  return 1;
}

UINT CRingBuffer::GetUsed() {
  if (m_buffer.empty()) return 0;
  Held held(m_lock);
  return m_nFill;
}

UINT CRingBuffer::GetFree() {
  if (m_buffer.empty()) return 0;
  Held held(m_lock);
  return m_nSize - m_nFill;
}

// GetUsed takes the lock itself, so it must run before Held does. The answer stays valid as long
// as no other thread reads or resets in between; a writer can only raise it.
BOOL CRingBuffer::Read(BYTE* out, UINT n) {
  if (m_buffer.empty() || !out || n > GetUsed()) return 0;
  Held held(m_lock);
  // The copy is split at the end of the buffer. With size 10, read index 8 and n 5, two bytes come
  // from 8 and 9, three from 0 to 2, and the index becomes 3.
  const UINT first = std::min(n, m_nSize - m_nRead);
  std::memcpy(out, m_buffer.data() + m_nRead, first);
  std::memcpy(out + first, m_buffer.data(), n - first);
  // The sum is taken in 64 bits, since index plus n could wrap in a 32-bit UINT before the modulo.
  m_nRead = UINT((uint64_t(m_nRead) + n) % m_nSize);
  m_nFill -= n;
  return 1;
}

// Mirror image of Read: GetFree runs before the lock is taken, and its answer holds while there is
// no second writer.
BOOL CRingBuffer::Write(const BYTE* in, UINT n) {
  if (m_buffer.empty() || !in || n > GetFree()) return 0;
  Held held(m_lock);
  const UINT first = std::min(n, m_nSize - m_nWrite);
  std::memcpy(m_buffer.data() + m_nWrite, in, first);
  std::memcpy(m_buffer.data(), in + first, n - first);
  m_nWrite = UINT((uint64_t(m_nWrite) + n) % m_nSize);
  m_nFill += n;
  return 1;
}

// ---- CWaveManager ----

namespace {
// The names being written now: a second stream to the same name is refused rather than left
// to replace the first one's file when it closes.
std::mutex g_waveNamesLock;
std::set<std::string> g_waveNamesInUse;

// Brings different spellings to one key, so "a/../x.wav" and "x.wav" collide. The key is also the
// path that Close renames onto.
std::string WaveNameKey(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = platform::FileNamedBy(path);
  const std::filesystem::path abs = std::filesystem::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}
}  // namespace

CWaveManager::~CWaveManager() {
  // A file still open is finished as by Close, but the result is lost; callers that need it must
  // call Close themselves.
  if (m_fd >= 0) Close();
}

bool CWaveManager::WriteAll(const void* data, size_t n) { return platform::WriteFully(m_fd, data, n); }

std::string CWaveManager::TemporaryPath() const { return m_temp ? m_temp->path().string() : std::string(); }

void CWaveManager::Release(bool keepTemporary) {
  // Keep has to come before the reset, which otherwise removes the temporary file.
  if (m_temp && keepTemporary) m_temp->Keep();
  m_temp.reset();
  if (!m_target.empty()) {
    std::lock_guard lock(g_waveNamesLock);
    g_waveNamesInUse.erase(m_target);
  }
  m_target.clear();
}

BOOL CWaveManager::Create(const std::string& path, UINT rate) {
  if (rate == 0 || m_fd >= 0 || path.empty()) return 0;
  std::string key;
  try {
    key = WaveNameKey(path);
  } catch (const std::exception&) {
    return 0;  // a loop of links names no file
  }
  {
    std::lock_guard lock(g_waveNamesLock);
    // The insert tests and reserves in one step. A refusal returns without Release, because the
    // name belongs to the other writer.
    if (!g_waveNamesInUse.insert(key).second) return 0;
  }
  m_target = key;
  try {
    m_temp = std::make_unique<platform::TemporaryBeside>(std::filesystem::path(key));
  } catch (const std::exception&) {
    Release(false);
    return 0;
  }
  // There is no O_CREAT: the temporary file must already exist at this point.
  m_fd = ::open(m_temp->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  // The sizes say "no samples yet" until Close writes the real ones.
  const std::vector<uint8_t> h = wave::PcmHeader(rate, 1, 0, true);
  m_nRate = rate;
  m_nData = 0;
  // Write's cut-off position and Close's header rewrite both rely on the header being exactly
  // kDataOffset bytes long.
  if (m_fd < 0 || h.size() != kDataOffset || !WriteAll(h.data(), h.size())) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    Release(false);
    return 0;
  }
  return 1;
}

BOOL CWaveManager::Write(const char* data, UINT n) {
  if (m_fd < 0 || !data || n == 0) return 0;
  // m_nData has 64 bits, so the sum cannot wrap before the comparison.
  if (m_nData + n > m_nMaxDataBytes) return 0;
  if (!WriteAll(data, n)) {
    // Part of the block may have reached the disk (a full one takes what fits): it is cut
    // off, so the file ends where the samples its sizes state end.
    const off_t end = off_t(kDataOffset + m_nData);
    // Truncating does not move the file position; without the seek the next block would leave a
    // gap of zeros.
    if (::ftruncate(m_fd, end) == 0) ::lseek(m_fd, end, SEEK_SET);
    return 0;
  }
  m_nData += n;
  return 1;
}

BOOL CWaveManager::Close() {
  if (m_fd < 0) return 0;
  const std::vector<uint8_t> h = wave::PcmHeader(m_nRate, 1, m_nData, true);
  bool ok = h.size() == kDataOffset && ::pwrite(m_fd, h.data(), h.size(), 0) == ssize_t(h.size());
  // On the disk before it takes the name, so the name never stands for a file cut short.
  ok = ::fsync(m_fd) == 0 && ok;
  // The call stands left of "ok" so that the descriptor is closed even after an earlier failure;
  // the rename below has "ok" first and is skipped then.
  ok = (::close(m_fd) == 0) && ok;
  m_fd = -1;
  ok = ok && ::rename(m_temp->path().c_str(), m_target.c_str()) == 0;
  // Renamed, the file is in place; not renamed, its samples stay under the temporary name.
  Release(true);
  return ok ? 1 : 0;
}

// ---- Stream numbers and automatic gain ----

namespace livestream {

// The count may exceed what the reply held: 1004 reply bytes with a count of 1200 give 1000 bytes
// of audio, 200 zero bytes and the result 1200.
int DecodeAudioBlock(const uint8_t* reply, size_t replyBytes, std::optional<uint32_t> count, BYTE* block) {
  std::memset(block, 0, kBlockBytes);
  // The reply begins with the instrument's status word; the audio follows it.
  constexpr size_t kStatusWord = 4;
  if (reply && replyBytes > kStatusWord)
    std::memcpy(block, reply + kStatusWord, std::min(kBlockBytes, replyBytes - kStatusWord));
  if (!count) return 0;
  // The count comes from the instrument: more than the block holds, or half a sample, is no
  // valid block.
  if (*count > kBlockBytes) return -1;
  return static_cast<int>(*count & ~1u);
}

uint32_t RateOfCode(int code) {
  switch (code) {
    case 0: return 48000;
    case 1: return 24000;
    case 2: return 16000;
    case 3: return 8000;
    default: return 0;
  }
}

const char* RateLabel(int code) {
  switch (code) {
    case 0: return "48 ksps";
    case 1: return "24 ksps";
    case 2: return "16 ksps";
    case 3: return "8 ksps";
    default: return "n/a";
  }
}

// 120 seconds of 2-byte samples: 48000 gives 11520000 bytes.
uint32_t RingBytes(uint32_t rate) { return rate * 240; }
// In bytes, so 3 seconds at 8000 give 48000. As a stream's threshold it must stay below the ring's
// 120 seconds, or playback would wait for a fill level that is never reached.
uint32_t StartThreshold(uint32_t rate, int seconds) { return rate * uint32_t(seconds) * 2; }

std::chrono::milliseconds PauseBetweenReads(uint32_t rate) {
  if (rate == 0) return std::chrono::milliseconds(250);
  // Slower rates wait longer: 8000 gives 600 ms and 16000 gives 300 ms, while 24000 and 48000 end
  // at the 250 ms floor.
  return std::chrono::milliseconds(std::max<uint32_t>(250, 48000 / rate * 100));
}

// Negative codes are ReadBlock's own results, passed on by the receive thread. An unlisted code
// yields string 0, meaning no message.
ErrorReport ReportOf(int e) {
  switch (e) {
    case -3: return {1133, "While streaming audio, the data from the NORV was not read correctly.", true};
    case -2: return {1134, "While streaming audio, the system could not create the data array.", true};
    case -1: return {1135, "While streaming audio, the system could not send a message to the NORV.", true};
    case kLost: return {514, "Connection to instrument has been lost.", true};
    case kWaveCreate: return {757, "Error creating wave file.", false};
    case kWaveWrite: return {758, "Error writing to wave file.", false};
    case kWaveClose: return {759, "Error closing wave file.", false};
    case kNoData: return {1132, "No data was read from NORV.", true};
    default: return {};
  }
}

void ApplyAutoGain(AutoGainState& s, int16_t* samples, size_t n, uint32_t rate) {
  const size_t count = n / 2;
  if (!samples || count == 0) return;
  // 3 dB up and 10 dB down per second of audio.
  if (rate > 0) {
    // The limits follow the block's length: 51200 samples at 48000 last about 1.07 s and allow 3.2
    // dB up. With rate 0 the earlier limits stay.
    s.maxRise = float(double(count) * 3.0 / rate);
    s.maxFall = float(double(count) * 10.0 / rate);
  }
  int64_t sum = 0, largest = 0;
  size_t crossing = 0;
  bool crossed = false;
  for (size_t i = 0; i < count; ++i) {
    const int64_t sq = int64_t(samples[i]) * samples[i];
    sum += sq;
    largest = std::max(largest, sq);
    // Differing sign bits mark a crossing; the index kept is the first sample after it, and later
    // crossings are ignored.
    if (!crossed && i + 1 < count && ((samples[i] ^ samples[i + 1]) & 0x8000)) {
      crossing = i + 1;
      crossed = true;
    }
  }
  // Leaving here also keeps log10 away from zero, and firstBlock stays set until there is sound.
  if (sum == 0) {
    // Silence: nothing to measure; the factor stays (1 before any sound).
    if (s.appliedGain == 0.0f) s.appliedGain = 1.0f;
    return;
  }
  constexpr double kFullScale = 1073709056.0;  // 32767 x 32768
  s.rmsLevel = float(10.0 * std::log10(double(sum) / double(count) / kFullScale));
  s.peakLevel = float(10.0 * std::log10(double(largest) / kFullScale));
  // An RMS level of -30 dB with ratio 0.5 gives a target of +10 dB.
  float target = -(s.rmsLevel + 10.0f) * s.ratio;
  const bool first = s.firstBlock;
  if (first) {
    s.firstBlock = false;
    // The first block with sound has no earlier gain to blend from, so the new factor applies from
    // sample 0 and the rise and fall limits are skipped.
    crossing = 0;
    crossed = true;
  } else {
    target = std::clamp(target, s.currentGain - s.maxFall, s.currentGain + s.maxRise);
  }
  s.currentGain = std::min(target, kMaxGainDb);
  // The peak limit affects only this block's factor; currentGain keeps the unlimited value, from
  // which the next block's rise and fall are measured.
  const float gain = std::min(s.currentGain, -s.peakLevel);
  const float factor = float(std::pow(10.0, gain / 20.0));
  const float previous = s.appliedGain == 0.0f && first ? factor : s.appliedGain;
  auto scale = [](int16_t v, float f) {
    double x = std::trunc(double(v) * f + 0.5);
    // Samples before the crossing use a factor fitted to an earlier block's peak, so they can
    // exceed 16 bits; the clamp keeps them from wrapping round.
    return int16_t(std::clamp(x, -32768.0, 32767.0));
  };
  // Without a crossing the whole block keeps the old factor, since a change in mid-wave would be
  // heard as a click.
  const size_t from = crossed ? crossing : count;
  for (size_t i = 0; i < from; ++i) samples[i] = scale(samples[i], previous);
  for (size_t i = from; i < count; ++i) samples[i] = scale(samples[i], factor);
  // Stored only once the factor was really used, so the next block starts with the gain this one
  // ended on.
  if (crossed) s.appliedGain = factor;
}

}  // namespace livestream
