#include "tools/sim/hand_setup.h"

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>
#include <optional>
#include <string_view>
#include <vector>

#include "fixtures.h"
#include "records/levels/dose_table.h"
#include "records/instrument/instrument_text.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "tools/sim/audio_stream.h"
#include "tools/sim/calibration_sim.h"
#include "tools/sim/manual_control_sim.h"
#include "tools/sim/screen_sim.h"

extern char** environ;

namespace sim {
namespace {

Bytes Word(uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

bool ParseNumber(const char* text, int64_t* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 0);  // decimal, 0x... or 0...
  if (errno || end == text || *end) return false;
  *out = v;
  return true;
}

// Replaces one of the instrument's setting blocks as the host would: a control write of "CO01",
// "CO02" or "CO03".
void WriteBlock(InstrumentModel& model, uint32_t tag, const Bytes& block) {
  Bytes req{0x1F, 0, 0};
  const Bytes count = Word(static_cast<uint32_t>(block.size() + 4)), name = Word(tag);
  req.insert(req.end(), count.begin(), count.end());
  req.insert(req.end(), name.begin(), name.end());
  req.insert(req.end(), block.begin(), block.end());
  model.Handle(req, LinkKind::kSerial);
}

// The two dose sets as the instrument keeps them after a factory reset: the first two
// standards of the table the program offers. Zeros there lie outside what a dose set may hold
// (20 to 200 dB, 0.1 to 24 h), so a setup read from the instrument and sent back unchanged would
// fail on them.
void SeedDoseSets(Bytes& b) {
  namespace S = norv::settings_block;
  namespace B = norv::blocks;
  for (uint32_t i = 0; i < 2; ++i) {
    const DoseStandard& d = DoseStandardTable[i];
    B::PutText(b, S::DoseName, reinterpret_cast<const char*>(UnicodeToDeviceBytes(d.name)), i);
    B::PutInt(b, S::DoseThreshEnable, d.enabled, i);
    B::PutInt(b, S::DoseExchangeRate, d.exchangeRate - 3, i);  // the block keeps the rate less 3
    B::PutFloat(b, S::DoseThreshold, d.threshold, i);
    B::PutFloat(b, S::DoseCriterionLevel, d.criterionLevel, i);
    B::PutFloat(b, S::DoseCriterionDuration, d.criterionTime, i);
  }
}

// The mode the instrument runs in, and the dose sets as the program's table holds them; the
// other entries an instrument keeps are the model's own (SeedSettingsAnInstrumentKeeps).
void SeedSettings(InstrumentModel& model, int mode) {
  namespace S = norv::settings_block;
  namespace B = norv::blocks;
  Bytes b = model.Block(1);
  B::PutInt(b, S::InstrumentMode, mode);
  SeedDoseSets(b);
  WriteBlock(model, Tag("CO01"), b);
}

// The instrument applies its settings when the host says so (request 167, the program's
// operation 37143, sent after every settings upload and after a mode change): the mode it then
// runs in is the settings block's 'IM01'.
class ModeSwitch : public Behaviour {
 public:
  std::optional<Answer> Handle(std::span<const uint8_t> request, LinkKind, ModelState& state) override {
    if (request.size() == 3 && request[0] == 167 && request[1] == 0 && request[2] == 0)
      state.status[3] = static_cast<uint32_t>(norv::blocks::GetInt(state.settings, norv::settings_block::InstrumentMode));
    return std::nullopt;  // the instrument gives no answer to it
  }
};

// Stored setups of every mode, their names carrying the mode as the instrument's file names do
// (".s" sound level, ".r" RT-60, ".f" FFT); the first is the instrument's current setup.
void AddSetups(InstrumentModel& model, int mode) {
  static constexpr const char* kExtension[] = {".s", ".r", ".f"};
  const Bytes current = model.Block(1);
  auto setup = [&](const std::string& name, int kind) {
    Bytes block = current;
    norv::blocks::PutInt(block, norv::settings_block::InstrumentMode, kind);
    model.AddSetupFile(name + kExtension[kind], std::move(block));
  };
  setup("ACTIVE", mode);
  setup("Street", 0);
  setup("Workshop", 0);
  setup("Hall", 1);
  setup("Pump", 2);
}

}  // namespace

const char* HandUsage() {
  return "usage: instrument-sim [--network [--port N] [--network-password TEXT] [--module-version V]\n"
         "                      [--stall-after BYTES]]\n"
         "                      [--model Q47|Vyx] [--serial S] [--password N] [--modem] [--dialled]\n"
         "                      [--dial-answer TEXT] [--greeting TEXT] [--link PATH]\n"
         "                      [--mode sl|rt60|fft] [--options MASK] [--active-options MASK]\n"
         "                      [--clock-offset SECONDS] [--cal-level DB] [--preamp CODE]\n"
         "                      [--without clock,calibration,screen,manual-control,audio,setups]\n"
         "                      [--fault drop|stall|length|garbage|huge|nodata [--fault-count N]\n"
         "                       [--fault-on CODE|CODE.CHANNEL|TAG [--fault-on-signal]]]\n"
         "                      [--fft-tone SPAN,LINES,LINE,DB]\n"
         "                      [--callback PORT] [--zmodem] [--rs232-off] [--settings-edited]\n"
         "                      [--audio-rate 48|24|16|8] [--audio-tone HZ]\n"
         "                      [--fail-upgrade] [--request-log PATH]\n"
         "                      [--gone-after BYTES] [--more-files N] [--cal-gone-after READINGS]\n"
         "  Prints where to connect on the first line (the pty, the port on 127.0.0.1 with\n"
         "  --network, or the port it calls back with --callback) and serves until stopped. SIGUSR1 drops the line, SIGUSR2 stalls the next\n"
         "  answer, SIGRTMIN arms the fault of --fault-on-signal and SIGRTMIN+1 ends it.\n";
}

uint32_t FullOptionMask(const std::string& model) {
  // The options tables of the System preferences page: the Q47's, and the other models'.
  if (model.rfind("Q47", 0) == 0) return 0xDFCFFF;
  return 0x41567;
}

bool ParseHandOptions(int argc, char** argv, HandOptions* o, std::string* error) {
  error->clear();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--modem") {
      o->line.hayesModem = true;
      continue;
    }
    if (a == "--dialled") {
      o->line.dialled = true;
      continue;
    }
    if (a == "--network") {
      o->network = true;
      continue;
    }
    if (a == "--zmodem") {
      o->zmodem = true;
      continue;
    }
    if (a == "--rs232-off") {
      o->rs232Off = true;
      continue;
    }
    if (a == "--settings-edited") {
      o->settingsEdited = true;
      continue;
    }
    if (a == "--fault-on-signal") {
      o->faultOnSignal = true;
      continue;
    }
    if (a == "--fail-upgrade") {
      o->upgrade.failHalfWay = true;
      continue;
    }
    static constexpr std::string_view kWithValue[] = {
        "--model", "--serial", "--greeting", "--dial-answer", "--link", "--network-password", "--module-version",
        "--password", "--fault-count", "--port", "--options", "--active-options", "--clock-offset", "--cal-level",
        "--mode", "--without", "--fault", "--preamp", "--fft-tone", "--callback", "--request-log", "--audio-rate",
        "--audio-tone", "--stall-after", "--gone-after", "--more-files", "--cal-gone-after", "--fault-on"};
    if (std::find(std::begin(kWithValue), std::end(kWithValue), a) == std::end(kWithValue)) {
      *error = "unknown option " + a;
      return false;
    }
    if (i + 1 >= argc) {
      *error = a + " needs a value";
      return false;
    }
    const char* v = argv[++i];
    int64_t n = 0;
    auto number = [&](int64_t lo, int64_t hi) {
      if (ParseNumber(v, &n) && n >= lo && n <= hi) return true;
      *error = a + ": not a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ": " + v;
      return false;
    };
    if (a == "--model") o->model = v;
    else if (a == "--serial") o->serial = v;
    else if (a == "--greeting") o->greeting = v;
    else if (a == "--link") o->link = v;
    else if (a == "--request-log") o->requestLog = v;
    else if (a == "--dial-answer") o->line.dialAnswer = v;
    else if (a == "--network-password") o->module.password = v;
    else if (a == "--module-version") {
      // The module compares its version as a number (TLS from 2.2049 on).
      char* end = nullptr;
      std::strtod(v, &end);
      if (end == v || *end) return *error = a + ": a version such as 2.2099, not " + v, false;
      o->module.moduleVersion = v;
    }
    else if (a == "--password") {
      if (!number(0, 0x7FFFFFFF)) return false;
      o->password = static_cast<int>(n);
    } else if (a == "--fault-count") {
      if (!number(-1, 0x7FFFFFFF)) return false;
      o->faultCount = static_cast<int>(n);
    } else if (a == "--preamp") {
      if (!number(0, 11)) return false;
      o->preamp = static_cast<int>(n);
    } else if (a == "--callback") {
      if (!number(1, 65535)) return false;
      o->callbackPort = static_cast<int>(n);
    } else if (a == "--audio-rate") {
      const std::string r = v;
      static constexpr const char* kRates[] = {"48", "24", "16", "8"};
      o->audioRateCode = -1;
      for (int code = 0; code < 4; ++code)
        if (r == kRates[code]) o->audioRateCode = code;
      if (o->audioRateCode < 0) return *error = "--audio-rate: 48, 24, 16 or 8 (ksps), not " + r, false;
    } else if (a == "--audio-tone") {
      if (!number(20, 3000)) return false;
      o->toneHz = static_cast<int>(n);
    } else if (a == "--stall-after") {
      if (!number(0, 0x7FFFFFFF)) return false;
      o->module.stallAfter = n;
    } else if (a == "--gone-after") {
      if (!number(0, 0x7FFFFFFF)) return false;
      o->goneAfter = n;
      o->module.goneAfter = n;
    } else if (a == "--cal-gone-after") {
      if (!number(0, 0x7FFFFFFF)) return false;
      o->calibrationGoneAfter = static_cast<int>(n);
    } else if (a == "--more-files") {
      if (!number(0, 99)) return false;
      o->moreFiles = static_cast<int>(n);
    } else if (a == "--port") {
      if (!number(0, 65535)) return false;
      o->module.port = static_cast<int>(n);
    } else if (a == "--options" || a == "--active-options") {
      if (!number(0, 0xFFFFFFFF)) return false;
      (a == "--options" ? o->optionMask : o->activeMask) = n;
    } else if (a == "--clock-offset") {
      if (!number(-1000000000LL, 1000000000LL)) return false;
      o->clockOffsetSeconds = n;
    } else if (a == "--cal-level") {
      char* end = nullptr;
      o->calibrationLevel = std::strtod(v, &end);
      if (end == v || *end || !(o->calibrationLevel > 0 && o->calibrationLevel < 200))
        return *error = a + ": a level in dB above 0 and below 200, not " + v, false;
    } else if (a == "--mode") {
      const std::string m = v;
      if (m == "sl") o->mode = 0;
      else if (m == "rt60") o->mode = 1;
      else if (m == "fft") o->mode = 2;
      else return *error = "--mode: sl, rt60 or fft, not " + m, false;
    } else if (a == "--without") {
      std::string list = v;
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, comma - at);
        bool known = false;
        for (const char* b : kHandBehaviours) known = known || name == b;
        if (!known) return *error = "--without: no behaviour called \"" + name + "\"", false;
        o->without.insert(name);
        at = comma + 1;
      }
    } else if (a == "--fft-tone") {
      // Span code (0 20 kHz .. 7 100 Hz), line-count code (0 6400 .. 4 400 lines), the tone's
      // line below that line count, its level in dB.
      static constexpr int kLinesOfCode[] = {6400, 3200, 1600, 800, 400};
      HandOptions::FftTone t;
      char* end = nullptr;
      const long span = std::strtol(v, &end, 10);
      const bool spanOk = end != v && *end == ',' && span >= 0 && span <= 7;
      const char* at = spanOk ? end + 1 : v;
      const long lines = std::strtol(at, &end, 10);
      const bool linesOk = spanOk && end != at && *end == ',' && lines >= 0 && lines <= 4;
      at = linesOk ? end + 1 : v;
      const long line = std::strtol(at, &end, 10);
      const bool lineOk = linesOk && end != at && *end == ',' && line >= 0 && line < kLinesOfCode[lines];
      at = lineOk ? end + 1 : v;
      const double level = std::strtod(at, &end);
      if (!lineOk || end == at || *end || !(level > -100.0 && level < 200.0))
        return *error = a + ": span code 0-7, line-count code 0-4, a line below the line count and a level "
                            "in dB, such as 4,4,100,70, not " + v, false;
      t.spanCode = int(span);
      t.linesCode = int(lines);
      t.line = int(line);
      t.level = level;
      o->fftTone = t;
    } else if (a == "--fault-on") {
      // A request code (156), a code and its data group's channel (128.105), or the four
      // letters of a control that is read (DT02).
      const std::string w = v;
      InstrumentModel::FaultTarget t;
      if (w.size() == 4 && std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(uint8_t(c)) != 0; }) &&
          std::isalpha(uint8_t(w[0]))) {
        t.code = 0x9F;
        for (char c : w) t.tag = t.tag << 8 | uint8_t(c);
      } else {
        char* end = nullptr;
        const long code = std::strtol(w.c_str(), &end, 10);
        long channel = -1;
        bool ok = end != w.c_str() && code >= 0 && code <= 255;
        if (ok && *end == '.') {
          const char* at = end + 1;
          channel = std::strtol(at, &end, 10);
          ok = end != at && channel >= 0 && channel <= 255;
        }
        if (!ok || *end) return *error = a + ": a request code (156), a code and channel (128.105) or a tag (DT02), not " + w, false;
        t.code = int(code);
        t.channel = int(channel);
      }
      o->faultOn = t;
    } else if (a == "--fault") {
      const std::string f = v;
      if (f == "drop") o->fault = Fault::kDropLine;
      else if (f == "stall") o->fault = Fault::kStall;
      else if (f == "length") o->fault = Fault::kWrongLength;
      else if (f == "garbage") o->fault = Fault::kGarbage;
      else if (f == "huge") o->fault = Fault::kHugeLength;
      else if (f == "nodata") o->fault = Fault::kNoData;
      else return *error = "--fault: no fault called \"" + f + "\"", false;
    }
  }
  if (o->network && !o->link.empty()) return *error = "--link names the serial line's terminal: not with --network", false;
  if (o->faultOnSignal && (!o->faultOn || o->fault == Fault::kNone))
    return *error = "--fault-on-signal arms the fault of --fault and --fault-on: give both", false;
  if (o->callbackPort && (o->network || !o->link.empty() || o->line.hayesModem || o->line.dialled))
    return *error = "--callback is a link of its own: not with --network, --link, --modem or --dialled", false;
  return true;
}

