// Archives saved by earlier versions of the program (archive schema below 2000, old record
// versions 1 to 25), written byte by byte in their old layouts, opened with File > Open as a
// user does and read in every view: the report, its print, the CSV, TAB text and workbook.
// Every value asserted is worked out here from the bytes written (the levels an instrument
// measured, the histogram's counts, the dose criteria), never by the program; a value the old
// layout does not hold shows as missing, never as a measured 0.0. Saved again, the archive is
// in the current form, reads the same in every view, saves byte for byte the same twice, and
// the old file stays as it was.
#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "controls/od_combo.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "records/record/tests/old_record_form.h"
#include "shell/document/child_frame.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "tools/sim/calibration_sim.h"

namespace acceptance {
namespace {

// One old record version of each layout that changes what the views read: integer run time
// and percentages (2), no log and default periods (4), no C/A Leqs before 8, derived band mode
// and serial from settings (13), 28-byte dose entries with the header words (21), everything
// (25).
constexpr int kOldVersions[] = {2, 4, 13, 21, 25};
constexpr int64_t kOldStart = 1236143167;  // 2009-03-04 05:06:07, the instrument's clock
constexpr float kOldTm5 = 84.5f;
constexpr double kOldLeq = 78.5, kOldLeqC = 82.0, kOldMax = 95.25, kOldPeak = 120.5, kOldMin = 45.75, kOldIeq = 80.0;

// The calibrations the instrument kept (from old version 20), as an instrument writes them: two
// calibrations of its microphone on the record's own preamplifier (code 1 of a "Q47"), the
// factor in Pa/V, and a check against a 94 dB calibrator before the run.
constexpr uint32_t kOldPreampCode = 1;
const char* const kOldPreampName = "KLPQ47";
constexpr int64_t kOldCalTimes[] = {kOldStart - 3 * 86400 + 4 * 3600, kOldStart - 20 * 60};
constexpr float kOldCalPaPerVolt[] = {19.95f, 20.42f};
constexpr int64_t kOldCheckTime = kOldStart - 10 * 60;
constexpr float kOldCheckLevel = 93.9f, kOldCheckStandard = 94.0f;

old_record_form::OldOptions OldMeasurement() {
  using old_record_form::FloatBits;
  old_record_form::OldOptions o;
  o.calHistory.assign(sim::CalibrationSim::kHistorySize, 0);
  for (size_t i = 0; i < std::size(kOldCalTimes); ++i)
    sim::PutHistoryRecord(o.calHistory, int(i), kOldPreampCode, int32_t(kOldCalTimes[i]), kOldCalPaPerVolt[i]);
  o.calChecks.assign(sim::CalibrationSim::kCheckSize, 0);
  sim::PutCheckRecord(o.calChecks, 0, kOldPreampCode, int32_t(kOldCheckTime), kOldCheckLevel, kOldCheckStandard);
  o.texts = {{2, u"Anna"}, {3, u"Hafen"}, {4, u"Nachtmessung"}, {6, u"Q47"}, {7, u"01234"}, {8, u"1.2"}};
  o.settings = {{1, 0x40}, {3, 1}, {4, 1}, {5, 4}, {10, 0}, {2, 2468}};
  o.results = {{19, FloatBits(float(kOldLeq))}, {20, FloatBits(float(kOldMax))}, {21, FloatBits(float(kOldPeak))},
               {22, FloatBits(float(kOldMin))}, {23, FloatBits(float(kOldLeqC))}, {24, FloatBits(float(kOldLeq))},
               {26, FloatBits(float(kOldIeq))}, {27, FloatBits(float(kOldLeq))}, {1, FloatBits(85.0f)},
               {2, FloatBits(90.0f)}, {3, FloatBits(135.0f)}, {6, FloatBits(12.5f)}, {7, FloatBits(4.0f)},
               {8, FloatBits(0.0f)}, {11, 3}, {12, 1}, {13, 0}, {4, FloatBits(137.0f)}, {5, FloatBits(140.0f)},
               {9, FloatBits(0.0f)}, {10, FloatBits(0.0f)}, {14, 0}, {15, 0}, {41, 0}, {45, 0}};
  // The 5-second maximum of the run (LAFTM5, shown from the version that keeps the instrument's
  // switch for it), and the overloads of version 25: three, 1.5 s in all, two in the bands.
  o.results[28] = FloatBits(kOldTm5);
  o.overallWords = {3, int32_t(FloatBits(1.5f)), 2, int32_t(FloatBits(0.5f)), int32_t(FloatBits(140.0f)), 3, 0, 0, 0, 0, 0, 0};
  return o;
}

QByteArray OldArchive(const std::vector<int>& versions, int32_t schema = 1500) {
  stored_form::Bytes b;
  b.i32(schema).i32(1).i32(int32_t(versions.size()));
  for (int v : versions) b.append(old_record_form::OldRecord(v, OldMeasurement()).bytes());
  return QByteArray(reinterpret_cast<const char*>(b.bytes().data()), qsizetype(b.bytes().size()));
}


// What record version v holds, worked out from the bytes OldRecord writes for it.
struct OldExpected {
  int v;
  double runTime, pauseTime;
  bool firmware;             // the firmware text is there (from 4): the impulse and overload rows show
  bool leqCA, ieq, ieqPair;  // the C- and A-weighted Leqs (from 8), the impulse Leq (6), its pair (18)
  bool counters45;           // exceedance counters 4 and 5 (from 5)
  bool overloads;            // the overload counters (25)
  bool tm5;                  // LAFTM5 and the instrument's switch for it (20)
  int serial;                // header text 7 from 14, settings word 2 in decimal from 6, none before
  const char* doseName;
  double doseThreshold, doseQ, doseHours, doseCriterion;
};

OldExpected ExpectedOf(int v) {
  OldExpected e{};
  e.v = v;
  e.runTime = v >= 3 ? 3600.0 : 1800.0;  // before 3 the run time is whole seconds and no pause
  e.pauseTime = v >= 3 ? 60.0 : 0.0;
  e.firmware = v >= 4;
  e.leqCA = v >= 8;
  e.ieq = v >= 6;
  e.ieqPair = v >= 18;
  e.counters45 = v >= 5;
  e.overloads = v >= 25;
  e.tm5 = v >= 20;
  e.serial = v >= 14 ? 1234 : v >= 6 ? 2468 : 0;
  // Set 1: the 28-byte entry before 22 ("OSHA", exchange code 5, 8 h, 90 dB), the 40-byte one
  // from 22 ("NIOSH", code 4, 8.5 h, 85.5 dB); the exchange factor is code / lg 2.
  const bool wide = v >= 22;
  e.doseName = wide ? "NIOSH" : "OSHA";
  e.doseThreshold = wide ? 80.5 : 80.0;
  e.doseQ = (wide ? 4.0 : 5.0) / std::log10(2.0);
  e.doseHours = wide ? 8.5 : 8.0;
  e.doseCriterion = wide ? 85.5 : 90.0;
  return e;
}

constexpr double kOldDoseLevel = 88.0;  // the first of the two dose levels written
constexpr double kOldLn = 600 * 0.1 + 20;  // all 100 samples in bin 600, base level 20 dB

class OldArchiveViews : public ZoneLocaleExportFixture {
 protected:
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = xdg.Path("documents/" + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  shell::CChildFrame* RecordWindow(size_t i = 0) const {
    std::vector<shell::CChildFrame*> frames;
    for (QMdiSubWindow* w : Windows())
      if (auto* child = dynamic_cast<shell::CChildFrame*>(w)) frames.push_back(child);
    return i < frames.size() ? frames[i] : nullptr;
  }
  void SaveAs(const QString& path) {
    Frame()->WorkArea()->setActiveSubWindow(RecordWindow());
    Settle();
    files.NextFile(path);
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save As..."}));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(path); }));
    Settle(100);
  }
  // Record `index` of the first record window chosen, its window the active one.
  void ShowRecord(int index) {
    Frame()->WorkArea()->setActiveSubWindow(RecordWindow());
    Settle();
    View()->SelectRecord(View()->RecordList()->GetRecordAt(index)->recordNumber);
    Settle();
  }
  void CloseAll() {
    for (QMdiSubWindow* w : Windows()) w->close();
    Settle();
  }

  // A number as a view shows it: the locale's decimal symbol in the texts, the value in a
  // workbook cell. Missing: "---", an empty cell or the missing level (-99.9) of the files.
  QString Shown(Kind k, const QString& field, int decimals) const {
    QString plain = field.trimmed();
    if (plain == "---" || plain.isEmpty()) return "missing";
    if (k != Kind::kXlsx && plain.contains(Comma() ? '.' : ',')) return "(wrong decimal symbol: " + field + ")";
    plain.replace(',', '.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok) return "(not a number: " + field + ")";
    if (v <= -99.9) return "missing";
    return QString::number(v, 'f', decimals);
  }
  static QString Want(double v, int decimals) { return QString::number(v, 'f', decimals); }
  static QString Missing() { return "missing"; }

  // Every value of record version v that a view shows, against the figure worked out from its
  // bytes.
  void CheckOldRecord(const RecordViews& views, const OldExpected& e) {
    const bool comma = Comma();
    const std::vector<Kind> all = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};
    const std::string ver = "old version " + std::to_string(e.v) + " ";
    auto check = [&](const std::vector<Kind>& kinds, const QString& label, int skip, int field, const QString& want,
                     int decimals) {
      for (Kind k : kinds) {
        const QStringList f = Row(views.Of(k), k, comma, label, skip);
        EXPECT_FALSE(f.isEmpty()) << ver << Name(k) << " has no row " << label.toStdString() << " " << skip;
        if (f.isEmpty()) continue;
        EXPECT_EQ(Shown(k, f.value(field), decimals), want)
            << ver << Name(k) << " " << label.toStdString() << " " << skip << ": " << f.join('|').toStdString();
      }
    };
    // The overall levels: the Leq, then the C- and A-weighted ones and their difference, which
    // the oldest layouts do not hold.
    check(all, "LAeq", 0, 1, Want(kOldLeq, 1), 1);
    check(all, "LCeq", 0, 1, e.leqCA ? Want(kOldLeqC, 1) : Missing(), 1);
    check(all, "LAeq", 1, 1, e.leqCA ? Want(kOldLeq, 1) : Missing(), 1);
    check(all, "LCeq - LAeq", 0, 1, e.leqCA ? Want(kOldLeqC - kOldLeq, 1) : Missing(), 1);
    if (e.firmware) {
      // A "Q47" of firmware 1.2 shows the impulse Leq beside the Leq paired with it.
      check(all, "LAIeq", 0, 1, e.ieq ? Want(kOldIeq, 1) : Missing(), 1);
      check(all, "LAeq", 2, 1, e.ieqPair ? Want(kOldLeq, 1) : Missing(), 1);
      check({Kind::kReport, Kind::kPdf, Kind::kXlsx}, "LAIeq - LAeq", 0, 1,
            e.ieq && e.ieqPair ? Want(kOldIeq - kOldLeq, 1) : Missing(), 1);
      check({Kind::kCsv, Kind::kTxt}, "LAIeq-LAeq", 0, 1, e.ieq && e.ieqPair ? Want(kOldIeq - kOldLeq, 1) : Missing(), 1);
      check(all, "# Overloads", 0, 1, e.overloads ? Want(3, 0) : Missing(), 0);
      check(all, "Overload Duration", 0, 1, e.overloads ? Want(1.5, 1) : Missing(), 1);
    }
    if (e.tm5) check(all, "LAFTM5", 0, 1, Want(kOldTm5, 1), 1);
    // The exposure level of the run: Leq + 10 lg(run time / 1 s).
    const double le = kOldLeq + 10.0 * std::log10(e.runTime);
    check({Kind::kReport, Kind::kPdf}, "LAE", 0, 1, Want(le, 1), 1);
    check({Kind::kCsv, Kind::kTxt}, "LEA", 0, 1, Want(le, 1), 1);
    // The statistics: every percentage (10 to 15, integers before version 3) lies in bin 600.
    for (int p = 10; p <= 15; ++p) check(all, "LAF" + N(p, 2), 0, 1, Want(kOldLn, 1), 1);
    // Exceedance counters 4 and 5 (thresholds 137 and 140 dB from version 5; nothing before).
    for (auto [n, threshold] : {std::pair{4, 137.0}, {5, 140.0}}) {
      const QString label =
          QString("LApeak > %1 dB (Exceedence Counts / Duration)").arg(N(e.counters45 ? threshold : 0.0, 1));
      for (Kind k : {Kind::kReport, Kind::kPdf}) {
        // Count and duration, without the unit "s" behind them.
        QString value = Row(views.Of(k), k, comma, label).mid(1).join(' ').simplified();
        if (value.endsWith(" s")) value.chop(2);
        EXPECT_EQ(value, e.counters45 ? "0 / " + N(0.0, 1) : QString("---"))
            << ver << Name(k) << " counter " << n;
      }
    }
    // Dose set 1, from the run time and the first dose level.
    const double twa = kOldDoseLevel + e.doseQ * std::log10(e.runTime / (e.doseHours * 3600.0));
    const double dose = 100.0 * std::pow(10.0, (twa - e.doseCriterion) / e.doseQ);
    const double projected = 100.0 * std::pow(10.0, (kOldDoseLevel - e.doseCriterion) / e.doseQ);
    check(all, "TWA (t)", 0, 1, Want(twa, 1), 1);
    check({Kind::kReport, Kind::kPdf}, "Dose", 1, 1, Want(dose, 2), 2);  // below its heading
    check({Kind::kCsv, Kind::kTxt, Kind::kXlsx}, "Dose", 0, 1, Want(dose, 2), 2);
    check(all, "Projected Dose", 0, 1, Want(projected, 2), 2);
    check(all, "TWA (Projected)", 0, 1, Want(kOldDoseLevel, 1), 1);
    for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt}) {
      const QStringList f = Row(views.Of(k), k, comma, k == Kind::kReport || k == Kind::kPdf ? "Name" : "Dose Name");
      EXPECT_EQ(f.value(1), e.doseName) << ver << Name(k);
    }
    // Run time, pause and duration.
    auto clock = [&](double seconds, Kind k) {
      const int s = int(seconds);
      QString t = QString("%1:%2:%3").arg(s / 3600, 2, 10, QChar('0')).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
      return k == Kind::kXlsx ? t : t + (comma ? ",0" : ".0");
    };
    for (Kind k : all) {
      EXPECT_EQ(Row(views.Of(k), k, comma, "Duration").value(1), clock(e.runTime + e.pauseTime, k)) << ver << Name(k);
      EXPECT_EQ(Row(views.Of(k), k, comma, "Run Time").value(1), clock(e.runTime, k)) << ver << Name(k);
    }
    // The serial number where the layout holds one.
    for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt}) {
      if (!e.serial) continue;
      EXPECT_EQ(Row(views.Of(k), k, comma, "Serial Number").value(1), QString("%1").arg(e.serial, 5, 10, QChar('0')))
          << ver << Name(k);
    }
    // The calibrations the layout keeps (from 20): the microphone's level re 1 V/Pa from its
    // factor, -20 lg(Pa/V), and the check's level with its difference from the calibrator's.
    if (e.v >= 20) {
      for (size_t i = 0; i <= std::size(kOldCalTimes); ++i) {
        const bool check = i == std::size(kOldCalTimes);
        const int64_t t = check ? kOldCheckTime : kOldCalTimes[i];
        const QString level = check ? Want(kOldCheckLevel, 1) : Want(-20.0 * std::log10(double(kOldCalPaPerVolt[i])), 1);
        for (Kind k : all) {
          const QStringList f = Row(views.Of(k), k, comma, kOldPreampName, int(i));
          EXPECT_EQ(Shown(k, f.value(2), 1), level) << ver << Name(k) << " calibration " << i << ": " << f.join('|').toStdString();
          if (check) {
            EXPECT_EQ(Shown(k, f.value(3), 1), Want(double(kOldCheckLevel) - double(kOldCheckStandard), 1))
                << ver << Name(k) << ": " << f.join('|').toStdString();
          }
          if (k == Kind::kReport || k == Kind::kPdf) {
            EXPECT_EQ(f.value(1), Calendar(t, "%d %b %Y %H:%M:%S")) << ver << Name(k) << " calibration " << i;
          }
        }
      }
      for (Kind k : all)
        EXPECT_TRUE(Row(views.Of(k), k, comma, kOldPreampName, int(std::size(kOldCalTimes)) + 1).isEmpty())
            << ver << Name(k) << ": a calibration the instrument did not keep";
    }
    // The start: stored as the instrument's clock in UTC text, the same calendar fields in
    // every zone (the date order of these records is year first).
    for (Kind k : {Kind::kReport, Kind::kPdf}) {
      const QStringList f = Row(views.Of(k), k, comma, "Start Time");
      EXPECT_TRUE(f.value(1).endsWith(", " + Calendar(kOldStart, "%Y %B %d %H:%M:%S"))) << ver << Name(k) << " " << f.join('|').toStdString();
    }
    for (Kind k : {Kind::kCsv, Kind::kTxt})
      EXPECT_EQ(Row(views.Of(k), k, comma, "Start").mid(1, 2),
                QStringList({Calendar(kOldStart, "%Y/%m/%d"), Calendar(kOldStart, "%H:%M:%S")})) << ver << Name(k);
    EXPECT_EQ(Row(views.xlsx, Kind::kXlsx, comma, "Start").value(1), Calendar(kOldStart, "%Y-%m-%d %H:%M:%S")) << ver;
  }
};

