// What a sound-level record says about itself, read in every view a user reads it in: the
// report and its print (pdftotext), the CSV, the TAB text and the workbook (openpyxl), under
// TZ=UTC / C and TZ=Europe/Berlin / de_DE.UTF-8. One archive holds measurements of each model
// (the family name in the "Model" row), serial numbers of fewer than five digits, a position
// south and west of the zero meridian with its altitude in metres and one in feet, a position
// block whose receiver never had a valid fix (no position rows: the rows behind them move up),
// starts and stops across midnight, in the hour Berlin skips and over the night it turns back,
// runs of more than a day (the day count in front of the clock), a run with a pause (the
// duration is run time and pause together), calibrations before the start and after the stop
// taken from the calibration history the instrument keeps (their difference as the deviation),
// none at all ("None", "---"), and the settings no other road reads: the microphone
// corrections "FF:FF 7704/2" and "FF:90 7704/2", a correction code the program does not know,
// each detector with both integration methods and the band analyser's range, bandwidth and
// maximum-spectrum choices. With the profile's "PrintCalHist" at 0 no view shows a calibration
// row. Every text is worked out here from the values the files store, never by the program.
//
// A record downloaded from an instrument keeps no pause and no word saying that its position
// is valid: both come from the archive that holds the record. The archive here is written
// from the instrument's files with those two words set as an archive keeps them.
#include <QMdiSubWindow>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "platform/registry.h"
#include "records/instrument/block_field.h"
#include "records/instrument/preferences_block.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/report/report_view.h"
#include "translator/core/data_file_layout.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

// A position as the instrument's receiver stores it: degrees and minutes of latitude and
// longitude (south and west negative in the degrees), altitude in metres, the count of fixes.
struct SettingsViewsPosition {
  int32_t latDeg = 0;
  float latMin = 0;
  int32_t lonDeg = 0;
  float lonMin = 0;
  float altitude = 0;
  int32_t fixes = 0;
};

// Calibration-history entries of the preamplifier the measurement used: time (seconds after
// the start, negative before it, or after the stop when `afterStop`) and sensitivity (V/Pa),
// newest first as the instrument keeps them.
struct SettingsViewsCalEntry {
  bool afterStop;
  int32_t seconds;
  float sensitivity;
};

struct SettingsViewsCase {
  const char* name = "";
  const char* model = "";   // the information header's model text
  const char* serial = "";  // the serial number's digits as the instrument writes them
  fixtures::SpectraSetup setup;
  uint32_t start = 0;       // the instrument's clock at the start
  uint32_t runTenths = 0;   // the run time in tenths of a second; 0: the measurement's 60 s
  uint32_t pauseSeconds = 0;
  bool positionBlock = false;
  int32_t positionValid = 0;
  SettingsViewsPosition position;
  int32_t unitSystem = 0;  // the preferences' unit conversion: 0 metric, 1 imperial
  std::vector<SettingsViewsCalEntry> history;
};

SettingsViewsCase NewSettingsViewsCase(const char* name, const char* model, const char* serial, uint32_t start) {
  SettingsViewsCase c;
  c.name = name;
  c.model = model;
  c.serial = serial;
  c.start = start;
  return c;
}

constexpr int32_t kSettingsViewsPreamp = 1;  // the preamplifier code of every measurement

