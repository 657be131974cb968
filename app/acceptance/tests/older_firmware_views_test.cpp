// Files of instruments on older firmware, as a user meets them: sound-level measurements of a
// Q47 and a Vyx whose blocks are in the layouts their firmware writes (settings of layouts 1 to
// 3, preferences of layouts 1 and 2/3, overall results of layout 1, event heads of 44 and 52
// bytes, measurement logs of block versions 1 and 2, three or five exceedance counters). The
// Q47's are downloaded on the Download page from a Q47 on the firmware that wrote them, through
// the real server; the Vyx's, whose firmware the program refuses to connect to, come from its
// card through File > Import. Each is read in the report, its print (pdftotext), the CSV, the
// TAB text and the workbook (openpyxl), and every file imported from the card reads as its
// download did. Every value is worked out here from the bytes the file holds: the settings the
// older layout carries show as the instrument kept them (its C-weighted Leq and Z-weighted
// peak, its statistics percentages and trigger levels), and the firmware thresholds hold on
// both sides (Q47 0.912 / 0.913, Vyx 1.059 / 1.060 and 1.114 / 1.115). Under TZ=UTC / C and
// TZ=Europe/Berlin / de_DE.UTF-8.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "comm/import_dlg.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "harness/ui_driver.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "tools/sim/hand_setup.h"
#include "tools/sim/instrument_model.h"
#include "tools/sim/serial_frontend.h"

#include <QListWidget>

namespace acceptance {
namespace {

// One file of an instrument on older firmware: its identifier, the model and firmware text of
// its information header, and the layouts its blocks are in.
struct OlderFirmwareCase {
  const char* id;
  const char* model;
  const char* firmware;
  int settings, preferences, results, events, log, pairs;
};

// Firmware texts are read as one decimal number when they hold one point.
const OlderFirmwareCase kOlderFirmwareCases[] = {
    {"OLD0101", "Q47", "0.912", 1, 1, 1, 1, 1, 5},  // the results' last level not yet written
    {"OLD0102", "Q47", "0.913", 2, 2, 2, 2, 2, 5},  // ... and from here on
    {"OLD0201", "Vyx", "1.059", 3, 3, 2, 2, 1, 3},  // the settings' text not yet written
    {"OLD0202", "Vyx", "1.060", 3, 2, 1, 1, 2, 3},  // ... and from here on
    {"OLD0203", "Vyx", "1.114", 2, 3, 2, 2, 1, 3},  // three exceedance counters
    {"OLD0204", "Vyx", "1.115", 3, 1, 2, 1, 2, 5},  // five, and the results' last level
};

constexpr const char* kOlderSerials[2] = {"4700123", "0031234"};  // Q47, Vyx
constexpr float kOlderLastEnergy = 3.1622776e8f;  // 85.0 dB
constexpr const char* kOlderText16 = "NM 0.97";

fixtures::Measurement OlderMeasurement(const OlderFirmwareCase& c, size_t n) {
  fixtures::Measurement m;
  m.identifier = c.id;
  m.model = c.model;
  m.serial = kOlderSerials[std::string(c.model) == "Vyx"];
  m.startTime = 1700000000u + uint32_t(n) * 3600u;
  m.realistic = true;
  return m;
}

fixtures::Bytes OlderFile(const OlderFirmwareCase& c, size_t n) {
  fixtures::OlderFirmware o;
  o.model = c.model;
  o.firmware = c.firmware;
  o.settingsVersion = c.settings;
  o.preferencesVersion = c.preferences;
  o.resultsVersion = c.results;
  o.eventVersion = c.events;
  o.logVersion = c.log;
  o.valuePairs = c.pairs;
  o.text16 = kOlderText16;
  o.lastEnergy = kOlderLastEnergy;
  return fixtures::OlderFirmwareDataFile(OlderMeasurement(c, n), o);
}

double OlderLevel(double energy) { return 10.0 * std::log10(energy); }

class OlderFirmwareViews : public ZoneLocaleExportFixture {
 protected:
  // A number as a view shows it: texts with the locale's decimal symbol (and no other), the
  // workbook as the number it holds.
  QString Shown(Kind k, const QString& field, int decimals) const { return ShownNumber(k, field, decimals, Comma()); }
  QString Want(Kind k, double v, int decimals) const { return WantedNumber(k, v, decimals, Comma()); }

