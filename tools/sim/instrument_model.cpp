#include "tools/sim/instrument_model.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "fixtures.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"

namespace sim {
namespace {

void PutU32(Bytes& b, size_t off, uint32_t v) {
  if (b.size() < off + 4) b.resize(off + 4);
  std::memcpy(b.data() + off, &v, 4);  // the instrument is little-endian, like the host
}
void AppendU32(Bytes& b, uint32_t v) { PutU32(b, b.size(), v); }
uint32_t GetU32(std::span<const uint8_t> s, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= s.size()) std::memcpy(&v, s.data() + off, 4);
  return v;
}
void PutText(Bytes& b, size_t off, const std::string& t, size_t max) {
  size_t n = std::min(t.size(), max - 1);
  std::memcpy(b.data() + off, t.data(), n);
  b[off + n] = 0;
}

}  // namespace

void SeedSettingsAnInstrumentKeeps(Bytes& settings, const std::string& model) {
  namespace S = norv::settings_block;
  namespace B = norv::blocks;
  // The settings its stored files were measured with: trigger levels, Ln percentages, the
  // day / evening / night starts and penalties, the dose sets, linear integration, A-weighted
  // spectra.
  fixtures::RealisticSettings(settings);
  // An instrument never keeps a 0 where its own entry starts at 1 or more; those entries
  // hold what a freshly reset instrument holds.
  const bool q47 = model.rfind("Q47", 0) == 0;
  B::PutInt(settings, S::StableTime, 20);
  B::PutInt(settings, S::MeasurementTime, 20);
  B::PutInt(settings, S::MeasCounts, 1);
  B::PutInt(settings, S::IntervalTime, 3600);
  // Only a Q47 offers the 20 ms period (code 0); the others start at 10 s.
  if (!q47) B::PutInt(settings, S::TimeHistoryPeriod, 8);
  B::PutUInt(settings, S::MarkerAudioTime, 5);
  B::PutUInt(settings, S::AudioSnpShtPeriod, 5);
  B::PutInt(settings, S::SnapShotPeriod, q47 ? 7 : 1);
  B::PutFloat(settings, S::DynamicTrigOffset, 20.f);
  B::PutInt(settings, S::DynamicResponse, 3);
  B::PutInt(settings, S::ExceedThMaxCount, 1000);
  B::PutFloat(settings, S::WindScale, 0.2192f);
  // The room-acoustics and FFT entries: the 63 Hz to 8 kHz bands in 1/3 octaves, the trigger
  // at 80 dB, 1600 lines.
  fixtures::PutInts(settings, {{&S::RAExitTime, 10}, {&S::RALowestFreq, 12}, {&S::RAHighestFreq, 33},
                               {&S::RT60TriggerSource, 1}, {&S::RT60Bandwidth, 2}, {&S::RT60BuildTime, 2},
                               {&S::RT60RunTime, 4}, {&S::RT60RunCount, 1}, {&S::RT60SamplePeriod, 3},
                               {&S::RT60SaveAverage, 1}, {&S::RT60SaveAll, 1}, {&S::FFTNumLines, 2},
                               {&S::RegressionRange, 1}});
  B::PutFloat(settings, S::RT60TriggerLevel, 80.f);
}

void SeedPreferencesAnInstrumentKeeps(Bytes& prefs) {
  namespace P = norv::preferences_block;
  namespace B = norv::blocks;
  // What a freshly reset instrument holds: the keypad unlocked, auto-off and power-save never,
  // the backlight off after 10 s, asking before a data reset, the "Live" tab at start-up with
  // every display page on, the RS-232 port at 115200 baud, an external supply cut at 10.8 V,
  // every installed option active, the preamplifier heater on automatic, and the modem,
  // wireless and SMS entries an instrument comes with. Everything else starts at 0.
  fixtures::PutInts(prefs, {{&P::LockMode, 0}, {&P::ResetPrompt, 1}, {&P::PwrAutoOffTime, 4}, {&P::PwrSaveTime, 4},
                            {&P::PwrBackLiteTime, 1}, {&P::StartupTab, 9106}, {&P::MonitorNumber, 1},
                            {&P::BaudRate, 3}, {&P::OptionMask, -1}, {&P::KLP5503HeaterState, 1}});
  for (uint32_t i = 0; i < P::DisplayOptions.count; ++i) B::PutInt(prefs, P::DisplayOptions, -1, i);
  B::PutFloat(prefs, P::ExtShutoffVoltage, 10.8f);
  B::PutText(prefs, P::Password, "52960374");
  B::PutText(prefs, P::EdgePassword, "52960374");
  B::PutText(prefs, P::ModemInit, "KBLHP0");
  B::PutText(prefs, P::EdgeApnPassword, "TROMBELK4");
  for (uint32_t i = 0; i < P::SMSOutNumber.count; ++i) B::PutText(prefs, P::SMSOutNumber, "8909318163", i);
  // The preferences its stored files were made with: day-first dates, the random-incidence
  // correction of a free-field microphone, SI units, the TM5 channel off, and the reference
  // spectra "1" to "4" at 0 dB.
  fixtures::RealisticPreferences(prefs);
}

