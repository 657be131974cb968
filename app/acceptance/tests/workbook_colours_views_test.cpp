// The workbook's colouring of sound levels, sheet by sheet, as a user finds it in the file: the
// conditional formats that give a level under the instrument's under-range limit a grey
// background and grey out missing values. Two measurements in one archive, opened and exported
// through File > Export (each alone, then both at once with a prefix), under TZ=UTC / C and
// TZ=Europe/Berlin / de_DE.UTF-8: one with the broadband under-range rows, C-weighted levels and
// a Z-weighted peak, octave and third-octave spectra, a short time history of levels of every
// weighting and of both band kinds, three measurement-history intervals and two events with time
// histories of their own; one an instrument kept in a range without under-range rows (A-weighted,
// octaves only). Each rule's range, operator, formula and colours are read back with openpyxl
// and checked against what the test works out from the stored energies (10 lg of each), against
// the value the summary sheet shows for the limit, and against the rows each sheet wrote.
#include <QDir>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/instrument/settings_block.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

// The broadband under-range values (A, C, Z) of the first measurement, in dB: peak, limit and
// noise floor, as its archive keeps them (the instrument's data files carry no such table; a
// record archive does).
constexpr double kUnderRange[3][3] = {{52.6, 55.1, 58.7}, {22.4, 25.8, 31.3}, {14.2, 17.9, 23.5}};

double Energy(double level) { return std::pow(10.0, level / 10.0); }
// A level of a stored energy as the files give it: 10 lg, -99.94 where there is no energy.
double LevelOf(float energy) { return energy > 0 ? 10.0 * std::log10(double(energy)) : -99.94; }
QString WeightingLetter(int w) { return QString(QChar("ACZ"[w])); }
QString Limit(double level) { return QString::asprintf("%.2f", level); }

QString Range(int firstColumn, int firstRow, int lastColumn, int lastRow) {
  const QString a = ColumnLetters(firstColumn) + QString::number(firstRow), b = ColumnLetters(lastColumn) + QString::number(lastRow);
  return a == b ? a : a + ":" + b;
}

// A time-history channel by its place in the three selection masks, and the limit its column
// is held against: the under-range limit ('L') or peak ('P') of a weighting (-1: the record's
// frequency or peak weighting), each band's limit ('O' octaves, 'T' third octaves), or none.
struct Channel {
  int word, bit;
  char rule;
  int weighting;
};

// One measurement of the archive and what its file stores that the colouring depends on.
struct Colouring {
  std::string identifier;
  uint32_t seconds;          // time-history samples (one a second)
  int bandBits, bandWidth;   // octaves 0x2 / 1, both 0x3 / 3
  int rmsWeighting, peakWeighting;
  int range;                 // the measurement range: under-range rows for 0 to 2 only
  std::vector<uint32_t> eventSamples;
  size_t intervals;
  bool underRangeTable;      // the archive keeps the broadband under-range values
  bool spectralLn;           // band statistics: octave histograms and each interval's band Ln levels
  std::array<float, 12> octaveLimits;
  std::array<float, 36> thirdLimits;
  std::vector<Channel> channels;  // in channel order
  bool logRows;                   // the measurement log's Run and Stop among the samples
};

Colouring FullRecord() {
  Colouring c{"FULL0001", 8, 0x3, 3, 1 /* C */, 2 /* Z */, 0, {3, 3}, 3, true, false, {}, {}, {}, true};
  // Limits of its own, apart from the defaults the other measurement keeps.
  for (int b = 0; b < 12; ++b) c.octaveLimits[size_t(b)] = float(Energy(14.6 + 0.9 * b));
  for (int b = 0; b < 36; ++b) c.thirdLimits[size_t(b)] = float(Energy(9.4 + 0.6 * b));
  c.thirdLimits[35] = 0.f;  // a band without a limit
  // The Leq and peak of the record's weightings, of A, C and Z each, the difference C - A and
  // LAFTM5 (no limit), the octave and third-octave Leq and the first Ln level.
  c.channels = {{1, 0, 'L', -1}, {1, 1, 'P', -1}, {1, 5, '-', 0},  {1, 10, 'L', 0}, {1, 11, 'P', 0},
                {1, 21, 'L', 1}, {1, 22, 'P', 1}, {2, 0, 'L', 2},  {2, 1, 'P', 2},  {2, 20, '-', 0},
                {2, 25, 'O', 0}, {2, 29, 'T', 0}, {3, 16, 'L', -1}};
  return c;
}

