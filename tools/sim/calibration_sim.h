// The instrument's calibration side, added to a simulated instrument by Install: the level at
// the microphone (data group 1, channels 169 and 1) from a source the test chooses, the
// microphone factor 'CA01' (and 'CA03', which newer instruments take instead), the calibration
// time 'CA02' stamped by the latch of tag 3, the calibrators, certification codes and
// microphone data kept in the third block where the server's mirror reads them, the
// preamplifier code (system information 0x2000B), the calibration check (operations 267-271
// and its polls, system information 0x2000C) and the three history blocks (group 0, channels
// 3, 7 and 8).
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tools/sim/instrument_model.h"

namespace sim {

// The instrument's calibration blocks as it writes them, for the simulator and for tests that
// write the same blocks into records. Record `index` (group * 11 + entry) of the history block
// (CalibrationSim::kHistorySize bytes): preamplifier code, time, value and its spectrum. Check
// `index` (0-10) of the check block (kCheckSize bytes), with the standard level it was checked
// against, which stands behind the 11 check records.
void PutHistoryRecord(Bytes& history, int index, uint32_t preamp, int32_t time, float value,
                      const std::vector<float>& spectrum = {});
void PutCheckRecord(Bytes& check, int index, uint32_t preamp, int32_t time, float level, float reference,
                    const std::vector<float>& spectrum = {});

class CalibrationSim : public Behaviour {
 public:
  static constexpr size_t kHistorySize = 8800, kCheckSize = 1804, kInfoSize = 440;

  // Adds the behaviour to the model with a 50 mV/Pa microphone ('CA01' 20 Pa/V), four
  // calibrators (114 dB, 94 dB, ...), certification codes 1 and microphone data for codes 0-4.
  static std::shared_ptr<CalibrationSim> Install(InstrumentModel& model);

  // The level in dB of reading n (0, 1, ... counted from the last change of source); no
  // value: the instrument stops answering (the line drops).
  using LevelSource = std::function<std::optional<double>(int reading)>;
  void SetLevelSource(LevelSource source);
  void SetSteadyLevel(double dB);
  int Readings() const;

  void SetPreampCode(int32_t code);
  // What 'CA02' reads after the next latch of tag 3 (seconds since 1970).
  void SetCalibrationTime(uint32_t seconds);

  // The check: 267 is refused while the preamplifier does not answer; after 269 each poll
  // answers the next (level dB, stability index), the last one repeated; failing polls drop
  // the line.
  void SetPreampAnswers(bool on);
  void SetCheckPolls(std::vector<std::pair<double, int32_t>> polls);
  void SetCheckPollsFail(bool on);
  // The operations of the calibration seen so far (267-271, and 37140 as 37140 * 10 + tag).
  std::vector<uint32_t> Operations() const;
  double StandardCheckLevel() const;

  // The history blocks, as the instrument keeps them.
  void SetHistoryRecord(int group, int index, uint32_t preamp, int32_t time, float value,
                        const std::vector<float>& spectrum = {});
  void SetCheckRecord(int index, uint32_t preamp, int32_t time, float level, float reference,
                      const std::vector<float>& spectrum = {});
  void SetInfoEntry(int group, int index, int32_t time, float value);

  std::optional<Answer> Handle(std::span<const uint8_t> request, LinkKind link, ModelState& state) override;

 private:
  std::optional<Answer> Operation(std::span<const uint8_t> req, ModelState& state);
  void MirrorWrite(uint32_t tag, int group, const Bytes& payload, ModelState& state);
  void AddCalibrationRecord(ModelState& state);
  void AddCheckRecord(uint32_t time);
  // When the calibration happens: the time a test set, else the instrument's running clock.
  uint32_t CalibrationTime(const ModelState& state) const;

  mutable std::mutex mu_;
  LevelSource level_;
  int readings_ = 0;
  int32_t preampCode_ = 1;
  uint32_t calTime_ = 1700000000;
  bool calTimeSet_ = false;
  bool preampAnswers_ = true, checkRunning_ = false, pollsFail_ = false;
  std::vector<std::pair<double, int32_t>> polls_{{94.0, 0}, {94.0, -1}};
  size_t nextPoll_ = 0;
  double lastPollLevel_ = 0, standard_ = 94.0;
  std::vector<uint32_t> ops_;
  Bytes history_ = Bytes(kHistorySize, 0), check_ = Bytes(kCheckSize, 0), info_ = Bytes(kInfoSize, 0);
};

}  // namespace sim
