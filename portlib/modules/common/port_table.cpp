// The per-port state, the monitor thread of an open port, and the blocking transfers.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "module_core.h"
#include "platform/text.h"

namespace qlmod {

namespace {

std::array<PortState, 256>& Ports() {
  // Never destroyed: a monitor thread may still look at its port while the process ends.
  static auto* ports = new std::array<PortState, 256>();
  return *ports;
}

// Upper bound for a single wait here, so a stop request, a closed port or a user break is noticed
// within about one tick even when no data moves.
constexpr int kMonitorTickMs = 20;

// Moves what the system has received into the port's buffer. Caller holds s.lock.
// Answers the events it caused; the new bytes are appended to `fresh` when given.
uint32_t FillLocked(PortState& s, Channel& ch, std::vector<uint8_t>* fresh) {
  if (ch.IsListener()) return 0;
  uint32_t ev = 0;
  uint8_t buf[4096];
  // Reading stops at rxLimit and leaves the rest with the channel. With a limit of 8192 and 6000
  // bytes held, the next read asks for at most 2192.
  while (s.rx.size() < s.rxLimit) {
    size_t room = std::min(sizeof buf, s.rxLimit - s.rx.size());
    long n = ch.Read(buf, room);
    // -2 means the far side is gone. PeerPresent is asked before MarkGone, so the event is raised
    // only while the peer still counted as present. Zero or another negative result just ends this
    // pass.
    if (n == -2) {
      if (ch.PeerPresent()) ev |= QL_EV_RLSD;
      ch.MarkGone();
      s.textCarrier = false;
      break;
    }
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      uint8_t c = buf[i];
      // The swap comes first and is written back to buf, so flag characters, triggers, the receive
      // buffer and `fresh` all see the swapped byte.
      if (s.swapOn && c == s.swapFrom) c = s.swapTo;
      buf[i] = c;
      if (s.flagCharSet && std::find(s.flagChars.begin(), s.flagChars.end(), c) != s.flagChars.end())
        ev |= QL_EV_RXFLAG;
      s.rx.push_back(c);
    }
    ev |= QL_EV_RXCHAR;
    if (!s.triggers.empty()) {
      std::string window = s.tail + std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
      size_t longest = 0;
      for (auto& t : s.triggers) {
        if (!t.text.empty() && window.find(t.text) != std::string::npos) t.signaled = true;
        longest = std::max(longest, t.text.size());
      }
      // Keeps one byte less than the longest trigger, enough to complete a match split over two
      // reads. If that is "LOGIN", 4 bytes stay, so "LOG" at the end of one read and "IN" at the
      // start of the next still match.
      s.tail = longest > 1 && window.size() > longest - 1 ? window.substr(window.size() - (longest - 1)) : window;
    }
    if (fresh) fresh->insert(fresh->end(), buf, buf + n);
  }
  // Near full means four fifths of the limit, from 6554 bytes at 8192. It follows the level, not
  // the change, so it is reported on each pass while the buffer stays that full.
  if (s.rx.size() * 5 >= s.rxLimit * 4) ev |= QL_EV_RXNEARFULL;
  return ev;
}

// Reads the modem lines and turns their changes into events. Caller holds s.lock.
uint32_t LinesLocked(PortState& s, Channel& ch) {
  int ms = ch.ModemStatus(s.textCarrier);
  // XOR leaves only the bits that differ from the last look. CTS, DSR and DCD report both
  // directions; RI gives an event when it rises and only a delta bit when it falls.
  int changed = ms ^ s.lastModem;
  uint32_t ev = 0;
  if (changed & QL_MS_CTS) { ev |= QL_EV_CTS; s.deltaModem |= QL_MS_DELTA_CTS; }
  if (changed & QL_MS_DSR) { ev |= QL_EV_DSR; s.deltaModem |= QL_MS_DELTA_DSR; }
  if (changed & QL_MS_DCD) { ev |= QL_EV_RLSD; s.deltaModem |= QL_MS_DELTA_DCD; }
  if ((changed & QL_MS_RI) && (ms & QL_MS_RI)) ev |= QL_EV_RING;
  if ((changed & QL_MS_RI) && !(ms & QL_MS_RI)) s.deltaModem |= QL_MS_TRAILING_RI;
  s.lastModem = ms;
  int errors = ch.TakeErrors();
  if (errors) {
    s.lineErrors |= errors;
    if (errors & QL_LS_BREAK) { ev |= QL_EV_BREAK; s.breakSeen = true; }
    if (errors & (QL_LS_OVERRUN | QL_LS_PARITY | QL_LS_FRAMING)) ev |= QL_EV_ERR;
  }
  return ev;
}

// Each round waits without the lock, collects data and line changes under it, then releases it
// before calling the user's procedures, so these may call port functions that take the same lock.
void MonitorLoop(int port, std::shared_ptr<Session> session) {
  PortState& s = Port(port);
  Channel& ch = *session->channel;
  int lastOut = 0;
  while (!session->stop.load()) {
    bool wantInput;
    {
      std::lock_guard<std::mutex> g(s.lock);
      wantInput = ch.PeerPresent() && !ch.IsListener() && s.rx.size() < s.rxLimit;
    }
    // With a full buffer the descriptor would stay readable and poll would return at once, so the
    // loop would spin; it sleeps one tick instead.
    if (wantInput) {
      pollfd p{ch.fd(), POLLIN, 0};
      ::poll(&p, 1, kMonitorTickMs);
    } else {
      ::usleep(kMonitorTickMs * 1000);
    }
    if (session->stop.load()) break;

    std::vector<uint8_t> fresh;
    uint32_t ev;
    QlEventProc eventProc;
    QlDataMonitorProc monitorProc;
    uint32_t mask;
    bool run;
    {
      std::lock_guard<std::mutex> g(s.lock);
      // Once the port is closed or reopened this thread no longer owns the buffer; going on would
      // put the old channel's bytes into the new session.
      if (s.session != session) break;
      ev = FillLocked(s, ch, &fresh) | LinesLocked(s, ch);
      int out = ch.OutputQueued();
      // Only the step from a filled output queue to an empty one counts, so an idle port does not
      // report it on every tick.
      if (lastOut > 0 && out == 0) ev |= QL_EV_TXEMPTY | QL_EV_TXCACHE_EMPTY;
      lastOut = out;
      s.pendingEvents |= ev;
      eventProc = s.procs.eventProc;
      monitorProc = s.procs.dataMonitorProc;
      mask = s.eventMask;
      run = s.eventThreadState != 0;
    }
    if (ev) s.arrived.notify_all();
    // A stopped event thread holds back only the callbacks; data is still buffered and events
    // still gather in pendingEvents.
    if (!run) continue;
    if (monitorProc && !fresh.empty()) monitorProc(port, fresh.data(), static_cast<int>(fresh.size()), 0);
    if (eventProc && (ev & mask)) eventProc(port, ev & mask);
  }
}

bool EndsWith(const std::string& s, const std::string& t, bool ignoreCase) {
  if (t.size() > s.size()) return false;
  const std::string_view tail = std::string_view(s).substr(s.size() - t.size());
  return ignoreCase ? platform::EqualsNoCaseAscii(tail, t) : tail == t;
}

}  // namespace