std::vector<SettingsViewsCase> SettingsViewsCases() {
  std::vector<SettingsViewsCase> cases;
  {
    // South and west, metres (a fix at the shore a little below the sea's level, as a
    // receiver reads it); a Q47 of a three-digit serial, run over midnight with a pause;
    // octaves at Bin Max, the slow detector, linear integration.
    SettingsViewsCase c = NewSettingsViewsCase("southwest", "Q47", "512", fixtures::ClockReading(2026, 6, 30, 23, 59, 30));
    c.pauseSeconds = 45;
    c.positionBlock = true;
    c.positionValid = 1;
    c.position = {-33, 2.123f, -71, 37.987f, -3.4f, 9};
    fixtures::SpectraSetup& s = c.setup;
    s.bandBits = 0x2;
    s.bandWidth = 1;
    s.detector = 2;
    s.integration = 0;
    s.obaRange = 0;
    s.spectraMax = 1;
    s.micCorrection = 4;
    cases.push_back(c);
  }
  {
    // Feet on a Vyx of four digits, started in the hour Berlin skips; both band options with
    // third octaves chosen, in the low range at Lmax, impulse detector, exponential
    // integration, a correction code the program does not know; calibrated before and after
    // from the calibration history.
    SettingsViewsCase c = NewSettingsViewsCase("feet", "Vyx", "9876", fixtures::ClockReading(2026, 3, 29, 2, 10, 0));
    c.positionBlock = true;
    c.positionValid = 1;
    c.position = {40, 44.918f, -73, 59.123f, 15.2f, 4};
    c.unitSystem = 1;
    fixtures::SpectraSetup& s = c.setup;
    s.bandBits = 0x3;
    s.bandWidth = 2;
    s.detector = 0;
    s.integration = 1;
    s.obaRange = 1;
    s.spectraMax = 0;
    s.micCorrection = 6;
    c.history = {{true, 7200, 0.0490f}, {true, 3600, 0.0488f}, {false, -3600, 0.0500f}, {false, -86400, 0.0510f}};
    cases.push_back(c);
  }
  {
    // A receiver without a valid fix; a Vyx SE of two digits, two days and more over the night
    // Berlin turns its clocks back; both band options with the band analyser off, the fast
    // detector.
    SettingsViewsCase c = NewSettingsViewsCase("nofix", "Vyx SE", "47", fixtures::ClockReading(2026, 10, 24, 23, 0, 0));
    c.runTenths = (2 * 86400 + 3661) * 10 + 5;
    c.positionBlock = true;
    c.positionValid = 0;
    c.position = {52, 31.5f, 13, 24.25f, 34.0f, 3};  // fixes, but none valid
    fixtures::SpectraSetup& s = c.setup;
    s.bandBits = 0x3;
    s.bandWidth = 0;
    s.detector = 1;
    s.integration = 1;
    s.micCorrection = 5;
    cases.push_back(c);
  }
  {
    // A day and more over New Year, no position at all; both band kinds, exponential
    // integration with the fast detector.
    SettingsViewsCase c = NewSettingsViewsCase("day", "Q47", "4700123", fixtures::ClockReading(2026, 12, 31, 12, 0, 0));
    c.runTenths = 900615;  // 1 Day 01:01:01.5
    fixtures::SpectraSetup& s = c.setup;
    s.bandBits = 0x3;
    s.bandWidth = 3;
    s.detector = 1;
    s.integration = 1;
    s.spectraMax = 0;
    s.micCorrection = 4;
    cases.push_back(c);
  }
  for (SettingsViewsCase& c : cases) c.setup.preampCode = kSettingsViewsPreamp;
  return cases;
}

// The run time and the clock's stop of a case.
double SettingsViewsRun(const SettingsViewsCase& c) { return c.runTenths ? c.runTenths / 10.0 : 60.0; }
int64_t SettingsViewsStop(const SettingsViewsCase& c) {
  return int64_t(c.start) + int64_t(std::ceil(SettingsViewsRun(c))) + c.pauseSeconds;
}
int64_t SettingsViewsCalTime(const SettingsViewsCase& c, const SettingsViewsCalEntry& e) {
  return (e.afterStop ? SettingsViewsStop(c) : int64_t(c.start)) + e.seconds;
}

