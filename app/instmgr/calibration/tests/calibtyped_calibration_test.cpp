// What a user types or pastes on the Calibrate page and in its Calibrators window, followed to
// what the simulated instrument (network module, through the real server) is given: the level
// typed for "Direct" once another calibrator is chosen, and calibrator names that hold
// characters beyond the instrument's set or more than a name keeps.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "calibration_test_bench.h"
#include "comm_test_support.h"
#include "controls/grid/grid_ctrl.h"
#include "instmgr/calhistory/cal_log.h"
#include "instmgr/calibration/calibrate_page.h"
#include "instmgr/calibration/calibration_dlgs.h"
#include "instmgr/calibration/calibrators_dlg.h"
#include "instmgr/calibration/mic_sensitivity_dlg.h"
#include "platform/ui/ui_test_support.h"
#include "records/support/folders_cal.h"
#include "tools/sim/calibration_sim.h"

namespace {

using commtest::Link;
using sim::Tag;

// A Q47 on its network module with its calibration side, made the program's instrument, and
// its Calibrate page shown as the user sees it.
struct CalTypedBench : caltest::Connected {
  std::unique_ptr<CIMCalibratePage> page;
  // `shown`: the page is shown and active, for keys typed on it.
  explicit CalTypedBench(bool shown = true) {
    page = std::make_unique<CIMCalibratePage>();
    page->m_pause = [](int) {};
    page->OnSetActive();
    if (!shown) return;
    page->show();
    page->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
  }
  ~CalTypedBench() { page.reset(); }
};

// Accepts the result the progress window offers, noting the sensitivity it shows.
struct CalTypedAccepter {
  QTimer timer;
  std::vector<QString> offered;
  explicit CalTypedAccepter(CIMCalibratePage& page) {
    QObject::connect(&timer, &QTimer::timeout, [&page, this] {
      CCalibrationStatusDlg* dlg = page.m_pStatusDlg;
      if (!dlg || dlg->m_nResult != -1) return;
      if (dlg->m_btnYes->isEnabled() && dlg->m_btnYes->isVisible()) {
        offered.push_back(dlg->m_editCalculated->text());
        dlg->m_nResult = 1;
      } else if (dlg->m_btnCancel->text() == "OK") {
        offered.push_back(dlg->m_status->text());
        dlg->m_nResult = 2;
      }
    });
    timer.start(10);
  }
};

// The user types a level for "Direct", then chooses the calibrator in use again: the
// calibration measures against that calibrator's level, not the one typed for "Direct". In the
// C locale and under de_DE.UTF-8, whose users read and type the decimal comma.
TEST(CalTypedCalibratePage, ALevelTypedForDirectGivesWayToTheCalibratorChosenAfter) {
  platform::uitest::TestApp();
  struct Case {
    const char* locale;
    const char* typed;
    const char* calibratorLevel;
  } cases[] = {{"C", "94.5", "114.00"}, {"de_DE.UTF-8", "94,5", "114,00"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.locale);
    platform::uitest::ScopedLocale locale(k.locale);
    if (!locale.ok()) {
      ADD_FAILURE() << "no " << k.locale << " locale on this machine";
      continue;
    }
    CalTypedBench b;
    b.cal->SetPreampCode(0);  // no nominal range to stop a wrong result
    b.cal->SetSteadyLevel(114.0);  // the first calibrator's level, as the simulator keeps it
    CIMCalibratePage& page = *b.page;
    QComboBox* list = page.m_comboCalibrator;
    QLineEdit* level = page.m_editCalibratorLevel;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);  // "Direct"
    ASSERT_EQ(list->currentIndex(), 0);
    ASSERT_TRUE(level->isEnabled());
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, k.typed);
    list->setFocus();  // leaving the field takes the level
    ASSERT_FLOAT_EQ(page.m_fCalibratorLevel, 94.5f);
    QTest::keyClick(list, Qt::Key_Down);  // back to "Cal A 1234   -  114.00"
    ASSERT_EQ(list->currentIndex(), 1);
    EXPECT_FALSE(level->isEnabled());
    EXPECT_EQ(level->text(), k.calibratorLevel);

    b.inst.dialogs.AnswerText("Save changes to the instrument?", platform::IDYES);
    b.inst.dialogs.AnswerText("Place the Q47's microphone", platform::IDOK);
    CalTypedAccepter user(page);
    QTest::mouseClick(page.m_btnCalibrate, Qt::LeftButton);

    // 114 dB read from a 114 dB calibrator: the 20 Pa/V factor stays, -20·log10(20) dB.
    QString unchanged = QString::asprintf("%.2f", -20.0 * std::log10(20.0));
    if (*std::localeconv()->decimal_point == ',') unchanged.replace(u'.', u',');
    EXPECT_EQ(user.offered, std::vector<QString>{unchanged});
    EXPECT_NEAR(caltest::Factor(b.inst.model), 20.f, 1e-3f);
    EXPECT_EQ(page.m_editSensitivity->text(), unchanged);
  }
}

