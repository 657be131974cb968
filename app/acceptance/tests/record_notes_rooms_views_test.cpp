// The measurement log of a sound-level record wherever a user reads it: the measurement log
// window, the session log of the CSV, the TAB text and the workbook, the log's rows in the time
// history (the report's table and its print, the time history of every file), and the
// calibrations before the start and after the stop that the report, its print and the files'
// summaries take from it. The file is the one an instrument writes: a log of the kinds and
// causes an instrument records (markers named in its settings, a calibration check, preamplifier
// changes, a clock correction, a file average, a watchdog, a USB link, a fault, a back erase,
// calibration changes before and after the run), each entry that falls inside the run standing
// as a row of its own in the time history, the row's number kept in the entry. Read under
// TZ=UTC / C and TZ=Europe/Berlin / de_DE.UTF-8; every text, number, time and row is worked out
// here from the file's raw words and the instrument's character set, never taken from the
// program.
//
// Notes, record info entries and the rooms and partition of building acoustics (but for the
// receiving room's reverberation data, which the RT-60 views read) reach no view: nothing here
// reads them.
#include <QMdiSubWindow>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "records/instrument/block_field.h"
#include "records/instrument/settings_block.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "tools/sim/smallest_files.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

// ---- The file an instrument writes with a full measurement log ----

// The marker names of the settings, as the instrument's 8-bit character set holds them: marker 2
// "Straße Ω" (0xDF is ß as in Latin-1, 0x8D the instrument's Ω) and marker 10 "Fluglärm"
// (0xE4 ä); the others empty.
constexpr const char* kNotesLogMarker2Bytes = "Stra\xDF" "e \x8D";
constexpr const char* kNotesLogMarker10Bytes = "Flugl\xE4rm";
const QString kNotesLogMarker2 = QString::fromUtf8("Straße Ω");
const QString kNotesLogMarker10 = QString::fromUtf8("Fluglärm");

// One log entry: seconds after the start (before it when negative), the kind, the cause as the
// instrument's flags byte, its 16-bit value, whether it stands in the time history, and the
// texts the program's tables give its kind and cause (the type and the cause column).
struct NotesLogEntry {
  int32_t after;
  uint8_t kind, causeByte;
  uint16_t value;
  bool inHistory;
  const char* type;
  QString cause;
};

constexpr uint32_t kNotesLogSeconds = 20;

// Calibration changes 40 s before the start (+0.25 dB) and 30 s after the stop (+0.12 dB, both
// in hundredths of a dB), a calibration check of 94.1 dB (tenths), the clock corrected back by
// 0.4 s (tenths, cause 2: backwards; a Q47 from firmware 2.2 counts tenths), a preamplifier of
// code 3 connected and disconnected, a fault of code 7; the markers' causes name markers 2 and
// 10 (cause byte n: marker n).
std::vector<NotesLogEntry> NotesLogEntries(bool comma) {
  auto number = [comma](double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    if (comma) s.replace('.', ',');
    return s;
  };
  return {{-40, 132, 0x01, 25, false, "Calibration Change", "Key"},
          {0, 2, 0x01, 0, true, "Run", "Key"},
          {3, 131, 0x02, 0, true, "Marker", kNotesLogMarker2},
          {5, 131, 0x0A, 0, true, "Marker", kNotesLogMarker10},
          {7, 64, 0x01, 941, true, "Calibration Check", "Key"},
          {8, 133, 0x20, 3, true, "Preamp Change", "Preamp Connected"},
          {9, 134, 0x40, 3, true, "Preamp Change", "Preamp Disconnected"},
          {11, 129, 0x02, 4, true, "Time Sync", "Correction  " + number(-0.4, 1)},
          {12, 135, 0x08, 0, true, "File Avg", "Power"},
          {13, 136, 0x10, 0, true, "Watchdog", "Memory"},
          {14, 137, 0x81, 0, true, "USB", "Q47 NWX-KB"},
          {15, 138, 0x82, 7, true, "Fault", "Analog Modem"},
          {16, 130, 0x84, 0, true, "Back Erase", "Other"},
          {int32_t(kNotesLogSeconds), 1, 0x01, 0, true, "Stop", "Key"},
          {int32_t(kNotesLogSeconds) + 30, 132, 0x01, 12, false, "Calibration Change", "Key"}};
}

