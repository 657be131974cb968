#include "tools/sim/serial_frontend.h"

#include <sys/inotify.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace sim {
namespace {
constexpr size_t kPiece = 1024;
constexpr size_t kMaxFrame = 1 << 20;  // far above any request the host sends
}  // namespace

SerialFrontend::SerialFrontend(InstrumentModel& model, Options options)
    : model_(model), options_(options) {
  state_ = options_.hayesModem ? State::kModem
           : options_.dialled  ? State::kGreeting
                               : State::kFrames;
}

SerialFrontend::~SerialFrontend() { Stop(); }

bool SerialFrontend::Start() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return false;
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    close(master_);
    master_ = -1;
    return false;
  }
  char name[128] = {};
  if (ptsname_r(master_, name, sizeof name) != 0) {
    close(master_);
    master_ = -1;
    return false;
  }
  slave_ = name;
  slaveKeep_ = open(name, O_RDWR | O_NOCTTY);
  if (slaveKeep_ >= 0) {
    // Raw line: a carriage return must stay a carriage return.
    termios t{};
    if (tcgetattr(slaveKeep_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(slaveKeep_, TCSANOW, &t);
    }
  }
  // Watched from here on: this side's own opening above is not the host's.
  lineWatch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (lineWatch_ >= 0 && inotify_add_watch(lineWatch_, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    close(lineWatch_);
    lineWatch_ = -1;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SerialFrontend::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard l(writeMu_);
  if (master_ >= 0) close(master_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
  if (lineWatch_ >= 0) close(lineWatch_);
  master_ = slaveKeep_ = lineWatch_ = -1;
}

void SerialFrontend::HangUp() {
  stop_ = true;
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  std::lock_guard l(writeMu_);
  if (master_ >= 0) close(master_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
  if (lineWatch_ >= 0) close(lineWatch_);
  master_ = slaveKeep_ = lineWatch_ = -1;
}

std::string SerialFrontend::lastPasswordAnswer() const {
  std::lock_guard l(logMu_);
  return lastPassword_;
}

std::string SerialFrontend::modemLog() const {
  std::lock_guard l(logMu_);
  return modemLog_;
}

void SerialFrontend::Send(const Bytes& bytes) { WriteAll(bytes.data(), bytes.size()); }

void SerialFrontend::WriteAll(const uint8_t* p, size_t n) {
  std::lock_guard l(writeMu_);
  while (n > 0 && master_ >= 0) {
    ssize_t w = write(master_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{master_, POLLOUT, 0};
        poll(&pfd, 1, 50);
        continue;
      }
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
    toHost_ += static_cast<uint64_t>(w);
  }
}

// The instrument's greeting is one line, ended like every line it sends.
void SerialFrontend::SendGreeting() {
  std::string g = model_.Greeting() + "\r\n";
  WriteAll(reinterpret_cast<const uint8_t*>(g.data()), g.size());
  state_ = State::kPassword;
}

void SerialFrontend::Run() {
  if (state_ == State::kGreeting) SendGreeting();
  uint8_t buf[4096];
  while (!stop_) {
    pollfd pfd[2] = {{master_, POLLIN, 0}, {lineWatch_, POLLIN, 0}};
    int r = poll(pfd, lineWatch_ >= 0 ? 2 : 1, 20);
    if (r <= 0) continue;
    // The host's close comes before what it sends after opening again: the events first.
    if (lineWatch_ >= 0 && (pfd[1].revents & POLLIN)) OnLineEvents();
    if (!(pfd[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      fromHost_ += static_cast<uint64_t>(n);
      OnBytes(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // The host side is closed for now (EIO); wait for it to come back.
      pollfd none{-1, 0, 0};
      poll(&none, 0, 20);
    }
  }
}

void SerialFrontend::OnLineEvents() {
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = read(lineWatch_, events, sizeof events);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->mask & IN_OPEN) ++hostOpens_;
      if ((e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && hostOpens_ > 0 && --hostOpens_ == 0) OnHostClosed();
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// The host's port closed: its DTR drops. A modem (set to &D2, as the host sets it) hangs up
// and is back in command mode for the next call; a frame cut short is forgotten.
void SerialFrontend::OnHostClosed() {
  if (options_.hayesModem) state_ = State::kModem;
  line_.clear();
  frame_.clear();
  frameLen_ = 0;
  piece_ = 0;
  expectCr_ = false;
  afterZmodem_ = heldCan_ = inAbort_ = false;
}

void SerialFrontend::OnBytes(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    if (state_ == State::kModem) {
      if (b == '\r' || b == '\n') {
        if (!line_.empty()) OnModemLine(line_);
        line_.clear();
      } else if (line_.size() < 256) {
        line_.push_back(static_cast<char>(b));
      }
      continue;
    }
    if (expectCr_) {
      expectCr_ = false;
      if (b == '\r') continue;
      // A piece without its carriage return: take the byte as data all the same.
    }
    if (afterZmodem_ && frame_.empty() && SkipAbort(b)) continue;
    frame_.push_back(b);
    ++piece_;
    if (frame_.size() == 4) {
      uint32_t len;
      std::memcpy(&len, frame_.data(), 4);
      if (len > kMaxFrame) {  // not a frame: resynchronise
        frame_.clear();
        piece_ = 0;
        continue;
      }
      frameLen_ = len + 4;
    }
    bool complete = frameLen_ != 0 && frame_.size() == frameLen_;
    if (piece_ == kPiece || complete) {
      expectCr_ = true;
      piece_ = 0;
    }
    if (complete) {
      Bytes payload(frame_.begin() + 4, frame_.end());
      frame_.clear();
      frameLen_ = 0;
      OnFrame(payload);
      if (stop_) return;
    }
  }
}

void SerialFrontend::OnModemLine(const std::string& line) {
  {
    std::lock_guard l(logMu_);
    modemLog_ += line + "\n";
  }
  std::string up = platform::AsciiUpper(line);
  // The escape to command mode ("+++" in a second of silence) runs into the next command.
  while (up.rfind("+++", 0) == 0) up.erase(0, 3);
  if (up.rfind("AT", 0) != 0) return;
  if (up.rfind("ATD", 0) == 0) {
    const std::string& answer = options_.dialAnswer;
    if (answer.empty()) return;  // a modem that never answers the dial
    SendModemAnswer(answer);
    if (answer.rfind("CONNECT", 0) != 0) return;  // busy, no carrier: still in command mode
    if (options_.dialled) SendGreeting();
    else state_ = State::kFrames;
    return;
  }
  // "V0" (or a bare "V", as in "ATEV") switches to numeric answers, "V1" back, "Z" resets;
  // the answer to that command comes in the new form already.
  for (size_t i = 2; i < up.size(); ++i) {
    if (up[i] == '&') ++i;  // &C1, &D2: other settings
    else if (up[i] == 'Z') verbal_ = true;
    else if (up[i] == 'V') verbal_ = i + 1 < up.size() && up[i + 1] == '1';
  }
  SendModemAnswer("OK");
}

// In words: "\r\nBUSY\r\n"; in digits (after ATV0) the classic result code and a carriage return.
void SerialFrontend::SendModemAnswer(const std::string& words) {
  static const std::pair<const char*, const char*> kCodes[] = {
      {"OK", "0"}, {"CONNECT", "1"}, {"NO CARRIER", "3"}, {"ERROR", "4"}, {"NO DIALTONE", "6"},
      {"BUSY", "7"}, {"NO ANSWER", "8"}, {"CONNECT 9600", "12"},
  };
  std::string text = "\r\n" + words + "\r\n";
  if (!verbal_)
    for (const auto& [w, code] : kCodes)
      if (words == w) text = std::string(code) + "\r";
  WriteAll(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void SerialFrontend::OnFrame(const Bytes& payload) {
  if (state_ == State::kPassword) {
    ++passwordAttempts_;
    std::string text(payload.begin(), payload.end());
    {
      std::lock_guard l(logMu_);
      lastPassword_ = text;
    }
    size_t colon = text.rfind(':');
    std::string given = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (given == std::to_string(model_.password())) {
      handshakeDone_ = true;
      state_ = State::kFrames;
      Send(Bytes{'R', 'e', 'a', 'd', 'y', '\r', '\n'});
    } else {
      Send(Bytes{'W', 'r', 'o', 'n', 'g', ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd', '\r', '\n'});
    }
    return;
  }
  Answer a = model_.Handle(payload, LinkKind::kSerial);
  if (a.dropLine && options_.hayesModem) {
    // The carrier is lost: the modem says so and is back in command mode, still on the line.
    SendModemAnswer("NO CARRIER");
    OnHostClosed();
    return;
  }
  if (a.dropLine) {
    std::lock_guard l(writeMu_);
    stop_ = true;  // the service loop ends; the master closes below
    if (master_ >= 0) close(master_);
    if (slaveKeep_ >= 0) close(slaveKeep_);
    master_ = slaveKeep_ = -1;
    return;
  }
  for (const auto& c : a.chunks) WriteAll(c.data(), c.size());
  if (!payload.empty() && payload[0] == 178 && options_.zmodemSender) {
    options_.zmodemSender(master_);
    afterZmodem_ = true;
    heldCan_ = inAbort_ = false;
  }
}

// The instrument's sender has stopped when the host's abort arrives (its first CANs stopped
// it); the rest of the abort ends in the line's input. Two CANs in a row where a frame would
// start are that abort, which runs to its NUL; anything else is the next frame.
bool SerialFrontend::SkipAbort(uint8_t b) {
  constexpr uint8_t kCan = 0x18, kBs = 0x08;
  if (inAbort_) {
    if (b == kCan || b == kBs) return true;
    inAbort_ = false;
    if (b == 0) {  // the abort is complete
      afterZmodem_ = false;
      return true;
    }
  } else if (heldCan_) {
    heldCan_ = false;
    if (b == kCan) {
      inAbort_ = true;
      return true;
    }
    frame_.push_back(kCan);  // a length word that starts with 0x18 after all
    ++piece_;
  } else if (b == kCan) {
    heldCan_ = true;
    return true;
  }
  afterZmodem_ = false;
  return false;
}

}  // namespace sim