// The instrument's file of a case: the band analyser's measurement with its position block
// (the option mask announcing it), its unit system, its calibration history and, for a run
// longer than its minute, the run time and stop the instrument stored (the time history then
// off: no samples).
Bytes SettingsViewsFile(const SettingsViewsCase& c) {
  namespace P = norv::preferences_block;
  namespace B = norv::blocks;
  namespace R = norv::layout::results;
  fixtures::Measurement m;
  m.model = c.model;
  m.serial = c.serial;
  m.identifier = std::string("SET_") + c.name;
  m.startTime = c.start;
  Bytes file = fixtures::SpectraDataFile(m, c.setup);
  if (c.runTenths) file = fixtures::WithoutBlocks(file, 15);
  fixtures::EditBlocks(file, 1, [&](Bytes& p) {
    if (c.positionBlock) B::PutInt(p, P::OptionMask, B::GetInt(p, P::OptionMask) | 0x800);
    B::PutInt(p, P::UnitConv, c.unitSystem);
  });
  fixtures::EditBlocks(file, 4, [&](Bytes& p) {
    if (c.runTenths) fixtures::PokeF32(p, R::kDurationTenths, float(c.runTenths));
    fixtures::PokeU32(p, R::kStopTime, uint32_t(SettingsViewsStop(c)));
  });
  std::vector<Bytes> parts{file};
  if (c.positionBlock) {
    const SettingsViewsPosition& p = c.position;
    fixtures::ByteWriter w;
    w.i32(p.latDeg).f32(p.latMin).i32(p.lonDeg).f32(p.lonMin).f32(p.altitude).i32(0).i32(p.fixes).u16(0).zeros(2);
    parts.push_back(fixtures::Block(21, 1, w.take()));
  }
  if (!c.history.empty()) {
    Bytes history(55 * 160, 0);
    for (size_t i = 0; i < c.history.size(); ++i) {
      fixtures::PokeU32(history, i * 160, uint32_t(kSettingsViewsPreamp));
      fixtures::PokeU32(history, i * 160 + 4, uint32_t(SettingsViewsCalTime(c, c.history[i])));
      fixtures::PokeF32(history, i * 160 + 8, c.history[i].sensitivity);
    }
    parts.push_back(fixtures::Block(26, 1, history));
  }
  return fixtures::Join(parts);
}

class RecordSettingsViews : public ZoneLocaleExportFixture {
 protected:
  // The archive of these cases, one record each: the instrument's files as the program reads
  // them, with the pause and the position's valid word the archive keeps beside them.
  QString WriteCasesArchive(const QString& name, const std::vector<SettingsViewsCase>& cases) {
    std::vector<Bytes> files;
    for (const SettingsViewsCase& c : cases) files.push_back(SettingsViewsFile(c));
    return WriteArchive(name, files, [&](int n, CNorvRecord& record) {
      record.SetResultF(18, float(cases[size_t(n)].pauseSeconds));
      record.SetResultI(42, cases[size_t(n)].positionValid);
    });
  }
  RecordViews Read(int index, const QString& name) {
    View()->SelectRecord(View()->RecordList()->GetRecordAt(index)->recordNumber);
    Settle();
    return ReadShownRecord(name);
  }
  // A number with `decimals` in the user's decimal symbol.
  QString Dec(double v, int decimals) const {
    QString s = QString::number(v, 'f', decimals);
    if (Comma()) s.replace('.', ',');
    return s;
  }
  // A duration as the views write it: hours, minutes and seconds with one decimal, the day
  // count in front from a day on.
  QString Duration(double seconds) const {
    const int64_t days = int64_t(seconds / 86400.0);
    const double rest = seconds - double(days) * 86400.0;
    const int hours = int(rest / 3600.0), minutes = int((rest - hours * 3600.0) / 60.0);
    const double secs = rest - hours * 3600.0 - minutes * 60.0;
    QString clock = QString("%1:%2:%3").arg(hours, 2, 10, QChar('0')).arg(minutes, 2, 10, QChar('0')).arg(Dec(secs, 1), 4, QChar('0'));
    if (days == 0) return clock;
    return QString("%1 %2 %3").arg(days).arg(days == 1 ? "Day" : "Days").arg(clock);
  }
};

// The lines of a text view that carry something, in order.
QStringList SettingsViewsLines(const QString& text) {
  QStringList lines;
  for (QString line : text.split('\n')) {
    line.remove('\r');
    if (!line.trimmed().isEmpty()) lines << line;
  }
  return lines;
}

// The first field of the line after the one whose first field is `label`, blank lines skipped.
QString SettingsViewsNextLabel(const QString& text, Kind k, bool comma, const QString& label) {
  const QStringList lines = SettingsViewsLines(text);
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (Fields(lines[i], k, comma).value(0) == label) return Fields(lines[i + 1], k, comma).value(0);
  return "(no line " + label + ")";
}