// One row of the time history: a second (its Leq and peak energies, markers in the flag word's
// bits 0-9) or an entry of the log (bit 31 of the flag word, the entry's index behind it).
struct NotesLogRow {
  int32_t after;
  bool logRow;
  size_t entry;  // for a log row
  uint32_t flags;
  float leqEnergy, peakEnergy;
};

// The time history in file order: before each second the log rows of the entries made at its
// start, the Stop's after the last second; second 3 carries marker 2 and second 5 marker 10,
// as the markers were set then.
std::vector<NotesLogRow> NotesLogRows() {
  const std::vector<NotesLogEntry> log = NotesLogEntries(false);
  std::vector<NotesLogRow> rows;
  for (uint32_t t = 0; t <= kNotesLogSeconds; ++t) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].inHistory && log[i].after == int32_t(t)) rows.push_back({int32_t(t), true, i, 0x80000000u, 0.f, 0.f});
    if (t == kNotesLogSeconds) break;
    const uint32_t markers = t == 3 ? 1u << 1 : t == 5 ? 1u << 9 : 0u;
    rows.push_back({int32_t(t), false, 0, markers, fixtures::SoundLevelSampleEnergy(t), fixtures::kSoundLevelPeakEnergy});
  }
  return rows;
}

// The time-history row an entry keeps: the number (from 1) of the row that stands for it, 0 for
// an entry outside the run.
uint32_t NotesLogEntryRow(size_t entry) {
  const std::vector<NotesLogRow> rows = NotesLogRows();
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r].logRow && rows[r].entry == entry) return uint32_t(r + 1);
  return 0;
}

Bytes NotesLogFile(const fixtures::Measurement& m) {
  Bytes file = fixtures::SoundLevelDataFile(m);
  // The settings' marker names.
  const auto settings = sim::BlockPayloads(file, 2);
  if (settings.size() != 1) throw std::logic_error("not one settings block");
  namespace S = norv::settings_block;
  uint8_t* block = file.data() + settings[0].first;
  const size_t size = settings[0].second;
  for (uint32_t i = 0; i < S::MarkerText.count; ++i) norv::blocks::PutText(block, size, S::MarkerText, "", i);
  norv::blocks::PutText(block, size, S::MarkerText, kNotesLogMarker2Bytes, 1);
  norv::blocks::PutText(block, size, S::MarkerText, kNotesLogMarker10Bytes, 9);
  // The plain time history ends the file: the log and the time history with the log's rows
  // take its place.
  const auto history = sim::BlockPayloads(file, 15);
  if (history.size() != 1 || history[0].first + history[0].second != file.size())
    throw std::logic_error("the time history does not end the file");
  file.resize(history[0].first - 20);
  // Log items of 12 bytes: time, kind and flags byte, value, time-history row.
  const std::vector<NotesLogEntry> log = NotesLogEntries(false);
  fixtures::ByteWriter entries;
  for (size_t i = 0; i < log.size(); ++i)
    entries.u32(uint32_t(int64_t(m.startTime) + log[i].after))
        .u16(uint16_t(log[i].kind | log[i].causeByte << 8))
        .u16(log[i].value)
        .u32(NotesLogEntryRow(i));
  // Items of a 16-byte head (time, flag word, log index, first value) and the peak behind it.
  fixtures::ByteWriter samples;
  const std::vector<NotesLogRow> rows = NotesLogRows();
  for (const NotesLogRow& r : rows)
    samples.u32(uint32_t(int64_t(m.startTime) + r.after)).u32(r.flags).i32(r.logRow ? int32_t(r.entry) : 0).f32(r.leqEnergy).f32(r.peakEnergy);
  return fixtures::Join({file, fixtures::Block(8, 1, entries.take(), int32_t(log.size())),
                         fixtures::Block(15, 2, samples.take(), int32_t(rows.size()))});
}

// A run whose calibration before the start is in its log (+0.25 dB, 40 s before) while the one
// after the stop is only in the calibration history the instrument keeps beside it: a
// preamplifier of code 1 (measurement information) and, in the history's first group (named by
// its first entry's code), a calibration an hour after the stop at 50 mV/Pa.
constexpr uint32_t kNotesLogHistoryAfterStop = 3600;
Bytes NotesLogCalHistoryFile(const fixtures::Measurement& m) {
  fixtures::ByteWriter entries;
  entries.u32(m.startTime - 40).u16(132 | 1 << 8).u16(25).u32(0);
  entries.u32(m.startTime).u16(2 | 1 << 8).u16(0).u32(1);
  entries.u32(m.startTime + m.seconds).u16(1 | 1 << 8).u16(0).u32(m.seconds);
  Bytes information(428, 0);
  fixtures::PokeU32(information, 0, 1);
  Bytes history(55 * 160, 0);
  fixtures::PokeU32(history, 0, 1);
  fixtures::PokeU32(history, 4, m.startTime + m.seconds + kNotesLogHistoryAfterStop);
  fixtures::PokeF32(history, 8, 0.05f);
  return fixtures::Join({fixtures::SoundLevelDataFile(m), fixtures::Block(8, 1, entries.take(), 3), fixtures::Block(23, 1, information),
                         fixtures::Block(26, 1, history)});
}