void SetUpForHands(InstrumentModel& model, const HandOptions& o) {
  model.SetPassword(o.password);
  if (!o.greeting.empty()) model.SetGreeting(o.greeting);

  // What the instrument has and runs: the installed options (identity block), the options the
  // user left active ('MSK0'), and the mode (status word 3 and the settings' 'IM01').
  const uint32_t installed = o.optionMask >= 0 ? static_cast<uint32_t>(o.optionMask) : FullOptionMask(o.model);
  model.SetOptionMask(installed);
  model.SetControl(Tag("MSK0"), 0, Word(o.activeMask >= 0 ? static_cast<uint32_t>(o.activeMask) : installed));
  SeedSettings(model, o.mode);
  // Status word 1: measurement ready, a preamplifier attached (bit 29), the KLPQ47 (bit 28);
  // word 3: the mode.
  const uint32_t preampBits = o.preamp == 0 ? 0u : o.preamp == 1 ? 0x30000000u : 0x20000000u;
  model.SetStatusWords(0x80000u | preampBits, 0x80u, static_cast<uint32_t>(o.mode));
  model.SetPreampCode(o.preamp);
  if (o.preamp == 4 || o.preamp == 11) model.SetPreampBlock(PreampSensorBlock(45.5f, 21.0f, 8.5f, 1234, 0x01020300));
  model.AddBehaviour(std::make_shared<ModeSwitch>());

  // Status page figures a working instrument reports.
  model.SetPowerVoltages(3.9f, 5.0f, 0.0f);
  model.SetMemory(48000, 65536);

  if (o.Has("clock")) model.SetClockOffset(o.clockOffsetSeconds * 1000);
  if (o.Has("calibration")) {
    std::shared_ptr<CalibrationSim> calibration = CalibrationSim::Install(model);
    calibration->SetSteadyLevel(o.calibrationLevel);
    if (o.calibrationGoneAfter >= 0)
      calibration->SetLevelSource([level = o.calibrationLevel, last = o.calibrationGoneAfter](int reading) {
        // The battery dies: the simulator ends at once, its line and connections with it.
        if (reading >= last) std::_Exit(0);
        return std::optional<double>(level);
      });
    calibration->SetPreampCode(o.preamp);
  }
  if (o.Has("screen")) ScreenSim::Install(model);
  if (o.Has("manual-control")) ManualControlSim::Install(model);
  if (o.Has("audio")) {
    auto audio = std::make_shared<SimAudioStream>();
    audio->SetToneFrequency(o.toneHz);
    model.SetAudioStream(audio);
  }
  if (o.audioRateCode >= 0) model.SetAudioRateCode(static_cast<uint32_t>(o.audioRateCode));
  // No dialog open on the keypad (status word 0 bit 0x4): the unlocked keypad can be locked
  // from the program.
  model.SetLinkPermissions(0x4);
  if (o.settingsEdited) model.SetSettingsEdited(true);
  if (o.Has("setups")) AddSetups(model, o.mode);
  // The RS-232 port is on while the instrument serves the serial line (unless told otherwise).
  Bytes prefs = model.Block(2);
  norv::blocks::PutInt(prefs, norv::preferences_block::RS232Mode, !o.network && !o.callbackPort && !o.rs232Off ? 1 : 0);
  WriteBlock(model, Tag("CO02"), prefs);
  if (o.zmodem) {
    model.SetInfoText("0.5");
    model.SetZModemFileCount(0);
  }
  // Stored files are as old as the running clock says, and what Restore Instrument Defaults
  // returns to is this instrument as it started.
  model.DateFilesByClock();
  if (o.fftTone) {
    // The stored FFT measurement again, taken with the span, lines and tone asked for (after
    // the files took their dates, which builds them anew).
    fixtures::FftSetup setup;
    setup.spanCode = o.fftTone->spanCode;
    setup.linesCode = o.fftTone->linesCode;
    setup.toneLine = o.fftTone->line;
    setup.toneDb = float(o.fftTone->level);
    std::vector<StoredFile> files = model.files();
    model.ClearFiles();
    for (StoredFile& f : files) {
      if (f.name.rfind("FFT", 0) == 0) {
        fixtures::Measurement m;
        m.model = o.model;
        m.serial = SerialInFiles(o.serial);
        m.identifier = f.name.substr(0, f.name.find('.'));
        m.title = "Pump tone";
        m.realistic = true;  // settings as the instrument keeps them, like its other files
        m.startTime = uint32_t(f.time);
        f.data = fixtures::FftDataFile(m, setup);
      }
      model.AddFile(std::move(f));
    }
  }
  for (int k = 0; k < o.moreFiles; ++k) {
    static constexpr const char* kPrefix[] = {"SLM", "RT6", "FFT"}, *kExtension[] = {".B00", ".R00", ".F00"};
    char id[16];
    std::snprintf(id, sizeof id, "%s%04d", kPrefix[o.mode], k + 2);
    const uint32_t start = 1700010800u + uint32_t(k) * 3600u;
    model.AddFile({std::string(id) + kExtension[o.mode] + KindEnding(uint32_t(o.mode)),
                   StoredMeasurement(uint32_t(o.mode), o.model, o.serial, id, "Later", start), start});
  }
  model.KeepAsFactoryState();
  // Last: the set-up above writes blocks through the instrument's own requests, and the fault
  // is for the host's.
  if (o.fault != Fault::kNone && o.faultOn) {
    if (!o.faultOnSignal) model.InjectFaultOn(*o.faultOn, o.fault, o.faultCount);
  }
  else if (o.fault != Fault::kNone) model.InjectFault(o.fault, o.faultCount);
  if (o.goneAfter >= 0 && !o.network) model.SetGoneAfter(o.goneAfter);
}

