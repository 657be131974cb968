// The live stream as a user meets it, at every rate the instrument streams at: the program
// started as main() starts it, connected to instrument-sim over the network link, Manual
// Control > Start Live Stream, "Save to file", Start, Stop. What the window shows (the rate,
// the chosen file's name, the elapsed time, the buffered amount) and the WAV file it leaves
// (its header field by field, its samples byte for byte what the instrument sent, the tone at
// the frequency the instrument played when read at the header's rate) are checked against
// values worked out here from the simulator's generator (tools/sim/audio_stream.cpp: half a
// second of silence, then a tone of amplitude 8000 at --audio-tone, with four full-scale
// samples at one second), under UTC with the C locale and Berlin with a German user's.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>

#include "comm/live_stream_dlg.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

// One road: the rate the instrument is set to (--audio-rate), its tone, the zone and locale.
struct LiveAudioCase {
  const char* rateArg;
  uint32_t rate;
  const char* rateLabel;
  int toneHz;
  ZoneAndLocale where;
};
void PrintTo(const LiveAudioCase& c, std::ostream* os) {
  *os << c.rateArg << " ksps, " << c.toneHz << " Hz, TZ=" << c.where.tz << " LC_ALL=" << c.where.locale;
}

// The generator's sample i at this rate and tone, as the instrument makes it.
int16_t LiveAudioExpectedSample(uint64_t i, uint32_t rate, double toneHz) {
  constexpr double kSilence = 0.5, kMarker = 1.0, kAmplitude = 8000;
  const uint64_t marker = uint64_t(kMarker * rate);
  if (i >= marker && i < marker + 4) return 32767;
  const double t = double(i) / rate;
  if (t < kSilence) return 0;
  return int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * toneHz * t)));
}