uint16_t Crc16(std::span<const uint8_t> data) {
  static const uint16_t kTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                      0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                      0x5000, 0x9C01, 0x8801, 0x4400};
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc = static_cast<uint16_t>((crc >> 4) ^ kTable[(crc ^ b) & 0xF]);
    crc = static_cast<uint16_t>((crc >> 4) ^ kTable[(crc ^ (b >> 4)) & 0xF]);
  }
  return crc;
}

InstrumentModel::InstrumentModel(std::string model, std::string serial)
    : model_(std::move(model)), serial_(std::move(serial)) {
  greeting_ = "CONNECT 9600:" + model_ + " V2.1:";
  settings_.assign(kSettingsSize, 0);
  prefs_.assign(kPreferencesSize, 0);
  third_.assign(kThirdBlockSize, 0);
  // A few recognisable values: "RM01" in the settings, "CT01" in the third block.
  norv::blocks::PutInt(settings_, norv::settings_block::MeasurementControl, 3);
  SeedSettingsAnInstrumentKeeps(settings_, model_);
  SeedPreferencesAnInstrumentKeeps(prefs_);
  PutU32(third_, 1512, 42);
  RebuildSystemBlock();
  // Stored files are real instrument data files of this instrument, so that a download
  // translates into the records it holds; their names carry their kind as the last two
  // characters.
  files_.push_back({"SLM0001.B00.s", StoredMeasurement(0, model_, serial_, "SLM0001", "Street level", 1700000000), 1700000000});
  files_.push_back({"RT60001.R00.r", StoredMeasurement(1, model_, serial_, "RT60001", "Meeting room", 1700003600), 1700003600});
  files_.push_back({"FFT0001.F00.f", StoredMeasurement(2, model_, serial_, "FFT0001", "Pump tone", 1700007200), 1700007200});
  factorySettings_ = settings_;
  factoryPrefs_ = prefs_;
}

const char* KindEnding(uint32_t mode) { return mode == 1 ? ".r" : mode == 2 ? ".f" : ".s"; }

std::string SerialInFiles(const std::string& serial) {
  const auto digit = std::find_if(serial.begin(), serial.end(), [](unsigned char c) { return std::isalpha(c) == 0; });
  return std::string(digit, serial.end());
}

fixtures::Measurement MeasurementAsStored(const std::string& model, const std::string& serial,
                                          const std::string& identifier, const std::string& title, uint32_t start) {
  fixtures::Measurement m;
  m.model = model;
  m.serial = SerialInFiles(serial);
  m.identifier = identifier;
  m.title = title;
  m.startTime = start;
  m.realistic = true;
  return m;
}

Bytes StoredMeasurement(uint32_t mode, const std::string& model, const std::string& serial,
                        const std::string& identifier, const std::string& title, uint32_t start) {
  const fixtures::Measurement m = MeasurementAsStored(model, serial, identifier, title, start);
  return mode == 1 ? fixtures::Rt60DataFile(m) : mode == 2 ? fixtures::FftDataFile(m) : fixtures::SoundLevelDataFile(m);
}

size_t InstrumentModel::BlockLength(LinkKind link) const {
  if (link == LinkKind::kSerial) return 5120;
  if (link == LinkKind::kWireless) {
    const bool q47 = model_.rfind("Q47", 0) == 0;
    return q47 && (fwMajor_ > 1 || (fwMajor_ == 1 && fwMinor_ >= 6)) ? 5516 : 5120;
  }
  return 102400;
}

