/*
 * Turns a record's FFT measures into plain values for the graph window: curves, names, texts and
 * grid rows. The window lists the chosen spectra as tree items, and BuildFftDataSets copies their
 * levels and tones into data sets that the read-out, quality and tone grid functions then work
 * from. In tonality mode the engines must have run first, through AnalyseFftMeasure or
 * RerunFftAnalysis, because the data sets take the tones as they stand at that moment. The
 * measures stay owned by the record, so a data set must not outlive it.
 */
#include "shell/fftgraph/fft_graph_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/qt_text.h"
#include "records/levels/level_format.h"
#include "records/measures/fft_measure_values.h"
#include "records/levels/level_labels.h"
#include "records/measures/measure_fft.h"
#include "records/record/norv_record.h"
#include "records/tonality/tone_1996_2.h"
#include "records/record/record_results.h"

namespace shell {
namespace {

// Red sits in the low byte: the first entry, 0xFFDC0000, draws as blue 220 and the second,
// 0xFF0000DC, as red 220. FftColourValue takes its modulo from the 38 entries, so the two numbers
// must change together.
constexpr uint32_t kColours[38] = {
    0xFFDC0000, 0xFF0000DC, 0xFF009300, 0xFF82004B, 0xFF800080, 0xFF5E0000, 0xFF8B0000, 0xFF282828,
    0xFF002AA5, 0xFF005500, 0xFF00008B, 0xFF2068FF, 0xFF008B8B, 0xFF404000, 0xFF8E8E38, 0xFFC07B7B,
    0xFF666666, 0xFF5BADFF, 0xFF32CD32, 0xFFD4FF7F, 0xFFC09E7D, 0xFF7F7F7F, 0xFF71B33C, 0xFFCBC0FF,
    0xFF00D7FF, 0xFF00FFFF, 0xFF00FF00, 0xFFD0E040, 0xFFFFFFC0, 0xFF480048, 0xFFC0C0C0, 0xFFE1E4FF,
    0xFF8CB4D2, 0xFFE0FFFF, 0xFF98FB98, 0xFFEEEEAF, 0xFF8B8368, 0xFFFAE6E6};

// Callers pass -1 as the detector for names that carry none, such as the maximum and the peak.
QString Metric(int weighting, int detector, const char16_t* suffix) {
  CString out;
  GetMetricName(out, weighting, detector, suffix);
  return QString::fromStdU16String(out);
}

int SpectrumWeighting(const CNorvRecord& r) { return CNorvRecord::SpectrumWeightingCodeToIndex(r.SpectrumWeightingCode()); }

// A number with that many decimals as the user reads it in every view, with the user's decimal
// symbol as in the record's other windows (QString::asprintf always writes ".").
QString Fixed(double v, int decimals) { return Q(FormatFixed(v, decimals)); }

// Uses the same threshold as Missing, so a cell shows dashes exactly where the calculations treat
// the level as absent.
QString LevelText(float level, int decimals) {
  return level <= kMissingLevel ? QStringLiteral("---") : Fixed(level, decimals);
}

bool Missing(float level) { return level <= kMissingLevel; }

// The engine's two bandwidth tests; both false without an engine.
bool ToneBandwidthOk(const FftDataSet& set, const ToneEntry& t) {
  // The engine is looked up at the time of the call, so the answer follows the measure's present
  // engine, while the tone passed in is a copy from the data set.
  const CTone1996_2* e = set.source ? set.source->GetTonality() : nullptr;
  return e && e->IsToneBandwidthOk(t);
}
bool AnalysisBandwidthOk(const FftDataSet& set, const ToneEntry& t) {
  const CTone1996_2* e = set.source ? set.source->GetTonality() : nullptr;
  return e && e->IsAnalysisBandwidthOk(t);
}
// Reads a flag stored with the tone and needs no engine, so it can hold where both bandwidth tests
// fail for lack of one.
bool RegressionOk(const ToneEntry& t) { return t.noiseOnBothSides != 0; }

}  // namespace

// The second modulo brings negative indexes into range: -1 % 38 is -1 in C++, plus 38 gives 37,
// the last colour. Index 40 gives 2.
uint32_t FftColourValue(int colourIndex) { return kColours[((colourIndex % 38) + 38) % 38]; }

// The high byte is dropped, so the colour comes out opaque whatever it holds.
QColor FftColour(uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

QString FftAverageName(const CNorvRecord& r) {
  return Metric(SpectrumWeighting(r), CNorvRecord::DetectorCodeToIndex(r.DetectorCode()), u"avg");
}
QString FftMaximumName(const CNorvRecord& r) { return Metric(SpectrumWeighting(r), -1, u"max"); }
QString FftLeqName(const CNorvRecord& r) {
  return Metric(SpectrumWeighting(r), CNorvRecord::DetectorCodeToIndex(r.DetectorCode()), u"eq");
}
QString FftPeakName(const CNorvRecord& r) {
  return Metric(CNorvRecord::PeakWeightingCodeToIndex(r.PeakWeightingCode()), -1, u"peak (max)");
}

// A date order of 1 puts the day first; any other value falls back to year first.
QString FftTimeText(const CNorvRecord& r, int64_t time) {
  const char* format = r.DateOrder() == 1 ? "%d/%m/%Y %H:%M:%S" : "%Y/%m/%d %H:%M:%S";
  return QString::fromStdString(FormatRecordTime(time, format));
}

int FftHistoryCount(const CNorvRecord& r) { return int(r.fftMeasures.GetSize()); }

// History numbers start at 1 and the array at 0: with three entries, number 3 reads GetAt(2) and
// number 4 gives null. The dynamic_cast also gives null for an entry that is not an FFT measure,
// so callers must test the result for numbers above 0.
CMeasureFft* FftMeasureOf(CNorvRecord& r, int measurement) {
  if (measurement == 0) return &r.fft;
  if (measurement < 0 || measurement > FftHistoryCount(r)) return nullptr;
  return dynamic_cast<CMeasureFft*>(r.fftMeasures.GetAt(measurement - 1));
}

// The lower bound matters as much as the upper one: BuildFftDataSets converts the count to size_t,
// where a negative number would become a huge allocation.
int FftLineCount(const CNorvRecord& r) { return std::clamp(r.fft.GetLineCount(), 0, CMeasureFft::kMaxLines); }

// The record's own line setting comes first and the measure's count stands in when that is 0. A
// span of 10000 Hz over 400 lines gives 25 Hz per line; without lines the result is 0 rather than
// a division by zero.
double FftHzPerLine(const CNorvRecord& r) {
  const unsigned lines = r.GetFftLines();
  const int count = lines ? int(lines) : FftLineCount(r);
  return count > 0 ? double(r.GetFftSpanHz()) / count : 0.0;
}

std::vector<FftDataSet> BuildFftDataSets(const CNorvRecord& record, const std::vector<FftTreeItem>& items, bool tonality) {
  const int lines = FftLineCount(record);
  std::vector<FftDataSet> out;
  for (const FftTreeItem& item : items) {
    CMeasureFft* m = item.measure;
    if (!m) continue;
    const bool engine = m->GetTonality() != nullptr;
    FftDataSet set;
    set.measurement = item.measurement;
    set.kind = item.kind;
    set.colour = FftColourValue(item.colourIndex);
    set.source = m;
    // Every curve gets the length of the record's own measure. A history measure with fewer lines
    // leaves the missing value at its end, and one with more is cut, so one line index serves all
    // curves.
    set.values.assign(size_t(lines), kFftNoValue);
    // Both conditions count: a measure without an engine takes the other branch even in tonality
    // mode, and its checked average is then shown as a plain curve.
    if (tonality && engine) {
      if (item.kind != kFftTonality) continue;
      for (int i = 0; i < lines && i < m->GetLineCount(); ++i)
        set.values[size_t(i)] = m->GetSpectrumValue(CMeasureFft::kAverage, i, CMeasureFft::kLevel);
      // The tones are copied, so a later run of the engine does not alter this set; it has to be
      // built again to show the new tones.
      set.tones = m->GetTonality()->m_tones;
      set.name = item.measurement == 0 ? QStringLiteral("Overall") : QString::asprintf("Measurement %d", item.measurement);
    } else {
      if (item.kind == kFftTonality) continue;
      const int spectrum = item.kind == kFftMaximum ? CMeasureFft::kMaximum : CMeasureFft::kAverage;
      for (int i = 0; i < lines && i < m->GetLineCount(); ++i)
        set.values[size_t(i)] = m->GetSpectrumValue(spectrum, i, CMeasureFft::kLevel);
      const QString metric = item.kind == kFftMaximum ? FftMaximumName(record) : FftAverageName(record);
      set.name = item.measurement == 0 ? "OA " + metric : QString::asprintf("Msmt%d ", item.measurement) + metric;
      // Marks the record's own average, which the view hands to the chart with its own flag.
      set.overallAverage = item.measurement == 0 && item.kind == kFftAverage ? 1 : 0;
    }
    out.push_back(std::move(set));
  }
  return out;
}

// Without an engine for the standard the function stops before the two parameters are stored, so
// the measure keeps its earlier ones.
bool AnalyseFftMeasure(CMeasureFft& m, int standard, float seek, float range) {
  m.RecreateTonality(standard);
  if (!m.GetTonality()) return false;
  RerunFftAnalysis(m, seek, range);
  return true;
}

void RerunFftAnalysis(CMeasureFft& m, float seek, float range) {
  CTone1996_2* e = m.GetTonality();
  if (!e) return;
  // The parameters go into the measure before the search starts, and the curves are built after it
  // because they belong to the tones it found. Changing this order would leave curves of the
  // previous run.
  m.SetToneSeekDelta(seek);
  m.SetRegressionRange(range);
  e->Analyze();
  e->BuildCriticalBandCurves();
  e->BuildRegressionCurves();
}

int FindFftTone(const std::vector<ToneEntry>& tones, int line) {
  int best = -1;
  for (int i = 0; i < int(tones.size()); ++i) {
    const int d = std::abs(tones[size_t(i)].peakLine - line);
    if (best < 0) {
      best = i;
      continue;
    }
    const int bd = std::abs(tones[size_t(best)].peakLine - line);
    // The upper tone wins a tie.
    if (d < bd || (d == bd && tones[size_t(i)].peakLine > tones[size_t(best)].peakLine)) best = i;
  }
  return best;
}

// The view writes these lines over the rows of FftBlankToneReadout, so both lists need the same
// number of lines in the same order.
QStringList FftToneReadout(const FftDataSet& set, const ToneEntry& t) {
  // Values right-aligned in six characters.
  auto row = [](const char* label, float v, const char* unit) {
    // A missing value loses its unit too. A present one is padded to six characters: 97.3 reads
    // "Tone :   97.3 Hz".
    if (Missing(v)) return QString("%1:   ---").arg(label);
    return QString("%1: %2").arg(label).arg(Fixed(v, 1), 6) + unit;
  };
  QStringList out;
  out << row("Tone ", t.frequency, " Hz") << row("Lpt  ", t.toneLevel, " dB") << row("Lpn  ", t.maskingNoiseLevel, " dB")
      << row("Lta  ", t.audibility, " dB") << row("Kt   ", t.adjustment, " dB") << row("Bcrit", t.criticalBandwidth, " Hz");
  // The zero test prevents a division by zero. A tone bandwidth of 3 Hz in a critical band of 100
  // Hz reads 3 %; the closing percent sign in the format stays as it is because no digit follows
  // it.
  if (Missing(t.toneBandwidth) || Missing(t.criticalBandwidth) || t.criticalBandwidth == 0.0f)
    out << "3dB  :   ---";
  else
    out << QString("3dB  : %1 %").arg(Fixed(t.toneBandwidth / t.criticalBandwidth * 100.0f, 0), 6);
  out << QString::asprintf("Count: %6d", set.source ? set.source->GetHeader().overallCount : 0);
  return out;
}

QStringList FftBlankToneReadout() {
  return {"Tone :         ", "Lpt  :         ", "Lpn  :         ", "Lta  :         ",
          "Kt   :         ", "Bcrit:         ", "3dB  :         ", "Count:         "};
}

// The flags follow a fixed order. A tone that fails the tone bandwidth test in an A-weighted
// Hanning measure with a duration of 30 gives "QI   : % T ".
FftQuality FftToneQuality(const CNorvRecord& record, const FftDataSet& set, const ToneEntry& t) {
  const bool btone = ToneBandwidthOk(set, t), beff = AnalysisBandwidthOk(set, t);
  QString flags;
  bool bad = false;
  if (!btone) flags += "% ", bad = true;
  if (!beff) flags += "E ", bad = true;
  // The regression is judged only when both bandwidth tests hold; otherwise their own flags
  // already stand for the tone.
  if (btone && beff && !RegressionOk(t)) flags += "R ", bad = true;
  const int w = SpectrumWeighting(record);
  // Index 0 is A weighting and raises no flag. This flag and the two after it leave bad untouched,
  // which is how the view can pick another colour for them.
  if (w != 0) flags += w == 1 ? "C" : "Z";
  if (set.source && set.source->GetWindowCode() != CMeasureFft::kWindowHanning) flags += "W ";
  if (set.source && FftMeasureDuration(*set.source) < 60.0f) flags += "T ";
  FftQuality q;
  if (!flags.isEmpty()) q.text = "QI   : " + flags;
  q.bandwidthOrRegression = bad;
  return q;
}

// The column order is shared with FftToneGridRows, which appends its cells in this order and
// colours them by position, and with the view's alignment by column number.
QStringList FftToneGridHeads() {
  return {"Measurement", "Tone (Hz)", "Lpt (dB)", "Lpn (dB)", "Lta (dB)", "Kt (dB)", "Critical Band (Hz)",
          "Bcrit (Hz)", "Btone / Bcrit (%)", "Beff / Bcrit (%)", "Regression", "Weight", "Window", "Time"};
}

std::vector<FftToneRow> FftToneGridRows(const CNorvRecord& record, const FftDataSet& set) {
  std::vector<FftToneRow> rows;
  const CTone1996_2* e = set.source ? set.source->GetTonality() : nullptr;
  const int w = SpectrumWeighting(record);
  for (const ToneEntry& t : set.tones) {
    FftToneRow row;
    row.backgrounds.assign(14, kFftDefaultColour);
    const bool btone = ToneBandwidthOk(set, t), beff = AnalysisBandwidthOk(set, t), reg = RegressionOk(t);
    auto ratio = [](float a, float b) {
      return Missing(a) || Missing(b) || b == 0.0f ? QStringLiteral("---") : Fixed(a / b * 100.0f, 2);
    };
    // This bandwidth belongs to the engine, not to a tone; the ratio still varies by row with the
    // critical band. Without an engine it counts as missing and the column shows dashes.
    const float beffHz = e ? e->GetEffectiveBandwidth() : kMissingLevel;
    // Masking noise, audibility and adjustment are shown only when the regression holds; the
    // tone's frequency and level do not depend on it.
    row.cells << set.name << LevelText(t.frequency, 1) << LevelText(t.toneLevel, 1)
              << (reg ? LevelText(t.maskingNoiseLevel, 1) : "---") << (reg ? LevelText(t.audibility, 1) : "---")
              << (reg ? LevelText(t.adjustment, 1) : "---");
    if (e)
      row.cells << Fixed(e->LineToFrequency(t.criticalBandFirstLine), 1) + " - " +
                       Fixed(e->LineToFrequency(t.criticalBandLastLine), 1);
    else
      row.cells << "n/a";
    row.cells << LevelText(t.criticalBandwidth, 1) << ratio(t.toneBandwidth, t.criticalBandwidth)
              << ratio(beffHz, t.criticalBandwidth);
    // Dashes mean that the regression was not judged because a bandwidth test failed, which
    // differs from "NOT OK".
    row.cells << (btone && beff ? (reg ? "OK" : "NOT OK") : "---");
    row.cells << (w == 0 ? "A" : w == 1 ? "C" : w == 2 ? "Z" : "???");
    row.cells << (set.source ? QString::fromStdU16String(set.source->GetWindowName()) : "n/a");
    row.cells << (set.source ? QString::fromStdU16String(FormatDuration(FftMeasureDuration(*set.source))) : "n/a");
    // The indexes are column positions: 8 and 9 the two bandwidth ratios, 10 the regression, 11 to
    // 13 weight, window and time. The tests match those in FftToneQuality and have to change with
    // them, or grid and read-out would disagree.
    if (!btone) row.backgrounds[8] = kFftRed;
    if (!beff) row.backgrounds[9] = kFftRed;
    if (btone && beff && !reg) row.backgrounds[10] = kFftRed;
    if (w != 0) row.backgrounds[11] = kFftYellow;
    if (set.source && set.source->GetWindowCode() != CMeasureFft::kWindowHanning) row.backgrounds[12] = kFftYellow;
    if (set.source && FftMeasureDuration(*set.source) < 60.0f) row.backgrounds[13] = kFftYellow;
    rows.push_back(std::move(row));
  }
  return rows;
}

QStringList FftHistoryGridHeads(const CNorvRecord& r) {
  return {"Measurement", "Start", "Duration", "Count", FftLeqName(r), FftPeakName(r), "Overloads", "Overload Duration"};
}

// An empty list stands for a number without a measure; the view then leaves that grid row blank
// and the later measures keep their rows.
QStringList FftHistoryGridRow(CNorvRecord& r, int measurement) {
  const CMeasureFft* m = FftMeasureOf(r, measurement);
  if (!m) return {};
  const FftHeader& h = m->GetHeader();
  const int64_t start = FftMeasureStartTime(*m);
  // A start time of 0 counts as unknown and gives an empty cell instead of a date.
  return {measurement == 0 ? QStringLiteral("Overall") : QString::asprintf("Measurement %d", measurement),
          start ? FftTimeText(r, start) : QString(),
          Fixed(FftMeasureDuration(*m), 1),
          QString::asprintf("%d", h.overallCount),
          LevelText(m->GetOverallAverage(CMeasureFft::kLevel), 1),
          LevelText(m->GetOverallMax(CMeasureFft::kLevel), 1),
          QString::asprintf("%d", h.overloads),
          Fixed(h.overloadDuration, 1)};
}

// With sizes 20, 18, 16, 14, 12, 10, a width of 600 and a total of 1000 at size 20, the aim is 20
// * 600 / 1000 = 12. The search starts at size 12, moves to 10 if 12 is too wide, or tries 14 if
// 12 fits.
size_t FirstFittingSize(const std::vector<int>& sizes, int width, const std::function<int(size_t)>& total,
                        const std::function<int(size_t)>& lowerBound) {
  if (sizes.empty()) return 0;
  const size_t last = sizes.size() - 1;
  // The cheap bound comes first, so total(i) is not measured when the bound alone exceeds the
  // width.
  auto fits = [&](size_t i) { return lowerBound(i) <= width && total(i) <= width; };
  int largest = lowerBound(0);
  if (largest <= width) largest = total(0);
  if (largest <= width) return 0;
  // The largest size's width (or a bound below it) points at a size no smaller than the first
  // that fits; from there the neighbours decide.
  const double aim = sizes[0] * double(width) / largest;
  // Index 0 has been ruled out above, so the search begins at 1 and the last loop stops there.
  // With a single size, last is 0 and that size is returned although it is too wide.
  size_t k = std::min<size_t>(1, last);
  while (k < last && sizes[k] > aim) ++k;
  while (k < last && !fits(k)) ++k;
  while (k > 1 && fits(k - 1)) --k;
  return k;
}

}  // namespace shell
