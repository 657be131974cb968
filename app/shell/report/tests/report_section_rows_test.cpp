// The settings, spectra, environment, calibration, FFT and RT-60 sections: their captured rows
// for record fixtures, the lines their counts give against the lines they draw, values past
// their limits as "---", band labels with the user's separator, and the colours of the FFT
// "n/a" and of the RT-60 quality cells read back from the pixels.
#include <algorithm>
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include <QRegularExpression>

#include "records/record/record_environment.h"
#include "shell/report/tests/report_fixtures.h"

using namespace shell;
using namespace reportfixtures;

namespace {

using ReportSectionRowsTest = ReportFixtureTest;

std::unique_ptr<CNorvRecord> WeatherRecord(int kind) {
  auto r = BaseRecord(u"Q47 NORV", u"1.6", 0x200);
  r->SettingsWord(15) = kind;
  CIntervalInfo::Weather w{};
  w.windAverage = 12345.0f;  // past the limit
  w.windGust = 7.25f;
  w.windMinimum = 1.0f;
  w.directionCounters[0] = 3;
  w.directionCounters[2] = 1;
  w.gustDirection = 90.0f;
  w.temperature[0] = 20.0f;
  w.temperature[1] = 25.0f;
  w.temperature[2] = 15.0f;
  w.humidity[0] = 50.0f;
  w.barometer[0] = 1013.25f;
  w.rain[2] = 30.0f;
  std::memcpy(r->overallExtra.data(), &w, sizeof w);
  r->headerTexts2 = {u"mph", u"C", u"Air Temp", u"%", u"Humidity"};  // wind unit, inputs 1 and 2
  return r;
}

// A value wider than its cell (a date in a narrow window) runs on over a unit column holding
// only a blank, whole; beside a real unit it stays in its own cell.
TEST_F(ReportSectionRowsTest, AWideValueTakesTheRoomOfABlankUnitButNotOfARealOne) {
  const QString date = "Tuesday, 2023 November 14 22:13:20";
  const auto rightmostInk = [](const QImage& image, int from, int to) {
    int right = -1;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 128) right = x;
    return right;
  };
  for (const QString& unit : {QString(" "), QString("dB")}) {
    Surface s(420, 60);
    const shell::ReportColumns cols = shell::ReportColumns::ForScreen(s.image.width());
    const int width = QFontMetrics(platform::ReportFont(9), &s.image).horizontalAdvance(date);
    ASSERT_GT(width, cols.valueEnd - cols.valueStart);        // wider than its cell
    ASSERT_LT(width, cols.rightEdge - cols.valueStart - 4);   // but not than the room to the edge
    shell::ReportRows rows(s.canvas, cols, {});
    rows.DrawLabelValueRow(0, "Start Time", date, &unit);
    s.painter.end();
    if (unit == " ") {
      // Left-aligned from the value column's start, its last character inked.
      EXPECT_NEAR(rightmostInk(s.image, cols.valueStart, s.image.width()), cols.valueStart + width, 3);
    } else {
      EXPECT_EQ(rightmostInk(s.image, cols.valueEnd, cols.unitStart), -1) << "ink between the value and its unit";
    }
  }
}

TEST_F(ReportSectionRowsTest, WeatherByStationKind) {
  struct Case {
    int kind;
    int lines;
    std::vector<QString> rows;
  };
  const Case cases[] = {
      {1, 15, {"Avg Wind Speed\t---\tmph", "Gust Speed\t7.25\tmph", "Air Temp Max\t25.00\tC", "Windy Dir\tN\tNE\tE\tSE\tS\tSW\tW\tNW",
               "75.0\t0.0\t25.0\t0.0\t0.0\t0.0\t0.0\t0.0"}},
      {2, 24, {"Avg Wind Speed\t---\tkm/h", "Avg Temp\t20.00\t°C", "Barometer Avg\t1013.25\thPa",
               "Rain Duration\t30.00\ts", "Hail Duration\t0.00\ts"}},
      {0, 0, {}},
  };
  for (const Case& k : cases) {
    auto r = WeatherRecord(k.kind);
    ReportState state;
    const Drawn d = DrawSection(*r, state, 8);
    EXPECT_EQ(d.advanced, k.lines) << k.kind;
    EXPECT_EQ(d.count, k.lines) << k.kind;
    for (const QString& row : k.rows) EXPECT_TRUE(d.rows.contains(row)) << k.kind << " " << row.toStdString() << "\n"
                                                                        << d.rows.join('\n').toStdString();
  }
  // A Vyx record never shows weather.
  auto vyx = WeatherRecord(2);
  vyx->headerTexts[CNorvRecord::kTextModel] = u"Vyx";
  ReportState state;
  EXPECT_EQ(DrawSection(*vyx, state, 8).advanced, 0);
}

