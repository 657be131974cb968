#include "commserver/link/port_frames.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace norv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPiece = 1024;

}  // namespace

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool AskToGoOn(HWND wnd) { return !wnd || SendMessage(wnd, WM_USER + 1, 0, 0) != 0; }

FrameWriteEnd WriteFrame(const FramedPort& port, const void* buf, int len, int* done) {
  *done = 0;
  std::vector<uint8_t> frame(static_cast<size_t>(len) + 4);
  int32_t length = len;
  std::memcpy(frame.data(), &length, 4);
  if (len > 0) std::memcpy(frame.data() + 4, buf, static_cast<size_t>(len));
  const int frameLen = len + 4;
  const int tail = port.pieceEndsInCarriageReturn ? 1 : 0;

  std::vector<uint8_t> piece(kPiece + 1);
  bool pacing = false;
  auto lastProgress = Clock::now();
  while (*done < frameLen && port.isConnected()) {
    int remaining = frameLen - *done;
    // Long frames are paced so that the instrument keeps up.
    if (remaining > kPiece || pacing) {
      pacing = true;
      SleepMs(100);
    }
    int n = std::min(remaining, kPiece);
    std::memcpy(piece.data(), frame.data() + *done, static_cast<size_t>(n));
    piece[static_cast<size_t>(n)] = 0x0D;
    int sent = 0;
    if (port.com->RS_TXPInTime(piece.data(), n + tail, 50, &sent) < 0) return FrameWriteEnd::kLineGone;
    // A carriage return is not part of the frame: count frame bytes only.
    int frameBytes = std::clamp(sent, 0, n);
    *done += frameBytes;
    if (frameBytes > 0) {
      lastProgress = Clock::now();
    } else if (Clock::now() - lastProgress > std::chrono::milliseconds(port.silenceLimitMs)) {
      // A blocked line (no CTS, held by XOFF) must not hold the request thread for ever.
      return FrameWriteEnd::kBlocked;
    }
  }
  return *done == frameLen ? FrameWriteEnd::kComplete : FrameWriteEnd::kLineGone;
}

PortReadResult ReadFromPort(const FramedPort& port, void* buf, int len, int timeoutMs, bool carrierWatch) {
  PortReadResult r;
  const bool pause = timeoutMs == 399 || timeoutMs == -399;
  auto* out = static_cast<uint8_t*>(buf);
  auto lastData = Clock::now();
  const auto limit = std::chrono::milliseconds(port.silenceLimitMs);
  while (r.have < len) {
    if (!port.com->ComValid()) {
      r.lost = true;
      break;
    }
    int count = 0;
    if (port.com->RS_RXPInTime(out + r.have, len - r.have, 100, &count) < 0 && count <= 0) {
      r.lost = true;
      break;
    }
    if (count > 0) {
      count = std::min(count, len - r.have);
      if (count == 2 && out[r.have] == 'O' && out[r.have + 1] == 'O') break;  // "nothing to say"
      r.have += count;
      lastData = Clock::now();
      if (!AskToGoOn(port.notify)) r.cancelled = true;
    } else {
      if (carrierWatch && !port.isConnected()) {
        r.lost = true;
        break;
      }
      port.com->RS_Global_Yield(port.notify);
      if (pause) SleepMs(100);
      if (!AskToGoOn(port.notify)) r.cancelled = true;
      if (Clock::now() - lastData > limit) {
        r.silent = true;
        break;
      }
    }
    if (r.cancelled) break;
  }
  if (r.cancelled) port.com->RS_UserBreakPressed();
  return r;
}

}  // namespace norv
