/*
 * Keeps a reverberation measurement as raw cells in a fixed byte block, with decay curves beside
 * it, and turns the cells into values, texts and quality grades. Cells are reached through an
 * offset that depends on the layout selector in the block's first word, so the selector must be
 * set before cells are read or written. Rows derived from measured ones are either written into
 * the block on request or computed into a side buffer at the first read. Loading accepts three
 * stored forms, brings them all into the same block and marks the derived rows as not ready.
 */
#include "records/measures/measure_rt60.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "records/levels/level_format.h"

IMPLEMENT_SERIAL(CMeasureRt60, CMeasure, 1)

const Rt60Row Rt60RowTable[16] = {
    {0, u"Frequency", u"Hz", 1}, {1, u"Leq", u"dB", 1},      {2, u"Lmax", u"dB", 1},
    {3, u"Lbk", u"dB", 1},       {4, u"T20", u"ms", 8},      {5, u"BT", u"", 4},
    {6, u"BK", u"dB SNR", 1},    {7, u"NLT20", u"\u2030", 7}, {8, u"SdT20", u"%", 5},
    {9, u"T30", u"ms", 8},       {10, u"BT", u"", 4},        {11, u"BK", u"dB SNR", 1},
    {12, u"NLT30", u"\u2030", 7}, {13, u"SdT30", u"%", 5},   {14, u"Cu", u"%", 5},
    {15, u"EDT", u"ms", 8},
};

