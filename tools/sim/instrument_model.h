// The simulated instrument: identity and system block, firmware version, status words, the
// three setting blocks, controls, data groups and a few stored files, answering the
// instrument's command protocol one request at a time. It knows nothing of any link: the
// front ends (serial on a pseudo-terminal, USB endpoints, ...) cut the line into requests,
// hand each to Handle() and put the answer's chunks on their line.
//
// Misbehaviour on request: InjectFault() makes the next answer(s) drop the line, stall (no
// answer), carry a wrong length word, or be garbage.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "records/instrument/preferences_block.h"
#include "tools/sim/audio_stream.h"
#include "records/instrument/settings_block.h"

namespace fixtures {
struct Measurement;
}

namespace sim {

using Bytes = std::vector<uint8_t>;

// How the request reached the instrument: a few answers differ between links.
// The wireless call-back link (the instrument's GPRS modem) carries the serial line's requests
// but transfers files in blocks of its own length.
enum class LinkKind { kSerial, kUsb, kNetwork, kWireless };

enum class Fault {
  kNone,
  kDropLine,     // the front end hangs up / the device vanishes instead of answering
  kStall,        // no answer at all
  kWrongLength,  // the length word announces more than the instrument sends
  kGarbage,      // random bytes in place of the answer
  kHugeLength,   // a length word far outside the protocol's range, then nothing
  kNoData,       // the two bytes "OO" (nothing to say) in place of the answer
  kCancelled,    // the length word -996: the user cancelled the transfer on the instrument
};

// One answer: the device writes in order (on USB each chunk is one transfer).
struct Answer {
  std::vector<Bytes> chunks;
  bool dropLine = false;
};

struct StoredFile {
  // At most 15 characters: the file's 8.3 name and its kind as the last two (".s" sound level,
  // ".r" RT-60, ".f" FFT), as an instrument of firmware 2.0 or later names its files.
  std::string name;
  Bytes data;
  int64_t time = 0;  // seconds since 1970
};

// Packs "LK01" into the 32-bit tag number (first character in the top byte).
constexpr uint32_t Tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// CRC-16/ARC (reflected 0xA001, initial 0), as the instrument's block checks use it.
uint16_t Crc16(std::span<const uint8_t> data);

// What a behaviour kept in a file of its own may read and change of the instrument.
struct ModelState {
  const std::string& model;
  uint32_t (&status)[4];
  Bytes& third;
  std::map<std::pair<uint32_t, int>, Bytes>& controls;
  Bytes& settings;
  Bytes& prefs;
  std::vector<StoredFile>& files;
  const std::string& serial;
  // The instrument's running clock (its local time in seconds), 0 when it does not run.
  int64_t clockSeconds = 0;
};

// Over a zero settings block, the settings an instrument of this model keeps: those its stored
// files were measured with, and a reset instrument's value in each entry that starts at 1 or
// more. The live block and the factory state a reset returns to both start so.
void SeedSettingsAnInstrumentKeeps(Bytes& settings, const std::string& model);
// Over a zero preferences block, the preferences an instrument keeps: those its stored files
// were made with (fixtures::RealisticPreferences) and a reset instrument's value in every other
// entry, the keypad unlocked. The live block and the factory state a reset returns to both
// start so.
void SeedPreferencesAnInstrumentKeeps(Bytes& prefs);

// The kind ending of a stored file's name for an instrument mode (0 sound level, 1 RT-60, 2 FFT).
const char* KindEnding(uint32_t mode);
// The serial number an instrument writes into its files: its serial text less the model
// letters that lead it ("Q4700123" -> "4700123").
std::string SerialInFiles(const std::string& serial);
// The measurement an instrument of that model and serial writes (the settings an instrument
// keeps), started at `start` (seconds); the shared fixtures make its data file.
fixtures::Measurement MeasurementAsStored(const std::string& model, const std::string& serial,
                                          const std::string& identifier, const std::string& title, uint32_t start);
// A measurement of that mode as the instrument stores it (the shared fixtures' data files, with
// the settings an instrument keeps), started at `start` (seconds).
Bytes StoredMeasurement(uint32_t mode, const std::string& model, const std::string& serial,
                        const std::string& identifier, const std::string& title, uint32_t start);

// Instrument behaviour kept in files of its own (the calibration of calibration_sim.h): asked
// first, under the model's lock, for every request; no answer lets the model answer.
class Behaviour {
 public:
  virtual ~Behaviour() = default;
  virtual std::optional<Answer> Handle(std::span<const uint8_t> request, LinkKind link, ModelState& state) = 0;
};

class InstrumentModel {
 public:
  static constexpr size_t kSettingsSize = norv::settings_block::kSize;
  static constexpr size_t kPreferencesSize = norv::preferences_block::kSize;
  static constexpr size_t kThirdBlockSize = 3784;
  static constexpr size_t kSystemBlockSize = 620;
  static constexpr uint32_t kStatusInvalidRequest = 0xFFFF0002;
  static constexpr uint32_t kStatusCrcError = 0xFFFF0001;
  static constexpr int32_t kPrepareReady = 2468;
  static constexpr uint32_t kSystemBlockNumber = 8191;  // ROM block that holds the identity

