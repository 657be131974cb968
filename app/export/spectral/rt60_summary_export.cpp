/*
 * Turns an RT-60 record into worksheet cells or delimited text lines through two writer classes
 * that go through the same blocks in the same order. Shared helpers such as EvaluateGrade and
 * MetricOf feed both, so a change there alters workbook and text alike. The sheet writer works
 * with absolute rows: a block returns a row from which the next one is placed, so the blocks
 * depend on being run in sequence. The text writer only appends, so its call order is the order of
 * the output. The sheet's band table also uses the context's shared metric rule queue, which it
 * empties before and after use.
 */
#include "export/spectral/rt60_summary_export.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "export/export_data.h"
#include "export/soundlevel/calibration_history_export.h"
#include "export/soundlevel/history_columns.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/summary_common.h"
#include "export/spectral/rt60_detail_export.h"
#include "records/levels/level_format.h"
#include "records/measures/measure_rt60.h"
#include "records/record/norv_record.h"
#include "records/record/record_environment.h"

using platform::Format;
using platform::ToUtf8;
using namespace slexport;

namespace {

// Positions listed in the position rows.
constexpr int kMaxPositions = 100;

// Each label is right-aligned in at least 8 characters, so short labels give ranges of equal
// width, while a longer label is not cut. The labels go through UTF-8 because Format takes narrow
// strings here.
CString RangeText(int firstCode, int lastCode) {
  return Format("%8s - %8s", ToUtf8(GetRt60BandLabelText(firstCode)).c_str(),
                ToUtf8(GetRt60BandLabelText(lastCode)).c_str());
}

// The grade the record reaches and what it requires. The worksheet measures an octave record
// against "Survey" from "Unqualified" on; the text only replaces "Unqualified" itself.
struct Rt60Grade {
  // Only the name reflects a settings conflict; the requirements below still follow the grade code
  // itself.
  CString name;  // of the grade reached ("Settings Conflict" when the settings conflict)
  int positions = 0, decaysPerPosition = 0;
  CString requiredRange;
  int requiredPositions = -1, requiredDecays = -1;  // -1: none ("Not Applicable")
};

// A required count as text: empty for none.
CString CountText(int n) { return n < 0 ? CString() : Format("%d", n); }

// Worked example for an octave record: code 5 is looked up as 4 in both outputs. Code 6 is looked
// up as 4 for the sheet, which then shows that entry's counts, but stays 6 for the text, whose
// required counts remain empty. A third-octave record is always looked up under its own code.
Rt60Grade EvaluateGrade(const CNorvRecord& r, bool forText) {
  Rt60Grade g;
  int status = 0;
  // The call fills the two actual counts and the status by reference, so it must come before
  // anything that reads them.
  const int code = r.EvaluateRt60Grade(g.positions, g.decaysPerPosition, status);
  g.name = CNorvRecord::GetRt60GradeLabel(status == 2 ? 7 : code);
  const bool octave = r.GetRt60Bandwidth() == 1;
  int requiredCode = code;
  if (octave && (forText ? code == 5 : code >= 5)) requiredCode = 4;
  const Rt60GradeEntry* required = CNorvRecord::FindRt60Grade(requiredCode);
  // A code with no table entry still yields a printable range, with band code 38 at both ends, and
  // leaves both required counts at -1.
  if (!required) {
    g.requiredRange = RangeText(38, 38);
    return g;
  }
  g.requiredRange = octave ? RangeText(required->octaveLow, required->octaveHigh)
                           : RangeText(required->thirdLow, required->thirdHigh);
  // Entry 6 gives a range but no counts: they keep their -1, which the sheet shows as a blank cell
  // and the text as an empty field.
  if (required->code != 6) {
    g.requiredPositions = required->minPositions;
    g.requiredDecays = required->minDecays;
  }
  return g;
}

CString TriggerMethod(const CNorvRecord& r) {
  switch (r.Rt60Method()) {
    case 0: return u"Impulse";
    case 1: return u"Interrupted";
    default: return {};  // a method the instrument does not have
  }
}

// Any stored value other than 1 or 2 is reported as External, so a new source code would need its
// own case here.
CString NoiseSource(const CNorvRecord& r) {
  const int source = r.Rt60NoiseSource();
  return source == 1 ? u"White" : source == 2 ? u"Pink" : u"External";
}

// Either flag is enough; the OBA rows of the settings block depend on this in both outputs.
bool HasBandData(const CNorvRecord& r) { return (r.FlagWord() & (kOctaveData | kThirdOctaveData)) != 0; }

CString SamplePeriodText(const CNorvRecord& r) {
  CString text;
  r.GetRt60SamplePeriodText(text, false);
  return text;
}

// A band's value of a metric as the summary shows it: the text for the frequency (and for a
// kind outside the table), else the value in the table's units.
struct BandValue {
  // Selects which of the two fields below is filled: shownText when true, shown when false.
  bool text = false;
  CString shownText;
  double shown = 0;
};

// Kinds 1 to 15 come back as numbers, so the sheet can store real values and the text can choose
// its decimals. Kind 0 and kinds above 15 are formatted by the measure and must not be treated as
// numbers.
BandValue MetricOf(CMeasureRt60& measure, int kind, int band, bool fromLeq) {
  BandValue v;
  if (kind == 0 || kind > 15) {
    v.text = true;
    measure.FormatValue(v.shownText, kind, band, fromLeq);
  } else {
    v.shown = Rt60MetricValue(kind, measure.GetValue(kind, band, fromLeq));
  }
  return v;
}

// The constructor dereferences the context's workbook and record, so both must be set beforehand,
// and both must outlive the object because only references are kept.
class Rt60SummarySheet {
 public:
  explicit Rt60SummarySheet(CExportDataContext& c)
      : c_(c), xl_(*c.m_pExcel), r_(*c.m_pRecord), measure_(r_.Rt60()) {}
  void Write();