// A gust direction the station did not measure (a magnitude of 10000 or more) shows "---" as
// the missing wind speed above it does, in every direction mode; a measured north reads N.
TEST_F(ReportSectionRowsTest, UnmeasuredGustDirectionIsMissingInEveryMode) {
  struct Case {
    int mode;
    float degrees;
    const char* row;
  } cases[] = {
      {0, 99999.0f, "Gust Dir\t---"},  {0, 10000.0f, "Gust Dir\t---"}, {1, 99999.0f, "Gust Dir\t---"},
      {2, -12000.0f, "Gust Dir\t---"}, {3, 99999.0f, "Gust Dir\t---"}, {0, 0.0f, "Gust Dir\tN"},
      {1, 9999.0f, "Gust Dir\t9999.00\u00B0"},
  };
  for (const Case& k : cases) {
    auto r = WeatherRecord(1);
    r->headerWords[CNorvRecord::kHeaderWordWindDirection] = k.mode;
    CIntervalInfo::Weather w{};
    std::memcpy(&w, r->overallExtra.data(), sizeof w);
    w.gustDirection = k.degrees;
    std::memcpy(r->overallExtra.data(), &w, sizeof w);
    ReportState state;
    const Drawn d = DrawSection(*r, state, 8);
    EXPECT_TRUE(d.rows.contains("Avg Wind Speed\t---\tmph"));
    EXPECT_TRUE(d.rows.contains(QString::fromUtf8(k.row)))
        << k.mode << " " << k.degrees << "\n" << d.rows.join('\n').toStdString();
  }
}

TEST_F(ReportSectionRowsTest, PreampSensorsInTheRecordsUnitsAndMissingValues) {
  auto r = BaseRecord(u"Q47 NORV", u"1.6");
  r->headerWords[CNorvRecord::kHeaderWordPreampCode] = 5503;
  PutI(r->overallBlock.data(), 42);
  PutF(r->overallBlock.data() + 4, 1000.0f);  // temperature maximum: missing
  PutF(r->overallBlock.data() + 8, 20.0f);
  PutF(r->overallBlock.data() + 12, 55.5f);
  ReportState state;
  Drawn d = DrawSection(*r, state, 9);
  EXPECT_EQ(d.advanced, 10);
  EXPECT_EQ(d.count, 10);
  for (const char* row : {"KLP5503", "Serial Number\t00042", "Temperature Max\t--- °C", "Temperature Min\t20.0 °C",
                          "Relative Humidity Max\t55.5 %RH"})
    EXPECT_TRUE(d.rows.contains(QString::fromUtf8(row))) << row << "\n" << d.rows.join('\n').toStdString();
  r->SettingsWord(13) = 1;  // imperial
  d = DrawSection(*r, state, 9);
  EXPECT_TRUE(d.rows.contains(QString::fromUtf8("Temperature Min\t68.0 °F")));
  EXPECT_TRUE(d.rows.contains(QString::fromUtf8("Temperature Max\t--- °F")));
  // The type code a translated record carries names the sensor too.
  r->headerWords[CNorvRecord::kHeaderWordPreampCode] = 4;
  EXPECT_TRUE(DrawSection(*r, state, 9).rows.contains("918C40"));
  // With another preamplifier (a KLP5500) or before firmware 1.6: nothing.
  r->headerWords[CNorvRecord::kHeaderWordPreampCode] = 5;
  EXPECT_EQ(DrawSection(*r, state, 9).advanced, 0);
  r->headerWords[CNorvRecord::kHeaderWordPreampCode] = 4;
  r->headerTexts[CNorvRecord::kTextFirmware] = u"1.5";
  EXPECT_EQ(DrawSection(*r, state, 9).advanced, 0);
}