// An FFT measurement of a minute with its log: Run by key, a calibration check of 94.0 dB
// (tenths) half-way and Stop by key, each on the measurement's one spectrum (record 0, which an
// FFT log counts from 0).
struct NotesLogFftEntry {
  uint32_t after;
  uint8_t kind;
  uint16_t value;
  const char* type;
};
const NotesLogFftEntry kNotesLogFftEntries[] = {{0, 2, 0, "Run"}, {30, 64, 940, "Calibration Check"}, {60, 1, 0, "Stop"}};
Bytes NotesLogFftFile(const fixtures::Measurement& m) {
  fixtures::ByteWriter entries;
  for (const NotesLogFftEntry& e : kNotesLogFftEntries) entries.u32(m.startTime + e.after).u16(uint16_t(e.kind | 1 << 8)).u16(e.value).u32(0);
  return fixtures::Join({fixtures::FftDataFile(m), fixtures::Block(8, 1, entries.take(), int32_t(std::size(kNotesLogFftEntries)))});
}

// ---- The views ----

class RecordNotesRoomsViews : public ZoneLocaleExportFixture {
 protected:
  fixtures::Measurement NotesLogMeasurement() const {
    fixtures::Measurement m;
    m.identifier = "SLOG001";
    m.realistic = true;
    m.seconds = kNotesLogSeconds;
    return m;
  }
};

// The fields of a line as Fields parts them, a CSV field in double quotes (a marker text that
// holds the delimiter) kept whole; a TAB text line by its columns of 15 characters. Empty
// fields at the end are dropped.
QStringList NotesLogSplit(QString line, Kind k, bool comma) {
  line.remove('\r');
  if (k == Kind::kTxt) return TableFields(line, k, comma);
  if (k != Kind::kCsv) return Fields(line, k, comma);
  QStringList f;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == (comma ? ';' : ',')) {
      f << field.trimmed();
      field.clear();
    } else {
      field += c;
    }
  }
  f << field.trimmed();
  return f;
}
QStringList NotesLogFields(const QString& line, Kind k, bool comma) {
  QStringList f = NotesLogSplit(line, k, comma);
  while (!f.isEmpty() && f.last().isEmpty()) f.removeLast();
  return f;
}


// A calibration's time on its row of a view: the report and its print as a long date, the
// workbook as one date and time, the text files as date and time fields.
void ExpectNotesCalibrationTime(const QString& view, Kind k, bool comma, const char* label, int64_t t) {
  const QStringList f = Row(view, k, comma, label);
  const std::string where = std::string(Name(k)) + " " + label + ": " + f.join('|').toStdString();
  if (k == Kind::kReport || k == Kind::kPdf)
    EXPECT_TRUE(f.size() > 1 && f[1].endsWith(", " + Calendar(t, "%d %B %Y %H:%M:%S"))) << where;
  else if (k == Kind::kXlsx)
    EXPECT_EQ(f.value(1), Calendar(t, "%Y-%m-%d %H:%M:%S")) << where;
  else
    EXPECT_EQ(f.mid(1, 2), QStringList({Calendar(t, "%Y/%m/%d"), Calendar(t, "%H:%M:%S")})) << where;
}

// The line of `text` whose first field is `label`.
QString NotesLogLine(const QString& text, Kind k, bool comma, const QString& label) {
  for (const QString& line : text.split('\n'))
    if (const QStringList f = NotesLogFields(line, k, comma); !f.isEmpty() && f[0] == label) return QString(line).remove('\r');
  return {};
}

