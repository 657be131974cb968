// What a user types in the two dialogs the Manual Control page opens, followed to what the
// simulated Q47 (network module, through the real server) keeps: the unlock code of the keypad
// lock dialog, which the Instrument Manager sheet hands the page, and the name the current
// data is stored under. Pasted into the dialogs' own fields (line breaks and all) and confirmed
// with Enter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "comm_test_support.h"
#include "controls/validated_edit.h"
#include "instmgr/manual/file_name_dlg.h"
#include "instmgr/manual/manual_control_page.h"
#include "instmgr/manual/set_lock_dlg.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/ui/ui_test_support.h"
#include "records/instrument/block_field.h"
#include "records/instrument/preferences_block.h"
#include "tools/sim/manual_control_sim.h"

namespace {

using sim::Tag;

// A connected Q47, locked with Manual Store, and the Manual Control page of a sheet built as the
// program builds it (its lock dialog is the sheet's).
struct CalTypedManualBench {
  commtest::Instrument inst{commtest::Link::kNetwork};
  std::shared_ptr<sim::ManualControlSim> mc;
  CIMPropertySheet sheet{"Instrument Manager"};
  CIMManualControlPage* page = nullptr;
  CalTypedManualBench() {
    inst.model.SetControl(Tag("LK01"), 0, {1, 0, 0, 0});
    mc = sim::ManualControlSim::Install(inst.model);
    EXPECT_TRUE(inst.Connect());
    HRESULT hr = 0;
    inst.facade->AfterConnect(&hr);
    g_pCommMngr = inst.facade.get();
    sheet.BuildPages(false);
    page = dynamic_cast<CIMManualControlPage*>(sheet.GetPage(2));
    EXPECT_NE(page, nullptr);
    if (!page) return;
    page->m_pause = [](int) {};
    page->OnSetActive();
    page->m_pollTimer.stop();
  }
  ~CalTypedManualBench() {
    sheet.RemoveAllPages();
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
  int Preference(const norv::blocks::BlockField& f) { return static_cast<int>(norv::blocks::GetInt(inst.model.Block(2), f)); }
};

// Types each text over the field of the modal dialog of type Dlg and presses Enter; a text the
// dialog refuses leaves it open for the next one, and when the last is refused too it is
// cancelled. `field` finds the dialog's field.
template <class Dlg>
void CalTypedAnswer(std::vector<QString> texts, std::function<QLineEdit*(Dlg&)> field) {
  QTimer::singleShot(0, [texts, field] {
    auto* dlg = dynamic_cast<Dlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QLineEdit* edit = field(*dlg);
    for (const QString& t : texts) {
      edit->setFocus();
      edit->selectAll();
      QGuiApplication::clipboard()->setText(t);
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Return);
      if (!dlg->isVisible()) return;
    }
    dlg->reject();
  });
}

// Only a code of 0 to 9999 leaves the dialog, and only that code is given to the instrument;
// every other text is refused with the range in the message and keeps the dialog open.
TEST(CalTypedLock, TheCodeTypedReachesTheInstrumentOnlyWhenItIsOneItKeeps) {
  platform::uitest::TestApp();
  CalTypedManualBench b;
  ASSERT_NE(b.page, nullptr);
  ASSERT_EQ(b.Preference(norv::preferences_block::LockMode), 1);
  const int before = b.Preference(norv::preferences_block::LockCombination);
  const std::vector<QString> refused{"-1", "10000", "99999999999", "12ab", "4.5", "42\n43"};

  // Every text refused, then Cancel: the instrument keeps its code and its lock.
  CalTypedAnswer<CNorvSetLockDlg>(refused, [](CNorvSetLockDlg& d) -> QLineEdit* { return d.CodeEdit(); });
  b.page->OnLock();
  EXPECT_EQ(b.inst.dialogs.MessageTexts(),
            QStringList(static_cast<int>(refused.size()), "Value must be between 0 and 9999"));
  EXPECT_EQ(b.Preference(norv::preferences_block::LockCombination), before);
  EXPECT_EQ(b.Preference(norv::preferences_block::LockMode), 1);

  // A refused text, then a good one with blanks and leading zeros around it.
  b.inst.dialogs.Clear();
  CalTypedAnswer<CNorvSetLockDlg>({"10000", " 0042 "}, [](CNorvSetLockDlg& d) -> QLineEdit* { return d.CodeEdit(); });
  b.page->OnLock();
  EXPECT_EQ(b.inst.dialogs.MessageTexts(), QStringList{"Value must be between 0 and 9999"});
  EXPECT_EQ(b.Preference(norv::preferences_block::LockCombination), 42);
  EXPECT_EQ(b.Preference(norv::preferences_block::LockMode), 1);
}

// The name the data is stored under: every refused text says why and keeps the dialog open with
// nothing stored; the first good one is the name the instrument stores.
TEST(CalTypedStoreName, RefusedNamesStoreNothingAndTheGoodOneIsStoredAsTyped) {
  platform::uitest::TestApp();
  CalTypedManualBench b;
  ASSERT_NE(b.page, nullptr);
  const char* invalid = "Invalid character in filename!";
  struct Row {
    QString text;
    const char* message;
  } rows[] = {
      {"", "Please enter a name."},
      {" data.001", invalid},                              // a leading blank
      {"data.001 ", invalid},                              // a trailing one
      {QString::fromUtf8("Pr\u00fcfung.001"), invalid},   // a letter beyond A-Z
      {"data\n.001", invalid},                             // pasted on two lines
      {"Site_01.ab", "An extension must be 3 and only 3 characters long."},
      {"Site_0001", "File name is too long"},
      {"Site_0001.abc", "File name is too long"},
  };
  std::vector<QString> texts;
  for (const Row& r : rows) texts.push_back(r.text);
  texts.push_back("Site-01.B07");
  CalTypedAnswer<CNorvFileNameDlg>(texts, [](CNorvFileNameDlg& d) { return d.m_edit; });
  b.page->OnStoreFile();
  const QStringList said = b.inst.dialogs.MessageTexts();
  ASSERT_EQ(said.size(), std::size(rows) + 1) << said.join("|").toStdString();
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_TRUE(said[static_cast<int>(i)].startsWith(rows[i].message)) << said[static_cast<int>(i)].toStdString();
  EXPECT_EQ(said.back(), "Stored file Site-01.B07.");
  EXPECT_EQ(b.mc->StoredNames(), std::vector<std::string>{"Site-01.B07"});
}

}  // namespace