  // A "Q47" (or a "Vyx" when model begins so) with three stored files: a sound-level, a
  // room-acoustics and an FFT measurement, built by the shared fixtures.
  explicit InstrumentModel(std::string model = "Q47", std::string serial = "Q4700123");

  // ---- configuration (any thread) ----
  void SetFirmware(int major, int minor, int build, std::string secondText = "NM 1.02");
  void SetPassword(int password);
  // The information text of the system block (at 596, 24 bytes), e.g. the ZMODEM version "0.5".
  void SetInfoText(std::string text);
  // The recording count a ZMODEM transfer announces (request 177); below 0: the stored files.
  void SetZModemFileCount(int count);
  int password() const;
  std::string model() const;
  std::string serial() const;
  // The greeting a dialled instrument sends first, e.g. "CONNECT 9600:Q47 V2.1:".
  std::string Greeting() const;
  void SetGreeting(std::string greeting);
  void SetRomMode(bool on);
  void SetReady(bool ready);  // the status-word bits that say "measurement ready"
  void SetStatusWords(uint32_t w1, uint32_t w2, uint32_t w3);
  // Word 0 of the status block: bits 0x10, 0x20, 0x40 allow modem/TAPI, RS-232, wireless links.
  void SetLinkPermissions(uint32_t w0);
  void SetDataGroup(int group, int channel, Bytes data);
  // Live audio on data group 0, channels 12 (start, at the rate of 'MS04'), 13 (next block) and
  // 14 (stop); without a stream those channels answer as any other data group.
  void SetAudioStream(std::shared_ptr<SimAudioStream> stream);
  // 'MS04', the audio rate code of the settings block (0 48, 1 24, 2 16, 3 8 ksps).
  void SetAudioRateCode(uint32_t code);
  void AddFile(StoredFile file);
  void ClearFiles();
  // What Restore Instrument Defaults (the file-system format, operation 33699; 37142 over the
  // network module) returns to: the settings and preferences as they are now. The format also
  // deletes every stored file. Until this is called, the blocks as the model was built.
  void KeepAsFactoryState();
  // Dates the three stored files by the running clock: the last one `hoursAgo` before now,
  // each one an hour before the next.
  void DateFilesByClock(int hoursAgo = 1);
  std::vector<StoredFile> files() const;
  // The stored file the host selected ("FN02"), if any.
  std::optional<StoredFile> SelectedFile() const;
  Bytes Block(int which) const;  // 1 settings, 2 preferences, 3 third block
  Bytes SystemBlock() const;
  // The raw value of a control as last written (empty when never written).
  Bytes Control(uint32_t tag, int group) const;
  void SetControl(uint32_t tag, int group, Bytes value);

  // ---- what the program's connection checks look at ----
  // Word 0 bit 0: the instrument's settings are being edited on its keypad.
  void SetSettingsEdited(bool on);
  // The next `count` boot-loader queries (operation 262) answer as the boot loader does, as an
  // instrument that is still busy starting up; a data file-system format (33699) makes the
  // instrument answer the next one so too.
  void SetBusyQueries(int count);
  // The clock: "DT01" seconds and "DT02" seconds with milliseconds, as later reads return them.
  void SetClock(uint32_t seconds, uint32_t milliseconds = 0);
  // Every answer comes this much later (a slow line).
  void SetAnswerDelay(int milliseconds);