void PutCalEntry(uint8_t* at, int32_t preamp, uint32_t time, float value) {
  PutI(at, preamp);
  std::memcpy(at + 4, &time, 4);
  PutF(at + 8, value);
}

TEST_F(ReportSectionRowsTest, CalibrationHistoriesListOnlyValidEntries) {
  auto r = BaseRecord();
  ReportState state;
  EXPECT_EQ(DrawSection(*r, state, 10).advanced, 0) << "all 55 entries empty: no heading";
  EXPECT_EQ(DrawSection(*r, state, 11).advanced, 0);
  PutCalEntry(r->calHistory.data() + 160 * 3, 4, uint32_t(kStart), 0.05f);
  PutCalEntry(r->calHistory.data() + 160 * 40, 4, uint32_t(kStart + 86400), 0.05f);
  PutCalEntry(r->calExtra.data() + 160 * 2, 4, uint32_t(kStart), 94.2f);
  PutF(r->calExtra.data() + 160 * 11 + 4 * 2, 94.0f);
  Drawn d = DrawSection(*r, state, 10);
  EXPECT_EQ(d.advanced, 3 + 2);
  EXPECT_EQ(d.count, 3 + 2);
  EXPECT_TRUE(d.rows.contains("Calibration History"));
  EXPECT_TRUE(d.rows.contains("Preamp\tDate\tdB re. 1V/Pa"));
  EXPECT_EQ(d.rows.filter(QRegularExpression("\\t14 Nov 2023 22:13:20\\t26\\.0$")).size(), 1) << d.rows.join('\n').toStdString();
  d = DrawSection(*r, state, 11);
  EXPECT_EQ(d.advanced, 4 + 1);
  EXPECT_EQ(d.count, 4 + 1);
  EXPECT_TRUE(d.rows.contains("Preamp\tDate\tdB\t+/-"));
  EXPECT_EQ(d.rows.filter(QRegularExpression("\\t94\\.2\\t0\\.2$")).size(), 1) << d.rows.join('\n').toStdString();
  // A check without its standard level: its level, and no difference from a 0 dB standard.
  PutCalEntry(r->calExtra.data() + 160 * 5, 4, uint32_t(kStart), 93.9f);
  d = DrawSection(*r, state, 11);
  EXPECT_EQ(d.rows.filter(QRegularExpression("\\t93\\.9\\t---$")).size(), 1) << d.rows.join('\n').toStdString();
  // A Vyx record from firmware 1.4 shows the calibration history but never the check history.
  r->headerTexts[CNorvRecord::kTextModel] = u"Vyx";
  r->headerTexts[CNorvRecord::kTextFirmware] = u"1.4";
  EXPECT_EQ(DrawSection(*r, state, 10).advanced, 5);
  EXPECT_EQ(DrawSection(*r, state, 11).advanced, 0);
}

