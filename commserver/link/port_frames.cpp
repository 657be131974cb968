/*
 * Sends length-prefixed frames to the instrument and collects its raw answer over a FramedPort.
 * WriteFramedLink and ReadFramedLink check the arguments, run WriteFrame or ReadFromPort, and turn
 * the outcome into return codes, log lines and, when a read loses the line, a disconnect. Both
 * loops work in short polls against a silence limit that starts again with each progress, so a
 * slow transfer may take longer than the limit as a whole.
 */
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

  // The extra byte leaves room for the carriage return behind a full piece.
  std::vector<uint8_t> piece(kPiece + 1);
  bool pacing = false;
  auto lastProgress = Clock::now();
  while (*done < frameLen && port.isConnected()) {
    int remaining = frameLen - *done;
    // Long frames are paced so that the instrument keeps up.
    if (remaining > kPiece || pacing) {
      // Once begun, pacing lasts to the end of the frame: 3000 payload bytes make 3004, sent as
      // 1024, 1024 and 956 with 100 ms before each, if each piece is taken whole.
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
  // Only 399 and -399 change anything here; each poll waits up to 100 ms whatever the time-out
  // says.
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
      // The pair counts only when it arrives alone in one poll, and it is not added to have;
      // longer data beginning with OO is kept.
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

int WriteFramedLink(CBaseComm& link, const FramedPort& port, bool ready, const void* buf, int len,
                    int* transferred, int* error, std::u16string_view blockedText) {
  int done = 0;
  if (transferred) *transferred = 0;
  if (len < 0 || (len > 0 && !buf)) {
    if (error) *error = -1;
    return -1;
  }
  FrameWriteEnd end = FrameWriteEnd::kLineGone;
  if (ready && port.com) end = WriteFrame(port, buf, len, &done);
  if (end == FrameWriteEnd::kBlocked) link.PostLogMessage(blockedText);
  if (transferred) *transferred = done;
  if (end != FrameWriteEnd::kComplete) {
    if (error) *error = -1;
    return -1;
  }
  if (error) *error = 0;
  return 0;
}

int ReadFramedLink(CBaseComm& link, const FramedPort& port, bool disconnectStarted, void* buf, int len,
                   int* got, int timeoutMs, bool carrierWatch, bool* cancelled, std::u16string_view lostText) {
  *cancelled = false;
  if (got) *got = 0;
  if (!buf || len <= 0 || !port.com) return 0;
  PortReadResult r = ReadFromPort(port, buf, len, timeoutMs, carrierWatch);
  *cancelled = r.cancelled;
  if (got) *got = r.have;
  // Being cancelled or answered with a lone OO sets neither flag by itself, so the link stays up.
  if ((r.silent || r.lost) && !disconnectStarted) {
    link.PostLogMessage(r.silent ? std::u16string_view(u"Read: no data within the time limit.") : lostText);
    link.Disconnect();
  }
  // A short read returns 0, although got holds the number of bytes already in the buffer.
  return r.have >= len ? r.have : 0;
}

}  // namespace norv