  // ---- settings, preferences and stored setups (instrument_config.cpp) ----
  // Writes of this control are answered "Invalid Request" and change nothing.
  void RefuseControl(uint32_t tag, bool refuse = true);
  // The run state in word 2 of the status block: running 0x1, run pending 0x4, paused 0x200.
  // Operation 256 runs, 257 stops, 1 resets the data of a stopped instrument (bit 28); running
  // clears bits 28 and 29. Run pending turns to running after `pendingReads` status reads.
  enum class RunState { kStopped, kRunning, kRunPending, kPaused };
  void SetRunState(RunState state, int pendingReads = 2);
  // Stop (operation 257) is refused while set.
  void RefuseStop(bool refuse);
  // Stored setups (data group 1): each a 36-byte header and the 6788-byte settings block; the
  // first is the instrument's current setup. Operation 266 names the setup that 264 then
  // writes (replacing one of that name), 265 deletes one by name; request 164 counts them.
  static constexpr size_t kSetupHeaderSize = 36;
  // The preamplifier identity that request 168 (system information 0x2000B) answers; below 0
  // it answers its memory figure as before.
  void SetPreampCode(int code);
  // The option mask of the identity block (word 236), as the server reads it at connect.
  void SetOptionMask(uint32_t mask);
  void AddSetupFile(std::string name, Bytes block);
  std::vector<StoredFile> setupFiles() const;

  // ---- what the Status page and the clock dialogs look at (instrument_status.cpp) ----
  // A running clock this far ahead of the computer's local time (negative: behind); a write of
  // "DT01" or "DT02" then moves it, as the instrument's own clock would. SetClock stops it.
  void SetClockOffset(int64_t milliseconds);
  // The running clock's offset from the computer's local time now (milliseconds).
  int64_t ClockOffsetMs() const;
  // The 28-byte preamplifier status block (request 128 with channel 105), answered whole; see
  // PreampSensorBlock.
  void SetPreampBlock(Bytes block28);
  // Battery, USB and external supply voltages (request 128 with channel 2).
  void SetPowerVoltages(float battery, float usb, float external);
  // Free and total memory in kB (request 156; the file count follows them).
  void SetMemory(uint32_t freeKb, uint32_t totalKb);
  // The instrument mode in status word 3 (1 RT-60, 2 FFT), as the extended status reports it.
  void SetInstrumentMode(uint32_t mode);
  // Every remote-flag value received (request 0x83), in order.
  std::vector<uint8_t> RemoteFlags() const;

  // Faults for the next `count` answers (count < 0: until cleared with kNone).
  void InjectFault(Fault fault, int count = 1);
  // Which requests a targeted fault hits: those whose first byte is `code`, and with
  // `channel` >= 0 whose third byte (a data group's channel) is that, or with a nonzero `tag`
  // the control reads (0x9F) of that tag.
  struct FaultTarget {
    int code = -1;
    int channel = -1;
    uint32_t tag = 0;
    bool Matches(std::span<const uint8_t> request) const;
  };
  // A fault for the next `count` requests that `target` matches (count < 0: all of them),
  // beside InjectFault's: every other request is answered as ever.
  void InjectFaultOn(FaultTarget target, Fault fault, int count = 1);
  // The instrument is gone from its link (the front end drops the line, the device leaves the
  // bus) in place of the first transfer block that would take the file bytes of block transfers
  // past `bytes` (counted over every file from now on); below 0: never.
  void SetGoneAfter(int64_t bytes);
  // The next requests whose first byte is `code` get these raw answers, in order, in place of
  // the instrument's own (tests that need a reply the instrument would not give).
  void ScriptAnswers(uint8_t code, std::vector<Answer> answers);
  void ClearScriptedAnswers();
  void AddBehaviour(std::shared_ptr<Behaviour> behaviour);

  // ---- the protocol ----
  // One complete request as the host framed it; the answer to put on the line.
  Answer Handle(std::span<const uint8_t> request, LinkKind link);

  // Every request received, in order (for tests that check what the host sent).
  std::vector<Bytes> requests() const;
  void ClearRequests();

  // Block transfer length the host uses on this link: 5120 serial, 102400 USB/network, and on
  // the wireless link 5516 for a Q47 of firmware 1.6 or later, else 5120.
  size_t BlockLength(LinkKind link) const;