uint32_t LiveAudioLe32(const QByteArray& b, qsizetype at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
  return v;
}
uint16_t LiveAudioLe16(const QByteArray& b, qsizetype at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

class LiveAudioValues : public ProgramFixture, public ::testing::WithParamInterface<LiveAudioCase> {
 protected:
  LiveAudioValues() : env_(GetParam().where) {}

 private:
  ScopedZoneAndLocale env_;
};

TEST_P(LiveAudioValues, SavedStreamAndWindowHoldWhatTheInstrumentSent) {
  const LiveAudioCase& c = GetParam();
  StartNetworkSimulator({"--audio-rate", c.rateArg, "--audio-tone", QString::number(c.toneHz)});
  StartProgram();
  answer.Always("No sound output device is available", "OK");
  const QString wavPath = xdg.Path("documents") + "/site 7.wav";
  files.NextFile(wavPath);

  QString rateShown, nameShown, nameAfterStop, stateShown, amountShown;
  QString elapsedShown;
  qint64 elapsedBeforeMs = 0, elapsedAfterMs = 0, stoppedMs = 0;
  bool tempNameSeen = false, closed = false;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Manual Control");
    ASSERT_NE(page, nullptr);
    answer.When("Live Stream", [&](QWidget* window) {
      auto* dialog = dynamic_cast<CLiveStreamDlg*>(window);
      ASSERT_NE(dialog, nullptr);
      rateShown = dialog->RateText();
      ASSERT_TRUE(ClickButton(dialog, "Save to file"));
      nameShown = VisibleText(dialog).contains("site 7.wav") ? "site 7.wav" : QString();
      auto* length = dialog->findChild<QLineEdit*>();
      ASSERT_NE(length, nullptr);
      ASSERT_TRUE(TypeInto(length, "1"));
      QElapsedTimer clock;
      clock.start();
      ASSERT_TRUE(ClickButton(dialog, "Start"));
      // Three seconds of audio: past the silence, the one-second pulse and the buffer.
      EXPECT_TRUE(WaitFor([&] { return clock.elapsed() >= 3300; }, 10000));
      // The display of the timer's next tick, and the time it showed against the time that
      // passed around it.
      elapsedBeforeMs = clock.elapsed();
      const QString before = dialog->ElapsedText();
      EXPECT_TRUE(WaitFor([&] { return dialog->ElapsedText() != before; }, 3000));
      elapsedShown = dialog->ElapsedText();
      stateShown = dialog->StateText();
      amountShown = dialog->AmountText();
      elapsedAfterMs = clock.elapsed();
      // While the stream is written, nothing at the chosen name claims to be a recording of it.
      for (const QString& f : QDir(QFileInfo(wavPath).absolutePath()).entryList(QDir::Files | QDir::Hidden))
        if (f != "site 7.wav" && f.contains("site 7.wav")) tempNameSeen = true;
      ASSERT_TRUE(ClickButton(dialog, "Stop"));
      EXPECT_TRUE(WaitFor([&] { return !VisibleText(dialog).contains("site 7.wav"); }, 60000))
          << VisibleText(dialog).toStdString();
      nameAfterStop = VisibleText(dialog).contains("site 7.wav") ? "site 7.wav" : QString();
      stoppedMs = clock.elapsed();
      ClickButton(dialog, "Close");
      closed = true;
    });
    ASSERT_TRUE(ClickButton(page, "Start Live Stream"));
    EXPECT_TRUE(WaitFor([&] { return closed; }, 120000)) << answer.Seen().join('\n').toStdString();
  });
  Disconnect();

  // The window.
  EXPECT_EQ(rateShown, c.rateLabel);
  EXPECT_EQ(nameShown, "site 7.wav");
  EXPECT_EQ(nameAfterStop, "");
  EXPECT_TRUE(tempNameSeen) << "the stream was written under the chosen name itself";
  const QRegularExpressionMatch hms =
      QRegularExpression("^(\\d\\d):(\\d\\d):(\\d\\d)$").match(elapsedShown);
  ASSERT_TRUE(hms.hasMatch()) << elapsedShown.toStdString();
  const int shownSeconds = hms.captured(1).toInt() * 3600 + hms.captured(2).toInt() * 60 + hms.captured(3).toInt();
  EXPECT_GE(shownSeconds, int(elapsedBeforeMs / 1000) - 1);
  EXPECT_LE(shownSeconds, int(elapsedAfterMs / 1000) + 1);
  // Whether or not the machine plays sound, a second of buffer has arrived by now.
  EXPECT_EQ(stateShown, "Buffered data");

  // The file: the header exactly as laid out, then the samples.
  QFile file(wavPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << wavPath.toStdString();
  const QByteArray b = file.readAll();
  ASSERT_GE(b.size(), 46);
  EXPECT_EQ(b.left(4), "RIFF");
  EXPECT_EQ(LiveAudioLe32(b, 4), uint32_t(b.size() - 8));
  EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(LiveAudioLe32(b, 16), 18u);
  EXPECT_EQ(LiveAudioLe16(b, 20), 1);  // PCM
  EXPECT_EQ(LiveAudioLe16(b, 22), 1);  // one channel
  EXPECT_EQ(LiveAudioLe32(b, 24), c.rate);
  EXPECT_EQ(LiveAudioLe32(b, 28), 2 * c.rate);
  EXPECT_EQ(LiveAudioLe16(b, 32), 2);
  EXPECT_EQ(LiveAudioLe16(b, 34), 16);
  EXPECT_EQ(LiveAudioLe16(b, 36), 0);
  EXPECT_EQ(b.mid(38, 4), "data");
  EXPECT_EQ(LiveAudioLe32(b, 42), uint32_t(b.size() - 46));
  const uint32_t rate = LiveAudioLe32(b, 24);
  const size_t samples = size_t(b.size() - 46) / 2;
  // At least the three seconds the window ran before Stop, never more than the time that passed.
  EXPECT_GE(samples, size_t(3 * c.rate));
  EXPECT_LE(double(samples), (double(stoppedMs) / 1000.0 + 0.05) * c.rate);

  // The buffered amount the window showed: what had arrived (and not yet been played) by then.
  const QRegularExpressionMatch kb = QRegularExpression("^(\\d{3,}) (KB|Bytes)$").match(amountShown);
  ASSERT_TRUE(kb.hasMatch()) << amountShown.toStdString();
  EXPECT_LE(uint64_t(kb.captured(1).toULongLong()) * (kb.captured(2) == "KB" ? 1024 : 1), uint64_t(b.size() - 46));

  // Byte for byte what the instrument sent, from its first sample on: the silence stays silence,
  // the pulse stays where it was, nothing lost or doubled anywhere.
  for (size_t i = 0; i < samples; ++i) {
    const int16_t got = int16_t(LiveAudioLe16(b, qsizetype(46 + 2 * i)));
    const int16_t want = LiveAudioExpectedSample(i, c.rate, c.toneHz);
    ASSERT_EQ(got, want) << "sample " << i << " of " << samples;
  }

  // The tone at the frequency played, read at the header's rate: DFT bins from 1.1 s on (clear
  // of the pulse), the largest of a tenth of a second's 10-Hz bins, then of a whole second's 1-Hz
  // bins around it.
  const size_t from = size_t(1.1 * rate);
  ASSERT_GE(samples, from + rate);
  auto power = [&](double hz, size_t n) {
    double re = 0, im = 0;
    for (size_t k = 0; k < n; ++k) {
      const double x = int16_t(LiveAudioLe16(b, qsizetype(46 + 2 * (from + k))));
      re += x * std::cos(2 * M_PI * hz * double(k) / rate);
      im -= x * std::sin(2 * M_PI * hz * double(k) / rate);
    }
    return re * re + im * im;
  };
  double bestHz = 0, best = -1;
  for (int hz = 20; hz < int(rate / 2); hz += 10) {
    const double p = power(hz, rate / 10);
    if (p > best) best = p, bestHz = hz;
  }
  best = -1;
  const double coarse = bestHz;
  for (double hz = coarse - 10; hz <= coarse + 10; hz += 1) {
    const double p = power(hz, rate);
    if (p > best) best = p, bestHz = hz;
  }
  EXPECT_EQ(bestHz, double(c.toneHz));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, LiveAudioValues,
    ::testing::Values(LiveAudioCase{"48", 48000, "48 ksps", 440, {"UTC", "C"}},
                      LiveAudioCase{"24", 24000, "24 ksps", 2750, {"Europe/Berlin", "de_DE.UTF-8"}},
                      LiveAudioCase{"16", 16000, "16 ksps", 1000, {"UTC", "C"}},
                      LiveAudioCase{"8", 8000, "8 ksps", 3000, {"Europe/Berlin", "de_DE.UTF-8"}}),
    [](const ::testing::TestParamInfo<LiveAudioCase>& info) {
      return std::string("At") + info.param.rateArg + "ksps" + (info.param.where.tz[0] == 'U' ? "UtcC" : "BerlinGerman");
    });

}  // namespace
}  // namespace acceptance
