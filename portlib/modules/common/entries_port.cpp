// The common entries that work on one port: opening and state, buffers, transfers, lines,
// events and procedures.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "entries.h"

namespace qlmod::e {

namespace {

// Runs f with the port's lock held and its channel present, or answers `fail` when the port has no
// channel. R is deduced from `fail`, which is why callers write intptr_t{-1} or uint8_t{0}. The
// lock is a plain std::mutex and cannot be taken twice by one thread, so f must not call another
// entry that locks the same port; it works on s and ch directly instead.
template <typename R, typename F>
R WithChannel(int port, R fail, F&& f) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  auto ch = ChannelOf(s);
  if (!ch) return fail;
  return f(s, *ch);
}

// Gives the settings to the channel first and records them in s.line only when it takes them, so a
// refused change leaves s.line as it was. The caller must hold the port's lock. When the channel
// fails without setting errno, EINVAL is stored so that lastError is not left at 0.
bool ApplyLine(PortState& s, Channel& ch, const QlPortState& next) {
  if (!ch.Configure(next)) {
    s.lastError = errno ? errno : EINVAL;
    return false;
  }
  s.line = next;
  return true;
}

// Sets one setting of the port and answers the one it replaces.
template <typename T, typename V>
int ExchangeSetting(int port, T PortState::*field, V value) {
  // No channel is needed here, so the setting can be changed on a closed port too. Reading the old
  // value and storing the new one under one lock keeps the exchange whole.
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  const int old = static_cast<int>(s.*field);
  s.*field = static_cast<T>(value);
  return old;
}

// Time for one character on the wire, in microseconds, rounded down. The leading 1 is the start
// bit, and a parity bit is added unless parity is 'N' or 0. At 9600 baud with 8 data bits, no
// parity and 1 stop bit that is 10 bits, so 10000000 / 9600 = 1041; with even parity it is 11 bits
// and 1145. A baud rate of 0 or less answers 0 rather than dividing by it.
int CharTimeUs(const QlPortState& line) {
  if (line.baudRate <= 0) return 0;
  int bits = 1 + line.dataBits + line.stopBits + (line.parity == 'N' || line.parity == 0 ? 0 : 1);
  return static_cast<int>(1000000LL * bits / line.baudRate);
}

}  // namespace

// ---- Opening and state -------------------------------------------------------------------

int ComInit(int port) {
  // Only the low 8 bits count, so port 257 means port 1.
  port &= 0xFF;
  // Whatever the port held before is let go first, so a failed open leaves the port closed, not on
  // its earlier channel.
  Detach(port);
  PortState& s = Port(port);
  int error = 0;
  auto ch = ThisModule().OpenConfigured(port, s, &error);
  if (!ch) {
    std::lock_guard<std::mutex> g(s.lock);
    s.lastError = error;
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Refused defaults do not stop the opening here: s.line just keeps its earlier value and the
    // port is attached anyway. ComOpen is stricter and gives up in that case.
    if (ch->CanConfigure() && ch->Configure(s.defaults)) s.line = s.defaults;
  }
  // The lock was released at the end of the block above; each opening entry calls Detach and
  // Attach without holding it. The channel moves into the port here, so ch must not be used
  // afterwards.
  Attach(port, s, std::move(ch));
  return 1;
}

int ComOpen(int port, const char* device, int baudRate, int reserved, uint16_t flags) {
  (void)reserved;
  (void)flags;
  port &= 0xFF;
  // Checked before Detach, so a call without a device name leaves an open port undisturbed.
  if (!device || !*device) return 0;
  Detach(port);
  PortState& s = Port(port);
  int error = 0;
  auto ch = ThisModule().OpenDevice(port, s, device, &error);
  if (!ch) {
    std::lock_guard<std::mutex> g(s.lock);
    s.lastError = error;
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Works on a copy, so the caller's baud rate applies to this opening only and s.defaults stays
    // unchanged. A rate of 0 or less means the default one.
    QlPortState line = s.defaults;
    if (baudRate > 0) line.baudRate = baudRate;
    // A channel without line settings skips Configure, yet the settings are still recorded in
    // s.line below, so ComGetState has something to report. If Configure refuses, the return comes
    // before Attach and the port stays closed.
    if (ch->CanConfigure() && !ch->Configure(line)) {
      s.lastError = EINVAL;
      return 0;
    }
    s.line = line;
  }
  Attach(port, s, std::move(ch));
  return 1;
}

// Takes over a handle that is already open. Unlike ComInit and ComOpen it configures nothing:
// neither the line behind the handle nor s.line is changed to the defaults.
int ComInithCom(int port, intptr_t handle) {
  port &= 0xFF;
  Detach(port);
  PortState& s = Port(port);
  int error = 0;
  auto ch = ThisModule().Adopt(port, s, handle, &error);
  if (!ch) {
    std::lock_guard<std::mutex> g(s.lock);
    s.lastError = error;
    return 0;
  }
  Attach(port, s, std::move(ch));
  {
    // A TAPI line handed over by its owner is a call already connected: on a line without
    // modem-status lines its carrier shows until the line is hung up or goes.
    std::lock_guard<std::mutex> g(s.lock);
    if (s.transportType == QL_TYPE_TAPI) s.textCarrier = true;
  }
  return 1;
}

int ComReset(int port) { return Detach(port) ? 1 : 0; }

// Bit 0 of mode decides whether DTR and RTS keep their levels: mode 1 leaves them alone, mode 0
// drops both first. The drop has to come before Detach, because afterwards there is no channel to
// send it through. The answer depends on Detach alone.
int ComResetEx(int port, uint8_t mode) {
  if (!(mode & 1)) WithChannel(port, 0, [](PortState&, Channel& ch) { ch.SetModemControl(QL_MC_DTR | QL_MC_RTS, false); return 0; });
  return Detach(port) ? 1 : 0;
}

int ComValid(int port) { return IsOpen(port) ? 1 : 0; }
int ComPortPresent(int port) { return ThisModule().PortPresent(port & 0xFF) ? 1 : 0; }
int ComPortPresentEx(int port, int transportType, int flags, int reserved) {
  (void)transportType; (void)flags; (void)reserved;
  return ComPortPresent(port);
}

