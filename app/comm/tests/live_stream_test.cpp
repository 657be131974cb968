// One live stream against a scripted instrument and the fake sink: what is played and saved,
// the end after five failed reads, a full ring dropping blocks, a stop during a slow read, and
// a machine without sound output.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>

#include "comm/live_stream.h"

namespace {

using namespace livestream;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Answers reads from a script: a positive entry is a block of that many bytes of a running
// pattern, 0 an empty read, negative a failure; after the script, blocks of `steady` bytes.
class ScriptedInstrument : public AudioInstrument {
 public:
  bool HasNetworkModule() override { return true; }
  std::optional<int> RateCode() override { return 3; }
  bool StartStream() override { return true; }
  bool StopStream() override { return true; }
  int ReadBlock(BYTE* block) override {
    ++begun;
    std::this_thread::sleep_for(delay);
    int n = steady;
    {
      std::lock_guard lock(mutex);
      if (!script.empty()) {
        n = script.front();
        script.pop_front();
      }
      ++reads;
      for (int i = 0; i < n; ++i) {
        block[i] = BYTE(counter >> ((counter & 1) * 8));  // little-endian 16-bit ramp
        sent.push_back(block[i]);
        ++counter;
      }
    }
    return n;
  }
  std::mutex mutex;
  std::deque<int> script;
  int steady = 1600;
  std::chrono::milliseconds delay{0};
  std::vector<BYTE> sent;
  uint32_t counter = 0;
  int reads = 0;
  std::atomic<int> begun{0};  // reads entered, counted before their delay
};

StreamParams Params(ScriptedInstrument& instrument, std::shared_ptr<AudioSink> sink, uint32_t threshold) {
  StreamParams p;
  // The test keeps the instrument; the stream only borrows it.
  p.instrument = std::shared_ptr<AudioInstrument>(&instrument, [](AudioInstrument*) {});
  p.sink = std::move(sink);
  p.rate = 8000;
  p.threshold = threshold;
  return p;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  return done();
}

TEST(LiveStream, PlaysAfterTheBufferFillsAndSavesEveryBlockUnprocessed) {
  ScriptedInstrument instrument;
  instrument.delay = 100ms;  // 1600 bytes every 100 ms: the real rate at 8 ksps
  auto sink = std::make_shared<FakeAudioSink>();
  const fs::path wav = fs::temp_directory_path() / ("live-" + std::to_string(::getpid()) + ".wav");
  StreamParams p = Params(instrument, sink, 8000);  // half a second
  p.savePath = wav.string();
  CLiveStream stream;
  stream.SetAutoGain(true);
  ASSERT_TRUE(stream.Start(p));
  EXPECT_TRUE(stream.State().buffering);
  ASSERT_TRUE(WaitFor([&] { return !stream.State().buffering; }));
  ASSERT_TRUE(WaitFor([&] { return sink->Played().size() >= 4096; }));
  stream.RequestStop();
  EXPECT_TRUE(stream.Join(40s, 3s));
  EXPECT_EQ(stream.State().lastError, 0);
  std::ifstream in(wav, std::ios::binary);
  const std::vector<BYTE> file{std::istreambuf_iterator<char>(in), {}};
  fs::remove(wav);
  ASSERT_GE(file.size(), 46u);
  // Every block read, before the gain changed it.
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 46, file.end()), instrument.sent);
  // What was played came from the stream (gain on: scaled, but not silence).
  const std::vector<BYTE> played = sink->Played();
  EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](BYTE b) { return b != 0; }));
}

TEST(LiveStream, PlaysExactlyWhatArrivesWithoutGain) {
  ScriptedInstrument instrument;
  instrument.delay = 50ms;
  auto sink = std::make_shared<FakeAudioSink>();
  CLiveStream stream;
  ASSERT_TRUE(stream.Start(Params(instrument, sink, 4000)));
  ASSERT_TRUE(WaitFor([&] { return sink->Played().size() >= 8192; }));
  stream.RequestStop();
  stream.Join(40s, 3s);
  const std::vector<BYTE> played = sink->Played();
  ASSERT_LE(played.size(), instrument.sent.size());
  EXPECT_TRUE(std::equal(played.begin(), played.end(), instrument.sent.begin()));
}

