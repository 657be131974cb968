// What the RT-60 and calibration views read from a record: values of the receiving room's
// reverberation-time measure with the record's own settings words, the grade of an RT-60
// measurement against the grade table, band and row labels, and the calibration before the
// start and after the stop.
#include <cmath>

#include "platform/time.h"
#include "records/support/folders_cal.h"
#include "records/instrument/instrument_text.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "records/record/record_environment.h"

namespace {

constexpr const char16_t* kPrecision = u"Precision";
constexpr const char16_t* kEngineering = u"Engineering";
constexpr const char16_t* kSurvey = u"Survey";
constexpr const char16_t* kUnqualified = u"Unqualified";
constexpr const char16_t* kNotApplicable = u"Not Applicable";
constexpr const char16_t* kConflict = u"Settings Conflict";

// Each row's code equals its position. EvaluateRt60Grade steps through the grades by adding 1 to
// the code, so rows 0 to 4 must stay in the order in which they are to be tried.
const Rt60GradeEntry Rt60GradeTable[12] = {
    {0, kPrecision, 12, 2, 3, 3, 15, 30, 14, 31},    {1, kPrecision, 36, 2, 3, 1, 15, 30, 14, 31},
    {2, kEngineering, 6, 2, 2, 2, 15, 30, 14, 31},   {3, kEngineering, 12, 2, 2, 1, 15, 30, 14, 31},
    {4, kSurvey, 2, 1, 2, 1, 18, 27, 38, 38},        {5, kUnqualified, 2, 1, 2, 1, 18, 27, 14, 31},
    {6, kNotApplicable, 2, 1, 1, 1, 18, 27, 38, 38}, {7, kConflict, 2, 1, 1, 1, 18, 27, 14, 31},
    {8, kUnqualified, 12, 2, 2, 1, 15, 30, 14, 31},  {9, kUnqualified, 6, 2, 2, 2, 15, 30, 14, 31},
    {10, kConflict, 12, 2, 2, 1, 15, 30, 14, 31},    {11, kConflict, 6, 2, 2, 2, 15, 30, 14, 31},
};

constexpr int kBandLabels = 39;
const char16_t* const kBandLabel[kBandLabels] = {
    u"Z",       u"Mid Band", u"6.3 Hz",  u"8.0 Hz",   u"10.0 Hz",  u"12.5 Hz",  u"16.0 Hz",  u"20.0 Hz",
    u"25.0 Hz", u"31.5 Hz",  u"40.0 Hz", u"50.0 Hz",  u"63.0 Hz",  u"80.0 Hz",  u"100 Hz",   u"125 Hz",
    u"160 Hz",  u"200 Hz",   u"250 Hz",  u"315 Hz",   u"400 Hz",   u"500 Hz",   u"630 Hz",   u"800 Hz",
    u"1000 Hz", u"1250 Hz",  u"1600 Hz", u"2000 Hz",  u"2500 Hz",  u"3150 Hz",  u"4000 Hz",  u"5000 Hz",
    u"6300 Hz", u"8000 Hz",  u"10000 Hz", u"12500 Hz", u"16000 Hz", u"20000 Hz", u"---",
};

constexpr int kMaxPositions = 100;

}  // namespace

int32_t CNorvRecord::GetRt60Bandwidth() const { return rt60Words[8]; }
// The measure keeps the three counts in the settings it copied from the record header.
int CNorvRecord::GetRt60DecayCount() const { return Rt60().GetCounts().decaysPerPosition; }
int CNorvRecord::GetRt60EnsembleCount() const { return Rt60().GetCounts().ensemble; }
int CNorvRecord::GetRt60PositionCount() const { return Rt60().GetCounts().positions; }
int CNorvRecord::GetRt60PointCount() const { return Rt60().pointCount; }

int CNorvRecord::GetRt60PositionDecayCount(int position) const {
  // Stops a negative position before the cast, which would turn -1 into a huge unsigned number.
  if (position < 0) return 0;
  return Rt60().GetPositionDecayCount(static_cast<unsigned>(position));
}

float CNorvRecord::GetRt60Value(int row, int band, int column) { return Rt60().GetValue(row, band, column != 0); }
int CNorvRecord::GetRt60ValueQuality(int row, int band, int column) {
  return Rt60().GetValueQuality(row, band, column != 0);
}
void CNorvRecord::FormatRt60Value(CString& out, int row, int band, int column) {
  Rt60().FormatValue(out, row, band, column != 0);
}

