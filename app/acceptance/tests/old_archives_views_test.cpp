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

namespace acceptance {
namespace {

// One old record version of each layout that changes what the views read: integer run time
// and percentages (2), no log and default periods (4), no C/A Leqs before 8, derived band mode
// and serial from settings (13), 28-byte dose entries with the header words (21), everything
// (25).
constexpr int kOldVersions[] = {2, 4, 13, 21, 25};
constexpr int64_t kOldStart = 1236143167;  // 2009-03-04 05:06:07, the instrument's clock
constexpr double kOldLeq = 78.5, kOldLeqC = 82.0, kOldMax = 95.25, kOldPeak = 120.5, kOldMin = 45.75, kOldIeq = 80.0;

old_record_form::OldOptions OldMeasurement() {
  using old_record_form::FloatBits;
  old_record_form::OldOptions o;
  o.texts = {{2, u"Anna"}, {3, u"Hafen"}, {4, u"Nachtmessung"}, {6, u"Q47"}, {7, u"01234"}, {8, u"1.2"}};
  o.settings = {{1, 0x40}, {3, 1}, {4, 1}, {5, 4}, {10, 0}, {2, 2468}};
  o.results = {{19, FloatBits(float(kOldLeq))}, {20, FloatBits(float(kOldMax))}, {21, FloatBits(float(kOldPeak))},
               {22, FloatBits(float(kOldMin))}, {23, FloatBits(float(kOldLeqC))}, {24, FloatBits(float(kOldLeq))},
               {26, FloatBits(float(kOldIeq))}, {27, FloatBits(float(kOldLeq))}, {1, FloatBits(85.0f)},
               {2, FloatBits(90.0f)}, {3, FloatBits(135.0f)}, {6, FloatBits(12.5f)}, {7, FloatBits(4.0f)},
               {8, FloatBits(0.0f)}, {11, 3}, {12, 1}, {13, 0}, {4, FloatBits(137.0f)}, {5, FloatBits(140.0f)},
               {9, FloatBits(0.0f)}, {10, FloatBits(0.0f)}, {14, 0}, {15, 0}, {41, 0}, {45, 0}};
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
      if (!e.overloads) {
        check(all, "# Overloads", 0, 1, Missing(), 0);
        check(all, "Overload Duration", 0, 1, Missing(), 1);
      }
    }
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

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, OldArchiveViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
