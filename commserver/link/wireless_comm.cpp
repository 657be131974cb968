/*
 * Brings up a link by waiting for the instrument to connect to a TCP port, then runs that socket
 * through the port library like a serial line. Connect goes through the steps in order: the
 * wake-up text if the mode asks for one, AcceptCallBack, WirelessHandshake, HandOverSocket. Until
 * the hand-over, bytes pass through m_socket directly; afterwards reads, writes and ZMODEM
 * receives use m_pCom. The static callbacks get no object, so they find the link through the
 * registry, and a link that could not register refuses to connect. Teardown silences the callbacks
 * before the port object they read is dropped.
 */
#include "commserver/link/wireless_comm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "commserver/link/current_link.h"
#include "commserver/link/serial_comm.h"
#include "platform/fd_wait.h"
#include "platform/text.h"

extern char** environ;

namespace norv {
namespace {

using Clock = std::chrono::steady_clock;
using Registry = CurrentLink<CWirelessComm>;

// Used twice: as SO_RCVBUF on the listening socket and as the port library's receive buffer after
// the hand-over.
constexpr int kReceiveBuffer = 11040;
constexpr int kTransmitBuffer = 64512;
// Also sets how soon a cancel or the passed deadline is noticed while no call comes in.
constexpr int kAcceptPollMs = 50;
constexpr int kModemBaud = 115200;
constexpr int kModemReadMs = 500;      // one wait for a byte of the modem's answer
// With kModemReadMs this allows 20 x 500 ms = 10 s of silence. The count runs over a whole line
// and does not restart when a byte arrives.
constexpr int kModemEmptyReads = 20;   // empty waits before a line counts as missing
// Empty lines count too. In "\r\nOK\r\n" the carriage return and the line feed use up two of the
// eight before "OK" is seen.
constexpr int kModemLines = 8;
constexpr int kMailWaitMs = 60000;
constexpr int kGreetingRestWaitMs = 10000;  // for the rest of a greeting that came in part

// Texts that go on a command line or into an AT command: no control characters (a carriage
// return or Ctrl-Z would end the command early and start another).
bool HasControl(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Without the cast, a signed char above 0x7F would be negative and count as a control
    // character, so UTF-8 text would be refused.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The instrument's greeting ("CONNECT 9600:Q47 V2.1:") is whole when a line ends in it, or
// when it ends in a colon that closes a segment after the first one. Over the modem's network
// it may arrive in pieces; until it is whole the rest is awaited.
bool GreetingWhole(const std::string& text) {
  // Line breaks in front of the text are skipped, or a leading "\r\n" would pass for the end of
  // the greeting.
  const size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return false;
  if (text.find_first_of("\r\n", start) != std::string::npos) return true;
  // In "CONNECT 9600:Q47 V2.1:" the first colon is at index 12 and the last at 21, so the text is
  // whole. "CONNECT 9600:" ends in its first colon, and more is awaited.
  const size_t first = text.find(':', start);
  return first != std::string::npos && text.back() == ':' && text.size() - 1 > first;
}

// The PC's own address: the first IPv4 address of the local host name, dotted.
std::string LocalHostAddress() {
  char host[256] = {};
  // One byte is held back so that the zeroed array stays terminated even when the host name is cut
  // short.
  if (gethostname(host, sizeof host - 1) != 0) return std::string();
  addrinfo hints{};
  // Limiting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return std::string();
  char text[INET_ADDRSTRLEN] = {};
  auto* in = reinterpret_cast<sockaddr_in*>(res->ai_addr);
  inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  freeaddrinfo(res);
  return text;
}

}  // namespace

// ---- construction ----

CWirelessComm::CWirelessComm(const std::string& mode, const std::string& address, const std::string& pcAddress,
                             int comPort, int tcpPort, int password, int timeout)
    : m_strMode(mode),
      m_strAddress(address),
      m_strPcAddress(pcAddress),
      m_nComPort(comPort),
      m_nTcpPort(tcpPort),
      m_nPassword(password),
      m_nTimeout(timeout) {
  // The system's sockets need no start-up here; they are always at hand.
  m_bWinSockStarted = true;
  m_bWinSock22 = true;
  // The destructor unregisters only when this succeeded, so a link that was turned away does not
  // remove the one that holds the place.
  m_bRegistered = Registry::Register(this);
}

// The order matters. The event procedure is cleared first so that no new events come in, then the
// line is dropped, then Unregister waits, and only then is m_pCom destroyed, because a callback
// still running reads it.
CWirelessComm::~CWirelessComm() {
  if (m_pCom && m_pCom->ComValid()) {
    m_pCom->ComGetSetEventProc(nullptr);
    Disconnect();
  }
  if (m_bRegistered) Registry::Unregister(this);  // waits for callbacks still running
  m_pCom.reset();
  CloseSocket();
}

CWirelessComm* CWirelessComm::CurrentLink() { return Registry::Peek(); }

// The Ref is held for the whole call, which is what lets the destructor wait for it. With no link
// registered the event is ignored and 0 returned.
int CWirelessComm::EventProc(int /*port*/, uint32_t events) {
  Registry::Ref ref;
  return ref.get() ? LogPortEvents(*ref.get(), ref.get()->m_pCom.get(), events) : 0;
}

// As in EventProc, the Ref keeps the link alive during the action. A 0 without a link is also what
// OnAction returns to stop a transfer or refuse a file.
int CWirelessComm::FileTransferCallback(int /*port*/, int action, int data, void* record) {
  Registry::Ref ref;
  return ref.get() ? ref.get()->m_transfer.OnAction(ref.get()->m_pCom.get(), action, data, record) : 0;
}

std::string CWirelessComm::WakeUpText(const std::string& pcAddress, int tcpPort) {
  return platform::FormatA("IPP%s:%dIPP", pcAddress.c_str(), tcpPort);
}

// ---- connect ----

bool CWirelessComm::Connect() {
  m_bConnected = false;
  // The link state stays until the outcome is known: a link that was up gets more greeting
  // attempts when it connects again.
  auto fail = [this] {
    // Clearing the state here means that a further Connect after a failure gets the shorter series
    // of greeting attempts.
    m_nLinkState = kLinkNone;
    return false;
  };
  if (!m_bRegistered) {
    NoteFailure(u"Another wireless link is open.");
    return fail();
  }
  if (!m_bWinSock22) {
    errno = ENOTSUP;
    return fail();
  }
  // A link that connects again starts from a closed port.
  if (m_pCom) {
    // Cleared before the reset, so that closing the port does not bring in fresh events for a link
    // being rebuilt.
    m_pCom->ComGetSetEventProc(nullptr);
    // An event procedure already running reads m_pCom on the port's monitor thread: the
    // port is closed (that thread joined) before the pointer is dropped.
    if (m_pCom->ComValid()) m_pCom->ComReset();
    m_pCom.reset();
  }
  CloseSocket();
  const std::string text = WakeUpText(m_strPcAddress, m_nTcpPort);
  // A mode other than these two sends nothing and goes straight to waiting, as does "EDGE" with no
  // modem port. That suits an instrument that calls without being woken.
  if (m_strMode == "EMAIL") {
    if (!SendWakeUpMail(m_strAddress, text)) return fail();
    m_bWakeUpSent = true;
  } else if (m_strMode == "EDGE") {
    if (m_nComPort > 0) {
      if (!SendWakeUpSms(m_nComPort, m_strAddress, text)) return fail();
      m_bWakeUpSent = true;
    }
  }
  if (!AcceptCallBack(m_nTimeout, m_nTcpPort)) return fail();
  // Whoever called back must prove to be the instrument before the link counts as up.
  if (!WirelessHandshake(m_nPassword)) {
    CloseSocket();
    return fail();
  }
  bool ok = HandOverSocket();
  if (!ok && !m_bDisconnectStarted) Disconnect();
  if (!ok) CloseSocket();
  m_bConnected = ok;
  // The state outlives this call: it selects the silence limit of Read and Write and, on the next
  // Connect, the number of greeting attempts.
  m_nLinkState = ok ? kLinkWireless : kLinkNone;
  return ok;
}

// Runs the mail program directly, feeds it the message through a pipe and waits for it to end.
// True means that it exited with status 0, not that the mail was delivered.
bool CWirelessComm::SendWakeUpMail(const std::string& address, const std::string& text) {
  // The address also goes into the "To:" line below, where a line break would start a further
  // header.
  if (address.empty() || HasControl(address) || HasControl(text)) {
    NoteFailure(platform::Format("The wake-up mail was not sent: refused address [%s].", address.c_str()));
    return false;
  }
  if (access(m_strMailProgram.c_str(), X_OK) != 0) {
    NoteFailure(platform::Format("The wake-up mail was not sent: the mail program [%s] cannot be run (%s).",
                                    m_strMailProgram.c_str(), std::strerror(errno)));
    return false;
  }
  // No shell: the address is one argument whatever it holds, and "--" keeps it from being
  // read as an option.
  std::vector<std::string> args = {m_strMailProgram, "-i", "--", address};
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so args must stay unchanged until the program has
  // been started. The "-i" among them keeps a line with a single dot from ending the message.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int in[2];
  // Close-on-exec keeps the write end out of the child. If the child held a copy, it would never
  // see the end of its own input.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const std::string folder = GetLogFolder();
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, so the message below is built
  // from rc.
  int rc = posix_spawn(&pid, m_strMailProgram.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // With the parent's copy of the read end gone, a write fails once the program has exited instead
  // of filling a pipe nobody reads.
  close(in[0]);
  if (rc != 0) {
    close(in[1]);
    NoteFailure(platform::Format("The wake-up mail was not sent: cannot start [%s] (%s).", m_strMailProgram.c_str(),
                                    std::strerror(rc)));
    return false;
  }
  // The wake-up text is the subject and the body.
  std::string message = "To: " + address + "\nSubject: " + text + "\n\n" + text + "\n";
  const char* p = message.data();
  size_t left = message.size();
  // A pipe may take part of the text at a time, so p and left move on by what was accepted. An
  // interrupted write is repeated.
  while (left > 0) {
    ssize_t w = write(in[1], p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // SIGPIPE is not raised: the program's status tells
    p += w;
    left -= static_cast<size_t>(w);
  }
  // Closing the pipe marks the end of the message. Without it the program would keep reading and
  // run into the time limit below.
  close(in[1]);
  int status = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(kMailWaitMs);
  // waitpid has no time-out of its own, so the status is polled every 20 ms. The deadline counts
  // from the moment the message has been written.
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) SleepMs(20);
  if (done == 0) {
    kill(pid, SIGKILL);
    // The killed program is still waited for, or it would remain as a zombie process.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    NoteFailure(u"The wake-up mail was not sent: the mail program did not finish.");
    return false;
  }
  // A program ended by a signal has no exit status and is reported as -1.
  if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    NoteFailure(platform::Format("The wake-up mail was not sent: the mail program failed (status %d).",
                                    WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return false;
  }
  return true;
}

// Opens the modem, sends the fixed series of AT commands and closes it again. True means that the
// modem accepted each command, the last of which carries the text.
bool CWirelessComm::SendWakeUpSms(int comPort, const std::string& number, const std::string& text) {
  // The number ends at an at sign (an address such as "+491701234567@sms.example").
  std::string dial = number.substr(0, number.find('@'));
  if (dial.empty() || HasControl(dial) || HasControl(text)) {
    NoteFailure(platform::Format("The wake-up SMS was not sent: refused number [%s].", number.c_str()));
    return false;
  }
  // COM1 is port 0 in the library. COM128 would be port 127, which is kept for the socket and
  // therefore refused.
  const int portNumber = comPort - 1;
  if (portNumber < 0 || portNumber > 254 || portNumber == kSocketPort) {
    NoteFailure(platform::Format("Failed to open wireless modem on COM port %d", comPort));
    return false;
  }
  m_pModem = std::make_unique<CMySCom>();
  ComConfigRecord record{};
  // The transport type is configured before ComInit, so the port is opened as a serial one.
  // HandOverSocket keeps the same order for the TCP type.
  record.flags = QL_CFG_SET_TYPE;
  record.transportType = QL_TYPE_SERIAL;
  m_pModem->ComGetSetConfigEx(portNumber, &record, 0);
  m_pModem->ComInit(portNumber);
  if (!m_pModem->ComValid()) {
    NoteFailure(platform::Format("Failed to open wireless modem on COM port %d", comPort));
    m_pModem.reset();
    return false;
  }
  m_pModem->ComSetState(kModemBaud, 8, 1, 'N', 0);
  // ATZ comes first because a reset would undo later settings. ATEV turns echo off and selects
  // numeric results, which SendAtCommand looks for. AT+CMGF=1 selects text mode, AT+CMGS names the
  // number and is answered by a ">" prompt, and the text then ends with Ctrl-Z (26).
  const std::string commands[] = {"ATZ", "ATEV", "AT+CGATT=1", "AT+CMGF=1", "AT+CMGS=" + dial,
                                  text + static_cast<char>(26)};
  bool ok = false;
  for (const auto& c : commands) {
    ok = SendAtCommand(*m_pModem, c);
    // Stopping at the first refusal keeps the message text from being sent to a modem that has not
    // given its prompt.
    if (!ok) break;
  }
  m_pModem.reset();  // closes the port
  if (!ok) NoteFailure(u"The wake-up SMS was not sent: the wireless modem refused it.");
  return ok;
}

// Sends one command and reads lines until one settles it: "0", ">" or a line with "OK" is success,
// a leading 1 to 9 is failure. Other lines, such as an echo or "+CMGS: 12", are passed over.
bool CWirelessComm::SendAtCommand(CMySCom& modem, const std::string& command) {
  std::string line = command + "\r";
  int sent = 0;
  modem.RS_TXPInTime(line.data(), static_cast<int>(line.size()), 5000, &sent);
  if (sent != static_cast<int>(line.size())) {
    PostLogMessage(platform::Format("Failed on GPRSWrite() for command [%s]\nLast error code = [%d]", command.c_str(),
                                    modem.RS_ErrorState()));
    return false;
  }
  for (int lines = 0; lines < kModemLines; ++lines) {
    std::string answer;
    int empty = 0;
    for (;;) {
      uint8_t b = 0;
      int r = modem.RS_RXInTime(&b, kModemReadMs);
      // A negative result or a closed port ends the command at once, whereas a wait that brings no
      // byte is merely counted below.
      if (r < 0 || !modem.ComValid()) {
        PostLogMessage(platform::Format("Failed on GPRSRead() for command [%s]\nResult read [%s]\nLast error code = [%d]",
                                        command.c_str(), answer.c_str(), modem.RS_ErrorState()));
        return false;
      }
      if (r != 1) {
        // Leaving here keeps what has been read so far. An "OK" that never got its line end is
        // still judged, and accepted, after the silence.
        if (++empty >= kModemEmptyReads) break;
        continue;
      }
      // The ">" prompt comes without a line end, so it closes the line itself and is kept as the
      // answer.
      if (b == '\n' || b == '\r' || b == '>') {
        if (b == '>') answer.push_back('>');
        break;
      }
      answer.push_back(static_cast<char>(b));
    }
    if (answer.empty() && empty >= kModemEmptyReads) {
      PostLogMessage(platform::Format("Timeout on GPRSRead() for command [%s]", command.c_str()));
      return false;
    }
    if (answer.empty()) continue;  // the line feed after a carriage return
    if (answer[0] == '0' || answer[0] == '>' || answer.find("OK") != std::string::npos) return true;
    if (answer[0] >= '1' && answer[0] <= '9') {
      PostLogMessage(platform::Format("Error on GPRSRead() for command [%s]", command.c_str()));
      return false;
    }
  }
  PostLogMessage(platform::Format("Too many responses from modem on GPRSRead() for command [%s]", command.c_str()));
  return false;
}

// Listens, accepts one connection into m_socket and closes the listener again, so later callers
// find no open port. False means that there is no socket, whether through an error, a cancel or
// the time-out.
bool CWirelessComm::AcceptCallBack(int timeoutSeconds, int tcpPort) {
  CloseSocket();
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    PostLogMessage(platform::Format("OpenSocket():socket() failed... Err = [%d]", errno));
    return false;
  }
  int one = 1;
  int rcv = kReceiveBuffer;
  // Set on the listener because an accepted socket inherits it, and the TCP window scale is
  // already agreed during the connection's handshake.
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  // Lets a reconnect bind the same port while the previous connection is still in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(listener, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(tcpPort));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!m_strListenAddress.empty() && inet_pton(AF_INET, m_strListenAddress.c_str(), &a.sin_addr) != 1) {
    // inet_pton sets no errno for text it cannot parse, so EINVAL is named explicitly.
    PostLogMessage(platform::Format("OpenSocket():bind() failed... Err = [%d]", EINVAL));
    NoteFailure(platform::Format("Cannot await the call-back on TCP port %d (%s).", tcpPort, std::strerror(EINVAL)));
    close(listener);
    return false;
  }
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // Kept aside because the logging calls may change errno before the second message is built.
    const int error = errno;
    PostLogMessage(platform::Format("OpenSocket():bind() failed... Err = [%d]", error));
    NoteFailure(platform::Format("Cannot await the call-back on TCP port %d (%s).", tcpPort, std::strerror(error)));
    close(listener);
    return false;
  }
  if (listen(listener, 1) != 0) {
    const int error = errno;
    PostLogMessage(platform::Format("OpenSocket():listen() failed... Err = [%d]", error));
    NoteFailure(platform::Format("Cannot await the call-back on TCP port %d (%s).", tcpPort, std::strerror(error)));
    close(listener);
    return false;
  }
  // Each round waits a little for the call instead of spinning, and asks the notify window
  // whether to go on.
  auto deadline = Clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 0));
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    int r = poll(&p, 1, kAcceptPollMs);
    if (r < 0 && errno != EINTR) break;
    if (r > 0) {
      // If the accept fails, the loop goes on waiting for another call until the deadline.
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_socket = fd;
        break;
      }
    } else if (!AskToGoOn(m_hNotifyWnd)) {
      NoteFailure(u"Waiting for the instrument's call-back was cancelled.");
      break;
    }
    // Checked after the poll, so a time-out of 0 still gives a caller one round of 50 ms.
    if (Clock::now() >= deadline) {
      NoteFailure(u"The instrument did not call back within the time-out.");
      break;
    }
  }
  close(listener);
  return m_socket >= 0;
}

