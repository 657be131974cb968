// The Live Stream window offscreen with a scripted instrument and the fake sink: the buffer
// length check, buffering turning into buffered data, the saved file, the messages at a
// stream's end, a start that fails returning to idle, Start right after Stop, closing during a stream within its
// bound, the volume stand-in reaching the sink, and a machine without sound output.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <deque>
#include <fstream>

#include "comm/live_stream_dlg.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

using namespace livestream;
using namespace std::chrono_literals;

class StreamingInstrument : public AudioInstrument {
 public:
  bool HasNetworkModule() override { return network; }
  std::optional<int> RateCode() override { return code; }
  bool StartStream() override {
    std::lock_guard lock(mutex);
    calls.push_back("start");
    return ++starts, startOk;
  }
  bool StopStream() override {
    std::lock_guard lock(mutex);
    calls.push_back("stop");
    return ++stops, true;
  }
  int ReadBlock(BYTE* block) override {
    std::this_thread::sleep_for(delay);
    std::lock_guard lock(mutex);
    int n = steady;
    if (!script.empty()) {
      n = script.front();
      script.pop_front();
    }
    for (int i = 0; i < n; ++i) {
      block[i] = BYTE(counter++ * 31);
      sent.push_back(block[i]);
    }
    return n;
  }
  std::mutex mutex;
  std::deque<int> script;
  int steady = 1600;
  std::chrono::milliseconds delay{100};
  std::optional<int> code = 3;
  bool network = true, startOk = true;
  int starts = 0, stops = 0;
  std::vector<std::string> calls;  // "start" and "stop" in the order asked
  uint32_t counter = 0;
  std::vector<BYTE> sent;
};

struct DlgFixture : ::testing::Test {
  DlgFixture() : install(&dialogs) {
    platform::uitest::TestApp();
    instrument = std::make_shared<StreamingInstrument>();
    sink = std::make_shared<FakeAudioSink>();
    dlg = std::make_unique<CLiveStreamDlg>();
    dlg->m_makeInstrument = [this] { return instrument; };
    dlg->m_makeSink = [this] { return sink; };
    dlg->Mixer().m_hasOutput = [this] { return hasOutput; };
  }
  void Open() {
    dlg->OnInitDialog();
    dlg->show();
  }
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      QTest::qWait(10);
    }
  }
  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install;
  std::shared_ptr<StreamingInstrument> instrument;
  std::shared_ptr<FakeAudioSink> sink;
  bool hasOutput = true;
  std::unique_ptr<CLiveStreamDlg> dlg;
};

TEST_F(DlgFixture, BufferLengthOutsideOneToThirtyStartsNothing) {
  Open();
  EXPECT_EQ(dlg->windowTitle(), "Live Stream");
  EXPECT_EQ(dlg->RateText(), "8 ksps");
  EXPECT_EQ(dlg->BufferEdit()->text(), "8");
  EXPECT_FALSE(dlg->StopButton()->isEnabled());
  for (const char* bad : {"0", "31", "x", ""}) {
    dialogs.Clear();
    dlg->BufferEdit()->setText(bad);
    dlg->OnPlay();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Please enter a buffer length between 1 and 30 seconds."}) << bad;
    EXPECT_TRUE(dlg->StartButton()->isEnabled());
  }
  EXPECT_EQ(instrument->starts, 0);
}

