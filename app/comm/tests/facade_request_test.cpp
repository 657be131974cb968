// The request machinery against the real server: refusals while a request or a download is
// pending, deadlines, Cancel, and worker start failures.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include <QMetaObject>

#include "comm_test_support.h"

namespace {

using namespace commtest;
using namespace comm;
using namespace std::chrono_literals;

VARIANT Indices(std::initializer_list<uint32_t> v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_ARRAY | VT_UI4;
  x.parray = SafeArrayCreateVector(VT_UI4, 0, static_cast<uint32_t>(v.size()));
  std::memcpy(x.parray->pvData, v.begin(), 4 * v.size());
  return x;
}

// A timer request raised inside a pending request (the wait window pumps the UI thread) gets
// "busy" without reaching the server and costs nothing; one from another thread waits for the
// lock and succeeds. The server never sees two calls at once.
TEST(Requests, ReentrantRequestIsBusyOtherThreadWaits) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  in.roles.Show(&in.roles.sheet, true);
  auto& wait = in.wait;
  in.facade->SetWaitWindow(&wait);
  in.model.SetAnswerDelay(200);
  BOOL nested = TRUE;
  HRESULT nestedResult = 0;
  int callsBefore = 0, callsAfter = 0;
  std::thread other;
  std::atomic<BOOL> otherResult{FALSE};
  wait.onPoll = [&] {
    if (wait.polls != 2) return;
    callsBefore = in.comm->calls();
    nested = in.facade->GetMemoryStatus(nullptr, nullptr);  // as the keep-alive timer would
    nestedResult = in.facade->LastResult();
    callsAfter = in.comm->calls();
    other = std::thread([&] {
      CString serial;
      otherResult = in.facade->GetSerialNumber(&serial) && serial == u"Q4700123";
    });
  };
  const int stops = in.frame.stops;
  DWORD a = 0;
  EXPECT_TRUE(in.facade->GetMemoryStatus(&a, nullptr));
  other.join();
  EXPECT_EQ(a, 51200u);
  EXPECT_FALSE(nested);
  EXPECT_EQ(nestedResult, kCommBusy);
  EXPECT_EQ(callsAfter, callsBefore);
  EXPECT_TRUE(otherResult);
  EXPECT_EQ(in.frame.stops, stops + 2);  // the outer request and the other thread's, not the refused one
  EXPECT_EQ(in.comm->Count(kOpDrop), 0);
  EXPECT_EQ(in.frame.linkLost, 0);
  EXPECT_EQ(in.comm->maxConcurrent(), 1);
}

// While a download waits, a request from the pump reaches nothing and leaves the keep-alive
// timer alone; a slow download with steady progress outlives the inactivity deadline, which
// is much shorter than the whole transfer.
TEST(Requests, DownloadRefusesRequestsAndLivesOnProgress) {
  Instrument in(Link::kSerial);
  in.model.ClearFiles();
  in.model.AddFile({"SLM0009.B00", fixtures::Bytes(30000, 0x5A), 1700000000});
  ASSERT_EQ(in.Connect(), 1);
  in.facade->deadlines.serialLink = 300ms;
  in.facade->deadlines.margin = 500ms;
  auto& wait = in.wait;
  in.facade->SetWaitWindow(&wait);
  // The download's own block requests reach the instrument all the while, so the refused
  // request is looked for by its code (the memory status request on the serial link).
  const auto memoryRequests = [&] {
    constexpr uint8_t kMemoryStatusCode = 156;
    size_t n = 0;
    for (const auto& r : in.model.requests()) n += !r.empty() && r[0] == kMemoryStatusCode;
    return n;
  };
  const size_t memoryBefore = memoryRequests();
  ASSERT_TRUE(in.facade->GetMemoryStatus(nullptr, nullptr));  // the code counted is the one it sends
  ASSERT_EQ(memoryRequests(), memoryBefore + 1);
  int refused = 0, timerTouched = 0;
  wait.onPoll = [&] {
    if (wait.polls % 50 != 1) return;
    const int stops = in.frame.stops, restarts = in.frame.restarts;
    refused += !in.facade->GetMemoryStatus(nullptr, nullptr) && in.facade->LastResult() == kCommBusy;
    timerTouched += in.frame.stops != stops || in.frame.restarts != restarts;
  };
  in.model.SetAnswerDelay(150);  // six blocks of 5,120 bytes, well over the 0.8-s deadline
  fixtures::TempDir dir;
  VARIANT idx = Indices({0}), len = Indices({30000});
  const auto start = std::chrono::steady_clock::now();
  const BOOL ok = in.facade->DownloadFiles(platform::FromUtf8((dir / "norv.hvbin").string()), &idx, &len, 0, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  VariantClear(&idx);
  VariantClear(&len);
  EXPECT_TRUE(ok) << std::hex << in.facade->LastResult();
  EXPECT_GT(took, 1s);
  EXPECT_TRUE(in.facade->TransferStarted());
  EXPECT_GT(refused, 0);
  EXPECT_EQ(memoryRequests(), memoryBefore + 1);
  EXPECT_EQ(timerTouched, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "norv.hvbin") > 30000, true);
}