 private:
  static CString At(int column, int row) { return CExcelAutomation::CellNameAt(column, row); }
  void Label(int row, const CString& text) { xl_.SetCellText(At(1, row), text); }
  void Text(int row, const CString& text, int column = 2) { xl_.SetCellText(At(column, row), text); }
  void Count(int row, int value, int column = 2) {
    xl_.SetCellFloat(At(column, row), value, CExcelAutomation::kAlignRight, c_.m_strFmt0.c_str());
  }
  void Unit(int row, const char16_t* unit) { xl_.SetCellText(At(3, row), unit, CExcelAutomation::kAlignLeft); }

  int BandTable(int row);
  int GradeBlock(int row);
  int Positions(int row);
  int Settings(int row);

  // Members are initialised in this declaration order, and measure_ is copied from r_, so r_ has
  // to stay above it.
  CExportDataContext& c_;
  CExcelAutomation& xl_;
  const CNorvRecord& r_;
  CMeasureRt60 measure_;  // a copy: the measure computes its derived rows on first use
};

// Example without calibration rows and with 20 bands: Ensemble is in row 17, the metric headings
// in 18, the bands in 19 to 38, and the grade block starts at 40, leaving row 39 blank. The + 2
// and + 7 offsets create such blank rows and must change together with the row counts of the
// blocks.
void Rt60SummarySheet::Write() {
  BeginSummarySheet(c_, u"U256");
  WriteExcelHeaderRows(c_, {});
  WriteExcelTimeRows(c_, 11);
  int row = 17;
  if (PrintCalibrationRows()) row = WriteExcelCalibrationRows(c_, row) + 1;
  Label(row, u"Ensemble");
  Count(row, r_.GetRt60EnsembleCount());
  row = GradeBlock(BandTable(row + 1) + 2);
  row = WriteExcelUnderRange(c_, Positions(row) + 7);
  const int last = Settings(row);
  const int end = WriteExcelCalibrationHistory(c_, last, false);
  // When the calibration history returns the row it was given, the bold range ends one row below
  // that; otherwise it ends at the returned row. Column widths are fitted last, after every cell
  // has been written.
  xl_.BoldColumnRange(u"A", 1, end == last ? last + 1 : end);
  xl_.AutoFitColumns(CExcelAutomation::kMaxColumns);
}

// The heading row at `row` and a row per band of the measured range; returns the last row
// written (the heading row when no band lies in the range).
int Rt60SummarySheet::BandTable(int row) {
  // Rules left in the queue by another table would otherwise be applied to this one, since the
  // loop below walks the whole queue. BuildMetricHeadings then adds the rules for this table.
  DeleteRt60MetricRules(c_);
  std::vector<CString> headings;
  // The count starts at column index 0, so the returned next free index is also the number of
  // headings. It is 0 for an empty metric list, and the formatting below is then skipped.
  const int n = BuildMetricHeadings(c_, r_, headings);
  for (int i = 0; i < n; ++i) xl_.SetCellText(At(i + 1, row), headings[static_cast<size_t>(i)]);
  if (n > 0) {
    xl_.FormatRange(At(1, row), At(n, row), 0, nullptr, CExcelAutomation::kAlignCentre);
    xl_.BoldRow(row, 1, n);
  }
  const std::vector<int> kinds = Rt60MetricKinds(c_);
  // Only method 0, Impulse, reads its values with fromLeq false.
  const bool fromLeq = r_.Rt60Method() != 0;
  const int first = row + 1;
  int last = row;
  // The row advances before it is written, so with no bands it stays on the heading row and the
  // function returns that row.
  for (int band : Rt60WindowBands(r_)) {
    ++last;
    for (size_t j = 0; j < kinds.size(); ++j) {
      const int kind = kinds[j];
      const CString cell = At(static_cast<int>(j) + 1, last);
      const BandValue v = MetricOf(measure_, kind, band, fromLeq);
      if (v.text) {
        xl_.SetCellText(cell, v.shownText, CExcelAutomation::kAlignRight);
        continue;
      }
      // A missing time shows its -99.94 with two decimals.
      const bool missingTime = (kind == 4 || kind == 9 || kind == 15) && v.shown <= kMissingLevel;
      // The whole-number format for times would show -99.94 as -100, which no longer looks like
      // the missing value used elsewhere in the table.
      xl_.SetCellFloat(cell, v.shown, CExcelAutomation::kAlignRight,
                       (missingTime ? c_.m_strFmt2 : Rt60MetricFormat(c_, kind)).c_str());
    }
  }
  // Index 4 is queue 5, the metric queue. With no bands, last is one less than first and the loop
  // does not run, so no rule gets an upside-down range.
  auto& rules = c_.m_arrCondFormats[4];
  for (int i = 0; i < rules.GetSize() && last >= first; ++i) {
    CMyCondFormat* rule = rules.GetAt(i);
    if (!Rt60MetricColours(rule->m_nKind)) continue;
    // The rule supplies its columns, but the rows are known only once the bands are written, so
    // its cell range is completed here, before the rule is applied.
    rule->m_strFirstCell = At(rule->m_nFirstColumn, first);
    rule->m_strLastCell = At(rule->m_nLastColumn, last);
    xl_.ApplyCondFormat(rule);
    xl_.SetRightBorder(rule->m_strFirstCell, rule->m_strLastCell);
  }
  DeleteRt60MetricRules(c_);
  return last;
}

// The grade block from `row`; returns the first position row.
int Rt60SummarySheet::GradeBlock(int row) {
  // The overload row appears only for a positive count and pushes everything below it down by one.
  // For a block starting at row 40, p is 42 and the result 53 without overloads; with them p is 43
  // and the result 54.
  const Rt60Grade g = EvaluateGrade(r_, false);
  Text(row, u"RT60 Measurement Grade", 1);
  Text(row + 1, u"Estimated Grade", 1);
  Text(row + 1, g.name);
  int p = row + 2;
  if (const int overloads = OverloadCount(r_); overloads > 0) {
    Text(row + 2, u"   # Overloads", 1);
    xl_.SetCellFloat(At(2, row + 2), overloads);
    p = row + 3;
  }
  Label(p + 1, u"Frequency Range");
  Text(p + 2, u"   Actual", 1);
  Text(p + 2, RangeText(r_.Rt60FirstBand(), r_.Rt60LastBand()));
  Text(p + 3, u"   Required", 1);
  Text(p + 3, g.requiredRange);
  // Fills three rows: heading, actual and required. A required count of -1 becomes an empty cell
  // that keeps the number format and alignment of its neighbours.
  auto counts = [&](int at, const char16_t* label, int actual, int required) {
    Label(at, label);
    Label(at + 1, u"   Actual");
    Count(at + 1, actual);
    Label(at + 2, u"   Required");
    if (required < 0)
      xl_.SetCellText(At(2, at + 2), u"", CExcelAutomation::kAlignRight, c_.m_strFmt0.c_str());
    else
      Count(at + 2, required);
  };
  counts(p + 4, u"Positions", g.positions, g.requiredPositions);
  counts(p + 7, u"Decays/Position", g.decaysPerPosition, g.requiredDecays);
  // The last row written is p + 9, so this leaves one blank row before the positions.
  return p + 11;
}

// The position rows from `row`; returns that row (the under-range tables follow 7 rows on).
int Rt60SummarySheet::Positions(int row) {
  // The total shows the full count even when it exceeds kMaxPositions; only the listing beside it
  // is cut.
  const int positions = r_.GetRt60PositionCount();
  Label(row, u"Total Positions");
  Count(row, positions);
  Label(row + 1, u"Position");
  Label(row + 2, u"Decays");
  for (int p = 0; p < std::min(positions, kMaxPositions); ++p) {
    // Position index p is shown as p + 1 and sits in column p + 2, because column 1 holds the
    // label; 100 positions therefore end in column 101.
    Count(row + 1, p + 1, p + 2);
    Count(row + 2, r_.GetRt60PositionDecayCount(p), p + 2);
  }
  Label(row + 4, u"# OBA Overloads");
  Label(row + 5, u"OBA Overload Duration");
  if (ObaOverloadsKept(r_)) {
    Count(row + 4, ObaOverloadCount(r_));
    xl_.SetCellFloat(At(2, row + 5), StoredReal(ObaOverloadSeconds(r_)), CExcelAutomation::kAlignRight,
                     c_.m_strFmt1.c_str());
  } else {
    // Counters the record never received: missing, never 0 overloads.
    xl_.SetCellText(At(2, row + 4), u"---", CExcelAutomation::kAlignRight);
    xl_.SetCellText(At(2, row + 5), u"---", CExcelAutomation::kAlignRight);
  }
  Unit(row + 5, u"s");
  return row;
}

// The overall settings from `row`; returns the row after their last row (and its blank row).
int Rt60SummarySheet::Settings(int row) {
  Label(row, u"Overall Settings");
  Label(row + 1, u"Trigger Method");
  Text(row + 1, TriggerMethod(r_));
  Label(row + 2, u"Trigger Source");
  Text(row + 2, GetRt60BandLabelText(r_.Rt60TriggerBand()));
  Label(row + 3, u"Trigger Level");
  // Values as stored, shown with the one decimal their text has.
  xl_.SetCellFloat(At(2, row + 3), StoredReal(r_.Rt60TriggerLevel()), -1, c_.m_strFmt1.c_str());
  Unit(row + 3, u"dB");
  Label(row + 4, u"Noise Source");
  Text(row + 4, NoiseSource(r_));
  Label(row + 5, u"Sample Period");
  // The period is one of the instrument's steps: the cell holds the number its text names.
  xl_.SetCellFormattedValue(At(2, row + 5), SamplePeriodText(r_), u"");
  Unit(row + 5, u"ms");
  Label(row + 6, u"Decay Count");
  Count(row + 6, r_.GetRt60DecayCount());
  Label(row + 7, u"Decays used in ensemble");
  Count(row + 7, r_.GetRt60EnsembleCount());
  // Row + 8 stays blank. The optional rows move the result on: row + 9 with neither group, row +
  // 11 with the OBA rows alone, row + 12 with the gain row as well.
  int l = row + 9;
  if (HasBandData(r_)) {
    Label(l, u"OBA Range");
    Text(l, r_.ObaRange() == 0 ? u"Normal" : u"Low");
    Label(l + 1, u"OBA Bandwidth");
    Text(l + 1, BandwidthCodeText(r_.GetRt60Bandwidth()));
    l += 2;
  }
  if (IsQ47(r_)) {
    Label(l, u"Gain");
    Count(l, r_.Gain20dB() != 0 ? 20 : 0);
    Unit(l, u"dB");
    ++l;
  }
  return l;
}

// Counterpart of the sheet writer for text. The delimiter is fixed at construction from the
// context's export format, so that format must be set before the object is created.
class Rt60SummaryText {
 public:
  Rt60SummaryText(CExportDataContext& c, CExportTextFile& f)
      : c_(c), f_(f), r_(*c.m_pRecord), measure_(r_.Rt60()),
        d_(1, static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat))) {}
  void Write();

 private:
  void Put(const CString& s) { f_.Write(s); }
  // padded label, D, value (and D, unit).
  void P(const CString& label, const CString& value, const char16_t* unit = nullptr) {
    Put(Padded(label) + d_ + value + (unit ? d_ + unit : CString()) + u"\n");
  }
  // A heading line carries no delimiter, unlike a P line with an empty value, which still ends in
  // one.
  void L(const CString& label) { Put(Padded(label) + u"\n"); }

  void BandTable();
  void GradeBlock();
  void Positions();
  void UnderRange();
  void Settings();

  CExportDataContext& c_;
  CExportTextFile& f_;
  const CNorvRecord& r_;
  CMeasureRt60 measure_;
  CString d_;
};

