// What the FFT graph window shows of a record, without widgets: the data sets (the curves
// drawn: average, maximum or analysed spectra of the record's own FFT measure and of its
// measurement history), their names and colours, the rows of the measurement grid, and in
// tonality mode the engine's runs, the tone read-out, the quality indicators and the tone
// grid.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

#include "records/tonality/tonality.h"

class CMeasureFft;
class CNorvRecord;

namespace shell {

// Data-set kinds.
enum FftKind : int32_t { kFftAverage = 1, kFftMaximum = 2, kFftTonality = 3 };

// A missing value in a data set.
inline constexpr float kFftNoValue = -9999.0f;

// One curve.
struct FftDataSet {
  int32_t measurement = 0;  // 0 the record's own measure ("Overall"), n the n-th history measure
  int32_t kind = kFftAverage;
  int32_t overallAverage = 0;  // 1 only for measurement 0 with kind 1
  uint32_t colour = 0;         // 0xAABBGGRR
  QString name;
  CMeasureFft* source = nullptr;  // not owned
  std::vector<float> values;      // one per line, dB
  std::vector<ToneEntry> tones;   // kind 3 only
};

// The data of a tree item that stands for one spectrum.
struct FftTreeItem {
  bool analysed = false;
  int32_t measurement = 0;
  int32_t kind = kFftAverage;
  int32_t colourIndex = 0;
  CMeasureFft* measure = nullptr;  // not owned
};

// The 38 curve colours (0xAABBGGRR: red in the low byte), chosen by colour index modulo 38.
uint32_t FftColourValue(int colourIndex);
QColor FftColour(uint32_t value);

// Metric names: spectrum weighting, the detector when the record has one, "avg"; the same
// without detector and "max"; the grid's "eq" and "peak (max)" heads.
QString FftAverageName(const CNorvRecord& record);
QString FftMaximumName(const CNorvRecord& record);
QString FftLeqName(const CNorvRecord& record);
QString FftPeakName(const CNorvRecord& record);

// "%Y/%m/%d %H:%M:%S", or "%d/%m/%Y %H:%M:%S" for a record that writes the day first.
QString FftTimeText(const CNorvRecord& record, int64_t time);

// A measure's start time and duration: records/measures/fft_measure_values.h.

// The measure of a measurement number: 0 the record's own, n the n-th of the history; null
// for an empty history entry or a number past it.
CMeasureFft* FftMeasureOf(CNorvRecord& record, int measurement);
int FftHistoryCount(const CNorvRecord& record);

// Points of every data set: the lines of the record's own measure.
int FftLineCount(const CNorvRecord& record);
// Hz per line: span over the record's line count.
double FftHzPerLine(const CNorvRecord& record);

// The data sets of the listed items, in the order given. Outside tonality mode (and for a
// measure without an engine) tonality items are skipped and averages and maxima taken as
// they are; in tonality mode items with an engine contribute only as tonality items.
std::vector<FftDataSet> BuildFftDataSets(const CNorvRecord& record, const std::vector<FftTreeItem>& items,
                                        bool tonalityMode);

// Re-creates a measure's engine for the standard and, when there is one, stores the two
// parameters in the measure and runs the tone search and both result copies. True when the
// measure has an engine afterwards.
bool AnalyseFftMeasure(CMeasureFft& measure, int standard, float toneSeekDelta, float regressionRange);
// Runs the search again with new parameters (the engine stays).
void RerunFftAnalysis(CMeasureFft& measure, float toneSeekDelta, float regressionRange);

// The tone under a cursor line: the one on the line, else the nearest below or above it (the
// upper one at equal distance); -1 without tones.
int FindFftTone(const std::vector<ToneEntry>& tones, int line);

// The eight read-out lines of a tone ("Tone : %6.1f Hz" ... "Count: %6d").
QStringList FftToneReadout(const FftDataSet& set, const ToneEntry& tone);
// The blank tone rows (15 characters each).
QStringList FftBlankToneReadout();

// Quality indicators of a tone: the "QI   :%s" text (empty when none holds) and whether it
// is only the weighting, window or time that is out (its colour then differs).
struct FftQuality {
  QString text;
  bool bandwidthOrRegression = false;
};
FftQuality FftToneQuality(const CNorvRecord& record, const FftDataSet& set, const ToneEntry& tone);

// One row of the tone grid: 14 cells and their backgrounds (0xFF000000: the default).
struct FftToneRow {
  QStringList cells;
  std::vector<uint32_t> backgrounds;
};
inline constexpr uint32_t kFftRed = 0x0000FF, kFftYellow = 0x00FFFF, kFftDefaultColour = 0xFF000000u;
QStringList FftToneGridHeads();
std::vector<FftToneRow> FftToneGridRows(const CNorvRecord& record, const FftDataSet& set);

// The measurement grid: heads and one row per measure ("Overall", "Measurement n").
QStringList FftHistoryGridHeads(const CNorvRecord& record);
QStringList FftHistoryGridRow(CNorvRecord& record, int measurement);

// The printed tone list's font: of `sizes` (largest first; the list's width grows with the
// size) the index of the first whose width, total(i), is at most `width`, the last when none
// is. Each width costs the measuring of every text at that size, so few are asked for: the
// search starts where the largest size's width points (texts grow about in proportion to the
// font) and asks lowerBound(i) (at most total(i), cheaper) first where that may rule a size out.
size_t FirstFittingSize(const std::vector<int>& sizes, int width, const std::function<int(size_t)>& total,
                        const std::function<int(size_t)>& lowerBound);

}  // namespace shell
