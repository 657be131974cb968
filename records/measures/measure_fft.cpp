/*
 * Holds one FFT result and moves it to and from an archive. Spectra and overall figures stay as
 * power in memory and in storage, and the getters convert to a level only when asked. The header's
 * line count and the allocated length are separate state, so reading and storing a spectrum check
 * both. On loading, the header comes first because its line count decides whether spectra follow
 * and how long they are. The tables turn stored codes into numbers and labels, and the tonality
 * engine is rebuilt on request around this measure.
 */
#include "records/measures/measure_fft.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "records/levels/level_format.h"
#include "records/tonality/tone_1996_2.h"

IMPLEMENT_SERIAL(CMeasureFft, CMeasure, 1)

namespace {

// Rows of code, label, value. A code must be below the row count and present in the table;
// otherwise the look-up answers 0 or empty text.
struct FftCodeRow {
  int code;
  const char16_t* label;
  // Stays 0 in the window and stop-mode tables, whose rows are only looked up for their label.
  unsigned value;
};

constexpr FftCodeRow kFftSpanTable[] = {
    {0, u"20.0kHz", 20000}, {1, u"10.0kHz", 10000}, {2, u"5.0kHz", 5000}, {3, u"2.0kHz", 2000},
    {4, u"1.0kHz", 1000},   {5, u"500Hz", 500},     {6, u"200Hz", 200},   {7, u"100Hz", 100},
};
constexpr FftCodeRow kFftLinesTable[] = {
    {0, u"6400", 6400}, {1, u"3200", 3200}, {2, u"1600", 1600}, {3, u"800", 800}, {4, u"400", 400},
};
constexpr FftCodeRow kFftWindowTable[] = {
    {0, u"Hanning", 0}, {1, u"Flat Top", 0}, {2, u"Rectangular", 0},
};
constexpr FftCodeRow kFftStopModeTable[] = {
    {0, u"Manual Stop", 0}, {1, u"Count Stop", 0}, {2, u"Timed Stop", 0},
};

template <size_t N>
const FftCodeRow* FindRow(const FftCodeRow (&table)[N], int code) {
  // The row count doubles as the code limit, so a table's codes have to run from 0 to N - 1. With
  // the eight span rows, code 7 gives 100 Hz and code 8 is refused before the search.
  if (code < 0 || code >= static_cast<int>(N)) return nullptr;
  for (const FftCodeRow& row : table)
    if (row.code == code) return &row;
  return nullptr;
}

template <size_t N>
unsigned CodeValue(const FftCodeRow (&table)[N], int code) {
  const FftCodeRow* row = FindRow(table, code);
  return row ? row->value : 0;
}

template <size_t N>
CString CodeLabel(const FftCodeRow (&table)[N], int code) {
  const FftCodeRow* row = FindRow(table, code);
  return row ? CString(row->label) : CString();
}

}  // namespace

// The first engine is built without a measure, so IsTonalityBound answers false until
// RecreateTonality has run.
CMeasureFft::CMeasureFft() : m_pTonality(std::make_unique<CTone1996_2>()) { CMeasureFft::SetDefaults(); }

// Defined here rather than in the header because unique_ptr needs the complete CTone1996_2 to
// delete it, and the header only declares that class.
CMeasureFft::~CMeasureFft() = default;

void CMeasureFft::SetDefaults() {
  kind = kKindFft;
  dataCode = 5;
  auxCode = 0;
  name = u"FFT";
  setting1 = 0;
  setting2 = 0;
  bandCode = 0;
  setting3 = 0;
  flag = 0;
  m_windowCode = kWindowHanning;
  // The header's line count returns to 0 together with the freeing of the spectra, so the two
  // still agree.
  m_header = FftHeader{};
  FreeSpectra();
}

void CMeasureFft::FreeSpectra() {
  m_average.reset();
  m_maximum.reset();
  m_spectrumLength = 0;
}

void CMeasureFft::AllocSpectra(int lines) {
  // Checked before anything is freed, so a refused count leaves the present spectra intact.
  if (lines < 1 || lines > kMaxLines) return;
  FreeSpectra();
  m_average = std::make_unique<float[]>(static_cast<size_t>(lines));
  m_maximum = std::make_unique<float[]>(static_cast<size_t>(lines));
  m_spectrumLength = lines;
}