void Rt60SummaryText::Write() {
  Put(u"Summary\n");
  WriteTextHeaderLines(c_, f_);
  Put(u"\n");
  WriteTextTimeLines(c_, f_);
  if (PrintCalibrationRows()) WriteTextCalibrationLines(c_, f_);
  Put(u"Ensemble" + d_ + Format("%d", r_.GetRt60EnsembleCount()) + u"\n");
  BandTable();
  GradeBlock();
  Positions();
  UnderRange();
  Settings();
  WriteTextCalibrationHistory(c_, f_, false);
}

// Headings come straight from the record's row labels, so unlike the sheet this path queues no
// colour rules. Headings and values both walk the same kinds list, which keeps their columns
// aligned.
void Rt60SummaryText::BandTable() {
  const std::vector<int> kinds = Rt60MetricKinds(c_);
  CString line;
  for (size_t j = 0; j < kinds.size(); ++j) {
    CString label;
    r_.GetRt60RowLabel(label, kinds[j], true, false);
    line += (j ? d_ : CString()) + label;
  }
  Put(line + u"\n");
  const bool fromLeq = r_.Rt60Method() != 0;
  for (int band : Rt60WindowBands(r_)) {
    line.clear();
    for (size_t j = 0; j < kinds.size(); ++j) {
      const BandValue v = MetricOf(measure_, kinds[j], band, fromLeq);
      if (j) line += d_;
      // The decimals depend on the value as well as the kind: a time normally has none, but a
      // missing one gets two and reads -99.94.
      line += v.text ? v.shownText : FormatFixed(v.shown, Rt60MetricDecimals(kinds[j], v.shown));
    }
    Put(line + u"\n");
  }
}

