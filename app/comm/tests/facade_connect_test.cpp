// The facade against the real server and the simulator: connecting on both links, reading
// and disconnecting, and what a failed request costs the link.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "comm/comm_texts.h"
#include "comm_test_support.h"
#include "controls/timeout_msg_box.h"
#include "records/support/folders_cal.h"
#include "tools/fixtures/bounded_run.h"

namespace {

using namespace commtest;
using namespace comm;

class BothLinks : public ::testing::TestWithParam<Link> {};

// The main road: connect, identity, status, clock and files, disconnect; the remote flag is
// set after the connect and cleared before the drop.
TEST_P(BothLinks, ConnectsReadsAndDisconnects) {
  Instrument in(GetParam());
  in.model.SetClock(1700000000, 250);
  ASSERT_EQ(in.Connect(), 1) << std::hex << in.facade->LastResult();
  EXPECT_TRUE(in.facade->IsConnected());
  EXPECT_EQ(in.facade->GetConnectionType(), GetParam() == Link::kSerial ? CONNECT_RS232 : CONNECT_IPSBC);
  EXPECT_EQ(in.facade->ModelName(), u"Q47");
  EXPECT_EQ(g_strInstrumentModel, u"Q47");
  EXPECT_EQ(in.facade->m_nInstrumentFamily, 3u);
  EXPECT_NEAR(in.facade->m_fFirmwareVersion, 2.299f, 1e-4);

  CString serial;
  EXPECT_TRUE(in.facade->GetSerialNumber(&serial));
  EXPECT_EQ(serial, u"Q4700123");
  DWORD w0 = 0, w1 = 0, w2 = 0;
  ASSERT_TRUE(in.facade->GetStatusWords(&w0, &w1, &w2));
  EXPECT_EQ(w1 & 0x80000, 0x80000u);
  EXPECT_EQ(w2 & 0x80, 0x80u);

  InstrumentTime t;
  ASSERT_TRUE(in.facade->GetInstrumentTimeEx(&t));  // firmware 2.2: the clock with milliseconds
  EXPECT_EQ(t.year, 2023);
  EXPECT_EQ(t.month, 11);
  EXPECT_EQ(t.day, 14);
  EXPECT_EQ(t.hour, 22);
  EXPECT_EQ(t.minute, 13);
  EXPECT_EQ(t.millisecond, 250);

  std::vector<CString> names, expectNames;
  std::vector<DWORD> expectSizes;
  for (const auto& f : in.model.files()) {
    expectNames.push_back(platform::FromUtf8(f.name));
    expectSizes.push_back(static_cast<DWORD>(f.data.size()));
  }
  std::vector<DWORD> sizes(expectSizes.size());
  ASSERT_TRUE(in.facade->GetFileList(&names, sizes.data(), 0));
  EXPECT_EQ(names, expectNames);
  EXPECT_EQ(sizes, expectSizes);

  EXPECT_TRUE(in.facade->Disconnect(TRUE));
  EXPECT_FALSE(in.facade->IsConnected());
  const auto ops = in.comm->Ops();
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops.back(), kOpDrop);
  EXPECT_EQ(ops[ops.size() - 2], kOpRemoteFlag);
  int flags = 0;
  for (const auto& r : in.model.requests())
    if (!r.empty() && r[0] == 0x83) ++flags;
  EXPECT_EQ(flags, 2);  // on after the connect, off before the drop
  EXPECT_EQ(in.frame.linkLost, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, BothLinks, ::testing::Values(Link::kSerial, Link::kNetwork),
                         [](const auto& i) { return std::string(Name(i.param)); });

// A code the facade does not pass fails without a server call and, having cost nothing on the
// line, leaves a serial link as it was.
TEST(Facade, RefusedOperationReachesNothingAndKeepsTheLink) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  in.roles.Show(&in.roles.sheet, true);
  const int calls = in.comm->calls();
  const size_t received = in.Received();
  EXPECT_FALSE(in.facade->Request(REQ_OPERATION, 258, 0, nullptr));
  EXPECT_EQ(in.facade->LastResult(), E_FAIL);
  EXPECT_EQ(in.comm->calls(), calls);
  EXPECT_EQ(in.Received(), received);
  EXPECT_EQ(in.comm->Count(kOpDrop), 0);
  EXPECT_EQ(in.frame.linkLost, 0);
  CString model;
  EXPECT_TRUE(in.facade->GetModelName(&model));
}