// The period, its text and the point times all use word 12, so a curve's time axis agrees with the
// period shown.
float CNorvRecord::GetRt60SamplePeriod() const {
  return CMeasureRt60::GetSamplePeriod(static_cast<unsigned>(rt60Words[12]));
}
float CNorvRecord::GetRt60PointTime(int point) const {
  return Rt60().GetPointTime(point, static_cast<unsigned>(rt60Words[12]));
}
void CNorvRecord::GetRt60SamplePeriodText(CString& out, bool withUnit) const {
  CMeasureRt60::GetSamplePeriodText(out, static_cast<unsigned>(rt60Words[12]), withUnit);
}
float CNorvRecord::GetRt60DecayLevel(int point, int curve) const { return Rt60().GetDecayLevel(point, curve); }
void CNorvRecord::FormatRt60DecayLevel(CString& out, int point, int curve) const {
  out = FormatFixed(GetRt60DecayLevel(point, curve), 1);
}

// kRt60NoGrade is both the search limit and the answer for an unknown code, so it must not exceed
// the table's 12 rows.
int CNorvRecord::FindRt60GradeIndex(int code) {
  for (int i = 0; i < kRt60NoGrade; ++i)
    if (Rt60GradeTable[i].code == code) return i;
  return kRt60NoGrade;
}

const Rt60GradeEntry* CNorvRecord::FindRt60Grade(int code) {
  const int i = FindRt60GradeIndex(code);
  return IsRt60Grade(i) ? &Rt60GradeTable[i] : nullptr;
}

CString CNorvRecord::GetRt60GradeLabel(int code) {
  const int i = FindRt60GradeIndex(code);
  return IsRt60Grade(i) ? CString(Rt60GradeTable[i].label) : CString();
}

// Counts the positions that have the decays the grade requires and gives the smallest decay count
// among them: with 2 required and 3, 1 and 2 decays, the result is 2 and minDecays is 2. When none
// qualifies, minDecays stays at 100; for an unknown code it is not written.
int CNorvRecord::CountRt60QualifiedPositions(int code, int& minDecays) const {
  const int i = FindRt60GradeIndex(code);
  if (!IsRt60Grade(i)) return 0;
  minDecays = 100;
  int n = std::min(GetRt60PositionCount(), kMaxPositions);
  int count = 0;
  for (int p = 0; p < n; ++p) {
    int decays = GetRt60PositionDecayCount(p);
    if (decays >= Rt60GradeTable[i].minDecays) {
      ++count;
      minDecays = std::min(minDecays, decays);
    }
  }
  return count;
}

// Tries the codes upwards from 0 (from 4 when route is 0) until one has enough qualified positions
// and a band range that lies within lo to hi. When only the range fails, octave bands go on to the
// next code, while other bandwidths end as a settings conflict. status becomes 1 when no grade
// applies and 2 when the last octave grade had the positions but not the range; otherwise it is 0.
int CNorvRecord::EvaluateRt60Grade(int& positions, int& minDecays, int& status) const {
  const int bands = rt60Words[8];
  const int route = rt60Words[5];
  const int lo = rt60Words[1];
  const int hi = rt60Words[2];
  const int last = bands == 1 ? 4 : 3;

  status = 0;
  int result = 5;
  bool found = false;
  bool remembered = false;
  int keptPositions = 0, keptMinDecays = 0;
  int code = route != 0 ? 0 : 4;
  int reqLow = 38, reqHigh = 38;
  positions = 0;
  minDecays = 0;

  for (;;) {
    const Rt60GradeEntry& row = Rt60GradeTable[FindRt60GradeIndex(code) % 12];
    if (bands == 1) {
      reqLow = row.octaveLow;
      reqHigh = row.octaveHigh;
    } else if (route == 0) {
      // With route 0 and no octave bands there is nothing to grade: code 6 is counted once, and
      // the status test below leaves the loop before row, still that of code 4, is compared.
      status = 1;
      code = 6;
      reqLow = reqHigh = 38;
    } else if (code < 4) {
      reqLow = row.thirdLow;
      reqHigh = row.thirdHigh;
    } else {
      reqLow = reqHigh = 38;
    }
    positions = CountRt60QualifiedPositions(code, minDecays);
    if (status != 0) break;

    bool next = false;
    if (positions >= row.minPositions) {
      found = true;
      // Keeps the first grade whose positions suffice, because later passes overwrite positions
      // and minDecays; status 2 reports this one.
      if (!remembered) {
        remembered = true;
        result = code;
        keptPositions = positions;
        keptMinDecays = minDecays;
      }
    } else if (bands == 2 && code == last) {
      // No third-octave grade had enough positions, so the weakest position picks the unqualified
      // row: fewer than 2 decays gives 8, otherwise 9. Without positions smallest stays 0, which
      // gives 8.
      int smallest = 0;
      int n = std::min(GetRt60PositionCount(), kMaxPositions);
      for (int p = 0; p < n; ++p) {
        int d = GetRt60PositionDecayCount(p);
        smallest = p == 0 ? d : std::min(smallest, d);
      }
      code = result = smallest < 2 ? 8 : 9;
      found = true;
    } else if (!found) {
      next = true;
    }

    if (!next) {
      // The measured range must enclose the required one. With octave bands from 18 to 27, rows 0
      // to 3 ask for 15 to 30 and are passed over, while row 4 asks for 18 to 27 and is accepted
      // if its positions suffice.
      if (lo <= reqLow && reqHigh <= hi) break;
      if (bands == 1) {
        found = false;
        if (code >= last) {
          status = 2;
          break;
        }
      } else {
        // A range that is too narrow turns 8 into conflict 10 and the other codes into conflict
        // 11. found is still set, so the loop ends with this code.
        code = code == 8 ? 10 : 11;
      }
    }
    if (found) break;
    if (++code == 5) break;
  }

  // Code 5 means that code 4 failed too, so the limits tested here are still those of its pass; a
  // range that misses them makes the result 7.
  if (code == 5 && !(lo <= reqLow && reqHigh <= hi)) code = 7;
  if (status == 2) {
    positions = keptPositions;
    minDecays = keptMinDecays;
    return result;
  }
  return code;
}

