/*
 * Lists the tones found in the overall measure and in each history measure, one row per tone, as a
 * worksheet or as text. For every measure PrepareTones supplies the tones and an analysed engine,
 * FlagsOf judges each tone's quality and ValuesOf collects its figures; the writer's own
 * writeTones then places them. The engine is needed until the last tone of its measure is written,
 * since both the quality tests and the band edges ask it. On the sheet, everything below the head
 * and the legend beside it is placed relative to the row that the head returns.
 */
#include "export/spectral/fft_tonality_export.h"

#include <memory>

#include "export/export_data.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/spectral/fft_settings_export.h"
#include "records/measures/fft_measure_values.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "records/tonality/tone_1996_2.h"

using platform::Format;
using namespace fftexport;

namespace {

constexpr float kShortRun = 60.0f;  // seconds
// The alert fill marks a bandwidth ratio that failed its test, the time fill and font mark the
// label cell of a short run, and the missing font marks levels that read -99.94.
constexpr short kAlertFill = 22, kTimeFill = 36, kTimeFont = 3, kMissingFont = 48;

// One measure's tones and what its quality tests need, from the measure's ready engine or,
// when it has none, from a private engine analysed here.
struct MeasureTones {
  std::vector<ToneEntry> tones;
  // Empty when the measure's own engine was ready. Moving the struct moves the ownership but not
  // the engine itself, so the pointer below stays valid when PrepareTones returns.
  std::unique_ptr<CTone1996_2> own;
  // Not owned through this pointer: it refers either to the measure's engine or to the private one
  // above, so the struct must not outlive the record.
  const CTone1996_2* engine = nullptr;
  float duration = 0;
  int window = 0;
};

// Sets engine on both paths, which ValuesOf relies on because it uses the pointer without a test.
MeasureTones PrepareTones(const CMeasureFft& m) {
  MeasureTones out;
  out.duration = FftMeasureDuration(m);
  out.window = m.GetWindowCode();
  const CTone1996_2* e = m.GetTonality();
  if (!e || !e->IsReady()) {
    // The engine reads the measure's spectrum and settings only.
    out.own = std::make_unique<CTone1996_2>(const_cast<CMeasureFft*>(&m));
    // Has to run before the tones are copied below, as it is what fills the private engine's list.
    out.own->Analyze();
    e = out.own.get();
  }
  out.engine = e;
  out.tones = e->m_tones;
  return out;
}

// A true flag means that the quality test failed or that the setting departs from the recommended
// one. The weighting is an index, where 0 (A) raises no flag.
struct ToneFlags {
  bool toneBandwidth = false, effectiveBandwidth = false, regression = false, shortRun = false, window = false;
  int weighting = 0;
  // These three failures concern the masking noise, so the levels derived from it cannot be relied
  // on. The weighting, window and run time only qualify a result.
  bool LevelsMissing() const { return toneBandwidth || effectiveBandwidth || regression; }
  bool Any() const { return LevelsMissing() || weighting != 0 || window || shortRun; }
};

ToneFlags FlagsOf(const MeasureTones& m, const ToneEntry& t, int weighting) {
  ToneFlags f;
  if (!m.engine) return f;
  f.toneBandwidth = !m.engine->IsToneBandwidthOk(t);
  f.effectiveBandwidth = !m.engine->IsAnalysisBandwidthOk(t);
  // Judged only when both bandwidth tests pass, so R never appears together with % or E. A tone
  // with no noise on both sides and a failed tone bandwidth shows % alone.
  f.regression = !f.toneBandwidth && !f.effectiveBandwidth && t.noiseOnBothSides == 0;
  f.weighting = weighting;
  f.window = m.window != CMeasureFft::kWindowHanning;
  // The limit itself passes: a run of exactly 60 s gets no flag, one of 59.9 s does.
  f.shortRun = m.duration < kShortRun;
  return f;
}

// Each letter brings its own trailing blank, and the order is that of the legend. A failed tone
// bandwidth with C weighting and a 45 s run gives "% C T ".
CString Letters(const ToneFlags& f) {
  CString s;
  if (f.toneBandwidth) s += u"% ";
  if (f.effectiveBandwidth) s += u"E ";
  if (f.regression) s += u"R ";
  if (f.weighting != 0) s += f.weighting == 1 ? u"C " : u"Z ";
  if (f.window) s += u"W ";
  if (f.shortRun) s += u"T ";
  return s;
}

// The ten values of a tone row: frequency, Lpt, Lpn, Lta, Kt, band edges, Bcrit and the two
// bandwidth ratios in percent.
struct ToneValues {
  float hz, lpt, lpn, lta, kt, low, high, bcrit, btone, beff;
};
// The result is filled by position, so the order here must stay that of the members of ToneValues.
ToneValues ValuesOf(const MeasureTones& m, const ToneEntry& t) {
  const float bcrit = t.criticalBandwidth;
  // A tone bandwidth of 8 Hz in a critical band of 100 Hz gives 8 percent. A critical bandwidth of
  // zero gives the missing value instead of a division by zero.
  auto ratio = [&](float v) { return bcrit != 0.0f ? v / bcrit * 100.0f : kMissingLevel; };
  return {t.frequency,
          t.toneLevel,
          t.maskingNoiseLevel,
          t.audibility,
          t.adjustment,
          m.engine->LineToFrequency(t.criticalBandFirstLine),
          m.engine->LineToFrequency(t.criticalBandLastLine),
          bcrit,
          ratio(t.toneBandwidth),
          ratio(m.engine->GetEffectiveBandwidth())};
}

// Number 0 stands for the overall measure and the history counts from 1. The line break puts the
// duration on a second line, in a text file as well as in a cell.
CString MeasureLabel(int number, float duration) {
  return number == 0 ? CString(u"Overall\n") + FormatDuration(duration)
                     : Format("Measurement %d\n", number) + FormatDuration(duration);
}

int Weighting(const CNorvRecord& r) { return CNorvRecord::SpectrumWeightingCodeToIndex(r.SpectrumWeightingCode()); }

// Gives null for an entry that is not an FFT measure. The callers skip it but number by position,
// so the measures after it keep their numbers.
const CMeasureFft* EntryAt(const CNorvRecord& r, int64_t i) {
  return dynamic_cast<const CMeasureFft*>(r.fftMeasures.GetAt(i));
}

}  // namespace