// Changes several line settings in one step: all are gathered in a copy and applied together, so a
// refusal changes none of them in s.line. A zero baud rate, data bits, stop bits or parity means
// "keep the present one". Flow has no such value and is always replaced: on a 9600 8N1 line, the
// arguments 19200, 0, 0, 0, 0 give 19200 8N1 with flow set to 0.
int ComSetStateEx(int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow, int options) {
  (void)options;
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    if (!ch.CanConfigure()) return 1;  // sockets carry no line settings
    QlPortState next = s.line;
    if (baudRate > 0) next.baudRate = baudRate;
    if (dataBits) next.dataBits = dataBits;
    if (stopBits) next.stopBits = stopBits;
    if (parity) next.parity = static_cast<char>(parity);
    next.flow = flow;
    return ApplyLine(s, ch, next) ? 1 : 0;
  });
}
int ComSetState(int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow) {
  return ComSetStateEx(port, baudRate, dataBits, stopBits, parity, flow, 0);
}

// Answers from the recorded s.line and does not ask the channel. Null pointers are skipped, so a
// caller can ask for just the values it wants, as ComGetDataStopParity does.
int ComGetState(int port, int* baudRate, uint8_t* dataBits, uint8_t* stopBits, char* parity, int* flow) {
  return WithChannel(port, 0, [&](PortState& s, Channel&) {
    if (baudRate) *baudRate = s.line.baudRate;
    if (dataBits) *dataBits = s.line.dataBits;
    if (stopBits) *stopBits = s.line.stopBits;
    if (parity) *parity = s.line.parity;
    if (flow) *flow = s.line.flow;
    return 1;
  });
}

// Keeps one snapshot per port, which ComRestoreState uses when it is given no state; a second save
// replaces the first. DTR and RTS are read from the channel, because the entries that switch them
// do not update s.line.
int ComSaveState(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel& ch) {
    s.saved = s.line;
    s.saved.dtr = (ch.ModemControl() & QL_MC_DTR) != 0;
    s.saved.rts = (ch.ModemControl() & QL_MC_RTS) != 0;
    return 1;
  });
}

// The same snapshot as ComSaveState, but written to the caller's record; s.saved is not touched.
int ComSaveStateEx(int port, QlPortState* state) {
  if (!state) return 0;
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    *state = s.line;
    state->dtr = (ch.ModemControl() & QL_MC_DTR) != 0;
    state->rts = (ch.ModemControl() & QL_MC_RTS) != 0;
    return 1;
  });
}

// Restores the given state, or the one kept by ComSaveState when state is null. The line settings
// go first, and if they are refused DTR and RTS are left alone. A channel without line settings
// skips that step and still gets its two control lines set; their results do not affect the
// answer.
int ComRestoreState(int port, const QlPortState* state) {
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    QlPortState next = state ? *state : s.saved;
    if (ch.CanConfigure() && !ApplyLine(s, ch, next)) return 0;
    ch.SetModemControl(QL_MC_DTR, next.dtr != 0);
    ch.SetModemControl(QL_MC_RTS, next.rts != 0);
    return 1;
  });
}

// The present state is saved before the new one is applied, so a port that cannot be read is not
// changed either. A null next makes this a plain save, and a null previous a plain restore.
int ComXCHGState(int port, QlPortState* previous, const QlPortState* next) {
  if (previous && !qlmod::e::ComSaveStateEx(port, previous)) return 0;
  return next ? qlmod::e::ComRestoreState(port, next) : 1;
}

// Answers -1 for a closed port, since 0 is a valid descriptor.
intptr_t ComGethCom(int port) {
  return WithChannel(port, intptr_t{-1}, [](PortState&, Channel& ch) { return static_cast<intptr_t>(ch.fd()); });
}

int ComGetDCB(int port, QlPortState* state) { return qlmod::e::ComSaveStateEx(port, state); }
// Null is refused here because ComRestoreState would take it as a request for the saved state.
int ComSetDCB(int port, const QlPortState* state) { return state ? qlmod::e::ComRestoreState(port, state) : 0; }

int ComSetDefaultConfig(int port, uint8_t config) { return ExchangeSetting(port, &PortState::defaultConfig, config); }

// Sets what the next ComInit or ComOpen starts from; a line that is already open keeps its
// settings. Data bits must be 5 to 8 and stop bits 1 or 2, and nothing is stored if a check fails.
// A parity of 0 is stored as 'N'.
int ComSetDefaultConfigEx(int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow) {
  if (baudRate <= 0 || dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2)) return 0;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.defaults.baudRate = baudRate;
  s.defaults.dataBits = dataBits;
  s.defaults.stopBits = stopBits;
  s.defaults.parity = parity ? static_cast<char>(parity) : 'N';
  s.defaults.flow = flow;
  return 1;
}

uint8_t ComGetSetConfigEx(int port, ComConfigRecord* record, int64_t extra) {
  PortState& s = Port(port);
  return ThisModule().GetSetConfig(port & 0xFF, s, record, extra);
}

// The caller puts a code in the record and gets the value back in the same record. An unknown code
// answers 0 and leaves the value as it was.
uint8_t ComGetInfo(int port, ComInfoRecord* record) {
  if (!record) return 0;
  return WithChannel(port, uint8_t{0}, [&](PortState& s, Channel& ch) -> uint8_t {
    switch (record->code) {
      case QL_INFO_HANDLE: record->value = ch.fd(); return 1;
      // Received bytes can be in two places: already pulled into s.rx, or still waiting in the
      // channel. The count is the sum, as in ComBufCount.
      case QL_INFO_RX_COUNT: record->value = static_cast<int64_t>(s.rx.size()) + ch.InputQueued(); return 1;
      case QL_INFO_TX_COUNT: record->value = ch.OutputQueued(); return 1;
      // A local port of 0 means there is none, so the entry answers 0 although the value has been
      // written.
      case QL_INFO_LOCAL_PORT: record->value = ch.LocalPort(); return ch.LocalPort() ? 1 : 0;
      default: return 0;
    }
  });
}

// ComSetStateEx always replaces the flow setting, so the present one is read and handed back to
// it. The 0 for the baud rate keeps the rate. ComGetFlow has released the port's lock by the time
// ComSetStateEx takes it.
int ComSetDataStopParity(int port, uint8_t dataBits, uint8_t stopBits, int parity) {
  return ComSetStateEx(port, 0, dataBits, stopBits, parity, ComGetFlow(port), 0);
}

int ComGetDataStopParity(int port, uint8_t* dataBits, uint8_t* stopBits, char* parity) {
  return ComGetState(port, nullptr, dataBits, stopBits, parity, nullptr);
}