TEST_F(DlgFixture, BufferingTurnsIntoBufferedDataAndTheFileHoldsEveryBlock) {
  Open();
  const QString path = xdg.Path("documents/stream.wav");
  dialogs.AnswerFile(path);
  dlg->SaveBox()->click();
  EXPECT_EQ(dlg->OutputPath(), path);
  dlg->GainBox()->click();
  dlg->BufferEdit()->setText("1");
  dlg->OnPlay();
  EXPECT_FALSE(dlg->StartButton()->isEnabled());
  EXPECT_FALSE(dlg->SaveBox()->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return dlg->Running(); }));
  dlg->OnTimer();
  EXPECT_EQ(dlg->StateText(), "Buffering");
  ASSERT_TRUE(WaitFor([&] {
    dlg->OnTimer();
    return dlg->StateText() == "Buffered data";
  }));
  EXPECT_TRUE(dlg->AmountText().endsWith("KB") || dlg->AmountText().endsWith("Bytes"));
  ASSERT_TRUE(WaitFor([&] { return sink->Played().size() >= 2048; }));
  dlg->StopButton()->click();
  ASSERT_TRUE(WaitFor([&] { return !dlg->Running(); }));
  EXPECT_EQ(instrument->stops, 1);
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
  EXPECT_FALSE(dlg->SaveBox()->isChecked());
  std::ifstream in(path.toStdString(), std::ios::binary);
  const std::vector<BYTE> file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(file.size(), 46u);
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 46, file.end()), instrument->sent);
  EXPECT_EQ(QString::fromStdU16String(platform::Profile::GetString("Settings", "DefaultWaveDirectory", u"")),
            xdg.Path("documents"));
}

TEST_F(DlgFixture, FiveEmptyReadsEndWithTheirMessageAndTheTimerStops) {
  Open();
  instrument->steady = 0;
  instrument->delay = 1ms;
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return dialogs.MessageTexts().size() == 1; }));
  EXPECT_EQ(dialogs.MessageTexts()[0], "No data was read from NORV.");
  EXPECT_FALSE(dlg->TimerActive());
  EXPECT_TRUE(dlg->StartButton()->isEnabled());
  EXPECT_FALSE(dlg->StopButton()->isEnabled());
  EXPECT_EQ(instrument->stops, 0);  // the instrument's stream is stopped only after a clean end
}

TEST_F(DlgFixture, AStartThatFailsReturnsToIdleAndSaysWhy) {
  Open();
  instrument->code = std::nullopt;
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return !dialogs.MessageTexts().isEmpty(); }));
  EXPECT_EQ(dialogs.MessageTexts()[0], "The instrument's sample rate could not be read.");
  EXPECT_FALSE(dlg->TimerActive());
  EXPECT_TRUE(dlg->StartButton()->isEnabled());
  EXPECT_TRUE(dlg->SaveBox()->isEnabled());
  instrument->code = 0;
  instrument->startOk = false;
  dialogs.Clear();
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return !dialogs.MessageTexts().isEmpty(); }));
  EXPECT_EQ(dialogs.MessageTexts()[0], "The instrument did not start its audio stream.");
  EXPECT_FALSE(dlg->StopButton()->isEnabled());
}

// Stop and at once Start again, while the instrument's last read is still under way: the new
// stream starts once the old one has ended (the instrument told to stop it first), with no
// failure message, and it plays.
TEST_F(DlgFixture, StartRightAfterStopStartsANewStreamOnceTheOldHasEnded) {
  Open();
  instrument->delay = 300ms;
  dlg->BufferEdit()->setText("1");
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return dlg->Running(); }));
  QTest::qWait(50);
  dlg->StopButton()->click();
  dlg->StartButton()->click();
  EXPECT_FALSE(dlg->StartButton()->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return instrument->starts == 2 || !dialogs.MessageTexts().isEmpty(); }));
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();
  ASSERT_TRUE(WaitFor([&] { return dlg->Running() && !sink->Played().empty(); }));
  {
    std::lock_guard lock(instrument->mutex);
    EXPECT_EQ(instrument->calls, (std::vector<std::string>{"start", "stop", "start"}));
  }
  EXPECT_FALSE(dlg->StartButton()->isEnabled());
  EXPECT_TRUE(dlg->StopButton()->isEnabled());
  EXPECT_TRUE(dlg->TimerActive());
  dlg->StopButton()->click();
  ASSERT_TRUE(WaitFor([&] { return !dlg->Running(); }));
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(DlgFixture, CloseDuringAStreamReturnsWithinItsBound) {
  Open();
  instrument->delay = 800ms;
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return dlg->Running(); }));
  QTest::qWait(100);
  dlg->reject();
  EXPECT_TRUE(dlg->Stream().Finished());
}