// Runs `steps` with the Calibrators window once the page has opened it.
void CalTypedInCalibratorsWindow(CIMCalibratePage& page, std::function<void(CCalibratorsDlg&)> steps) {
  QTimer::singleShot(0, &page, [steps] {
    auto* dlg = dynamic_cast<CCalibratorsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    steps(*dlg);
  });
  page.OnEditCalibrators();
}

// Pastes `text` over a cell's text, as the user does: a key opens the cell's editor, Ctrl+A and
// Ctrl+V replace what it holds, Enter ends the edit.
void CalTypedPasteIntoCell(CGridCtrl* grid, int row, int col, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  grid->setFocus();
  grid->SetFocusCell(CCellID(row, col));
  QTest::keyClicks(grid, "x");
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, grid) << "no editor opened";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Return);
}

// Names pasted into the calibrators' cells reach the instrument as the one-line field showed
// them: a name longer than a calibrator keeps is cut before a character that would not fit
// whole (no half of a character is sent, the page's list shows no broken one), and the line
// breaks and tab of a name pasted from several lines are the blanks the field showed.
TEST(CalTypedCalibrators, PastedNamesAreSentWholeCharactersOnOneLine) {
  CalTypedBench b(false);
  CIMCalibratePage& page = *b.page;
  // 30 UTF-16 units with two Latin-1 letters, then a character of two units across the cut.
  const QString kept = QString::fromUtf8("Br\u00fcel & Kj\u00e6r 4231 SN 245012345");
  ASSERT_EQ(kept.size(), 30);
  const QString pasted = kept + QString::fromUcs4(U"\U0001D11E") + "Z";
  CalTypedInCalibratorsWindow(page, [&](CCalibratorsDlg& dlg) {
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    CalTypedPasteIntoCell(dlg.m_pGrid, 1, 0, pasted);
    EXPECT_EQ(dlg.m_pGrid->GetItemText(1, 0), pasted);
    CalTypedPasteIntoCell(dlg.m_pGrid, 2, 0, "Cal X\r\n1234\tab");
    dlg.m_pGrid->setFocus();
    QTest::keyClick(dlg.m_pGrid, Qt::Key_Return);  // OK
    if (dlg.isVisible()) dlg.reject();  // refused: the checks below say what is missing
  });
  EXPECT_EQ(page.m_comboCalibrator->itemText(1), kept + "   -  114.00");
  QTest::mouseClick(page.m_btnUpload, Qt::LeftButton);
  ASSERT_TRUE(b.inst.dialogs.MessageTexts().contains("Calibrator info successfully loaded."))
      << b.inst.dialogs.MessageTexts().join("|").toStdString();
  // The instrument's text: its length, the characters (Latin-1 letters as their own bytes), a 0.
  sim::Bytes expected{30};
  for (QChar ch : kept) expected.push_back(static_cast<uint8_t>(ch.unicode()));
  expected.push_back(0);
  EXPECT_EQ(b.inst.model.Control(Tag("CBS1"), 0), expected);
  const std::string oneLine = "Cal X  1234 ab";
  expected.assign(1, static_cast<uint8_t>(oneLine.size()));
  expected.insert(expected.end(), oneLine.begin(), oneLine.end());
  expected.push_back(0);
  EXPECT_EQ(b.inst.model.Control(Tag("CBS2"), 0), expected);
}

// The microphone's type is a name of one line too: pasted from two lines, it is sent with the
// blank the field showed.
TEST(CalTypedMicSensitivity, APastedTypeNameIsSentOnOneLine) {
  CalTypedBench b(false);
  b.cal->SetPreampCode(1);
  CIMCalibratePage& page = *b.page;
  ASSERT_TRUE(page.m_btnSensitivity->isEnabled());
  QTimer::singleShot(0, &page, [] {
    auto* dlg = dynamic_cast<CMicSensitivityDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    QLineEdit* type = dlg->m_comboType->lineEdit();
    type->setFocus();
    type->selectAll();
    QGuiApplication::clipboard()->setText("Mic\nTwo");
    QTest::keyClick(type, Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(dlg->findChild<QPushButton*>("Upload"), Qt::LeftButton);
    if (dlg->isVisible()) dlg->reject();
  });
  QTest::mouseClick(page.m_btnSensitivity, Qt::LeftButton);
  EXPECT_TRUE(b.inst.dialogs.MessageTexts().contains("Sensitivity data has been successfully written to the instrument."))
      << b.inst.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_EQ(b.inst.model.Control(Tag("SMIN"), CMicSensitivityDlg::kIndexBase + 1),
            (sim::Bytes{7, 'M', 'i', 'c', ' ', 'T', 'w', 'o', 0}));
}

}  // namespace

