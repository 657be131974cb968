// RT-60 grades and labels and the calibration choice of a record.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/time.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"

namespace {

// Table rows are addressed by index. A value that matches no row, such as 40 or -1, yields 12, and
// 12 in turn has an empty label, so a failed lookup can go straight to the label function.
TEST(RecordRt60, GradeTableLookUpAndLabels) {
  EXPECT_EQ(CNorvRecord::FindRt60GradeIndex(7), 7);
  EXPECT_EQ(CNorvRecord::FindRt60GradeIndex(40), 12);
  EXPECT_EQ(CNorvRecord::FindRt60GradeIndex(-1), 12);
  EXPECT_EQ(CNorvRecord::GetRt60GradeLabel(9), u"Unqualified");
  EXPECT_EQ(CNorvRecord::GetRt60GradeLabel(12), u"");

  CNorvRecord r;
  CString s;
  // Reading the band label can change the record: the unknown code 45 gives "---" and is replaced
  // in the word by 38. The known code 24 is translated to "1000 Hz".
  r.rt60Words[6] = 45;
  r.GetBandLabel(s);
  EXPECT_EQ(s, u"---");
  EXPECT_EQ(r.rt60Words[6], 38);
  r.rt60Words[6] = 24;
  r.GetBandLabel(s);
  EXPECT_EQ(s, u"1000 Hz");

  struct Case {
    int row;
    bool unit, column;
    const char16_t* label;
  } cases[] = {
      {7, true, true, u"NLT20:T20 (\u2030)"}, {6, true, true, u"BK:T20(dB SNR)"}, {11, true, false, u"BK(dB SNR)"},
      {0, false, true, u"Freq. (Hz)"},        {0, true, true, u"Frequency (Hz)"}, {10, true, true, u"BT:T30"},
      {4, false, false, u"T20"},              {16, true, true, u""},
  };
  // One string serves for all cases. When the last case asks for row 16, s still holds "T20" from
  // the case before, so the empty result shows that an unknown row clears the caller's text.
  for (const auto& c : cases) {
    r.GetRt60RowLabel(s, c.row, c.unit, c.column);
    EXPECT_EQ(s, c.label) << c.row;
  }
}

// setting3 holds the number of positions in use, and the decay counts are kept per position index
// from 0 to count - 1. Both have to be filled before a grade is evaluated.
void SetPositions(CNorvRecord& r, int count, uint8_t decays) {
  r.Rt60().setting3 = count;
  for (int p = 0; p < count; ++p) r.Rt60().SetPositionDecayCount(static_cast<unsigned>(p), decays);
}

// Word 8 is the band mode (1 octave, 2 third octave), word 5 the route, and words 1 and 2 the
// lowest and highest band. With octaves and a route, bands 15 to 30 reach grade 0, the narrower 18
// to 27 fall to grade 4, and 20 to 22 fit no row, which shows as status 2 rather than in the
// grade.
TEST(RecordRt60, GradeEvaluation) {
  struct Case {
    const char* name;
    int bands, route, lo, hi, positions, decays;
    int grade, status, keptPositions;
  } cases[] = {
      {"octave precision", 1, 1, 15, 30, 12, 3, 0, 0, 12},
      {"octave, narrow range gives survey", 1, 1, 18, 27, 12, 3, 4, 0, 12},
      {"octave, no route starts at survey", 1, 0, 18, 27, 2, 1, 4, 0, 2},
      {"octave, range outside every row", 1, 1, 20, 22, 12, 3, 0, 2, 12},
      {"third octave without route", 2, 0, 14, 31, 12, 3, 6, 1, 12},
      {"third octave, too few decays", 2, 1, 14, 31, 3, 1, 8, 0, 3},
      {"third octave, two decays", 2, 1, 14, 31, 3, 2, 9, 0, 0},
      {"third octave engineering", 2, 1, 14, 31, 6, 2, 2, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CNorvRecord r;
    r.rt60Words[8] = c.bands;
    r.rt60Words[5] = c.route;
    r.rt60Words[1] = c.lo;
    r.rt60Words[2] = c.hi;
    SetPositions(r, c.positions, static_cast<uint8_t>(c.decays));
    // Starting at -1, which no case expects, makes an output that was left unwritten show up as a
    // failure.
    int positions = -1, minDecays = -1, status = -1;
    EXPECT_EQ(r.EvaluateRt60Grade(positions, minDecays, status), c.grade);
    EXPECT_EQ(status, c.status);
    // Grades 8 and 9 are the results for too few positions or decays. The position count is not
    // compared for them, so keptPositions has no effect in those two cases.
    if (c.grade < 8) {
      EXPECT_EQ(positions, c.keptPositions);
    }
  }
}

TEST(RecordRt60, QualifiedPositionsCountOnlyPositionsWithEnoughDecays) {
  CNorvRecord r;
  // The decay counts become 3, 5, 1 and 3. Row 0 asks for 3 decays, so position 2 drops out and
  // three positions remain.
  SetPositions(r, 4, 3);
  r.Rt60().SetPositionDecayCount(1, 5);
  r.Rt60().SetPositionDecayCount(2, 1);
  int minDecays = 0;
  EXPECT_EQ(r.CountRt60QualifiedPositions(0, minDecays), 3);  // row 0 wants 3 decays
  EXPECT_EQ(minDecays, 3);
  EXPECT_EQ(r.CountRt60QualifiedPositions(40, minDecays), 0);
  // The decay counts are left in place here. Clearing setting3 alone is enough to bring the result
  // to 0.
  r.Rt60().setting3 = 0;
  EXPECT_EQ(r.CountRt60QualifiedPositions(0, minDecays), 0);
}

TEST(RecordRt60, SamplePeriodFromTheRecordsWord) {
  CNorvRecord r;
  // Word 12 is a code, not a time: code 1 stands for 0.005 s, which the text form gives in
  // milliseconds as "5".
  r.rt60Words[12] = 1;
  EXPECT_FLOAT_EQ(r.GetRt60SamplePeriod(), 0.005f);
  CString s;
  r.GetRt60SamplePeriodText(s, false);
  EXPECT_EQ(s, u"5");
  EXPECT_EQ(r.GetRt60DecayLevel(0, 0), kMissingLevel);
  r.FormatRt60DecayLevel(s, 0, 0);
  EXPECT_EQ(s, u"-99.9");
}

// ---- Calibration ----

void PutEntry(CNorvRecord& r, int group, int index, int32_t preamp, uint32_t time, float value) {
  // The history is a flat byte array of groups with 11 entries of 160 bytes. Group 1, index 3
  // starts at (11 + 3) * 160 = 2240. An entry has the preamplifier code at byte 0, the time at 4
  // and the value at 8; memcpy writes them without relying on alignment.
  uint8_t* p = r.calHistory.data() + static_cast<size_t>(group * 11 + index) * 160;
  std::memcpy(p, &preamp, 4);
  std::memcpy(p + 4, &time, 4);
  std::memcpy(p + 8, &value, 4);
}

TEST(RecordCalibration, NothingToReportLeavesTheInfoEmpty) {
  CNorvRecord r;
  r.headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r.headerTexts[CNorvRecord::kTextPreamp] = u"KLP5500";  // no group names it
  // With -1 as the start value, the 0 expected below must have been written by the call.
  int64_t t = -1;
  RecordCalibrationInfo info;
  r.GetPreCalibration(t, info);
  EXPECT_EQ(t, 0);
  EXPECT_TRUE(info.preampName.empty());
  EXPECT_TRUE(info.description.empty());
  EXPECT_EQ(info.source, 0.0f);
  r.GetPostCalibration(t, info);
  EXPECT_EQ(t, 0);
}

TEST(RecordCalibration, LogEntriesComeFirst) {
  CNorvRecord r;
  // times[0] is the start and times[1] the stop. The earlier calibration is the latest 132 entry
  // before 1000, the later one the earliest after 2000, whatever their order in the log: 2500 was
  // added before 2100 but loses to it. Levels are logged in hundredths, so 9410 reads as 94.1.
  r.times[0] = 1000;
  r.times[1] = 2000;
  r.measLog.AddLogEntry(132, 500, 9400, 0);
  r.measLog.AddLogEntry(132, 900, 9410, 0);
  r.measLog.AddLogEntry(132, 900, 9420, 0);  // same time: the first one wins
  r.measLog.AddLogEntry(131, 950, 1, 0);     // not a calibration
  r.measLog.AddLogEntry(132, 2500, 9430, 0);
  r.measLog.AddLogEntry(132, 2100, 9440, 0);
  r.measLog.AddLogEntry(132, 2100, 9450, 0);
  int64_t t = 0;
  RecordCalibrationInfo info;
  r.GetPreCalibration(t, info);
  EXPECT_EQ(t, 900);
  EXPECT_FLOAT_EQ(info.level, 94.1f);
  EXPECT_EQ(info.source, 1.0f);
  EXPECT_EQ(info.description, platform::FromUtf8(platform::FormatTime(900, "%c", true)));
  RecordCalibrationInfo after;
  r.GetPostCalibration(t, after);
  EXPECT_EQ(t, 2100);
  EXPECT_FLOAT_EQ(after.level, 94.4f);
}

TEST(RecordCalibration, HistoryOfTheRecordsPreamplifier) {
  CNorvRecord r;
  r.headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r.headerTexts[CNorvRecord::kTextPreamp] = u"direct";  // compared ignoring case
  r.times[0] = 5000;
  r.times[1] = 6000;
  // Group 0 is another preamplifier; group 1 is the record's, newest entry first.
  PutEntry(r, 0, 0, 1, 9000, 0.05f);
  // The level is -20 * log10(value): 0.001 gives 60 dB and 0.01 gives 40 dB. With start 5000 and
  // stop 6000, the entry at 4000 is the one before, and 7000 is preferred to 8000 as the one after
  // because it is closer to the stop.
  PutEntry(r, 1, 0, 0, 8000, 0.1f);
  PutEntry(r, 1, 1, 0, 7000, 0.01f);
  PutEntry(r, 1, 2, 0, 0, 0.5f);  // not valid
  PutEntry(r, 1, 3, 0, 4000, 0.001f);
  int64_t t = 0;
  RecordCalibrationInfo before;
  r.GetPreCalibration(t, before);
  EXPECT_EQ(t, 4000);
  EXPECT_EQ(before.preampName, u"Direct");
  EXPECT_NEAR(before.level, 60.0f, 1e-4);
  EXPECT_EQ(before.source, 0.0f);
  EXPECT_FALSE(before.description.empty());
  RecordCalibrationInfo after;
  r.GetPostCalibration(t, after);
  EXPECT_EQ(t, 7000);
  EXPECT_NEAR(after.level, 40.0f, 1e-4);

  // Every valid entry after the stop: the oldest of them is still reported in full.
  r.times[1] = 3000;
  // A fresh info object, so that no field can pass by being left over from the earlier call.
  RecordCalibrationInfo late;
  r.GetPostCalibration(t, late);
  EXPECT_EQ(t, 4000);
  EXPECT_NEAR(late.level, 60.0f, 1e-4);
  EXPECT_FALSE(late.description.empty());
}

}  // namespace

namespace {

TEST(RecordFft, AccessorsReadTheFftDataWithTheRecordsWords) {
  CNorvRecord r;
  r.fftWords = {1, 0, 4, 2, 0, 0, 0};
  r.fft.Header().overallCount = 7;
  r.fft.Header().overloads = 2;
  // FFT values are stored as power, so the level is 10 * log10(value): 1e6 gives 60 dB, and 1000
  // in the maximum spectrum gives 30 dB.
  r.fft.Header().overallAverage = 1e6f;
  r.fft.AllocSpectra(4);
  r.fft.Header().lineCount = 4;
  for (int i = 0; i < 4; ++i) {
    r.fft.AverageSpectrum()[i] = 100.0f;
    r.fft.MaxSpectrum()[i] = 1000.0f;
  }
  CString s;
  r.GetFftWindowName(s);
  EXPECT_EQ(s, u"Flat Top");
  r.GetFftStopModeName(s);
  EXPECT_EQ(s, u"Timed Stop");
  EXPECT_EQ(r.GetFftStopMode(), 2);
  EXPECT_EQ(r.GetFftSpanHz(), 20000u);
  EXPECT_EQ(r.GetFftLines(), 400u);
  EXPECT_EQ(r.GetFftOverallCount(), 7);
  EXPECT_EQ(r.GetFftOverloadCount(), 2);
  EXPECT_EQ(r.GetFftSpectrumSize(), 4);
  EXPECT_NEAR(r.GetFftOverallAverage(true), 60.0f, 1e-4);
  EXPECT_NEAR(r.GetFftValue(1, 3, true), 30.0f, 1e-4);
  EXPECT_EQ(r.GetFftValue(0, 4, true), kMissingLevel);
}

}  // namespace