// Makes one read of at most 127 bytes and replaces *text. False covers a missing socket, a
// time-out, an error and a closed connection alike, and leaves *text as it was.
bool CWirelessComm::ReceiveOnSocket(std::string* text, int waitMs) {
  if (m_socket < 0) return false;
  pollfd p{m_socket, POLLIN, 0};
  if (platform::PollFor(&p, 1, waitMs) <= 0) return false;
  char buf[128];
  ssize_t n = recv(m_socket, buf, 127, 0);
  if (n <= 0) return false;
  text->assign(buf, static_cast<size_t>(n));
  return true;
}

bool CWirelessComm::WirelessHandshake(int password) {
  GreetingExchange io;
  io.receiveGreeting = [this](std::string* text) {
    // Connect leaves the old state in place until the outcome is known, so a link that was up
    // still reads as wireless here and gets eight attempts.
    const int attempts = m_nLinkState == kLinkWireless ? 8 : 6;
    for (int i = 0; i < attempts; ++i) {
      // The pauses grow by 500 ms: six attempts add 0.5 + 1 + 1.5 + 2 + 2.5 = 7.5 s and eight add
      // 14 s, on top of the waits themselves.
      if (i > 0) SleepMs(i * 500);
      if (ReceiveOnSocket(text, m_nHandshakeWaitMs)) {
        const int restWaitMs = std::min(m_nHandshakeWaitMs, kGreetingRestWaitMs);
        std::string more;
        // The greeting is capped at 127 characters in total. If the rest does not come in time,
        // the part received is still passed on, and ExchangeGreeting judges it.
        while (!GreetingWhole(*text) && text->size() < 127 && ReceiveOnSocket(&more, restWaitMs))
          text->append(more, 0, 127 - text->size());
        return true;
      }
      if (m_socket < 0) return false;
      // A peer that hung up sends nothing more.
      char probe;
      // Zero means an orderly close, while an open but silent connection gives -1. Peeking leaves
      // a byte that has just arrived for the next attempt.
      if (recv(m_socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
    }
    return false;
  };
  io.sendAnswer = [this](const std::string& answer) {
    if (m_socket < 0) return false;
    size_t done = 0;
    while (done < answer.size()) {
      // MSG_NOSIGNAL turns a broken connection into an error return; otherwise SIGPIPE could end
      // the whole process.
      ssize_t w = send(m_socket, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    return true;
  };
  io.receiveReady = [this](std::string* reply) { return ReceiveOnSocket(reply, m_nHandshakeWaitMs); };
  return ExchangeGreeting(*this, io, password);
}

bool CWirelessComm::HandOverSocket() {
  if (m_socket < 0) return false;
  const std::string local = LocalHostAddress();
  // The TCP/IP module's record: flag word, transport type, TCP port 0 and the local address
  // text from byte 6 (96 bytes in all).
  alignas(ComConfigRecord) uint8_t raw[96] = {};
  const uint16_t flags = QL_CFG_SET_TYPE | QL_CFG_LOCAL_ADDRESS | QL_CFG_TCP_PORT;
  std::memcpy(raw, &flags, 2);
  raw[2] = QL_TYPE_TCP_SOCKET;
  // A dotted IPv4 address has at most 15 characters, so it ends by byte 20, and the zeroed rest
  // terminates it. An empty address leaves the field zero and does not stop the hand-over.
  std::memcpy(raw + 6, local.data(), std::min<size_t>(local.size(), 64));
  auto com = std::make_unique<CMySCom>();
  com->ComGetSetConfigEx(kSocketPort, reinterpret_cast<ComConfigRecord*>(raw), 0);
  com->ComInithCom(kSocketPort, m_socket);
  if (!com->ComValid()) {
    PostLogMessage(u"HandOverSocket: the port library did not take the socket.");
    return false;
  }
  // Assigned only after the port has proved valid, so a failed hand-over leaves m_pCom as it was.
  // m_socket stays open beside the library's copy until CloseSocket.
  m_pCom = std::move(com);
  m_pCom->ComSetState(0, 0, 0, 0, 0);
  m_pCom->ComSetBufSize(kReceiveBuffer, kTransmitBuffer);
  m_pCom->ComGetSetEventMaskEx(1, m_nEventMask);
  // Installed last: from here on events can arrive on the port's own thread, and EventProc reads
  // m_pCom and relies on the mask being set.
  m_pCom->ComGetSetEventProc(&CWirelessComm::EventProc);
  return true;
}

// ---- disconnect and state ----

void CWirelessComm::CloseSocket() {
  if (m_socket >= 0) close(m_socket);
  // The reset makes repeated calls harmless. Several paths close the socket, and a second close
  // could hit a descriptor that has since been reused.
  m_socket = -1;
}

// Aborts a running transfer first because it still uses the port, then hangs up if there is a
// carrier, then closes the port. The m_pCom object itself is kept, since callbacks may still read
// it.
bool CWirelessComm::Disconnect() {
  m_bDisconnectStarted = true;
  if (m_pCom) {
    zmodem::ProtocolAbort(m_pCom->GetPort(), 5000);
    if (m_pCom->ComValid()) {
      if (m_pCom->RS_Carrier()) {
        m_pCom->RS_HangUp();
        m_pCom->RS_Delay(1000);
      }
      m_pCom->ComReset();
    }
  }
  // The port library holds its own copy of the socket; ours goes too, so the call ends.
  CloseSocket();
  m_bConnected = false;
  return true;
}

bool CWirelessComm::IsConnected() { return m_pCom && m_pCom->ComValid() && m_pCom->RS_Carrier(); }

void CWirelessComm::PurgeInput() {
  if (m_pCom) m_pCom->ComBufClear(QL_BUF_RX);
}

int CWirelessComm::SilenceLimitMs() const {
  // Zero counts as a set limit; only a negative value falls back to the link state.
  if (m_nSilenceLimitMs >= 0) return m_nSilenceLimitMs;
  if (m_nLinkState == kLinkSerial) return 15000;
  if (m_nLinkState == kLinkModem || m_nLinkState == kLinkTapi) return 30000;
  return 60000;
}

// ---- frames ----

FramedPort CWirelessComm::Framing() {
  // Built anew for each call, so it carries the current port and limit. It holds a raw port
  // pointer and a lambda over this link and must not outlive either.
  FramedPort port;
  port.com = m_pCom.get();
  port.notify = m_hNotifyWnd;
  port.silenceLimitMs = SilenceLimitMs();
  port.isConnected = [this] { return IsConnected(); };
  return port;
}

int CWirelessComm::Write(const void* buf, int len, int* transferred, int* error) {
  return WriteFramedLink(*this, Framing(), m_bConnected, buf, len, transferred, error,
                         u"Write: the link accepts no data.");
}

int CWirelessComm::Read(void* buf, int len, int* got, int timeoutMs) {
  // m_bCancel goes in by address, so a cancel set while the read is running can be seen.
  return ReadFramedLink(*this, Framing(), m_bDisconnectStarted, buf, len, got, timeoutMs, false, &m_bCancel,
                        u"Read: the link is lost.");
}

HRESULT CWirelessComm::ReceiveZModem(const std::string& folder, uint32_t mask, int recordingCount) {
  // The transfer calls back through the registry, so this works for the registered link. With no
  // port yet, Receive gets null and returns its failure code.
  return m_transfer.Receive(m_pCom.get(), folder, mask, recordingCount, &CWirelessComm::FileTransferCallback);
}

}  // namespace norv