Colouring NoUnderRangeRecord() {
  Colouring c{"NOUR0001", 5, 0x2, 1, 0 /* A */, 0 /* A */, 3, {2}, 2, false, true, {}, {}, {}, false};
  const fixtures::SpectraSetup defaults;
  c.octaveLimits = defaults.octaveUnderRange;
  c.thirdLimits = defaults.thirdUnderRange;
  c.channels = {{1, 0, 'L', -1}, {1, 1, 'P', -1}};
  return c;
}

// The instrument's data file: the band analyser with its band limits, events with their own time
// histories, a time history of the measurement's channels one sample a second (and the log's
// Run and Stop among them) and the measurement history.
Bytes DataFile(const Colouring& c) {
  namespace S = norv::settings_block;
  namespace B = norv::blocks;
  fixtures::Measurement m;
  m.realistic = true;
  m.identifier = c.identifier;
  m.seconds = c.seconds;
  fixtures::EventConfiguration ev;
  ev.bandBits = c.bandBits;
  ev.bandWidth = c.bandWidth;
  ev.beforeCount = 1;
  ev.afterCount = 1;
  for (size_t i = 0; i < c.eventSamples.size(); ++i) {
    fixtures::ConfiguredEvent e;
    e.after = 1 + 3 * uint32_t(i);
    e.seconds = 2.f;
    e.maxAfter = e.after + 1;
    e.before = 1;
    e.samples = c.eventSamples[i];
    ev.events.push_back(e);
  }
  const Bytes events = fixtures::EventConfigurationFile(m, ev);
  fixtures::TimeHistorySetup th;
  th.masks[0] = th.masks[1] = th.masks[2] = 0;
  for (const Channel& ch : c.channels) th.masks[ch.word - 1] |= 1u << ch.bit;
  th.logRows = c.logRows;
  const Bytes withHistory = fixtures::TimeHistoryDataFile(m, th);
  fixtures::MeasurementHistory mh;
  mh.intervalTime = 2;
  mh.spectralLn = c.spectralLn;
  for (size_t i = 0; i < c.intervals; ++i) {
    fixtures::HistoryInterval in;
    in.start = m.startTime + 2 * uint32_t(i);
    in.runTenths = 20;
    in.leqEnergy = float(Energy(70.0 + double(i)));
    in.maxEnergy = float(Energy(75.0 + double(i)));
    in.minEnergy = float(Energy(62.0 + double(i)));
    // Band b's Ln levels around its own level, the quieter the higher the percentage.
    for (int b = 0; mh.spectralLn && b < 12; ++b)
      for (int k = 0; k < 6; ++k) in.spectralLn.push_back(float(48.0 + b - 2.0 * k + double(i)));
    mh.intervals.push_back(in);
  }
  const Bytes intervals = fixtures::MeasurementHistoryDataFile(m, mh);

  auto blockOf = [](const Bytes& file, uint32_t type) {
    std::vector<Bytes> out;
    for (const fixtures::BlockAt& b : fixtures::BlocksOf(file))
      if (b.type == type) out.emplace_back(file.begin() + std::ptrdiff_t(b.at), file.begin() + std::ptrdiff_t(b.at + b.length));
    return out;
  };
  Bytes file = fixtures::WithoutBlocks(fixtures::WithoutBlocks(events, 17), 14);
  fixtures::EditBlocks(file, 2, [&](Bytes& payload) {
    const size_t n = std::min<size_t>(payload.size(), S::kSize);
    const std::pair<const B::BlockField*, int32_t> entries[] = {
        {&S::MeasHistEnable, 1}, {&S::IntervalTime, int32_t(mh.intervalTime)}, {&S::RMSWeighting, c.rmsWeighting},
        {&S::PeakWeighting, c.peakWeighting}, {&S::Detector, 1 /* F */}, {&S::SpectralLnMode, c.spectralLn ? 1 : 0}};
    for (const auto& [field, value] : entries) B::PutInt(payload.data(), n, *field, value);
    B::PutUInt(payload.data(), n, S::THACZFlags, th.masks[0]);
    B::PutUInt(payload.data(), n, S::THMiscFlags, th.masks[1]);
    B::PutUInt(payload.data(), n, S::THFlags3, th.masks[2]);
  });
  // The measurement range (the overload words' sixth word) and the band limits.
  fixtures::EditBlocks(file, 29, [&](Bytes& payload) { fixtures::PokeU32(payload, 20, uint32_t(c.range)); });
  fixtures::EditBlocks(file, 23, [&](Bytes& payload) {
    for (size_t b = 0; b < 12; ++b) fixtures::PokeF32(payload, 44 + 4 * b, c.octaveLimits[b]);
    for (size_t b = 0; b < 36; ++b) fixtures::PokeF32(payload, 140 + 4 * b, c.thirdLimits[b]);
  });
  std::vector<Bytes> parts{file};
  for (uint32_t type : {8u, 15u})
    for (Bytes& b : blockOf(withHistory, type)) parts.push_back(std::move(b));
  // Each interval's head carries a third-octave part as well when the instrument keeps both band
  // kinds (576 bytes behind the 284 of the octave form); no band energies are kept in it here.
  for (Bytes b : blockOf(intervals, 25)) {
    if (c.bandWidth == 3) {
      Bytes widened(b.begin(), b.begin() + 20);
      constexpr size_t kItem = 284 + 664 + 8;
      for (size_t at = 20; at + kItem <= b.size(); at += kItem) {
        widened.insert(widened.end(), b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 284));
        widened.insert(widened.end(), 576, 0);
        widened.insert(widened.end(), b.begin() + std::ptrdiff_t(at + 284), b.begin() + std::ptrdiff_t(at + kItem));
      }
      fixtures::PokeU32(widened, 4, uint32_t(widened.size()));
      b = std::move(widened);
    }
    parts.push_back(std::move(b));
  }
  if (c.spectralLn) {
    // The band histograms of the octave bands (SpectraDataFile's own pattern).
    fixtures::ByteWriter histograms;
    for (int b = 0; b < 12; ++b)
      for (int32_t count : fixtures::SpectraBandHistogram(b)) histograms.i32(count);
    parts.push_back(fixtures::Block(22, 1, histograms.take()));
  }
  for (uint32_t type : {17u, 14u})
    for (Bytes& b : blockOf(events, type)) parts.push_back(std::move(b));
  return fixtures::Join(parts);
}