// Only the low 8 bits select the port, so the index cannot leave the table: 256 gives port 0 and
// -1 gives port 255.
PortState& Port(int port) { return Ports()[port & 0xFF]; }

void PullLocked(PortState& s, Channel& ch) {
  uint32_t ev = FillLocked(s, ch, nullptr);
  s.pendingEvents |= ev;
}

// Answers a share of the channel, so a caller can go on using it after releasing the lock, even if
// the port is closed meanwhile.
std::shared_ptr<Channel> ChannelOf(PortState& s) { return s.session ? s.session->channel : nullptr; }

bool IsOpen(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.session != nullptr;
}

// The port must be closed before this call: the old session is replaced here without stopping or
// joining its thread.
void Attach(int port, PortState& s, std::shared_ptr<Channel> channel) {
  auto session = std::make_shared<Session>();
  session->channel = std::move(channel);
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.session = session;
    // A port opens with the default buffers and no character handling of a previous user.
    s.rxLimit = 8192;
    s.txLimit = 8192;
    s.flagCharSet = false;
    s.flagChars.clear();
    s.swapOn = false;
    s.rx.clear();
    s.tail.clear();
    s.pendingEvents = 0;
    // Starts from the present line state, so lines already on at opening are not reported as
    // changes.
    s.lastModem = session->channel->ModemStatus(false);
    s.deltaModem = 0;
    s.lineErrors = 0;
    s.breakSeen = false;
    s.textCarrier = false;
    s.connectState = QL_CONNECT_IDLE;
    s.lastError = 0;
    s.openerPid = static_cast<int>(::getpid());
  }
  // Started last, since the loop ends at once if it does not find its own session on the port.
  session->monitor = std::thread(MonitorLoop, port & 0xFF, session);
}

bool Detach(int port) {
  PortState& s = Port(port);
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Taking the session out under the lock lets only one caller close it; a second one finds none
    // and answers false. The join comes after the lock is released, because the monitor needs that
    // lock to finish its round.
    session = std::move(s.session);
    s.session.reset();
    s.rx.clear();
    s.textCarrier = false;
    s.connectState = QL_CONNECT_IDLE;
    s.openerPid = 0;
  }
  if (!session) return false;
  session->stop.store(true);
  s.arrived.notify_all();
  if (session->monitor.get_id() == std::this_thread::get_id())
    session->monitor.detach();  // closed from its own event procedure: it ends on return
  else if (session->monitor.joinable())
    session->monitor.join();
  return true;
}

namespace {
// A module leaving the process (or its library being unloaded) closes its ports first, so no
// monitor thread runs on in code that is gone.
__attribute__((destructor)) void CloseAllPorts() {
  for (int p = 0; p < 256; ++p) Detach(p);
}
}  // namespace