void Rt60SummaryText::GradeBlock() {
  const Rt60Grade g = EvaluateGrade(r_, true);
  L(u"RT60 Measurement Grade");
  P(u"Estimated Grade", g.name);
  if (const int overloads = OverloadCount(r_); overloads > 0) P(u"   # Overloads", Format("%d", overloads));
  L(u"Frequency Range");
  P(u"   Actual", RangeText(r_.Rt60FirstBand(), r_.Rt60LastBand()));
  P(u"   Required", g.requiredRange);
  L(u"Positions");
  P(u"   Actual", Format("%d", g.positions));
  P(u"   Required", CountText(g.requiredPositions));
  L(u"Decays/Position");
  P(u"   Actual", Format("%d", g.decaysPerPosition));
  P(u"   Required", CountText(g.requiredDecays));
}

void Rt60SummaryText::Positions() {
  const int positions = r_.GetRt60PositionCount();
  P(u"Total Positions", Format("%d", positions));
  CString numbers = Padded(u"Position"), decays = Padded(u"Decays");
  // Both lines grow in the same loop, so a position number and its decay count share a column; the
  // cap matches the sheet's.
  for (int p = 0; p < std::min(positions, kMaxPositions); ++p) {
    numbers += d_ + Format("%d", p + 1);
    decays += d_ + Format("%d", r_.GetRt60PositionDecayCount(p));
  }
  Put(numbers + u"\n" + decays + u"\n");
  P(u"# OBA Overloads", CounterCountText(ObaOverloadsKept(r_), ObaOverloadCount(r_)));
  P(u"OBA Overload Duration", CounterSecondsText(ObaOverloadsKept(r_), ObaOverloadSeconds(r_)), u"s");
}

