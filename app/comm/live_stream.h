// One live audio stream without widgets: a receive thread reads the instrument's audio blocks
// into the ring buffer (saving every block to the WAV file first, before gain), and a playback
// thread feeds the ring to the sound output in 1024-byte buffers once the chosen buffer length
// has arrived, keeping 5120 bytes in reserve. Neither thread is ever killed: a stop request
// ends both, and a thread that outlives its bound is left to end by itself with the state it
// shares (held by both threads).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/live_audio_buffers.h"

class CNorvCommMngr;

namespace livestream {

// What the stream needs of the instrument.
class AudioInstrument {
 public:
  virtual ~AudioInstrument() = default;
  // True when the link has a network module (no pause between reads is needed then).
  virtual bool HasNetworkModule() = 0;
  // The 'MS04' rate code; none when it cannot be read (three tries).
  virtual std::optional<int> RateCode() = 0;
  virtual bool StartStream() = 0;
  // Fills a block of kBlockBytes; the valid byte count, or -1, -2, -3.
  virtual int ReadBlock(BYTE* block) = 0;
  virtual bool StopStream() = 0;
};

// The instrument through the facade (its reads wait for the facade's lock like any request).
class FacadeAudioInstrument : public AudioInstrument {
 public:
  explicit FacadeAudioInstrument(CNorvCommMngr* facade) : facade_(facade) {}
  bool HasNetworkModule() override;
  std::optional<int> RateCode() override;
  bool StartStream() override;
  int ReadBlock(BYTE* block) override;
  bool StopStream() override;

 private:
  CNorvCommMngr* facade_;
};

// Sound output: 20 buffers of 1024 bytes; a written buffer is free again once played.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Opens the output for mono 16-bit PCM at the rate; false (with LastError) when there is none.
  virtual bool Open(uint32_t rate) = 0;
  virtual int FreeBuffers() = 0;
  // Queues one buffer; false when none is free.
  virtual bool Write(const BYTE* data, size_t n) = 0;
  // 0..65535.
  virtual void SetVolume(uint32_t volume) = 0;
  virtual uint32_t Volume() = 0;
  // Stops the output; queued buffers are dropped.
  virtual void Close() = 0;
  virtual std::string LastError() const { return {}; }
};

// A sink that plays nothing but takes the buffers at the real rate, keeping what it played.
class FakeAudioSink : public AudioSink {
 public:
  ~FakeAudioSink() override { Close(); }
  bool Open(uint32_t rate) override;
  int FreeBuffers() override;
  bool Write(const BYTE* data, size_t n) override;
  void SetVolume(uint32_t v) override { volume_ = v; }
  uint32_t Volume() override { return volume_; }
  void Close() override;
  // Everything played so far, and the volume the output had when it opened.
  std::vector<BYTE> Played();
  uint32_t VolumeAtOpen() const { return volumeAtOpen_; }
  // The rate the output was last opened with (0: never opened).
  uint32_t OpenedRate() {
    std::lock_guard lock(mutex_);
    return rate_;
  }
  bool opens = true;  // false: behaves like a machine without an output device
  // Told when a buffer has been played: the byte position after it in the played stream.
  std::function<void(size_t playedBytes)> onPlayed;

 private:
  void Run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::vector<BYTE>> queued_;
  std::vector<BYTE> played_;
  std::thread thread_;
  bool open_ = false;
  uint32_t rate_ = 0;
  std::atomic<uint32_t> volume_{65535};
  uint32_t volumeAtOpen_ = 0;
};

// What one stream is given.
struct StreamParams {
  std::shared_ptr<AudioInstrument> instrument;  // held by both threads
  std::shared_ptr<AudioSink> sink;
  uint32_t rate = 0;
  uint32_t threshold = 0;          // bytes: rate x buffer seconds x 2
  std::string savePath;            // empty: not saved
  bool pauseBetweenReads = false;
  std::chrono::milliseconds pause{250};
};

// The state both threads and the window share; kept alive by whoever still runs.
struct StreamState {
  std::atomic<bool> running{false}, buffering{false}, paused{false}, autoGain{false};
  std::atomic<int> lastError{0};
  std::atomic<bool> receiveDone{true}, playbackDone{true};
  std::atomic<bool> noOutput{false};
  std::string outputError;  // set by the playback thread before playbackDone
  std::mutex ringLock;      // around every ring call
  std::condition_variable dataArrived;
  CRingBuffer ring;
  uint32_t threshold = 0;
};

class CLiveStream {
 public:
  CLiveStream();
  // Asks a running stream to stop and gives its threads their bounds.
  ~CLiveStream();
  CLiveStream(const CLiveStream&) = delete;
  CLiveStream& operator=(const CLiveStream&) = delete;

  // Makes the ring (rate x 240 bytes) and starts both threads. False when a thread cannot
  // start (the other is stopped then) or the ring cannot be had.
  bool Start(const StreamParams& params);
  // Asks both threads to end.
  void RequestStop();
  // Waits for the receive thread up to `receive` and the playback thread up to `playback`;
  // a thread still running then is left to end by itself. True when both ended.
  bool Join(std::chrono::milliseconds receive, std::chrono::milliseconds playback);
  bool Finished() const { return state_->receiveDone && state_->playbackDone; }

  StreamState& State() { return *state_; }
  void SetAutoGain(bool on) { state_->autoGain = on; }
  // Used and free ring bytes, read under the ring lock.
  std::pair<uint32_t, uint32_t> UsedAndFree();

 private:
  static void Receive(std::shared_ptr<StreamState> state, StreamParams params);
  static void Playback(std::shared_ptr<StreamState> state, StreamParams params);

  std::shared_ptr<StreamState> state_;
  std::thread receive_, playback_;
};

}  // namespace livestream