// Thirteen columns, three of them under "Critical Band": the low edge, a dash and the high edge.
// The two empty headings keep the later ones over their values.
int GetExcelTonalityHeadings(std::vector<CString>& out) {
  out = {u"Measurement", u"Tone (Hz)", u"Lpt (dB)", u"Lpn (dB)", u"Lta (dB)", u"Kt (dB)", u"Critical Band (Hz)",
         u"", u"", u"Bcrit (Hz)", u"Btone/Bcrit (%)", u"Beff/Bcrit (E)", u"Qual Ind"};
  return static_cast<int>(out.size());
}

// Twelve columns, as the text gives each band edge its own heading and needs no dash column.
int GetTextTonalityHeadings(std::vector<CString>& out) {
  out = {u"Measurement", u"Tone (Hz)", u"Lpt (dB)", u"Lpn (dB)", u"Lta (dB)", u"Kt (dB)", u"Bcrit lo (Hz)",
         u"Bcrit hi (Hz)", u"Bcrit (Hz)", u"Btone/Bcrit (%)", u"Beff/Bcrit (E)", u"Quality Indicators"};
  return static_cast<int>(out.size());
}

void WriteExcelFftTonality(CExportDataContext& c) {
  if (!c.m_pExcel || !IsFft(c.m_pRecord)) return;
  if (!c.TakeSheet(u"FFT Tonality")) return;
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  auto at = [](int column, int row) { return CExcelAutomation::CellNameAt(column, row); };
  const auto right = CExcelAutomation::kAlignRight, left = CExcelAutomation::kAlignLeft,
             centre = CExcelAutomation::kAlignCentre;
  float resolution = 0;
  // The row of the record count, from which all later positions are offsets: the tone settings
  // take r0 + 3 to r0 + 5 and the table starts at r0 + 7.
  const int r0 = WriteExcelFftHead(c, u"FFT Tonality", kSettingsHighlighted, resolution);
  const int64_t n = r.fftMeasures.GetSize();
  xl.BoldColumnRange(u"A", 1, r0 + 3);
  xl.SetCellText(at(1, r0 + 3), u"FFT Tonality");
  xl.SetCellText(at(1, r0 + 4), u"Tone Seek Delta");
  xl.SetCellFormattedValue(at(2, r0 + 4), FormatFixed(r.fft.GetToneSeekDelta(), 1), c.m_strFmt1);
  xl.SelectRange(at(2, r0 + 4), at(2, r0 + 4), 0, nullptr, right);
  xl.SetCellText(at(3, r0 + 4), u"dB", left);
  xl.SetCellText(at(1, r0 + 5), u"Regression Range");
  xl.SetCellText(at(2, r0 + 5), u"\u00B1" + FormatFixed(r.fft.GetRegressionRange(), 2, 3), right, c.m_strFmt2.c_str());
  xl.SetCellText(at(3, r0 + 5), u"x Bcrit", left);
  xl.BoldColumnRange(u"A", r0 + 3, r0 + 5);

  const int weighting = Weighting(r);
  int row = r0 + 7;
  // The row is shared by all calls, so the measures follow each other without a gap, and a measure
  // without tones takes no row.
  auto writeTones = [&](const MeasureTones& m, int number) {
    for (size_t i = 0; i < m.tones.size(); ++i, ++row) {
      c.ThrowIfCancelled();
      const ToneEntry& t = m.tones[i];
      const ToneFlags f = FlagsOf(m, t, weighting);
      const ToneValues v = ValuesOf(m, t);
      xl.SetCellText(at(1, row), i == 0 ? MeasureLabel(number, m.duration) : CString(u" "), centre,
                     c.m_strFmtDuration.c_str());
      // Index k belongs to column 2 + k. The 0 at index 6 only holds the place of the dash in
      // column 8 and is skipped when the numbers are written.
      const float values[] = {v.hz, v.lpt, v.lpn, v.lta, v.kt, v.low, 0.0f, v.high, v.bcrit, v.btone, v.beff};
      xl.SelectRange(at(2, row), at(12, row), 0, c.m_strFmt1.c_str(), centre);
      for (int k = 0; k < 11; ++k)
        if (k != 6) xl.SetCellFloat(at(2 + k, row), slexport::StoredReal(values[k]));
      // Must follow the formatting of the whole row above, which would otherwise put the two
      // ratios back to the other number format.
      xl.SelectRange(at(11, row), at(12, row), 0, c.m_strFmt2.c_str(), centre);
      // Indexes 1 to 4 are Lpt, Lpn, Lta and Kt in columns 3 to 6. The limit of -99.0 catches the
      // missing value -99.94 without comparing for equality.
      for (int k = 1; k <= 4; ++k)
        if (values[k] <= -99.0f) xl.SetCellFontColor(at(2 + k, row), kMissingFont);
      xl.SetCellText(at(8, row), u"-", centre);
      xl.SelectRange(at(7, row), at(7, row), 0, nullptr, right);
      xl.SelectRange(at(9, row), at(9, row), 0, nullptr, left);
      if (f.toneBandwidth) xl.SetCellFillColor(at(11, row), kAlertFill);
      if (f.effectiveBandwidth) xl.SetCellFillColor(at(12, row), kAlertFill);
      // Replaces the Lpn, Lta and Kt written above, so it has to come after the numbers. The
      // tone's frequency and its own level Lpt stay.
      if (f.regression)
        for (int col = 4; col <= 6; ++col) {
          xl.SetCellText(at(col, row), FormatFixed(kMissingLevel, 2));
          xl.SetCellFontColor(at(col, row), kMissingFont);
        }
      if (f.shortRun) {
        xl.SetCellFillColor(at(1, row), kTimeFill);
        xl.SetCellFontColor(at(1, row), kTimeFont);
      }
      if (f.Any()) xl.SetCellText(at(13, row), u" " + Letters(f));
    }
  };
  const MeasureTones overall = PrepareTones(r.fft);
  if (!overall.tones.empty()) {
    std::vector<CString> headings;
    const int k = GetExcelTonalityHeadings(headings);
    for (int i = 0; i < k; ++i) xl.SetCellText(at(i + 1, row), headings[size_t(i)], centre);
    xl.BoldRow(row, 1, k);
    // Runs before the tone rows exist, so the widths follow the head and the headings and not the
    // data.
    xl.AutoFitColumns(CExcelAutomation::kMaxColumns);
    ++row;
    writeTones(overall, 0);
  }
  // The measure prepared in the call lives until writeTones returns, and with it a private engine.
  for (int64_t i = 0; i < n; ++i)
    if (const CMeasureFft* e = EntryAt(r, i)) writeTones(PrepareTones(*e), int(i + 1));
  // The width is set on the range selected just before it, so each pair of calls must stay
  // together; only the column of the selected cell matters.
  if (n > 0) {
    xl.SelectRange(at(8, row), at(8, row), 2.0f, nullptr, centre);
    xl.SetColumnWidth(2.0f);
    xl.SelectRange(at(13, row), at(13, row), 9.0f, nullptr, centre);
    xl.SetColumnWidth(9.0f);
  }
  static const char16_t* const kLegend[] = {
      u"% = Tone Bandwidth > 10% of Critical Bandwidth (red alert)",
      u"E = Effective Bandwidth > 5% of Critical Bandwidth (red alert)",
      u"R = Insufficient Regression Data (red alert)",
      u"C = Using C Weighting (recommend A)",
      u"Z = Using Z Weighting (recommend A)",
      u"W = Window not Hanning",
      u"T = Run Time < 60 secs (yellow alert)"};
  // The legend stands beside the head in columns 9 to 13. With r0 at 20 its title is in row 17,
  // the seven entries in rows 18 to 24, and the border encloses exactly these rows.
  xl.SetCellText(at(9, r0 - 3), u"Quality Indicator Legend");
  xl.BoldRow(r0 - 3, 9, 9);
  for (int i = 0; i < 7; ++i) xl.SetCellText(at(9, r0 - 2 + i), kLegend[i]);
  for (int edge : {8, 10, 7, 9}) xl.SetEdgeBorder(at(9, r0 - 3), at(13, r0 + 4), 1, edge);
}

