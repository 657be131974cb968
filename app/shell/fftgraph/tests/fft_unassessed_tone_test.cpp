// A tone whose regression span holds fewer than two noise lines (here: every line around it
// carries no power) is found but cannot be rated: its read-out, its quality indicators and its
// tone-grid row show Lpn, Lta and Kt as missing and the regression as not OK, never as 0.0.
#include <gtest/gtest.h>

#include "records/levels/level_format.h"
#include "records/measures/fft_measure_values.h"
#include "records/record/norv_record.h"
#include "records/tonality/tone_1996_2.h"
#include "shell/fftgraph/fft_graph_model.h"

namespace {

using namespace shell;

TEST(FftUnassessedTone, ReadoutAndGridShowTheMissingValues) {
  CNorvRecord record;
  record.recordType = CNorvRecord::kFft;
  record.fftWords = {0, 4, 4, 0, 1, 0, 0};  // Hanning, 1 kHz over 400 lines
  record.SettingsWord(9) = 0;             // A-weighted spectra
  CMeasureFft& m = record.fft;
  m.bandCode = 4;
  m.setting3 = 4;
  m.Header().lineCount = 401;
  m.Header().overallCount = 48;
  SetFftMeasureDuration(m, 120.0f);
  m.AllocSpectra(401);
  for (int k = 0; k < 401; ++k) {
    // 40 dB, the tone line 100 at 70 dB, and no power from line 70 to 130 around it.
    const float power = k == 100 ? 1e7f : k >= 70 && k <= 130 ? 0.0f : 1e4f;
    m.AverageSpectrum()[k] = m.MaxSpectrum()[k] = power;
  }
  ASSERT_TRUE(AnalyseFftMeasure(m, CMeasureFft::kStandardIso1996_2, 1.0f, 0.75f));
  FftDataSet set;
  set.name = "Overall";
  set.source = &m;
  set.tones = m.GetTonality()->m_tones;
  ASSERT_EQ(set.tones.size(), 1u);
  const ToneEntry& t = set.tones[0];

  const QStringList readout = FftToneReadout(set, t);
  EXPECT_EQ(readout.mid(0, 6), (QStringList{"Tone :  250.0 Hz", "Lpt  :   68.2 dB", "Lpn  :   ---", "Lta  :   ---",
                                            "Kt   :   ---", "Bcrit:  100.0 Hz"}));
  const FftQuality q = FftToneQuality(record, set, t);
  EXPECT_EQ(q.text, "QI   : R ");
  EXPECT_TRUE(q.bandwidthOrRegression);

  const std::vector<FftToneRow> rows = FftToneGridRows(record, set);
  ASSERT_EQ(rows.size(), 1u);
  const QStringList& cells = rows[0].cells;
  EXPECT_EQ(cells.mid(1, 5), (QStringList{"250.0", "68.2", "---", "---", "---"}));
  EXPECT_EQ(cells[10], "NOT OK");
  EXPECT_EQ(rows[0].backgrounds[10], kFftRed);
}

}  // namespace
