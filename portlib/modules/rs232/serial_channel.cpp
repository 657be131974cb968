/*
 * Drives a terminal device as a port channel. Open and Adopt check that the descriptor is a
 * terminal and make it non-blocking; the constructor then probes once for modem lines and keeps
 * the answer in hasLines_. ModemStatus and SetModemControl branch on that answer, so
 * pseudo-terminals work without the ioctls. Configure sets up the raw mode that Read relies on to
 * return at once.
 */
#include "serial_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace qlmod {

namespace {
struct SpeedEntry {
  int baud;
  speed_t speed;
};
// Pairs the plain rate with its termios constant, since the B constants need not equal the number
// they name.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};
}  // namespace

SerialChannel::SerialChannel(int fd) : Channel(fd) {
  int bits = 0;
  // A failing TIOCMGET marks a device without modem lines. Where it succeeds, modemControl_ starts
  // from the real DTR and RTS levels.
  hasLines_ = ::ioctl(fd_, TIOCMGET, &bits) == 0;
  if (hasLines_) modemControl_ = ((bits & TIOCM_DTR) ? QL_MC_DTR : 0) | ((bits & TIOCM_RTS) ? QL_MC_RTS : 0);
}

bool SerialChannel::SpeedOf(int baudRate, unsigned* speed) {
  for (const auto& e : kSpeeds)
    if (e.baud == baudRate) {
      *speed = e.speed;
      return true;
    }
  return false;
}

std::shared_ptr<SerialChannel> SerialChannel::Open(const std::string& device, int* error) {
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for carrier.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  if (!::isatty(fd)) {
    *error = ENOTTY;
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<SerialChannel>(new SerialChannel(fd));
}

std::shared_ptr<SerialChannel> SerialChannel::Adopt(int fd, int* error) {
  if (fd < 0 || !::isatty(fd)) {
    *error = fd < 0 ? EBADF : ENOTTY;
    return nullptr;
  }
  // The channel works on its own descriptor number, but duplicates share status flags, so
  // O_NONBLOCK set below also applies to the caller's descriptor.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    *error = errno;
    return nullptr;
  }
  ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
  return std::shared_ptr<SerialChannel>(new SerialChannel(copy));
}

// Returns the byte count, 0 when nothing is waiting, -2 when the far end or device is gone, and -1
// on other errors.
long SerialChannel::Read(void* buffer, size_t size) {
  ssize_t n = ::read(fd_, buffer, size);
  if (n > 0) return n;
  if (n == 0) {
    // Raw mode answers 0 when nothing is there, and also once the line has been hung up
    // (the other end of a pseudo-terminal closed): only the hang-up shows in poll.
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) ? -2 : 0;
  }
  if (errno == EAGAIN || errno == EINTR) return 0;
  if (errno == EIO) return -2;  // the other end of a pseudo-terminal closed, or the device went
  return -1;
}

// Builds the settings in a local copy and applies them in one call at the end, so a rejected value
// leaves the device unchanged with errno at EINVAL. For example, 7 data bits, parity E and 2 stop
// bits give CS7, PARENB and CSTOPB.
bool SerialChannel::Configure(const QlPortState& state) {
  speed_t speed;
  if (!SpeedOf(state.baudRate, &speed)) {
    errno = EINVAL;
    return false;
  }
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  ::cfmakeraw(&t);
  // CLOCAL ignores the carrier line and CREAD enables the receiver.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
  switch (state.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: errno = EINVAL; return false;
  }
  if (state.stopBits == 2) t.c_cflag |= CSTOPB;
  else if (state.stopBits != 1) { errno = EINVAL; return false; }
  switch (state.parity) {
    case 'N': case 'n': case 0: break;
    case 'E': case 'e': t.c_cflag |= PARENB; break;
    case 'O': case 'o': t.c_cflag |= PARENB | PARODD; break;
    // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it always 0
    // (space).
    case 'M': case 'm': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': case 's': t.c_cflag |= PARENB | CMSPAR; break;
    default: errno = EINVAL; return false;
  }
  if (state.flow & QL_FLOW_RTSCTS) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (state.flow & QL_FLOW_XONXOFF_OUT) t.c_iflag |= IXON;
  if (state.flow & QL_FLOW_XONXOFF_IN) t.c_iflag |= IXOFF;
  // With VMIN and VTIME both 0 a read never waits, which is why Read has to tell an empty line
  // from a hang-up.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

int SerialChannel::ModemStatus(bool textCarrier) {
  int bits = 0;
  if (hasLines_ && ::ioctl(fd_, TIOCMGET, &bits) == 0) {
    int ms = 0;
    if (bits & TIOCM_CTS) ms |= QL_MS_CTS;
    if (bits & TIOCM_DSR) ms |= QL_MS_DSR;
    if (bits & TIOCM_RI) ms |= QL_MS_RI;
    if (bits & TIOCM_CD) ms |= QL_MS_DCD;
    return ms;
  }
  // Reached without modem lines, or when the ioctl fails; the status is then derived from the
  // peer's presence.
  int ms = PeerPresent() ? (QL_MS_CTS | QL_MS_DSR) : 0;
  if (textCarrier && PeerPresent()) ms |= QL_MS_DCD;
  return ms;
}

bool SerialChannel::SetModemControl(int bits, bool on) {
  int lines = ((bits & QL_MC_DTR) ? TIOCM_DTR : 0) | ((bits & QL_MC_RTS) ? TIOCM_RTS : 0);
  // TIOCMBIS and TIOCMBIC change only the lines named in the mask. A failure returns before
  // modemControl_ is touched.
  if (hasLines_ && ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &lines) != 0) return false;
  // Without lines (a pseudo-terminal) the setting is kept so that it reads back.
  modemControl_ = on ? (modemControl_ | bits) : (modemControl_ & ~bits);
  return true;
}

bool SerialChannel::SetBreak(bool on) { return ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0; }

// TCION and TCIOFF transmit the START or STOP character to the peer; they do not suspend this
// side's output.
bool SerialChannel::SendFlowChar(bool xon) { return ::tcflow(fd_, xon ? TCION : TCIOFF) == 0; }

// Values other than QL_BUF_TX and QL_BUF_BOTH discard the input queue.
void SerialChannel::Discard(int which) {
  ::tcflush(fd_, which == QL_BUF_TX ? TCOFLUSH : which == QL_BUF_BOTH ? TCIOFLUSH : TCIFLUSH);
}

}  // namespace qlmod