TEST_F(ReportSectionRowsTest, SettingsAndSpectraFollowTheRecordsData) {
  auto r = BaseRecord(u"Q47 NORV", u"1.6", 0x40 | 0x2 | 0x1);
  r->SettingsWord(4) = 3;  // impulse
  r->tailWords[0] = 4;
  r->overallWords[5] = 1;  // range index
  PutF(r->blocks12[1].data(), 1e3f);  // under-range limit A: 30 dB
  const float level = -120.0f;
  std::memcpy(&r->spectralBlocks[0][12 + 4 * (3 * 2 + 1)], &level, 4);  // octave Leq band 2 missing
  // The exchange rate is the set's code as the record stores it (the dose section, drawn
  // first in a report, takes it from the record).
  r->doseSets[0].exchangeCode = 7;
  ReportState state;
  state.showDose[0] = 1;
  DrawSection(*r, state, 4);
  Drawn d = DrawSection(*r, state, 5);
  EXPECT_EQ(d.advanced, d.count);
  for (const char* row : {"Exchange Rate\t7\tdB", "Detector\tImpulse", "Microphone Correction\tFF:FF 7704/2",
                          "OBA Bandwidth\t1/1 and 1/3", "Gain\t+0\tdB", "Under Range Limit\t30.0\tdB",
                          "Integration Method\tLinear"})
    EXPECT_TRUE(d.rows.contains(row)) << row << "\n" << d.rows.join('\n').toStdString();
  EXPECT_EQ(d.advanced, 1 + 5 + 6 + 5 + 1 + 4 + 1);

  // Without dose results and spectra the section ends after the integration method; a Vyx
  // record has no gain line.
  auto plain = BaseRecord(u"Vyx", u"1.2");
  d = DrawSection(*plain, state, 5);
  EXPECT_EQ(d.advanced, 8);
  EXPECT_FALSE(d.rows.join('\n').contains("Exchange Rate"));
  auto vyx = BaseRecord(u"Vyx", u"1.2", 0x2);
  EXPECT_FALSE(DrawSection(*vyx, state, 5).rows.join('\n').contains("Gain"));

  d = DrawSection(*r, state, 6);
  EXPECT_EQ(d.advanced, 6);
  EXPECT_TRUE(d.rows.contains("Freq. (Hz):\t8.0\t16.0\t31.5\t63.0\t125\t250\t500\t1k\t2k\t4k\t8k\t16k"))
      << d.rows.join('\n').toStdString();
  EXPECT_TRUE(d.rows.filter(QRegularExpression("^LAeq\\t0\\.0\\t0\\.0\\t --- \\t0\\.0")).size() == 1)
      << d.rows.join('\n').toStdString();
  EXPECT_TRUE(d.rows.filter(QRegularExpression("^LAImax\\t")).size() == 1);
  d = DrawSection(*r, state, 7);
  EXPECT_EQ(d.advanced, 17);
  EXPECT_EQ(d.count, 17);
  EXPECT_EQ(d.rows.filter("Freq. (Hz):").size(), 3);
  // Three blocks of twelve bands.
  EXPECT_TRUE(d.rows.contains("Freq. (Hz):\t100\t125\t160\t200\t250\t315\t400\t500\t630\t800\t1k\t1.25k"));
  EXPECT_TRUE(d.rows.contains("Freq. (Hz):\t1.6k\t2k\t2.5k\t3.15k\t4k\t5k\t6.3k\t8k\t10k\t12.5k\t16k\t20k"))
      << d.rows.join('\n').toStdString();
}

TEST_F(ReportSectionRowsTest, BandLabelsTakeTheUsersDecimalSeparator) {
  // The locale and its decimal symbol.
  const struct {
    const char* locale;
    const char* point;
  } locales[] = {{"de_DE.UTF-8", ","}, {"fr_FR.UTF-8", ","}, {"de_CH.UTF-8", "."}, {"en_IN", "."}};
  const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
  for (const auto& l : locales) {
    SCOPED_TRACE(l.locale);
    if (!std::setlocale(LC_NUMERIC, l.locale)) {
      ADD_FAILURE() << l.locale << " is not generated (tools/install-deps --test)";
      continue;
    }
    auto r = BaseRecord(u"Q47 NORV", u"1.6", 0x3);
    ReportState state;
    const Drawn octave = DrawSection(*r, state, 6);
    const Drawn third = DrawSection(*r, state, 7);
    std::setlocale(LC_NUMERIC, keep.c_str());
    const QString p = QString::fromUtf8(l.point);
    const QString octaveRow = "Freq. (Hz):\t8" + p + "0\t16" + p + "0\t31" + p + "5\t63" + p + "0\t125\t250\t500\t1k\t2k\t4k\t8k\t16k";
    const QString thirdStart = "Freq. (Hz):\t6" + p + "3\t8" + p + "0\t10" + p + "0\t12" + p + "5\t";
    EXPECT_TRUE(octave.rows.contains(octaveRow)) << octave.rows.join('\n').toStdString();
    EXPECT_EQ(std::count_if(third.rows.begin(), third.rows.end(), [&](const QString& row) { return row.startsWith(thirdStart); }), 1)
        << third.rows.join('\n').toStdString();
  }
}

