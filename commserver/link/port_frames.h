// Frames over a port of the port library, as the serial and the wireless links carry them:
// the host sends an int32 length and the payload in paced pieces; the instrument answers with
// raw bytes that the link reads until it has what it asked for, the line goes, the instrument
// stays silent too long or the user cancels.
#pragma once
#include <functional>

#include "commserver/link/base_comm.h"
#include "commserver/link/port_class_layer.h"
#include "platform/window.h"

namespace norv {

void SleepMs(int ms);
// Polls the caller's window (WM_USER+1); no window means go on.
bool AskToGoOn(HWND wnd);

struct FramedPort {
  CMySCom* com = nullptr;
  HWND notify = nullptr;
  int silenceLimitMs = 30000;
  // A serial line ends every piece with a carriage return; a socket carries the frame alone.
  bool pieceEndsInCarriageReturn = false;
  std::function<bool()> isConnected;
};

enum class FrameWriteEnd { kComplete, kLineGone, kBlocked };

// Sends `len` payload bytes behind their length word. `done` counts frame bytes only (length
// word and payload), never the carriage returns.
FrameWriteEnd WriteFrame(const FramedPort& port, const void* buf, int len, int* done);

struct PortReadResult {
  int have = 0;
  bool lost = false;       // the port or its connection went
  bool silent = false;     // nothing arrived within the silence limit
  bool cancelled = false;  // the caller's window answered 0
};

// Reads up to `len` bytes. A lone "OO" is the instrument's "nothing to say" and ends the read.
// With `carrierWatch`, an idle line whose connection is gone ends at once instead of at the
// silence limit. The 399 time-out of the command exchange asks for a pause between idle polls.
PortReadResult ReadFromPort(const FramedPort& port, void* buf, int len, int timeoutMs, bool carrierWatch);

// A link's Write over a framed port: 0 with *error 0 when the whole frame went, else -1 and
// *error -1; `ready` says whether the link is connected. `blockedText` is logged when the line
// stops taking data.
int WriteFramedLink(CBaseComm& link, const FramedPort& port, bool ready, const void* buf, int len,
                    int* transferred, int* error, std::u16string_view blockedText);

// A link's Read over a framed port: the byte count when all `len` bytes came, else 0. A line
// that went or stayed silent disconnects the link, unless a disconnect already started;
// `lostText` is what the log says when the line went.
int ReadFramedLink(CBaseComm& link, const FramedPort& port, bool disconnectStarted, void* buf, int len,
                   int* got, int timeoutMs, bool carrierWatch, bool* cancelled, std::u16string_view lostText);

}  // namespace norv