  // The instrument of `model` on firmware major.minor.build (the version major + minor / 10 +
  // build / 1000 it reports) holding this file alone on the serial line; the file downloaded
  // on the Download page into a record window.
  void DownloadFrom(const char* model, int major, int minor, int build, const std::string& id, const fixtures::Bytes& bytes) {
    sim::HandOptions options;
    options.model = model;
    options.serial = "Q4700123";
    sim::InstrumentModel instrument(options.model, options.serial);
    sim::SetUpForHands(instrument, options);
    instrument.SetFirmware(major, minor, build);
    instrument.ClearFiles();
    // Before firmware 2.0 a file's name carries no kind ending.
    instrument.AddFile({id + ".B00", bytes, 1700003600});
    sim::SerialFrontend line(instrument, {});
    ASSERT_TRUE(line.Start());
    NameCom1(QString::fromStdString(line.slavePath()));
    QStringList downloaded;
    ConnectRs232([&](CIMPropertySheet* sheet) { downloaded = DownloadEveryFile(sheet); });
    Disconnect();
    line.Stop();
    EXPECT_EQ(downloaded, QStringList{QString::fromStdString(id + ".B00")});
  }

  // File > Import of the card folders `pick` (all when empty): the browser opened on the card,
  // the folders chosen, Open; false when no new window came.
  bool ImportFromCard(const std::filesystem::path& card, const QStringList& pick, QStringList* offered = nullptr) {
    answer.When("Look in", [&](QWidget* window) {
      auto* dialog = dynamic_cast<CImportDataDlg*>(window);
      ASSERT_NE(dialog, nullptr);
      dialog->OnLookInSelect(QString::fromStdString(card.string()));
      QListWidget* records = dialog->RecordList();
      for (int i = 0; i < records->count(); ++i) {
        if (offered) *offered << records->item(i)->text();
        if (pick.isEmpty() || pick.contains(records->item(i)->text())) records->item(i)->setSelected(true);
      }
      ClickButton(window, "Open");
    });
    const size_t before = Windows().size();
    if (!ChooseMenu(Frame(), {"File", "Import..."})) return false;
    const bool came = WaitFor([&] { return Windows().size() > before; }, 30000);
    Settle(300);
    return came;
  }

  // Every record window in turn, read in every view and closed; the views by the file's
  // identifier, and the record the window held.
  struct OlderRead {
    RecordViews views;
    float lastLevel = 0;
    QString text16;
  };
  std::map<QString, OlderRead> ReadAndCloseEveryWindow(const QString& prefix) {
    std::map<QString, OlderRead> out;
    answer.Always("Save changes to", "No");
    while (!Windows().empty()) {
      QMdiSubWindow* w = Windows().front();
      Frame()->WorkArea()->setActiveSubWindow(w);
      Settle();
      OlderRead r;
      const QString id = Row(ReportText(w, false), Kind::kReport, Comma(), "Filename").value(1);
      r.views = ReadShownRecord(prefix + id);
      auto* child = dynamic_cast<shell::CChildFrame*>(w);
      if (child && child->View()->RecordList() && child->View()->RecordList()->GetCount() > 0) {
        const CNorvRecord* rec = child->View()->RecordList()->GetRecordAt(0);
        r.lastLevel = rec->ResultF(29);
        r.text16 = QString::fromStdU16String(rec->headerTexts[CNorvRecord::kTextHeader11]);
      }
      out[id] = r;
      w->close();
      Settle(200);
    }
    return out;
  }