// An instrument that stops answering costs the link at the deadline, not the program: the
// request fails with the deadline's code, the Instrument Manager is closed, and the worker
// left behind drops the link by itself once its call comes back.
TEST(Requests, StallEndsAtTheDeadline) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  in.roles.Show(&in.roles.sheet, true);
  in.facade->deadlines.serialLink = 500ms;
  in.facade->deadlines.margin = 500ms;
  in.model.InjectFault(sim::Fault::kStall);
  EXPECT_FALSE(in.facade->GetMemoryStatus(nullptr, nullptr));
  EXPECT_EQ(in.facade->LastResult(), kCommDeadline);  // a stalled instrument never answers
  EXPECT_EQ(in.frame.linkLost, 1);
  // Nothing reaches the server while the worker is still inside it.
  const int calls = in.comm->calls();
  EXPECT_FALSE(in.facade->GetMemoryStatus(nullptr, nullptr));
  EXPECT_EQ(in.facade->LastResult(), kCommBusy);
  EXPECT_EQ(in.comm->calls(), calls);
  in.line->Stop();  // the line goes away: the server's read ends
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(35s));
  EXPECT_EQ(in.comm->Count(kOpDrop), 1);
}

// Cancel during an open: the server is asked to give up through its notify window, the open
// fails, the link is not left open and no worker is left behind.
TEST(Requests, CancelDuringOpenKillsNothing) {
  Instrument in(Link::kSerial);
  in.model.SetBusyQueries(1000000);  // the instrument never leaves its boot loader
  auto& wait = in.wait;
  wait.cancel = true;
  in.facade->SetWaitWindow(&wait);
  EXPECT_EQ(in.Connect(), 0);  // the boot loader never ends: only the cancel ends the open
  EXPECT_TRUE(in.facade->Cancelled());
  EXPECT_FALSE(in.facade->IsConnected());
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(0ms));
}

// No worker thread: a fixed result, no server call, and the link is not taken as lost.
TEST(Requests, WorkerThatCannotStartCostsNothing) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  in.roles.Show(&in.roles.sheet, true);
  in.facade->SetWorkerStarter([](std::function<void()>) { return false; });
  const int calls = in.comm->calls(), stops = in.frame.stops;
  EXPECT_FALSE(in.facade->GetMemoryStatus(nullptr, nullptr));
  EXPECT_EQ(in.facade->LastResult(), kCommNoWorker);
  EXPECT_EQ(in.comm->calls(), calls);
  EXPECT_EQ(in.frame.stops, stops);
  EXPECT_EQ(in.frame.linkLost, 0);
  in.facade->SetWorkerStarter(StartDetachedWorker);
  EXPECT_TRUE(in.facade->GetMemoryStatus(nullptr, nullptr));
}

// The raw interface is reached only under the request lock: from inside a pending request it
// is "busy", otherwise the call runs and its result is kept.
TEST(Requests, DirectCallsHoldTheLock) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  auto& wait = in.wait;
  in.facade->SetWaitWindow(&wait);
  BOOL nested = TRUE;
  wait.onPoll = [&] {
    if (wait.polls == 1) nested = in.facade->DirectCall([](norv::Inorvcomm* c) { return c->SetOperation(37143); });
  };
  in.model.SetAnswerDelay(100);
  EXPECT_TRUE(in.facade->GetMemoryStatus(nullptr, nullptr));
  EXPECT_FALSE(nested);
  wait.onPoll = nullptr;
  EXPECT_TRUE(in.facade->DirectCall([](norv::Inorvcomm* c) { return c->SetOperation(37143); }));
  EXPECT_EQ(in.comm->Count(37143), 1);
}