// The link's kind is the connection string's first field alone: a network password that holds
// the words of other links keeps the network link's rules (a dropped line does not drop it).
TEST(Facade, LinkKindComesFromTheFirstFieldOnly) {
  Instrument in(Link::kNetwork);
  in.module->Stop();
  sim::NetFrontend::Options o;
  o.password = "USBMODEMRS232";
  in.module = std::make_unique<sim::NetFrontend>(in.model, o);
  ASSERT_TRUE(in.module->Start());
  const CString text = platform::FromUtf8("IPSBC;2130706433;" + std::to_string(in.module->port()) + ";0;" + o.password);
  ASSERT_EQ(in.facade->Connect(text), 1) << std::hex << in.facade->LastResult();
  EXPECT_EQ(in.facade->GetConnectionType(), CONNECT_IPSBC);
  in.roles.Show(&in.roles.sheet, true);
  in.model.InjectFault(sim::Fault::kDropLine);
  in.facade->GetMemoryStatus(nullptr, nullptr);
  EXPECT_EQ(in.comm->Count(kOpDrop), 0);
  EXPECT_EQ(in.frame.linkLost, 0);
}

// A line that drops costs the link on serial, not on the network link; the Instrument Manager
// windows are closed (and the frame told) only while the sheet is shown.
TEST(Facade, DroppedLineDropsTheLinkWhereThatIsTheRule) {
  struct Row {
    Link link;
    bool sheet;
    bool dropped;
  } rows[] = {{Link::kSerial, true, true}, {Link::kSerial, false, true}, {Link::kNetwork, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(Name(r.link)) + (r.sheet ? " with sheet" : " without sheet"));
    Instrument in(r.link);
    ASSERT_EQ(in.Connect(), 1);
    in.roles.Show(&in.roles.sheet, r.sheet);
    in.roles.Show(&in.roles.live, true);
    in.roles.Show(&in.roles.viewer, true);
    in.model.InjectFault(sim::Fault::kDropLine);
    const BOOL read = in.facade->GetMemoryStatus(nullptr, nullptr);
    if (r.link == Link::kSerial) {
      EXPECT_FALSE(read);
    }
    EXPECT_EQ(in.comm->Count(kOpDrop), r.dropped ? 1 : 0);
    const bool told = r.dropped && r.sheet;
    EXPECT_EQ(in.frame.linkLost, told ? 1 : 0);
    if (told) {
      using platform::WindowRole;
      EXPECT_EQ(in.roles.Closed(),
                (std::vector<WindowRole>{WindowRole::ScreenViewer, WindowRole::LiveStream, WindowRole::InstrumentSheet}));
    } else {
      EXPECT_TRUE(in.roles.Closed().empty());
    }
  }
}

// Settings being edited on the keypad: the question answers itself with Yes after its
// countdown; No disconnects and Connect gives -2.
TEST(Facade, SettingsEditedQuestionByCountdownAndByNo) {
  for (bool answerNo : {false, true}) {
    SCOPED_TRACE(answerNo ? "No" : "countdown");
    Instrument in(Link::kSerial);
    in.model.SetSettingsEdited(true);
    std::u16string shown;
    uint32_t style = 0;
    unsigned timeout = 0;
    int ticks = 0;
    auto previous = SetMessageBoxRunner([&](MessageBoxLogic& box, QWidget*) {
      shown = box.message();
      style = box.style();
      timeout = box.timeout();
      box.Start();
      if (answerNo) return *box.Command(IDNO);
      for (;;) {
        ++ticks;
        if (auto a = box.Tick()) return *a;
      }
    });
    const BOOL result = in.Connect();
    SetMessageBoxRunner(previous);
    EXPECT_EQ(shown,
              u"Instrument settings are being edited.\nAny setup or system changes could be lost.\n\nWould you like to "
              u"continue?");
    EXPECT_EQ(style, 0x34u);
    EXPECT_EQ(timeout, 10u);
    if (answerNo) {
      EXPECT_EQ(result, -2);
      EXPECT_FALSE(in.facade->IsConnected());
      EXPECT_EQ(in.comm->Ops().back(), kOpDrop);
    } else {
      EXPECT_EQ(ticks, 10);
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(in.facade->IsConnected());
    }
  }
}

