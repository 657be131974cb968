// One record, every view: an archive of the instrument's three measurements (sound level with
// its time history, Ln statistics and events; RT-60; FFT with a tone the objective method rates
// and the broadband levels of its overall-results block), as an instrument writes them (the
// settings and preferences too, as the instrument keeps them), read
// through the report, its print (PDF, pdftotext), the CSV, the TAB text and the workbook
// (openpyxl), under TZ=UTC and TZ=Europe/Berlin, LC_ALL=C and de_DE.UTF-8. Every value and time
// asserted is the text the test works out from the fixture's raw values (energies, histogram
// counts, seconds since 1970, reverberation times, the tone's line and levels), never one the
// program made; the events and the statistics are worked out from the seconds of the time
// history beside them. A record's times are the instrument's wall clock, shown by their calendar
// fields in every zone; numbers carry the user's decimal symbol in every text a user reads.
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>
#include <ctime>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

class CrossView : public ZoneLocaleExportFixture {
 protected:
  // Record `number` chosen, in every view a user reads it in.
  RecordViews Read(int number, const QString& name) {
    View()->SelectRecord(number);
    Settle();
    return ReadShownRecord(name);
  }

  // The instrument's three measurements, each with the settings an instrument keeps: sound
  // level with its time history, events and Ln statistics, RT-60, and an FFT of 1 kHz over 400
  // lines with a 70 dB tone on line 100 (250 Hz) over a 40 dB floor, one the tone assessment
  // rates.
  static inline const fixtures::FftSetup kFft = [] {
    fixtures::FftSetup s;
    s.spanCode = 4;
    s.linesCode = 4;
    s.tonality = 1;
    return s;
  }();
  fixtures::Measurement sl = Measurement("SLM0001"), rt = Measurement("RTA0001"), fft = Measurement("FFT0001");
  static fixtures::Measurement Measurement(const char* identifier) {
    fixtures::Measurement m;
    m.identifier = identifier;
    m.realistic = true;
    return m;
  }

  int RecordNumber(int index) const { return View()->RecordList()->GetRecordAt(index)->recordNumber; }

  void Start() {
    answer.Always("Localized dates may not convert correctly", "Yes");
    StartProgram({WriteArchive("views.norvdl", {fixtures::SoundLevelDataFile(sl, {true, true}), fixtures::Rt60DataFile(rt),
                                                fixtures::FftDataFile(fft, kFft)})});
    ASSERT_EQ(Windows().size(), 1u);
    ASSERT_NE(View(), nullptr);
    ASSERT_EQ(View()->RecordList()->GetCount(), 3);
  }
};