void InstrumentModel::KeepAsFactoryState() {
  std::lock_guard l(mu_);
  factorySettings_ = settings_;
  factoryPrefs_ = prefs_;
}

void InstrumentModel::DateFilesByClock(int hoursAgo) {
  std::lock_guard l(mu_);
  const int64_t now = ClockSeconds();
  if (now <= 0) return;
  for (size_t i = 0; i < files_.size(); ++i) {
    const int64_t t = now - 3600 * (hoursAgo + static_cast<int64_t>(files_.size() - 1 - i));
    files_[i].time = t;
    // The file's own dates move with it: its header and results hold the start it names.
    const std::string& n = files_[i].name;
    const uint32_t mode = n.size() >= 2 && n[n.size() - 2] == '.' ? (n.back() == 'r' ? 1u : n.back() == 'f' ? 2u : 0u) : 0u;
    const std::string id = n.substr(0, n.find('.'));
    const std::string title = mode == 1 ? "Meeting room" : mode == 2 ? "Pump tone" : "Street level";
    files_[i].data = StoredMeasurement(mode, model_, serial_, id, title, static_cast<uint32_t>(t));
  }
}

void InstrumentModel::FormatFileSystem() {
  files_.clear();
  settings_ = factorySettings_;
  prefs_ = factoryPrefs_;
  selectedFile_ = 0;
}

void InstrumentModel::RebuildSystemBlock() {
  system_.assign(kSystemBlockSize, 0);
  PutText(system_, 4, model_, 8);
  PutText(system_, 12, serial_, 16);
  PutU32(system_, 236, optionMask_);
  PutU32(system_, 272, 2);
  PutText(system_, 276, "CAL 94.0 dB", 64);
  PutText(system_, 596, info_, 24);
}

void InstrumentModel::SetFirmware(int major, int minor, int build, std::string secondText) {
  std::lock_guard l(mu_);
  fwMajor_ = major, fwMinor_ = minor, fwBuild_ = build, fwText2_ = std::move(secondText);
}
void InstrumentModel::SetInfoText(std::string text) {
  std::lock_guard l(mu_);
  info_ = std::move(text);
  RebuildSystemBlock();
}
void InstrumentModel::SetZModemFileCount(int count) {
  std::lock_guard l(mu_);
  zmodemFiles_ = count;
}
void InstrumentModel::SetPassword(int password) { std::lock_guard l(mu_); password_ = password; }
int InstrumentModel::password() const { std::lock_guard l(mu_); return password_; }
std::string InstrumentModel::model() const { std::lock_guard l(mu_); return model_; }
std::string InstrumentModel::serial() const { std::lock_guard l(mu_); return serial_; }
std::string InstrumentModel::Greeting() const { std::lock_guard l(mu_); return greeting_; }
void InstrumentModel::SetGreeting(std::string g) { std::lock_guard l(mu_); greeting_ = std::move(g); }
void InstrumentModel::SetRomMode(bool on) { std::lock_guard l(mu_); romMode_ = on; }
void InstrumentModel::SetReady(bool ready) {
  std::lock_guard l(mu_);
  status_[1] = ready ? (status_[1] | 0x80000) : (status_[1] & ~0x80000u);
}
void InstrumentModel::SetStatusWords(uint32_t w1, uint32_t w2, uint32_t w3) {
  std::lock_guard l(mu_);
  status_[1] = w1, status_[2] = w2, status_[3] = w3;
}
void InstrumentModel::SetLinkPermissions(uint32_t w0) {
  std::lock_guard l(mu_);
  status_[0] = w0;
}
void InstrumentModel::SetAudioStream(std::shared_ptr<SimAudioStream> stream) {
  std::lock_guard lock(mu_);
  audio_ = std::move(stream);
}

void InstrumentModel::SetAudioRateCode(uint32_t code) {
  std::lock_guard lock(mu_);
  const size_t at = norv::settings_block::AudioSampleRate.offset;
  if (settings_.size() >= at + 4)
    for (int i = 0; i < 4; ++i) settings_[at + size_t(i)] = uint8_t(code >> (8 * i));
}