// Every layout in every view, then saved: the current form, the same values, a second save the
// same bytes, the old file untouched.
TEST_P(OldArchiveViews, EveryOldLayoutReadsRightAndSavesInTheCurrentForm) {
  const std::vector<int> versions(std::begin(kOldVersions), std::end(kOldVersions));
  const QByteArray old = OldArchive(versions);
  const QString path = Write("old.norvdl", old);
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram();
  OpenThroughFileMenu(path);
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(versions.size()));
  std::vector<RecordViews> before;
  for (size_t i = 0; i < versions.size(); ++i) {
    ShowRecord(int(i));
    before.push_back(ReadShownRecord(QString("old%1").arg(versions[i])));
    CheckOldRecord(before.back(), ExpectedOf(versions[i]));
  }

  const QString saved = xdg.Path("documents/saved.norvdl"), again = xdg.Path("documents/again.norvdl");
  SaveAs(saved);
  SaveAs(again);
  const QByteArray first = FileBytes(saved);
  ASSERT_GE(first.size(), 8);
  int32_t schema = 0;
  std::memcpy(&schema, first.constData(), 4);
  EXPECT_EQ(schema, 2000) << "saved in the current form";
  EXPECT_TRUE(FileBytes(again) == first) << "a second save writes the same bytes";
  EXPECT_TRUE(FileBytes(path) == old) << "the old file is left as it was";

  // Opened again from the current form: every view the same.
  CloseAll();
  OpenThroughFileMenu(saved);
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(versions.size()));
  for (size_t i = 0; i < versions.size(); ++i) {
    ShowRecord(int(i));
    const RecordViews after = ReadShownRecord(QString("saved%1").arg(versions[i]));
    CheckOldRecord(after, ExpectedOf(versions[i]));
    EXPECT_EQ(after.report, before[i].report) << "old version " << versions[i];
    EXPECT_EQ(after.csv, before[i].csv) << "old version " << versions[i];
  }
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