TEST_F(ReportSectionRowsTest, FftSettingsAndOverall) {
  const struct { unsigned span, lines; const char* text; } resolutions[] = {
      {20000, 6400, "3.125"}, {1000, 400, "2.5"}, {2000, 400, "5"}, {100, 0, "---"}};
  for (const auto& k : resolutions) EXPECT_EQ(FftResolutionText(k.span, k.lines, '.'), k.text);

  auto r = BaseRecord();
  r->recordType = CNorvRecord::kFft;
  r->fftWords = {0, 0, 0, 0, 0, 0, 0};  // 20 kHz, 6400 lines, manual stop
  r->headerWords[CNorvRecord::kHeaderWordObaRange] = 1;  // low range
  const float overload = 1e12f;                           // 120 dB
  std::memcpy(&r->overallWords[4], &overload, 4);
  r->SetResultF(20, 88.0f);
  r->times[2] = 0;  // the maximum has no time
  ReportState state;
  Surface s(1200, 1200);
  // Plain glyphs, so the colour of a text is the colour of its pixels.
  QFont font = s.canvas.Font();
  font.setStyleStrategy(QFont::NoAntialias);
  s.canvas.SetFont(font);
  s.painter.setRenderHint(QPainter::TextAntialiasing, false);
  Drawn d = DrawSection(*r, state, 1, &s);
  EXPECT_EQ(d.advanced, 14);
  EXPECT_EQ(d.count, 14);
  for (const char* row : {"FFT Resolution\t3.125\tHz", "FFT Count\tn/a", "FFT Time\tn/a", "FFT Range\tLow", "Gain\t+ 0\tdB"})
    EXPECT_TRUE(d.rows.contains(row)) << row << "\n" << d.rows.join('\n').toStdString();
  // "n/a" is grey: the glyph pixels of its row are RGB(128, 128, 128), the others black.
  const int lineHeight = ReportRows(s.canvas, ReportColumns::ForScreen(1200), {}).LineHeight();
  auto hasColour = [&](int line, QRgb colour) {
    for (int y = line * lineHeight; y < (line + 1) * lineHeight; ++y)
      for (int x = 600; x < 1200; ++x)
        if (s.image.pixel(x, y) == colour) return true;
    return false;
  };
  const int countLine = 8;  // heading, preamp, span, lines, resolution, window, weighting, run mode
  EXPECT_TRUE(hasColour(countLine, qRgb(128, 128, 128)));
  EXPECT_FALSE(hasColour(countLine - 1, qRgb(128, 128, 128)));
  EXPECT_TRUE(hasColour(countLine - 1, qRgb(0, 0, 0)));

  // A timed stop shows both values in black.
  r->fftWords[3] = 2;
  r->headerWords[CNorvRecord::kHeaderWordCounts] = 12;
  r->headerWords[CNorvRecord::kHeaderWordMeasurementTime] = 90;
  d = DrawSection(*r, state, 1);
  EXPECT_TRUE(d.rows.contains("FFT Count\t12"));
  EXPECT_TRUE(d.rows.contains("FFT Time\t00:01:30.0"));

  r->SetResultF(21, std::numeric_limits<float>::infinity());  // peak: no number
  d = DrawSection(*r, state, 2);
  EXPECT_TRUE(d.rows.contains("LApeak (max)\t---\tdB")) << d.rows.join('\n').toStdString();
  EXPECT_EQ(d.advanced, 13);
  EXPECT_EQ(d.count, 13);
  EXPECT_TRUE(d.rows.contains("Overload\t120.0\tdB"));
  EXPECT_TRUE(d.rows.contains("FFT Overload\t87.0\tdB"));
  EXPECT_TRUE(d.rows.contains("LAmax\t88.0\tdB")) << "no time cell: " << d.rows.join('\n').toStdString();
  EXPECT_EQ(DrawSection(*r, state, 4).advanced, 0);
}

