// Manual Control over the network link, through the program's start-up against instrument-sim:
// the live stream saved to a WAV file holds what the instrument heard (its rate, half a second of
// silence, then the tone at the frequency the instrument was given), and Restore Instrument
// Defaults leaves the instrument without its files and with the settings and preferences it
// came with, as the Instrument Manager reads them back after the program connects again.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include "comm/live_stream_dlg.h"
#include "harness/program_fixture.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

// A WAV file as any player reads it: the format chunk and the samples of the data chunk.
struct Wave {
  int format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
  bool dataSizeMatches = false;  // the data chunk's length is what the file holds
};

uint32_t Le32(const QByteArray& b, qsizetype at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
  return v;
}

std::optional<Wave> ReadWave(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray b = f.readAll();
  if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return std::nullopt;
  Wave w;
  bool haveFormat = false, haveData = false;
  for (qsizetype at = 12; at + 8 <= b.size();) {
    const QByteArray id = b.mid(at, 4);
    const uint32_t size = Le32(b, at + 4);
    const qsizetype body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      w.format = uint8_t(b[body]) | uint8_t(b[body + 1]) << 8;
      w.channels = uint8_t(b[body + 2]) | uint8_t(b[body + 3]) << 8;
      w.rate = Le32(b, body + 4);
      w.bits = uint8_t(b[body + 14]) | uint8_t(b[body + 15]) << 8;
      haveFormat = true;
    } else if (id == "data") {
      w.dataSizeMatches = body + qsizetype(size) == b.size();
      const qsizetype n = std::min<qsizetype>(size, b.size() - body) / 2;
      w.samples.resize(size_t(n));
      std::memcpy(w.samples.data(), b.constData() + body, size_t(n) * 2);
      haveData = true;
    }
    at = body + qsizetype(size) + (size & 1);
  }
  if (!haveFormat || !haveData) return std::nullopt;
  return w;
}

using ManualControlRoad = ProgramFixture;


// Start, Save to file, Stop: the file has the instrument's rate, as many samples as arrived
// while the window ran (at least the two seconds of its buffer that the bar showed, never more
// than the time that passed), silence for the first half second and then the tone, whose
// frequency the zero crossings give.
TEST_F(ManualControlRoad, LiveStreamSavedToFileHoldsTheInstrumentsTone) {
  constexpr uint32_t kRate = 24000;  // --audio-rate 24
  constexpr double kToneHz = 1250;   // --audio-tone 1250
  StartNetworkSimulator({"--audio-rate", "24", "--audio-tone", "1250"});
  StartProgram();
  // The test machine may have no sound output: the stream is then only saved, and says so.
  answer.Always("No sound output device is available", "OK");
  const QString wavPath = xdg.Path("documents") + "/street.wav";
  files.NextFile(wavPath);
  QString rateShown, nameShown;
  qint64 streamedMs = 0;
  bool closed = false;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Manual Control");
    ASSERT_NE(page, nullptr);
    answer.When("Live Stream", [&](QWidget* window) {
      auto* dialog = dynamic_cast<CLiveStreamDlg*>(window);
      ASSERT_NE(dialog, nullptr) << window->windowTitle().toStdString();
      rateShown = dialog->RateText();
      ASSERT_TRUE(ClickButton(dialog, "Save to file"));
      nameShown = VisibleText(dialog).contains("street.wav") ? "street.wav" : QString();
      auto* bar = dialog->findChild<QProgressBar*>();
      ASSERT_NE(bar, nullptr);
      QElapsedTimer clock;
      clock.start();
      ASSERT_TRUE(ClickButton(dialog, "Start"));
      // A quarter of the 8-second buffer: two seconds of audio have arrived.
      EXPECT_TRUE(WaitFor([&] { return bar->value() >= 25; }, 60000)) << VisibleText(dialog).toStdString();
      ASSERT_TRUE(ClickButton(dialog, "Stop"));
      // The stream's end closes the file and clears its name from the window.
      EXPECT_TRUE(WaitFor([&] { return !VisibleText(dialog).contains("street.wav"); }, 60000))
          << VisibleText(dialog).toStdString();
      streamedMs = clock.elapsed();
      ClickButton(dialog, "Close");
      closed = true;
    });
    ASSERT_TRUE(ClickButton(page, "Start Live Stream"));
    EXPECT_TRUE(WaitFor([&] { return closed; }, 120000)) << answer.Seen().join('\n').toStdString();
  });
  Disconnect();
  EXPECT_EQ(rateShown, "24 ksps");
  EXPECT_EQ(nameShown, "street.wav");

  const std::optional<Wave> wave = ReadWave(wavPath);
  ASSERT_TRUE(wave.has_value()) << wavPath.toStdString() << " is no WAV file";
  EXPECT_EQ(wave->format, 1);  // PCM
  EXPECT_EQ(wave->channels, 1);
  EXPECT_EQ(wave->bits, 16);
  EXPECT_EQ(wave->rate, kRate);
  EXPECT_TRUE(wave->dataSizeMatches);
  const std::vector<int16_t>& s = wave->samples;
  ASSERT_GE(s.size(), size_t(2 * kRate)) << "less than the two seconds the window showed";
  // The instrument sends no faster than it hears.
  EXPECT_LE(double(s.size()), (double(streamedMs) / 1000.0 + 0.01) * kRate);

  // Half a second of silence: the sine starts at zero, so the first sound is one sample later.
  size_t firstSound = 0;
  while (firstSound < s.size() && s[firstSound] == 0) ++firstSound;
  EXPECT_GE(firstSound, size_t(kRate / 2));
  EXPECT_LE(firstSound, size_t(kRate / 2 + 1));

  // The tone: from 1.1 s on (clear of the start), the times where the samples change sign,
  // between two samples by straight interpolation; twice a period apart.
  std::vector<double> crossings;
  int16_t loudest = 0;
  for (size_t i = size_t(1.1 * kRate); i + 1 < s.size(); ++i) {
    loudest = std::max<int16_t>(loudest, int16_t(std::abs(int(s[i]))));
    if ((s[i] < 0) != (s[i + 1] < 0) && s[i] != s[i + 1])
      crossings.push_back(double(i) + double(s[i]) / double(s[i] - s[i + 1]));
  }
  ASSERT_GE(crossings.size(), 100u);
  EXPECT_GT(loudest, 1000);
  const double periods = double(crossings.size() - 1) / 2.0;
  const double measuredHz = periods / ((crossings.back() - crossings.front()) / kRate);
  EXPECT_NEAR(measuredHz, kToneHz, 0.5);
  // No block lost or doubled on the way: every half period is as long as the others.
  const double half = kRate / kToneHz / 2.0;
  for (size_t i = 1; i < crossings.size(); ++i)
    ASSERT_NEAR(crossings[i] - crossings[i - 1], half, 0.6) << "at sample " << crossings[i];
}