float CMeasureFft::GetSpectrumValue(int spectrum, int line, int form) const {
  const int count = m_header.lineCount;
  // A line must lie inside both the header's count and the allocated length. Header() lets a
  // caller raise the count without allocating, and the second limit then keeps the index inside
  // the arrays.
  if (count <= 0 || count > kMaxLines || line < 0 || line >= count || line >= m_spectrumLength) return kMissingLevel;
  const float* values = spectrum == kAverage ? m_average.get() : spectrum == kMaximum ? m_maximum.get() : nullptr;
  if (!values) return kMissingLevel;
  const float power = values[line];
  if (form == kPower) return power;
  if (form == kLevel) return PowerToLevel(power);
  return kMissingLevel;
}

float CMeasureFft::GetOverallAverage(int form) const {
  if (form == kPower) return m_header.overallAverage;
  if (form == kLevel) return PowerToLevel(m_header.overallAverage);
  return kMissingLevel;
}

float CMeasureFft::GetOverallMax(int form) const {
  if (form == kPower) return m_header.overallMax;
  if (form == kLevel) return PowerToLevel(m_header.overallMax);
  return kMissingLevel;
}

unsigned CMeasureFft::GetSpanHzOfCode(int code) { return CodeValue(kFftSpanTable, code); }
unsigned CMeasureFft::GetLinesOfCode(int code) { return CodeValue(kFftLinesTable, code); }
CString CMeasureFft::GetWindowNameOfCode(int code) { return CodeLabel(kFftWindowTable, code); }
CString CMeasureFft::GetStopModeNameOfCode(int code) { return CodeLabel(kFftStopModeTable, code); }
CString CMeasureFft::GetSpanLabelOfCode(int code) { return CodeLabel(kFftSpanTable, code); }
CString CMeasureFft::GetLinesLabelOfCode(int code) { return CodeLabel(kFftLinesTable, code); }

float CMeasureFft::GetFrequencyResolution() const {
  const unsigned lines = GetLinesOfCode();
  if (lines == 0) return 0.0f;
  // Span code 0 with line-count code 0 gives 20000 / 6400 = 3.125 Hz. An unknown span code gives 0
  // through the numerator.
  return static_cast<float>(GetSpanHz()) / static_cast<float>(lines);
}

void CMeasureFft::RecreateTonality(int standard) {
  m_tonalityStandard = standard;
  m_tonalityBound = 0;
  // The old engine is destroyed before the new one is constructed, so two never exist at once. The
  // bound flag is raised last: if construction throws, the measure is left with no engine and
  // reports itself unbound.
  m_pTonality.reset();
  m_pTonality = std::make_unique<CTone1996_2>(this);
  m_tonalityBound = 1;
}

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  // Shifting fixes the byte order whatever the host uses: 6401 (0x1901) becomes 01 19 00 00.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  // Each byte is widened to unsigned before the shift, since shifting it as a promoted int could
  // reach the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Carries the bit pattern, not the numeric value, so floats and negative integers survive the
// round trip exactly. T must be four bytes wide.
template <typename T>
uint32_t Bits(T v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

template <typename T>
T FromBits(uint32_t u) {
  T v;
  std::memcpy(&v, &u, 4);
  return v;
}

// The header as its ten little-endian words, and back.
void EncodeHeader(const FftHeader& h, uint8_t* bytes) {
  // The position in this list is the stored position: word i lands at byte 4 * i. DecodeHeader
  // reads from the same offsets, for example the line count, word 9, at byte 36, so the two must
  // change together.
  const uint32_t words[10] = {Bits(h.words[0]),       Bits(h.words[1]),  Bits(h.words[2]),
                              Bits(h.words[3]),       Bits(h.overallCount), Bits(h.overloads),
                              h.overloadDuration,     Bits(h.overallAverage), Bits(h.overallMax),
                              Bits(h.lineCount)};
  for (int i = 0; i < 10; ++i) PutU32(bytes + 4 * i, words[i]);
}

void DecodeHeader(const uint8_t* bytes, FftHeader& h) {
  for (int i = 0; i < 4; ++i) h.words[i] = FromBits<int32_t>(GetU32(bytes + 4 * i));
  h.overallCount = FromBits<int32_t>(GetU32(bytes + 16));
  h.overloads = FromBits<int32_t>(GetU32(bytes + 20));
  h.overloadDuration = GetU32(bytes + 24);
  h.overallAverage = FromBits<float>(GetU32(bytes + 28));
  h.overallMax = FromBits<float>(GetU32(bytes + 32));
  h.lineCount = FromBits<int32_t>(GetU32(bytes + 36));
}

}  // namespace

