// Loads arbitrary bytes as an FFT measure; whatever loads is then analysed for tones, so the
// engine meets damaged headers, codes, settings and spectra too. Damage to the form must end
// in CArchiveException; the analysis must never read outside the spectrum.
#include <cstddef>
#include <cstdint>

#include "platform/archive.h"
#include "platform/file.h"
#include "records/measures/measure_fft.h"
#include "records/tonality/tone_1996_2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SpanFile span(data, size);
  CMeasureFft m;
  try {
    CArchive ar(span, CArchive::load);
    ar.SetObjectSchema(2000);
    m.Serialize(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  m.RecreateTonality(m.GetTonalityStandard());
  CTone1996_2& engine = *m.GetTonality();
  engine.Analyze();
  engine.BuildCriticalBandCurves();
  engine.BuildRegressionCurves();
  engine.GetAllToneMarkers();
  return 0;
}