// What a progress window's sends met: the messages it answered on its own thread, and the sends
// that were still under way when the window was deleted. Outlives the window.
struct RelayProbe {
  std::mutex mu;
  std::condition_variable cv;
  bool sending = false, deleted = false;
  int ended = 0;  // queued calls answered, or dropped with their window
  int sendsPastDeletion = 0, returned = 0;
  std::vector<uint32_t> sent, answered;
};

// Notes the end of one queued call however it ends: answered, or dropped with the window.
struct RelayCallEnd {
  RelayProbe* p;
  ~RelayCallEnd() {
    {
      std::lock_guard l(p->mu);
      ++p->ended;
    }
    p->cv.notify_all();
  }
};

// A progress window as the transfer's is: a send from a worker is answered on the window's own
// thread, and the worker waits for that answer. The first send from a worker is announced.
struct RelayProbeWindow : QObject, WindowTarget {
  RelayProbe* probe;
  explicit RelayProbeWindow(RelayProbe* p) : probe(p) {}
  ~RelayProbeWindow() override {
    std::lock_guard l(probe->mu);
    probe->deleted = true;
  }
  intptr_t send(uint32_t msg, uintptr_t, intptr_t) override {
    RelayProbe* p = probe;  // nothing of the window is touched once the call is queued
    int before;
    {
      std::lock_guard l(p->mu);
      before = p->ended;
    }
    std::shared_ptr<RelayCallEnd> end(new RelayCallEnd{p});
    QMetaObject::invokeMethod(
        this, [p, msg, end] {
          std::lock_guard l(p->mu);
          p->answered.push_back(msg);
        },
        Qt::QueuedConnection);
    end.reset();
    std::unique_lock l(p->mu);
    p->sending = true;
    p->sent.push_back(msg);
    p->cv.notify_all();
    p->cv.wait(l, [&] { return p->ended > before; });
    if (p->deleted) ++p->sendsPastDeletion;
    ++p->returned;
    p->cv.notify_all();
    return 1;
  }
};

// A transfer given up at its deadline leaves its worker inside a send to the progress window;
// the caller then takes the window away and deletes it. Taking it away waits for that send,
// answering it meanwhile on the window's thread: the message reaches the live window, and no
// send outlives it.
TEST(Requests, ProgressWindowOutlivesTheSendsOfAWorkerLeftBehind) {
  App();
  Instrument in(Link::kSerial);
  in.model.ClearFiles();
  in.model.AddFile({"SLM0009.B00", fixtures::Bytes(30000, 0x5A), 1700000000});
  ASSERT_EQ(in.Connect(), 1);
  RelayProbe probe;
  auto window = std::make_unique<RelayProbeWindow>(&probe);
  ASSERT_TRUE(in.facade->SetProgressWindow(window.get()));
  // The worker's first progress message waits for this thread, which does not answer while it
  // waits for the download: the transfer is given up at once.
  in.facade->deadlines.downloadStart = 1ms;
  in.facade->deadlines.serialLink = 1ms;
  in.facade->deadlines.margin = 1ms;
  fixtures::TempDir dir;
  VARIANT idx = Indices({0}), len = Indices({30000});
  EXPECT_FALSE(in.facade->DownloadFiles(platform::FromUtf8((dir / "norv.hvbin").string()), &idx, &len, 0, 0));
  VariantClear(&idx);
  VariantClear(&len);
  EXPECT_EQ(in.facade->LastResult(), kCommDeadline);
  {
    std::unique_lock l(probe.mu);
    ASSERT_TRUE(probe.cv.wait_for(l, 60s, [&] { return probe.sending; }));
  }
  in.facade->SetProgressWindow(nullptr);
  window.reset();
  {
    std::unique_lock l(probe.mu);
    ASSERT_TRUE(probe.cv.wait_for(l, 60s, [&] { return probe.returned == 1; }));
    EXPECT_EQ(probe.sendsPastDeletion, 0);
    EXPECT_EQ(probe.sent.size(), 1u);
    EXPECT_EQ(probe.answered, probe.sent);
  }
  in.facade->deadlines = CommDeadlines{};
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(35s));
}

}  // namespace