int ComGetBaudRate(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel&) { return s.line.baudRate; });
}
// A fixed ceiling, not asked of the driver. 0 means either a closed port or a channel without line
// settings.
int ComGetMaxBaudRate(int port) {
  return WithChannel(port, 0, [](PortState&, Channel& ch) { return ch.CanConfigure() ? 4000000 : 0; });
}
// The rate goes to the channel as given; 0 does not mean "keep" here as it does in ComSetStateEx.
int ComSetBaudRate(int port, int baudRate) {
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    if (!ch.CanConfigure()) return 1;
    QlPortState next = s.line;
    next.baudRate = baudRate;
    return ApplyLine(s, ch, next) ? 1 : 0;
  });
}
int ComGetSetBaudMultiplier(int port, uint8_t multiplier) {
  (void)port;
  return multiplier <= 1 ? 1 : 0;  // the system's drivers set the clock; only 1 is possible
}
int ComSetFlow(int port, uint8_t flow) {
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    if (!ch.CanConfigure()) return 1;
    QlPortState next = s.line;
    next.flow = flow;
    return ApplyLine(s, ch, next) ? 1 : 0;
  });
}
int ComGetFlow(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel&) { return s.line.flow; });
}
// Only stores the two characters, cut to 8 bits; the channel is not called here.
int ComSetXONXOFFChars(int port, int xonChar, int xoffChar) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.xonChar = xonChar & 0xFF;
  s.xoffChar = xoffChar & 0xFF;
  return 1;
}
// Packs both characters into one number, XON in the low byte and XOFF in the next: 0x11 and 0x13
// give 0x1311.
int ComGetXONXOFFChars(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.xonChar | (s.xoffChar << 8);
}
// Hardware features with no counterpart on this system: answered as not available.
int ComSetIrDA(int, int) { return 0; }
int ComRS485(int, int) { return 0; }
int ComEnableFIFO(int, int) { return 0; }
int ComDisableFIFO(int) { return 0; }
int ComFIFOEnabled(int) { return 0; }
int ComDelegate(int, int, int, intptr_t) { return 0; }
int ComFilterInit(int, void*, void*) { return 0; }
int ComFilterFlush(int, int) { return 0; }
int ComFilterRX(int, int) { return 0; }
int ComFilterTX(int, int) { return 0; }

// Reading does not clear the error. ComSetSCResult with 0 does, and answers the error it replaced.
int ComResult(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.lastError;
}
int ComSetSCResult(int port, uint16_t result) { return ExchangeSetting(port, &PortState::lastError, result); }
int __GetUserCount(int port) { return IsOpen(port) ? 1 : 0; }
int ComGetProcess(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.openerPid;
}
int ComGetCharTime(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel& ch) { return ch.CanConfigure() ? CharTimeUs(s.line) : 0; });
}

// Counts through all 256 numbers that a port masked with 0xFF can have.
int GetPortsInUse() {
  int n = 0;
  for (int p = 0; p < 256; ++p) n += IsOpen(p) ? 1 : 0;
  return n;
}

// ---- Reading, writing and buffers ----------------------------------------------------

int ComRead(int port, uint8_t* byte) {
  uint8_t b = 0;
  int n = ReceiveFor(port, &b, 1, 0, 0);
  if (n == 1 && byte) *byte = b;
  return n == 1 ? 1 : 0;
}
int ComReadEx(int port, void* buffer, int length) { return ReceiveFor(port, buffer, length, 0, 0); }
// Gives the write up to 1000 ms, as ComWriteEx does; RS_TXInTime lets the caller choose.
int ComWrite(int port, uint8_t byte) { return WriteAll(port, &byte, 1, 1000) == 1 ? 1 : 0; }
int ComWriteEx(int port, const void* buffer, int length) { return WriteAll(port, buffer, length, 1000); }
int ComKickOut(int port, uint8_t byte) { return ComWrite(port, byte); }
int ComKickOutXOFF(int port) {
  return WithChannel(port, 0, [](PortState&, Channel& ch) { return ch.SendFlowChar(false) ? 1 : 0; });
}
int ComKickOutXON(int port) {
  return WithChannel(port, 0, [](PortState&, Channel& ch) { return ch.SendFlowChar(true) ? 1 : 0; });
}
int ComEnableTX(int port) { return ComKickOutXON(port); }

// Puts the byte in front of all received ones, so bytes put back one by one end up in reverse
// order: after 'A' and then 'B', offset 0 holds 'B' and offset 1 holds 'A'. The receive limit is
// not checked.
int ComUngetChar(int port, uint8_t byte) {
  return WithChannel(port, 0, [&](PortState& s, Channel&) {
    s.rx.push_front(byte);
    return 1;
  });
}
// There is one pair per port, and a new call replaces it. Both characters are stored even when
// enable is 0.
int ComSwapChar(int port, uint8_t from, uint8_t to, int enable) {
  return WithChannel(port, 0, [&](PortState& s, Channel&) {
    s.swapOn = enable != 0;
    s.swapFrom = from;
    s.swapTo = to;
    return 1;
  });
}
// Replaces the whole set of flag characters with this single one.
int ComSpyChar(int port, uint8_t flagChar) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.flagChars.assign(1, flagChar);
  s.flagCharSet = true;
  return 1;
}
int ComSpyCharEx(int port, const uint8_t* flagChars, uint8_t count, uint16_t reserved) {
  (void)reserved;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  // Makes the range below empty when there is no array. An empty set also switches flagCharSet
  // off, so a null array or a count of 0 ends the watching.
  if (!flagChars) count = 0;
  s.flagChars.assign(flagChars, flagChars + count);
  s.flagCharSet = count > 0;
  return 1;
}

namespace {
// Little-endian value of `width` received bytes at offset, -1 when they are not there.
int PeekValue(int port, int offset, int width) {
  return WithChannel(port, -1, [&](PortState& s, Channel& ch) {
    // Brings waiting bytes from the channel into s.rx first, so they can be seen at once. Nothing
    // is removed from s.rx.
    PullLocked(s, ch);
    // The sign is tested before the cast, because a negative offset would turn into a huge size_t.
    // All bytes of the value must be present: width 4 at offset 2 needs at least 6 received bytes.
    if (offset < 0 || static_cast<size_t>(offset) + width > s.rx.size()) return -1;
    uint32_t v = 0;
    // Goes from the highest byte down. For the bytes 34 12 (hex) and width 2, v is 0x12 after the
    // first step and 0x1234 after the second.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | s.rx[static_cast<size_t>(offset + i)];
    return static_cast<int>(v);
  });
}
// The counterpart of PeekValue: it overwrites bytes already received and never lengthens the
// buffer. Value 0x1234 with width 2 stores 0x34 at offset and 0x12 at offset + 1, so a peek of the
// same width reads it back. When not all bytes are present none is written.
int PokeValue(int port, int offset, int width, int value) {
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    PullLocked(s, ch);
    if (offset < 0 || static_cast<size_t>(offset) + width > s.rx.size()) return 0;
    for (int i = 0; i < width; ++i) s.rx[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(value >> (8 * i));
    return 1;
  });
}
}  // namespace

