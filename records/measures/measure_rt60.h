// Reverberation-time measure: a table of 16 result rows per frequency band (levels, T20,
// T30, EDT and their quality figures) kept in the instrument's 2888-byte data block, the
// decay curve of every band and the number of decays taken at each of 100 positions. The
// derived rows (centre frequency, BT, BK) are computed on first use.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "records/measures/measure.h"

// One row of the result table: label and unit texts and the format code of its values.
struct Rt60Row {
  int row;
  const char16_t* label;
  const char16_t* unit;  // empty when the row has no unit
  int formatCode;
};
extern const Rt60Row Rt60RowTable[16];

class CMeasureRt60 : public CMeasure {
  DECLARE_SERIAL(CMeasureRt60)

 public:
  static constexpr size_t kBlockSize = 2888;
  static constexpr int kRows = 16;
  static constexpr int kMaxBands = 36;
  static constexpr int kPositions = 100;
  static constexpr size_t kPositionOffset = 2328;
  static constexpr int32_t kRt60Version = 3;

  // Table rows.
  enum Row {
    kRowFrequency = 0, kRowLeq, kRowLmax, kRowLbk, kRowT20, kRowBtT20, kRowBkT20, kRowNlT20,
    kRowSdT20, kRowT30, kRowBtT30, kRowBkT30, kRowNlT30, kRowSdT30, kRowCu, kRowEdt
  };

  // The rows the instrument measures, in the order it stores them; the other rows
  // (frequency, BT, BK) are derived from these.
  static constexpr int kMeasuredRows[11] = {kRowLeq,  kRowLmax,  kRowLbk,  kRowT20,  kRowNlT20, kRowSdT20,
                                            kRowT30,  kRowNlT30, kRowSdT30, kRowCu,  kRowEdt};

  // A band's decay: pointCount power values and four words kept with it.
  struct DecayCurve {
    std::vector<float> points;
    std::array<int32_t, 4> words{};
  };

  CMeasureRt60();
  ~CMeasureRt60() override = default;
  CMeasureRt60(const CMeasureRt60&) = default;
  CMeasureRt60& operator=(const CMeasureRt60&) = default;

  void Serialize(CArchive& ar) override;
  void SetDefaults() override;

  int GetPositionDecayCount(unsigned position) const;
  void ComputeDerivedRows(bool fromLeq);
  static float GetSamplePeriod(unsigned code);
  static void GetSamplePeriodText(CString& out, unsigned code, bool withUnit);
  float GetPointTime(int point, unsigned code) const;
  float GetDecayLevel(int point, int curve) const;
  bool AllocDecayCurves();
  float GetValue(int row, int band, bool fromLeq);
  void FormatValue(CString& out, int row, int band, bool fromLeq);
  int GetValueQuality(int row, int band, bool fromLeq);

  // The measurement's counts, kept in the base's three instrument settings: decays taken per
  // position, decays averaged into the ensemble, positions measured.
  struct Counts {
    int32_t decaysPerPosition = 0;
    int32_t ensemble = 0;
    int32_t positions = 0;
  };
  Counts GetCounts() const { return {setting1, setting2, setting3}; }
  // Sets them and the copies the stored block keeps of them.
  void SetCounts(const Counts& counts);

  // A decay's measurement position number and whether it counts in the results (0 =
  // excluded).
  uint16_t Position() const { return value16; }
  int32_t Included() const { return flag; }

  // Bands of the table by the bandwidth code: 12 for octave bands, otherwise 36.
  int TableBandCount() const { return bandCode == kBandsOctave ? kOctaveBands : kThirdOctaveBands; }

  // Raw access to the block's fields (for the code that fills the measure).
  int32_t LayoutSelector() const { return BlockI32(0); }
  void SetLayoutSelector(int32_t v) { SetBlockI32(0, v); }
  float Cell(int row, int band) const;
  void SetCell(int row, int band, float v);
  void SetPositionDecayCount(unsigned position, uint8_t count);

  std::array<uint8_t, kBlockSize> dataBlock{};
  std::vector<DecayCurve> decayCurves;  // none, or bandCount curves of pointCount points
  bool derivedRowsReady = false;
  int32_t pointCount = 0;
  int32_t bandCount = 12;
  uint16_t value16 = 0;

 private:
  size_t CellOffset(int row, int band) const;
  int32_t BlockI32(size_t offset) const;
  void SetBlockI32(size_t offset, int32_t v);
  void ReadTableRows(CArchive& ar, int32_t rows);
  void RefreshHeaderCopies();
  // The derived rows a read needs: computed beside the block, which keeps what the instrument
  // (or an explicit ComputeDerivedRows) wrote, so that reading a measure never changes what it
  // stores. Empty when the block holds the derived rows.
  void EnsureDerivedRows(bool fromLeq);
  float ReadCell(int row, int band) const;
  std::vector<float> m_readDerived;
  // The derived-rows byte the stored form carries: as loaded, 1 after ComputeDerivedRows.
  uint8_t m_storedDerivedFlag = 0;
};