// A setting and a preference changed and sent, then Restore Instrument Defaults answered Yes:
// the sheet closes, the program formats the instrument and connects again (the site dialog
// asks once more), and the new sheet shows no stored file and the instrument's own setup name
// and preference back in place of what was sent.
TEST_F(ManualControlRoad, RestoreInstrumentDefaultsDeletesTheFilesAndResetsWhatWasSent) {
  StartNetworkSimulator();
  StartProgram();
  answer.Always("There is unsaved data in the", "OK");
  answer.Answer("Measurement settings loaded into", "OK");
  answer.Answer("Preference data entered into", "OK");
  QString factoryName, factoryText, sentText;
  QStringList filesBefore, filesAfter;
  QString nameAfter, textAfter;
  bool readAgain = false;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    filesBefore = FileRows(ShowPage(sheet, "Download"));
    QWidget* settings = ShowPage(sheet, "Settings");
    auto* general = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(settings, "General"));
    ASSERT_NE(general, nullptr);
    factoryName = general->NameEdit()->text();
    EXPECT_TRUE(TypeAndLeave(general->NameEdit(), "SENT01"));
    ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
    ASSERT_TRUE(WaitFor([&] { return !answer.Pending().contains("Measurement settings loaded into"); }, 30000));

    // A preference: the first list of the Preferences sub-page, set to its next entry.
    QWidget* system = ShowPage(sheet, "System");
    QComboBox* preference = FirstChoice(ShowSubPage(system, "Preferences"));
    ASSERT_NE(preference, nullptr);
    factoryText = preference->currentText();
    sentText = preference->itemText((preference->currentIndex() + 1) % preference->count());
    EXPECT_TRUE(ChooseItem(preference, sentText));
    ASSERT_TRUE(ClickButton(system, "Upload Preferences"));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();

    // The connect the program makes after the format, and the sheet it opens.
    answer.When("Remote Internet Site", [this](QWidget* dialog) {
      FillNetworkSite(dialog);
      ClickButton(dialog, "Connect");
    });
    answer.When("Instrument Manager", [&](QWidget* window) {
      auto* again = dynamic_cast<CIMPropertySheet*>(window);
      ASSERT_NE(again, nullptr);
      filesAfter = FileRows(ShowPage(again, "Download"));
      auto* generalAgain = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(ShowPage(again, "Settings"), "General"));
      if (generalAgain) nameAfter = generalAgain->NameEdit()->text();
      if (QComboBox* p = FirstChoice(ShowSubPage(ShowPage(again, "System"), "Preferences"))) textAfter = p->currentText();
      readAgain = true;
      again->reject();
    });
    QWidget* manual = ShowPage(sheet, "Manual Control");
    ASSERT_NE(manual, nullptr);
    answer.Answer("This will delete all data files and restore the", "Yes");
    ASSERT_TRUE(ClickButton(manual, "Restore Instrument Defaults"));
    // The Yes closes the sheet; the format and the connect follow once its window has gone
    // (nothing here waits inside the sheet's own loop, as no user does).
    EXPECT_FALSE(sheet->isVisible()) << "the sheet stayed open";
  });
  ASSERT_TRUE(WaitFor([&] { return readAgain; }, 90000)) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(filesBefore, QStringList{"SLM0001.B00"});
  EXPECT_EQ(filesAfter, QStringList{});
  EXPECT_NE(factoryName, "SENT01");
  EXPECT_EQ(nameAfter, factoryName);
  EXPECT_NE(factoryText, sentText);
  EXPECT_EQ(textAfter, factoryText);
  Disconnect();
}

}  // namespace
}  // namespace acceptance