// What openpyxl reads of a workbook, looked up as the checks below need it.
struct Book : Workbook {
  QString At(const QString& name, int row, int column) const {
    const WorkbookSheet* s = Sheet(name);
    if (!s) return {};
    const auto c = s->cells.find({row, column});
    return c == s->cells.end() ? QString() : c->second.text;
  }
  // The rows whose column A holds `label`, in order.
  std::vector<int> RowsLabelled(const QString& name, const QString& label) const {
    std::vector<int> rows;
    if (const WorkbookSheet* s = Sheet(name))
      for (const auto& [at, c] : s->cells)
        if (at.second == 1 && c.text == label) rows.push_back(at.first);
    return rows;
  }
  int LastRow(const QString& name) const {
    int last = 0;
    if (const WorkbookSheet* s = Sheet(name))
      for (const auto& [at, c] : s->cells) last = std::max(last, at.first);
    return last;
  }
  int LastColumn(const QString& name, int row) const {
    int last = 0;
    if (const WorkbookSheet* s = Sheet(name))
      for (const auto& [at, c] : s->cells)
        if (at.first == row) last = std::max(last, at.second);
    return last;
  }
  std::vector<WorkbookRule> Rules(const QString& name) const {
    const WorkbookSheet* s = Sheet(name);
    return s ? s->rules : std::vector<WorkbookRule>{};
  }

 private:
  const WorkbookSheet* Sheet(const QString& name) const {
    const auto s = sheet.find(name);
    return s == sheet.end() ? nullptr : &s->second;
  }
};

Book ReadBook(const QString& path) {
  Book book;
  static_cast<Workbook&>(book) = ReadWorkbookWithFormats(path);
  return book;
}

QString Formula(const WorkbookRule& r) { return r.formulas.join(','); }

constexpr const char* kGrey = "FFC0C0C0";

// What a sheet's colouring should be: the ranges greyed for missing values and, per range, the
// under-range limit its levels are held against.
struct Expected {
  std::set<QString> greyed;
  std::map<QString, QString> limits;
  std::map<QString, QString> statistics;  // band Ln rows: their first condition marks 0.1 dB
};