void SendSelectedFileWithZModem(InstrumentModel& model, int fd, int64_t goneAfter) {
  namespace fs = std::filesystem;
  const std::optional<StoredFile> file = model.SelectedFile();
  if (!file || fd < 0) return;
  fixtures::TempDir dir;
  const size_t half = file->data.size() / 2;
  const auto mid = file->data.begin() + static_cast<long>(half);
  fixtures::WriteFile(dir / "Overall", fixtures::UsbFile(Bytes(file->data.begin(), mid)));
  fixtures::WriteFile(dir / "Slog", fixtures::UsbFile(Bytes(mid, file->data.end())));
  std::vector<std::string> args = {"sz", "Overall", "Slog"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // An instrument that dies half-way: sz writes into a pipe that is passed on to the line up
  // to the byte it dies at.
  int relay[2] = {-1, -1};
  if (goneAfter >= 0 && pipe2(relay, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd, 0);
  posix_spawn_file_actions_adddup2(&fa, goneAfter >= 0 ? relay[1] : fd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "sz", &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (relay[1] >= 0) close(relay[1]);
  if (rc != 0) {
    std::fprintf(stderr, "instrument-sim: cannot start sz for the ZMODEM transfer: %s\n", std::strerror(rc));
    if (relay[0] >= 0) close(relay[0]);
    return;
  }
  if (relay[0] >= 0) {
    // Counted over every ZMODEM send of this instrument: a download's earlier files come whole.
    static int64_t sent = 0;
    uint8_t buffer[4096];
    int64_t left = goneAfter - sent;
    for (;;) {
      const ssize_t n = read(relay[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const size_t take = static_cast<size_t>(std::min<int64_t>(n, left));
      for (size_t at = 0; at < take;) {
        const ssize_t w = write(fd, buffer + at, take - at);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) break;
        at += static_cast<size_t>(w);
      }
      left -= static_cast<int64_t>(take);
      sent += static_cast<int64_t>(take);
      if (left <= 0) {
        // The battery dies: sz with it, and the simulator ends at once (the line closes).
        kill(pid, SIGKILL);
        std::_Exit(0);
      }
    }
    close(relay[0]);
  }
  // A transfer the program gives up ends sz by itself; one that hangs is ended after a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace sim