TEST_F(DlgFixture, TheVolumeStandInReachesTheSinkAtStart) {
  Open();
  QSlider* v = dlg->Volume();
  EXPECT_TRUE(v->isEnabled());
  EXPECT_EQ(v->maximum(), 65535);
  EXPECT_EQ(v->tickInterval(), 13107);
  // Full volume, and the handle where a user looks for loud: at the top of the groove.
  EXPECT_EQ(v->value(), 65535);
  EXPECT_EQ(v->orientation(), Qt::Vertical);
  EXPECT_EQ(QStyle::sliderPositionFromValue(v->minimum(), v->maximum(), v->value(), 100, !v->invertedAppearance()), 0);
  // The Up key (a step towards the top) makes it louder.
  v->setValue(30000);
  QTest::keyClick(v, Qt::Key_Up);
  EXPECT_GT(v->value(), 30000);
  v->setValue(20000);
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return dlg->Running() && !dlg->Stream().State().playbackDone; }));
  ASSERT_TRUE(WaitFor([&] { return sink->VolumeAtOpen() == 20000; }, 3s));
  v->setValue(30000);
  EXPECT_EQ(sink->Volume(), 30000u);
  dlg->OnStop();
  ASSERT_TRUE(WaitFor([&] { return !dlg->Running(); }));
}

TEST_F(DlgFixture, WithoutSoundOutputTheVolumeIsOffAndTheUserIsTold) {
  hasOutput = false;
  sink->opens = false;
  Open();
  EXPECT_FALSE(dlg->Volume()->isEnabled());
  DWORD volume = 7;
  EXPECT_FALSE(dlg->Mixer().GetVolume(&volume));
  EXPECT_FALSE(dlg->Mixer().SetVolume(5));
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return !dialogs.MessageTexts().isEmpty(); }));
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("No sound output device is available"));
  // Nothing plays, so nothing is waited for: the window tells what has arrived.
  dlg->OnTimer();
  EXPECT_EQ(dlg->StateText(), "Buffered data");
  dlg->OnStop();
  ASSERT_TRUE(WaitFor([&] { return !dlg->Running(); }));
}

// The elapsed time counts from Start on a clock the wall clock's steps do not move: stepped
// back an hour, the wall clock showed 00:00:00 for that hour; stepped forward, an hour too much.
TEST_F(DlgFixture, ElapsedTimeCountsOnAClockTheWallClockCannotStep) {
  const auto monotonicSeconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  const int64_t before = monotonicSeconds();
  const int64_t reading = dlg->m_now();
  const int64_t after = monotonicSeconds();
  EXPECT_GE(reading, before);
  EXPECT_LE(reading, after);

  int64_t now = 0;  // a clock may read 0 just after boot: it is a moment like any other
  dlg->m_now = [&now] { return time_t(now); };
  Open();
  dlg->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return dlg->Running(); }));
  now += 3600 + 65;
  dlg->OnTimer();
  EXPECT_EQ(dlg->ElapsedText(), "01:01:05");
  dlg->OnStop();
  ASSERT_TRUE(WaitFor([&] { return !dlg->Running(); }));
}

TEST(LiveStreamDlgTexts, ElapsedTimeCountsWholeDaysPastOne) {
  EXPECT_EQ(CLiveStreamDlg::FormatElapsed(0), "00:00:00");
  EXPECT_EQ(CLiveStreamDlg::FormatElapsed(3725), "01:02:05");
  EXPECT_EQ(CLiveStreamDlg::FormatElapsed(86400), "00:00:00");
  EXPECT_EQ(CLiveStreamDlg::FormatElapsed(2 * 86400 + 61), "2  00:01:01");
}

}  // namespace