TEST_P(RecordNotesRoomsViews, MeasurementLogInEveryView) {
  const fixtures::Measurement m = NotesLogMeasurement();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("log.norvdl", {NotesLogFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), 1);
  const bool comma = Comma();
  const std::vector<NotesLogEntry> log = NotesLogEntries(comma);
  const std::vector<NotesLogRow> rows = NotesLogRows();
  auto when = [&](const NotesLogEntry& e) { return int64_t(m.startTime) + e.after; };
  auto number = [&](double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    if (comma) s.replace('.', ',');
    return s;
  };
  // The value column: calibration levels in dB, any other value as the number.
  auto valueText = [&](const NotesLogEntry& e) {
    if (e.kind == 64) return number(e.value / 10.0, 1) + " dB";
    if (e.kind == 132) return number(e.value / 100.0, 2) + " dB";
    return QString::number(e.value);
  };

  // ---- The measurement log window: type, cause and the instrument's time of every entry; the
  // file average's own image.
  const MeasLogWindow dialog = ReadMeasLogWindow();
  ASSERT_TRUE(dialog.opened);
  const QList<int>& images = dialog.images;
  QStringList wantDialog;
  for (const NotesLogEntry& e : log) wantDialog << QString(e.type) + "|" + e.cause + "|" + Calendar(when(e), "%Y-%b-%d %H:%M:%S");
  EXPECT_EQ(dialog.rows, wantDialog);
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].kind == 135) {
      EXPECT_EQ(images.value(qsizetype(i)), 1) << "file average";
    }

  const RecordViews v = ReadShownRecord("log");
  const auto [thReport, thPdf] = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, "log-th");

  // ---- The session log of the files: number, date and time, type, value, the time-history row
  // the entry keeps (as the instrument counts it), cause.
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    QString section;
    for (const QString& line : Section(v.Of(k), k, "Session Log").split('\n').mid(2)) {
      if (line.trimmed().isEmpty() || line.startsWith('[')) break;
      section += line + '\n';
    }
    ASSERT_FALSE(section.isEmpty()) << Name(k) << "\n" << v.Of(k).toStdString();
    for (size_t i = 0; i < log.size(); ++i) {
      const NotesLogEntry& e = log[i];
      const QString line = NotesLogLine(section, k, comma, QString::number(i + 1));
      QStringList f = NotesLogFields(line, k, comma);
      if (k == Kind::kTxt) {
        // Six columns of 15 characters (a longer type cut to its column), the cause behind.
        f = f.mid(0, 6);
        f << line.mid(90).trimmed();
      }
      const std::string where = std::string("session log ") + Name(k) + " entry " + std::to_string(i + 1) + ": " + f.join('|').toStdString();
      const QString row = QString::number(NotesLogEntryRow(i));
      if (k == Kind::kXlsx) {
        // Record #, date, time, type, cause, value, row.
        EXPECT_EQ(f.value(1), Calendar(when(e), "%Y-%m-%d %H:%M:%S")) << where;
        EXPECT_EQ(f.value(3), e.type) << where;
        EXPECT_EQ(f.value(4), e.cause) << where;
        EXPECT_EQ(f.value(5), valueText(e)) << where;
        EXPECT_EQ(f.value(6), row) << where;
      } else {
        // Record #, date, time, type, value, row, cause.
        EXPECT_EQ(f.value(1), Calendar(when(e), "%Y/%m/%d")) << where;
        EXPECT_EQ(f.value(2), Calendar(when(e), "%H:%M:%S")) << where;
        EXPECT_EQ(f.value(3), k == Kind::kTxt ? QString(e.type).left(15) : QString(e.type)) << where;
        EXPECT_EQ(f.value(4), valueText(e)) << where;
        EXPECT_EQ(f.value(5), row) << where;
        EXPECT_EQ(f.value(6), e.cause) << where;
      }
    }
    EXPECT_TRUE(NotesLogLine(section, k, comma, QString::number(log.size() + 1)).isEmpty()) << Name(k);
  }

  // ---- The time history: each log row at its number with the entry's date, time, type and
  // cause (the workbook: its type beside the number, no value); each second's Leq, and the
  // names of the markers set in it.
  const struct {
    Kind kind;
    QString text;
  } tables[] = {{Kind::kReport, thReport},
                {Kind::kPdf, thPdf},
                {Kind::kCsv, Section(v.csv, Kind::kCsv, "Time History")},
                {Kind::kTxt, Section(v.txt, Kind::kTxt, "Time History")},
                {Kind::kXlsx, Section(v.xlsx, Kind::kXlsx, "Time History")}};
  for (const auto& t : tables) {
    const Kind k = t.kind;
    ASSERT_FALSE(t.text.isEmpty()) << Name(k);
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    for (size_t n = 0; n < rows.size(); ++n) {
      const NotesLogRow& r = rows[n];
      const QString line = NotesLogLine(t.text, k, comma, QString::number(n + 1));
      const QStringList f = NotesLogFields(line, k, comma);
      const std::string where = std::string("time history ") + Name(k) + " row " + std::to_string(n + 1) + ": " + f.join('|').toStdString();
      ASSERT_FALSE(f.isEmpty()) << where << "\n" << t.text.toStdString();
      const int64_t time = int64_t(m.startTime) + r.after;
      const QString date = Calendar(time, screen ? "%d/%m/%y" : "%Y/%m/%d"), clock = Calendar(time, "%H:%M:%S");
      if (r.logRow) {
        const NotesLogEntry& e = log[r.entry];
        if (k == Kind::kXlsx) {
          EXPECT_EQ(f.value(1), e.type) << where;
          EXPECT_EQ(f.value(2), Calendar(time, "%Y-%m-%d %H:%M:%S")) << where;
          EXPECT_EQ(f.value(4), "") << where;
          EXPECT_EQ(f.value(5), "") << where;
        } else if (k == Kind::kPdf) {
          // The print's texts of a log row: see PrintShowsTheLogRowsTextsWhole.
        } else {
          const bool fixed = k == Kind::kTxt;
          EXPECT_EQ(f.mid(1), QStringList({date, clock, fixed ? QString(e.type).left(15) : e.type, fixed ? e.cause.left(15) : e.cause}))
              << where;
        }
        continue;
      }
      const int values = k == Kind::kXlsx ? 4 : 3;
      if (k == Kind::kXlsx) {
        EXPECT_EQ(f.value(2), Calendar(time, "%Y-%m-%d %H:%M:%S")) << where;
        EXPECT_NEAR(f.value(values).toDouble(), 10.0 * std::log10(double(r.leqEnergy)), 1e-4) << where;
      } else {
        EXPECT_EQ(f.mid(1, 2), QStringList({date, clock})) << where;
        EXPECT_EQ(f.value(values), number(10.0 * std::log10(double(r.leqEnergy)), 1)) << where;
      }
      if (screen) continue;
      // The files' last column: the names of the markers set in the second, each with ";".
      const QString markers = r.flags & (1u << 1) ? kNotesLogMarker2 + ";" : r.flags & (1u << 9) ? kNotesLogMarker10 + ";" : QString();
      EXPECT_EQ(f.value(values + 4), markers) << where;
    }
    EXPECT_TRUE(NotesLogLine(t.text, k, comma, QString::number(rows.size() + 1)).isEmpty()) << Name(k);
  }

  // ---- The calibrations the log holds before the start and after the stop: their times as
  // the instrument's clock told them, and the deviation, the change after the stop (+0.12 dB).
  const NotesLogEntry& pre = log.front();
  const NotesLogEntry& post = log.back();
  ASSERT_TRUE(pre.kind == 132 && pre.after < 0 && post.kind == 132 && post.after > int32_t(kNotesLogSeconds));
  const QString deviation = number(post.value / 100.0, 2);
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    for (auto [label, entry] : {std::pair{"Pre Calibration", &pre}, {"Post Calibration", &post}})
      ExpectNotesCalibrationTime(v.Of(k), k, comma, label, when(*entry));
    const QStringList f = Row(v.Of(k), k, comma, "Calibration Deviation");
    // The text summaries write the number alone.
    const bool bare = k == Kind::kCsv || k == Kind::kTxt;
    EXPECT_EQ(f.value(1), bare ? deviation : deviation + " dB") << Name(k) << ": " << f.join('|').toStdString();
  }
}

