// The live stream against the simulated instrument through the real server: the facade's
// audio operations deliver the generator's samples in order at the rate of 'MS04', and the
// Live Stream window saves exactly them while the fake sink plays, in a file whose header
// states it as it is however the stream ended (Stop, even at once, Close, a dropped line);
// empty reads end the stream with its message; at every rate the sound output is opened at the
// stream's rate and plays what the file holds.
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

// The WAV file's little-endian words.
uint32_t WaveU32(const std::vector<BYTE>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t WaveU16(const std::vector<BYTE>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The saved file: its header states the file as it is (mono 16-bit at 8 ksps) and its samples
// are the instrument's counting pattern from the first sample on, none dropped or doubled. The
// sample bytes are returned.
std::vector<BYTE> ExpectWholeCountingWave(const QString& path) {
  std::ifstream file(path.toStdString(), std::ios::binary);
  const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(file), {}};
  EXPECT_GE(bytes.size(), 46u);
  if (bytes.size() < 46) return {};
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(WaveU32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(WaveU32(bytes, 16), 18u);
  EXPECT_EQ(WaveU16(bytes, 20), 1);      // PCM
  EXPECT_EQ(WaveU16(bytes, 22), 1);      // mono
  EXPECT_EQ(WaveU32(bytes, 24), 8000u);  // 'MS04' 3
  EXPECT_EQ(WaveU32(bytes, 28), 16000u);
  EXPECT_EQ(WaveU16(bytes, 32), 2);
  EXPECT_EQ(WaveU16(bytes, 34), 16);
  EXPECT_EQ(WaveU16(bytes, 36), 0);
  EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "data");
  EXPECT_EQ(WaveU32(bytes, 42), bytes.size() - 46);
  const std::vector<BYTE> data(bytes.begin() + 46, bytes.end());
  EXPECT_EQ(data.size() % 2, 0u);
  for (size_t k = 0; k + 1 < data.size(); k += 2) {
    if (WaveU16(data, k) != uint16_t(k / 2)) {
      ADD_FAILURE() << "sample " << k / 2 << " is " << WaveU16(data, k);
      break;
    }
  }
  return data;
}

// The window on both links: on the serial line it does not ask for a network module (a
// failed request there would drop the link) and pauses between reads. The instrument sends a
// counting pattern (sample i is i), so a sample dropped, doubled or byte-swapped shows.
struct SimWindow : SimStream {
  SimWindow() {
    audio->SetCounting(true);
    audio->InjectShortReads(3);  // blocks of changing sizes
  }
  // The window, connected, saving to path.
  void Open(CLiveStreamDlg& dlg, const QString& path, std::shared_ptr<FakeAudioSink> sink) {
    if (!connected) {
      ASSERT_EQ(in.Connect(), 1);
      connected = true;
    }
    dlg.m_pCommMngr = in.facade.get();
    dlg.m_makeSink = [sink] { return sink; };
    dlg.OnInitDialog();
    in.dialogs.AnswerFile(path);
    dlg.SaveBox()->click();
    dlg.BufferEdit()->setText("1");
  }
  static void WaitWhile(const std::function<bool()>& busy, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (busy() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  }
  bool connected = false;
};

// Every sample arrives once, in order, at whatever block boundary.
TEST_P(SimWindow, SavesWhatTheInstrumentSent) {
  auto sink = std::make_shared<FakeAudioSink>();
  CLiveStreamDlg dlg;
  const QString path = dir.filePath("live.wav");
  Open(dlg, path, sink);
  EXPECT_EQ(dlg.RateText(), "8 ksps");
  dlg.OnPlay();
  WaitWhile([&] { return sink->Played().size() < 4096; }, 15s);
  ASSERT_GE(sink->Played().size(), 4096u);
  dlg.OnStop();
  WaitWhile([&] { return dlg.Running(); }, 15s);
  ASSERT_FALSE(dlg.Running());
  EXPECT_FALSE(audio->Running());  // stopped after a clean end
  const std::vector<BYTE> data = ExpectWholeCountingWave(path);
  EXPECT_GT(data.size(), 16000u);
  const std::vector<BYTE> played = sink->Played();
  EXPECT_TRUE(std::equal(played.begin(), played.end(), data.begin()));
}

// A stop before the first block has arrived, and the window closed (Cancel) in the middle of
// the stream: either way the file is a whole WAV of what was read.
TEST_P(SimWindow, AStopAtOnceOrACloseMidwayLeavesAWholeFile) {
  {
    CLiveStreamDlg dlg;
    const QString path = dir.filePath("at-once.wav");
    Open(dlg, path, std::make_shared<FakeAudioSink>());
    dlg.OnPlay();
    WaitWhile([&] { return !dlg.Running(); }, 15s);  // the stream starts from the event loop
    ASSERT_TRUE(dlg.Running());
    dlg.OnStop();
    WaitWhile([&] { return dlg.Running(); }, 15s);
    ASSERT_FALSE(dlg.Running());
    ExpectWholeCountingWave(path);
  }
  CLiveStreamDlg dlg;
  const QString path = dir.filePath("closed.wav");
  auto sink = std::make_shared<FakeAudioSink>();
  Open(dlg, path, sink);
  dlg.OnPlay();
  WaitWhile([&] { return sink->Played().size() < 1024; }, 15s);
  dlg.reject();
  EXPECT_FALSE(dlg.Running());
  EXPECT_GT(ExpectWholeCountingWave(path).size(), 0u);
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

// At each rate the instrument streams at ('MS04' 0..3), the sound output is opened at that
// rate and plays the samples the saved file holds, in order, from the first one.
struct SimRates : ::testing::TestWithParam<int> {
  SimRates() : in(Link::kNetwork) {
    platform::uitest::TestApp();
    audio->SetCounting(true);
    in.model.SetAudioStream(audio);
    in.model.SetAudioRateCode(uint32_t(GetParam()));
  }
  QTemporaryDir dir;
  Instrument in;
  std::shared_ptr<sim::SimAudioStream> audio = std::make_shared<sim::SimAudioStream>();
};

TEST_P(SimRates, TheSpeakerPlaysAtTheStreamsRate) {
  static constexpr uint32_t kSamplesPerSecond[] = {48000, 24000, 16000, 8000};
  const uint32_t rate = kSamplesPerSecond[GetParam()];
  ASSERT_EQ(in.Connect(), 1);
  auto sink = std::make_shared<FakeAudioSink>();
  CLiveStreamDlg dlg;
  dlg.m_pCommMngr = in.facade.get();
  dlg.m_makeSink = [sink] { return sink; };
  dlg.OnInitDialog();
  const QString path = dir.filePath("rate.wav");
  in.dialogs.AnswerFile(path);
  dlg.SaveBox()->click();
  dlg.BufferEdit()->setText("1");
  dlg.OnPlay();
  SimWindow::WaitWhile([&] { return sink->Played().size() < 8192; }, 15s);
  ASSERT_GE(sink->Played().size(), 8192u);
  EXPECT_EQ(sink->OpenedRate(), rate);
  dlg.OnStop();
  SimWindow::WaitWhile([&] { return dlg.Running(); }, 15s);
  ASSERT_FALSE(dlg.Running());
  std::ifstream file(path.toStdString(), std::ios::binary);
  const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GT(bytes.size(), 46u);
  EXPECT_EQ(WaveU32(bytes, 24), rate);
  const std::vector<BYTE> played = sink->Played();
  ASSERT_LE(played.size() + 46, bytes.size());
  EXPECT_TRUE(std::equal(played.begin(), played.end(), bytes.begin() + 46));
  for (size_t k = 0; k + 1 < played.size(); k += 2)
    ASSERT_EQ(WaveU16(played, k), uint16_t(k / 2)) << "played sample " << k / 2;
}

INSTANTIATE_TEST_SUITE_P(Codes, SimRates, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Code" + std::to_string(info.param); });

// The network module drops the connection in the middle of a saved stream.
using SimDroppedLine = SimWindow;

TEST_P(SimDroppedLine, EndsTheStream) {
  CLiveStreamDlg dlg;
  const QString path = dir.filePath("dropped.wav");
  Open(dlg, path, std::make_shared<FakeAudioSink>());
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
  // What was read before the line dropped is a whole file.
  ExpectWholeCountingWave(path);
}

INSTANTIATE_TEST_SUITE_P(Links, SimStream, ::testing::Values(Link::kSerial, Link::kNetwork),
                         [](const auto& info) { return std::string(Name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Links, SimWindow, ::testing::Values(Link::kSerial, Link::kNetwork),
                         [](const auto& info) { return std::string(Name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Network, SimDroppedLine, ::testing::Values(Link::kNetwork),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
