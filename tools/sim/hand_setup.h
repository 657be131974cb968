// The simulated instrument as `instrument-sim` serves it to a person trying the program: its
// command line, and the behaviours it installs (every one on by default) so that each window
// of the program has something true to show: a running clock, the calibration side, the
// display, the manual controls, live audio and stored setups, in the instrument mode and with
// the options the command line chooses.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "tools/sim/firmware_upgrade.h"
#include "tools/sim/instrument_model.h"
#include "tools/sim/net_frontend.h"
#include "tools/sim/serial_frontend.h"

namespace sim {

// The behaviours that `--without` can leave out.
inline constexpr const char* kHandBehaviours[] = {"clock", "calibration", "screen", "manual-control", "audio",
                                                  "setups"};

struct HandOptions {
  std::string model = "Q47", serial = "Q4700123", greeting;
  std::string link;             // a symbolic link to the pty kept at this path while serving
  int password = 1234;
  SerialFrontend::Options line;
  Fault fault = Fault::kNone;
  int faultCount = 1;
  // --fault-on: the fault hits only the requests this matches (and --fault-count counts them).
  std::optional<InstrumentModel::FaultTarget> faultOn;
  // --fault-on-signal: that fault waits for SIGRTMIN (a reading that fails from then on).
  bool faultOnSignal = false;
  bool network = false;
  NetFrontend::Options module;
  // The wireless modem calling the PC back: the PC's TCP port on 127.0.0.1 (0: no call-back).
  int callbackPort = 0;
  // ZMODEM offered: the information text "0.5", and on the serial line and the call-back
  // the files sent with sz when the program asks for them.
  bool zmodem = false;
  // The preferences' RS-232 switch reported off while serving the serial line.
  bool rs232Off = false;
  // Settings being edited on the keypad (status word 0 bit 0), as the program finds at connect.
  bool settingsEdited = false;
  // Live audio: the rate code of 'MS04' (0 48, 1 24, 2 16, 3 8 ksps; below 0 the settings'
  // own) and the tone's frequency in Hz.
  int audioRateCode = -1;
  int toneHz = 1000;
  int mode = 0;                 // 0 sound level, 1 RT-60, 2 FFT
  int64_t optionMask = -1;      // below 0: every option of the model's table
  int64_t activeMask = -1;      // below 0: the installed mask
  int64_t clockOffsetSeconds = 0;
  // The steady level at the microphone (dB): half a decibel under the 114 dB calibrator the
  // Calibrate page offers first, so that a calibration succeeds with a factor of its own.
  double calibrationLevel = 113.5;
  // The instrument dies (the simulator ends at once) at this level reading of a calibration,
  // counted from 0; below 0: never.
  int calibrationGoneAfter = -1;
  // The preamplifier's code (system information 0x2000B): 0 none, 1 the KLPQ47, 4 and 11 the
  // preamplifiers with temperature and humidity sensors.
  int preamp = 1;
  std::set<std::string> without;
  // --fft-tone SPAN,LINES,LINE,DB: the stored FFT measurement taken with span code SPAN and
  // line-count code LINES, its tone on line LINE at DB over the 40 dB floor (the file as built
  // when not given).
  struct FftTone {
    int spanCode = 2, linesCode = 4, line = 100;
    double level = 70.0;
  };
  std::optional<FftTone> fftTone;
  FirmwareUpgradeSim::Options upgrade;  // --fail-upgrade
  std::string requestLog;               // every request received, written here at the end
  // The instrument goes away after this many file bytes of downloads (below 0: never): the
  // serial line hangs up, the network module resets the connection and takes no other.
  int64_t goneAfter = -1;
  // Measurements of the running mode stored after the three, so that one download can take
  // several files of one kind.
  int moreFiles = 0;
  bool Has(const char* behaviour) const { return !without.count(behaviour); }
};

// False on a bad command line (then `error` says why, or is empty for a plain usage error).
bool ParseHandOptions(int argc, char** argv, HandOptions* out, std::string* error);
const char* HandUsage();

// Every option of the installed-options table of this model (what a fully equipped
// instrument reports).
uint32_t FullOptionMask(const std::string& model);

// Configures the instrument and adds the behaviours the options ask for.
void SetUpForHands(InstrumentModel& model, const HandOptions& options);

// What the instrument runs when the program asks for a ZMODEM transfer on the line `fd`: the
// selected stored file as an instrument's download folder ("Overall" and "Slog"), sent with sz.
// Waits for sz to end. With `goneAfter` at 0 or more the instrument dies once sz has put that
// many bytes on the line: sz is killed and the simulator ends at once.
void SendSelectedFileWithZModem(InstrumentModel& model, int fd, int64_t goneAfter = -1);

}  // namespace sim