int WriteAll(int port, const void* data, int length, int timeoutMs) {
  PortState& s = Port(port);
  std::shared_ptr<Channel> ch;
  {
    std::lock_guard<std::mutex> g(s.lock);
    ch = ChannelOf(s);
  }
  if (!ch || ch->IsListener()) return -1;
  if (!data || length <= 0) return 0;
  // Held for the whole transfer, while s.lock is taken only briefly, so receiving goes on during a
  // long write.
  std::lock_guard<std::mutex> tx(s.txLock);
  const auto* p = static_cast<const uint8_t*>(data);
  int done = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (done < length) {
    long n = ch->Write(p + done, static_cast<size_t>(length - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0) {
      std::lock_guard<std::mutex> g(s.lock);
      s.lastError = errno;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A time-out of 0 still writes what the channel takes at once and gives up at the first write
    // that takes nothing. The answer is then the short count, not an error.
    if (timeoutMs >= 0 && left <= 0) break;
    // Without a time-out the wait still ends when the line goes or the user breaks.
    bool closed;
    {
      std::lock_guard<std::mutex> g(s.lock);
      closed = ChannelOf(s) != ch || !ch->PeerPresent();
    }
    if (closed || UserBreakRaised()) break;
    pollfd pf{ch->fd(), POLLOUT, 0};
    ::poll(&pf, 1, timeoutMs < 0 ? kMonitorTickMs : static_cast<int>(std::min<long>(left, kMonitorTickMs)));
  }
  return done;
}

int ReceiveFor(int port, void* buffer, int size, int timeoutMs, int gapMs) {
  PortState& s = Port(port);
  std::unique_lock<std::mutex> lk(s.lock);
  auto ch = ChannelOf(s);
  if (!ch || ch->IsListener()) return -1;
  if (!buffer || size <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int got = 0;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(std::max(timeoutMs, 0));
  auto lastData = start;
  for (;;) {
    // A time-out of 0 or less still makes one pass, so data already there is delivered before the
    // deadline is looked at.
    FillLocked(s, *ch, nullptr);
    while (got < size && !s.rx.empty()) {
      out[got++] = s.rx.front();
      s.rx.pop_front();
      lastData = Clock::now();
    }
    if (got == size) break;
    auto now = Clock::now();
    if (now >= deadline) break;
    // The gap counts only after the first byte. With gapMs 50, ten bytes followed by 50 ms of
    // silence answer 10 without waiting for the full time-out.
    if (got > 0 && gapMs >= 0 && now - lastData >= std::chrono::milliseconds(gapMs)) break;
    if (!ch->PeerPresent()) break;
    if (UserBreakRaised()) break;
    auto wake = std::min(deadline, now + std::chrono::milliseconds(kMonitorTickMs));
    if (got > 0 && gapMs >= 0) wake = std::min(wake, lastData + std::chrono::milliseconds(gapMs));
    // The wait releases s.lock, so the monitor can fill the buffer and Detach can close the port;
    // hence the channel is compared again afterwards.
    s.arrived.wait_until(lk, wake);
    if (ChannelOf(s) != ch) return got > 0 ? got : -1;  // closed meanwhile
  }
  // Bytes received before the peer went are delivered first; -1 comes only when there are none.
  if (got == 0 && !ch->PeerPresent()) return -1;
  return got;
}

int WaitForAny(int port, const std::vector<std::string>& texts, int timeoutMs, std::string* seen, int* which,
               bool ignoreCase, QlActionProc progress) {
  PortState& s = Port(port);
  std::string got;
  if (which) *which = -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  auto nextProgress = Clock::now() + std::chrono::milliseconds(250);
  std::unique_lock<std::mutex> lk(s.lock);
  auto ch = ChannelOf(s);
  if (!ch) return -1;
  for (;;) {
    FillLocked(s, *ch, nullptr);
    // Bytes are taken one at a time, so what follows the match stays in the buffer for the next
    // reader: waiting for "\r" in "OK\r\nabc" leaves "\nabc". If two texts end at the same byte,
    // the earlier in the list wins.
    while (!s.rx.empty()) {
      got.push_back(static_cast<char>(s.rx.front()));
      s.rx.pop_front();
      for (size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].empty() && EndsWith(got, texts[i], ignoreCase)) {
          if (which) *which = static_cast<int>(i);
          if (seen) *seen = got;
          return 1;
        }
      }
    }
    if (seen) *seen = got;
    auto now = Clock::now();
    if (now >= deadline) return 0;
    if (!ch->PeerPresent() || UserBreakRaised()) return -1;
    if (progress && now >= nextProgress) {
      nextProgress = now + std::chrono::milliseconds(250);
      // The procedure runs unlocked so that it may use the port. It may also close it, so the
      // channel is checked once the lock is back; an answer of 0 cancels the wait.
      lk.unlock();
      int goOn = progress(port & 0xFF, QL_ACTION_CONNECT_INFO, 0, nullptr);
      lk.lock();
      if (!goOn) return -1;
      if (ChannelOf(s) != ch) return -1;
    }
    s.arrived.wait_until(lk, std::min(deadline, now + std::chrono::milliseconds(kMonitorTickMs)));
    if (ChannelOf(s) != ch) return -1;
  }
}

}  // namespace qlmod