// The sheet's rules against the expectation: each range with a limit carries exactly the three
// conditions (no fill for 0.0, a grey background below the limit, a grey font below -99.0), the
// limit a number in the file's own notation; each greyed range its grey font below -99.0; and no
// range carries a limit the test did not work out.
void ExpectColouring(const Book& book, const QString& sheet, const Expected& want, const std::string& where) {
  SCOPED_TRACE(where + " [" + sheet.toStdString() + "]");
  ASSERT_TRUE(book.sheets.contains(sheet)) << book.sheets.join('|').toStdString();
  const std::vector<WorkbookRule> rules = book.Rules(sheet);
  const QRegularExpression number("^-?[0-9]+\\.[0-9]{2}$");
  std::map<QString, std::vector<WorkbookRule>> byRange;
  for (const WorkbookRule& r : rules) byRange[r.range].push_back(r);
  std::set<QString> limited;
  for (const auto& [range, list] : byRange)
    for (const WorkbookRule& r : list)
      if (r.op == "lessThan" && Formula(r) != "-99.0") limited.insert(range);
  std::set<QString> wanted;
  for (const auto& [range, limit] : want.limits) wanted.insert(range);
  for (const auto& [range, limit] : want.statistics) wanted.insert(range);
  EXPECT_EQ(QStringList(limited.begin(), limited.end()), QStringList(wanted.begin(), wanted.end()));
  std::vector<std::pair<QString, bool>> all;
  for (const auto& [range, limit] : want.limits) all.emplace_back(range, false);
  for (const auto& [range, limit] : want.statistics) all.emplace_back(range, true);
  for (const auto& [range, statistics] : all) {
    const QString limit = statistics ? want.statistics.at(range) : want.limits.at(range);
    const auto at = byRange.find(range);
    if (at == byRange.end()) continue;  // already reported above
    QStringList shown;
    // Each stops the ones after it, so a level of 0.0 keeps a plain background and one below the
    // limit is filled grey, as the first condition that holds decides.
    for (const WorkbookRule& r : at->second)
      shown << r.op + " " + Formula(r) + " font " + r.font + " fill " + r.fill + (r.stopIfTrue ? " stop" : "");
    const QStringList expected = {statistics ? "between 0.1000,0.1001 font  fill " + QString(kGrey) + " stop" : "equal 0.0 font  fill  stop",
                                  "lessThan " + limit + " font  fill " + kGrey + " stop",
                                  "lessThan -99.0 font " + QString(kGrey) + " fill  stop"};
    EXPECT_EQ(shown, expected) << range.toStdString();
    for (const WorkbookRule& r : at->second)
      EXPECT_TRUE(number.match(Formula(r)).hasMatch() || Formula(r) == "0.0" || Formula(r) == "-99.0" ||
                  Formula(r) == "0.1000,0.1001")
          << range.toStdString() << ": " << Formula(r).toStdString() << " is no number in the file's notation";
  }
  std::set<QString> greyed;
  for (const auto& [range, list] : byRange)
    if (list.size() == 1 && list[0].op == "lessThan" && Formula(list[0]) == "-99.0" && list[0].font == kGrey)
      greyed.insert(range);
  EXPECT_EQ(QStringList(greyed.begin(), greyed.end()), QStringList(want.greyed.begin(), want.greyed.end()));
}

class WorkbookColoursViews : public ZoneLocaleExportFixture {
 protected:
  // The archive of the measurements, translated as the program reads them and saved as a user's
  // record archive, with the broadband under-range values it keeps where a measurement has them.
  QString ColouringArchive(const std::vector<Colouring>& records) {
    std::vector<Bytes> files;
    for (const Colouring& c : records) files.push_back(DataFile(c));
    return WriteArchive("colours.norvdl", files, [&](int n, CNorvRecord& record) {
      if (!records[size_t(n)].underRangeTable) return;
      for (size_t row = 0; row < 3; ++row)
        for (size_t w = 0; w < 3; ++w) {
          const float e = float(Energy(kUnderRange[row][w]));
          std::memcpy(record.blocks12[row].data() + 4 * w, &e, 4);
        }
    });
  }

  void Choose(int index) {
    View()->SelectRecord(View()->RecordList()->GetRecordAt(index)->recordNumber);
    Settle();
  }
};