TEST_P(CrossView, SoundLevelRt60AndFft) {
  Start();
  const bool comma = Comma();
  constexpr int64_t kStart = 1700000000, kSeconds = 60;  // the fixture's measurement
  constexpr double kSpl1 = 85.0;  // the realistic settings' SPL 1 trigger level, dB
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};

  // A number as the view shows it: texts with the locale's decimal symbol, the workbook as the
  // number it holds, shown with the given decimals.
  auto shown = [&](Kind k, const QString& field, int decimals) { return ShownNumber(k, field, decimals, comma); };
  auto want = [&](Kind k, double v, int decimals) { return WantedNumber(k, v, decimals, comma); };
  auto level = [](double energy) { return 10.0 * std::log10(energy); };
  // A level in decibels as the views show a gain: "+0", "+ 0", "0 dB" or the number.
  auto decibels = [](QString field) { return field.remove('+').remove("dB").trimmed(); };

  // The time history: second t holds the energies 1e7 (1 + t mod 10) and 1e9, an event's seconds
  // the energies the event declares.
  const std::vector<fixtures::SoundLevelEvent> events = fixtures::SoundLevelEvents(sl);
  ASSERT_EQ(events.size(), 2u);
  const fixtures::SoundLevelSecondEnergies second = fixtures::SecondEnergiesOf(sl, true);
  const std::vector<double>& leqs = second.leq;
  const std::vector<double>& peaks = second.peak;
  ASSERT_EQ(leqs.size(), size_t(kSeconds));

  // Start and stop: the instrument's clock, the same calendar fields in every zone. The report
  // and its print put the day first, as the instrument's date format (1, "dd mmm yyyy") asks;
  // the files were asked for year-first dates (the answer to the export's question).
  auto times = [&](const RecordViews& v, const char* what) {
    for (auto [label, t] : {std::pair{"Start", kStart}, {"Stop", kStart + kSeconds}}) {
      const QString date = Calendar(t, "%Y/%m/%d"), clock = Calendar(t, "%H:%M:%S");
      for (Kind k : {Kind::kReport, Kind::kPdf}) {
        const QStringList f = Row(v.Of(k), k, comma, QString(label) + " Time");
        EXPECT_TRUE(f.size() > 1 && f[1].endsWith(", " + Calendar(t, "%d %B %Y %H:%M:%S")))
            << what << " " << Name(k) << " " << label << ": " << f.join('|').toStdString();
      }
      for (Kind k : {Kind::kCsv, Kind::kTxt})
        EXPECT_EQ(Row(v.Of(k), k, comma, label).mid(1, 2), QStringList({date, clock})) << what << " " << Name(k);
      EXPECT_EQ(Row(v.xlsx, Kind::kXlsx, comma, label).value(1), Calendar(t, "%Y-%m-%d %H:%M:%S")) << what << " workbook";
    }
  };

  // ---- Sound level: overall results and the time history of one sample a second.
  {
    const RecordViews v = Read(RecordNumber(0), "sl");
    times(v, "sound level");
    // The serial number the instrument wrote into its file.
    const double serial = std::stod(fixtures::Measurement().serial);
    for (Kind k : all)
      EXPECT_EQ(shown(k, Row(v.Of(k), k, comma, "Serial Number").value(1), 0), want(k, serial, 0)) << "sound level " << Name(k);
    // The overall Leq: the mean energy of the seconds, that is a linear integration, so its
    // name carries no detector letter.
    double energy = 0;
    for (double e : leqs) energy += e;
    const double leq = level(energy / double(kSeconds));
    for (Kind k : all) {
      const QStringList f = Row(v.Of(k), k, comma, "LAeq");
      EXPECT_EQ(shown(k, f.value(1), 1), want(k, leq, 1)) << "sound level " << Name(k) << ": " << f.join('|').toStdString();
    }
    // The day, evening and night periods the instrument keeps (from 07:00, 19:00 and 22:00).
    // The run lies wholly in the night (22:13 by the instrument's clock), so each night level
    // is the run's Leq, Ldn and Lden are that level with the night's 10 dB penalty (the periods
    // without a level weigh nothing), and the day and evening have no level: "---" on screen
    // and paper, the missing level in the files.
    const struct {
      const char* label;
      double value;  // 0: no level
    } periods[] = {{"Ldn", leq + 10.0}, {"LDay 07:00-22:00", 0}, {"LNight 22:00-07:00", leq}, {"Lden", leq + 10.0},
                   {"LDay 07:00-19:00", 0}, {"LEvening 19:00-22:00", 0}, {"LNight 22:00-07:00", leq}};
    // The workbook sets them side by side, their values in the row below.
    const QStringList sheet = v.xlsx.split('\n');
    const qsizetype community = sheet.indexOf(QRegularExpression("^Community Noise\t.*"));
    ASSERT_GE(community, 0) << v.xlsx.toStdString();
    const QStringList names = Fields(sheet.value(community), Kind::kXlsx, comma);
    const QStringList values = Fields(sheet.value(community + 1), Kind::kXlsx, comma);
    for (Kind k : all) {
      int nights = 0;
      for (size_t p = 0; p < std::size(periods); ++p) {
        const QString label = periods[p].label;
        QString field;
        if (k == Kind::kXlsx) {
          EXPECT_EQ(names.value(qsizetype(p) + 1), label) << "sound level workbook";
          field = values.value(qsizetype(p) + 1);
        } else {
          field = Row(v.Of(k), k, comma, label, label.startsWith("LNight") ? nights++ : 0).value(1);
        }
        const std::string where = std::string("sound level ") + Name(k) + " " + periods[p].label + ": " + field.toStdString();
        if (periods[p].value != 0)
          EXPECT_EQ(shown(k, field, 1), want(k, periods[p].value, 1)) << where;
        else if (k == Kind::kReport || k == Kind::kPdf)
          EXPECT_EQ(field, "---") << where;
        else
          EXPECT_EQ(shown(k, field, 1), want(k, -99.94, 1)) << where;
      }
    }
    // The Leqs the instrument measured beside it: the C-weighted Leq of twice its energy, the
    // A-weighted Leq its own, the impulse Leq of 1.2 times its energy beside the Leq again, and
    // the two differences (the summaries write them without the blanks).
    const struct {
      const char* label;
      const char* summaryLabel;
      int skip;
      double value;
    } beside[] = {{"LCeq", "LCeq", 0, level(2.0 * energy / double(kSeconds))},
                  {"LAeq", "LAeq", 1, leq},
                  {"LCeq - LAeq", "LCeq - LAeq", 0, 10.0 * std::log10(2.0)},
                  {"LAIeq", "LAIeq", 0, level(1.2 * energy / double(kSeconds))},
                  {"LAeq", "LAeq", 2, leq},
                  {"LAIeq - LAeq", "LAIeq-LAeq", 0, 10.0 * std::log10(1.2)}};
    for (const auto& row : beside)
      for (Kind k : all) {
        const QString label = k == Kind::kCsv || k == Kind::kTxt ? row.summaryLabel : row.label;
        const QStringList f = Row(v.Of(k), k, comma, label, row.skip);
        EXPECT_EQ(shown(k, f.value(1), 1), want(k, row.value, 1))
            << "sound level " << Name(k) << " " << row.label << " " << row.skip << ": " << f.join('|').toStdString();
      }
    // Its overload level (140 dB) and its overload counters: no second was overloaded.
    for (Kind k : all) {
      EXPECT_EQ(shown(k, Row(v.Of(k), k, comma, "Overload").value(1), 1), want(k, 140.0, 1)) << "sound level " << Name(k);
      for (const char* label : {"# Overloads", "# OBA Overloads"})
        EXPECT_EQ(Row(v.Of(k), k, comma, label).value(1), "0") << "sound level " << Name(k) << " " << label;
    }
    // The loudest and quietest seconds and the highest peak (the first second of each), each
    // with the instrument's time of it.
    size_t loudest = 0, quietest = 0, peak = 0;
    for (size_t t = 0; t < leqs.size(); ++t) {
      if (leqs[t] > leqs[loudest]) loudest = t;
      if (leqs[t] < leqs[quietest]) quietest = t;
      if (peaks[t] > peaks[peak]) peak = t;
    }
    const struct {
      const char* name;
      double energy;
      size_t at;
    } extremes[] = {{"LAImax", leqs[loudest], loudest}, {"LApeak (max)", peaks[peak], peak}, {"LAImin", leqs[quietest], quietest}};
    for (const auto& row : extremes)
      for (Kind k : all) {
        const QStringList f = Row(v.Of(k), k, comma, row.name);
        const std::string where = std::string("sound level ") + Name(k) + " " + row.name + ": " + f.join('|').toStdString();
        const char* format = k == Kind::kXlsx ? "%Y-%m-%d %H:%M:%S"
                             : k == Kind::kReport || k == Kind::kPdf ? "%d %b %Y %H:%M:%S"
                                                                       : "%Y/%m/%d %H:%M:%S";
        EXPECT_EQ(f.value(1), Calendar(kStart + int64_t(row.at), format)) << where;
        EXPECT_EQ(shown(k, f.value(2), 1), want(k, level(row.energy), 1)) << where;
      }
    // The exposure level of the run: Leq + 10 lg(60 s).
    const double le = leq + 10.0 * std::log10(double(kSeconds));
    for (auto [k, label] : {std::pair{Kind::kReport, "LAE"}, {Kind::kPdf, "LAE"}, {Kind::kCsv, "LEA"}, {Kind::kTxt, "LEA"}}) {
      const QStringList f = Row(v.Of(k), k, comma, label);
      EXPECT_EQ(shown(k, f.value(1), 1), want(k, le, 1)) << "sound level " << Name(k) << ": " << f.join('|').toStdString();
    }
    const QString minute = QString("00:01:00") + (comma ? "," : ".") + "0";
    for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt})
      EXPECT_EQ(Row(v.Of(k), k, comma, "Duration").value(1), minute) << "sound level " << Name(k);
    EXPECT_EQ(Row(v.xlsx, Kind::kXlsx, comma, "Duration").value(1), "00:01:00");
    // The settings as the instrument kept them: the linear integration of that Leq, A-weighted
    // octave spectra in the normal range with the maximum spectrum per band, no +20 dB gain.
    const std::pair<const char*, const char*> settings[] = {{"Integration Method", "Linear"},
                                                            {"OBA Range", "Normal"},
                                                            {"OBA Freq. Weighting", "A Weighting"},
                                                            {"OBA Max Spectrum", "Bin Max"}};
    for (Kind k : all) {
      for (auto [label, value] : settings)
        EXPECT_EQ(Row(v.Of(k), k, comma, label).value(1), value) << "sound level " << Name(k) << " " << label;
      EXPECT_EQ(decibels(Row(v.Of(k), k, comma, "Gain").value(1)), "0") << "sound level " << Name(k);
    }
    // The preferences as the instrument kept them: the microphone correction of code 1, and no
    // LAFTM5 row anywhere, since the TM5 channel is off (the file holds no LAFTM5 level).
    for (Kind k : all) {
      EXPECT_EQ(Row(v.Of(k), k, comma, "Microphone Correction").value(1), "RI:FF") << "sound level " << Name(k);
      EXPECT_TRUE(Row(v.Of(k), k, comma, "LAFTM5").isEmpty()) << "sound level " << Name(k);
    }
    // The octave spectra the option mask announces: every second spreads its energy evenly
    // over the 12 bands, so each band holds a twelfth of the broadband Leq, maximum and minimum
    // energies (the report names its rows by the broadband values, the files by the spectrum).
    const double bandLevels[3] = {level(energy / double(kSeconds) / 12.0), level(leqs[loudest] / 12.0),
                                  level(leqs[quietest] / 12.0)};
    for (Kind k : all) {
      const bool screen = k == Kind::kReport || k == Kind::kPdf;
      const QString& text = v.Of(k);
      // The heading on a line of its own (in the print perhaps at the top of a new page).
      const qsizetype heading =
          QRegularExpression("^\\f?1/1 Spectra\\s*$", QRegularExpression::MultilineOption).match(text).capturedStart();
      ASSERT_TRUE(!screen || heading >= 0) << Name(k);
      const QString section = screen ? text.mid(heading) : text;
      const char* names[3] = {"Overall 1/1 Spectra", "Max 1/1 Spectra", "Min 1/1 Spectra"};
      const char* screenNames[3] = {"LAeq", "LAImax", "LAImin"};
      for (int row = 0; row < 3; ++row) {
        const QStringList f = Row(section, k, comma, screen ? screenNames[row] : names[row]);
        const std::string where = std::string("octave spectra ") + Name(k) + ": " + f.join('|').toStdString();
        ASSERT_GE(f.size(), 13) << where;
        for (int band = 1; band <= 12; ++band) EXPECT_EQ(shown(k, f[band], 1), want(k, bandLevels[row], 1)) << where << " band " << band;
      }
    }
    // The reference spectra an instrument holds before a user edits one: "1" to "4", 0 dB in
    // every band (the workbook lists the octave ones only, the record having no third-octave
    // spectra).
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx})
      for (auto [title, bands] : {std::pair{"1/1 OBA Ref. Spectra", 12}, {"1/3 OBA Ref. Spectra", 36}}) {
        const QString& text = v.Of(k);
        const qsizetype at = text.indexOf(title);
        if (k == Kind::kXlsx && bands == 36) {
          EXPECT_EQ(at, -1) << Name(k);
          continue;
        }
        ASSERT_GE(at, 0) << Name(k) << " " << title;
        for (int n = 1; n <= 4; ++n) {
          const QStringList f = Row(text.mid(at), k, comma, QString::number(n));
          const std::string where = std::string(title) + " " + Name(k) + ": " + f.join('|').toStdString();
          ASSERT_EQ(f.size(), bands + 1) << where;
          for (int band = 1; band <= bands; ++band) EXPECT_EQ(shown(k, f[band], 1), want(k, 0.0, 1)) << where;
        }
      }
    // Time history: sample t holds its second's energies at start + t.
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const QString& text = v.Of(k);
      const QString section = text.mid(text.indexOf(k == Kind::kXlsx ? "[Time History]" : "Time History"));
      ASSERT_FALSE(section.isEmpty()) << Name(k);
      for (int t = 0; t < kSeconds; ++t) {
        const QStringList f = Row(section, k, comma, QString::number(t + 1));
        const int date = k == Kind::kXlsx ? 2 : 1;  // the workbook's row type column
        const QString when = Calendar(kStart + t, "%Y/%m/%d %H:%M:%S");
        const QString got = k == Kind::kXlsx ? f.value(date) : f.value(date) + " " + f.value(date + 1);
        EXPECT_EQ(got, k == Kind::kXlsx ? Calendar(kStart + t, "%Y-%m-%d %H:%M:%S") : when) << Name(k) << " row " << t + 1;
        const int values = k == Kind::kXlsx ? 4 : 3;
        EXPECT_EQ(shown(k, f.value(values), 1), want(k, level(leqs[size_t(t)]), 1)) << Name(k) << " row " << t + 1;
        EXPECT_EQ(shown(k, f.value(values + 1), 1), want(k, level(peaks[size_t(t)]), 1)) << Name(k) << " row " << t + 1;
      }
    }
  }

  // ---- Sound level, Ln statistics: each percentage's level is the lowest bin whose samples,
  // with all louder ones, are at least that share of the total (the histogram's counts).
  {
    const RecordViews v = Read(RecordNumber(0), "sl-stats");
    std::vector<fixtures::LnBin> bins = fixtures::SoundLevelHistogram(sl, true);
    std::sort(bins.begin(), bins.end(), [](const auto& a, const auto& b) { return a.bin > b.bin; });
    // The histogram is the time history's: ten short levels a second, whose mean energy is the
    // seconds' Leq; no running sum from the top is exactly one of the percentages, so that a
    // share rounded either way names the same bin.
    int64_t total = 0;
    double shortEnergy = 0, secondsEnergy = 0;
    for (const fixtures::LnBin& b : bins) {
      total += b.count;
      shortEnergy += b.count * std::pow(10.0, b.bin / 100.0);
    }
    for (double e : leqs) secondsEnergy += e;
    EXPECT_EQ(total, 10 * kSeconds);
    EXPECT_NEAR(level(shortEnergy / double(total)), level(secondsEnergy / double(kSeconds)), 0.05);
    int64_t running = 0;
    for (const fixtures::LnBin& b : bins) {
      running += b.count;
      for (int64_t percent : {1, 5, 10, 50, 90, 99}) EXPECT_NE(100 * running, percent * total) << "bin " << b.bin;
    }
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
      const QString label = "LAI" + N(percent, 2);  // the percentage in the user's decimal symbol too
      for (Kind k : all) {
        const QStringList f = Row(v.Of(k), k, comma, label);
        EXPECT_EQ(shown(k, f.value(1), 1), want(k, ln, 1)) << "statistics " << Name(k) << ": " << f.join('|').toStdString();
      }
    }

    // Events as an instrument keeps them: their seconds in the time history at or above the
    // trigger, the settings' SPL 1 level, and the seconds beside them below; the maximum inside
    // the event, between its loudest second's Leq and that second's peak.
    for (const fixtures::SoundLevelEvent& e : events) {
      const size_t end = e.after + e.leqEnergies.size();
      EXPECT_EQ(e.trigger, kSpl1);
      for (size_t t = e.after; t < end; ++t) EXPECT_GE(level(leqs[t]), e.trigger) << "second " << t;
      if (e.after > 0) {
        EXPECT_LT(level(leqs[e.after - 1]), e.trigger) << "second " << e.after - 1;
      }
      if (end < leqs.size()) {
        EXPECT_LT(level(leqs[end]), e.trigger) << "second " << end;
      }
      const size_t loudest = size_t(std::max_element(leqs.begin() + e.after, leqs.begin() + end) - leqs.begin());
      EXPECT_TRUE(e.maxAfter >= e.after && e.maxAfter < end) << e.maxAfter;
      EXPECT_TRUE(e.maxEnergy >= leqs[loudest] && e.maxEnergy <= peaks[loudest]) << e.maxEnergy;
    }
    // Their start, duration (the seconds they span), Leq (those seconds' mean energy), Lmax with
    // its time, peak (those seconds' highest), trigger level and the exposure level
    // LE = Leq + 10 lg(duration / 1 s), in the event table of every file.
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const QString section = Section(v.Of(k), k, "Event History");
      ASSERT_FALSE(section.isEmpty()) << Name(k);
      for (size_t n = 0; n < events.size(); ++n) {
        const fixtures::SoundLevelEvent& e = events[n];
        const QStringList f = Row(section, k, comma, QString::number(n + 1));
        const std::string where = std::string("event ") + std::to_string(n + 1) + " " + Name(k) + ": " + f.join('|').toStdString();
        const int64_t start = kStart + e.after, max = kStart + e.maxAfter;
        if (k == Kind::kXlsx) {
          EXPECT_EQ(f.value(1), Calendar(start, "%Y-%m-%d %H:%M:%S")) << where;
          EXPECT_EQ(f.value(6), Calendar(max, "%Y-%m-%d %H:%M:%S")) << where;
        } else {
          EXPECT_EQ(f.value(1), Calendar(start, "%Y/%m/%d")) << where;
          EXPECT_EQ(f.value(2), Calendar(start, "%H:%M:%S")) << where;
          EXPECT_EQ(f.value(6), Calendar(max, "%H:%M:%S")) << where;
        }
        const double seconds = double(e.leqEnergies.size());
        double energy = 0, peak = 0;
        for (size_t t = e.after; t < e.after + e.leqEnergies.size(); ++t) {
          energy += leqs[t];
          peak = std::max(peak, peaks[t]);
        }
        const double leq = level(energy / seconds);
        const QString duration = QString("00:00:%1").arg(seconds, 4, 'f', 1, QChar('0'));
        EXPECT_EQ(f.value(3), comma ? QString(duration).replace('.', ',') : duration) << where;  // a text everywhere
        EXPECT_EQ(shown(k, f.value(4), 1), want(k, leq, 1)) << where;
        EXPECT_EQ(shown(k, f.value(5), 1), want(k, level(e.maxEnergy), 1)) << where;
        EXPECT_EQ(shown(k, f.value(7), 1), want(k, level(peak), 1)) << where;
        EXPECT_EQ(shown(k, f.value(8), 1), want(k, kSpl1, 1)) << where;
        EXPECT_EQ(shown(k, f.value(11), 2), want(k, leq + 10.0 * std::log10(seconds), 2)) << where;
      }
    }
  }

  // ---- RT-60: per evaluated band Leq 85, Lmax 92, background 35 dB (stored as powers) and T20
  // in milliseconds.
  {
    const RecordViews v = Read(RecordNumber(1), "rt60");
    times(v, "RT-60");
    for (const fixtures::Rt60Band& b : fixtures::Rt60Bands()) {
      static const char* kOctaves[] = {"8", "16", "31.5", "63", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"};
      const QString label = QString(kOctaves[b.octave]) + " Hz";
      for (Kind k : all) {
        const QStringList f = Row(v.Of(k), k, comma, label);
        const std::string where = std::string("RT-60 ") + Name(k) + " " + label.toStdString() + ": " + f.join('|').toStdString();
        EXPECT_EQ(shown(k, f.value(1), 1), want(k, 85.0, 1)) << where;
        EXPECT_EQ(shown(k, f.value(2), 1), want(k, 92.0, 1)) << where;
        EXPECT_EQ(shown(k, f.value(3), 1), want(k, 35.0, 1)) << where;
        EXPECT_EQ(shown(k, f.value(4), 0), want(k, std::round(b.t20 * 1000.0), 0)) << where;
      }
    }
    // Its settings as the instrument kept them: the normal range, no +20 dB gain.
    for (Kind k : all) {
      EXPECT_EQ(Row(v.Of(k), k, comma, "OBA Range").value(1), "Normal") << "RT-60 " << Name(k);
      EXPECT_EQ(decibels(Row(v.Of(k), k, comma, "Gain").value(1)), "0") << "RT-60 " << Name(k);
    }
  }

  // ---- FFT: the broadband levels of the file's overall-results block, each with its time as
  // the instrument's clock told it (no time for the equivalent level).
  {
    const RecordViews v = Read(RecordNumber(2), "fft");
    times(v, "FFT");
    const fixtures::FftBroadband& b = kFft.broadband;
    const struct {
      const char* name;
      float energy;
      uint32_t after;
      bool timed;
    } broadband[] = {{"LAeq", b.leqEnergy, 0, false},
                     {"LAmax", b.maxEnergy, b.maxAfter, true},
                     {"LAmin", b.minEnergy, b.minAfter, true},
                     {"LApeak (max)", b.peakEnergy, b.peakAfter, true}};
    for (const auto& row : broadband) {
      const int64_t t = kStart + row.after;
      for (Kind k : all) {
        const QStringList f = Row(v.Of(k), k, comma, row.name);
        const std::string where = std::string("FFT ") + Name(k) + " " + row.name + ": " + f.join('|').toStdString();
        // The report and its print put the time before the level, the files behind the unit.
        const bool screen = k == Kind::kReport || k == Kind::kPdf;
        const int value = screen && row.timed ? 2 : 1;
        EXPECT_EQ(shown(k, f.value(value), 1), want(k, level(row.energy), 1)) << where;
        if (!row.timed) continue;
        // Day first, as the instrument's date format asks (the summary follows it in the files too).
        const QString when = k == Kind::kXlsx ? Calendar(t, "%Y-%m-%d %H:%M:%S") : Calendar(t, "%d %b %Y %H:%M:%S");
        EXPECT_EQ(f.value(screen ? 1 : 3), when) << where;
      }
    }
    // The overload level it kept (140 dB; on the normal range the FFT's own is the same), and no
    // overload.
    for (Kind k : all) {
      for (const char* label : {"Overload", "FFT Overload"})
        EXPECT_EQ(shown(k, Row(v.Of(k), k, comma, label).value(1), 1), want(k, 140.0, 1)) << "FFT " << Name(k) << " " << label;
      for (const char* label : {"# Overloads", "# FFT Overloads"})
        EXPECT_EQ(Row(v.Of(k), k, comma, label).value(1), "0") << "FFT " << Name(k) << " " << label;
    }
    // Its settings as the instrument kept them: A-weighted like the tone assessment asks, a
    // count stop at the ten averages its FFT header holds (a 1 kHz span needs at least one), no
    // FFT history (the file holds none), the normal range, no +20 dB gain.
    const int averages = 10;
    for (Kind k : all) {
      const QString& text = v.Of(k);
      const std::string where = std::string("FFT ") + Name(k);
      EXPECT_EQ(Row(text, k, comma, "FFT Frequency Weighting").value(1), "A Weighting") << where;
      EXPECT_EQ(Row(text, k, comma, "FFT Run Mode").value(1), "Count Stop") << where;
      EXPECT_EQ(shown(k, Row(text, k, comma, "FFT Count").value(1), 0), want(k, averages, 0)) << where;
      EXPECT_EQ(Row(text, k, comma, "FFT Measurement History").value(1), "Off") << where;
      EXPECT_EQ(Row(text, k, comma, "FFT Range").value(1), "Normal") << where;
      EXPECT_EQ(decibels(Row(text, k, comma, "Gain").value(1)), "0") << where;
      // A count stop runs for no set time ("n/a"); the files' summary lists the time a timed
      // stop would run as it is set: the measurement's minute.
      const bool summary = k == Kind::kCsv || k == Kind::kTxt;
      EXPECT_EQ(Row(text, k, comma, "FFT Time").value(1), summary ? QString("00:01:00") + (comma ? "," : ".") + "0" : "n/a")
          << where;
    }
    // "FFT Tonality": the tone on line 100 of 1 kHz over 400 lines (250 Hz) rated by the
    // objective method: below 500 Hz the critical band is 100 Hz wide (200 - 300 Hz, 41 lines);
    // the Hanning window spreads a line's power over 1.5 lines, so the tone's level is its line
    // less 10 lg 1.5 and the masking noise the floor over the band's lines less the same;
    // Lta = Lpt - Lpn + 2 + lg(1 + (f / 502 Hz)^2.5), and Kt = 6 dB above Lta 10 dB.
    {
      const double window = 10.0 * std::log10(1.5);
      const double tone = 100 * 1000.0 / 400, lpt = kFft.toneDb - window;
      const double lpn = kFft.floorDb + 10.0 * std::log10(41.0) - window;
      const double lta = lpt - lpn + 2.0 + std::log10(1.0 + std::pow(tone / 502.0, 2.5));
      const double kt = lta > 10.0 ? 6.0 : lta >= 4.0 ? lta - 4.0 : 0.0;
      for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
        const QString section = Section(v.Of(k), k, "FFT Tonality");
        ASSERT_FALSE(section.isEmpty()) << "FFT " << Name(k);
        // The tone's row follows the measurement's name.
        const QString rows = section.mid(section.indexOf("\nOverall") + 1);
        const QStringList f = Fields(rows.section('\n', 1, 1).remove('\r'), k, comma);
        const std::string where = std::string("FFT tonality ") + Name(k) + ": " + f.join('|').toStdString();
        // The measurement's label: "Overall" over the minute the instrument's FFT ran.
        EXPECT_EQ(f.value(0), QString("00:01:00") + (comma ? "," : ".") + "0") << where;
        // A-weighted, through a Hanning window, over a minute (no short run), its bandwidths
        // (1.5 lines of 2.5 Hz) within 5 % of the band and masking noise on both sides: no
        // quality flag.
        if (k == Kind::kXlsx) {
          EXPECT_TRUE(f.value(12).trimmed().isEmpty()) << where;
        } else {
          for (const char* flag : {"Btone/Bcrit", "Beff/Bcrit", "Regression (R)", "Weight (", "Window (W)", "Time (T)"})
            EXPECT_TRUE(f.filter(flag).isEmpty()) << where << " " << flag;
        }
        const int bcrit = k == Kind::kXlsx ? 9 : 8, high = k == Kind::kXlsx ? 8 : 7;
        const double values[][2] = {{1, tone}, {2, lpt}, {3, lpn}, {4, lta}, {5, kt}, {6, tone - 50}, {double(high), tone + 50}, {double(bcrit), 100}};
        for (const auto& [column, value] : values) EXPECT_EQ(shown(k, f.value(int(column)), 2), want(k, value, 2)) << where << " column " << column;
      }
    }
    // "FFT Overall": the tone's line, 100 x 2.5 Hz.
    const double hz = 100 * 1000.0 / 400;
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const QString section = Section(v.Of(k), k, "FFT Overall");
      ASSERT_FALSE(section.isEmpty()) << "FFT " << Name(k);
      QStringList f;
      for (const QString& line : section.split('\n'))
        if (const QStringList g = Fields(QString(line).remove('\r'), k, comma); shown(k, g.value(0), 1) == want(k, hz, 1)) {
          f = g;
          break;
        }
      EXPECT_EQ(shown(k, f.value(1), 1), want(k, 70.0, 1)) << "FFT " << Name(k) << ": " << f.join('|').toStdString();
      EXPECT_EQ(shown(k, f.value(2), 1), want(k, level(2e7), 1)) << "FFT " << Name(k) << ": " << f.join('|').toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, CrossView,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "C"},
                                           ZoneAndLocale{"UTC", "de_DE.UTF-8"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
