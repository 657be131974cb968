// What a sound-level record holds beside its time history and events, through every view that
// shows it: the results of the instrument's two dose sets (dose, projected dose, the projected
// and the measured TWA, Lep, the settings they were accumulated with, and the sound exposure
// over 8 and 40 hours they bring into the summary), the time history of each event with its
// seconds before the trigger, the sound recording and voice annotation the measurement log
// points to, and the measurement history of intervals. The files are the ones an instrument
// writes: with dose measuring on (option bit 0x40) its settings keep a one-second time history,
// "OSHA 1" without a threshold and "OSHA 2" from 80 dB (5 dB exchange rate, criterion 90 dB over
// 8 h), the dose block holds each set's projected TWA as an energy, each event keeps the samples
// of its seconds with two before the trigger and one after, broadband and in 12 octave bands,
// and the recordings follow their log; with the measurement history on, six intervals of ten
// seconds. Read in the report (both dose sets switched on, its tables) and its print
// (pdftotext), the measurement log window, the CSV, the TAB text and the workbook (openpyxl),
// under TZ=UTC / C and TZ=Europe/Berlin / de_DE.UTF-8; every value is worked out here from the
// seconds' energies.
#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "records/instrument/block_field.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "translator/core/data_file_layout.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

// ---- The file an instrument writes with dose measuring on ----

constexpr int kContentsBefore = 2, kContentsAfter = 1;  // samples an event keeps before and after its seconds
constexpr int kContentsBands = 12;                      // octave bands of the realistic settings

// The seconds' Leq energies of the file (the events' seconds hold theirs).
std::vector<double> ContentsSecondEnergies(const fixtures::Measurement& m) {
  std::vector<double> e;
  for (uint32_t t = 0; t < m.seconds; ++t) e.push_back(fixtures::SoundLevelSampleEnergy(t));
  for (const fixtures::SoundLevelEvent& ev : fixtures::SoundLevelEvents(m))
    for (size_t k = 0; k < ev.leqEnergies.size(); ++k) e.at(ev.after + k) = ev.leqEnergies[k];
  return e;
}

// An event's time history: the broadband energies of its samples, one a second, from
// kContentsBefore seconds before its first to kContentsAfter after its last; each sample's
// octave bands hold a twelfth of it, as the events' spectra do.
std::vector<float> ContentsEventSamples(const fixtures::Measurement& m, const fixtures::SoundLevelEvent& ev) {
  const std::vector<double> seconds = ContentsSecondEnergies(m);
  std::vector<float> samples;
  for (int64_t t = int64_t(ev.after) - kContentsBefore; t < int64_t(ev.after + ev.leqEnergies.size()) + kContentsAfter; ++t)
    samples.push_back(float(seconds.at(size_t(t))));
  return samples;
}

// The dose sets' thresholds (none for the first) and their exchange factor q (5 dB: 5 / lg 2).
constexpr double kContentsThresholds[2] = {-std::numeric_limits<double>::infinity(), 80.0};
inline double ContentsExchangeFactor() { return 5.0 / std::log10(2.0); }

// The projected TWA an instrument accumulates for a dose set: the seconds at or above its
// threshold weighted by the exchange rate, over the whole run, as an energy.
float ContentsProjectedTwaEnergy(const fixtures::Measurement& m, int set) {
  const double q = ContentsExchangeFactor();
  double sum = 0;
  const std::vector<double> seconds = ContentsSecondEnergies(m);
  for (double e : seconds) {
    const double level = 10.0 * std::log10(e);
    if (level >= kContentsThresholds[set]) sum += std::pow(10.0, level / q);
  }
  const double twa = q * std::log10(sum / double(seconds.size()));
  return float(std::pow(10.0, twa / 10.0));
}

