// What the Status page and the clock dialogs read of the simulated instrument: a clock that
// runs beside the computer's, the preamplifier and its status block, supply voltages, memory,
// the instrument mode and the remote flags the host sent.
#include <chrono>
#include <cstring>
#include <ctime>

#include "tools/sim/instrument_model.h"

namespace sim {
namespace {

// The instrument counts its local time as if it were UTC, in milliseconds.
int64_t LocalNowMs() {
  using namespace std::chrono;
  const int64_t utcMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(utcMs / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return utcMs + static_cast<int64_t>(tm.tm_gmtoff) * 1000;
}

uint32_t U32At(std::span<const uint8_t> s, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= s.size()) std::memcpy(&v, s.data() + off, 4);
  return v;
}

void Append(Bytes& b, const void* p, size_t n) {
  const auto* c = static_cast<const uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}

}  // namespace

void InstrumentModel::SetClockOffset(int64_t milliseconds) {
  std::lock_guard l(mu_);
  clockRunning_ = true;
  clockOffsetMs_ = milliseconds;
}

int64_t InstrumentModel::ClockOffsetMs() const {
  std::lock_guard l(mu_);
  return clockOffsetMs_;
}

int64_t InstrumentModel::ClockSeconds() const {
  return clockRunning_ ? (LocalNowMs() + clockOffsetMs_) / 1000 : 0;
}

bool InstrumentModel::RunningClockRead(uint32_t tag, Bytes* body) const {
  if (!clockRunning_ || (tag != Tag("DT01") && tag != Tag("DT02"))) return false;
  const int64_t ms = LocalNowMs() + clockOffsetMs_;
  const uint32_t seconds = static_cast<uint32_t>(ms / 1000), millis = static_cast<uint32_t>(ms % 1000);
  Append(*body, &seconds, 4);
  if (tag == Tag("DT02")) Append(*body, &millis, 4);
  return true;
}

bool InstrumentModel::RunningClockWrite(uint32_t tag, std::span<const uint8_t> payload) {
  if (!clockRunning_ || (tag != Tag("DT01") && tag != Tag("DT02")) || payload.size() < 4) return false;
  int64_t ms = static_cast<int64_t>(U32At(payload, 0)) * 1000;
  if (tag == Tag("DT02")) ms += U32At(payload, 4);
  clockOffsetMs_ = ms - LocalNowMs();
  controls_[{tag, 0}] = Bytes(payload.begin(), payload.end());
  return true;
}

Bytes PreampSensorBlock(float humidity, float temperature, float dewPoint, int32_t serial, uint32_t version) {
  Bytes b;
  for (float v : {humidity, temperature, dewPoint}) Append(b, &v, 4);
  b.resize(16, 0);
  Append(b, &serial, 4);
  b.resize(24, 0);
  Append(b, &version, 4);
  return b;
}

void InstrumentModel::SetPreampBlock(Bytes block28) {
  std::lock_guard l(mu_);
  block28.resize(28, 0);
  preampBlock_ = std::move(block28);
}

void InstrumentModel::SetPowerVoltages(float battery, float usb, float external) {
  // After the status word: external, USB, battery.
  Bytes b;
  for (float v : {external, usb, battery}) Append(b, &v, 4);
  SetDataGroup(0, 2, std::move(b));
}

void InstrumentModel::SetMemory(uint32_t freeKb, uint32_t totalKb) {
  std::lock_guard l(mu_);
  memFreeKb_ = freeKb;
  memTotalKb_ = totalKb;
}

void InstrumentModel::SetInstrumentMode(uint32_t mode) {
  std::lock_guard l(mu_);
  status_[3] = mode;
}

std::vector<uint8_t> InstrumentModel::RemoteFlags() const {
  std::lock_guard l(mu_);
  return remoteFlags_;
}

}  // namespace sim