// A workbook duration cell read back: a time of day for less than a day (h:mm:ss, the
// seconds perhaps with a fraction), else the text; as seconds with one decimal.
QString SettingsViewsCellSeconds(const QString& cell) {
  const QStringList parts = cell.mid(cell.lastIndexOf(' ') + 1).split(':');
  if (parts.size() != 3) return "(not a time: " + cell + ")";
  return QString::number(parts[0].toInt() * 3600.0 + parts[1].toInt() * 60.0 + parts[2].toDouble(), 'f', 1);
}

TEST_P(RecordSettingsViews, WhatARecordSaysAboutItselfInEveryView) {
  const std::vector<SettingsViewsCase> cases = SettingsViewsCases();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteCasesArchive("settings.norvdl", cases)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(cases.size()));
  const bool comma = Comma();
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};
  const char* const detectors[3] = {"Impulse", "Fast", "Slow"};
  const char* const corrections[6] = {"Off", "RI:FF", "FF:RI", "FF:RI 7704/2", "FF:FF 7704/2", "FF:90 7704/2"};
  const char* const bandwidths[4] = {"None", "1/1 Octave", "1/3 Octave", "1/1 and 1/3"};

  for (size_t index = 0; index < cases.size(); ++index) {
    const SettingsViewsCase& c = cases[index];
    SCOPED_TRACE(c.name);
    const fixtures::SpectraSetup& s = c.setup;
    const RecordViews v = Read(int(index), QString("set-") + c.name);
    auto where = [&](Kind k, const QString& what) { return std::string(c.name) + " " + Name(k) + " " + what.toStdString(); };

    // ---- Serial number and model.
    const int serial = QString(c.serial).toInt();
    for (Kind k : all) {
      const QString shown = Row(v.Of(k), k, comma, "Serial Number").value(1);
      // The workbook holds the number (under the format "0").
      EXPECT_EQ(shown, k == Kind::kXlsx ? QString::number(serial) : QString("%1").arg(serial, 5, 10, QChar('0')))
          << where(k, "Serial Number");
      const bool screen = k == Kind::kReport || k == Kind::kPdf;
      const QString model = QString(c.model) == "Vyx SE" ? (screen ? QString("Pellacord") : QString::fromUtf8("Pellacord™ Vyx"))
                            : QString(c.model) == "Vyx" ? QString::fromUtf8("Tidewell Vyx®")
                                                        : QString("Model Q47");
      EXPECT_EQ(Row(v.Of(k), k, comma, "Model").value(1), model) << where(k, "Model");
    }

    // ---- The position, when the receiver had a valid fix: degrees and minutes (three
    // decimals; two in the text files), the altitude in the unit system's unit.
    const bool shownPosition = c.positionBlock && c.positionValid != 0 && c.position.fixes > 0;
    const SettingsViewsPosition& p = c.position;
    const double altitude = c.unitSystem == 1 ? double(p.altitude) * 3.28084 : double(p.altitude);
    const QString unit = c.unitSystem == 1 ? "ft" : "m";
    for (Kind k : all) {
      const bool text = k == Kind::kCsv || k == Kind::kTxt;
      const QStringList lat = Row(v.Of(k), k, comma, "Latitude"), lon = Row(v.Of(k), k, comma, "Longitude"),
                        alt = Row(v.Of(k), k, comma, "Altitude");
      if (!shownPosition) {
        EXPECT_TRUE(lat.isEmpty() && lon.isEmpty() && alt.isEmpty()) << where(k, "no position: ") << lat.join('|').toStdString();
        continue;
      }
      auto angle = [&](int32_t degrees, float minutes) {
        return text ? QString::fromUtf8("%1°%2'").arg(degrees).arg(Dec(double(minutes), 2))
                    : QString::fromUtf8("%1° %2'").arg(degrees).arg(Dec(double(minutes), 3));
      };
      EXPECT_EQ(lat.value(1), angle(p.latDeg, p.latMin)) << where(k, "Latitude");
      EXPECT_EQ(lon.value(1), angle(p.lonDeg, p.lonMin)) << where(k, "Longitude");
      if (text)
        EXPECT_EQ(alt.value(1), Dec(altitude, 1) + " " + unit) << where(k, "Altitude");
      else
        EXPECT_EQ(QStringList({ShownNumber(k, alt.value(1), 1, comma), alt.value(2)}), QStringList({WantedNumber(k, altitude, 1, comma), unit}))
            << where(k, "Altitude: ") << alt.join('|').toStdString();
    }
    // What follows the measurement description: the position rows, else at once the start
    // (the workbook's "Start" in row 14 or 11).
    const QString next = shownPosition ? "Latitude" : "Start";
    for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt})
      EXPECT_EQ(SettingsViewsNextLabel(v.Of(k), k, comma, "Measurement Description"),
                next == "Start" && (k == Kind::kReport || k == Kind::kPdf) ? QString("Start Time") : next)
          << where(k, "after the description");
    {
      const QStringList sheet = Section(v.xlsx, Kind::kXlsx, "Summary").split('\n');
      EXPECT_EQ(Fields(sheet.value(shownPosition ? 14 : 11), Kind::kXlsx, comma).value(0), "Start") << where(Kind::kXlsx, "Start row");
    }

    // ---- Start and stop as the instrument's clock read them, whatever the zone.
    ExpectClockTime(v, comma, "Start", int64_t(c.start), c.name);
    ExpectClockTime(v, comma, "Stop", SettingsViewsStop(c), c.name);

    // ---- Duration (run and pause), run time and pause.
    const double run = SettingsViewsRun(c), pause = c.pauseSeconds;
    for (auto [label, seconds] : {std::pair{"Duration", run + pause}, {"Run Time", run}, {"Pause", pause}}) {
      for (Kind k : all) {
        const QString shown = Row(v.Of(k), k, comma, label).value(1);
        if (k == Kind::kXlsx && seconds < 86400)
          EXPECT_EQ(SettingsViewsCellSeconds(shown), QString::number(seconds, 'f', 1)) << where(k, label) << ": " << shown.toStdString();
        else
          EXPECT_EQ(shown, Duration(seconds)) << where(k, label);
      }
    }

    // ---- Calibrations: from the history, the newest before the start and the first after the
    // stop, their levels -20 lg of the sensitivity; none without a history.
    const SettingsViewsCalEntry* pre = nullptr;
    const SettingsViewsCalEntry* post = nullptr;
    for (const SettingsViewsCalEntry& e : c.history) {
      if (e.afterStop) post = &e;
      else if (!pre) pre = &e;
    }
    for (Kind k : all) {
      const bool screen = k == Kind::kReport || k == Kind::kPdf;
      for (auto [label, e] : {std::pair{"Pre Calibration", pre}, {"Post Calibration", post}}) {
        const QStringList f = Row(v.Of(k), k, comma, label);
        if (!e) {
          EXPECT_EQ(f.value(1), "None") << where(k, label);
          continue;
        }
        const int64_t t = SettingsViewsCalTime(c, *e);
        if (screen)
          EXPECT_TRUE(f.size() > 1 && f[1].endsWith(", " + Calendar(t, "%d %B %Y %H:%M:%S"))) << where(k, label) << ": " << f.join('|').toStdString();
        else if (k == Kind::kXlsx)
          EXPECT_EQ(f.value(1), Calendar(t, "%Y-%m-%d %H:%M:%S")) << where(k, label);
        else
          EXPECT_EQ(f.mid(1, 2), QStringList({Calendar(t, "%Y/%m/%d"), Calendar(t, "%H:%M:%S")})) << where(k, label);
      }
      QString deviation = "---";
      if (pre && post) {
        deviation = Dec(20.0 * std::log10(double(pre->sensitivity) / double(post->sensitivity)), 2);
        if (k != Kind::kCsv && k != Kind::kTxt) deviation += " dB";  // the text summaries write the number alone
      }
      EXPECT_EQ(Row(v.Of(k), k, comma, "Calibration Deviation").value(1), deviation) << where(k, "Calibration Deviation");
    }

    // ---- The settings.
    const bool bands = (s.bandBits & 3) != 0;
    const int bandCode = ((s.bandBits & 2) && (s.bandWidth & 1) ? 1 : 0) | ((s.bandBits & 1) && (s.bandWidth & 2) ? 2 : 0);
    const std::pair<QString, QString> settings[] = {
        {"Detector", detectors[s.detector]},
        {"Microphone Correction", s.micCorrection >= 0 && s.micCorrection < 6 ? corrections[s.micCorrection] : "N/A"},
        {"Integration Method", s.integration ? "Exponential" : "Linear"}};
    const std::pair<QString, QString> oba[] = {{"OBA Range", s.obaRange ? "Low" : "Normal"},
                                               {"OBA Bandwidth", bandwidths[bandCode]},
                                               {"OBA Max Spectrum", s.spectraMax ? "Bin Max" : "At Lmax"}};
    for (Kind k : all) {
      for (const auto& [label, value] : settings) EXPECT_EQ(Row(v.Of(k), k, comma, label).value(1), value) << where(k, label);
      for (const auto& [label, value] : oba) {
        const QStringList f = Row(v.Of(k), k, comma, label);
        if (bands)
          EXPECT_EQ(f.value(1), value) << where(k, label);
        else
          EXPECT_TRUE(f.isEmpty()) << where(k, label) << ": " << f.join('|').toStdString();
      }
    }
  }
}