// The measurement log an instrument keeps with a recording of the first event and a voice
// annotation spoken at second 40: Run by key at the start (time-history row 1), the sound
// recording caused by the event at its first second (its row counted from 0), the voice
// annotation by key (no row) and Stop by key at the end (the last row).
struct ContentsLogEntry {
  uint32_t after;
  uint16_t kind, cause;  // cause: the flags byte in place (256 key or event)
  uint32_t row;
};
std::vector<ContentsLogEntry> ContentsLog(const fixtures::Measurement& m) {
  const fixtures::SoundLevelEvent first = fixtures::SoundLevelEvents(m).at(0);
  return {{0, 2, 256, 1}, {first.after, 32, 256, first.after}, {40, 16, 256, 0}, {m.seconds, 1, 256, m.seconds}};
}
constexpr uint32_t kContentsRate = 8000, kContentsSoundSamples = 800, kContentsVoiceSamples = 400;

Bytes ContentsSoundLevelFile(const fixtures::Measurement& m) {
  namespace S = norv::settings_block;
  namespace P = norv::preferences_block;
  namespace B = norv::blocks;
  namespace E = norv::layout::event;
  Bytes file = fixtures::SoundLevelDataFile(m, {true, true, true});
  const std::vector<fixtures::SoundLevelEvent> events = fixtures::SoundLevelEvents(m);
  // The events' time histories, one block each, and where each lies among them.
  std::vector<Bytes> histories;
  std::vector<uint32_t> offsets, counts;
  uint32_t offset = 0;
  for (const fixtures::SoundLevelEvent& ev : events) {
    fixtures::ByteWriter w;
    const std::vector<float> samples = ContentsEventSamples(m, ev);
    for (float e : samples) {
      w.f32(e);
      for (int band = 0; band < kContentsBands; ++band) w.f32(e / float(kContentsBands));
    }
    histories.push_back(fixtures::Block(14, 1, w.take()));
    offsets.push_back(offset);
    counts.push_back(uint32_t(samples.size()));
    offset += uint32_t(histories.back().size());
  }
  fixtures::EditBlocks(file, 1, [](Bytes& p) { B::PutInt(p, P::OptionMask, B::GetInt(p, P::OptionMask) | 0x40); });
  fixtures::EditBlocks(file, 2, [](Bytes& p) {
    B::PutInt(p, S::TimeHistoryPeriod, 5);  // one second
    B::PutInt(p, S::DoseThreshEnable, 0, 0);
  });
  fixtures::EditBlocks(file, 17, [&](Bytes& p) {
    const size_t item = p.size() / events.size();
    for (size_t i = 0; i < events.size(); ++i) {
      fixtures::PokeU32(p, i * item + E::kWord3, kContentsBefore);
      fixtures::PokeU32(p, i * item + E::kHistoryOffset, offsets[i]);
      fixtures::PokeU32(p, i * item + E::kHistorySamples, counts[i]);
    }
  });
  // The measurement log with its recordings in place of the plain one.
  std::vector<Bytes> parts;
  for (const fixtures::BlockAt& b : fixtures::BlocksOf(file)) {
    if (b.type == 8) {
      fixtures::ByteWriter log;
      const std::vector<ContentsLogEntry> entries = ContentsLog(m);
      for (const ContentsLogEntry& e : entries)
        log.u32(m.startTime + e.after).u16(uint16_t(e.kind | e.cause)).u16(0).u32(e.row);
      parts.push_back(fixtures::Block(8, 1, log.take(), int32_t(entries.size())));
    } else {
      parts.emplace_back(file.begin() + std::ptrdiff_t(b.at), file.begin() + std::ptrdiff_t(b.at + b.length));
    }
  }
  parts.insert(parts.begin(), Bytes(file.begin(), file.begin() + std::ptrdiff_t(fixtures::PeekU32(file, 0))));
  for (Bytes& h : histories) parts.push_back(std::move(h));
  // The dose block: each set's projected TWA as an energy, at 0 and 32.
  Bytes dose(64, 0);
  fixtures::PokeF32(dose, 0, ContentsProjectedTwaEnergy(m, 0));
  fixtures::PokeF32(dose, 32, ContentsProjectedTwaEnergy(m, 1));
  parts.push_back(fixtures::Block(6, 1, dose));
  // The recordings the log points to, in its order: the sound recording (its samples, none
  // wrapped round, its rate and a gain of 1), then the voice annotation (its rate, its samples).
  parts.push_back(fixtures::SoundRecordingBlock(kContentsSoundSamples, 0, kContentsRate, 0, 1.f, 1000));
  fixtures::ByteWriter voice;
  voice.u16(uint16_t(kContentsRate));
  for (uint32_t i = 0; i < kContentsVoiceSamples; ++i) voice.u16(uint16_t(int16_t(-500)));
  parts.push_back(fixtures::Block(9, 1, voice.take(), int32_t(kContentsVoiceSamples)));
  return fixtures::Join(parts);
}

