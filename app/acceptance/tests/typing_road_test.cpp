// What a user types with the keyboard on the Settings page reaches the instrument and comes back,
// through the program's start-up against instrument-sim, in the C locale, German, French and
// Swiss German: the time-history channel grid walked with the arrow keys and its check cells
// toggled with Space, and the exceedance rows (trigger levels, minimum duration, continuation)
// typed in the user's decimal symbol, uploaded, and read again on the next connection. A value
// out of its field's range is refused with the field's message, and the upload the user asks
// for then sends nothing.
#include <clocale>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "controls/validated_edit.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "instmgr/settings/settings_event_page.h"
#include "instmgr/settings/settings_time_history_page.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

bool LocaleAvailable(const char* name) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const bool ok = std::setlocale(LC_ALL, name) != nullptr;
  std::setlocale(LC_ALL, before.c_str());
  return ok;
}

// Keys go where the focus is, in the active window.
bool TypingActivate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// A check cell of the A/C/Z grid and the channel bit it logs (mask word 1 or 2), as the
// instrument's channel table numbers them.
struct Cell {
  int row, col;
  int word;
  uint32_t bit;
};

// Toggled in this order: Leq A, Peak C, Fast SPL Z, then back (Left) to Fast SPL C; rows every
// period above the fastest offers.
const Cell kToggled[] = {{0, 0, 1, 0x400}, {1, 1, 1, 0x400000}, {9, 2, 2, 0x20}, {9, 1, 1, 0x4000000}};

class TypingRoad : public ProgramFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  TypingRoad() : m_locale("LC_ALL", GetParam()) {}
  // The user's decimal symbol, from the locale's name.
  QString Num(const char* text) const { return QString(text).replace('.', platform::uitest::LocaleDecimal(GetParam())); }

 private:
  ScopedEnv m_locale;
};