namespace {

// Centres and bandwidths are matched by index, and the index is also the band number of the table.
// Index 7 here is 1000 Hz with a bandwidth of 704.59; in the third-octave lists 1000 Hz is index
// 22, with 230.77.
constexpr float kOctaveCentre[12] = {8, 16, 31.5f, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr float kThirdCentre[36] = {6.3f, 8,    10,   12.5f, 16,   20,   25,   31.5f, 40,
                                    50,   63,   80,   100,   125,  160,  200,  250,   315,
                                    400,  500,  630,  800,   1000, 1250, 1600, 2000,  2500,
                                    3150, 4000, 5000, 6300,  8000, 10000, 12500, 16000, 20000};
constexpr float kOctaveBandwidth[12] = {5.6f,   11.17f,  22.28f,  44.46f,  88.7f,    176.99f,
                                        353.13f, 704.59f, 1405.85f, 2805.03f, 5596.77f, 11167.03f};
constexpr float kThirdBandwidth[36] = {
    1.46f,   1.83f,   2.31f,   2.91f,   3.66f,   4.6f,    5.8f,    7.3f,    9.19f,
    11.57f,  14.56f,  18.33f,  23.08f,  29.05f,  36.57f,  46.04f,  57.97f,  72.98f,
    91.87f,  115.66f, 145.6f,  183.31f, 230.77f, 290.52f, 365.74f, 460.44f, 579.66f,
    729.75f, 918.7f,  1156.58f, 1456.04f, 1833.05f, 2307.68f, 2905.19f, 3657.42f, 4604.42f};
// Third-octave labels, which also serve octave bands by taking one in three.
const char16_t* const kBandLabels[36] = {
    u"6.3 Hz",  u"8.0 Hz",  u"10.0 Hz", u"12.5 Hz", u"16.0 Hz",  u"20.0 Hz",  u"25.0 Hz",
    u"31.5 Hz", u"40.0 Hz", u"50.0 Hz", u"63.0 Hz", u"80.0 Hz",  u"100 Hz",   u"125 Hz",
    u"160 Hz",  u"200 Hz",  u"250 Hz",  u"315 Hz",  u"400 Hz",   u"500 Hz",   u"630 Hz",
    u"800 Hz",  u"1000 Hz", u"1250 Hz", u"1600 Hz", u"2000 Hz",  u"2500 Hz",  u"3150 Hz",
    u"4000 Hz", u"5000 Hz", u"6300 Hz", u"8000 Hz", u"10000 Hz", u"12500 Hz", u"16000 Hz",
    u"20000 Hz"};

bool IsRowInRange(int row) { return row >= 0 && row < CMeasureRt60::kRows; }

}  // namespace

CMeasureRt60::CMeasureRt60() { CMeasureRt60::SetDefaults(); }

void CMeasureRt60::SetDefaults() {
  version = kRt60Version;
  name = u"T2 Sample";
  kind = kKindRt60;
  dataCode = 4;
  auxCode = 1;
  setting1 = 0;
  setting2 = 0;
  setting3 = 0;
  // The bandwidth code and the band count are separate fields. The code decides how many bands the
  // table getters accept, the count how many curves are held and stored, so both are set to octave
  // here.
  bandCode = kBandsOctave;
  flag = 1;
  bandCount = 12;
  pointCount = 0;
  value16 = 0;
  derivedRowsReady = false;
  m_readDerived.clear();
  m_storedDerivedFlag = 0;
  // Clearing the block also sets its layout selector to 0, which puts the table at byte 24.
  dataBlock.fill(0);
}

// Copying through memcpy avoids alignment and aliasing trouble when a number is taken from a byte
// array. The offset is not checked, so callers must keep it within the block.
int32_t CMeasureRt60::BlockI32(size_t offset) const {
  int32_t v;
  std::memcpy(&v, dataBlock.data() + offset, 4);
  return v;
}

void CMeasureRt60::SetBlockI32(size_t offset, int32_t v) { std::memcpy(dataBlock.data() + offset, &v, 4); }

size_t CMeasureRt60::CellOffset(int row, int band) const {
  // Rows are always 36 cells apart, even with 12 octave bands. With the table at byte 24, row 4
  // band 2 lies at 24 + 4 * (36 * 4 + 2) = 608, and the table ends at 24 + 4 * 576 = 2328, exactly
  // where the position counts begin.
  const size_t origin = LayoutSelector() == 1 ? 8 : 24;
  return origin + 4 * (static_cast<size_t>(kMaxBands) * row + band);
}

float CMeasureRt60::Cell(int row, int band) const {
  // The limit is the 36 cells a row has room for, not the bands in use, so a cell beyond an octave
  // table can still be read.
  if (!IsRowInRange(row) || band < 0 || band >= kMaxBands) return kMissingLevel;
  float v;
  std::memcpy(&v, dataBlock.data() + CellOffset(row, band), 4);
  return v;
}

void CMeasureRt60::SetCell(int row, int band, float v) {
  if (!IsRowInRange(row) || band < 0 || band >= kMaxBands) return;
  std::memcpy(dataBlock.data() + CellOffset(row, band), &v, 4);
}

int CMeasureRt60::GetPositionDecayCount(unsigned position) const {
  return position < kPositions ? dataBlock[kPositionOffset + position] : 0;
}

void CMeasureRt60::SetPositionDecayCount(unsigned position, uint8_t count) {
  if (position < kPositions) dataBlock[kPositionOffset + position] = count;
}

namespace {

// The derived rows of a measure (centre frequency, BT, BK of each band), handed to `set`.
template <typename Set>
void DeriveRows(const CMeasureRt60& m, bool fromLeq, Set set) {
  // Reads only the level, T20 and T30 rows and hands out only derived ones. ComputeDerivedRows can
  // therefore write into the same block while this loop is still reading from it.
  const bool octave = m.TableBandCount() == CMeasureRt60::kOctaveBands;
  for (int b = 0; b < m.TableBandCount(); ++b) {
    set(CMeasureRt60::kRowFrequency, b, octave ? kOctaveCentre[b] : kThirdCentre[b]);
    // The times are held in seconds, so a T20 of 0.05 s in the 1000 Hz octave band gives BT = 0.05
    // * 704.59, about 35.2.
    const float bandwidth = octave ? kOctaveBandwidth[b] : kThirdBandwidth[b];
    set(CMeasureRt60::kRowBtT20, b, m.Cell(CMeasureRt60::kRowT20, b) * bandwidth);
    set(CMeasureRt60::kRowBtT30, b, m.Cell(CMeasureRt60::kRowT30, b) * bandwidth);
    const float signal = PowerToLevel(m.Cell(fromLeq ? CMeasureRt60::kRowLeq : CMeasureRt60::kRowLmax, b));
    // Levels are subtracted, not powers: a signal of 80 dB over a background of 40 dB gives 40 dB.
    // T20 and T30 share this figure and differ only in the limit GetValueQuality applies.
    const float snr = signal - PowerToLevel(m.Cell(CMeasureRt60::kRowLbk, b));
    set(CMeasureRt60::kRowBkT20, b, snr);
    set(CMeasureRt60::kRowBkT30, b, snr);
  }
}

bool IsDerivedRow(int row) {
  return row == CMeasureRt60::kRowFrequency || row == CMeasureRt60::kRowBtT20 || row == CMeasureRt60::kRowBtT30 ||
         row == CMeasureRt60::kRowBkT20 || row == CMeasureRt60::kRowBkT30;
}

}  // namespace

void CMeasureRt60::ComputeDerivedRows(bool fromLeq) {
  DeriveRows(*this, fromLeq, [this](int row, int band, float v) { SetCell(row, band, v); });
  // The block now holds the derived rows, and a leftover side buffer would hide them, because
  // ReadCell prefers it.
  m_readDerived.clear();
  m_storedDerivedFlag = 1;
  derivedRowsReady = true;
}

void CMeasureRt60::EnsureDerivedRows(bool fromLeq) {
  if (derivedRowsReady) return;
  // Laid out like the table, but only the derived rows are filled. The others stay zero and must
  // not be read from here.
  std::vector<float> rows(static_cast<size_t>(kRows) * kMaxBands, 0.0f);
  DeriveRows(*this, fromLeq, [&rows](int row, int band, float v) { rows[static_cast<size_t>(row) * kMaxBands + band] = v; });
  m_readDerived = std::move(rows);
  derivedRowsReady = true;
}

float CMeasureRt60::ReadCell(int row, int band) const {
  // The row test sends measured rows to the block, since the side buffer has only zeros for them.
  if (!m_readDerived.empty() && IsDerivedRow(row) && band >= 0 && band < kMaxBands)
    return m_readDerived[static_cast<size_t>(row) * kMaxBands + band];
  return Cell(row, band);
}

float CMeasureRt60::GetSamplePeriod(unsigned code) {
  switch (code) {
    case 0: return 0.0025f;
    case 1: return 0.005f;
    case 2: return 0.01f;
    case 3: return 0.02f;
    default: return 0.0f;
  }
}

void CMeasureRt60::GetSamplePeriodText(CString& out, unsigned code, bool withUnit) {
  static const char16_t* const kTexts[4] = {u"2.5", u"5", u"10", u"20"};
  out = code < 4 ? kTexts[code] : u"";
  if (withUnit) out += u"ms";
}

float CMeasureRt60::GetPointTime(int point, unsigned code) const {
  if (point < 0 || point >= pointCount) return 0.0f;
  // Point 200 with code 2 lies at 200 * 0.01 = 2 s. An unknown code has a period of 0, so each of
  // its points is at time 0.
  return static_cast<float>(point) * GetSamplePeriod(code);
}

float CMeasureRt60::GetDecayLevel(int point, int curve) const {
  // The counts are public and can change without the curves being allocated again, so the index is
  // checked against the counts and the real vector sizes.
  if (decayCurves.empty() || point < 0 || point >= pointCount || curve < 0 || curve >= bandCount ||
      static_cast<size_t>(curve) >= decayCurves.size())
    return kMissingLevel;
  const auto& points = decayCurves[curve].points;
  if (static_cast<size_t>(point) >= points.size()) return kMissingLevel;
  return PowerToLevel(points[point]);
}

bool CMeasureRt60::AllocDecayCurves() {
  // The old curves are released before the new ones are requested, which keeps peak memory down.
  // The new set is built aside and moved in only when complete, so after a failed allocation
  // decayCurves is empty rather than partly filled.
  decayCurves.clear();
  decayCurves.shrink_to_fit();
  if (bandCount < 1 || pointCount < 1 || bandCount > kMaxBands) return false;
  try {
    std::vector<DecayCurve> curves(bandCount);
    for (auto& c : curves) c.points.assign(pointCount, 0.0f);
    decayCurves = std::move(curves);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

float CMeasureRt60::GetValue(int row, int band, bool fromLeq) {
  EnsureDerivedRows(fromLeq);
  if (!IsRowInRange(row) || band < 0 || band >= TableBandCount()) return kMissingLevel;
  const float cell = ReadCell(row, band);
  // The three level rows are stored as power and converted here. Other rows come back as stored,
  // so times are in seconds and the quality figures are fractions.
  return row >= kRowLeq && row <= kRowLbk ? PowerToLevel(cell) : cell;
}

void CMeasureRt60::FormatValue(CString& out, int row, int band, bool fromLeq) {
  out.clear();
  if (!IsRowInRange(row) || band < 0 || band >= TableBandCount()) return;
  const float v = GetValue(row, band, fromLeq);
  if (row == kRowFrequency) {
    // An octave band takes the label of the middle third-octave band: band 0 maps to index 1 (8.0
    // Hz) and band 7 to index 22 (1000 Hz).
    out = kBandLabels[TableBandCount() == kOctaveBands ? 3 * band + 1 : band];
    return;
  }
  // A cell that holds no figure (infinity, not a number) has no result to show either.
  bool present = std::isfinite(v) && v > kMissingLevel;
  switch (row) {
    case kRowT20: case kRowT30: case kRowEdt: case kRowBtT20: case kRowBtT30:
      // For times and the BT products a zero means no result. In other rows a zero is a real
      // figure and is shown.
      present = present && v != 0.0f;
      break;
    default:
      break;
  }
  if (!present) {
    out = u"---";
    return;
  }
  // Stored seconds and fractions are scaled to the units in Rt60RowTable: a T20 of 0.532 is shown
  // as 532 ms, an NLT20 of 0.0052 as 5.20 per mille and an SdT20 of 0.05 as 5.00 %.
  switch (Rt60RowTable[row].formatCode) {
    case 1: out = FormatFixed(v, 1); break;
    case 2: case 3: out = platform::Format("%f", v); break;
    case 6: out = FormatFixed(v, 3); break;
    case 7: out = FormatFixed(v * 1000.0, 2); break;
    case 8: out = FormatFixed(v * 1000.0, 0); break;
    case 5: out = FormatFixed(v * 100.0, 2); break;
    default: out = FormatFixed(v, 2); break;
  }
}

// Grades a value as 1 (within its limit), 0 (borderline) or -1 (outside it). Rows without a
// criterion and cells outside the table also answer 1.
int CMeasureRt60::GetValueQuality(int row, int band, bool fromLeq) {
  EnsureDerivedRows(fromLeq);
  if (!IsRowInRange(row) || band < 0 || band >= TableBandCount()) return 1;
  // The limits below apply to stored units, so the cell is taken without the conversion GetValue
  // makes.
  const float v = ReadCell(row, band);
  switch (row) {
    case kRowBtT20: case kRowBtT30:
      return v > 16.0f ? 1 : -1;
    case kRowBkT20:
      return v > 35.0f ? 1 : -1;
    case kRowBkT30:
      return v > 45.0f ? 1 : -1;
    case kRowNlT20: case kRowNlT30:
      // As fractions, 0.004 grades 1, 0.008 grades 0 and 0.02 grades -1. A negative figure is
      // rejected outright.
      if (v < 0.0f || v > 0.01f) return -1;
      return v > 0.005f ? 0 : 1;
    case kRowSdT20: case kRowSdT30:
      if (v < 0.0f || v > 0.1f) return -1;
      return v > 0.05f ? 0 : 1;
    case kRowCu:
      // A slightly negative value is tolerated as borderline in this row: -0.03 grades 0, while
      // -0.08 grades -1.
      if (v < 0.0f) return std::fabs(v) >= 0.05f ? -1 : 0;
      if (v > 0.1f) return -1;
      return v > 0.05f ? 0 : 1;
    default:
      return 1;
  }
}

void CMeasureRt60::ReadTableRows(CArchive& ar, int32_t rows) {
  // Rows and cells beyond the table's 16 x 36 are read and dropped, never written past it.
  ar.CheckCount(rows, 4ull * static_cast<uint64_t>(bandCount), CArchive::kMaxElements, "RT-60 table row");
  // The archive packs bandCount cells per row while the block spaces rows 36 cells apart, so each
  // cell is placed singly. The layout selector must already be set, since SetCell takes its offset
  // from it.
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t b = 0; b < bandCount; ++b) {
      const float v = ar.ReadF32();
      if (r < kRows) SetCell(r, b, v);
    }
  }
}

void CMeasureRt60::SetCounts(const Counts& counts) {
  setting1 = counts.decaysPerPosition;
  setting2 = counts.ensemble;
  setting3 = counts.positions;
  RefreshHeaderCopies();
}

// These words duplicate the members, which are what GetCounts reads. SetCounts and loading call
// this after changing them, so the block does not keep older figures.
void CMeasureRt60::RefreshHeaderCopies() {
  SetBlockI32(4, setting1);
  SetBlockI32(8, setting2);
  SetBlockI32(12, bandCount);
  SetBlockI32(16, setting3);
}

void CMeasureRt60::Serialize(CArchive& ar) {
  CMeasure::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteU8(m_storedDerivedFlag);
    ar.WriteI32(bandCount);
    ar.WriteI32(kRows);
    ar.WriteI32(pointCount);
    ar.WriteU16(value16);
    ar.WriteI32(LayoutSelector());
    ar.WriteBlock(dataBlock.data(), static_cast<uint32_t>(dataBlock.size()));
    // Loading reads curves whenever both counts are at least 1, so they are written then
    // too (zeros where no curve is held) to keep the rest of the archive in step.
    if (bandCount >= 1 && pointCount >= 1) {
      for (int32_t c = 0; c < bandCount; ++c) {
        // A band without a curve, or a curve shorter than pointCount, is filled with zeros so that
        // the stored size depends on the two counts alone.
        const DecayCurve* curve = static_cast<size_t>(c) < decayCurves.size() ? &decayCurves[c] : nullptr;
        for (int32_t p = 0; p < pointCount; ++p)
          ar.WriteF32(curve && static_cast<size_t>(p) < curve->points.size() ? curve->points[p] : 0.0f);
        for (int i = 0; i < 4; ++i) ar.WriteI32(curve ? curve->words[i] : 0);
      }
    }
    return;
  }