  // What a user reads of one older-firmware file in every view, each value worked out from the
  // bytes the file holds.
  void ExpectOlderViews(const OlderFirmwareCase& c, size_t n, const OlderRead& r);
};

void OlderFirmwareViews::ExpectOlderViews(const OlderFirmwareCase& c, size_t n, const OlderRead& r) {
  const bool comma = Comma();
  const RecordViews& v = r.views;
  const fixtures::Measurement m = OlderMeasurement(c, n);
  const bool q47 = std::string(c.model) == "Q47";
  const double firmware = QString(c.firmware).toDouble();  // a point whatever the locale
  const std::string what = std::string(c.id) + " (" + c.model + " " + c.firmware + ")";
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};
  const int64_t start = m.startTime, seconds = m.seconds;

  // The seconds the file's time history and results are made of.
  const std::vector<fixtures::SoundLevelEvent> events = fixtures::SoundLevelEvents(m);
  ASSERT_EQ(events.size(), 2u);
  const fixtures::SoundLevelSecondEnergies second = fixtures::SecondEnergiesOf(m, true);
  const std::vector<double>& leqs = second.leq;
  const std::vector<double>& peaks = second.peak;
  double energy = 0;
  for (double e : leqs) energy += e;
  const double leq = OlderLevel(energy / double(seconds));

  // The header: the instrument's serial number and firmware text, the start by its clock (the
  // preferences of every layout keep day-first dates), a minute of run time.
  for (Kind k : all) {
    EXPECT_EQ(Shown(k, Row(v.Of(k), k, comma, "Serial Number").value(1), 0), Want(k, QString::fromStdString(m.serial).toDouble(), 0))
        << what << " " << Name(k);
  }
  for (Kind k : {Kind::kReport, Kind::kPdf}) {
    EXPECT_EQ(Row(v.Of(k), k, comma, "Firmware Version").value(1), c.firmware) << what << " " << Name(k);
    const QStringList f = Row(v.Of(k), k, comma, "Start Time");
    EXPECT_TRUE(f.size() > 1 && f[1].endsWith(", " + Calendar(start, "%d %B %Y %H:%M:%S")))
        << what << " " << Name(k) << ": " << f.join('|').toStdString();
    EXPECT_EQ(Row(v.Of(k), k, comma, "Duration").value(1), QString("00:01:00") + (comma ? ",0" : ".0")) << what << " " << Name(k);
    // Results of layout 1 keep no stop time: it is made from their duration word on the way
    // to the current layout, so only the later layouts' own stop time is checked.
    if (c.results >= 2) {
      const QStringList stop = Row(v.Of(k), k, comma, "Stop Time");
      EXPECT_TRUE(stop.size() > 1 && stop[1].endsWith(", " + Calendar(start + seconds, "%d %B %Y %H:%M:%S")))
          << what << " " << Name(k) << ": " << stop.join('|').toStdString();
    }
  }
  for (Kind k : {Kind::kCsv, Kind::kTxt})
    EXPECT_EQ(Row(v.Of(k), k, comma, "Start").mid(1, 2), QStringList({Calendar(start, "%Y/%m/%d"), Calendar(start, "%H:%M:%S")}))
        << what << " " << Name(k);
  EXPECT_EQ(Row(v.xlsx, Kind::kXlsx, comma, "Start").value(1), Calendar(start, "%Y-%m-%d %H:%M:%S")) << what;

  // The overall levels under the weightings the settings kept: the Leq and its extremes
  // C-weighted with the detector I, the peak Z-weighted.
  size_t loudest = 0, quietest = 0, peak = 0;
  for (size_t t = 0; t < leqs.size(); ++t) {
    if (leqs[t] > leqs[loudest]) loudest = t;
    if (leqs[t] < leqs[quietest]) quietest = t;
    if (peaks[t] > peaks[peak]) peak = t;
  }
  for (Kind k : all) {
    const QStringList f = Row(v.Of(k), k, comma, "LCeq");
    EXPECT_EQ(Shown(k, f.value(1), 1), Want(k, leq, 1)) << what << " " << Name(k) << ": " << f.join('|').toStdString();
  }
  const struct {
    const char* name;
    double energy;
    size_t at;
  } extremes[] = {{"LCImax", leqs[loudest], loudest}, {"LZpeak (max)", peaks[peak], peak}, {"LCImin", leqs[quietest], quietest}};
  for (const auto& row : extremes)
    for (Kind k : all) {
      const QStringList f = Row(v.Of(k), k, comma, row.name);
      const std::string where = what + " " + Name(k) + " " + row.name + ": " + f.join('|').toStdString();
      const char* format = k == Kind::kXlsx ? "%Y-%m-%d %H:%M:%S"
                           : k == Kind::kReport || k == Kind::kPdf ? "%d %b %Y %H:%M:%S"
                                                                     : "%Y/%m/%d %H:%M:%S";
      EXPECT_EQ(f.value(1), Calendar(start + int64_t(row.at), format)) << where;
      EXPECT_EQ(Shown(k, f.value(2), 1), Want(k, OlderLevel(row.energy), 1)) << where;
    }