int ComPeekByte(int port, int offset) { return PeekValue(port, offset, 1); }
int ComPeekWord(int port, int offset) { return PeekValue(port, offset, 2); }
int ComPeekLong(int port, int offset) { return PeekValue(port, offset, 4); }
int ComPokeByte(int port, int offset, int value) { return PokeValue(port, offset, 1, value); }
int ComPokeWord(int port, int offset, int value) { return PokeValue(port, offset, 2, value); }
int ComPokeLong(int port, int offset, int value) { return PokeValue(port, offset, 4, value); }

// Answers the configured limit, not the fill level, and works on a closed port. As in the other
// buffer entries, any value of which other than QL_BUF_TX means the receive side.
int ComBufSize(int port, int which) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<int>(which == QL_BUF_TX ? s.txLimit : s.rxLimit);
}
// A closed port answers -1, which tells it apart from an open port with nothing queued.
// ComHWBufCount answers 0 in that case.
int ComBufCount(int port, int which) {
  return WithChannel(port, -1, [&](PortState& s, Channel& ch) {
    if (which == QL_BUF_TX) return ch.OutputQueued();
    return static_cast<int>(s.rx.size()) + ch.InputQueued();
  });
}
int ComBufClear(int port, int which) {
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    // The receive side is held in this module as well as in the channel, so both must be emptied.
    // s.tail goes along with s.rx, as in TriggerClear, so that no text from before the clearing
    // stays behind.
    if (which != QL_BUF_TX) {
      s.rx.clear();
      s.tail.clear();
    }
    ch.Discard(which);
    return 1;
  });
}
// The receive side compares only s.rx with its limit; bytes still waiting in the channel do not
// count. A closed port is reported as not full.
int ComBufFull(int port, int which) {
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    if (which == QL_BUF_TX) return ch.OutputQueued() >= static_cast<int>(s.txLimit) ? 1 : 0;
    return s.rx.size() >= s.rxLimit ? 1 : 0;
  });
}
// Unlike ComBufFull this also looks at bytes still waiting in the channel. A closed port is
// reported as empty, so 1 does not prove that the port is open.
int ComBufEmpty(int port, int which) {
  return WithChannel(port, 1, [&](PortState& s, Channel& ch) {
    if (which == QL_BUF_TX) return ch.OutputQueued() == 0 ? 1 : 0;
    return s.rx.empty() && ch.InputQueued() == 0 ? 1 : 0;
  });
}
// Sizes from 1 to 16777216 (1 << 24) are accepted, and one bad size rejects both. Only the limits
// change: bytes already in s.rx stay, even if they now exceed the limit.
int ComSetBufSize(int port, int rxSize, int txSize) {
  if (rxSize <= 0 || txSize <= 0 || rxSize > (1 << 24) || txSize > (1 << 24)) return 0;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.rxLimit = static_cast<size_t>(rxSize);
  s.txLimit = static_cast<size_t>(txSize);
  return 1;
}
// A nominal size for any open port; the driver is not asked.
int ComHWBufSize(int port, int which) {
  (void)which;
  return IsOpen(port) ? 4096 : 0;
}
int ComHWBufCount(int port, int which) {
  return WithChannel(port, 0, [&](PortState&, Channel& ch) {
    return which == QL_BUF_TX ? ch.OutputQueued() : ch.InputQueued();
  });
}

int RS_TXInTime(int port, uint8_t byte, int timeoutMs) { return WriteAll(port, &byte, 1, timeoutMs) == 1 ? 1 : 0; }
int RS_RXInTime(int port, uint8_t* byte, int timeoutMs) {
  uint8_t b = 0;
  int n = ReceiveFor(port, &b, 1, timeoutMs, 0);
  if (n == 1 && byte) *byte = b;
  return n == 1 ? 1 : 0;
}
namespace {
// Tells whether the other side is present; a closed port counts as not up. The lock is released
// before the transfer that follows, so the answer describes the moment of the call only.
bool LineUp(int port) {
  return WithChannel(port, false, [](PortState&, Channel& ch) { return ch.PeerPresent(); });
}
}  // namespace
int RS_TXOnLine(int port, uint8_t byte) { return LineUp(port) ? RS_TXInTime(port, byte, 1000) : 0; }
int RS_RXOnLine(int port, uint8_t* byte) { return LineUp(port) ? ComRead(port, byte) : 0; }
int RS_TXCtlChar(int port, uint8_t byte, int timeoutMs, int reserved) {
  (void)reserved;
  return RS_TXInTime(port, byte, timeoutMs);
}

int RS_WaitString(int port, const char* text, char* received, int receivedSize, int timeoutMs, int ignoreCase,
                  int reserved) {
  (void)reserved;
  if (!text || !*text) return 0;
  std::string seen;
  int r = WaitForAny(port, {text}, timeoutMs, &seen, nullptr, ignoreCase != 0);
  // The received text is handed over whether or not the wait succeeded, so a caller can see what
  // came instead. One place is kept for the closing zero: with receivedSize 5 and 8 characters
  // seen, the first 4 and a zero are stored.
  if (received && receivedSize > 0) {
    size_t n = std::min(seen.size(), static_cast<size_t>(receivedSize - 1));
    std::memcpy(received, seen.data(), n);
    received[n] = 0;
  }
  return r;
}

// Polls every 2 ms until the output queue is empty. A negative timeout counts as 0, which still
// gives one check.
int RS_WaitOutLineClear(int port, int timeoutMs, int reserved) {
  (void)reserved;
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int queued = qlmod::e::ComHWBufCount(port, QL_BUF_TX);
    // This test has to come before the one for 0, because ComHWBufCount also answers 0 for a
    // closed port and that would pass for a cleared line.
    if (!IsOpen(port)) return 0;
    if (queued == 0) return 1;
    // Tested after the queue, so an empty queue succeeds even when the time is already up.
    if (Clock::now() >= deadline) return 0;
    ::usleep(2000);
  }
}

// ---- Line and modem-control signals --------------------------------------------------