// An RT-60 record over `bandwidth` (1 octaves, 2 thirds) from label `low` to `high`.
std::unique_ptr<CNorvRecord> Rt60Record(int bandwidth, int low, int high, int method, int positions) {
  auto r = BaseRecord(u"Q47 NORV", u"1.6");
  r->recordType = CNorvRecord::kRt60;
  r->rt60Words[8] = bandwidth;
  r->rt60Words[1] = low;
  r->rt60Words[2] = high;
  r->rt60Words[5] = method;
  r->Rt60().setting3 = positions;
  for (int p = 0; p < positions; ++p) r->Rt60().SetPositionDecayCount(unsigned(p), uint8_t(p + 1));
  return r;
}

TEST_F(ReportSectionRowsTest, Rt60ResultsBandsColumnsAndGrade) {
  auto r = Rt60Record(1, 15, 30, 1, 14);  // octaves 125 Hz .. 4 kHz
  EXPECT_EQ(Rt60BandRows(*r), (std::vector<int>{4, 5, 6, 7, 8, 9}));
  struct Columns { int choice; bool extra; size_t count; };
  for (const Columns& k : {Columns{0, false, 16}, Columns{1, false, 10}, Columns{2, false, 10}, Columns{1, true, 11}}) {
    const std::vector<int> columns = Rt60Columns(k.choice, k.extra);
    EXPECT_EQ(columns.size(), k.count);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), 15), k.extra ? 1 : 0);
  }

  ReportState state;
  state.rt60Choice = 1;
  Surface s(1200, 1600);
  Drawn d = DrawSection(*r, state, 1, &s);
  EXPECT_EQ(d.advanced, d.count);
  EXPECT_EQ(d.advanced, 3 + 6 + 17);
  EXPECT_EQ(d.rows.filter(QRegularExpression("^(125|250|500|1000|2000|4000) Hz\\t")).size(), 6)
      << d.rows.join('\n').toStdString();
  EXPECT_TRUE(d.rows.filter(QRegularExpression("^RT60 - T20  Ensemble of \\d+ Decays$")).size() == 1);
  EXPECT_TRUE(d.rows.contains("Total Positions\t14"));
  EXPECT_TRUE(d.rows.contains("Position\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12")) << d.rows.join('\n').toStdString();
  EXPECT_TRUE(d.rows.contains("Decays\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12"));

  // Pixels: the header row is light grey, a wide value cell carries the colour of its quality.
  ReportRows rows(s.canvas, ReportColumns::ForScreen(1200), {});
  const int lh = rows.LineHeight();
  const int headerY = 1 * lh + lh / 2;
  EXPECT_EQ(s.image.pixel(rows.Columns().rightEdge - 2, headerY), qRgb(211, 211, 211));
  const int quality = r->GetRt60ValueQuality(5, 4, r->Rt60Method());
  const QRgb expected = quality > 0 ? qRgb(144, 238, 144) : quality == 0 ? qRgb(255, 255, 224) : qRgb(255, 169, 180);
  // The first wide column (kind 5) of the first band line, just right of its left frame.
  const int width = rows.Columns().rightEdge - rows.Columns().labelStart;
  const int wide = int(width * 0.56 / 5);
  const int left = rows.Columns().rightEdge - 5 * wide;
  EXPECT_EQ(s.image.pixel(left + 3, 2 * lh + 2), expected);
  EXPECT_EQ(s.image.pixel(left, 2 * lh + lh / 2), qRgb(0, 0, 0)) << "framed in black";

  // Choice 0 draws sixteen columns; a record of firmware 9.9 one more.
  state.rt60Choice = 0;
  Surface wide16(1200, 1600);
  DrawSection(*r, state, 1, &wide16);
  EXPECT_FALSE(state.rt60ExtraColumn);
  const auto cellsOnLine = [&](const Surface& surface, int line) {
    return std::count_if(surface.canvas.Texts().begin(), surface.canvas.Texts().end(),
                         [&](const auto& t) { return t.y == line * lh; });
  };
  EXPECT_EQ(cellsOnLine(wide16, 2), 16) << "a band line of sixteen cells";
  EXPECT_EQ(cellsOnLine(s, 2), 10);
  r->headerTexts[CNorvRecord::kTextFirmware] = u"9.9";
  Surface extra(1200, 1600);
  DrawSection(*r, state, 1, &extra);
  EXPECT_TRUE(state.rt60ExtraColumn);
  EXPECT_EQ(cellsOnLine(extra, 2), 17);
  // Choices past 2 draw no results.
  state.rt60Choice = 3;
  EXPECT_EQ(DrawSection(*r, state, 1).advanced, 0);
}