Answer InstrumentModel::AudioChannel(int channel) {
  Bytes b;
  AppendU32(b, 0);
  if (channel == 12) {
    // 'MS04' lives in the settings block, where the server reads and writes it.
    const size_t at = norv::settings_block::AudioSampleRate.offset;
    const uint32_t code = settings_.size() >= at + 4 ? GetU32(settings_, at) : 3;
    static constexpr uint32_t kRates[] = {48000, 24000, 16000, 8000};
    audio_->Start(code < 4 ? kRates[code] : 8000);
  } else if (channel == 13) {
    const Bytes block = audio_->NextBlock();
    b.insert(b.end(), block.begin(), block.end());
  } else {
    audio_->Stop();
  }
  return Reply(b);
}

void InstrumentModel::SetDataGroup(int group, int channel, Bytes data) {
  std::lock_guard l(mu_);
  groups_[{group, channel}] = std::move(data);
}
void InstrumentModel::AddFile(StoredFile f) { std::lock_guard l(mu_); files_.push_back(std::move(f)); }
void InstrumentModel::ClearFiles() { std::lock_guard l(mu_); files_.clear(); }
std::vector<StoredFile> InstrumentModel::files() const { std::lock_guard l(mu_); return files_; }
std::optional<StoredFile> InstrumentModel::SelectedFile() const {
  std::lock_guard l(mu_);
  if (selectedFile_ > 0 && static_cast<size_t>(selectedFile_) <= files_.size()) return files_[selectedFile_ - 1];
  return std::nullopt;
}
Bytes InstrumentModel::Block(int which) const {
  std::lock_guard l(mu_);
  return which == 1 ? settings_ : which == 2 ? prefs_ : third_;
}
Bytes InstrumentModel::SystemBlock() const { std::lock_guard l(mu_); return system_; }
Bytes InstrumentModel::Control(uint32_t tag, int group) const {
  std::lock_guard l(mu_);
  auto it = controls_.find({tag, group});
  return it == controls_.end() ? Bytes() : it->second;
}
void InstrumentModel::SetControl(uint32_t tag, int group, Bytes value) {
  std::lock_guard l(mu_);
  LandControl(tag, group, value);
  controls_[{tag, group}] = std::move(value);
}
void InstrumentModel::InjectFault(Fault fault, int count) {
  std::lock_guard l(mu_);
  fault_ = fault;
  faultCount_ = fault == Fault::kNone ? 0 : count;
}
bool InstrumentModel::FaultTarget::Matches(std::span<const uint8_t> request) const {
  if (code < 0 || request.empty() || request[0] != static_cast<uint8_t>(code)) return false;
  if (channel >= 0 && (request.size() < 3 || request[2] != static_cast<uint8_t>(channel))) return false;
  if (tag != 0 && (request.size() < 7 || GetU32(request, 3) != tag)) return false;
  return true;
}
void InstrumentModel::InjectFaultOn(FaultTarget target, Fault fault, int count) {
  std::lock_guard l(mu_);
  faultTarget_ = target;
  targetedFault_ = fault;
  targetedCount_ = fault == Fault::kNone ? 0 : count;
}
std::vector<Bytes> InstrumentModel::requests() const { std::lock_guard l(mu_); return requests_; }
void InstrumentModel::ClearRequests() { std::lock_guard l(mu_); requests_.clear(); }

void InstrumentModel::ScriptAnswers(uint8_t code, std::vector<Answer> answers) {
  std::lock_guard l(mu_);
  for (auto& a : answers) scripted_[code].push_back(std::move(a));
}

void InstrumentModel::ClearScriptedAnswers() { std::lock_guard l(mu_); scripted_.clear(); }

void InstrumentModel::AddBehaviour(std::shared_ptr<Behaviour> behaviour) {
  std::lock_guard l(mu_);
  behaviours_.push_back(std::move(behaviour));
}

