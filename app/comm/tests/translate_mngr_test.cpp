// The translation manager with its progress window over the real libNorvTranslator.so:
// record numbers follow the size table, failed files are named, the general-information
// question runs until apply-to-all, nothing can stop a walk half way, and a USB download
// folder becomes a container and then records.
#include <gtest/gtest.h>

#include <QProgressBar>

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include "comm/translate_mngr.h"
#include "comm/translate/tests/translate_test_support.h"
#include "fixtures.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"

namespace {

using fixtures::Bytes;

using translate_test::P;

class TranslateMngr : public ::testing::Test {
 protected:
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
  fixtures::TempDir dir;
};

TEST_F(TranslateMngr, EmptyEntriesCountInTheNumberingAndBadFilesAreNamed) {
  fixtures::Measurement a, b;
  b.identifier = "SLM0003";
  b.model = "Vyx";
  const auto path = dir / "c.hvbin";
  fixtures::WriteFile(path, fixtures::Container({fixtures::SoundLevelDataFile(a), {}, fixtures::SoundLevelDataFile(b),
                                                 fixtures::Pattern(80, 3)}));
  QMainWindow owner;
  owner.show();
  CTranslateMngr mngr;
  mngr.m_pParent = &owner;
  bool ownerHeldMeanwhile = false;
  mngr.m_askGeneralInfo = [&](GeneralRecordTexts&) {
    // The progress window holds the owner from input (it is modal to it).
    QWidget* modal = QApplication::activeModalWidget();
    ownerHeldMeanwhile = modal && modal != &owner && modal->parentWidget() == &owner;
    return false;
  };
  CRecordList list;
  std::vector<CString> failed;
  EXPECT_EQ(mngr.TranslateFile(P(path), &list, TRUE, 0, &failed), 2);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetRecordAt(0)->recordNumber, 1);
  EXPECT_EQ(list.GetRecordAt(1)->recordNumber, 3);
  EXPECT_EQ(list.GetRecordAt(1)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0003");
  EXPECT_EQ(list.familyWord, 1);  // the last record's model
  EXPECT_EQ(failed, std::vector<CString>{u"N/A"});
  EXPECT_TRUE(ownerHeldMeanwhile);
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_EQ(mngr.m_pProgress, nullptr);

  // Not a container, or no list: nothing.
  const auto text = dir / "t.hvbin";
  fixtures::WriteFile(text, Bytes{'x'});
  EXPECT_EQ(mngr.TranslateFile(P(text), &list, FALSE, 0, &failed), 0);
  EXPECT_EQ(mngr.TranslateFile(P(path), nullptr, FALSE, 0, &failed), 0);
}

TEST_F(TranslateMngr, GeneralInformationIsAskedUntilApplyToAllAndEscapeStopsNothing) {
  std::vector<Bytes> files(4, fixtures::SoundLevelDataFile({}));
  const auto path = dir / "four.hvbin";
  fixtures::WriteFile(path, fixtures::Container(files));
  CTranslateMngr mngr;
  int asked = 0;
  mngr.m_askGeneralInfo = [&](GeneralRecordTexts& t) {
    ++asked;
    // The user presses Escape and the close box of the progress window meanwhile.
    QTest::keyClick(mngr.m_pProgress, Qt::Key_Escape);
    mngr.m_pProgress->close();
    if (asked == 1) return false;  // cancelled: this record keeps its texts, ask again
    t.user = u"Ada";
    t.location = u"Hall " + platform::FromUtf8(std::to_string(asked));
    t.applyToAll = asked == 3;
    return true;
  };
  CRecordList list;
  std::vector<CString> failed;
  ASSERT_EQ(mngr.TranslateFile(P(path), &list, TRUE, 0, &failed), 4);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(list.GetRecordAt(0)->User(), u"");
  EXPECT_EQ(list.GetRecordAt(1)->Location(), u"Hall 2");
  EXPECT_EQ(list.GetRecordAt(2)->Location(), u"Hall 3");
  EXPECT_EQ(list.GetRecordAt(3)->Location(), u"Hall 3");
  EXPECT_EQ(list.GetRecordAt(3)->User(), u"Ada");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.GetRecordAt(i)->timeHistory.samples.GetSize(), 60) << i;
}