void CMeasureFft::WriteHeader(CArchive& ar) const {
  uint8_t bytes[kHeaderSize];
  EncodeHeader(m_header, bytes);
  ar.Write(bytes, sizeof bytes);
}

void CMeasureFft::ReadHeader(CArchive& ar) {
  // The size is read here, while on storing Serialize writes it just before calling WriteHeader.
  const int32_t stored = ar.ReadI32();
  if (stored < 0) throw CArchiveException(CArchiveException::badCount, "FFT header size is negative");
  // A shorter header fills only its first bytes; a longer one is read up to our size and the
  // rest skipped.
  uint8_t bytes[kHeaderSize];
  // The buffer starts with the current header so that fields a shorter stored header lacks keep
  // their present values. With 36 stored bytes, the line count would stay as it was.
  EncodeHeader(m_header, bytes);
  const size_t take = std::min<size_t>(static_cast<size_t>(stored), sizeof bytes);
  ar.ReadExact(bytes, take);
  // Cannot wrap, because take is never larger than stored. For 60 stored bytes, 40 are read and 20
  // skipped, which leaves the archive at the next field.
  ar.Skip(static_cast<uint64_t>(stored) - take);
  DecodeHeader(bytes, m_header);
}

void CMeasureFft::Serialize(CArchive& ar) {
  CMeasure::Serialize(ar);
  if (ar.IsStoring()) {
    const int count = m_header.lineCount;
    ar.WriteI32(kHeaderSize);
    WriteHeader(ar);
    // Spectra are written exactly when a loader will read them (a line count of 1 to 6401);
    // lines the measure does not hold are written as zero power so the form stays readable.
    if (count >= 1 && count <= kMaxLines) {
      for (const float* values : {m_average.get(), m_maximum.get()}) {
        // With a line count of 400 and 100 lines held, 100 values are written, followed by 300
        // zeros. An absent spectrum counts as holding none.
        const int held = values ? std::min(count, m_spectrumLength) : 0;
        ar.WriteF32Array(values, static_cast<size_t>(held));
        for (int i = held; i < count; ++i) ar.WriteF32(0.0f);
      }
    }
    // Forms of kind 1 carry no tonality settings, and their loaders read none.
    if (kind >= kKindFft) {
      // The order and the kind test have to match the loading branch below, as nothing in the
      // stream marks whether these four fields are present.
      ar.WriteI32(m_tonalityStandard);
      ar.WriteF32(m_toneSeekDelta);
      ar.WriteF32(m_regressionRange);
      ar.WriteI32(m_windowCode);
    }
    return;
  }

  ReadHeader(ar);
  const int loaded = m_header.lineCount;
  if (loaded >= 1 && loaded <= kMaxLines) {
    // AllocSpectra accepts the same range as the test above, so both arrays exist and have room
    // for the reads that follow.
    AllocSpectra(loaded);
    ar.ReadF32Array(m_average.get(), static_cast<size_t>(loaded));
    ar.ReadF32Array(m_maximum.get(), static_cast<size_t>(loaded));
  } else {
    // No spectrum is stored for such a count; spectra held from before must not remain
    // under a header that disagrees with them.
    FreeSpectra();
  }
  if (kind >= kKindFft) {
    m_tonalityStandard = ar.ReadI32();
    m_toneSeekDelta = ar.ReadF32();
    m_regressionRange = ar.ReadF32();
    m_windowCode = ar.ReadI32();
  }
}
