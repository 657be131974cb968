// The live stream against the simulated instrument through the real server: the facade's
// audio operations deliver the generator's samples in order at the rate of 'MS04', and the
// Live Stream window saves exactly them while the fake sink plays; empty reads end the stream
// with its message; a dropped line ends it too.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "comm/live_stream_dlg.h"
#include "comm_test_support.h"
#include "platform/ui/ui_test_support.h"

namespace {

using namespace commtest;
using namespace livestream;
using namespace std::chrono_literals;

std::vector<BYTE> Expected(const sim::SimAudioStream& audio, size_t bytes) {
  std::vector<BYTE> out(bytes);
  for (size_t k = 0; k + 1 < bytes; k += 2) {
    const uint16_t v = uint16_t(audio.SampleAt(k / 2));
    out[k] = BYTE(v);
    out[k + 1] = BYTE(v >> 8);
  }
  return out;
}

struct SimStream : ::testing::TestWithParam<Link> {
  SimStream() : in(GetParam()) {
    platform::uitest::TestApp();
    audio->Configure(0.2, 8000, 0.5);
    in.model.SetAudioStream(audio);
    in.model.SetAudioRateCode(3);
  }
  QTemporaryDir dir;
  Instrument in;
  std::shared_ptr<sim::SimAudioStream> audio = std::make_shared<sim::SimAudioStream>();
};

TEST_P(SimStream, FacadeDeliversTheSamplesInOrder) {
  ASSERT_EQ(in.Connect(), 1);
  FacadeAudioInstrument instrument(in.facade.get());
  EXPECT_EQ(instrument.RateCode(), 3);
  ASSERT_TRUE(instrument.StartStream());
  EXPECT_TRUE(audio->Running());
  std::vector<BYTE> got, block(kBlockBytes);
  while (got.size() < 16000) {
    const int n = instrument.ReadBlock(block.data());
    ASSERT_GE(n, 1);
    got.insert(got.end(), block.begin(), block.begin() + n);
  }
  EXPECT_EQ(got, Expected(*audio, got.size()));
  EXPECT_TRUE(instrument.StopStream());
  EXPECT_FALSE(audio->Running());
}

// The window on both links: on the serial line it does not ask for a network module (a
// failed request there would drop the link) and pauses between reads.
using SimWindow = SimStream;

TEST_P(SimWindow, SavesWhatTheInstrumentSent) {
  ASSERT_EQ(in.Connect(), 1);
  auto sink = std::make_shared<FakeAudioSink>();
  CLiveStreamDlg dlg;
  dlg.m_pCommMngr = in.facade.get();
  dlg.m_makeSink = [sink] { return sink; };
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.RateText(), "8 ksps");
  const QString path = dir.filePath("live.wav");
  in.dialogs.AnswerFile(path);
  dlg.SaveBox()->click();
  dlg.BufferEdit()->setText("1");
  dlg.OnPlay();
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (sink->Played().size() < 4096 && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  ASSERT_GE(sink->Played().size(), 4096u);
  dlg.OnStop();
  while (dlg.Running() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  ASSERT_FALSE(dlg.Running());
  EXPECT_FALSE(audio->Running());  // stopped after a clean end
  std::ifstream file(path.toStdString(), std::ios::binary);
  const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GT(bytes.size(), 46u + 16000u);
  const std::vector<BYTE> data(bytes.begin() + 46, bytes.end());
  EXPECT_EQ(data, Expected(*audio, data.size()));
  const std::vector<BYTE> played = sink->Played();
  EXPECT_TRUE(std::equal(played.begin(), played.end(), data.begin()));
}

TEST_P(SimWindow, EmptyReadsEndTheStreamWithTheirMessage) {
  ASSERT_EQ(in.Connect(), 1);
  audio->InjectEmptyReads(5);
  CLiveStreamDlg dlg;
  dlg.m_pCommMngr = in.facade.get();
  dlg.m_makeSink = [] { return std::make_shared<FakeAudioSink>(); };
  dlg.OnInitDialog();
  dlg.OnPlay();
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (in.dialogs.MessageTexts().isEmpty() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"No data was read from NORV."});
  EXPECT_FALSE(dlg.TimerActive());
  EXPECT_TRUE(dlg.StartButton()->isEnabled());
}

// The network module drops the connection in the middle of the stream.
using SimDroppedLine = SimStream;

TEST_P(SimDroppedLine, EndsTheStream) {
  ASSERT_EQ(in.Connect(), 1);
  CLiveStreamDlg dlg;
  dlg.m_pCommMngr = in.facade.get();
  dlg.m_makeSink = [] { return std::make_shared<FakeAudioSink>(); };
  dlg.OnInitDialog();
  dlg.show();
  dlg.OnPlay();
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!dlg.Running() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  ASSERT_TRUE(dlg.Running());
  in.module->InjectFault(sim::NetFault::kDrop, -1);
  while (dlg.Running() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  EXPECT_FALSE(dlg.Running());
  // Either the stream's own message or the window closed by the lost link.
  const QStringList said = in.dialogs.MessageTexts();
  EXPECT_TRUE(!dlg.isVisible() || (!said.isEmpty() && said.back().startsWith("While streaming audio")) ||
              said.contains("Connection to instrument has been lost."))
      << said.join("|").toStdString();
  in.module->InjectFault(sim::NetFault::kNone, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, SimStream, ::testing::Values(Link::kSerial, Link::kNetwork),
                         [](const auto& info) { return std::string(Name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Links, SimWindow, ::testing::Values(Link::kSerial, Link::kNetwork),
                         [](const auto& info) { return std::string(Name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Network, SimDroppedLine, ::testing::Values(Link::kNetwork),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