CString GetRt60BandLabelText(int n) { return kBandLabel[n >= 0 && n < kBandLabels ? n : kBandLabels - 1]; }

void CNorvRecord::GetBandLabel(CString& out) {
  // Corrects the word in the record itself, not just the label: an index outside 0 to 38 becomes
  // 38, and the next save stores that.
  if (rt60Words[6] < 0 || rt60Words[6] >= kBandLabels) rt60Words[6] = kBandLabels - 1;
  out = kBandLabel[rt60Words[6]];
}

void CNorvRecord::GetRt60RowLabel(CString& out, int row, bool withUnit, bool withColumn) const {
  out.clear();
  if (row < 0 || row >= CMeasureRt60::kRows) return;
  CString label = Rt60RowTable[row].label;
  CString unit = Rt60RowTable[row].unit;
  CString unitPart = unit.empty() ? CString() : u" (" + unit + u")";
  CString suffix;
  switch (row) {
    case 5: case 7: case 8: suffix = u":T20"; break;
    case 10: case 12: case 13: suffix = u":T30"; break;
    case 6: suffix = u":T20"; break;
    case 11: suffix = u":T30"; break;
    default: break;
  }
  // Rows 6 and 11 take the unit without the space before its bracket, directly after the suffix.
  if ((row == 6 || row == 11) && !unitPart.empty()) unitPart.erase(0, 1);
  // Here the unit is added even though withUnit is false, after the label's first four characters
  // and a full stop.
  if (row == 0 && !withUnit && withColumn) {
    out = label.substr(0, 4) + u"." + unitPart;
    return;
  }
  out = label;
  if (withColumn) out += suffix;
  if (withUnit) out += unitPart;
}

// ---- Calibration ----

namespace {

// The latest kind-132 log entry before `limit` (before = true) or the earliest after it; the
// first in log order wins on equal times.
const CRunRecord* FindLogCalibration(const CMeasLog& log, int64_t limit, bool before) {
  const CRunRecord* best = nullptr;
  for (CObject* p : log.entries) {
    auto* e = static_cast<const CRunRecord*>(p);
    if (!e || e->kind != kLogCalibrationChange) continue;
    // Both comparisons are strict, so an entry made exactly at limit counts as neither before nor
    // after.
    if (before ? !(e->time < limit) : !(e->time > limit)) continue;
    if (!best || (before ? e->time > best->time : e->time < best->time)) best = e;
  }
  return best;
}

void FromLogEntry(const CRunRecord& e, int64_t& time, RecordCalibrationInfo& info) {
  time = e.time;
  info.description = platform::FromUtf8(platform::FormatTime(e.time, "%c", true));
  // value1 holds hundredths, so 2650 gives a level of 26.5.
  info.level = static_cast<float>(e.value1) / 100.0f;
  info.source = 1.0f;
}

// A stored sensitivity (V/Pa) as a level; a sensitivity that is not positive has none.
float SensitivityLevel(float value) {
  // The negated test catches NaN as well as zero and negative values.
  if (!(value > 0.0f)) return kMissingLevel;
  // A sensitivity of 0.05 V/Pa gives about 26.0.
  return static_cast<float>(-20.0 * std::log10(static_cast<double>(value)));
}

void FromHistoryEntry(const CalHistoryEntry& e, int64_t& time, RecordCalibrationInfo& info) {
  time = e.time;
  info.description = FormatCalEntryDate(&e);
  info.level = SensitivityLevel(e.value);
}

}  // namespace