// An instrument that allows no direct serial link: the server says another remote connection
// exists, and the user is told so.
TEST(Facade, RemoteConnectionExistsIsShown) {
  Instrument in(Link::kSerial);
  in.model.SetLinkPermissions(0x10);
  EXPECT_EQ(in.Connect(), 0);
  EXPECT_EQ(in.facade->LastResult(), kCommRemoteExists);
  EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"A remote connection to the instrument already exists.\nPlease "
                                                   "close the existing connection and try again."});
  EXPECT_FALSE(in.facade->IsConnected());
}

// The instrument still in its boot loader: the readiness wait asks again each second until it
// has left, then reads the status.
TEST(Facade, WaitUntilReadyWaitsWhileTheInstrumentIsBusy) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  int seconds = 0;
  in.facade->sleep = [&](int ms) { seconds += ms == 1000; };
  in.model.SetBusyQueries(2);
  EXPECT_TRUE(in.facade->WaitUntilReady(300));
  EXPECT_EQ(seconds, 2);
  in.model.SetReady(false);
  seconds = 0;
  EXPECT_FALSE(in.facade->WaitUntilReady(2));
  EXPECT_GE(seconds, 1);
}

}  // namespace

// A peer that answers garbage, or a file count no instrument holds: every list the facade
// sizes by an answer is refused before anything is allocated for it, and the program neither
// aborts nor grows. (A count of 0xC0000000 once asked for 51.5 GB.)
TEST(Facade, GarbageAnswersAllocateNothingByTheirCounts) {
  Instrument in(Link::kSerial);
  ASSERT_EQ(in.Connect(), 1);
  uint64_t growth = 0;
  const bool measured = fixtures::PeakGrowthInProcess(
      [&] {
        for (uint32_t count : {0xC0000000u, 0x7FFFFFFFu, 65536u}) {
          SCOPED_TRACE(count);
          sim::Bytes body(64, 0);
          std::memcpy(body.data() + 8, &count, 4);
          sim::Bytes length(4, 0);
          const uint32_t n = uint32_t(body.size());
          std::memcpy(length.data(), &n, 4);
          in.model.ScriptAnswers(156, {sim::Answer{{length, body}, false}, sim::Answer{{length, body}, false}});
          DWORD got = 7;
          EXPECT_FALSE(in.facade->GetFileCount(&got, 0));
          std::vector<CString> names;
          std::vector<DWORD> sizes(4);
          in.facade->GetFileList(&names, sizes.data(), 0);
          EXPECT_TRUE(names.empty());
          in.model.ClearScriptedAnswers();
        }
        // Random bytes in place of every answer for a while.
        in.model.InjectFault(sim::Fault::kGarbage, 6);
        DWORD count = 0;
        in.facade->GetFileCount(&count, 0);
        std::vector<CString> names;
        std::vector<DWORD> sizes(kMaxInstrumentFiles);
        in.facade->GetFileList(&names, sizes.data(), 0);
        DWORD a = 0, b = 0;
        in.facade->GetMemoryStatus(&a, &b);
        in.model.InjectFault(sim::Fault::kNone);
        EXPECT_LE(names.size(), size_t(kMaxInstrumentFiles));
      },
      &growth);
  if (measured) {
    EXPECT_LT(growth, uint64_t(256) << 20);
  }
}