TEST_P(TypingRoad, GridCellsAndExceedanceRowsTypedUploadedAndReadBack) {
  if (!LocaleAvailable(GetParam())) GTEST_SKIP() << "no " << GetParam() << " locale on this machine";
  StartNetworkSimulator();
  StartProgram();
  answer.Always("There is unsaved data in the", "OK");
  answer.Always("Sound Recording Sample Rate changed to 8 kHz.", "OK");

  // The exceedance rows: the field, what is typed, and what the field then shows (its mask).
  struct Row {
    const char* name;
    CMyEdit* (*edit)(CIMSettingsEventHistoryPage*);
    QString typed, shown;
  };
  const std::vector<Row> rows = {
      {"SPL 1", [](CIMSettingsEventHistoryPage* p) { return p->TriggerLevelEdit(0); }, Num("87.5"), Num("87.5")},
      {"SPL 2", [](CIMSettingsEventHistoryPage* p) { return p->TriggerLevelEdit(1); }, Num("92"), Num("92.0")},
      {"Peak 1", [](CIMSettingsEventHistoryPage* p) { return p->TriggerLevelEdit(2); }, Num("137.5"), Num("137.5")},
      {"Peak 2", [](CIMSettingsEventHistoryPage* p) { return p->TriggerLevelEdit(3); }, Num("140"), Num("140.0")},
      {"Peak 3", [](CIMSettingsEventHistoryPage* p) { return p->TriggerLevelEdit(4); }, Num("120.5"), Num("120.5")},
      {"Minimum Duration", [](CIMSettingsEventHistoryPage* p) { return p->MinDurationEdit(); }, Num("2.5"), Num("2.5")},
      {"Continuation Period", [](CIMSettingsEventHistoryPage* p) { return p->ContinuationEdit(); }, "3", "3"},
  };
  // What the grid's words hold once the toggles are made: the instrument's words with those
  // bits flipped.
  uint32_t expectedWord[3] = {0, 0, 0};
  bool expectedCell[4] = {};

  // A box the road needs on is switched on as a user does: the focus on it, then Space.
  auto SwitchedOnWithSpace = [](QCheckBox* box) {
    if (!box->isChecked()) {
      box->setFocus(Qt::TabFocusReason);
      QTest::keyClick(box, Qt::Key_Space);
    }
    return box->isChecked();
  };
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    ASSERT_NE(settings, nullptr);

    // The time-history channel grid, with the keyboard only.
    auto* th = dynamic_cast<CIMSettingsTimeHistoryPage*>(ShowSubPage(settings, "Time History"));
    ASSERT_NE(th, nullptr);
    ASSERT_TRUE(TypingActivate(sheet));
    ASSERT_TRUE(SwitchedOnWithSpace(th->EnableBox()));
    ASSERT_TRUE(th->MultiBox(0, 0)->isVisible() && th->MultiBox(0, 0)->isEnabled()) << "no A/C/Z grid to walk";
    const uint32_t before[3] = {th->m_pRecord->THACZFlags, th->m_pRecord->THMiscFlags, th->m_pRecord->THFlags3};
    for (int w = 0; w < 3; ++w) expectedWord[w] = before[w];
    // A cell's place in reading order (-1: not a cell of the grid). The arrow keys move the
    // focus along that order, over the cells the period does not offer.
    auto place = [&](QWidget* w) {
      for (int r = 0; r < kThRows; ++r)
        for (int c = 0; c < 3; ++c)
          if (th->MultiBox(r, c) == w) return r * 3 + c;
      return -1;
    };
    th->MultiBox(0, 0)->setFocus(Qt::TabFocusReason);
    for (size_t i = 0; i < std::size(kToggled); ++i) {
      const Cell& c = kToggled[i];
      SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.col);
      const int to = c.row * 3 + c.col;
      for (int presses = 0; place(sheet->focusWidget()) != to && presses < kThRows * 3; ++presses) {
        const int from = place(sheet->focusWidget());
        ASSERT_GE(from, 0) << "the focus left the grid";
        QTest::keyClick(sheet->focusWidget(), from < to ? Qt::Key_Right : Qt::Key_Left);
        const int now = place(sheet->focusWidget());
        ASSERT_TRUE(from < to ? now > from : (now < from && now >= 0)) << "from " << from << " to " << now;
      }
      QCheckBox* box = th->MultiBox(c.row, c.col);
      ASSERT_EQ(sheet->focusWidget(), box) << "the arrow keys did not reach the cell";
      const bool was = box->isChecked();
      QTest::keyClick(box, Qt::Key_Space);
      EXPECT_NE(box->isChecked(), was);
      expectedCell[i] = !was;
      expectedWord[c.word - 1] ^= c.bit;
    }
    EXPECT_EQ(th->m_pRecord->THACZFlags, expectedWord[0]);
    EXPECT_EQ(th->m_pRecord->THMiscFlags, expectedWord[1]);
    EXPECT_EQ(th->m_pRecord->THFlags3, expectedWord[2]);

    // The exceedance rows, each typed and left with Tab.
    auto* ev = dynamic_cast<CIMSettingsEventHistoryPage*>(ShowSubPage(settings, "Exceedences"));
    ASSERT_NE(ev, nullptr);
    ASSERT_TRUE(TypingActivate(sheet));
    ASSERT_TRUE(SwitchedOnWithSpace(ev->EventHistoryBox()));
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      CMyEdit* edit = row.edit(ev);
      ASSERT_NE(edit->text(), row.shown) << "the instrument holds the value already";
      EXPECT_TRUE(TypeAndLeave(edit, row.typed));
      EXPECT_EQ(edit->text(), row.shown);
    }
    answer.Answer("Measurement settings loaded into", "OK");
    ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();

    // Out of range: the field's message, the focus back in the field, and Upload sends nothing
    // (no upload message comes, and the next connection reads the values sent above).
    struct Refused {
      const char* name;
      CMyEdit* edit;
      QString typed, message, putRight;
    };
    const Refused refused[] = {
        {"SPL 1", ev->TriggerLevelEdit(0), Num("200.5"), Num("Value must be between 0.0000 and 200.0000"), rows[0].typed},
        {"Continuation Period", ev->ContinuationEdit(), "12", "Value must be between 0 and 9", rows[6].typed},
    };
    for (const Refused& r : refused) {
      SCOPED_TRACE(r.name);
      int told = 0;
      answer.When(
          r.message,
          [&](QWidget* box) {
            ++told;
            ClickButton(box, "OK");
          },
          0);
      TypeAndLeave(r.edit, r.typed);
      ASSERT_TRUE(WaitFor([&] { return told > 0; })) << answer.Seen().join('\n').toStdString();
      EXPECT_EQ(sheet->focusWidget(), r.edit);
      const int toldBefore = told;
      ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
      Settle(200);
      EXPECT_GT(told, toldBefore) << "the upload went on without a word about the field";
      EXPECT_EQ(sheet->focusWidget(), r.edit);
      // Put right again, as the user does after the message.
      ASSERT_TRUE(TypingActivate(sheet));
      EXPECT_TRUE(TypeAndLeave(r.edit, r.putRight));
    }
  });
  Disconnect();

  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    auto* th = dynamic_cast<CIMSettingsTimeHistoryPage*>(ShowSubPage(settings, "Time History"));
    ASSERT_NE(th, nullptr);
    for (size_t i = 0; i < std::size(kToggled); ++i)
      EXPECT_EQ(th->MultiBox(kToggled[i].row, kToggled[i].col)->isChecked(), expectedCell[i])
          << "read back: cell " << kToggled[i].row << "," << kToggled[i].col;
    EXPECT_EQ(th->m_pRecord->THACZFlags, expectedWord[0]);
    EXPECT_EQ(th->m_pRecord->THMiscFlags, expectedWord[1]);
    EXPECT_EQ(th->m_pRecord->THFlags3, expectedWord[2]);
    auto* ev = dynamic_cast<CIMSettingsEventHistoryPage*>(ShowSubPage(settings, "Exceedences"));
    ASSERT_NE(ev, nullptr);
    EXPECT_TRUE(ev->EventHistoryBox()->isChecked());
    for (const Row& row : rows) EXPECT_EQ(row.edit(ev)->text(), row.shown) << "read back: " << row.name;
  });
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Typing, TypingRoad, ::testing::Values("C", "de_DE.UTF-8", "fr_FR.UTF-8", "de_CH.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return platform::uitest::LocaleTestName(info.param);
                         });

}  // namespace
}  // namespace acceptance
