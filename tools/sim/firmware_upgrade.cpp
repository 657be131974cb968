/*
 * Simulates replacing the instrument's program, by two routes that meet in Apply. Handle takes the
 * upgrade over the link: an operation switches to ROM mode, numbered blocks collect in blocks_,
 * and the finish operation joins them into an image. ApplyFromModule receives a whole file from
 * the network module instead. mu_ guards the mode, the blocks, the version and the failure option.
 * WriteRequestLog stands apart and writes the requests and commands seen to a text file.
 */
#include "tools/sim/firmware_upgrade.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "tools/sim/net_frontend.h"
#include "upload/core/firmware_image.h"

namespace sim {
namespace {

uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The inverse of U32, lowest byte first: 48 becomes 30 00 00 00.
Bytes Word(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A bare 4-byte acknowledgement, as the boot loader answers.
Answer Ack(uint32_t v) { return Answer{{Word(v)}, false}; }
// Sends the length word 4 ahead of the status, unlike the bare Ack.
Answer StatusReply(uint32_t v) { return Answer{{Word(4), Word(v)}, false}; }

}  // namespace

std::shared_ptr<FirmwareUpgradeSim> FirmwareUpgradeSim::Install(InstrumentModel& model, Options options) {
  std::shared_ptr<FirmwareUpgradeSim> sim(new FirmwareUpgradeSim(model, options));
  model.AddBehaviour(sim);
  return sim;
}

void FirmwareUpgradeSim::Attach(NetFrontend& module) {
  // The callback holds a plain pointer to this object, which must therefore outlive the module's
  // use of it.
  module.SetRomApplier([this](const std::string& name, const Bytes* file, std::vector<uint16_t>* words,
                              int32_t* answer) { ApplyFromModule(name, file, words, answer); });
}

void FirmwareUpgradeSim::SetRomMode(bool on) {
  std::lock_guard l(mu_);
  rom_ = on;
  blocks_.clear();
}

void FirmwareUpgradeSim::SetFailHalfWay(bool on) {
  std::lock_guard l(mu_);
  options_.failHalfWay = on;
}

bool FirmwareUpgradeSim::RomMode() const {
  std::lock_guard l(mu_);
  return rom_;
}

std::string FirmwareUpgradeSim::Firmware() const {
  std::lock_guard l(mu_);
  if (!firmware_) return std::string();
  char text[32];
  // The build takes at least two digits: 2, 3 and 4 give "2.304".
  std::snprintf(text, sizeof text, "%d.%d%02d", (*firmware_)[0], (*firmware_)[1], (*firmware_)[2]);
  return text;
}

int FirmwareUpgradeSim::Upgrades() const {
  std::lock_guard l(mu_);
  return upgrades_;
}

// The caller must hold mu_. An image that does not parse or fit the model changes nothing. With a
// null state the files are left to the caller, and ApplyFromModule clears them itself.
bool FirmwareUpgradeSim::Apply(const Bytes& bytes, ModelState* state) {
  upload::FirmwareImage image;
  if (upload::ParseImage(bytes, &image) != upload::ImageError::kNone) return false;
  const std::string model = state ? state->model : model_.model();
  if (!image.FitsModel(model)) return false;
  firmware_ = std::array<int, 3>{image.major, image.minor, image.build};
  ++upgrades_;
  // A new program starts with an empty file system.
  if (state) state->files.clear();
  return true;
}

std::optional<Answer> FirmwareUpgradeSim::Handle(std::span<const uint8_t> req, LinkKind, ModelState& state) {
  std::lock_guard l(mu_);
  const bool wideOperation = req.size() == 7 && req[0] == 0x01 && req[2] == 0;
  const uint32_t oper = wideOperation ? U32(req, 3) : 0;
  if (req.size() >= 3 && req[0] == 135 && firmware_ && !rom_) {
    // The firmware read answers the version the instrument now runs.
    Bytes body(48, 0);
    for (int i = 0; i < 3; ++i) {
      const Bytes w = Word(static_cast<uint32_t>((*firmware_)[i]));
      std::copy(w.begin(), w.end(), body.begin() + 4 * i);
    }
    std::memcpy(body.data() + 33, "NM 1.02", 7);
    return Answer{{Word(48), body}, false};
  }
  if (!rom_) {
    if (wideOperation && oper == kOpEnterRomMode) {
      rom_ = true;
      blocks_.clear();
      return StatusReply(0);
    }
    return std::nullopt;
  }
  // The boot loader.
  if (wideOperation && oper == 262) return StatusReply(InstrumentModel::kStatusInvalidRequest);
  // The size is 7 bytes of head with the block number at offset 3, 1024 of data and 2 of CRC, 1033
  // in all. The CRC covers the data alone.
  if (req.size() == 1033 && req[0] == 0x30) {
    const uint32_t number = U32(req, 3);
    if (number == InstrumentModel::kSystemBlockNumber) return std::nullopt;  // the identity block
    const uint16_t crc = static_cast<uint16_t>(req[1031] | req[1032] << 8);
    bool good = Crc16(req.subspan(7, 1024)) == crc;
    if (good && options_.failHalfWay && blocks_.count(0)) {
      // Block 0 tells how long the image is; from its middle on the flash fails.
      const Bytes& first = blocks_[0];
      const uint64_t total = upload::kImageHeaderSize + U32(first, 28);
      // Rounds up to whole blocks: 10000 bytes need 10, so blocks 0 to 4 are accepted and those
      // from 5 on are refused.
      const uint64_t count = (total + 1023) / 1024;
      if (number >= count / 2) good = false;
    }
    // Keyed by number, so blocks may come in any order and a repeated one replaces the earlier
    // copy.
    if (good) blocks_[number] = Bytes(req.begin() + 7, req.begin() + 1031);
    return Ack(good ? 0 : InstrumentModel::kStatusCrcError);
  }
  if (req.size() >= 5 && req[0] == 0x01) {
    if (oper == kOpEnterRomMode) {  // start over
      blocks_.clear();
      return Answer{};
    }
    if (oper == kOpFinish) {
      Bytes image;
      // Joins from block 0 up to the first gap: with 0, 1 and 3 received, block 3 is left out.
      for (uint32_t n = 0; blocks_.count(n); ++n) image.insert(image.end(), blocks_[n].begin(), blocks_[n].end());
      // The image's own length tells where the padding of its last block begins.
      if (image.size() >= upload::kImageHeaderSize) {
        const uint64_t total = upload::kImageHeaderSize + U32(image, 28);
        if (total <= image.size()) image.resize(static_cast<size_t>(total));
      }
      // A refused image leaves ROM mode on and the blocks kept, so the host can resend blocks and
      // finish again.
      if (!Apply(image, &state)) return Ack(InstrumentModel::kStatusCrcError);
      rom_ = false;
      blocks_.clear();
      return Ack(0);
    }
    return Ack(0);
  }
  return std::nullopt;
}

void FirmwareUpgradeSim::ApplyFromModule(const std::string&, const Bytes* file, std::vector<uint16_t>* words,
                                         int32_t* answer) {
  bool fail;
  {
    std::lock_guard l(mu_);
    fail = options_.failHalfWay;
  }
  // The staged failure returns before Apply, so version and files stay as they were. A missing or
  // refused file gives -4 further down.
  if (fail) {
    *words = {0x1901, 0x3201, 0xFF02};
    *answer = -5;
    return;
  }
  bool applied = false;
  {
    std::lock_guard l(mu_);
    applied = file && Apply(*file, nullptr);
  }
  if (!applied) {
    *words = {0xFF02};
    *answer = -4;
    return;
  }
  model_.ClearFiles();
  *words = {0x3201, 0x6402, 0xFF02};
  *answer = 0;
}

}  // namespace sim

namespace sim {

bool WriteRequestLog(const std::string& path, const InstrumentModel& model, const NetFrontend* module) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (const Bytes& r : model.requests()) {
    std::fputs("request", f);
    // Shows at most the first 16 bytes; the size printed after them is the full one.
    for (size_t i = 0; i < r.size() && i < 16; ++i) std::fprintf(f, " %02x", r[i]);
    std::fprintf(f, " (%zu bytes)\n", r.size());
  }
  if (module)
    for (int32_t code : module->commands()) std::fprintf(f, "command %d\n", code);
  // Buffered text may reach the disk only at closing, so a failed write can show up here.
  return std::fclose(f) == 0;
}

}  // namespace sim