  // The settings that tell how the levels were taken, as the older layout kept them.
  const std::pair<const char*, const char*> settings[] = {
      {"RMS Weight", "C Weighting"}, {"Peak Weight", "Z Weighting"}, {"Detector", "Impulse"}, {"Integration Method", "Linear"}};
  for (Kind k : all) {
    for (auto [label, value] : settings) EXPECT_EQ(Row(v.Of(k), k, comma, label).value(1), value) << what << " " << Name(k) << " " << label;
    // The microphone correction the preferences keep from layout 2 on (code 1).
    if (c.preferences >= 2) {
      EXPECT_EQ(Row(v.Of(k), k, comma, "Microphone Correction").value(1), "RI:FF") << what << " " << Name(k);
    }
  }

  // The statistics at the percentages the settings kept (1, 5, 10, 50, 90, 99 %), from the
  // histogram's counts: the lowest bin whose samples, with all louder ones, reach that share.
  std::vector<fixtures::LnBin> bins = fixtures::SoundLevelHistogram(m, true);
  std::sort(bins.begin(), bins.end(), [](const auto& a, const auto& b) { return a.bin > b.bin; });
  int64_t total = 0;
  for (const fixtures::LnBin& b : bins) total += b.count;
  for (double percent : {1.0, 5.0, 10.0, 50.0, 90.0, 99.0}) {
    int64_t louder = 0;
    double ln = 0;
    for (const fixtures::LnBin& b : bins) {
      louder += b.count;
      if (100.0 * double(louder) / double(total) >= percent) {
        ln = b.bin / 10.0;
        break;
      }
    }
    const QString label = "LCI" + N(percent, 2);
    for (Kind k : all) {
      const QStringList f = Row(v.Of(k), k, comma, label);
      EXPECT_EQ(Shown(k, f.value(1), 1), Want(k, ln, 1)) << what << " statistics " << Name(k) << ": " << f.join('|').toStdString();
    }
  }

  // The exceedance counters: the trigger levels the settings kept (layout 1 keeps three), each
  // count and time over it as the file's pairs hold them (the two events over 85 dB for their
  // seconds, nothing over the others). A Q47 and a Vyx from 1.115 keep five counters, an older
  // Vyx three.
  const double thresholds[5] = {85.0, 90.0, 95.0, 100.0, 105.0};
  int32_t counts[5] = {int32_t(events.size()), 0, 0, 0, 0};
  float over[5] = {};
  for (const fixtures::SoundLevelEvent& e : events) over[0] += float(e.leqEnergies.size());
  const size_t counters = q47 || firmware >= 1.115 ? 5 : 3;
  const size_t keptLevels = c.settings == 1 ? 3 : 5;
  for (Kind k : all) {
    const std::vector<QStringList> rows = ExceedanceRows(v.Of(k), k, comma);
    EXPECT_EQ(rows.size(), counters) << what << " " << Name(k) << "\n" << v.Of(k).toStdString();
    for (size_t i = 0; i < std::min(rows.size(), std::min(counters, keptLevels)); ++i) {
      const QStringList& f = rows[i];
      const std::string where = what + " " + Name(k) + " counter " + std::to_string(i + 1) + ": " + f.join('|').toStdString();
      EXPECT_TRUE(f.value(0).contains(QRegularExpression(QString("> %1[.,]0 dB").arg(thresholds[i], 0, 'f', 0)))) << where;
      const QString count = QString::number(counts[i]);
      QString duration = k == Kind::kXlsx ? QString::number(double(over[i])) : QString::number(double(over[i]), 'f', 1);
      if (comma && k != Kind::kXlsx) duration.replace('.', ',');
      if (k == Kind::kReport || k == Kind::kPdf)
        EXPECT_EQ(f.mid(1).join(' ').simplified(), count + " / " + duration + " s") << where;
      else
        EXPECT_EQ(f.mid(1).filter(QRegularExpression(".")), QStringList({count, duration, "s"})) << where;
    }
  }

