#include "comm/live_stream.h"

#include <cstring>

#include "comm/comm_mngr.h"
#include "comm/comm_request.h"

namespace livestream {

// ---- The instrument through the facade ----

bool FacadeAudioInstrument::HasNetworkModule() {
  // Only the network link has a module. Asking another link fails, and a failed request on a
  // serial or modem link drops the connection: the answer there is known without asking.
  if (!facade_ || facade_->GetConnectionType() != CONNECT_IPSBC) return false;
  CString text;
  return facade_->GetNetworkModuleVersion(&text) && !text.empty();
}

std::optional<int> FacadeAudioInstrument::RateCode() {
  if (!facade_) return std::nullopt;
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD code = 0;
    if (facade_->GetControlInt(&code, comm::Tag("MS04"), 0)) return int(code);
  }
  return std::nullopt;
}

bool FacadeAudioInstrument::StartStream() { return facade_ && facade_->StartAudioStream(); }
int FacadeAudioInstrument::ReadBlock(BYTE* block) { return facade_ ? facade_->ReadAudioStreamBlock(block) : -1; }
bool FacadeAudioInstrument::StopStream() { return facade_ && facade_->StopAudioStream(); }

// ---- The fake sink ----

bool FakeAudioSink::Open(uint32_t rate) {
  Close();
  if (!opens || rate == 0) return false;
  std::lock_guard lock(mutex_);
  rate_ = rate;
  open_ = true;
  volumeAtOpen_ = volume_;
  thread_ = std::thread([this] { Run(); });
  return true;
}

int FakeAudioSink::FreeBuffers() {
  std::lock_guard lock(mutex_);
  return open_ ? int(kPlaybackBuffers - queued_.size()) : 0;
}

bool FakeAudioSink::Write(const BYTE* data, size_t n) {
  std::lock_guard lock(mutex_);
  if (!open_ || queued_.size() >= kPlaybackBuffers) return false;
  queued_.emplace_back(data, data + n);
  wake_.notify_all();
  return true;
}

void FakeAudioSink::Run() {
  std::unique_lock lock(mutex_);
  auto next = std::chrono::steady_clock::now();
  while (open_) {
    if (queued_.empty()) {
      wake_.wait(lock, [this] { return !open_ || !queued_.empty(); });
      next = std::chrono::steady_clock::now();
      continue;
    }
    // A buffer lasts its bytes / (2 x rate) seconds.
    next += std::chrono::microseconds(int64_t(queued_.front().size()) * 1000000 / (2 * int64_t(rate_)));
    if (wake_.wait_until(lock, next, [this] { return !open_; })) break;
    played_.insert(played_.end(), queued_.front().begin(), queued_.front().end());
    queued_.erase(queued_.begin());
    if (onPlayed) onPlayed(played_.size());
  }
}