// Every sheet of one measurement's workbook. `broadband` holds the limits the broadband rules
// stand for (peak and limit rows by weighting), or none where they must be 0.00.
void ExpectWorkbook(const Book& book, const Colouring& c, const double (*broadband)[3], const std::string& where) {
  auto broad = [&](int row, int w) { return Limit(broadband ? broadband[row][w] : 0.0); };
  const int fw = c.rmsWeighting, pw = c.peakWeighting;
  const QString letter = WeightingLetter(fw);
  const bool octaves = c.bandWidth == 1 || c.bandWidth == 3, thirds = c.bandWidth == 2 || c.bandWidth == 3;
  auto octaveLimit = [&](int b) { return Limit(LevelOf(c.octaveLimits[size_t(b)])); };
  auto thirdLimit = [&](int b) { return Limit(LevelOf(c.thirdLimits[size_t(b)])); };

  // ---- Summary: the under-range rows show the record's values, and the level cells' rules
  // carry exactly those.
  {
    const QString s = "Summary";
    const std::vector<int> peakRow = book.RowsLabelled(s, "Under Range Peak"), limitRow = book.RowsLabelled(s, "Under Range Limit");
    if (broadband && c.range >= 0 && c.range <= 2) {
      ASSERT_EQ(peakRow.size(), 1u) << where;
      ASSERT_EQ(limitRow.size(), 1u) << where;
      for (int w = 0; w < 3; ++w) {
        // The cell holds the level; the rule's formula is that value to two decimals.
        EXPECT_EQ(Limit(book.At(s, peakRow[0], 2 + w).toDouble()), broad(0, w)) << where << " peak " << w;
        EXPECT_EQ(Limit(book.At(s, limitRow[0], 2 + w).toDouble()), broad(1, w)) << where << " limit " << w;
      }
    } else {
      EXPECT_TRUE(peakRow.empty() && limitRow.empty()) << where << ": under-range rows without a range that has them";
    }
    Expected e;
    e.greyed = {"B2:K256"};
    const QString leq = "L" + letter + "eq", leqA = "LAeq", leqC = "LCeq";
    const std::vector<int> results = book.RowsLabelled(s, "Results"), stats = book.RowsLabelled(s, "Statistics");
    ASSERT_FALSE(results.empty()) << where;
    ASSERT_EQ(stats.size(), 1u) << where;
    e.limits[Range(2, results[0] + 1, 2, results[0] + 1)] = broad(1, fw);  // the Leq
    const QString peakName = "L" + WeightingLetter(pw) + "peak (max)";
    const QString maxName = "L" + letter + "Fmax", minName = "L" + letter + "Fmin";
    for (const auto& [name, limit] : std::vector<std::pair<QString, QString>>{{peakName, broad(0, pw)}, {maxName, broad(1, fw)}, {minName, broad(1, fw)}}) {
      const std::vector<int> rows = book.RowsLabelled(s, name);
      ASSERT_EQ(rows.size(), 1u) << where << " " << name.toStdString();
      e.limits[Range(3, rows[0], 3, rows[0])] = limit;
    }
    // C minus A: LCeq against C's limit, LAeq against A's; then the impulse pair.
    const std::vector<int> cRows = book.RowsLabelled(s, leqC), aRows = book.RowsLabelled(s, leqA);
    ASSERT_FALSE(cRows.empty() || aRows.empty()) << where;
    const int cRow = fw == 1 ? cRows.at(1) : cRows.at(0), aRow = fw == 0 ? aRows.at(1) : aRows.at(0);
    e.limits[Range(2, cRow, 2, cRow)] = broad(1, 1);
    e.limits[Range(2, aRow, 2, aRow)] = broad(1, 0);
    const std::vector<int> ieq = book.RowsLabelled(s, "L" + letter + "Ieq");
    ASSERT_EQ(ieq.size(), 1u) << where;
    e.limits[Range(2, ieq[0], 2, ieq[0])] = broad(1, fw);
    e.limits[Range(2, ieq[0] + 1, 2, ieq[0] + 1)] = broad(1, fw);
    for (int i = 1; i <= 6; ++i) e.limits[Range(2, stats[0] + i, 2, stats[0] + i)] = broad(1, fw);
    ExpectColouring(book, s, e, where);
  }

  // ---- OBA: each band column over its three spectrum rows against that band's limit.
  {
    Expected e;
    int row = 1;
    if (octaves) {
      e.greyed.insert(Range(2, 3, 13, 5));
      for (int b = 0; b < 12; ++b) e.limits[Range(2 + b, 3, 2 + b, 5)] = octaveLimit(b);
      row = 7;
      if (c.spectralLn) {  // octave statistics: six Ln rows from row 7
        for (int b = 0; b < 12; ++b) e.statistics[Range(2 + b, 7, 2 + b, 12)] = octaveLimit(b);
        row = 14;
      }
    }
    if (thirds) {
      e.greyed.insert(Range(2, row + 2, 37, row + 4));
      for (int b = 0; b < 36; ++b) e.limits[Range(2 + b, row + 2, 2 + b, row + 4)] = thirdLimit(b);
    }
    ExpectColouring(book, "OBA", e, where);
  }

  // ---- Time history: each channel's column from E on against the limit its channel names,
  // a band channel's columns band by band, over every sample's row.
  {
    const QString s = "Time History";
    const int last = int(c.seconds) + (c.logRows ? 2 : 0) + 1;
    EXPECT_EQ(book.LastRow(s), last) << where;
    Expected e;
    int col = 5;
    for (const Channel& ch : c.channels) {
      const int w = ch.weighting;
      if (ch.rule == 'L') e.limits[Range(col, 2, col, last)] = broad(1, w < 0 ? fw : w);
      if (ch.rule == 'P') e.limits[Range(col, 2, col, last)] = broad(0, w < 0 ? pw : w);
      for (int b = 0; ch.rule == 'O' && b < 12; ++b) e.limits[Range(col + b, 2, col + b, last)] = octaveLimit(b);
      for (int b = 0; ch.rule == 'T' && b < 36; ++b) e.limits[Range(col + b, 2, col + b, last)] = thirdLimit(b);
      col += ch.rule == 'O' ? 12 : ch.rule == 'T' ? 36 : 1;
    }
    e.greyed = {Range(5, 2, col - 1, last)};
    EXPECT_EQ(book.LastColumn(s, 1), col + 2) << where;  // then the two overload columns and the markers
    ExpectColouring(book, s, e, where);
  }

  // ---- Measurement history: the level columns by their headings, the band columns by band.
  {
    const QString s = "Measurement History";
    const int last = int(c.intervals) + 1;
    EXPECT_EQ(book.LastRow(s), last) << where;
    const int columns = book.LastColumn(s, 1);
    Expected e;
    e.greyed = {Range(2, 2, columns, last)};
    const QString detector = "F";
    int bandsFrom = 0;  // the band columns follow the level columns: 3 x 12 octaves, then 3 x 36 thirds
    for (int col = 1; col <= columns; ++col) {
      const QString h = book.At(s, 1, col);
      if (bandsFrom == 0 && (h.startsWith("1/1 ") || h.startsWith("1/3 "))) bandsFrom = col;
      if (bandsFrom > 0) continue;
      QString limit;
      if (h == "L" + letter + "eq" || h == "L" + letter + "E" || h == "L" + letter + detector + "min" ||
          h == "L" + letter + detector + "max" || h == "L" + letter + "Ieq")
        limit = broad(1, fw);
      else if (h == "L" + WeightingLetter(pw) + "peak (max)")
        limit = broad(0, pw);
      else if (h == "LCeq")
        limit = broad(1, 1);
      else if (h == "LAeq")
        limit = broad(1, 0);
      else if (QRegularExpression("^L" + letter + detector + "[0-9]+[.,][0-9]{2}$").match(h).hasMatch())
        limit = broad(1, fw);  // the six Ln levels
      if (!limit.isEmpty()) e.limits[Range(col, 2, col, last)] = limit;
    }
    ASSERT_GT(bandsFrom, 0) << where;
    EXPECT_EQ(book.At(s, 1, bandsFrom).left(4), octaves ? "1/1 " : "1/3 ") << where;
    EXPECT_EQ(columns - bandsFrom + 1, (octaves ? 36 : 0) + (thirds ? 108 : 0)) << where;
    int col = bandsFrom;
    for (int k = 0; octaves && k < 36; ++k, ++col) e.limits[Range(col, 2, col, last)] = octaveLimit(k % 12);
    for (int k = 0; thirds && k < 108; ++k, ++col) e.limits[Range(col, 2, col, last)] = thirdLimit(k % 36);
    ExpectColouring(book, s, e, where);
  }

  // ---- The intervals' band Ln levels: six rows an interval, each band column against its limit.
  if (c.spectralLn) {
    const QString s = "M.H. Spectral Ln";
    const int last = 6 * int(c.intervals) + 1;
    EXPECT_EQ(book.LastRow(s), last) << where;
    EXPECT_EQ(book.LastColumn(s, 1), 14) << where;
    Expected e;
    e.greyed = {Range(3, 2, 14, last)};
    for (int b = 0; b < 12; ++b) e.limits[Range(3 + b, 2, 3 + b, last)] = octaveLimit(b);
    ExpectColouring(book, s, e, where);
  } else {
    EXPECT_FALSE(book.sheets.contains("M.H. Spectral Ln")) << where;
  }

  // ---- Event history: Leq and maximum against the limit, the peak against the peak limit,
  // then the octave and third-octave Leq and Lmax columns band by band, over the events' rows.
  {
    const QString s = "Event History";
    const int last = int(c.eventSamples.size()) + 1;
    const int columns = 13 + (octaves ? 24 : 0) + (thirds ? 72 : 0);
    EXPECT_EQ(book.LastRow(s), last) << where;
    EXPECT_EQ(book.LastColumn(s, 1), columns) << where;
    Expected e;
    e.greyed = {Range(5, 2, columns, last)};
    e.limits[Range(5, 2, 5, last)] = broad(1, fw);
    e.limits[Range(6, 2, 6, last)] = broad(1, fw);
    e.limits[Range(8, 2, 8, last)] = broad(0, pw);
    int col = 14;
    for (int k = 0; octaves && k < 24; ++k, ++col) e.limits[Range(col, 2, col, last)] = octaveLimit(k % 12);
    for (int k = 0; thirds && k < 72; ++k, ++col) e.limits[Range(col, 2, col, last)] = thirdLimit(k % 36);
    ExpectColouring(book, s, e, where);
  }

  // ---- Event time histories: every sample of both events, the broadband level against the
  // limit, each band against its own.
  {
    const QString s = "Event TH";
    int samples = 0;
    for (uint32_t n : c.eventSamples) samples += int(n);
    const int last = samples + 1;
    const int bands = c.bandWidth == 1 ? 12 : 36;
    EXPECT_EQ(book.LastRow(s), last) << where;
    Expected e;
    e.greyed = {Range(3, 2, 4 + bands, last)};
    e.limits[Range(4, 2, 4, last)] = broad(1, fw);
    for (int b = 0; b < bands; ++b) e.limits[Range(5 + b, 2, 5 + b, last)] = bands == 12 ? octaveLimit(b) : thirdLimit(b);
    ExpectColouring(book, s, e, where);
  }
}