// With the profile's "PrintCalHist" at 0 no view shows the calibration rows, and what follows
// the times follows them at once: the settings in the files (after the workbook's one blank
// row), the note in the report.
TEST_P(RecordSettingsViews, NoCalibrationRowsWhenTheProfileSaysSo) {
  std::vector<SettingsViewsCase> cases = SettingsViewsCases();
  cases.erase(cases.begin());  // the one with calibrations first
  cases.resize(1);
  ASSERT_TRUE(platform::Profile::WriteInt("Settings", "PrintCalHist", 0));
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteCasesArchive("no-cal.norvdl", cases)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  const bool comma = Comma();
  const RecordViews v = Read(0, "no-cal");
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};
  for (Kind k : all) {
    for (const char* label : {"Pre Calibration", "Post Calibration", "Calibration Deviation"})
      EXPECT_TRUE(Row(v.Of(k), k, comma, label).isEmpty()) << Name(k) << " " << label;
    const QString pause = Row(v.Of(k), k, comma, "Pause").value(1);
    EXPECT_EQ(k == Kind::kXlsx ? SettingsViewsCellSeconds(pause) : pause, k == Kind::kXlsx ? QString("0.0") : Duration(0)) << Name(k);
  }
  EXPECT_EQ(SettingsViewsNextLabel(v.report, Kind::kReport, comma, "Pause"), "Note");
  EXPECT_EQ(SettingsViewsNextLabel(v.pdf, Kind::kPdf, comma, "Pause"), "Note");
  for (Kind k : {Kind::kCsv, Kind::kTxt}) {
    // The text files: "Overall Settings" on the line right after "Pause".
    const QStringList lines = v.Of(k).split('\n');
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (Fields(QString(lines[i]).remove('\r'), k, comma).value(0) == "Pause") at = i;
    ASSERT_GE(at, 0) << Name(k);
    EXPECT_EQ(QString(lines.value(at + 1)).remove('\r').trimmed(), "Overall Settings") << Name(k);
  }
  const QStringList sheet = Section(v.xlsx, Kind::kXlsx, "Summary").split('\n');
  // Rows 14 to 18 the times (behind the position rows), one blank row, the settings.
  EXPECT_EQ(Fields(sheet.value(18), Kind::kXlsx, comma).value(0), "Pause");
  EXPECT_TRUE(sheet.value(19).trimmed().isEmpty()) << sheet.value(19).toStdString();
  EXPECT_EQ(Fields(sheet.value(20), Kind::kXlsx, comma).value(0), "Overall Settings");
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, RecordSettingsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