Answer InstrumentModel::Handle(std::span<const uint8_t> request, LinkKind link) {
  if (int delay = answerDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  std::lock_guard l(mu_);
  requests_.emplace_back(request.begin(), request.end());
  if (!request.empty()) {
    auto it = scripted_.find(request[0]);
    if (it != scripted_.end() && !it->second.empty()) {
      Answer a = std::move(it->second.front());
      it->second.pop_front();
      return a;
    }
  }
  Answer a = Dispatch(request, link);
  if (targetedFault_ != Fault::kNone && targetedCount_ != 0 && faultTarget_.Matches(request)) {
    const Fault f = targetedFault_;
    if (targetedCount_ > 0 && --targetedCount_ == 0) targetedFault_ = Fault::kNone;
    return FaultAnswer(f, std::move(a));
  }
  return ApplyFault(std::move(a));
}

void InstrumentModel::SetSettingsEdited(bool on) {
  std::lock_guard l(mu_);
  status_[0] = on ? (status_[0] | 1u) : (status_[0] & ~1u);
}
void InstrumentModel::SetBusyQueries(int count) {
  std::lock_guard l(mu_);
  busyQueries_ = count;
}
bool InstrumentModel::BusyAnswer() {
  if (busyQueries_ <= 0) return false;
  --busyQueries_;
  return true;
}
void InstrumentModel::SetClock(uint32_t seconds, uint32_t milliseconds) {
  std::lock_guard l(mu_);
  clockRunning_ = false;
  Bytes dt01, dt02;
  PutU32(dt01, 0, seconds);
  PutU32(dt02, 0, seconds);
  PutU32(dt02, 4, milliseconds);
  controls_[{Tag("DT01"), 0}] = dt01;
  controls_[{Tag("DT02"), 0}] = dt02;
}
Answer InstrumentModel::MemoryStatus() const {
  // Free and total memory in kB, then the number of stored files.
  Bytes b;
  AppendU32(b, memFreeKb_);
  AppendU32(b, memTotalKb_);
  AppendU32(b, static_cast<uint32_t>(files_.size()));
  b.resize(64, 0);
  return Reply(b);
}
void InstrumentModel::SetAnswerDelay(int milliseconds) { answerDelayMs_ = milliseconds; }
void InstrumentModel::SetGoneAfter(int64_t bytes) {
  std::lock_guard l(mu_);
  goneAfter_ = bytes;
  transferSent_ = 0;
}

Answer InstrumentModel::ApplyFault(Answer a) {
  if (fault_ == Fault::kNone || faultCount_ == 0) return a;
  Fault f = fault_;
  if (faultCount_ > 0 && --faultCount_ == 0) fault_ = Fault::kNone;
  return FaultAnswer(f, std::move(a));
}

Answer InstrumentModel::FaultAnswer(Fault f, Answer a) {
  Bytes all;
  for (auto& c : a.chunks) all.insert(all.end(), c.begin(), c.end());
  switch (f) {
    case Fault::kDropLine:
      return Answer{{}, true};
    case Fault::kStall:
      return Answer{};
    case Fault::kWrongLength: {
      // Announce twice what follows (at least 8 more bytes than are sent).
      uint32_t len = all.size() >= 4 ? GetU32(all, 0) : 0;
      Bytes word;
      PutU32(word, 0, len * 2 + 8);
      Answer w;
      w.chunks.push_back(word);
      if (all.size() > 4) w.chunks.emplace_back(all.begin() + 4, all.end());
      return w;
    }
    case Fault::kHugeLength: {
      Bytes word;
      PutU32(word, 0, 0x7FFFFFF0u);
      return Answer{{word}, false};
    }
    case Fault::kGarbage: {
      Bytes g(std::max<size_t>(all.size(), 16));
      for (auto& b : g) {
        garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
        b = static_cast<uint8_t>(garbageSeed_ >> 16);
      }
      return Answer{{g}, false};
    }
    case Fault::kNoData:
      return Answer{{Bytes{'O', 'O'}}, false};
    case Fault::kCancelled: {
      Bytes word;
      PutU32(word, 0, static_cast<uint32_t>(-996));
      return Answer{{word}, false};
    }
    case Fault::kNone:
      break;
  }
  return a;
}

Answer InstrumentModel::Status(uint32_t status) const {
  Bytes b;
  AppendU32(b, status);
  return Reply(b);
}

Answer InstrumentModel::Reply(const Bytes& body) const {
  Answer a;
  Bytes word;
  PutU32(word, 0, static_cast<uint32_t>(body.size()));
  a.chunks.push_back(std::move(word));
  a.chunks.push_back(body);
  return a;
}

Answer InstrumentModel::Dispatch(std::span<const uint8_t> req, LinkKind link) {
  if (req.empty()) return {};
  ModelState state{model_, status_, third_, controls_, settings_, prefs_, files_, serial_, ClockSeconds()};
  for (const auto& b : behaviours_)
    if (std::optional<Answer> a = b->Handle(req, link, state)) return std::move(*a);
  switch (req[0]) {
    case 0x01:
      return Operation(req, link);
    case 0x1F:
      return ControlWrite(req);
    case 0x9F:
      return ControlRead(req);
    case 0x30:
      if (req.size() == 1033) return RomBlock(req);
      break;
    case 0x83:  // remote flag
      if (req.size() >= 4) remoteFlags_.push_back(req[3]);
      return Status(0);
    default:
      break;
  }
  if (req.size() >= 3) return Short(req[0], req[1], req[2], req, link);
  return Status(kStatusInvalidRequest);
}

Answer InstrumentModel::Operation(std::span<const uint8_t> req, LinkKind) {
  if (req.size() < 5) return Status(kStatusInvalidRequest);
  if (!romMode_ && req.size() > 5 && uint16_t(req[3] | req[4] << 8) == 37138) {  // delete a file by name
    std::string name(reinterpret_cast<const char*>(req.data()) + 5, req.size() - 5);
    name = name.substr(0, name.find('\0'));
    // An unknown name deletes nothing and is acknowledged all the same.
    const auto it = std::find_if(files_.begin(), files_.end(), [&](const StoredFile& f) { return f.name == name; });
    if (it != files_.end()) files_.erase(it);
    return Status(0);
  }
  // The wide form (a 32-bit code, nothing after it) or a 16-bit code followed by its value.
  const bool wide = req.size() == 7 && req[2] == 0;
  uint32_t oper = wide ? GetU32(req, 3) : uint32_t(req[3] | req[4] << 8);
  if (req.size() == 7 && req[2] == 0 && oper == 262)
    return Status(romMode_ || BusyAnswer() ? kStatusInvalidRequest : 0);
  if (oper == 33699) busyQueries_ = 1;  // the format runs in the boot loader
  // Restore Instrument Defaults: the format deletes the stored files and resets the settings
  // and preferences (over the network module the program asks for it with 37142).
  if (!romMode_ && (oper == 33699 || oper == 37142)) FormatFileSystem();
  if (romMode_) {
    // In ROM mode the boot loader answers with a bare 4-byte acknowledgement.
    if (oper == 33186) return {};  // the host does not wait for this one
    Bytes ack;
    AppendU32(ack, 0);
    if ((oper & 0xFFFF) == 33185) romMode_ = false;  // leave the boot loader
    return Answer{{ack}, false};
  }
  if (req.size() == 5 && req[4] == 0xAA) return Status(0);  // 43520
  uint16_t oper16 = static_cast<uint16_t>(req[3] | req[4] << 8);
  if (req.size() == 5 && oper16 == 37140) return Status(0);  // latch
  if (uint32_t status = 0; ConfigOperation(oper, req, &status)) return Status(status);
  return Status(0);
}

Bytes* InstrumentModel::BlockFor(uint32_t tag) {
  if (tag == Tag("CO01")) return &settings_;
  if (tag == Tag("CO02")) return &prefs_;
  if (tag == Tag("CO03")) return &third_;
  return nullptr;
}

Answer InstrumentModel::ControlWrite(std::span<const uint8_t> req) {
  if (req.size() < 11) return Status(kStatusInvalidRequest);
  uint32_t n = GetU32(req, 3);
  // The count covers the tag and the payload: anything else is a broken request.
  if (n < 4 || n - 4 != req.size() - 11) return Status(kStatusInvalidRequest);
  uint32_t tag = GetU32(req, 7);
  int group = req[1];
  Bytes payload(req.begin() + 11, req.end());
  if (refused_.count(tag)) return Status(kStatusInvalidRequest);
  if (RunningClockWrite(tag, payload)) return Status(0);
  LandControl(tag, group, payload);
  if (Bytes* block = BlockFor(tag)) {
    std::copy_n(payload.begin(), std::min(payload.size(), block->size()), block->begin());
  } else if (tag == Tag("FN02")) {
    selectedFile_ = static_cast<int32_t>(GetU32(payload, 0));
  }
  controls_[{tag, group}] = std::move(payload);
  return Status(0);
}

Answer InstrumentModel::ControlRead(std::span<const uint8_t> req) {
  if (req.size() < 7) return Status(kStatusInvalidRequest);
  uint32_t tag = GetU32(req, 3);
  int group = req[1];
  Bytes body;
  AppendU32(body, 0);
  if (tag == Tag("FN04")) {
    // File-name query: does a file of that name exist? (second word of a 16-byte answer)
    size_t len = req.size() > 7 ? req[7] : 0;
    std::string name;
    if (8 + len <= req.size()) name.assign(reinterpret_cast<const char*>(req.data()) + 8, len);
    // The name asked for is the 8.3 name, without the kind ending the stored name carries.
    bool found = std::any_of(files_.begin(), files_.end(), [&](const StoredFile& f) {
      return f.name == name || (f.name.size() == name.size() + 2 && f.name.compare(0, name.size(), name) == 0 &&
                                f.name[name.size()] == '.');
    });
    AppendU32(body, found ? 1 : 0);
    body.resize(16, 0);
    return Reply(body);
  }
  if (Bytes* block = BlockFor(tag)) {
    body.insert(body.end(), block->begin(), block->end());
  } else if (tag == Tag("FN02")) {
    AppendU32(body, static_cast<uint32_t>(selectedFile_));
  } else if (RunningClockRead(tag, &body)) {
  } else if (AnswerFromPlace(tag, group, &body)) {
  } else if (auto it = controls_.find({tag, group}); it != controls_.end()) {
    body.insert(body.end(), it->second.begin(), it->second.end());
  } else {
    AppendU32(body, 0);
  }
  return Reply(body);
}

Answer InstrumentModel::RomBlock(std::span<const uint8_t> req) {
  uint16_t crc = static_cast<uint16_t>(req[1031] | req[1032] << 8);
  const bool good = Crc16(req.subspan(7, 1024)) == crc;
  if (GetU32(req, 3) == kSystemBlockNumber) {
    // The identity block: kept (its first 620 bytes) and answered like a control write.
    if (good) std::copy_n(req.begin() + 7, kSystemBlockSize, system_.begin());
    return Status(good ? 0 : kStatusCrcError);
  }
  Bytes ack;
  AppendU32(ack, good ? 0 : kStatusCrcError);
  return Answer{{ack}, false};
}

Bytes InstrumentModel::FileList() const {
  // int32 count, then one 28-byte record per file: name (16 bytes, NUL-padded), int32 size at
  // 16, 64-bit time at 20.
  Bytes b;
  AppendU32(b, static_cast<uint32_t>(files_.size()));
  for (const auto& f : files_) {
    size_t off = b.size();
    b.resize(off + 28, 0);
    std::memcpy(b.data() + off, f.name.data(), std::min<size_t>(f.name.size(), 15));
    PutU32(b, off + 16, static_cast<uint32_t>(f.data.size()));
    std::memcpy(b.data() + off + 20, &f.time, 8);
  }
  return b;
}

Bytes InstrumentModel::SelectedData() const {
  if (selectedFile_ > 0 && static_cast<size_t>(selectedFile_) <= files_.size())
    return files_[selectedFile_ - 1].data;
  return FileList();
}

Answer InstrumentModel::NextTransferBlock(LinkKind link, bool repeat) {
  size_t B = BlockLength(link);
  if (repeat) transferPos_ = lastBlockPos_;
  if (transferPos_ >= transfer_.size()) return Status(kStatusInvalidRequest);
  size_t n = std::min(B, transfer_.size() - transferPos_);
  if (goneAfter_ >= 0 && transferSent_ + static_cast<int64_t>(n) > goneAfter_) return Answer{{}, true};
  transferSent_ += static_cast<int64_t>(n);
  Bytes block(transfer_.begin() + transferPos_, transfer_.begin() + transferPos_ + n);
  lastBlockPos_ = transferPos_;
  lastBlockLen_ = n;
  transferPos_ += n;
  Answer a = Reply(block);
  if (blockCheck_) {
    // The check value covers the bytes the host keeps: all but the trailing 4 of the last.
    size_t used = transferPos_ >= transfer_.size() ? n - std::min<size_t>(n, 4) : n;
    Bytes check;
    AppendU32(check, Crc16(std::span(block).first(used)));
    a.chunks.push_back(check);
  }
  return a;
}

Answer InstrumentModel::Short(uint8_t code, uint8_t p1, uint8_t p2, std::span<const uint8_t> req,
                              LinkKind link) {
  switch (code) {
    case 135: {  // firmware
      Bytes b(48, 0);
      PutU32(b, 0, fwMajor_);
      PutU32(b, 4, fwMinor_);
      PutU32(b, 8, fwBuild_);
      PutText(b, 33, fwText2_, 15);
      return Reply(b);
    }
    case 179: {  // system block behind a status word
      Bytes b;
      AppendU32(b, 0);
      b.insert(b.end(), system_.begin(), system_.end());
      return Reply(b);
    }
    case 130: {  // status words; the first is the status
      StatusRead();
      Bytes b;
      for (uint32_t w : status_) AppendU32(b, w);
      return Reply(b);
    }
    case 128: {  // data groups
      if (audio_ && p1 == 0 && p2 >= 12 && p2 <= 14) return AudioChannel(p2);
      if (p2 == 105 && !preampBlock_.empty()) return Reply(preampBlock_);  // the block is the whole answer
      auto it = groups_.find({p1, p2});
      Bytes b;
      AppendU32(b, 0);
      if (it != groups_.end()) b.insert(b.end(), it->second.begin(), it->second.end());
      else b.resize(64, 0);
      return Reply(b);
    }
    case 171: {  // is the prepared data ready?
      Bytes b;
      AppendU32(b, prepareCountdown_ > 0 ? 1 : kPrepareReady);
      if (prepareCountdown_ > 0) --prepareCountdown_;
      return Reply(b);
    }
    case 170:  // prepare the selected data
      prepareCountdown_ = 1;
      return Status(0);
    case 172:  // the prepared data
    case 158:  // single read of the selected data
    case 163: {
      Bytes b;
      AppendU32(b, 0);
      Bytes d = code == 163 && p2 == 1 ? SetupData() : SelectedData();
      b.insert(b.end(), d.begin(), d.end());
      return Reply(b);
    }
    case 162:  // block check: 17 on, 34 off, 51 repeat the last block
      if (p2 == 17) blockCheck_ = true;
      if (p2 == 34) blockCheck_ = false;
      if (p2 == 51) transferPos_ = lastBlockPos_;
      return Status(0);
    case 161: {
      if (p2 == 2) {  // end of transfer
        transfer_.clear();
        transferPos_ = 0;
        if (link == LinkKind::kUsb) return {};
        return Status(0);
      }
      transfer_ = SelectedData();
      transfer_.resize(transfer_.size() + 4, 0);  // the transfer's trailing word
      transferPos_ = lastBlockPos_ = 0;
      if (fwMajor_ >= 2) {
        Bytes b;
        AppendU32(b, 0);
        AppendU32(b, static_cast<uint32_t>(transfer_.size() - 4));
        AppendU32(b, 0);
        return Reply(b);
      }
      if (link == LinkKind::kUsb) return {};
      return Status(0);
    }
    case 160:
      return NextTransferBlock(link, false);
    case 168: {  // memory figure, or the preamplifier's identity when one is set
      Bytes b;
      AppendU32(b, preampCode_ >= 0 ? static_cast<uint32_t>(preampCode_) : 51200u);
      return Reply(b);
    }
    case 164: {  // number of stored setups
      Bytes b;
      AppendU32(b, static_cast<uint32_t>(setupFiles_.size()));
      return Reply(b);
    }
    case 177: {  // prepare a ZMODEM transfer: mask, file count
      Bytes b;
      AppendU32(b, req.size() >= 8 ? req[7] : p2);
      AppendU32(b, static_cast<uint32_t>(zmodemFiles_ >= 0 ? size_t(zmodemFiles_) : files_.size()));
      AppendU32(b, 0);
      return Reply(b);
    }
    case 165:
    case 166:
    case 167:
    case 178:
      return {};  // written without reading an answer
    case 156:
      return MemoryStatus();
    case 169:
    case 180: {
      Bytes b;
      AppendU32(b, 0);
      b.resize(64, 0);
      return Reply(b);
    }
    default:
      break;
  }
  return Status(kStatusInvalidRequest);
}

}  // namespace sim