TEST_P(WorkbookColoursViews, EverySheetHoldsItsLevelsAgainstTheRecordsOwnLimits) {
  const std::vector<Colouring> records = {FullRecord(), NoUnderRangeRecord()};
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({ColouringArchive(records)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(records.size()));

  // Each measurement alone.
  for (size_t i = 0; i < records.size(); ++i) {
    Choose(int(i));
    const QString path = xdg.Path(QString::fromStdString(records[i].identifier) + ".xlsx");
    ExportThroughDialog(path, {"Excel Workbook", {}, {}});
    ExpectWorkbook(ReadBook(path), records[i], records[i].underRangeTable ? kUnderRange : nullptr,
                   records[i].identifier + " alone");
  }

  // Both at once, the one with under-range rows first: each workbook is coloured against its own
  // record's limits. The measurement without under-range rows keeps 0.00 for its broadband rules
  // (its summary shows no limit), not the limits the summary of the one before it wrote.
  const QString folder = xdg.Path("batch");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList out;
  for (const Colouring& c : records) out << folder + "/X_" + QString::fromStdString(c.identifier) + ".xlsx";
  ExportThroughDialog(folder + "/batch.xlsx", {"Excel Workbook", {}, "X_"}, out);
  for (size_t i = 0; i < records.size(); ++i)
    ExpectWorkbook(ReadBook(out[int(i)]), records[i], records[i].underRangeTable ? kUnderRange : nullptr,
                   records[i].identifier + " in a batch");
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, WorkbookColoursViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
