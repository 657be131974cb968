// A line that reaches something other than an instrument in step (another device, another rate, a
// stale line): the connect ends at the first answers that cannot be answers and says which
// instrument it could not reach; a line that dies under the file list says it was lost.
#include <gtest/gtest.h>

#include <chrono>

#include "comm/download_engine.h"
#include "comm_test_support.h"
#include "fake_download_host.h"

namespace {

using namespace commtest;

TEST(WrongPeer, ConnectGivesUpAndNamesTheProductChosen) {
  const struct {
    sim::Fault fault;
    const char* label;
  } faults[] = {
      {sim::Fault::kGarbage, "random bytes"},
      {sim::Fault::kHugeLength, "a length no reply has"},
      {sim::Fault::kWrongLength, "a body that never comes"},
  };
  const struct {
    const char16_t* product;
    const char16_t* named;
  } products[] = {{u"Model Q47", u"Model Q47"}, {u"", u"instrument"}};
  for (const auto& f : faults) {
    for (const auto& p : products) {
      SCOPED_TRACE(f.label);
      Instrument in(Link::kSerial);
      in.model.InjectFault(f.fault, -1);
      in.facade->SetWaitWindow(&in.wait);
      in.facade->SetConnectProduct(p.product);
      // A guard against a hang only (the readiness wait used to run its 300 s): cancel.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      bool guardFired = false;
      in.wait.onPoll = [&] {
        if (std::chrono::steady_clock::now() > limit) guardFired = in.wait.cancel = true;
      };
      EXPECT_EQ(in.Connect(), 0);
      ASSERT_FALSE(guardFired) << "the connect kept waiting on a peer that answers no answer";
      EXPECT_FALSE(in.facade->IsConnected());
      EXPECT_FALSE(in.facade->Cancelled());
      EXPECT_EQ(in.facade->LastErrorText(), CString(u"NORVComm Error = fffffffe; Not Connected to an ") + p.named);
    }
  }
}

// The line dies while the instrument is not yet ready: the readiness wait ends with it instead
// of asking a dead line until its time is up.
TEST(WrongPeer, ReadinessWaitEndsWithTheLine) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  int seconds = 0;
  in.facade->sleep = [&](int ms) { seconds += ms == 1000; };
  in.model.SetReady(false);
  in.model.InjectFault(sim::Fault::kDropLine, 1);
  EXPECT_FALSE(in.facade->WaitUntilReady(300));
  EXPECT_LE(seconds, 2);
}

// A host that reports no firmware version.
using NoHost = commtest::FakeDownloadHost;

// The count arrives, then the line goes while the names are read: no advice to wipe the
// instrument for that.
TEST(WrongPeer, FileListOnADeadLineSaysTheConnectionWasLost) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  NoHost host;
  comm::DownloadEngine engine(in.facade.get(), &host);
  ASSERT_TRUE(engine.ReadFileList(nullptr));
  EXPECT_FALSE(engine.Rows(true).empty());

  // The count arrives; the instrument hangs up at the start of the list's transfer.
  in.model.ScriptAnswers(170, {sim::Answer{{}, true}});
  EXPECT_FALSE(engine.ReadFileList(nullptr));
  EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"Connection to instrument has been lost."});
}

}  // namespace