// The band limits as the worksheet shows them (taken from this record when its export began).
void Rt60SummaryText::UnderRange() {
  // Both arrays must hold at least count values. The three lines are built in one pass over the
  // bands, so label, limit and noise floor stay in the same column.
  auto table = [&](const char16_t* title, int count, const float* limits, const float* noise) {
    L(title);
    CString bands = Padded(u"Frequency (Hz)"), limit = Padded(u"Under Range Limit"), floor = Padded(u"Noise Floor");
    for (int b = 0; b < count; ++b) {
      bands += d_ + BandLabel(c_, count, b);
      limit += d_ + FormatFixed(limits[b], 1);
      floor += d_ + FormatFixed(noise[b], 1);
    }
    Put(bands + u"\n" + limit + u"\n" + floor + u"\n");
  };
  // The two checks are independent: a record with both kinds of spectra gets both tables, and one
  // with neither gets none.
  if (HasOctaveSpectra(r_)) table(u"1/1 OBA Under Range", 12, c_.m_fOctaveUnderRangeLimit, c_.m_fOctaveNoiseFloor);
  if (HasThirdSpectra(r_))
    table(u"1/3 OBA Under Range", 36, c_.m_fThirdOctaveUnderRangeLimit, c_.m_fThirdOctaveNoiseFloor);
}