int ComModemState(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel& ch) {
    int ms = ch.ModemStatus(s.textCarrier);
    // The XOR leaves exactly the bits that differ from the last sample.
    int changed = ms ^ s.lastModem;
    if (changed & QL_MS_CTS) s.deltaModem |= QL_MS_DELTA_CTS;
    if (changed & QL_MS_DSR) s.deltaModem |= QL_MS_DELTA_DSR;
    if (changed & QL_MS_DCD) s.deltaModem |= QL_MS_DELTA_DCD;
    // The ring indicator counts only when it goes off, that is at the end of a ring; its start
    // sets no change bit.
    if ((changed & QL_MS_RI) && !(ms & QL_MS_RI)) s.deltaModem |= QL_MS_TRAILING_RI;
    s.lastModem = ms;
    int result = ms | s.deltaModem;
    s.deltaModem = 0;
    return result;
  });
}
int RS_ModemState(int port) { return ComModemState(port); }

// Reports errors once: those kept in the port and those taken from the channel are joined and then
// cleared. RS_LineState and RS_ErrorState read through here, so they use the errors up too.
int ComLineState(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel& ch) {
    int ls = s.lineErrors | ch.TakeErrors();
    s.lineErrors = 0;
    // Data counts as ready wherever it waits, in s.rx or still in the channel.
    if (!s.rx.empty() || ch.InputQueued() > 0) ls |= QL_LS_DATA_READY;
    // Both transmit bits follow the output queue, so they are always set or clear together.
    if (ch.OutputQueued() == 0) ls |= QL_LS_TX_HOLDING_EMPTY | QL_LS_TX_EMPTY;
    return ls;
  });
}
int RS_LineState(int port) { return ComLineState(port); }
int RS_ErrorState(int port) { return ComLineState(port) & (QL_LS_OVERRUN | QL_LS_PARITY | QL_LS_FRAMING | QL_LS_BREAK); }
// Reads and clears a flag of its own, separate from the break bit in the line state, so reading
// one does not use up the other.
int RS_Break(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel&) {
    int b = s.breakSeen ? 1 : 0;
    s.breakSeen = false;
    return b;
  });
}

// Tells whether XON/XOFF is switched on in either direction in the recorded settings, not whether
// sending is paused at the moment.
int ComXONState(int port) {
  return WithChannel(port, 0, [](PortState& s, Channel&) { return (s.line.flow & (QL_FLOW_XONXOFF_IN | QL_FLOW_XONXOFF_OUT)) ? 1 : 0; });
}
int ComSetXONState(int port, int state) {
  return WithChannel(port, 0, [&](PortState&, Channel& ch) { return ch.SendFlowChar(state != 0) ? 1 : 0; });
}
int RS_GetXONState(int port) { return ComXONState(port); }
int RS_SetXONState(int port, int state) { return ComSetXONState(port, state); }

namespace {
int SetControl(int port, int bits, bool on) {
  return WithChannel(port, 0, [&](PortState&, Channel& ch) { return ch.SetModemControl(bits, on) ? 1 : 0; });
}
int ModemBit(int port, int bit) { return (ComModemState(port) & bit) ? 1 : 0; }
// Gathers changes as ComModemState does, but uses up only the bit asked for. If CTS and DSR have
// both changed, ComStateDeltaCTS answers 1 and the DSR change stays for ComStateDeltaDSR.
int DeltaBit(int port, int bit) {
  return WithChannel(port, 0, [&](PortState& s, Channel& ch) {
    int ms = ch.ModemStatus(s.textCarrier);
    int changed = ms ^ s.lastModem;
    if (changed & QL_MS_CTS) s.deltaModem |= QL_MS_DELTA_CTS;
    if (changed & QL_MS_DSR) s.deltaModem |= QL_MS_DELTA_DSR;
    if (changed & QL_MS_DCD) s.deltaModem |= QL_MS_DELTA_DCD;
    if ((changed & QL_MS_RI) && !(ms & QL_MS_RI)) s.deltaModem |= QL_MS_TRAILING_RI;
    // The new sample becomes the base for the next comparison; without this the same change would
    // be counted again on each call.
    s.lastModem = ms;
    int r = (s.deltaModem & bit) ? 1 : 0;
    s.deltaModem &= ~bit;
    return r;
  });
}
}  // namespace

int ComDTROn(int port) { return SetControl(port, QL_MC_DTR, true); }
int ComRTSOn(int port) { return SetControl(port, QL_MC_RTS, true); }
int ComDTROff(int port) { return SetControl(port, QL_MC_DTR, false); }
int ComRTSOff(int port) { return SetControl(port, QL_MC_RTS, false); }
int ComBreakOn(int port) {
  return WithChannel(port, 0, [](PortState&, Channel& ch) { return ch.SetBreak(true) ? 1 : 0; });
}
int ComBreakOff(int port) {
  return WithChannel(port, 0, [](PortState&, Channel& ch) { return ch.SetBreak(false) ? 1 : 0; });
}
int ComGetMCReg(int port) {
  return WithChannel(port, 0, [](PortState&, Channel& ch) { return ch.ModemControl(); });
}
int ComPutMCReg(int port, int bits) {
  return WithChannel(port, 0, [&](PortState&, Channel& ch) {
    // Both calls are made before their results are joined, so a failure on DTR does not keep RTS
    // from being set. Bits other than these two are ignored.
    bool a = ch.SetModemControl(QL_MC_DTR, (bits & QL_MC_DTR) != 0);
    bool b = ch.SetModemControl(QL_MC_RTS, (bits & QL_MC_RTS) != 0);
    return a && b ? 1 : 0;
  });
}
int ComStateDTR(int port) { return (ComGetMCReg(port) & QL_MC_DTR) ? 1 : 0; }
int ComStateRTS(int port) { return (ComGetMCReg(port) & QL_MC_RTS) ? 1 : 0; }
int ComStateCTS(int port) { return ModemBit(port, QL_MS_CTS); }
int ComStateDSR(int port) { return ModemBit(port, QL_MS_DSR); }
int ComStateDCD(int port) { return ModemBit(port, QL_MS_DCD); }
int ComStateRI(int port) { return ModemBit(port, QL_MS_RI); }
int ComStateDeltaCTS(int port) { return DeltaBit(port, QL_MS_DELTA_CTS); }
int ComStateDeltaDSR(int port) { return DeltaBit(port, QL_MS_DELTA_DSR); }
int ComStateDeltaDCD(int port) { return DeltaBit(port, QL_MS_DELTA_DCD); }
int ComStateDeltaRI(int port) { return DeltaBit(port, QL_MS_TRAILING_RI); }