// A measurement history of six intervals of ten seconds, as an instrument keeps one beside the
// time history (the setting on): per interval its start, its run time in tenths of a second,
// its Leq (the mean energy of its seconds), its highest and lowest second and its number, in
// the head of each item (octave spectra behind it, their groups and two words after).
struct ContentsInterval {
  uint32_t after;
  double leqEnergy, maxEnergy, minEnergy;
};
constexpr uint32_t kContentsIntervalSeconds = 10;
std::vector<ContentsInterval> ContentsIntervals(const fixtures::Measurement& m) {
  const std::vector<double> seconds = ContentsSecondEnergies(m);
  std::vector<ContentsInterval> intervals;
  for (uint32_t a = 0; a + kContentsIntervalSeconds <= m.seconds; a += kContentsIntervalSeconds) {
    ContentsInterval in{a, 0, 0, std::numeric_limits<double>::max()};
    for (uint32_t t = a; t < a + kContentsIntervalSeconds; ++t) {
      in.leqEnergy += seconds[t] / kContentsIntervalSeconds;
      in.maxEnergy = std::max(in.maxEnergy, seconds[t]);
      in.minEnergy = std::min(in.minEnergy, seconds[t]);
    }
    intervals.push_back(in);
  }
  return intervals;
}

Bytes ContentsIntervalFile(const fixtures::Measurement& m) {
  namespace I = norv::layout::interval;
  Bytes file = fixtures::SoundLevelDataFile(m, {true, true, false});
  fixtures::EditBlocks(file, 2, [](Bytes& p) { norv::blocks::PutInt(p, norv::settings_block::MeasHistEnable, 1); });
  fixtures::ByteWriter items;
  const std::vector<ContentsInterval> intervals = ContentsIntervals(m);
  for (size_t i = 0; i < intervals.size(); ++i) {
    Bytes head(92 + 192, 0);  // the head and, with octave bands, their values
    fixtures::PokeU32(head, I::kStartTime, m.startTime + intervals[i].after);
    fixtures::PokeF32(head, I::kDurationTenths, 10.f * kContentsIntervalSeconds);
    fixtures::PokeF32(head, I::kLeqEnergy, float(intervals[i].leqEnergy));
    fixtures::PokeF32(head, I::kEnergy1, float(intervals[i].maxEnergy));
    fixtures::PokeF32(head, I::kEnergy2, float(intervals[i].minEnergy));
    fixtures::PokeU32(head, I::kIndex, uint32_t(i));
    items.bytes(head).zeros(120 + 16 + 24 + 24 + 480).u32(0).u32(0);
  }
  return fixtures::Join({file, fixtures::Block(25, 1, items.take(), int32_t(intervals.size()))});
}

// ---- The views ----

class RecordContentsViews : public ZoneLocaleExportFixture {
 protected:
  fixtures::Measurement ContentsMeasurement() const {
    fixtures::Measurement m;
    m.identifier = "DOSE001";
    m.realistic = true;
    return m;
  }
};

