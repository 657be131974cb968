// A screen fetch that comes while another request waits: the other request's wait window pumps
// the events, the viewer's timer fires, and the fetch is refused as busy. The waiting request
// must keep its wait window, or the program stops answering (and Cancel stops working) for the
// rest of that request.
#include <gtest/gtest.h>

#include "comm_test_support.h"
#include "instmgr/screen/screen_grabber_dlg.h"
#include "platform/ui/ui_test_support.h"

namespace {

TEST(ScreenViewerWait, AFetchDuringAnotherRequestsWaitLeavesThatRequestsWaitWindow) {
  platform::uitest::TestApp();
  commtest::Instrument inst{commtest::Link::kNetwork};
  ASSERT_TRUE(inst.Connect());
  HRESULT hr = 0;
  inst.facade->AfterConnect(&hr);
  CScreenGrabberDlg dlg;
  dlg.m_pCommMngr = inst.facade.get();

  int fired = 0;
  platform::WaitWindow* afterFetch = nullptr;
  inst.wait.onPoll = [&] {
    if (fired++ > 0) return;
    dlg.FetchScreen();
    afterFetch = inst.facade->GetWaitWindow();
  };
  inst.facade->SetWaitWindow(&inst.wait);
  CString serial;
  EXPECT_TRUE(inst.facade->GetSerialNumber(&serial));
  inst.wait.onPoll = nullptr;
  ASSERT_GT(fired, 0);
  EXPECT_EQ(serial, u"Q4700123");
  EXPECT_EQ(afterFetch, &inst.wait);
  EXPECT_FALSE(dlg.m_bFetching);
  EXPECT_TRUE(dlg.m_screen.IsEmpty());  // refused: no screen came
  EXPECT_EQ(inst.facade->GetWaitWindow(), &inst.wait);
  inst.facade->SetWaitWindow(static_cast<platform::WaitWindow*>(nullptr));
}

}  // namespace
