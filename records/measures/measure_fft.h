// The FFT result of one record: a header of overall values, the average and maximum
// narrow-band spectra (power per line), the tonality settings, and the tonality engine that
// works on the average spectrum. The engine is not stored; its users rebuild it with
// RecreateTonality.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/archive.h"
#include "platform/text.h"
#include "records/measures/measure.h"

class CTone1996_2;

// The instrument's FFT header: ten 32-bit fields, stored as one 40-byte block.
struct FftHeader {
  int32_t words[4] = {0, 0, 0, 0};  // filled from the instrument's header, not read here
  int32_t overallCount = 0;
  int32_t overloads = 0;
  uint32_t overloadDuration = 0;
  float overallAverage = 0.0f;  // power
  float overallMax = 0.0f;      // power
  int32_t lineCount = 0;        // 1 to 6401 when spectra exist
};
static_assert(sizeof(FftHeader) == 40);

class CMeasureFft : public CMeasure {
  DECLARE_SERIAL(CMeasureFft)

 public:
  static constexpr int kMaxLines = 6401;
  static constexpr int32_t kHeaderSize = 40;
  // Spectrum selectors and value forms of GetSpectrumValue and the overall values.
  enum { kAverage = 0, kMaximum = 1 };
  enum { kPower = 0, kLevel = 1 };
  enum { kStandardIso1996_2 = 1 };
  enum { kWindowHanning = 0, kWindowFlatTop = 1, kWindowRectangular = 2 };

  CMeasureFft();
  ~CMeasureFft() override;
  CMeasureFft(const CMeasureFft&) = delete;
  CMeasureFft& operator=(const CMeasureFft&) = delete;

  void Serialize(CArchive& ar) override;
  void SetDefaults() override;

  // Frees both spectra and allocates new ones of `lines` entries (zero-filled) for 1 to 6401
  // lines; any other count changes nothing. The header's line count is the caller's to set.
  void AllocSpectra(int lines);
  // A line of the average (0) or maximum (1) spectrum as power (0) or level (1); -99.94 for
  // a line outside the spectrum or an unknown selector or form.
  float GetSpectrumValue(int spectrum, int line, int form) const;
  float GetOverallAverage(int form) const;
  float GetOverallMax(int form) const;

  // Code tables: span in Hz, line count, window name, stop-mode name of a code (0 or empty
  // text for a code the table lacks).
  static unsigned GetSpanHzOfCode(int code);
  static unsigned GetLinesOfCode(int code);
  static CString GetWindowNameOfCode(int code);
  static CString GetStopModeNameOfCode(int code);
  static CString GetSpanLabelOfCode(int code);
  static CString GetLinesLabelOfCode(int code);
  // The same for this measure's own span code (bandCode), line-count code (setting3) and
  // window code.
  unsigned GetSpanHz() const { return GetSpanHzOfCode(bandCode); }
  unsigned GetLinesOfCode() const { return GetLinesOfCode(setting3); }
  CString GetWindowName() const { return GetWindowNameOfCode(m_windowCode); }
  void GetCurrentWindowName(CString& text) const { text = GetWindowName(); }
  // Hz per line: the span over the line count of the codes (0 when the line-count code is
  // unknown).
  float GetFrequencyResolution() const;

  // Deletes the engine and builds a new one bound to this measure's spectrum.
  void RecreateTonality(int standard);
  CTone1996_2* GetTonality() const { return m_pTonality.get(); }
  bool IsTonalityBound() const { return m_tonalityBound != 0; }

  const FftHeader& GetHeader() const { return m_header; }
  FftHeader& Header() { return m_header; }
  int GetLineCount() const { return m_header.lineCount; }
  // The spectra (null when absent) and the number of lines they hold.
  const float* GetAverageSpectrum() const { return m_average.get(); }
  const float* GetMaxSpectrum() const { return m_maximum.get(); }
  float* AverageSpectrum() { return m_average.get(); }
  float* MaxSpectrum() { return m_maximum.get(); }
  int GetSpectrumLength() const { return m_spectrumLength; }

  int GetTonalityStandard() const { return m_tonalityStandard; }
  float GetToneSeekDelta() const { return m_toneSeekDelta; }
  void SetToneSeekDelta(float dB) { m_toneSeekDelta = dB; }
  float GetRegressionRange() const { return m_regressionRange; }
  void SetRegressionRange(float fraction) { m_regressionRange = fraction; }
  int GetWindowCode() const { return m_windowCode; }
  void SetWindowCode(int code) { m_windowCode = code; }

 private:
  void WriteHeader(CArchive& ar) const;
  void ReadHeader(CArchive& ar);
  void FreeSpectra();

  FftHeader m_header;
  std::unique_ptr<float[]> m_average;
  std::unique_ptr<float[]> m_maximum;
  int m_spectrumLength = 0;  // lines allocated in both spectra
  std::unique_ptr<CTone1996_2> m_pTonality;
  int32_t m_tonalityStandard = kStandardIso1996_2;
  float m_toneSeekDelta = 1.0f;     // dB
  float m_regressionRange = 0.75f;  // fraction of the critical bandwidth
  int32_t m_windowCode = kWindowHanning;
  int32_t m_tonalityBound = 0;
};
