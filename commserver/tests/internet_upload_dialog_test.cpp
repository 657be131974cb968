// The upload progress dialogs: what each message does to the window the program provides, and
// that they work (without showing anything) when no program installed its windows.
#include <gtest/gtest.h>

#include "commserver/link/upload_dialogs.h"

namespace {

// Drives the upload dialogs through window messages and checks them twice: by their own text() and
// position(), and by what reached the fake window behind them. The fixture installs a FakeHook, a
// dialog's Create asks it for a progress window, and that window writes each call into the hook's
// State. The last test runs with no hook and checks that the dialogs keep their state all the
// same.
struct FakeProgress : platform::ProgressUi {
  // Lives in the hook, not in the window, so a test can still read it after the window is gone.
  // The -1 values tell "never set" from a real 0.
  struct State {
    std::u16string title, text;
    int lower = -1, upper = -1, pos = -1, pumps = 0;
    bool alive = false;
  };
  State& s;
  explicit FakeProgress(State& s) : s(s) { s.alive = true; }
  // Writes to the State by reference, so the hook has to outlive the window.
  ~FakeProgress() override { s.alive = false; }
  void SetTitle(std::u16string_view t) override { s.title = t; }
  void SetText(std::u16string_view t) override { s.text = t; }
  void SetRange(int lo, int hi) override { s.lower = lo, s.upper = hi; }
  void SetPos(int p) override { s.pos = p; }
  bool Cancelled() override { return false; }
  void Pump() override { ++s.pumps; }
};

// One State serves all windows it creates, so only one dialog at a time should have a window.
struct FakeHook : platform::UiHook {
  FakeProgress::State state;
  int MessageBox(std::u16string_view, std::u16string_view, unsigned) override { return platform::IDOK; }
  std::unique_ptr<platform::ProgressUi> CreateProgress(std::u16string_view title) override {
    auto p = std::make_unique<FakeProgress>(state);
    state.title = title;
    return p;
  }
};

// The hook is global to the process. TearDown has to clear it, or later tests would call a
// destroyed hook.
struct DialogTest : ::testing::Test {
  FakeHook hook;
  void SetUp() override { platform::SetUiHook(&hook); }
  void TearDown() override { platform::SetUiHook(nullptr); }
};

TEST_F(DialogTest, CreateShowsCaptionTextAndRange) {
  {
    norv::CUploadRomFileDlg rom;
    ASSERT_TRUE(rom.Create(norv::CUploadRomFileDlg::kTemplateId, nullptr));
    EXPECT_TRUE(hook.state.alive);
    EXPECT_EQ(hook.state.title, u"Upload Rom File Progress Dialog");
    EXPECT_EQ(hook.state.text, u"Uploading Rom File");
    EXPECT_EQ(hook.state.lower, 0);
    EXPECT_EQ(hook.state.upper, 100);
    EXPECT_EQ(rom.progressId(), 4045);
    rom.Destroy();  // the server hides and deletes it after the upload
    EXPECT_FALSE(hook.state.alive);
  }
  norv::CUploadVAVIrizazFileDlg nwx;
  nwx.Create(norv::CUploadVAVIrizazFileDlg::kTemplateId, nullptr);
  EXPECT_EQ(hook.state.title, u"Upload Q47-NWX-KB File Progress Dialog");
  EXPECT_EQ(hook.state.text, u"Uploading Q47-NWX-KB File");
  EXPECT_EQ(nwx.progressId(), 201);
  EXPECT_EQ(nwx.templateId(), 4044);
}

struct MsgCase {
  const char* name;
  bool rom;
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
  const char16_t* text;  // expected afterwards
  int pos;
};

// In message 0x404 the high byte of lParam is the bar and the low byte the phase: 0x3201 gives
// 0x32 = 50 in phase 1, and 0x1E03 gives 30 in phase 3, which has no text of its own.
TEST_F(DialogTest, MessagesMoveBarAndText) {
  const MsgCase cases[] = {
      {"position from wParam", true, 0x403, 42, 7, u"Uploading Rom File", 42},
      {"phase 1 at 50", true, 0x404, 0, 0x3201, u"Writing image to RAM", 50},
      {"phase 2", true, 0x404, 0, 0x6402, u"Writing ram to flash", 100},
      {"phase 3 moves only the bar", true, 0x404, 0, 0x1E03, u"Uploading Rom File", 30},
      {"module dialog: position", false, 0x403, 64, 0, u"Uploading Q47-NWX-KB File", 64},
      {"module dialog ignores phases", false, 0x404, 0, 0x3201, u"Uploading Q47-NWX-KB File", 0},
      {"other messages do nothing", true, 0x402, 9, 9, u"Uploading Rom File", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    norv::CUploadRomFileDlg rom;
    norv::CUploadVAVIrizazFileDlg nwx;
    // The cast gives both branches the common base type, which the conditional needs. Only the
    // chosen dialog is created, so the other never touches the shared State.
    norv::CUploadProgressDlg& d = c.rom ? static_cast<norv::CUploadProgressDlg&>(rom) : nwx;
    d.Create(c.rom ? 4043 : 4044, nullptr);
    EXPECT_EQ(SendMessage(d.handle(), c.msg, c.wParam, c.lParam), 0);
    EXPECT_EQ(d.text(), c.text);
    EXPECT_EQ(d.position(), c.pos);
    EXPECT_EQ(hook.state.text, c.text);
    // The State carries over between cases: a 0 right after the case that left 64 shows that
    // Create puts the bar back.
    EXPECT_EQ(hook.state.pos, c.pos);
  }
}

TEST_F(DialogTest, PumpMessageRepaintsAndAnswersZero) {
  norv::CUploadVAVIrizazFileDlg nwx;
  nwx.Create(4044, nullptr);
  EXPECT_EQ(SendMessage(nwx.handle(), 0x1992, 0, 0), 0);
  EXPECT_EQ(SendMessage(nwx.handle(), 0x1992, 0, 0), 0);
  EXPECT_EQ(hook.state.pumps, 2);
}

// A plain TEST, not the fixture, so no hook is installed; the first assertion guards against one
// left behind.
TEST(UploadDialogWithoutHook, KeepsStateAndShowsNothing) {
  ASSERT_EQ(platform::GetUiHook(), nullptr);
  norv::CUploadRomFileDlg rom;
  EXPECT_TRUE(rom.Create(4043, nullptr));
  // Create reports success even though there is no window, so callers need not treat this as a
  // failure.
  EXPECT_FALSE(rom.hasWindow());
  SendMessage(rom.handle(), 0x404, 0, 0x3201);
  // The repaint message must be harmless with no window to pump.
  SendMessage(rom.handle(), 0x1992, 0, 0);
  EXPECT_EQ(rom.text(), u"Writing image to RAM");
  EXPECT_EQ(rom.position(), 50);
}

}  // namespace