TEST_F(TranslateMngr, UsbDownloadFolderConvertsAndOpens) {
  const Bytes data = fixtures::SoundLevelDataFile({});
  const size_t half = data.size() / 2;
  fixtures::WriteFile(dir / "m" / "Overall", fixtures::UsbFile(Bytes(data.begin(), data.begin() + long(half))));
  fixtures::WriteFile(dir / "m" / "Slog", fixtures::UsbFile(Bytes(data.begin() + long(half), data.end())));
  CTranslateMngr mngr;
  const auto out = dir / "usb.hvbin";
  EXPECT_FALSE(mngr.ConvertUsbFiles({}, P(out)));
  ASSERT_TRUE(mngr.ConvertUsbFiles({P(dir / "m")}, P(out)));
  CRecordList list;
  std::vector<CString> failed;
  ASSERT_EQ(mngr.TranslateFile(P(out), &list, FALSE, 0, &failed), 1);
  EXPECT_EQ(list.GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0001");
  EXPECT_TRUE(failed.empty());
}

TEST_F(TranslateMngr, ProgressWindowFollowsTheLibrarysCodes) {
  CTranslatorProgDlg dlg;
  ASSERT_TRUE(dlg.Create(nullptr));
  EXPECT_EQ(dlg.windowTitle(), "Translating Data");
  const uint32_t kNotify = 0x83FF;
  struct Step {
    uintptr_t code;
    intptr_t value;
    const char* title;
    int upper, pos;
  } steps[] = {
      {1, 500, "Translating binary data...", 500, 0}, {2, 120, "Translating binary data...", 500, 120},
      {5, 3, "Populating record...", 3, 0},           {6, 0, "Populating record...", 3, 1},
      {6, 0, "Populating record...", 3, 2},          {7, 0, "Populating record...", 3, 3},
      {3, 90, "Converting file...", 90, 0},          {4, 45, "Converting file...", 90, 45},
      {8, 10, "Repairing file...", 10, 0},           {10, 0, "Repairing file...", 10, 1},
      {11, 4, "Repairing file...", 10, 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(dlg.send(kNotify, s.code, s.value), 1) << s.code;
    EXPECT_EQ(dlg.windowTitle(), s.title) << s.code;
    EXPECT_EQ(dlg.Upper(), s.upper) << s.code;
    EXPECT_EQ(dlg.Pos(), s.pos) << s.code;
  }
  // With Cancel shown (USB conversions), Cancel stops the library at its next code.
  dlg.ShowCancel(true);
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_EQ(dlg.send(kNotify, 4, 50), 0);
}

// A stored file or a folder of 2 GiB and more (a file may be up to 4 GiB - 1): the library's
// lengths and positions keep their value, and the bar shows them.
TEST_F(TranslateMngr, ProgressOfFilesOf2GiBAndMore) {
  const uint32_t kNotify = 0x83FF;
  for (const uintptr_t begin : {uintptr_t{1}, uintptr_t{3}}) {  // parse, conversion
    for (const int64_t size : {int64_t{0x80000001}, int64_t{0xC0000000}, int64_t{0xFFFFFFFF}}) {
      SCOPED_TRACE(std::to_string(begin) + " " + std::to_string(size));
      CTranslatorProgDlg dlg;
      ASSERT_TRUE(dlg.Create(nullptr));
      auto* bar = dlg.findChild<QProgressBar*>();
      ASSERT_NE(bar, nullptr);
      dlg.send(kNotify, begin, static_cast<intptr_t>(size));
      EXPECT_GT(dlg.Upper(), 0);
      EXPECT_GT(bar->maximum(), 0);
      dlg.send(kNotify, begin + 1, static_cast<intptr_t>(size / 2));  // half the bytes: half the bar
      EXPECT_NEAR(double(dlg.Pos()) / dlg.Upper(), 0.5, 1e-6);
      dlg.send(kNotify, 7, 0);  // the end: the bar full
      EXPECT_EQ(bar->value(), bar->maximum());
      dlg.DestroyWindow();
    }
  }
}

}  // namespace