int RS_XOFFLimit(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.xoffLimit;
}
int RS_XONLimit(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.xonLimit;
}
int RS_SetXONLimit(int port, int limit) { return ExchangeSetting(port, &PortState::xonLimit, limit); }
int RS_SetXOFFLimit(int port, int limit) { return ExchangeSetting(port, &PortState::xoffLimit, limit); }
int ComSetRIQuard(int port, int guardMs) { return ExchangeSetting(port, &PortState::ringGuardMs, guardMs); }

int RS_Carrier(int port) { return ModemBit(port, QL_MS_DCD); }

// ---- Packets -------------------------------------------------------------------------

namespace {
// Handed to ReceiveFor as its last argument by the timed packet receive; the other receives in
// this code pass 0 there.
constexpr int kQuietGapMs = 20;
// Splits a transfer result in two: the return value keeps a negative failure code, while *count
// never goes below 0. For n = -1 the caller gets -1 back and a count of 0.
int Report(int n, int* count) {
  if (count) *count = n < 0 ? 0 : n;
  return n;
}
}  // namespace

int RS_TXPacket(int port, const void* data, int length, int* sent) {
  return Report(WriteAll(port, data, length, -1), sent);
}
int RS_RXPacket(int port, void* buffer, int size, int* received) {
  return Report(ReceiveFor(port, buffer, size, 0, 0), received);
}
int RS_TXPInTime(int port, const void* data, int length, int timeoutMs, int* sent) {
  return Report(WriteAll(port, data, length, timeoutMs), sent);
}
int RS_RXPInTime(int port, void* buffer, int size, int timeoutMs, int* received) {
  return Report(ReceiveFor(port, buffer, size, timeoutMs, kQuietGapMs), received);
}
int RS_TXQPacket(int port, const void* data, int length, int* sent) { return RS_TXPacket(port, data, length, sent); }
int RS_RXQPacket(int port, void* buffer, int size, int* received) { return RS_RXPacket(port, buffer, size, received); }
int RS_TXPInTimeEx(int port, const void* data, int length, int timeoutMs, int* sent) {
  return RS_TXPInTime(port, data, length, timeoutMs, sent);
}
int RS_RXPInTimeEx(int port, void* buffer, int size, int timeoutMs, int* received) {
  return RS_RXPInTime(port, buffer, size, timeoutMs, received);
}

// Collects one packet framed by startChar and endChar, both of which are kept in the buffer. With
// '[' and ']' the input xx[ab] stores [ab] and answers 4; the bytes before the start are dropped.
// It answers 0 when time runs out, the gap is exceeded or the packet is too long, and -1 when
// receiving fails. *received stays 0 unless a whole packet came, though the buffer may hold part
// of one.
int RS_GetDataPacket(int port, void* buffer, int size, int* received, uint8_t startChar, uint8_t endChar,
                     int timeoutMs, int gapMs, int reserved) {
  (void)reserved;
  if (received) *received = 0;
  if (!buffer || size <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  int got = 0;
  bool started = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    uint8_t c = 0;
    // Before the start character the wait may use all the time left. Inside a packet it is also
    // held to gapMs: with 400 ms left and a gap of 50 it waits 50, with 30 ms left it waits 30. A
    // gapMs of 0 or less switches the gap rule off.
    int wait = started && gapMs > 0 ? static_cast<int>(std::min<long>(left, gapMs)) : static_cast<int>(left);
    // Asks for a single byte each time, so nothing behind the end character is requested and the
    // next packet is left for the next call.
    int n = ReceiveFor(port, &c, 1, wait, 0);
    if (n < 0) return -1;
    if (n == 0) {
      if (started && gapMs > 0) return 0;  // the packet stopped in the middle
      continue;
    }
    if (!started) {
      if (c != startChar) continue;
      started = true;
    }
    // A packet that fills the buffer exactly is accepted, as this is tested only when one more
    // byte has come. With size 4, [ab] fits, while [abc] fails at its fifth byte.
    if (got >= size) return 0;  // longer than the caller's buffer: not a packet of ours
    out[got++] = c;
    // Requiring more than one byte keeps the start character from ending the packet at once when
    // startChar and endChar are the same.
    if (got > 1 && c == endChar) {
      if (received) *received = got;
      return got;
    }
  }
}

// ---- Events and procedures -----------------------------------------------------------

uint32_t ComGetEvent(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  uint32_t ev = s.pendingEvents;
  s.pendingEvents = 0;
  return ev;
}
uint32_t ComGetEventEx(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.pendingEvents;
}
// Answers the mask in force before the call; with set 0 the mask argument is ignored and this is a
// plain read.
uint32_t ComGetSetEventMaskEx(int port, int set, uint32_t mask) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  uint32_t old = s.eventMask;
  if (set) s.eventMask = mask;
  return old;
}
// The 8-bit mask is widened with zeros, so setting 0x0F here also clears all bits above the low
// byte.
int ComGetSetEventMask(int port, int set, uint8_t mask) {
  return static_cast<int>(ComGetSetEventMaskEx(port, set, mask));
}
// Null is stored like any other value and so removes the event procedure, unlike in
// ComGetSetProcs, where it means "keep".
QlEventProc ComGetSetEventProc(int port, QlEventProc proc) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  QlEventProc old = s.procs.eventProc;
  s.procs.eventProc = proc;
  return old;
}
// The record works both ways: its non-null members are installed, and on return it holds the
// procedures that were set before. A null member leaves that procedure in place, so a record full
// of nulls only reads them.
int ComGetSetProcs(int port, QlPortProcs* procs) {
  if (!procs) return 0;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  QlPortProcs old = s.procs;
  if (procs->eventProc) s.procs.eventProc = procs->eventProc;
  if (procs->dataMonitorProc) s.procs.dataMonitorProc = procs->dataMonitorProc;
  if (procs->xDataProc) s.procs.xDataProc = procs->xDataProc;
  if (procs->resetProc) s.procs.resetProc = procs->resetProc;
  *procs = old;
  return 1;
}
// Calls the procedure that is passed in, not the one stored for the port. The port's lock is not
// taken here, so this call does not itself stop the procedure from using other entries of the same
// port.
int ComCallUserEventProc(QlEventProc proc, int port, uint32_t events) {
  return proc ? proc(port & 0xFF, events) : 0;
}
int ComCallDataMonitorProc(QlDataMonitorProc proc, int port, const void* data, int length, int direction) {
  return proc ? proc(port & 0xFF, data, length, direction) : 0;
}
int ComCallXDataProc(QlXDataProc proc, int port, void* data, int length) {
  return proc ? proc(port & 0xFF, data, length) : 0;
}
int ComCallResetProc(QlResetProc proc, int port) { return proc ? proc(port & 0xFF) : 0; }