// The number a view's field holds (either decimal symbol), NaN for a text.
double ContentsNumber(const QString& field) {
  bool ok = false;
  const double v = QString(field).remove('%').trimmed().replace(',', '.').toDouble(&ok);
  return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

TEST_P(RecordContentsViews, DoseResultsAndEventTimeHistories) {
  const fixtures::Measurement m = ContentsMeasurement();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("contents.norvdl", {ContentsSoundLevelFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), 1);
  const bool comma = Comma();
  // Both dose sets on the report, as a user switches the second on with its toolbar button.
  ASSERT_TRUE(ClickRecordToolbar(shell::CCorvaneView::ID_SHOW_DOSE2));
  const RecordViews v = ReadShownRecord("contents");

  const std::vector<double> seconds = ContentsSecondEnergies(m);
  double total = 0;
  for (double e : seconds) total += e;
  const double runTime = double(m.seconds), leq = 10.0 * std::log10(total / runTime);
  const double q = ContentsExchangeFactor(), criterion = 90.0, hours = 8.0;
  auto text = [&](double value, int decimals) {
    QString s = QString::number(value, 'f', decimals);
    if (comma) s.replace('.', ',');
    return s;
  };

  // ---- Dose: per set the projected TWA the file holds, the TWA over the criterion time, the
  // dose and projected dose in percent, and Lep of the run's Leq.
  struct DoseFigures {
    double dose, projectedDose, projectedTwa, twa, lep;
  } figures[2];
  for (int set = 0; set < 2; ++set) {
    const double projected = 10.0 * std::log10(double(ContentsProjectedTwaEnergy(m, set)));
    const double twa = projected + q * std::log10(runTime / (hours * 3600.0));
    figures[set] = {100.0 * std::pow(10.0, (twa - criterion) / q), 100.0 * std::pow(10.0, (projected - criterion) / q), projected,
                    twa, leq + 10.0 * std::log10(runTime / (hours * 3600.0))};
  }
  // Nothing on the edge of a rounding: each figure reads the same from the float the record keeps.
  const struct {
    const char* report;  // the label in the report and the workbook
    const char* files;   // in the CSV and TAB text
    double DoseFigures::*value;
    int decimals;
    const char* unit;
  } rows[] = {{"Dose", "Dose", &DoseFigures::dose, 2, "%"},
              {"Projected Dose", "Projected Dose", &DoseFigures::projectedDose, 2, "%"},
              {"TWA (Projected)", "TWA (Projected)", &DoseFigures::projectedTwa, 1, "dBA"},
              {"TWA (t)", "TWA (t)", &DoseFigures::twa, 1, "dBA"},
              {"Lep (t)", "Lep (d)", &DoseFigures::lep, 1, "dBA"}};
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    // The report's section follows its "Dose" heading, the files' their "Dose Settings".
    QString section;
    if (screen) {
      const qsizetype at = v.Of(k).indexOf(QRegularExpression("^\\f?Dose\\s*$", QRegularExpression::MultilineOption));
      section = at >= 0 ? v.Of(k).mid(v.Of(k).indexOf('\n', at) + 1) : QString();  // the rows under the heading
    } else {
      // The files' block from its "Dose Settings" line (in the workbook, on the summary sheet).
      const qsizetype at = v.Of(k).indexOf(QRegularExpression("^Dose Settings", QRegularExpression::MultilineOption));
      section = at >= 0 ? v.Of(k).mid(at) : QString();
    }
    ASSERT_FALSE(section.isEmpty()) << Name(k) << "\n" << v.Of(k).toStdString();
    // The names of the two sets, side by side.
    QStringList names = Row(section, k, comma, screen ? "Name" : "Dose Name");
    while (!names.isEmpty() && names.last().isEmpty()) names.removeLast();
    EXPECT_TRUE(names.size() >= 3 && names[names.size() - 2] == "OSHA 1" && names.last() == "OSHA 2")
        << Name(k) << ": " << names.join('|').toStdString();
    for (const auto& row : rows) {
      const QStringList f = Row(section, k, comma, screen || k == Kind::kXlsx ? row.report : row.files);
      const std::string where = std::string("dose ") + Name(k) + " " + row.report + ": " + f.join('|').toStdString();
      ASSERT_GE(f.size(), 3) << where;
      for (int set = 0; set < 2; ++set) {
        const double want = figures[set].*row.value;
        const QString field = f[1 + set];
        if (screen) {
          // The report's value with its decimals and the user's symbol, its unit behind it.
          EXPECT_TRUE(field == text(want, row.decimals) + " " + row.unit || field == text(want, row.decimals)) << where << " set " << set + 1;
        } else if (k == Kind::kXlsx) {
          EXPECT_NEAR(ContentsNumber(field), want, std::fabs(want) * 1e-5 + 1e-4) << where << " set " << set + 1;
        } else {
          // The summary writes the float the record keeps with six decimals, in the user's symbol.
          EXPECT_FALSE(field.contains(comma ? '.' : ',')) << where;
          EXPECT_NEAR(ContentsNumber(field), want, std::fabs(want) * 1e-5 + 1e-4) << where << " set " << set + 1;
        }
      }
    }
  }
  // The dose settings the results were accumulated with: the first set without a threshold
  // ("None" in the report, its print and the workbook; the text summary lists the level the set
  // keeps unused), the second from 80 dB; both 5 dB exchange rate and 90 dB over 8 h.
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    auto pair = [&](const char* label, int set) {
      QStringList f = Row(v.Of(k), k, comma, label);
      while (!f.isEmpty() && f.last().isEmpty()) f.removeLast();
      return f.value(1 + set);
    };
    const std::string where = std::string("dose settings ") + Name(k);
    const char* rate = k == Kind::kXlsx ? "Exch. Rate" : "Exchange Rate";
    for (int set = 0; set < 2; ++set) {
      EXPECT_EQ(ContentsNumber(pair(rate, set)), 5.0) << where << " set " << set + 1;
      EXPECT_EQ(ContentsNumber(pair("Criterion Level", set)), criterion) << where << " set " << set + 1;
      EXPECT_EQ(ContentsNumber(pair("Criterion Duration", set)), hours) << where << " set " << set + 1;
    }
    EXPECT_EQ(pair("Threshold", 0), screen || k == Kind::kXlsx ? QString("None") : text(90.0, 1)) << where;
    EXPECT_EQ(ContentsNumber(pair("Threshold", 1)), 80.0) << where;
  }
  // The sound exposure the dose block brings into the summary: 4e-10 10^(Leq/10) Pa² over 8 and
  // 40 hours, in mPa²h below 1 Pa²h.
  for (auto [label, h] : {std::pair{"EA8", 8.0}, {"EA40", 40.0}}) {
    const double pa2h = 4e-10 * std::pow(10.0, leq / 10.0) * h;
    const bool milli = pa2h < 1.0;
    const double shownValue = milli ? pa2h * 1000.0 : pa2h;
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const QStringList f = Row(v.Of(k), k, comma, label);
      const std::string where = std::string("exposure ") + Name(k) + " " + label + ": " + f.join('|').toStdString();
      ASSERT_GE(f.size(), 3) << where;
      EXPECT_NEAR(ContentsNumber(f[1]), shownValue, shownValue * 1e-3) << where;
      EXPECT_EQ(f[2], milli ? QString::fromUtf8("mPa²h") : QString::fromUtf8("Pa²h")) << where;
    }
  }

  // ---- The events' time histories: each sample's time from the trigger (one second apart,
  // the seconds before it negative), its broadband level and its 12 octave bands.
  const std::vector<fixtures::SoundLevelEvent> events = fixtures::SoundLevelEvents(m);
  ASSERT_EQ(events.size(), 2u);
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString section = Section(v.Of(k), k, "Event TH");
    ASSERT_FALSE(section.isEmpty()) << Name(k) << "\n" << v.Of(k).toStdString();
    QStringList lines = section.split('\n');
    lines.removeFirst();  // the section's title
    ASSERT_FALSE(lines.isEmpty());
    // The headings: event, record number, time, the broadband Leq, then the octave centres.
    auto fields = [&](const QString& line) {
      QStringList f = Fields(QString(line).remove('\r'), k, comma);
      if (k == Kind::kTxt && f.size() > 1 && f.last().isEmpty()) f.removeLast();  // the last column's padding
      return f;
    };
    const QStringList headings = fields(lines.takeFirst());
    EXPECT_EQ(headings.mid(0, 4), QStringList({"Event", "Record #", "Time", "LAeq"})) << Name(k) << ": " << headings.join('|').toStdString();
    EXPECT_EQ(headings.value(4), "8" + QString(comma ? "," : ".") + "0") << Name(k) << ": " << headings.join('|').toStdString();
    EXPECT_EQ(headings.size(), 4 + kContentsBands) << Name(k);
    size_t line = 0;
    for (size_t n = 0; n < events.size(); ++n) {
      const std::vector<float> samples = ContentsEventSamples(m, events[n]);
      for (size_t j = 0; j < samples.size(); ++j, ++line) {
        const QStringList f = fields(lines.value(qsizetype(line)));
        const std::string where = std::string("event TH ") + Name(k) + " event " + std::to_string(n + 1) + " sample " +
                                  std::to_string(j + 1) + ": " + f.join('|').toStdString();
        ASSERT_EQ(f.size(), 4 + kContentsBands) << where;
        EXPECT_EQ(f[0], j == 0 ? "Event " + QString::number(n + 1) : QString()) << where;
        EXPECT_EQ(f[1], QString::number(j + 1)) << where;
        const double time = double(int(j) - kContentsBefore);
        EXPECT_NEAR(ContentsNumber(f[2]), time, 1e-6) << where;
        if (k != Kind::kXlsx) {
          EXPECT_EQ(f[2], text(time, 3)) << where;
        }
        const double level = 10.0 * std::log10(double(samples[j]));
        const double band = 10.0 * std::log10(double(samples[j] / float(kContentsBands)));
        if (k == Kind::kXlsx) {
          EXPECT_NEAR(ContentsNumber(f[3]), level, 1e-4) << where;
          for (int b = 0; b < kContentsBands; ++b) EXPECT_NEAR(ContentsNumber(f[4 + b]), band, 1e-4) << where << " band " << b + 1;
        } else {
          EXPECT_EQ(f[3], text(level, 1)) << where;
          for (int b = 0; b < kContentsBands; ++b) EXPECT_EQ(f[4 + b], text(band, 1)) << where << " band " << b + 1;
        }
      }
    }
    // Nothing more in the section than those samples.
    const QString next = QString(lines.value(qsizetype(line))).remove('\r').trimmed();
    EXPECT_TRUE(next.isEmpty() || next.startsWith('[') || !next.front().isDigit()) << Name(k) << ": " << next.toStdString();
  }
}