  // The events in the files' event tables: start, duration, Leq, maximum and peak from the
  // older heads.
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString section = Section(v.Of(k), k, "Event History");
    ASSERT_FALSE(section.isEmpty()) << what << " " << Name(k);
    for (size_t e = 0; e < events.size(); ++e) {
      const fixtures::SoundLevelEvent& ev = events[e];
      const QStringList f = Row(section, k, comma, QString::number(e + 1));
      const std::string where = what + " event " + std::to_string(e + 1) + " " + Name(k) + ": " + f.join('|').toStdString();
      if (k == Kind::kXlsx)
        EXPECT_EQ(f.value(1), Calendar(start + ev.after, "%Y-%m-%d %H:%M:%S")) << where;
      else
        EXPECT_EQ(f.value(2), Calendar(start + ev.after, "%H:%M:%S")) << where;
      double sum = 0, top = 0;
      for (size_t t = ev.after; t < ev.after + ev.leqEnergies.size(); ++t) {
        sum += leqs[t];
        top = std::max(top, peaks[t]);
      }
      const QString duration = QString("00:00:%1").arg(double(ev.leqEnergies.size()), 4, 'f', 1, QChar('0'));
      EXPECT_EQ(f.value(3), comma ? QString(duration).replace('.', ',') : duration) << where;
      EXPECT_EQ(Shown(k, f.value(4), 1), Want(k, OlderLevel(sum / double(ev.leqEnergies.size())), 1)) << where;
      EXPECT_EQ(Shown(k, f.value(5), 1), Want(k, OlderLevel(ev.maxEnergy), 1)) << where;
      EXPECT_EQ(Shown(k, f.value(7), 1), Want(k, OlderLevel(top), 1)) << where;
    }
  }

  // The measurement log (items of block versions 1 and 2 alike): Run at the start on the
  // time history's first row, Stop a minute later on its last.
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString section = Section(v.Of(k), k, "Session Log");
    ASSERT_FALSE(section.isEmpty()) << what << " " << Name(k);
    for (auto [row, entry, after] : {std::tuple{"1", "Run", int64_t(0)}, {"2", "Stop", seconds}}) {
      const QStringList f = Row(section, k, comma, row);
      const std::string where = what + " log " + Name(k) + ": " + f.join('|').toStdString();
      if (k == Kind::kXlsx) {
        EXPECT_EQ(f.value(1), Calendar(start + after, "%Y-%m-%d %H:%M:%S")) << where;
      } else {
        EXPECT_EQ(f.value(1), Calendar(start + after, "%Y/%m/%d")) << where;
        EXPECT_EQ(f.value(2), Calendar(start + after, "%H:%M:%S")) << where;
      }
      EXPECT_EQ(f.value(3), entry) << where;
    }
  }

  // The time history, where the settings' layout carries its channel selection (from layout 2
  // on; layout 1 has none, so the file's samples are not read): second t at start + t.
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString& text = v.Of(k);
    const qsizetype at = text.indexOf(k == Kind::kXlsx ? "[Time History]" : "Time History");
    if (c.settings == 1) {
      EXPECT_TRUE(at < 0 || Row(text.mid(at), k, comma, "1").isEmpty()) << what << " " << Name(k);
      continue;
    }
    ASSERT_GE(at, 0) << what << " " << Name(k);
    for (int t : {0, 12, int(seconds) - 1}) {
      const QStringList f = Row(text.mid(at), k, comma, QString::number(t + 1));
      const int values = k == Kind::kXlsx ? 4 : 3;
      EXPECT_EQ(Shown(k, f.value(values), 1), Want(k, OlderLevel(leqs[size_t(t)]), 1)) << what << " " << Name(k) << " row " << t + 1;
      EXPECT_EQ(Shown(k, f.value(values + 1), 1), Want(k, OlderLevel(peaks[size_t(t)]), 1)) << what << " " << Name(k) << " row " << t + 1;
    }
  }

  // Neither the results' last level nor the settings' text is shown; the record keeps them
  // where the firmware writes them (Q47 from 0.913, Vyx from 1.115; the text above 1.059).
  const bool last = q47 ? firmware >= 0.913 : firmware >= 1.115;
  EXPECT_NEAR(r.lastLevel, last ? OlderLevel(kOlderLastEnergy) : -99.94, 0.005) << what;
  EXPECT_EQ(r.text16, firmware > 1.059 ? QString(kOlderText16) : QString()) << what;
}