// An FFT record's log in the measurement log window and in the session log of every file, which
// counts its records from 1 under the heading "Record".
TEST_P(RecordNotesRoomsViews, FftLogInEveryView) {
  fixtures::Measurement m = NotesLogMeasurement();
  m.identifier = "FLOG001";
  m.seconds = 60;
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("fft-log.norvdl", {NotesLogFftFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), 1);
  ASSERT_EQ(View()->RecordList()->GetRecordAt(0)->recordType, CNorvRecord::kFft);
  const bool comma = Comma();
  const MeasLogWindow dialog = ReadMeasLogWindow();
  ASSERT_TRUE(dialog.opened);
  QStringList wantDialog;
  for (const NotesLogFftEntry& e : kNotesLogFftEntries)
    wantDialog << QString(e.type) + "|Key|" + Calendar(int64_t(m.startTime) + e.after, "%Y-%b-%d %H:%M:%S");
  EXPECT_EQ(dialog.rows, wantDialog);

  const RecordViews v{{}, {}, ExportText("fft-log.csv", {"Comma Delimited File (csv)", {}, {}}),
                      ExportText("fft-log.txt", {"Text", "(tab)", {}}), ExportText("fft-log.xlsx", {"Excel Workbook", {}, {}})};
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QStringList lines = Section(v.Of(k), k, "Session Log").split('\n');
    ASSERT_GT(lines.size(), 1) << Name(k) << "\n" << v.Of(k).toStdString();
    const QStringList headings = NotesLogFields(lines[1], k, comma);
    EXPECT_EQ(headings.value(k == Kind::kXlsx ? 6 : 5), "Record") << Name(k) << ": " << headings.join('|').toStdString();
    for (size_t i = 0; i < std::size(kNotesLogFftEntries); ++i) {
      const NotesLogFftEntry& e = kNotesLogFftEntries[i];
      const QStringList f = NotesLogFields(lines.value(qsizetype(i) + 2), k, comma);
      const std::string where = std::string("FFT session log ") + Name(k) + ": " + f.join('|').toStdString();
      const int64_t t = int64_t(m.startTime) + e.after;
      const QString value = e.kind == 64 ? N(e.value / 10.0, 1) + " dB" : QString::number(e.value);
      const QStringList want = k == Kind::kXlsx ? QStringList({QString::number(i + 1), Calendar(t, "%Y-%m-%d %H:%M:%S"),
                                                               Calendar(t, "%Y-%m-%d %H:%M:%S"), e.type, "Key", value, "1"})
                                                : QStringList({QString::number(i + 1), Calendar(t, "%Y/%m/%d"), Calendar(t, "%H:%M:%S"),
                                                               k == Kind::kTxt ? QString(e.type).left(15) : QString(e.type), value, "1", "Key"});
      EXPECT_EQ(f, want) << where;
    }
  }
}