void Rt60SummaryText::Settings() {
  Put(u"Overall Settings\n");
  P(u"Trigger Method", TriggerMethod(r_));
  P(u"Trigger Source", GetRt60BandLabelText(r_.Rt60TriggerBand()));
  P(u"Trigger Level", FormatFixed(r_.Rt60TriggerLevel(), 1), u"dB");
  P(u"Noise Source", NoiseSource(r_));
  P(u"Sample Period", SamplePeriodText(r_), u"ms");
  P(u"Decay Count", Format("%d", r_.GetRt60DecayCount()));
  P(u"Decays used in ensemble", Format("%d", r_.GetRt60EnsembleCount()));
  if (HasBandData(r_)) {
    P(u"OBA Range", r_.ObaRange() == 0 ? u"Normal" : u"Low");
    P(u"OBA Bandwidth", BandwidthCodeText(r_.GetRt60Bandwidth()));
  }
  // The text puts a plus sign before the gain, giving +20 or +0, where the sheet stores the plain
  // number 20 or 0.
  if (IsQ47(r_)) P(u"Gain", Format("+%d", r_.Gain20dB() != 0 ? 20 : 0), u"dB");
}

}  // namespace

// A missing workbook or a record of another type ends the call before a sheet is taken, and guards
// the dereferences in the writer's constructor. Failing to get the sheet is an error instead, and
// throws with the workbook's last message.
void WriteExcelRt60Summary(CExportDataContext& c) {
  if (!c.m_pExcel || !IsRt60(c.m_pRecord)) return;
  if (!c.TakeSheet(u"Summary")) throw std::runtime_error(ToUtf8(c.m_pExcel->GetLastError()));
  Rt60SummarySheet(c).Write();
}

void WriteTextRt60Summary(CExportDataContext& c, CExportTextFile& file) {
  if (!IsRt60(c.m_pRecord)) return;
  Rt60SummaryText(c, file).Write();
}