// The recordings in every view that lists them: the measurement log window (each with its
// running number, its cause and the instrument's time, a speaker for each recording the record
// holds) and the session log of the CSV, the TAB text and the workbook (its type, cause, the
// instrument's date and time, and the time-history row: the sound recording's second counted
// from 1, none for the voice annotation).
TEST_P(RecordContentsViews, RecordingsInTheLogViews) {
  const fixtures::Measurement m = ContentsMeasurement();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("recordings.norvdl", {ContentsSoundLevelFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  const bool comma = Comma();
  const std::vector<ContentsLogEntry> log = ContentsLog(m);
  const fixtures::SoundLevelEvent first = fixtures::SoundLevelEvents(m).at(0);
  struct Shown {
    const char* type;
    const char* cause;
    QString row;  // in the text files; the workbook shows "0" for none
  };
  const Shown shown[] = {{"Run", "Key", "1"},
                         {"Sound", "Event", QString::number(first.after + 1)},
                         {"Voice Annotation", "Key", "---"},
                         {"Stop", "Key", QString::number(m.seconds)}};

  // The measurement log window.
  const MeasLogWindow dialog = ReadMeasLogWindow();
  ASSERT_TRUE(dialog.opened);
  const QStringList& rows = dialog.rows;
  const QList<int>& images = dialog.images;
  QStringList want;
  int running = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    QString type = shown[i].type;
    if (log[i].kind == 16 || log[i].kind == 32) type += " " + QString::number(++running);
    want << type + "|" + shown[i].cause + "|" + Calendar(m.startTime + log[i].after, "%Y-%b-%d %H:%M:%S");
  }
  EXPECT_EQ(rows, want);
  // A speaker for both recordings, as the record holds them.
  EXPECT_EQ(images.value(1), 0);
  EXPECT_EQ(images.value(2), 0);

  // The session log of the files.
  const RecordViews v{{}, {}, ExportText("recordings.csv", {"Comma Delimited File (csv)", {}, {}}),
                      ExportText("recordings.txt", {"Text", "(tab)", {}}), ExportText("recordings.xlsx", {"Excel Workbook", {}, {}})};
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString section = Section(v.Of(k), k, "Session Log");
    ASSERT_FALSE(section.isEmpty()) << Name(k) << "\n" << v.Of(k).toStdString();
    for (size_t i = 0; i < log.size(); ++i) {
      QStringList f = Row(section, k, comma, QString::number(i + 1));
      if (k == Kind::kTxt) {
        // The TAB text's columns of 15 characters, a text cut to its column, the cause behind.
        f.clear();
        for (const QString& line : section.split('\n'))
          if (line.left(15).trimmed() == QString::number(i + 1)) {
            for (int c = 0; c < 6; ++c) f << line.mid(15 * c, 15).trimmed();
            f << line.mid(90).remove('\r').trimmed();
            break;
          }
      }
      const std::string where = std::string("session log ") + Name(k) + " entry " + std::to_string(i + 1) + ": " + f.join('|').toStdString();
      const int64_t t = m.startTime + log[i].after;
      if (k == Kind::kXlsx) {
        // Record #, date, time, type, cause, value, time-history row.
        EXPECT_EQ(f.value(1), Calendar(t, "%Y-%m-%d %H:%M:%S")) << where;
        EXPECT_EQ(f.value(3), shown[i].type) << where;
        EXPECT_EQ(f.value(4), shown[i].cause) << where;
        EXPECT_EQ(f.value(6), shown[i].row == "---" ? QString("0") : shown[i].row) << where;
      } else {
        // Record #, date, time, type, value, time-history row, cause.
        EXPECT_EQ(f.value(1), Calendar(t, "%Y/%m/%d")) << where;
        EXPECT_EQ(f.value(2), Calendar(t, "%H:%M:%S")) << where;
        EXPECT_EQ(f.value(3), k == Kind::kTxt ? QString(shown[i].type).left(15) : QString(shown[i].type)) << where;
        EXPECT_EQ(f.value(5), shown[i].row) << where;
        EXPECT_EQ(f.value(6), shown[i].cause) << where;
      }
    }
  }
}