void FakeAudioSink::Close() {
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    queued_.clear();
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

std::vector<BYTE> FakeAudioSink::Played() {
  std::lock_guard lock(mutex_);
  return played_;
}

// ---- The stream ----

CLiveStream::CLiveStream() : state_(std::make_shared<StreamState>()) {}

CLiveStream::~CLiveStream() {
  RequestStop();
  Join(std::chrono::seconds(40), std::chrono::seconds(3));
}

bool CLiveStream::Start(const StreamParams& params) {
  if (!Finished() || !params.instrument || params.rate == 0) return false;
  // Threads of the last stream that ended but were not joined yet (a Start right after a
  // Stop, before the window's poll) are joined now: a joinable thread must not be replaced.
  Join(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  // A fresh state per stream: threads abandoned by an earlier one keep theirs.
  state_ = std::make_shared<StreamState>();
  StreamState& s = *state_;
  if (!s.ring.Create(RingBytes(params.rate))) return false;
  s.ring.Reset();
  s.threshold = params.threshold;
  s.running = true;
  s.buffering = true;
  s.paused = false;
  s.receiveDone = false;
  try {
    receive_ = std::thread(&CLiveStream::Receive, state_, params);
  } catch (const std::system_error&) {
    s.running = false;
    s.receiveDone = true;
    return false;
  }
  s.playbackDone = false;
  try {
    playback_ = std::thread(&CLiveStream::Playback, state_, params);
  } catch (const std::system_error&) {
    // No playback: the receive thread is stopped too.
    s.playbackDone = true;
    RequestStop();
    Join(std::chrono::seconds(40), std::chrono::seconds(0));
    return false;
  }
  return true;
}

void CLiveStream::RequestStop() {
  state_->running = false;
  state_->dataArrived.notify_all();
}

bool CLiveStream::Join(std::chrono::milliseconds receive, std::chrono::milliseconds playback) {
  auto wait = [](std::thread& t, const std::atomic<bool>& done, std::chrono::milliseconds bound) {
    if (!t.joinable()) return true;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done) {
      t.join();
      return true;
    }
    t.detach();  // abandoned, never killed: it holds the shared state and ends by itself
    return false;
  };
  const bool a = wait(receive_, state_->receiveDone, receive);
  const bool b = wait(playback_, state_->playbackDone, playback);
  return a && b;
}

std::pair<uint32_t, uint32_t> CLiveStream::UsedAndFree() {
  std::lock_guard lock(state_->ringLock);
  return {state_->ring.GetUsed(), state_->ring.GetFree()};
}

void CLiveStream::Receive(std::shared_ptr<StreamState> state, StreamParams p) {
  StreamState& s = *state;
  s.lastError = 0;
  AutoGainState gain;
  CWaveManager wave;
  const bool saving = !p.savePath.empty();
  if (saving && !wave.Create(p.savePath, p.rate)) {
    s.lastError = kWaveCreate;
    s.running = false;
  }
  std::vector<BYTE> block(kBlockBytes);
  int failed = 0;
  while (s.running && failed < 5) {
    std::fill(block.begin(), block.end(), BYTE(0));
    int n = p.instrument->ReadBlock(block.data());
    // A count past the block, or half a sample, is no valid block.
    if (n > int(kBlockBytes)) n = -1;
    if (n >= 1) n &= ~1;
    if (n < 1) {
      if (++failed == 5) {
        s.lastError = n == 0 ? kNoData : (n >= -3 ? n : kLost);
        break;
      }
    } else {
      failed = 0;
      if (saving && !wave.Write(reinterpret_cast<const char*>(block.data()), UINT(n))) {
        s.lastError = kWaveWrite;
        s.running = false;
      }
      if (s.autoGain) ApplyAutoGain(gain, reinterpret_cast<int16_t*>(block.data()), size_t(n), p.rate);
      {
        std::lock_guard lock(s.ringLock);
        if (s.paused) {
          if (s.ring.GetFree() > s.threshold) s.paused = false;
        } else if (s.ring.GetFree() > UINT(n)) {
          s.ring.Write(block.data(), UINT(n));
        } else {
          s.paused = true;
        }
      }
      s.dataArrived.notify_all();
    }
    if (p.pauseBetweenReads && s.running) {
      std::unique_lock lock(s.ringLock);
      s.dataArrived.wait_for(lock, p.pause, [&] { return !s.running; });
    }
  }
  if (saving && s.lastError != kWaveCreate && !wave.Close()) s.lastError = kWaveClose;
  s.running = false;
  s.dataArrived.notify_all();
  s.receiveDone = true;
}

void CLiveStream::Playback(std::shared_ptr<StreamState> state, StreamParams p) {
  StreamState& s = *state;
  AudioSink* sink = p.sink.get();
  if (!sink || !sink->Open(p.rate)) {
    s.outputError = sink ? sink->LastError() : std::string();
    s.noOutput = true;
    s.playbackDone = true;
    return;
  }
  BYTE buffer[kPlaybackBufferBytes];
  while (s.running) {
    bool played = false;
    {
      std::unique_lock lock(s.ringLock);
      const UINT used = s.ring.GetUsed();
      if (s.buffering) {
        if (used >= s.threshold) s.buffering = false;
      } else if (used > kPlaybackReserve) {
        if (sink->FreeBuffers() > 0 && s.ring.Read(buffer, UINT(kPlaybackBufferBytes))) played = true;
      } else {
        s.buffering = true;
      }
      if (!played && s.running) {
        // Nothing to do until data arrives or a buffer is free again: wait instead of spinning.
        s.dataArrived.wait_for(lock, std::chrono::milliseconds(5));
      }
    }
    if (played) sink->Write(buffer, kPlaybackBufferBytes);
  }
  sink->Close();
  s.playbackDone = true;
}

}  // namespace livestream