  // The stored derived-rows flag does not make the rows ready; it is written back as it came.
  m_storedDerivedFlag = ar.ReadU8();
  // Rows computed for the earlier contents have to go, or ReadCell would go on serving them after
  // the load.
  m_readDerived.clear();
  bandCount = ar.ReadI32();
  // Checked before the count is used: a negative one would turn into a huge unsigned factor in the
  // size checks below.
  if (bandCount < 0 || bandCount > kMaxBands)
    throw CArchiveException(CArchiveException::badCount, "RT-60 band count out of range");
  const int32_t rows = ar.ReadI32();
  // Older forms and shorter blocks fill only part of the block, and the rest must read as zero
  // rather than as earlier data.
  dataBlock.fill(0);
  const int32_t stored = LoadedVersion();
  if (stored >= 3) {
    pointCount = ar.ReadI32();
    value16 = ar.ReadU16();
    // The block's own first word replaces this selector when at least four bytes are stored; with
    // fewer, this value still matters.
    SetLayoutSelector(ar.ReadI32());
    const uint32_t length = ar.ReadU32();
    const size_t take = std::min<size_t>(length, dataBlock.size());
    ar.ReadExact(dataBlock.data(), take);
    ar.Skip(length - take);
  } else if (stored == 2) {
    pointCount = ar.ReadI32();
    value16 = ar.ReadU16();
    SetLayoutSelector(ar.ReadI32());
    ReadTableRows(ar, rows);
    // Two variants of this form are told apart by their first word. If it is 100, it is a length
    // and 100 count bytes follow. Otherwise it is the first position's count, kept as one byte,
    // and 99 more follow: a first word of 3 gives position 0 a count of 3.
    const int32_t first = ar.ReadI32();
    if (first == kPositions) {
      ar.ReadExact(dataBlock.data() + kPositionOffset, kPositions);
    } else {
      dataBlock[kPositionOffset] = static_cast<uint8_t>(first);
      ar.ReadExact(dataBlock.data() + kPositionOffset + 1, kPositions - 1);
    }
  } else {
    // This form stores no selector or position counts, so the layout comes from auxCode and the
    // counts stay zero. Its point count follows the table instead of preceding it.
    SetLayoutSelector(auxCode);
    ReadTableRows(ar, rows);
    pointCount = ar.ReadI32();
    value16 = 0;
  }

  // The total size is checked before AllocDecayCurves requests memory for a count taken from the
  // archive.
  if (bandCount >= 1 && pointCount >= 1)
    ar.CheckCount(pointCount, 4ull * static_cast<uint64_t>(bandCount), CArchive::kMaxElements, "decay point");
  if (AllocDecayCurves()) {
    for (auto& curve : decayCurves) {
      // Each curve is read as its points followed by its four words, the order in which storing
      // writes them.
      ar.ReadF32Array(curve.points.data(), curve.points.size());
      for (auto& w : curve.words) w = ar.ReadI32();
    }
  }
  RefreshHeaderCopies();
  // Makes the next read derive its rows from the cells just loaded, whatever the stored flag said.
  derivedRowsReady = false;
}