// The Q47's files downloaded from a Q47 on the firmware that wrote each; the Vyx's files, whose
// firmware the program no longer connects to (a Vyx below 1.117 is refused), from its card. Each
// record read in every view. Then every file imported from the card in one go: each record
// reads as its download did.
TEST_P(OlderFirmwareViews, DownloadedAndImportedTheyShowWhatTheFilesHold) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram();
  namespace fs = std::filesystem;
  const fs::path card = xdg.Path("card").toStdString();
  std::map<QString, size_t> index;
  std::map<QString, OlderRead> read;
  for (size_t n = 0; n < std::size(kOlderFirmwareCases); ++n) {
    const OlderFirmwareCase& c = kOlderFirmwareCases[n];
    const fixtures::Bytes data = OlderFile(c, n);
    index[c.id] = n;
    // The card folder: OverAll and SLog behind their 32-byte heads.
    const size_t split = data.size() / 3;
    fs::create_directories(card / c.id);
    fixtures::WriteFile(card / c.id / "OverAll", fixtures::UsbFile(fixtures::Bytes(data.begin(), data.begin() + long(split))));
    fixtures::WriteFile(card / c.id / "SLog", fixtures::UsbFile(fixtures::Bytes(data.begin() + long(split), data.end())));
    if (std::string(c.model) == "Q47") {
      // "0.912" is 0 + 9 / 10 + 12 / 1000.
      const int build = QString(c.firmware).mid(3).toInt();
      DownloadFrom(c.model, 0, 9, build, c.id, data);
    } else {
      ASSERT_TRUE(ImportFromCard(card, {c.id})) << c.id << "\n" << answer.Seen().join('\n').toStdString();
    }
    if (HasFatalFailure()) return;
    ASSERT_EQ(Windows().size(), 1u) << c.id;
    for (auto& [id, r] : ReadAndCloseEveryWindow("one-")) read[id] = std::move(r);
  }
  ASSERT_EQ(read.size(), std::size(kOlderFirmwareCases));
  for (const auto& [id, r] : read) {
    ASSERT_TRUE(index.count(id)) << id.toStdString();
    ExpectOlderViews(kOlderFirmwareCases[index[id]], index[id], r);
  }

  QStringList offered;
  ASSERT_TRUE(ImportFromCard(card, {}, &offered)) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(offered.size(), qsizetype(std::size(kOlderFirmwareCases))) << offered.join(", ").toStdString();
  ASSERT_EQ(Windows().size(), 1u);
  QMdiSubWindow* window = Windows().front();
  ASSERT_NE(View(), nullptr);
  const CRecordList* list = View()->RecordList();
  ASSERT_EQ(list->GetCount(), int(std::size(kOlderFirmwareCases)));
  for (int i = 0; i < list->GetCount(); ++i) {
    View()->SelectRecord(list->GetRecordAt(i)->recordNumber);
    Settle();
    const QString report = ReportText(window, false);
    const QString id = Row(report, Kind::kReport, Comma(), "Filename").value(1);
    ASSERT_TRUE(read.count(id)) << id.toStdString();
    EXPECT_EQ(report, read[id].views.report) << id.toStdString();
  }
  answer.Always("Save changes to", "No");
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, OlderFirmwareViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
