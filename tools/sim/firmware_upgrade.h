// The instrument taking a firmware upgrade (the image format of upload/core/firmware_image.h),
// added with FirmwareUpgradeSim::Install (a Behaviour, asked before the model's own answers).
//
// USB and serial: operation 33186 restarts the instrument into its boot loader (ROM mode:
// operation 262 then answers "Invalid Request"). In ROM mode each ROM block (0x30, block number,
// 1,024 bytes, CRC-16) is checked and kept, a bad CRC is refused with 0xFFFF0001; 33185 checks
// the image the blocks make (family, length, check value) and, when it is whole, runs it: the
// instrument leaves ROM mode with the image's version and without its stored files. An image
// that is not whole leaves it in ROM mode (33186 there starts the boot loader over).
// Network: the module's ROM programming (command 14) applies the uploaded file the same way.
//
// Failing half-way on request: the instrument refuses every block from the middle of the image
// on (USB), or the module stops at 50 % with a nonzero answer (network; the instrument keeps
// its firmware).
#pragma once
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/instrument_model.h"

namespace sim {

class NetFrontend;

class FirmwareUpgradeSim : public Behaviour {
 public:
  struct Options {
    bool failHalfWay = false;
  };
  static constexpr uint32_t kOpEnterRomMode = 33186;
  static constexpr uint32_t kOpFinish = 33185;

  static std::shared_ptr<FirmwareUpgradeSim> Install(InstrumentModel& model, Options options);
  static std::shared_ptr<FirmwareUpgradeSim> Install(InstrumentModel& model) { return Install(model, Options()); }
  // The network module's ROM programming applies its uploads to this instrument.
  void Attach(NetFrontend& module);

  std::optional<Answer> Handle(std::span<const uint8_t> request, LinkKind link, ModelState& state) override;

  // An instrument that restarted in its boot loader (a recovery), and failing half-way.
  void SetRomMode(bool on);
  void SetFailHalfWay(bool on);
  bool RomMode() const;
  // The firmware the instrument runs after an upgrade ("2.299"); empty before one.
  std::string Firmware() const;
  int Upgrades() const;

 private:
  FirmwareUpgradeSim(InstrumentModel& model, Options options) : model_(model), options_(options) {}
  // Checks the image for this instrument; on success it runs it (version, files cleared).
  bool Apply(const Bytes& image, ModelState* state);
  void ApplyFromModule(const std::string& name, const Bytes* file, std::vector<uint16_t>* words, int32_t* answer);

  InstrumentModel& model_;
  Options options_;
  mutable std::mutex mu_;
  bool rom_ = false;
  std::map<uint32_t, Bytes> blocks_;
  std::optional<std::array<int, 3>> firmware_;  // major, minor, build after an upgrade
  int upgrades_ = 0;
};

}  // namespace sim

namespace sim {
// Every request the instrument received ("request" and its first bytes in hex) and, for the
// network module, every command code ("command N"), one per line: what a test of a child
// simulator reads after it ended.
bool WriteRequestLog(const std::string& path, const InstrumentModel& model, const NetFrontend* module);
}  // namespace sim