// The measurement history's table in a file: its heading line and the line of one interval,
// field by field. The TAB text sets each field in 15 characters, an empty one too, and cuts
// longer headings there.
struct ContentsHistoryTable {
  QStringList headings, fields;
  int At(const QString& heading, Kind k, int skip = 0) const {
    const QString name = k == Kind::kTxt ? heading.left(15) : heading;
    for (int i = 0; i < headings.size(); ++i)
      if (headings[i] == name && skip-- == 0) return i;
    return -1;
  }
  QString Of(const QString& heading, Kind k, int skip = 0) const {
    const int i = At(heading, k, skip);
    return i < 0 ? QString("(no column)") : fields.value(i, "(no field)");
  }
};
ContentsHistoryTable ContentsHistoryLine(const QString& section, Kind k, bool comma, const QString& label) {
  auto split = [&](const QString& line) { return TableFields(line, k, comma); };
  ContentsHistoryTable t;
  const QStringList lines = section.split('\n');
  if (lines.size() < 2) return t;
  t.headings = split(QString(lines[1]).remove('\r'));
  for (QString line : lines.mid(2)) {
    line.remove('\r');
    const QStringList f = split(line);
    if (!f.isEmpty() && f[0] == label) {
      t.fields = f;
      break;
    }
  }
  return t;
}