// The record list of an archive of several old layouts: each record once, in order, and the
// one chosen in the window's list is the one shown; a damaged old archive is refused with a
// message naming it, and the program goes on with what it had open.
TEST_P(OldArchiveViews, RecordListAndDamage) {
  const std::vector<int> versions = {25, 2, 13, 21, 4};
  const QString path = Write("mixed.norvdl", OldArchive(versions));
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram();
  OpenThroughFileMenu(path);
  ASSERT_EQ(Windows().size(), 1u);
  shell::CChildFrame* window = RecordWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Combo()->count(), int(versions.size()));
  for (int i = 0; i < window->Combo()->count(); ++i) {
    EXPECT_TRUE(window->Combo()->itemText(i).startsWith(QString("%1)").arg(i + 1, 3))) << window->Combo()->itemText(i).toStdString();
    ASSERT_TRUE(ChooseItem(window->Combo(), window->Combo()->itemText(i)));
    Settle();
    const OldExpected e = ExpectedOf(versions[size_t(i)]);
    const QString report = ReportText(window, false);
    const bool comma = Comma();
    const int run = int(e.runTime);
    const QString runText = QString("%1:%2:00").arg(run / 3600, 2, 10, QChar('0')).arg(run / 60 % 60, 2, 10, QChar('0')) +
                            (comma ? ",0" : ".0");
    EXPECT_EQ(Row(report, Kind::kReport, comma, "Run Time").value(1), runText) << "item " << i;
    EXPECT_EQ(Row(report, Kind::kReport, comma, "Name").value(1), e.doseName) << "item " << i;
    EXPECT_EQ(Row(report, Kind::kReport, comma, "LCeq").value(1), e.leqCA ? N(kOldLeqC, 1) : QString("---")) << "item " << i;
  }

  // Cut short inside its last record, and a band-block count past the end of the file.
  const QByteArray whole = OldArchive({25, 13});
  const QByteArray cut = whole.left(whole.size() - 700);
  QByteArray counted = whole;
  {
    // The band-block count follows the flag word 1 and comes just before the first block,
    // whose first word the writer makes 500.
    const QByteArray marker = QByteArray::fromHex("01000000020000") + QByteArray::fromHex("00f4010000");
    const qsizetype at = counted.indexOf(marker);
    ASSERT_GE(at, 0);
    const int32_t many = 30;  // fits the slots, but the blocks are not in the file
    std::memcpy(counted.data() + at + 4, &many, 4);
  }
  for (auto [name, bytes] : {std::pair{QString("cut.norvdl"), cut}, {QString("counted.norvdl"), counted}}) {
    const QString damaged = Write(name, bytes);
    answer.Answer("could not be opened", "OK");
    OpenThroughFileMenu(damaged);
    Settle();
    // The message names the file.
    EXPECT_EQ(answer.Seen().filter("could not be opened").filter(name).size(), 1) << answer.Seen().join('\n').toStdString();
    EXPECT_EQ(FileBytes(damaged), bytes) << name.toStdString();
    // What was open stays open, with all its records.
    ASSERT_EQ(Windows().size(), 1u) << name.toStdString();
    EXPECT_EQ(RecordWindow()->Combo()->count(), int(versions.size()));
  }
  // The program goes on: the good archive opens again beside the first.
  OpenThroughFileMenu(Write("good.norvdl", whole));
  EXPECT_EQ(Windows().size(), 2u);
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

