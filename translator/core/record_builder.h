// Fills a CNorvRecord from the blocks the parser hands over (the RecordSink of the record
// model). Field places inside the larger blocks are in data_file_layout.h. What the record has
// no field for (the time-history stretch left in the data file, the header values carried to
// the header section, the seven preference values, the two five-entry arrays) stays here for
// the translator interface to hand out.
#pragma once
#include <array>
#include <cstdint>

#include "records/record/norv_record.h"
#include "translator/core/binary_file.h"
#include "translator/core/block_parser.h"

namespace norv {

class RecordBuilder : public RecordSink {
 public:
  RecordBuilder(CNorvRecord& record, CBinaryFile& dataFile) : rec_(record), file_(dataFile) {}

  RecordControl Control() const override;
  void OnInfoHeader(const InfoHeaderValues& v) override;
  void OnPreferences(const PreferencesBlock& b, int32_t version) override;
  void OnSettings(const SettingsBlock& b, int32_t version, const char* text16) override;
  void OnOverallResults(const ResultsBlock& b, int32_t version, float extraLevel) override;
  void OnFixedBlock(FixedBlock kind, const uint8_t* bytes, size_t size, int32_t version) override;
  void OnDoseLevels(float first, float second) override;
  void OnLnHistogram(uint32_t total, const std::vector<int32_t>& bins) override;
  void OnLogEntry(const LogEntryItem& e) override;
  void OnRecording(const RecordingItem& r) override;
  void OnValuePairs(const int32_t* first, const int32_t* second, int count) override;
  void OnTimeHistory(const TimeHistoryStretch& s) override;
  void OnInterval(const IntervalItem& item) override;
  void OnEvent(const EventItem& item) override;
  size_t EventCount() const override;
  bool EventHistory(size_t index, int64_t* offset, uint32_t* samples) const override;
  void OnEventHistory(size_t event, int bands, uint32_t samples, const std::vector<float>& levels) override;
  void OnBandBlockCount(int count) override;
  void OnBandBlock(int k, const std::vector<int32_t>& values) override;
  void OnFft(const FftItem& item) override;
  void SetRepairFlag(int flag) override { rec_.section13Word = flag; }

  const InfoHeaderValues& info() const { return info_; }
  const std::array<int32_t, 7>& preferenceValues() const { return prefValues_; }
  bool hasTimeHistory() const { return haveStretch_; }
  const TimeHistoryStretch& timeHistory() const { return stretch_; }

 private:
  void MarkOverloadsNotReceived();

  CNorvRecord& rec_;
  CBinaryFile& file_;
  InfoHeaderValues info_;
  std::array<int32_t, 7> prefValues_{};
  TimeHistoryStretch stretch_;
  bool haveStretch_ = false;
  int pairsReceived_ = 0;  // exceedance counters the value pairs gave
  bool overloadsReceived_ = false;  // the twelve-word block with the overload counters came
  int32_t itemNumber_ = 0;  // log entries and recordings counted together
};

// Instrument text bytes (8-bit, instrument character set) to UTF-16.
CString InstrumentText(const uint8_t* bytes, size_t n);
CString InstrumentText(const std::string& bytes);

}  // namespace norv