// The measurement history: each interval's start (the instrument's clock), its duration, Leq,
// LE = Leq + 10 lg(10 s), maximum and minimum, in the report's table of measurement records, its
// print, the CSV, the TAB text and the workbook. What the stored interval does not carry (its
// peak and the times of its extremes, its C-weighted level, SEA, Ln levels and spectra) shows
// as missing, never as 0.0 dB or a time of 1970; the LAeq column of an A-weighted measurement
// is its Leq, and the Ln columns are named by the measurement's percentages.
TEST_P(RecordContentsViews, IntervalsInEveryView) {
  const fixtures::Measurement m = ContentsMeasurement();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("intervals.norvdl", {ContentsIntervalFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  const bool comma = Comma();
  const auto [report, pdf] = ToolbarTable(shell::CCorvaneView::ID_INTERVALS, "intervals-m");
  const RecordViews v{report, pdf, ExportText("intervals.csv", {"Comma Delimited File (csv)", {}, {}}),
                      ExportText("intervals.txt", {"Text", "(tab)", {}}), ExportText("intervals.xlsx", {"Excel Workbook", {}, {}})};
  const std::vector<ContentsInterval> intervals = ContentsIntervals(m);
  ASSERT_EQ(intervals.size(), 6u);
  auto decimal = [comma](double x) {
    QString s = QString::number(x, 'f', 1);
    if (comma) s.replace('.', ',');
    return s;
  };
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    const QString section = screen ? v.Of(k) : Section(v.Of(k), k, "Measurement History");
    ASSERT_FALSE(section.isEmpty()) << Name(k) << "\n" << v.Of(k).toStdString();
    for (size_t i = 0; i < intervals.size(); ++i) {
      const ContentsInterval& in = intervals[i];
      const QString label = QString::number(i + 1);
      const QStringList f = screen ? Row(section, k, comma, label) : ContentsHistoryLine(section, k, comma, label).fields;
      const std::string where = std::string("interval ") + std::to_string(i + 1) + " " + Name(k) + ": " + f.join('|').toStdString();
      ASSERT_GE(f.size(), screen ? 9 : 12) << where;
      const int64_t t = m.startTime + in.after;
      // Record #, date, time, duration.
      if (k == Kind::kXlsx) {
        EXPECT_EQ(f[1], Calendar(t, "%Y-%m-%d %H:%M:%S")) << where;
      } else {
        EXPECT_EQ(f[1], Calendar(t, screen ? "%d/%m/%y" : "%Y/%m/%d")) << where;
        EXPECT_EQ(f[2], Calendar(t, "%H:%M:%S")) << where;
      }
      EXPECT_EQ(f[3], QString("00:00:10") + (comma ? "," : ".") + "0") << where;
      const double leq = 10.0 * std::log10(double(float(in.leqEnergy)));
      const double le = leq + 10.0 * std::log10(double(kContentsIntervalSeconds));
      const double max = 10.0 * std::log10(double(float(in.maxEnergy))), min = 10.0 * std::log10(double(float(in.minEnergy)));
      if (screen) {
        // LAeq, LAE, max, min, and the peak the interval does not carry.
        const QString want[] = {decimal(leq), decimal(le), decimal(max), decimal(min), "---"};
        for (int c = 0; c < 5; ++c) EXPECT_EQ(f.value(4 + c), want[c]) << where << " column " << 4 + c;
        continue;
      }
      const ContentsHistoryTable table = ContentsHistoryLine(section, k, comma, label);
      auto expectLevel = [&](const QString& heading, double want, int skip = 0) {
        const QString field = table.Of(heading, k, skip);
        if (k == Kind::kXlsx)
          EXPECT_NEAR(ContentsNumber(field), want, 1e-4) << where << " " << heading.toStdString();
        else
          EXPECT_EQ(field, decimal(want)) << where << " " << heading.toStdString();
      };
      auto expectEmpty = [&](const QString& heading) { EXPECT_EQ(table.Of(heading, k), "") << where << " " << heading.toStdString(); };
      const double missing = k == Kind::kXlsx ? -99.94 : -99.9;
      expectLevel("LAeq", leq);
      expectLevel("LAE", le);
      expectLevel("LAImin", min);
      expectEmpty("LAImin Time");
      expectLevel("LAImax", max);
      expectEmpty("LAImax Time");
      expectLevel("LApeak (max)", missing);
      expectEmpty("LApeak (max) Time");
      expectLevel("SEA", missing);
      expectLevel("LCeq", missing);
      expectLevel("LAeq", leq, 1);
      expectLevel("LCeq - LAeq", missing);
      expectLevel(QString("1/1 LAeq 8") + (comma ? "," : ".") + "0", missing);
      for (const char* percent : {"1.00", "5.00", "10.00", "50.00", "90.00", "99.00"})
        expectLevel(QString("LAI") + (comma ? QString(percent).replace('.', ',') : QString(percent)), missing);
      EXPECT_EQ(table.At("LAI0.00", k), -1) << where;
    }
    EXPECT_TRUE(Row(section, k, comma, QString::number(intervals.size() + 1)).isEmpty() || !screen) << Name(k);
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, RecordContentsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