// ---- The parts of a measurement the old layouts hold: the spectra, the band statistics, the
// time history, events with their time histories, intervals and the log, with values an
// instrument measures, each worked out here from the bytes written.

// One old record version of each layout of these parts: none of them (4); the log without its
// sound list, the time history in its oldest form, no band blocks, the band mode worked out
// from the spectral blocks (9); band blocks and the sound list (13); the band mode and the
// calibration block stored, and every later part (25).
constexpr int kOldPartVersions[] = {4, 9, 13, 25};
constexpr int kOldPartSamples = 3, kOldPartEvents = 2, kOldPartIntervals = 2, kOldPartEventRows = 4;
constexpr int64_t kOldPartPeriod = 60;  // seconds between time-history samples

// A level in dB, distinct per record version, quantity, sample and band (no value halfway
// between two shown decimals).
float OldPartLevel(int v, int what, int i, int band) { return float(40.0 + v + 3.0 * what + 1.2 * i + 0.4 * band); }
int64_t OldPartEventStart(int n) { return kOldStart + 600 + 900 * n; }
int64_t OldPartIntervalStart(int n) { return kOldStart + 1800 * n; }
float OldPartRunTime(int n) { return 1800.0f - 30.0f * float(n); }
float OldPartPause(int n) { return 30.0f * float(n); }
// The band statistics: band b's 100 samples all in one 0.1 dB bin.
int OldPartBandBin(int v, int b) { return 500 + 10 * v + 7 * b; }
// The log: Run at the start, a marker, Stop an hour later.
struct OldPartLogEntry {
  int kind;
  const char* type;
  int64_t t;
};
const OldPartLogEntry kOldPartLog[] = {{2, "Run", kOldStart}, {131, "Marker", kOldStart + 1433}, {1, "Stop", kOldStart + 3600}};