void WriteTextFftTonality(CExportDataContext& c, CExportTextFile& file) {
  if (!IsFft(c.m_pRecord)) return;
  const CNorvRecord& r = *c.m_pRecord;
  // The overall tones are written even without a measurement history.
  const int64_t n = r.fftMeasures.GetSize();
  // Only the tab format passes its headings and values through TabsToFixedColumns, with a width of
  // 15.
  const bool fixed = c.m_nExportFormat == kExportTab;
  const CString d(1, char16_t(c.GetExportDelimiter(c.m_nExportFormat)));
  WriteTextFftHead(c, file, u"FFT Tonality");
  file.Write(Padded(u"FFT Tonality") + u"\n");
  file.Write(CString(u"Tone Seek Delta") + d + FormatFixed(r.fft.GetToneSeekDelta(), 1) + d + u" dB\n");
  file.Write(CString(u"Regression Range") + d + u"\u00B1" + FormatFixed(r.fft.GetRegressionRange(), 2, 3) + d +
             u" x Bcrit\n\n");
  std::vector<CString> headings;
  GetTextTonalityHeadings(headings);
  CString heading;
  for (size_t i = 0; i < headings.size(); ++i) heading += (i ? d : CString()) + headings[i];
  file.Write((fixed ? TabsToFixedColumns(heading, 15) : heading) + u"\n");
  const int weighting = Weighting(r);
  auto writeTones = [&](const MeasureTones& m, int number) {
    for (size_t i = 0; i < m.tones.size(); ++i) {
      c.ThrowIfCancelled();
      const ToneEntry& t = m.tones[i];
      const ToneFlags f = FlagsOf(m, t, weighting);
      const ToneValues v = ValuesOf(m, t);
      // Only the first tone of a measure carries the label; the others hold a blank there so that
      // their values stay in the same columns.
      CString line = (i == 0 ? MeasureLabel(number, m.duration) : CString(u" ")) + d;
      const bool missing = f.LevelsMissing();
      // The ten values follow the text headings, with no place for a dash. Any of the three noise
      // failures turns Lpn, Lta and Kt into -99.94, while frequency, Lpt and the band figures
      // stay.
      const float values[] = {v.hz,  v.lpt, missing ? kMissingLevel : v.lpn, missing ? kMissingLevel : v.lta,
                              missing ? kMissingLevel : v.kt, v.low, v.high, v.bcrit, v.btone, v.beff};
      for (float value : values) {
        const CString text = FormatFixed(value, 2);
        line += (fixed ? TabsToFixedColumns(text, 15) : text) + d;
      }
      // The text spells each indicator out as a field of its own, so the length of a line depends
      // on how many are raised. They come last and therefore shift no value.
      if (f.Any()) {
        if (f.toneBandwidth) line += CString(u"Btone/Bcrit (%)") + d;
        if (f.effectiveBandwidth) line += CString(u"Beff/Bcrit (E)") + d;
        if (f.regression) line += CString(u"Regression (R)") + d;
        if (f.weighting != 0)
          line += Format(number == 0 ? "Weight (%s) " : "Weight (%s)", f.weighting == 1 ? "C" : "Z") + d;
        if (f.window) line += CString(u"Window (W)") + d;
        if (f.shortRun) line += CString(u"Time (T)") + d;
      }
      file.Write(line + u"\n");
    }
  };
  writeTones(PrepareTones(r.fft), 0);
  for (int64_t i = 0; i < n; ++i)
    if (const CMeasureFft* e = EntryAt(r, i)) writeTones(PrepareTones(*e), int(i + 1));
}

void InstallFftTonalityWriters(CExportWriters& w) {
  w.excelFftTonality = WriteExcelFftTonality;
  w.textFftTonality = WriteTextFftTonality;
}