TEST_F(ReportSectionRowsTest, Rt60NotApplicableGradeLeavesRequiredEmpty) {
  auto r = Rt60Record(2, 14, 31, 0, 3);  // third octaves, impulse method
  ReportState state;
  const Drawn d = DrawSection(*r, state, 1);
  EXPECT_TRUE(d.rows.contains("Estimated Grade\tNot Applicable")) << d.rows.join('\n').toStdString();
  EXPECT_TRUE(d.rows.contains("   Required")) << d.rows.join('\n').toStdString();
  EXPECT_EQ(d.rows.filter(QRegularExpression("^   Required$")).size(), 2) << "positions and decays empty";
  EXPECT_EQ(d.advanced, d.count);
}

TEST_F(ReportSectionRowsTest, Rt60ObaAndSettingsTakeTheirLines) {
  struct Case { int bandwidth; int flags; const char16_t* model; int oba; int settings; };
  const Case cases[] = {{1, 0x2, u"Q47 NORV", 9, 13}, {2, 0x1, u"Q47 NORV", 17, 13}, {3, 0, u"Vyx", 17, 9},
                        {2, 0x1, u"Vyx", 17, 12}};
  for (const Case& k : cases) {
    auto r = Rt60Record(k.bandwidth, 14, 31, 1, 1);
    r->headerTexts[CNorvRecord::kTextModel] = k.model;
    r->SettingsWord(1) = k.flags;
    ReportState state;
    // The record's overloads, never the sound-level band analyser's counters.
    r->overallWords[0] = 4;
    r->overallWords[2] = 9;
    const Drawn oba = DrawSection(*r, state, 2);
    EXPECT_TRUE(oba.rows.contains("# OBA Overloads\t4")) << oba.rows.join('\n').toStdString();
    EXPECT_EQ(oba.advanced, k.oba);
    EXPECT_EQ(oba.count, k.oba);
    const Drawn settings = DrawSection(*r, state, 4);
    EXPECT_EQ(settings.advanced, k.settings);
    EXPECT_EQ(settings.count, k.settings);
    EXPECT_TRUE(settings.rows.contains("Trigger Method\tInterrupted"));
  }
}

TEST_F(ReportSectionRowsTest, FullReportsCountWhatTheyDraw) {
  // Every record type: the line total equals the lines all sections advance.
  std::vector<std::unique_ptr<CNorvRecord>> records;
  records.push_back(WeatherRecord(2));
  records.back()->SettingsWord(1) |= 0x43;
  records.push_back(Rt60Record(1, 15, 30, 1, 14));
  auto fft = BaseRecord();
  fft->recordType = CNorvRecord::kFft;
  PutCalEntry(fft->calHistory.data(), 4, uint32_t(kStart), 0.05f);
  records.push_back(std::move(fft));
  for (const auto& r : records) {
    ReportState state;
    Surface s(1200, 200);
    ReportRows rows(s.canvas, ReportColumns::ForScreen(1200), {});
    ReportContext c{rows, *r, state};
    state.RefreshNames(*r);
    const ReportHeights h = CountReportLines(c);
    int line = 0;
    const auto& sections = ReportSectionsOf(r->recordType);
    for (size_t i = 0; i < sections.size(); ++i) {
      const int before = line;
      if (sections[i].draw) sections[i].draw(c, line);
      EXPECT_EQ(line - before, h.section[i]) << "type " << r->recordType << " section " << i;
    }
    EXPECT_EQ(line, h.total);
  }
}

}  // namespace