std::string OldPartTime(int64_t t) { return Calendar(t, "%Y%m%d%H%M%S").toStdString(); }

old_record_form::OldOptions OldPartsMeasurement(int v) {
  using namespace old_record_form;
  OldOptions o = OldMeasurement();
  o.settings[1] = 0x40 | 0x2 | 0x1;  // dose, octave and third-octave data
  // The spectra: Leq, maximum and minimum in 36 third-octave slots; the octave bands in the
  // middle slot of each octave of the first block.
  auto spectral = [&](int kind, int what) {
    stored_form::Bytes b;
    b.i32(kind).i32(1).i32(0);
    for (int s = 0; s < 3; ++s)
      for (int slot = 0; slot < 36; ++slot) b.f32(OldPartLevel(v, what + s, 0, slot));
    return b.bytes();
  };
  o.spectralA = spectral(0, 10);
  o.spectralB = spectral(1, 20);
  o.secondWordA = o.secondWordB = 1;
  o.settings8 = 3;
  for (int b = 0; b < 36; ++b) o.bandBins.push_back(OldPartBandBin(v, b));
  if (v < 5) return o;
  std::vector<stored_form::Bytes> log;
  for (const OldPartLogEntry& e : kOldPartLog) log.push_back(OldLogEntry(e.kind, 0, OldPartTime(e.t).c_str(), 7, 0));
  o.log = OldLog(log, v > 9).bytes();
  // The time history: LAeq and LApeak (mask word 1 bits 0 and 1) and the octave spectrum of
  // mask word 2 bit 24, in dB, one period each; the oldest form before version 10.
  std::vector<std::string> times;
  for (int i = 0; i < kOldPartSamples; ++i) times.push_back(OldPartTime(kOldStart + i * kOldPartPeriod));
  std::vector<OldSample> samples;
  for (int i = 0; i < kOldPartSamples; ++i) {
    OldSample s;
    s.value3 = int32_t(FloatBits(float(kOldPartPeriod)));  // the sample's duration
    s.time = v > 9 ? times[size_t(i)].c_str() : nullptr;  // the oldest samples carry no time: the periods count
    s.values = {OldPartLevel(v, 0, i, 0), OldPartLevel(v, 1, i, 0)};
    for (int b = 0; b < 12; ++b) s.values.push_back(OldPartLevel(v, 2, i, b));
    samples.push_back(s);
  }
  o.timeHistory = OldTimeHistory(v > 9, 2, 1, 0, 0x3, 0x01000000u, 0, samples).bytes();
  std::vector<stored_form::Bytes> events;
  for (int n = 0; n < kOldPartEvents; ++n) {
    OldEvent e;
    const std::string start = OldPartTime(OldPartEventStart(n)), max = OldPartTime(OldPartEventStart(n) + 5);
    e.start = start.c_str();
    e.maxTime = max.c_str();
    e.preTrigger = 1;
    e.duration = 10.0f + float(n);
    e.leq = OldPartLevel(v, 4, n, 0);
    e.lmax = OldPartLevel(v, 5, n, 0);
    e.peak = OldPartLevel(v, 6, n, 0);
    e.trigger = 70.0f;
    for (int b = 0; b < 12; ++b) {
      e.octLeq.push_back(OldPartLevel(v, 7, n, b));
      e.octLmax.push_back(OldPartLevel(v, 8, n, b));
    }
    for (int j = 0; j < kOldPartEventRows; ++j) {
      std::vector<float> row;
      for (int b = 0; b <= 12; ++b) row.push_back(OldPartLevel(v, 9, n * 10 + j, b));  // broadband, then bands
      e.history.push_back(row);
    }
    events.push_back(OldEventForm(e));
  }
  o.events = OldObjectArray("EventInfo", events).bytes();
  std::vector<stored_form::Bytes> intervals;
  for (int n = 0; n < kOldPartIntervals; ++n) {
    OldInterval in;
    in.start = int32_t(OldPartIntervalStart(n));
    in.runTime = OldPartRunTime(n);
    in.pauseTime = OldPartPause(n);
    in.leq = OldPartLevel(v, 11, n, 0);
    in.lmax = OldPartLevel(v, 12, n, 0);
    in.lmin = OldPartLevel(v, 3, n, 0);
    in.peak = OldPartLevel(v, 14, n, 0);
    intervals.push_back(OldIntervalForm(in));
  }
  o.intervals = OldObjectArray("IntervalInfo", intervals).bytes();
  return o;
}

QByteArray OldPartsArchive(const std::vector<int>& versions) {
  stored_form::Bytes b;
  b.i32(1500).i32(3).i32(int32_t(versions.size()));  // records of a Q47
  for (int v : versions) b.append(old_record_form::OldRecord(v, OldPartsMeasurement(v)).bytes());
  return QByteArray(reinterpret_cast<const char*>(b.bytes().data()), qsizetype(b.bytes().size()));
}