 private:
  Answer Dispatch(std::span<const uint8_t> req, LinkKind link);
  Answer ApplyFault(Answer a);
  Answer Status(uint32_t status) const;
  Answer Reply(const Bytes& body) const;  // int32 length word, then the body
  Answer Operation(std::span<const uint8_t> req, LinkKind link);
  Answer ControlWrite(std::span<const uint8_t> req);
  Answer ControlRead(std::span<const uint8_t> req);
  Answer RomBlock(std::span<const uint8_t> req);
  Answer AudioChannel(int channel);
  Answer Short(uint8_t code, uint8_t p1, uint8_t p2, std::span<const uint8_t> req, LinkKind link);
  Answer NextTransferBlock(LinkKind link, bool repeat);
  Bytes SelectedData() const;  // the selected file, or the file list when none is selected
  Bytes FileList() const;
  void RebuildSystemBlock();
  Bytes* BlockFor(uint32_t tag);

  mutable std::mutex mu_;
  std::string model_, serial_, info_ = "Simulated instrument";
  std::string greeting_;
  int password_ = 1234;
  int fwMajor_ = 2, fwMinor_ = 2, fwBuild_ = 99;
  std::string fwText2_ = "NM 1.02";
  bool romMode_ = false;
  uint32_t status_[4] = {0, 0x80000, 0x80, 0};
  Bytes settings_, prefs_, third_, system_;
  Bytes factorySettings_, factoryPrefs_;
  std::map<std::pair<uint32_t, int>, Bytes> controls_;
  std::map<std::pair<int, int>, Bytes> groups_;
  std::shared_ptr<SimAudioStream> audio_;
  std::vector<StoredFile> files_;
  int32_t selectedFile_ = 0;  // "FN02": 0 none, else index + 1
  bool blockCheck_ = false;
  Bytes transfer_;            // the running block transfer: data + 4 trailing bytes
  size_t transferPos_ = 0, lastBlockPos_ = 0, lastBlockLen_ = 0;
  int64_t goneAfter_ = -1, transferSent_ = 0;
  int prepareCountdown_ = 0;
  Fault fault_ = Fault::kNone;
  int faultCount_ = 0;
  FaultTarget faultTarget_;
  Fault targetedFault_ = Fault::kNone;
  int targetedCount_ = 0;
  Answer FaultAnswer(Fault f, Answer a);
  uint32_t garbageSeed_ = 0x12345678;
  std::vector<Bytes> requests_;
  std::map<uint8_t, std::deque<Answer>> scripted_;
  std::vector<std::shared_ptr<Behaviour>> behaviours_;
  int busyQueries_ = 0;
  int zmodemFiles_ = -1;
  std::atomic<int> answerDelayMs_{0};
  bool BusyAnswer();
  void FormatFileSystem();
  int64_t ClockSeconds() const;  // instrument_status.cpp; 0 when the clock does not run
  Answer MemoryStatus() const;

  // instrument_config.cpp
  std::set<uint32_t> refused_;
  int pendingReads_ = 0;
  bool refuseStop_ = false;
  std::vector<StoredFile> setupFiles_;
  std::string setupName_;  // named by operation 266
  int preampCode_ = -1;
  uint32_t optionMask_ = 1;
  // Puts a written value (as the write carried it) into its block entry; false when the
  // control has none.
  bool LandControl(uint32_t tag, int group, const Bytes& payload);
  // Appends the value of a control that lives in a block, as a read answers it.
  bool AnswerFromPlace(uint32_t tag, int group, Bytes* body);
  // Run-state and setup operations; false when `oper` is none of them.
  bool ConfigOperation(uint32_t oper, std::span<const uint8_t> req, uint32_t* status);
  void StatusRead();
  Bytes SetupData() const;  // the selected setup, or the list of setups

  // The running clock (instrument_status.cpp): true when it answered or took the request.
  bool RunningClockRead(uint32_t tag, Bytes* body) const;
  bool RunningClockWrite(uint32_t tag, std::span<const uint8_t> payload);
  bool clockRunning_ = false;
  int64_t clockOffsetMs_ = 0;
  Bytes preampBlock_;
  uint32_t memFreeKb_ = 51200, memTotalKb_ = 65536;
  std::vector<uint8_t> remoteFlags_;
};

// The status block of a preamplifier with sensors (the KLP5503, the 918C40): humidity,
// temperature, dew point, its serial number, no error flags, its firmware version.
Bytes PreampSensorBlock(float humidity, float temperature, float dewPoint, int32_t serial, uint32_t version);

}  // namespace sim