TEST(LiveStream, FiveFailedReadsInARowEndTheStream) {
  struct Case { std::deque<int> script; int error; };
  const Case cases[] = {{{0, 0, 0, 0, 0}, kNoData},
                        {{-1, -1, -1, -1, -3}, -3},
                        {{0, -2, 0, 0, -2}, -2},
                        {{-9, -9, -9, -9, -9}, kLost}};
  for (const Case& c : cases) {
    ScriptedInstrument instrument;
    instrument.script = c.script;
    CLiveStream stream;
    ASSERT_TRUE(stream.Start(Params(instrument, std::make_shared<FakeAudioSink>(), 8000)));
    ASSERT_TRUE(WaitFor([&] { return stream.Finished(); }));
    EXPECT_EQ(stream.State().lastError, c.error);
    EXPECT_EQ(instrument.reads, 5);
  }
  // Four empty reads and a good one start the count again.
  ScriptedInstrument instrument;
  instrument.script = {0, 0, 0, 0, 1600, 0, 0, 0, 0};
  instrument.steady = 0;
  CLiveStream stream;
  ASSERT_TRUE(stream.Start(Params(instrument, std::make_shared<FakeAudioSink>(), 8000)));
  ASSERT_TRUE(WaitFor([&] { return stream.Finished(); }));
  EXPECT_EQ(stream.State().lastError, kNoData);
  EXPECT_EQ(instrument.reads, 10);
}

// The window's Stop enables Start at once; its poll joins an ended stream only later. A Start
// that comes between (the threads ended, not yet joined) starts the next stream.
TEST(LiveStream, StartAfterAStopWhoseThreadsEndedButWereNotJoined) {
  ScriptedInstrument instrument;
  auto sink = std::make_shared<FakeAudioSink>();
  CLiveStream stream;
  ASSERT_TRUE(stream.Start(Params(instrument, sink, 8000)));
  stream.RequestStop();
  ASSERT_TRUE(WaitFor([&] { return stream.Finished(); }));
  const int readsBefore = [&] {
    std::lock_guard lock(instrument.mutex);
    return instrument.reads;
  }();
  ASSERT_TRUE(stream.Start(Params(instrument, sink, 8000)));
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard lock(instrument.mutex);
    return instrument.reads > readsBefore;
  }));
  stream.RequestStop();
  EXPECT_TRUE(stream.Join(40s, 3s));
}

TEST(LiveStream, AFullRingDropsBlocksUntilTheThresholdIsFreeAndNoOutputIsReported) {
  ScriptedInstrument instrument;
  instrument.steady = int(kBlockBytes);
  auto sink = std::make_shared<FakeAudioSink>();
  sink->opens = false;  // no sound output: nothing drains the ring
  CLiveStream stream;
  ASSERT_TRUE(stream.Start(Params(instrument, sink, 64000)));
  ASSERT_TRUE(WaitFor([&] { return stream.State().paused.load(); }));
  EXPECT_TRUE(stream.State().noOutput);
  const auto [used, free] = stream.UsedAndFree();
  EXPECT_EQ(used, 18 * kBlockBytes);  // 1,920,000 bytes take 18 whole blocks
  EXPECT_LE(free, kBlockBytes);
  stream.RequestStop();
  EXPECT_TRUE(stream.Join(40s, 3s));
}

TEST(LiveStream, StopDuringASlowReadEndsWhenTheReadReturns) {
  ScriptedInstrument instrument;
  instrument.delay = 700ms;
  CLiveStream stream;
  ASSERT_TRUE(stream.Start(Params(instrument, std::make_shared<FakeAudioSink>(), 8000)));
  std::this_thread::sleep_for(100ms);
  stream.RequestStop();
  EXPECT_TRUE(stream.Join(40s, 3s));  // a stream that read on would never end
  // A thread outliving a short bound is left, not killed: the stream object can go at once.
  // The stream shares this instrument, which so lasts as long as the thread left behind uses it.
  auto slow = std::make_shared<ScriptedInstrument>();
  slow->delay = 500ms;
  StreamParams params = Params(*slow, std::make_shared<FakeAudioSink>(), 8000);
  params.instrument = slow;
  auto abandoned = std::make_unique<CLiveStream>();
  ASSERT_TRUE(abandoned->Start(params));
  params = {};
  ASSERT_TRUE(WaitFor([&] { return slow->begun > 0; }));  // inside its slow read
  abandoned->RequestStop();
  EXPECT_FALSE(abandoned->Join(10ms, 10ms));
  abandoned.reset();
  // The read ends and the thread with it; no thread of the test outlives the test.
  EXPECT_TRUE(WaitFor([&] { return slow.use_count() == 1; }, 30s));
}

}  // namespace