int ComEventThreadState(int port, uint16_t state) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  int old = s.eventThreadState;
  // 0xFFFF only asks for the state; any other nonzero value is stored as 1.
  if (state != 0xFFFF) s.eventThreadState = state ? 1 : 0;
  return old;
}
int ComThreadState(int port, uint16_t state) { return ComEventThreadState(port, state); }
int ComWriteThreadState(int port, uint16_t state) {
  (void)state;
  return IsOpen(port) ? 1 : 0;  // writes run on the caller's thread
}
int ComGetThreadId(int port, uint16_t which) {
  (void)which;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.session) return 0;
  // A hash of the monitor thread's id, not a number the system knows the thread by. The mask
  // clears the top bit, so the int is never negative. 0 is the answer when the port has no
  // session.
  return static_cast<int>(std::hash<std::thread::id>{}(s.session->monitor.get_id()) & 0x7FFFFFFF);
}
// Stores and answers a number; no thread's scheduling is changed here.
int ComGetSetPriority(int port, int set, int priority) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  int old = s.priority;
  if (set) s.priority = priority;
  return old;
}
// Takes a lock kept for callers, separate from the one the entries use, so its holder can go on
// calling them for this port. It keeps out only threads that also enter here. Each enter needs a
// leave on the same thread.
int ComEnterCritPortSec(int port) {
  Port(port).userLock.lock();
  return 1;
}
int ComLeaveCritPortSec(int port) {
  Port(port).userLock.unlock();
  return 1;
}

// ---- Triggers ------------------------------------------------------------------------

int TriggerAdd(int port, const char* text, int id) {
  if (!text || !*text) return 0;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.triggers.push_back({text, id, false});
  return 1;
}
// Removes every trigger with this id, or only those that also have this text when one is given.
// With "OK" and "ERROR" both under id 1, a null text removes the two and "OK" just the first.
// Answers 0 if nothing was removed.
int TriggerDel(int port, const char* text, int id) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  auto before = s.triggers.size();
  std::erase_if(s.triggers, [&](const Trigger& t) { return t.id == id && (!text || t.text == text); });
  return before != s.triggers.size() ? 1 : 0;
}
int TriggerClear(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.triggers.clear();
  s.tail.clear();
  return 1;
}
// Looks for the first signaled trigger with this text. A reset clears only that one, so if the
// text is listed twice and both are signaled, a second call answers 1 again.
int TriggerSignaled(int port, const char* text, int reset) {
  if (!text) return 0;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  for (auto& t : s.triggers)
    if (t.text == text && t.signaled) {
      if (reset) t.signaled = false;
      return 1;
    }
  return 0;
}
// The same search by id. Several texts may share an id, and each call with reset clears one of
// them.
int TriggerSignaledId(int port, int id, int reset) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  for (auto& t : s.triggers)
    if (t.id == id && t.signaled) {
      if (reset) t.signaled = false;
      return 1;
    }
  return 0;
}

int _ProtStatus(int port, uint16_t what, uint16_t reserved) {
  (void)port; (void)what; (void)reserved;
  return 0;  // no file transfer runs inside the module
}
// As no transfer ever runs here, there is nothing to stop and cancelling succeeds at once.
int _CancelProtocol(int port, int timeoutMs) {
  (void)port; (void)timeoutMs;
  return 1;
}

}  // namespace qlmod::e

