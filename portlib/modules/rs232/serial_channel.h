// A serial line on a terminal device: raw termios, modem lines through ioctl. Devices that
// have no modem lines (pseudo-terminals) report CTS and DSR while the other end is open,
// and DCD as the modem's text answers report it.
#pragma once
#include <memory>
#include <string>

#include "../common/channel.h"

namespace qlmod {

class SerialChannel : public Channel {
 public:
  // Opens a device path; null with *error (errno) on failure.
  static std::shared_ptr<SerialChannel> Open(const std::string& device, int* error);
  // Takes a duplicate of an open terminal descriptor.
  static std::shared_ptr<SerialChannel> Adopt(int fd, int* error);

  long Read(void* buffer, size_t size) override;
  bool Configure(const QlPortState& state) override;
  bool CanConfigure() const override { return true; }
  int ModemStatus(bool textCarrier) override;
  bool SetModemControl(int bits, bool on) override;
  bool SetBreak(bool on) override;
  bool SendFlowChar(bool xon) override;
  void Discard(int which) override;
  bool HasModemLines() const { return hasLines_; }

  // The termios speed of a baud rate; false for a rate the system cannot set.
  static bool SpeedOf(int baudRate, unsigned* speed);

 private:
  explicit SerialChannel(int fd);
  bool hasLines_ = false;
};

// A port that is set up but not yet on a device (a TAPI modem before its device is named).
class PendingChannel : public Channel {
 public:
  PendingChannel() : Channel(-1) {}
  long Read(void*, size_t) override { return 0; }
  long Write(const void*, size_t) override { return -1; }
  int ModemStatus(bool) override { return 0; }
  int InputQueued() const override { return 0; }
  int OutputQueued() const override { return 0; }
};

}  // namespace qlmod