class OldArchivePartViews : public OldArchiveViews {
 protected:
  struct PartViews {
    RecordViews files;                 // the report, its print and the three files
    RecordViews th, events, intervals;  // the report's tables on screen and on paper
  };
  PartViews ReadParts(size_t i, const QString& name) {
    shell::CChildFrame* window = RecordWindow();
    EXPECT_TRUE(ChooseItem(window->Combo(), window->Combo()->itemText(int(i))));
    Settle();
    PartViews p;
    p.files = ReadShownRecord(name);
    std::tie(p.th.report, p.th.pdf) = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, name + "-th");
    std::tie(p.events.report, p.events.pdf) = ToolbarTable(shell::CCorvaneView::ID_EVENTS, name + "-ev");
    std::tie(p.intervals.report, p.intervals.pdf) = ToolbarTable(shell::CCorvaneView::ID_INTERVALS, name + "-iv");
    return p;
  }

  // The lines of a file's section after its title and headings, each split into fields.
  QList<QStringList> SectionLines(const QString& text, Kind k, const QString& title) const {
    QList<QStringList> out;
    QStringList lines = Section(text, k, title).split('\n');
    for (int n = 2; n < lines.size(); ++n) {
      const QString line = QString(lines[n]).remove('\r');
      if (line.trimmed().isEmpty() || line.startsWith('[')) break;
      out << TableFields(line, k, Comma());
    }
    return out;
  }

  void CheckParts(const PartViews& p, int v) {
    const std::string ver = "old version " + std::to_string(v) + " ";
    const bool comma = Comma();
    const std::vector<Kind> files = {Kind::kCsv, Kind::kTxt, Kind::kXlsx};
    auto level = [&](Kind k, const QString& field, float want, const std::string& where) {
      EXPECT_EQ(Shown(k, field, 1), Want(double(want), 1)) << ver << Name(k) << " " << where;
    };
    // A date and time of the instrument's clock, as each view writes it.
    auto when = [&](Kind k, const QStringList& f, int at, int64_t t, const std::string& where) {
      if (k == Kind::kXlsx) {
        EXPECT_EQ(f.value(at), Calendar(t, "%Y-%m-%d %H:%M:%S")) << ver << Name(k) << " " << where;
        EXPECT_EQ(f.value(at + 1), Calendar(t, "%Y-%m-%d %H:%M:%S")) << ver << Name(k) << " " << where;
      } else {
        EXPECT_EQ(f.value(at), Calendar(t, k == Kind::kReport || k == Kind::kPdf ? "%y/%m/%d" : "%Y/%m/%d"))
            << ver << Name(k) << " " << where;
        EXPECT_EQ(f.value(at + 1), Calendar(t, "%H:%M:%S")) << ver << Name(k) << " " << where;
      }
    };
    auto duration = [&](double seconds) {
      const int s = int(seconds);
      const QString t =
          QString("%1:%2:%3").arg(s / 3600, 2, 10, QChar('0')).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
      return t + (comma ? ",0" : ".0");
    };

    // The spectra: the octave bands and all third-octave bands, Leq, maximum and minimum. A
    // record before version 6 keeps no band mode, and shows none.
    if (v >= 6) {
      for (Kind k : {Kind::kReport, Kind::kPdf}) {
        for (int s = 0; s < 3; ++s) {
          const QStringList f = Row(p.files.Of(k), k, comma, s == 0 ? "LZeq" : s == 1 ? "LZFmax" : "LZFmin");
          ASSERT_GE(f.size(), 13) << ver << Name(k) << " octave spectrum " << s;
          for (int b = 0; b < 12; ++b) level(k, f[1 + b], OldPartLevel(v, 10 + s, 0, 3 * b + 1), "octave band " + std::to_string(b));
          // The third-octave bands in three lines of twelve.
          for (int line = 0; line < 3; ++line) {
            const QStringList t = Row(p.files.Of(k), k, comma, s == 0 ? "LZeq" : s == 1 ? "LZFmax" : "LZFmin", 1 + line);
            for (int b = 0; b < 12; ++b)
              level(k, t.value(1 + b), OldPartLevel(v, 20 + s, 0, 12 * line + b), "third band " + std::to_string(12 * line + b));
          }
        }
      }
      for (Kind k : files) {
        const char* names[3] = {"Overall", "Max", "Min"};
        for (int s = 0; s < 3; ++s) {
          const QStringList o = Row(p.files.Of(k), k, comma, QString(names[s]) + " 1/1 Spectra");
          const QStringList t = Row(p.files.Of(k), k, comma, QString(names[s]) + " 1/3 Spectra");
          ASSERT_GE(o.size(), 13) << ver << Name(k);
          ASSERT_GE(t.size(), 37) << ver << Name(k);
          for (int b = 0; b < 12; ++b) level(k, o[1 + b], OldPartLevel(v, 10 + s, 0, 3 * b + 1), "octave band " + std::to_string(b));
          for (int b = 0; b < 36; ++b) level(k, t[1 + b], OldPartLevel(v, 20 + s, 0, b), "third band " + std::to_string(b));
        }
      }
    }
    // The band statistics from version 11: every percentage of band b at its one bin.
    for (Kind k : files) {
      const QString text = k == Kind::kXlsx ? p.files.Of(k) : Section(p.files.Of(k), k, "Overall Spectral Ln's");
      const QStringList f = Row(text, k, comma, (k == Kind::kXlsx ? "LZF" : "LAF") + N(10.0, 2));
      if (v < 11) {
        EXPECT_TRUE(f.isEmpty()) << ver << Name(k) << ": " << f.join('|').toStdString();
        continue;
      }
      ASSERT_GE(f.size(), 37) << ver << Name(k);
      for (int b = 0; b < 36; ++b)
        EXPECT_EQ(Shown(k, f[1 + b], 1), Want(OldPartBandBin(v, b) * 0.1, 1)) << ver << Name(k) << " band Ln " << b;
    }

    if (v < 5) {
      // Nothing of the parts the layout does not hold: no table, no section.
      for (const RecordViews* t : {&p.th, &p.events, &p.intervals}) EXPECT_TRUE(t->report.isEmpty()) << ver;
      for (Kind k : files)
        for (const char* title : {"Time History", "Event History", "Event TH", "Measurement History"})
          EXPECT_TRUE(Section(p.files.Of(k), k, title).isEmpty()) << ver << Name(k) << " " << title;
      for (Kind k : files) EXPECT_TRUE(SectionLines(p.files.Of(k), k, "Session Log").isEmpty()) << ver << Name(k);
      return;
    }

    // The time history: each sample at its time, LAeq, LApeak and the twelve octave bands.
    for (Kind k : {Kind::kReport, Kind::kPdf}) {
      for (int i = 0; i < kOldPartSamples; ++i) {
        const QStringList f = Row(p.th.Of(k), k, comma, QString::number(i + 1));
        const std::string where = "time history sample " + std::to_string(i + 1) + ": " + f.join('|').toStdString();
        ASSERT_EQ(f.size(), 5) << ver << Name(k) << " " << where;
        // The oldest samples carry no time of their own and the log no Run before them: each
        // stands at the start plus the samples before it, as in the files.
        when(k, f, 1, kOldStart + i * kOldPartPeriod, where);
        level(k, f[3], OldPartLevel(v, 0, i, 0), where);
        level(k, f[4], OldPartLevel(v, 1, i, 0), where);
      }
      EXPECT_TRUE(Row(p.th.Of(k), k, comma, QString::number(kOldPartSamples + 1)).isEmpty()) << ver << Name(k);
    }
    for (Kind k : files) {
      const QList<QStringList> rows = SectionLines(p.files.Of(k), k, "Time History");
      ASSERT_EQ(rows.size(), kOldPartSamples) << ver << Name(k);
      const int first = k == Kind::kXlsx ? 2 : 1;
      for (int i = 0; i < kOldPartSamples; ++i) {
        const QStringList& f = rows[i];
        const std::string where = "time history sample " + std::to_string(i + 1) + ": " + f.join('|').toStdString();
        EXPECT_EQ(f.value(0), QString::number(i + 1)) << ver << Name(k) << " " << where;
        when(k, f, first, kOldStart + i * kOldPartPeriod, where);
        level(k, f.value(first + 2), OldPartLevel(v, 0, i, 0), where);
        level(k, f.value(first + 3), OldPartLevel(v, 1, i, 0), where);
        for (int b = 0; b < 12; ++b) level(k, f.value(first + 4 + b), OldPartLevel(v, 2, i, b), where + " band " + std::to_string(b));
      }
    }

    // The events: start, duration, Leq, maximum and its time, peak, trigger level; in the files
    // also the exposure level Leq + 10 lg(duration) and the octave spectra, the third-octave
    // ones (not in the old event) missing.
    for (int n = 0; n < kOldPartEvents; ++n) {
      const int64_t start = OldPartEventStart(n);
      const double seconds = 10.0 + n;
      for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
        const bool screen = k == Kind::kReport || k == Kind::kPdf;
        QStringList f;
        if (screen) {
          f = Row(p.events.Of(k), k, comma, QString::number(n + 1));
        } else {
          const QList<QStringList> rows = SectionLines(p.files.Of(k), k, "Event History");
          ASSERT_EQ(rows.size(), kOldPartEvents) << ver << Name(k);
          f = rows[n];
        }
        const std::string where = "event " + std::to_string(n + 1) + ": " + f.join('|').toStdString();
        ASSERT_GE(f.size(), screen ? 9 : 13 + 24 + 36) << ver << Name(k) << " " << where;
        const int d = k == Kind::kXlsx ? 1 : 0;  // the workbook's date cell holds the time too
        when(k, f, 1, start, where);
        EXPECT_EQ(f[3], duration(seconds)) << ver << Name(k) << " " << where;
        level(k, f[4], OldPartLevel(v, 4, n, 0), where + " Leq");
        level(k, f[5], OldPartLevel(v, 5, n, 0), where + " max");
        EXPECT_EQ(f[6], Calendar(start + 5, d ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S")) << ver << Name(k) << " " << where;
        level(k, f[7], OldPartLevel(v, 6, n, 0), where + " peak");
        level(k, f[8], 70.0f, where + " trigger");
        if (screen) continue;
        const double le = double(OldPartLevel(v, 4, n, 0)) + 10.0 * std::log10(seconds);
        EXPECT_EQ(Shown(k, f[11], 1), Want(le, 1)) << ver << Name(k) << " " << where << " LAE";
        for (int b = 0; b < 12; ++b) {
          level(k, f[13 + b], OldPartLevel(v, 7, n, b), where + " octave Leq " + std::to_string(b));
          level(k, f[25 + b], OldPartLevel(v, 8, n, b), where + " octave max " + std::to_string(b));
        }
        for (int b = 0; b < 36; ++b)
          EXPECT_EQ(Shown(k, f.value(37 + b), 1), Missing()) << ver << Name(k) << " " << where << " third " << b;
      }
    }
    // Each event's time history: its rows from one second before the trigger, the broadband
    // level and the twelve bands.
    for (Kind k : files) {
      const QList<QStringList> rows = SectionLines(p.files.Of(k), k, "Event TH");
      ASSERT_EQ(rows.size(), kOldPartEvents * kOldPartEventRows) << ver << Name(k);
      for (int n = 0; n < kOldPartEvents; ++n)
        for (int j = 0; j < kOldPartEventRows; ++j) {
          const QStringList& f = rows[n * kOldPartEventRows + j];
          const std::string where = "event " + std::to_string(n + 1) + " row " + std::to_string(j + 1) + ": " + f.join('|').toStdString();
          EXPECT_EQ(f.value(0), j == 0 ? QString("Event %1").arg(n + 1) : QString()) << ver << Name(k) << " " << where;
          EXPECT_EQ(f.value(1), QString::number(j + 1)) << ver << Name(k) << " " << where;
          EXPECT_EQ(Shown(k, f.value(2), 0), Want(j - 1, 0)) << ver << Name(k) << " " << where;
          for (int b = 0; b <= 12; ++b) level(k, f.value(3 + b), OldPartLevel(v, 9, n * 10 + j, b), where + " column " + std::to_string(b));
        }
    }

    // The intervals: start, duration (run and pause), Leq, LE = Leq + 10 lg(run time), minimum,
    // maximum and peak.
    for (int n = 0; n < kOldPartIntervals; ++n) {
      const double le = double(OldPartLevel(v, 11, n, 0)) + 10.0 * std::log10(double(OldPartRunTime(n)));
      for (Kind k : {Kind::kReport, Kind::kPdf}) {
        const QStringList f = Row(p.intervals.Of(k), k, comma, QString::number(n + 1));
        const std::string where = "interval " + std::to_string(n + 1) + ": " + f.join('|').toStdString();
        ASSERT_EQ(f.size(), 9) << ver << Name(k) << " " << where;
        when(k, f, 1, OldPartIntervalStart(n), where);
        EXPECT_EQ(f[3], duration(OldPartRunTime(n) + OldPartPause(n))) << ver << Name(k) << " " << where;
        level(k, f[4], OldPartLevel(v, 11, n, 0), where + " Leq");
        EXPECT_EQ(Shown(k, f[5], 1), Want(le, 1)) << ver << Name(k) << " " << where << " LE";
        level(k, f[6], OldPartLevel(v, 12, n, 0), where + " max");
        level(k, f[7], OldPartLevel(v, 3, n, 0), where + " min");
        level(k, f[8], OldPartLevel(v, 14, n, 0), where + " peak");
      }
      for (Kind k : files) {
        const QList<QStringList> rows = SectionLines(p.files.Of(k), k, "Measurement History");
        ASSERT_EQ(rows.size(), kOldPartIntervals) << ver << Name(k);
        const QStringList& f = rows[n];
        const std::string where = "interval " + std::to_string(n + 1) + ": " + f.join('|').toStdString();
        when(k, f, 1, OldPartIntervalStart(n), where);
        const int c = 3;
        EXPECT_EQ(f.value(c), duration(OldPartRunTime(n) + OldPartPause(n))) << ver << Name(k) << " " << where;
        EXPECT_EQ(f.value(c + 1), duration(OldPartRunTime(n))) << ver << Name(k) << " " << where;
        EXPECT_EQ(f.value(c + 2), duration(OldPartPause(n))) << ver << Name(k) << " " << where;
        level(k, f.value(c + 3), OldPartLevel(v, 11, n, 0), where + " Leq");
        EXPECT_EQ(Shown(k, f.value(c + 4), 1), Want(le, 1)) << ver << Name(k) << " " << where << " LE";
        level(k, f.value(c + 5), OldPartLevel(v, 3, n, 0), where + " min");
        level(k, f.value(c + 7), OldPartLevel(v, 12, n, 0), where + " max");
        level(k, f.value(c + 9), OldPartLevel(v, 14, n, 0), where + " peak");
      }
    }

    // The log: each entry's date, time and type.
    for (Kind k : files) {
      const QList<QStringList> rows = SectionLines(p.files.Of(k), k, "Session Log");
      ASSERT_EQ(rows.size(), int(std::size(kOldPartLog))) << ver << Name(k);
      for (size_t e = 0; e < std::size(kOldPartLog); ++e) {
        const QStringList& f = rows[qsizetype(e)];
        const std::string where = "log entry " + std::to_string(e + 1) + ": " + f.join('|').toStdString();
        when(k, f, 1, kOldPartLog[e].t, where);
        EXPECT_EQ(f.value(3), kOldPartLog[e].type) << ver << Name(k) << " " << where;
      }
    }
  }
};