// The group of the calibration history whose preamplifier is the record's; -1 when none is.
static int FindCalGroup(const CNorvRecord& r, CString& name) {
  // The first entry stands for its whole group. Names are compared without regard to case, the
  // first match wins, and name is written only then.
  for (int g = 0; g < CNorvRecord::kCalHistoryGroups; ++g) {
    CalHistoryEntry first =
        CalEntryFromBytes(r.calHistory.data() + static_cast<size_t>(g * CNorvRecord::kCalHistoryGroupEntries) *
                                                    CNorvRecord::kCalHistoryEntrySize);
    CString groupName = GetCalEntryPreampName(&r.ModelText(), &first, false);
    if (platform::EqualsNoCase(groupName, r.PreampName())) {
      name = groupName;
      return g;
    }
  }
  return -1;
}

static CalHistoryEntry CalEntry(const CNorvRecord& r, int group, int i) {
  // The groups lie one after another. The index is not checked here: callers must rule out a group
  // of -1 and keep i below kCalHistoryGroupEntries.
  size_t index = static_cast<size_t>(group * CNorvRecord::kCalHistoryGroupEntries + i);
  return CalEntryFromBytes(r.calHistory.data() + index * CNorvRecord::kCalHistoryEntrySize);
}

// A calibration in the log takes precedence over the history, and source tells them apart (1 for
// log, 0 for history). A time of 0 means that none was found; a matching history group has then
// still set preampName and source.
void CNorvRecord::GetPreCalibration(int64_t& time, RecordCalibrationInfo& info) const {
  time = 0;
  if (const CRunRecord* e = FindLogCalibration(measLog, StartTime(), true)) {
    FromLogEntry(*e, time, info);
    return;
  }
  CString name;
  int g = FindCalGroup(*this, name);
  if (g < 0) return;
  info.preampName = name;
  info.source = 0.0f;
  for (int i = 0; i < kCalHistoryGroupEntries; ++i) {
    CalHistoryEntry e = CalEntry(*this, g, i);
    // The entries run from the newest down, so the first valid one before the start is the latest
    // of them.
    if (IsCalEntryValid(&e) && static_cast<int64_t>(e.time) < StartTime()) {
      FromHistoryEntry(e, time, info);
      return;
    }
  }
}

void CNorvRecord::GetPostCalibration(int64_t& time, RecordCalibrationInfo& info) const {
  time = 0;
  if (const CRunRecord* e = FindLogCalibration(measLog, StopTime(), false)) {
    FromLogEntry(*e, time, info);
    return;
  }
  CString name;
  int g = FindCalGroup(*this, name);
  if (g < 0) return;
  info.preampName = name;
  info.source = 0.0f;
  // The entries run from the newest down: the last one after the stop is the first
  // calibration made after the measurement. When every valid entry is after the stop, the
  // last of them is reported all the same, with its date and level.
  bool remembered = false;
  CalHistoryEntry last;
  for (int i = 0; i < kCalHistoryGroupEntries; ++i) {
    CalHistoryEntry e = CalEntry(*this, g, i);
    // An invalid entry is skipped without ending the search; the first valid one at or before the
    // stop ends it. With a stop at 600 and times 900, 800 and 500, last becomes 800.
    if (!IsCalEntryValid(&e)) continue;
    if (static_cast<int64_t>(e.time) > StopTime()) {
      last = e;
      remembered = true;
      continue;
    }
    break;
  }
  if (remembered) FromHistoryEntry(last, time, info);
}

// ---- FFT ----

int32_t CNorvRecord::GetFftOverallCount() const { return fft.GetHeader().overallCount; }
int32_t CNorvRecord::GetFftOverloadCount() const { return fft.GetHeader().overloads; }
uint32_t CNorvRecord::GetFftOverloadDuration() const { return fft.GetHeader().overloadDuration; }
int32_t CNorvRecord::GetFftSpectrumSize() const { return fft.GetHeader().lineCount; }
float CNorvRecord::GetFftOverallAverage(bool inDb) const {
  return fft.GetOverallAverage(inDb ? CMeasureFft::kLevel : CMeasureFft::kPower);
}
float CNorvRecord::GetFftOverallMax(bool inDb) const {
  return fft.GetOverallMax(inDb ? CMeasureFft::kLevel : CMeasureFft::kPower);
}
float CNorvRecord::GetFftValue(int spectrum, int line, bool inDb) const {
  return fft.GetSpectrumValue(spectrum, line, inDb ? CMeasureFft::kLevel : CMeasureFft::kPower);
}
unsigned CNorvRecord::GetFftSpanHz() const { return CMeasureFft::GetSpanHzOfCode(fftWords[1]); }
unsigned CNorvRecord::GetFftLines() const { return CMeasureFft::GetLinesOfCode(fftWords[2]); }
void CNorvRecord::GetFftWindowName(CString& out) const { out = CMeasureFft::GetWindowNameOfCode(fftWords[0]); }
void CNorvRecord::GetFftStopModeName(CString& out) const { out = CMeasureFft::GetStopModeNameOfCode(fftWords[3]); }