// The log's rows in the printed time history: type and cause whole, beside the date and time
// (one narrow level column cut them to "ibration Check", "reamp Change", "orrection -0.4").
TEST_P(RecordNotesRoomsViews, PrintShowsTheLogRowsTextsWhole) {
  const fixtures::Measurement m = NotesLogMeasurement();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("printed-log.norvdl", {NotesLogFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  const bool comma = Comma();
  const std::vector<NotesLogEntry> log = NotesLogEntries(comma);
  const std::vector<NotesLogRow> rows = NotesLogRows();
  const QString pdf = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, "printed-log-th").second;
  ASSERT_FALSE(pdf.isEmpty());
  for (size_t n = 0; n < rows.size(); ++n) {
    if (!rows[n].logRow) continue;
    const NotesLogEntry& e = log[rows[n].entry];
    const int64_t t = int64_t(m.startTime) + rows[n].after;
    const QStringList f = NotesLogFields(NotesLogLine(pdf, Kind::kPdf, comma, QString::number(n + 1)), Kind::kPdf, comma);
    // A cause of two words apart (the clock's correction) reads as two columns.
    EXPECT_EQ(f.join(' ').simplified(),
              QStringList({QString::number(n + 1), Calendar(t, "%d/%m/%y"), Calendar(t, "%H:%M:%S"), e.type, e.cause}).join(' ').simplified())
        << "row " << n + 1;
  }
}

// A calibration before the start from the log and one after the stop from the history: both
// times in every view, and a deviation no view can work out from a log level and a history
// sensitivity: the report and its print say "Other", the files "Unknown".
TEST_P(RecordNotesRoomsViews, CalibrationsFromTheLogAndTheHistory) {
  const fixtures::Measurement m = NotesLogMeasurement();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("calibrations.norvdl", {NotesLogCalHistoryFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  const bool comma = Comma();
  const RecordViews v = ReadShownRecord("calibrations");
  const int64_t pre = int64_t(m.startTime) - 40, post = int64_t(m.startTime) + m.seconds + kNotesLogHistoryAfterStop;
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    for (auto [label, t] : {std::pair{"Pre Calibration", pre}, {"Post Calibration", post}})
      ExpectNotesCalibrationTime(v.Of(k), k, comma, label, t);
    const QStringList f = Row(v.Of(k), k, comma, "Calibration Deviation");
    EXPECT_EQ(f.value(1), screen ? "Other" : "Unknown") << Name(k) << ": " << f.join('|').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, RecordNotesRoomsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