// Every layout of the parts in every view, then saved and opened again: the same views.
TEST_P(OldArchivePartViews, PartsOfTheMeasurementInEveryView) {
  const std::vector<int> versions(std::begin(kOldPartVersions), std::end(kOldPartVersions));
  const QString path = Write("parts.norvdl", OldPartsArchive(versions));
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram();
  OpenThroughFileMenu(path);
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(versions.size()));
  std::vector<PartViews> before;
  for (size_t i = 0; i < versions.size(); ++i) {
    SCOPED_TRACE("old version " + std::to_string(versions[i]));
    before.push_back(ReadParts(i, QString("parts%1").arg(versions[i])));
    CheckParts(before.back(), versions[i]);
  }

  // Saved, then saved again elsewhere: the window's document moves on, the first file is
  // opened anew.
  const QString saved = xdg.Path("documents/parts-saved.norvdl");
  SaveAs(saved);
  SaveAs(xdg.Path("documents/parts-again.norvdl"));
  CloseAll();
  OpenThroughFileMenu(saved);
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(versions.size()));
  for (size_t i = 0; i < versions.size(); ++i) {
    SCOPED_TRACE("saved old version " + std::to_string(versions[i]));
    const PartViews after = ReadParts(i, QString("parts-saved%1").arg(versions[i]));
    CheckParts(after, versions[i]);
    for (Kind k : {Kind::kReport, Kind::kCsv, Kind::kTxt, Kind::kXlsx})
      EXPECT_EQ(after.files.Of(k), before[i].files.Of(k)) << Name(k);
    EXPECT_EQ(after.th.report, before[i].th.report);
    EXPECT_EQ(after.events.report, before[i].events.report);
    EXPECT_EQ(after.intervals.report, before[i].intervals.report);
  }
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, OldArchivePartViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, OldArchiveViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