namespace qlmod::e {

// Finds the address of an entry by its ordinal. An entry missing from this list cannot be reached
// through this function, so a new one needs its own line here.
void* PortEntry(unsigned ordinal) {
  switch (ordinal) {
    QL_ENTRY_CASE(ComInit)
    QL_ENTRY_CASE(ComOpen)
    QL_ENTRY_CASE(ComInithCom)
    QL_ENTRY_CASE(ComReset)
    QL_ENTRY_CASE(ComResetEx)
    QL_ENTRY_CASE(ComValid)
    QL_ENTRY_CASE(ComPortPresent)
    QL_ENTRY_CASE(ComPortPresentEx)
    QL_ENTRY_CASE(ComSetState)
    QL_ENTRY_CASE(ComSetStateEx)
    QL_ENTRY_CASE(ComGetState)
    QL_ENTRY_CASE(ComSaveState)
    QL_ENTRY_CASE(ComSaveStateEx)
    QL_ENTRY_CASE(ComRestoreState)
    QL_ENTRY_CASE(ComXCHGState)
    QL_ENTRY_CASE(ComGethCom)
    QL_ENTRY_CASE(ComGetDCB)
    QL_ENTRY_CASE(ComSetDCB)
    QL_ENTRY_CASE(ComSetDefaultConfig)
    QL_ENTRY_CASE(ComSetDefaultConfigEx)
    QL_ENTRY_CASE(ComGetSetConfigEx)
    QL_ENTRY_CASE(ComGetInfo)
    QL_ENTRY_CASE(ComSetDataStopParity)
    QL_ENTRY_CASE(ComGetDataStopParity)
    QL_ENTRY_CASE(ComGetBaudRate)
    QL_ENTRY_CASE(ComGetMaxBaudRate)
    QL_ENTRY_CASE(ComSetBaudRate)
    QL_ENTRY_CASE(ComGetSetBaudMultiplier)
    QL_ENTRY_CASE(ComSetFlow)
    QL_ENTRY_CASE(ComGetFlow)
    QL_ENTRY_CASE(ComSetXONXOFFChars)
    QL_ENTRY_CASE(ComGetXONXOFFChars)
    QL_ENTRY_CASE(ComSetIrDA)
    QL_ENTRY_CASE(ComRS485)
    QL_ENTRY_CASE(ComEnableFIFO)
    QL_ENTRY_CASE(ComDisableFIFO)
    QL_ENTRY_CASE(ComFIFOEnabled)
    QL_ENTRY_CASE(ComResult)
    QL_ENTRY_CASE(ComSetSCResult)
    QL_ENTRY_CASE(__GetUserCount)
    QL_ENTRY_CASE(ComGetProcess)
    QL_ENTRY_CASE(ComGetCharTime)
    QL_ENTRY_CASE(ComDelegate)
    QL_ENTRY_CASE(GetPortsInUse)
    QL_ENTRY_CASE(ComRead)
    QL_ENTRY_CASE(ComReadEx)
    QL_ENTRY_CASE(ComWrite)
    QL_ENTRY_CASE(ComWriteEx)
    QL_ENTRY_CASE(ComKickOut)
    QL_ENTRY_CASE(ComKickOutXOFF)
    QL_ENTRY_CASE(ComKickOutXON)
    QL_ENTRY_CASE(ComEnableTX)
    QL_ENTRY_CASE(ComUngetChar)
    QL_ENTRY_CASE(ComSwapChar)
    QL_ENTRY_CASE(ComSpyChar)
    QL_ENTRY_CASE(ComSpyCharEx)
    QL_ENTRY_CASE(ComPeekByte)
    QL_ENTRY_CASE(ComPeekWord)
    QL_ENTRY_CASE(ComPeekLong)
    QL_ENTRY_CASE(ComPokeByte)
    QL_ENTRY_CASE(ComPokeWord)
    QL_ENTRY_CASE(ComPokeLong)
    QL_ENTRY_CASE(ComBufSize)
    QL_ENTRY_CASE(ComBufCount)
    QL_ENTRY_CASE(ComBufClear)
    QL_ENTRY_CASE(ComBufFull)
    QL_ENTRY_CASE(ComBufEmpty)
    QL_ENTRY_CASE(ComSetBufSize)
    QL_ENTRY_CASE(ComHWBufSize)
    QL_ENTRY_CASE(ComHWBufCount)
    QL_ENTRY_CASE(RS_TXInTime)
    QL_ENTRY_CASE(RS_RXInTime)
    QL_ENTRY_CASE(RS_TXOnLine)
    QL_ENTRY_CASE(RS_RXOnLine)
    QL_ENTRY_CASE(RS_TXCtlChar)
    QL_ENTRY_CASE(RS_WaitString)
    QL_ENTRY_CASE(RS_WaitOutLineClear)
    QL_ENTRY_CASE(ComFilterInit)
    QL_ENTRY_CASE(ComFilterFlush)
    QL_ENTRY_CASE(ComFilterRX)
    QL_ENTRY_CASE(ComFilterTX)
    QL_ENTRY_CASE(ComModemState)
    QL_ENTRY_CASE(ComLineState)
    QL_ENTRY_CASE(ComXONState)
    QL_ENTRY_CASE(ComSetXONState)
    QL_ENTRY_CASE(ComDTROn)
    QL_ENTRY_CASE(ComRTSOn)
    QL_ENTRY_CASE(ComDTROff)
    QL_ENTRY_CASE(ComRTSOff)
    QL_ENTRY_CASE(ComBreakOn)
    QL_ENTRY_CASE(ComBreakOff)
    QL_ENTRY_CASE(ComGetMCReg)
    QL_ENTRY_CASE(ComPutMCReg)
    QL_ENTRY_CASE(ComStateDTR)
    QL_ENTRY_CASE(ComStateRTS)
    QL_ENTRY_CASE(ComStateCTS)
    QL_ENTRY_CASE(ComStateDSR)
    QL_ENTRY_CASE(ComStateDCD)
    QL_ENTRY_CASE(ComStateRI)
    QL_ENTRY_CASE(ComStateDeltaCTS)
    QL_ENTRY_CASE(ComStateDeltaDSR)
    QL_ENTRY_CASE(ComStateDeltaDCD)
    QL_ENTRY_CASE(ComStateDeltaRI)
    QL_ENTRY_CASE(RS_GetXONState)
    QL_ENTRY_CASE(RS_SetXONState)
    QL_ENTRY_CASE(RS_ErrorState)
    QL_ENTRY_CASE(RS_ModemState)
    QL_ENTRY_CASE(RS_LineState)
    QL_ENTRY_CASE(RS_Break)
    QL_ENTRY_CASE(RS_XOFFLimit)
    QL_ENTRY_CASE(RS_XONLimit)
    QL_ENTRY_CASE(RS_SetXONLimit)
    QL_ENTRY_CASE(RS_SetXOFFLimit)
    QL_ENTRY_CASE(ComSetRIQuard)
    QL_ENTRY_CASE(RS_Carrier)
    QL_ENTRY_CASE(RS_TXPacket)
    QL_ENTRY_CASE(RS_RXPacket)
    QL_ENTRY_CASE(RS_TXPInTime)
    QL_ENTRY_CASE(RS_RXPInTime)
    QL_ENTRY_CASE(RS_TXQPacket)
    QL_ENTRY_CASE(RS_RXQPacket)
    QL_ENTRY_CASE(RS_TXPInTimeEx)
    QL_ENTRY_CASE(RS_RXPInTimeEx)
    QL_ENTRY_CASE(RS_GetDataPacket)
    QL_ENTRY_CASE(ComGetEvent)
    QL_ENTRY_CASE(ComGetEventEx)
    QL_ENTRY_CASE(ComGetSetEventMask)
    QL_ENTRY_CASE(ComGetSetEventMaskEx)
    QL_ENTRY_CASE(ComGetSetEventProc)
    QL_ENTRY_CASE(ComGetSetProcs)
    QL_ENTRY_CASE(ComCallUserEventProc)
    QL_ENTRY_CASE(ComCallDataMonitorProc)
    QL_ENTRY_CASE(ComCallXDataProc)
    QL_ENTRY_CASE(ComCallResetProc)
    QL_ENTRY_CASE(ComThreadState)
    QL_ENTRY_CASE(ComEventThreadState)
    QL_ENTRY_CASE(ComWriteThreadState)
    QL_ENTRY_CASE(ComGetThreadId)
    QL_ENTRY_CASE(ComGetSetPriority)
    QL_ENTRY_CASE(ComEnterCritPortSec)
    QL_ENTRY_CASE(ComLeaveCritPortSec)
    QL_ENTRY_CASE(TriggerAdd)
    QL_ENTRY_CASE(TriggerDel)
    QL_ENTRY_CASE(TriggerClear)
    QL_ENTRY_CASE(TriggerSignaled)
    QL_ENTRY_CASE(TriggerSignaledId)
    QL_ENTRY_CASE(_ProtStatus)
    QL_ENTRY_CASE(_CancelProtocol)
    default:
      // Null tells the caller that the ordinal is not one of the entries listed here.
      return nullptr;
  }
}

}  // namespace qlmod::e
