// The calibration against a simulated instrument on its network module, through the real
// server: the Calibrate page's procedure (steady, rising and low levels; the new sensitivity
// written and logged for a Q47 and a Vyx), the calibration check (saved, not saved, cancelled,
// never complete, failing polls), the sensitivity dialog and the calibrators. Logs in the
// test's temporary data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QWindow>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "calibration_test_bench.h"
#include "comm_test_support.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/validated_edit.h"
#include "instmgr/calhistory/cal_log.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/calibration/calibrate_page.h"
#include "instmgr/calibration/calibration_dlgs.h"
#include "instmgr/calhistory/calibration_entries.h"
#include "instmgr/calibration/calibrators_dlg.h"
#include "instmgr/calibration/level_stability.h"
#include "instmgr/calibration/mic_sensitivity_dlg.h"
#include "instmgr/sheet/pumped_wait.h"
#include "platform/ui/ui_click.h"
#include "records/support/folders_cal.h"
#include "tools/sim/calibration_sim.h"

namespace {

using commtest::Link;
using sim::Tag;

std::string ReadAll(const CString& path) {
  std::ifstream in(platform::ToUtf8(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using caltest::Connected;
using caltest::Factor;
using caltest::SetFactor;

// Answers the progress window as a user would: Yes once a result is offered, OK after a
// failure text.
struct ProgressUser {
  QTimer timer;
  std::vector<QString> texts;
  ProgressUser(CIMCalibratePage& page, bool accept) {
    QObject::connect(&timer, &QTimer::timeout, [&page, accept, this] {
      CCalibrationStatusDlg* dlg = page.m_pStatusDlg;
      if (!dlg || dlg->m_nResult != -1) return;
      if (dlg->m_btnYes->isEnabled() && dlg->m_btnYes->isVisible()) {
        texts.push_back(dlg->m_editCalculated->text());
        dlg->m_nResult = accept ? 1 : 2;
      } else if (dlg->m_btnCancel->text() == "OK") {
        texts.push_back(dlg->m_status->text());
        dlg->m_nResult = 2;
      }
    });
    timer.start(10);
  }
};

std::unique_ptr<CIMCalibratePage> OpenPage() {
  auto page = std::make_unique<CIMCalibratePage>();
  page->m_pause = [](int) {};
  page->OnSetActive();
  return page;
}

// ---------------------------------------------------------------- the calibration

TEST(CalibratePage, InsideTheModalSheetTheResultsWindowTakesTheUsersClick) {
  Connected c;
  c.cal->SetPreampCode(1);
  CIMPropertySheet sheet("Q47 Instrument Manager - NORV (4700123)");
  auto page = std::make_unique<CIMCalibratePage>();
  page->m_pause = [](int) {};
  sheet.AddPage(page.get());
  c.inst.dialogs.AnswerText("Save changes to the instrument?", platform::IDYES);
  c.inst.dialogs.AnswerText("Place the Q47's microphone", platform::IDOK);
  // The user clicks Yes as soon as it is offered; a window that never takes the click is
  // answered behind the user's back after a while, so the test ends either way.
  int tries = 0;
  bool clicked = false, sheetBlocked = false, ownerDisabled = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    CCalibrationStatusDlg* dlg = page->m_pStatusDlg;
    if (!dlg || dlg->m_nResult != -1 || !dlg->m_btnYes->isEnabled() || !dlg->m_btnYes->isVisible()) return;
    // While the window is up the sheet behind it takes no click, and is not disabled.
    if (tries == 0) sheetBlocked = !platform::uitest::ClickThroughWindow(sheet.CloseButton());
    ownerDisabled = ownerDisabled || !sheet.isEnabled();
    if (platform::uitest::ClickThroughWindow(dlg->m_btnYes)) clicked = true;
    else if (++tries > 100) dlg->m_nResult = 2;
  });
  user.start(10);
  QTimer::singleShot(0, &sheet, [&] {
    sheet.SetActivePage(0);
    // The 94-dB calibrator, as the simulator's source plays it.
    page->m_comboCalibrator->setCurrentIndex(2);
    page->OnSelChangeCalibrator();
    page->OnCalibrate();
    sheet.done(0);
  });
  sheet.exec();
  sheet.RemovePage(page.get());
  EXPECT_TRUE(clicked) << c.inst.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_TRUE(sheetBlocked);
  EXPECT_FALSE(ownerDisabled);
  std::lock_guard l(c.inst.frame.mu);
  EXPECT_NE(std::find(c.inst.frame.log.begin(), c.inst.frame.log.end(), CIMCalibratePage::IDS_LOG_CALIBRATED),
            c.inst.frame.log.end());
}

// Between the level checks the calibration pauses with the sheet answering the user, before
// its results window holds the sheet. What the user does there then arrives in the middle of
// the calibration: a second Calibrate is not taken, and leaving the page or the sheet ends the
// calibration with nothing written.
TEST(CalibratePage, WhatTheUserDoesWhileTheCalibrationPausesBeforeItsWindow) {
  auto clickTab = [](CIMPropertySheet& sheet, int index) {
    auto* bar = sheet.findChild<QTabBar*>();
    QWidget* top = bar->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, bar->mapTo(top, bar->tabRect(index).center()));
  };
  struct Row {
    const char* what;
    std::function<void(CIMPropertySheet&, CIMCalibratePage&)> act;
    bool calibrated;
  } rows[] = {
      {"Calibrate pressed again", [](CIMPropertySheet&, CIMCalibratePage& p) {
         platform::uitest::ClickThroughWindow(p.m_btnCalibrate); }, true},
      {"another tab clicked", [&](CIMPropertySheet& s, CIMCalibratePage&) { clickTab(s, 0); }, false},
      {"Close pressed", [](CIMPropertySheet& s, CIMCalibratePage&) {
         platform::uitest::ClickThroughWindow(s.CloseButton()); }, false},
      {"Escape", [](CIMPropertySheet& s, CIMCalibratePage&) { QTest::keyClick(s.windowHandle(), Qt::Key_Escape); },
       false},
      {"the close box", [](CIMPropertySheet& s, CIMCalibratePage&) { s.windowHandle()->close(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Connected c;
    c.cal->SetPreampCode(1);
    c.cal->SetLevelSource([](int) { return std::optional<double>(113.5); });  // 0.5 dB low
    CIMPropertySheet sheet("Q47 Instrument Manager - NORV (4700123)");
    sheet.AddPage(new platform::PropertyPage("Status"));
    auto* page = new CIMCalibratePage;
    sheet.AddPage(page);
    c.inst.dialogs.AnswerText("Place the Q47's microphone", platform::IDOK, 0);
    bool acted = false;
    page->m_pause = [&](int) {
      if (!std::exchange(acted, true)) row.act(sheet, *page);
    };
    ProgressUser user(*page, true);
    QTimer::singleShot(0, &sheet, [&] {
      sheet.SetActivePage(1);  // its 114-dB calibrator, -26.02 dB re 1 V/Pa
      page->OnCalibrate();
      if (sheet.isVisible()) sheet.done(0);
    });
    sheet.exec();
    EXPECT_TRUE(acted);
    EXPECT_EQ(c.inst.dialogs.MessageTexts().filter("Place the Q47's microphone").size(), 1)
        << c.inst.dialogs.MessageTexts().join("|").toStdString();
    std::lock_guard l(c.inst.frame.mu);
    EXPECT_EQ(std::count(c.inst.frame.log.begin(), c.inst.frame.log.end(), CIMCalibratePage::IDS_LOG_CALIBRATED),
              row.calibrated ? 1 : 0);
    if (row.calibrated) {
      EXPECT_EQ(user.texts, std::vector<QString>{"-26.52"});
      EXPECT_NEAR(Factor(c.inst.model), 20.0 * std::pow(10.0, 0.5 / 20.0), 1e-3);
    } else {
      EXPECT_TRUE(user.texts.empty()) << "the results window came up";
      EXPECT_NEAR(Factor(c.inst.model), 20.f, 1e-6f);
    }
    EXPECT_TRUE(page->isEnabled());
  }
}

TEST(CalibratePage, SteadyLevelKeepsTheSensitivityAndMergesTheQ47Log) {
  Connected c;
  c.cal->SetPreampCode(1);
  c.cal->SetCalibrationTime(1700000000);
  auto page = OpenPage();
  EXPECT_TRUE(page->m_btnCalibrate->isEnabled());  // network link
  EXPECT_EQ(page->m_editPreamp->text(), "KLPQ47");
  EXPECT_EQ(page->m_comboCalibrator->itemText(1), "Cal A 1234   -  114.00");
  // Choosing the 94-dB calibrator puts it first; the calibration offers to send it.
  page->m_comboCalibrator->setCurrentIndex(2);
  page->OnSelChangeCalibrator();
  EXPECT_FLOAT_EQ(page->m_fCalibratorLevel, 94.f);
  c.inst.dialogs.AnswerText("Save changes to the instrument?", platform::IDYES);
  c.inst.dialogs.AnswerText("Place the Q47's microphone", platform::IDOK);
  ProgressUser user(*page, true);
  page->OnCalibrate();

  EXPECT_EQ(user.texts, std::vector<QString>{"-26.02"});
  EXPECT_NEAR(Factor(c.inst.model), 20.f, 1e-3f);
  EXPECT_EQ(page->m_editSensitivity->text(), "-26.02");
  // The calibrators went out with the chosen one first.
  CCalibratorInfo info(c.inst.facade.get());
  info.ReadFromInstrument();
  EXPECT_EQ(info.m_calibrators[0].name, u"Cal B 5678");
  EXPECT_EQ(info.m_calibrators[1].name, u"Cal A 1234");
  EXPECT_EQ(ReadAll(GetCalHistoryLogPath(true)),
            "4700123,KLPQ47,--- dB,-26.02 dB," + platform::ToUtf8(callog::DateText(1700000000)) + ",BIN,0\r\n");
  std::lock_guard l(c.inst.frame.mu);
  EXPECT_NE(std::find(c.inst.frame.log.begin(), c.inst.frame.log.end(), CIMCalibratePage::IDS_LOG_CALIBRATED),
            c.inst.frame.log.end());
  EXPECT_TRUE(c.inst.dialogs.Unexpected().empty()) << c.inst.dialogs.MessageTexts().join("|").toStdString();
}

TEST(CalibratePage, VyxGetsOneLineWithTheTypedDirectLevelAndTheTimeInUtc) {
  Connected c("Vyx", "VX00042");
  c.cal->SetPreampCode(1);
  c.cal->SetCalibrationTime(1700000000);
  c.cal->SetSteadyLevel(93.0);
  auto page = OpenPage();
  EXPECT_EQ(page->m_editPreamp->text(), "KLPVyx1");
  EXPECT_FALSE(page->m_btnSensitivity->isEnabled());
  // "Direct", with the level of the calibrator at hand typed in.
  page->m_comboCalibrator->setCurrentIndex(0);
  page->OnSelChangeCalibrator();
  page->m_editCalibratorLevel->setText("94.0");
  c.inst.dialogs.AnswerText("Save changes to the instrument?", platform::IDYES);
  c.inst.dialogs.AnswerText("Place the Vyx's microphone", platform::IDOK);
  ProgressUser user(*page, true);
  page->OnCalibrate();

  // The instrument read 1 dB low: the factor grows by 1 dB, the sensitivity falls by 1 dB.
  EXPECT_EQ(user.texts, std::vector<QString>{"-27.02"});
  EXPECT_NEAR(Factor(c.inst.model), 20.f * std::pow(10.f, 1.f / 20.f), 1e-3f);
  EXPECT_EQ(ReadAll(GetCalHistoryLogPath(false)),
            "00042,KLPVyx1,94.00 dB,-27.02 dB," + platform::ToUtf8(callog::DateText(1700000000)) + "\r\n");
  EXPECT_TRUE(ReadAll(GetCalHistoryLogPath(true)).empty());
}

TEST(CalibratePage, RisingLevelNeverSettlesAndNothingIsWritten) {
  Connected c;
  c.cal->SetLevelSource([](int n) { return std::optional<double>(100.0 + 0.1 * n); });
  auto page = OpenPage();
  c.inst.dialogs.AnswerText("Place the", platform::IDOK);
  ProgressUser user(*page, true);
  page->OnCalibrate();
  EXPECT_EQ(user.texts, std::vector<QString>{"Could not get a stable level.\nCheck connections and Calibrator."});
  EXPECT_GE(c.cal->Readings(), 61);
  EXPECT_NEAR(Factor(c.inst.model), 20.f, 1e-6f);
  EXPECT_TRUE(ReadAll(GetCalHistoryLogPath(true)).empty());
}

TEST(CalibratePage, FailedReadingsNeverCountAsASteadyLevel) {
  Connected c;
  // Three readings of 114.5 dB, six that fail (the line drops and comes back), then 114.0 dB.
  // Counting the last good reading again for the failed ones would settle on 114.5 dB.
  c.cal->SetLevelSource([](int n) {
    return n < 3 ? std::optional<double>(114.5) : n < 9 ? std::nullopt : std::optional<double>(114.0);
  });
  auto page = OpenPage();  // 114-dB calibrator
  c.inst.dialogs.AnswerText("Place the", platform::IDOK);
  ProgressUser user(*page, false);
  page->OnCalibrate();
  EXPECT_EQ(user.texts, std::vector<QString>{"-26.02"});
}

// A link that has gone ends the wait for a steady level at once, with the procedure's own text.
TEST(CalibratePage, ALostLinkEndsTheCalibration) {
  Connected c;
  c.cal->SetLevelSource([](int n) { return std::optional<double>(100.0 + 0.1 * n); });
  auto page = OpenPage();
  c.inst.dialogs.AnswerText("Place the", platform::IDOK);
  ProgressUser user(*page, true);
  QTimer cut;
  QObject::connect(&cut, &QTimer::timeout, [&] {
    if (c.cal->Readings() < 5) return;
    cut.stop();
    c.inst.module->Stop();
  });
  cut.start(1);
  page->OnCalibrate();
  EXPECT_TRUE(user.texts.empty()) << "no result and no 'not stable' text";
  EXPECT_TRUE(c.inst.dialogs.MessageTexts().contains("There is no communication with an Q47"))
      << c.inst.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_LT(c.cal->Readings(), 61);
  EXPECT_NEAR(Factor(c.inst.model), 20.f, 1e-6f);
}

TEST(CalibratePage, LevelCheckAsksWhenTheCalibratorSeemsOff) {
  struct Row {
    double level;
    bool tooLow;
  } rows[] = {{93.9, true}, {94.0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    Connected c;
    c.cal->SetSteadyLevel(r.level);
    auto page = OpenPage();  // 114-dB calibrator in use
    c.inst.dialogs.AnswerText("Place the", platform::IDOK);
    c.inst.dialogs.AnswerText("Level is too low", platform::IDNO);
    ProgressUser user(*page, false);
    page->OnCalibrate();
    const QStringList asked = c.inst.dialogs.MessageTexts();
    EXPECT_EQ(asked.filter("Level is too low: 93.9. Is the Calibrator on?").size(), r.tooLow ? 1 : 0);
    EXPECT_NEAR(Factor(c.inst.model), 20.f, 1e-6f);
  }
}

TEST(CalibratePage, EnablingFollowsLinkModelAndPreamplifier) {
  Connected c;
  c.cal->SetPreampCode(4);  // "918C40" drives the check
  auto page = OpenPage();
  EXPECT_TRUE(page->m_btnCheck->isEnabled());
  EXPECT_TRUE(page->m_btnSensitivity->isEnabled());
  c.cal->SetPreampCode(1);
  page->OnSetActive();
  EXPECT_FALSE(page->m_btnCheck->isEnabled());
  c.inst.facade->SetConnectionType(CONNECT_RS232);
  CIMCalibratePage serial;
  serial.OnSetActive();
  EXPECT_FALSE(serial.m_btnCalibrate->isEnabled());
}

// Once the instrument changed mode the page refuses to activate and reads nothing.
TEST(CalibratePage, ARefusedActivationLeavesThePageAsItWas) {
  Connected c;
  c.cal->SetPreampCode(4);
  auto page = OpenPage();
  c.cal->SetPreampCode(1);
  CIMPage::SetModeCheck([](bool fromPage) { return fromPage; });
  const bool active = page->OnSetActive();
  CIMPage::SetModeCheck(nullptr);
  EXPECT_FALSE(active);
  EXPECT_TRUE(page->m_btnCheck->isEnabled());
}

// The certification stamp is the instrument's clock counted as if it were UTC (the simulator
// keeps 2 s, the first seconds of 1 January 1970): its date reads the same in every zone.
TEST(CalibratePage, LastCertifiedDateIsTheInstrumentsOwnInEveryZone) {
  const char* savedZone = std::getenv("TZ");
  const std::string keepZone = savedZone ? savedZone : "";
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    Connected c;
    auto page = OpenPage();
    EXPECT_EQ(page->m_editLastCertified->text().toStdString(), "01/01/1970");
  }
  if (savedZone) setenv("TZ", keepZone.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(CalibratePage, CertificationListsAndCalibratorOrder) {
  commtest::App();
  QComboBox combo;
  CIMCalibratePage::FillPeriodCombo(&combo, 1, 15);
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  EXPECT_EQ(items, QStringList({"15", "30", "45", "60", "Never"}));
  EXPECT_EQ(combo.currentIndex(), 1);
  CIMCalibratePage::FillPeriodCombo(&combo, 7, 1);
  EXPECT_EQ(combo.currentText(), "3");

  for (auto [chosen, order] : {std::pair{3, "CABD"}, std::pair{2, "BACD"}}) {
    CCalibratorInfo info;
    for (int i = 0; i < 4; ++i) info.m_calibrators[i].name = CString(1, static_cast<char16_t>(u'A' + i));
    info.MoveCalibratorToTop(chosen - 1);
    std::string got;
    for (auto& cal : info.m_calibrators) got += static_cast<char>(cal.name[0]);
    EXPECT_EQ(got, order);
  }
}

TEST(CalibratePage, CertificationUploadAsksWithoutChangesAndReportsARefusal) {
  Connected c;
  auto page = OpenPage();
  page->OnUploadCertification();  // No is the harmless answer
  EXPECT_EQ(c.inst.dialogs.MessageTexts(), QStringList({"No changes need to be saved.\n\nContinue?"}));
  page->m_comboInterval->setCurrentIndex(3);
  page->OnSelChangeCertInterval();
  page->OnUploadCertification();
  EXPECT_TRUE(c.inst.dialogs.MessageTexts().contains("Calibrator info successfully loaded."));
  EXPECT_FALSE(page->m_bCertificationModified);
  EXPECT_EQ(c.inst.model.Control(Tag("CT01"), 0), sim::Bytes({3, 0, 0, 0}));

  // Codes the instrument refuses are reported and stay to be sent.
  c.inst.dialogs.Clear();
  c.inst.model.RefuseControl(Tag("CT01"));
  page->m_comboInterval->setCurrentIndex(2);
  page->OnSelChangeCertInterval();
  page->OnUploadCertification();
  EXPECT_EQ(c.inst.dialogs.MessageTexts(), QStringList{"Calibrator Info may not have been loaded correctly."});
  EXPECT_TRUE(page->m_bCertificationModified);
}

// A calibrator chosen from the list (moved to the top of the instrument's four) is a change to
// send; opening the calibrators' editor afterwards and leaving it with OK but no edit of its own
// must not drop that change: the page still asks to save it and sends the new order.
TEST(CalibratePage, AnEditorLeftUnchangedKeepsAnEarlierCalibratorChange) {
  Connected c;
  auto page = OpenPage();
  const CString second = page->m_calibratorInfo.m_calibrators[1].name;
  page->m_comboCalibrator->setCurrentIndex(2);
  page->OnSelChangeCalibrator();
  ASSERT_TRUE(page->m_bCalibratorsModified);
  ASSERT_EQ(page->m_calibratorInfo.m_calibrators[0].name, second);
  QTimer::singleShot(0, page.get(), [] {
    if (auto* editor = dynamic_cast<CCalibratorsDlg*>(QApplication::activeModalWidget())) editor->accept();
  });
  page->OnEditCalibrators();
  EXPECT_TRUE(page->m_bCalibratorsModified);
}

// The instrument answers reads of one control with "invalid request".
struct RefuseRead : sim::Behaviour {
  uint32_t tag;
  explicit RefuseRead(uint32_t t) : tag(t) {}
  std::optional<sim::Answer> Handle(std::span<const uint8_t> req, sim::LinkKind, sim::ModelState&) override {
    uint32_t t = 0;
    if (req.size() < 7 || req[0] != 0x9F) return std::nullopt;
    std::memcpy(&t, req.data() + 3, 4);
    if (t != tag) return std::nullopt;
    return sim::Answer{{sim::Bytes{4, 0, 0, 0}, sim::Bytes{0x02, 0x00, 0xFF, 0xFF}}};
  }
};

// Once the new sensitivity is in the instrument, a calibration time that cannot be read is
// said, not passed over: the calibration is in effect but not in the history.
TEST(CalibratePage, ACalibrationThatCannotBeLoggedSaysSo) {
  Connected c;
  c.cal->SetSteadyLevel(114.0);
  c.inst.model.AddBehaviour(std::make_shared<RefuseRead>(Tag("CA02")));
  auto page = OpenPage();
  c.inst.dialogs.AnswerText("Place the", platform::IDOK);
  ProgressUser user(*page, true);
  page->OnCalibrate();
  EXPECT_EQ(user.texts, std::vector<QString>{"-26.02"});
  EXPECT_TRUE(c.inst.dialogs.MessageTexts().contains(
      "The new sensitivity was written to the instrument, but the calibration could not be recorded in the "
      "calibration history."))
      << c.inst.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_TRUE(ReadAll(GetCalHistoryLogPath(true)).empty());
}

// Older firmware calibrates on C weighting and the fast detector: when the second switch is
// refused, the weighting already switched goes back and the user is told.
TEST(CalibratePage, OldFirmwareSwitchesBackWhenASwitchFails) {
  Connected c;
  c.inst.facade->m_fFirmwareVersion = 1.4f;
  ASSERT_TRUE(c.inst.facade->SetRmsWeighting(1, FALSE));  // A
  c.inst.model.RefuseControl(Tag("DW01"));
  c.inst.model.ClearRequests();
  auto page = OpenPage();
  c.inst.dialogs.AnswerText("There is unsaved data", platform::IDOK);
  page->OnCalibrate();
  std::vector<uint32_t> weightings;
  for (const sim::Bytes& req : c.inst.model.requests()) {
    uint32_t tag = 0, value = 0;
    if (req.size() < 15 || req[0] != 0x1F) continue;
    std::memcpy(&tag, req.data() + 7, 4);
    std::memcpy(&value, req.data() + 11, 4);
    // A write is tried up to three times: the same value again is not a change.
    if (tag == Tag("FW01") && (weightings.empty() || weightings.back() != value)) weightings.push_back(value);
  }
  EXPECT_EQ(weightings, (std::vector<uint32_t>{1, 0}));  // C, then A again
  EXPECT_TRUE(c.inst.dialogs.MessageTexts().contains(
      "The calibration failed.\nCheck the battery and the connection and try again."));
  EXPECT_FALSE(c.inst.dialogs.MessageTexts().filter("Place the").size());
  EXPECT_EQ(c.cal->Readings(), 0);
}

// The line drops when the new factor is written (the instrument never takes it), while on.
struct DropFactorWrite : sim::Behaviour {
  std::atomic<bool> on{false};
  std::optional<sim::Answer> Handle(std::span<const uint8_t> req, sim::LinkKind, sim::ModelState&) override {
    uint32_t tag = 0;
    if (!on || req.size() < 15 || req[0] != 0x1F) return std::nullopt;
    std::memcpy(&tag, req.data() + 7, 4);
    if (tag != Tag("CA01") && tag != Tag("CA03")) return std::nullopt;
    return sim::Answer{{}, true};
  }
};

// The user stops the calibration while it waits for a steady level, says Cancel to the result,
// or the new factor never reaches the instrument: the instrument, the page and the log keep the
// old sensitivity, older firmware is switched back to its own weighting, and the next
// calibration works.
TEST(CalibratePage, CancelOrAFailedWriteKeepsTheOldSensitivity) {
  enum Step { kAbortWhileWaiting, kCancelTheResult, kWriteFails };
  for (Step step : {kAbortWhileWaiting, kCancelTheResult, kWriteFails}) {
    SCOPED_TRACE(step);
    Connected c;
    c.cal->SetPreampCode(1);
    c.inst.facade->m_fFirmwareVersion = 1.4f;  // calibrates on C weighting and the fast detector
    ASSERT_TRUE(c.inst.facade->SetRmsWeighting(1, FALSE));  // A
    const sim::Bytes weighting = c.inst.model.Control(Tag("FW01"), 0);
    auto drop = std::make_shared<DropFactorWrite>();
    drop->on = step == kWriteFails;
    c.inst.model.AddBehaviour(drop);
    // 0.5 dB low; while the user aborts, a level that keeps rising.
    c.cal->SetLevelSource(
        [step](int n) { return std::optional<double>(113.5 + (step == kAbortWhileWaiting ? 0.1 * n : 0)); });
    auto page = OpenPage();  // 114-dB calibrator, -26.02 dB re 1 V/Pa
    // The user presses Abort between two readings, a few readings into the wait.
    page->m_pause = [&](int) {
      if (step == kAbortWhileWaiting && page->m_pStatusDlg && c.cal->Readings() >= 5)
        page->m_pStatusDlg->m_nResult = 2;
    };
    c.inst.dialogs.AnswerText("There is unsaved data", platform::IDOK);
    c.inst.dialogs.AnswerText("Place the", platform::IDOK);
    {
      ProgressUser user(*page, step != kCancelTheResult);
      page->OnCalibrate();
      if (step == kAbortWhileWaiting) EXPECT_EQ(user.texts, std::vector<QString>{"The calibration was stopped."});
      else EXPECT_EQ(user.texts, std::vector<QString>{"-26.52"});
    }
    EXPECT_NEAR(Factor(c.inst.model), 20.f, 1e-6f);
    EXPECT_EQ(page->m_editSensitivity->text(), "-26.02");
    EXPECT_NEAR(page->m_calibratorInfo.m_fSensitivity, -20.0 * std::log10(20.0), 1e-4);
    EXPECT_EQ(c.inst.model.Control(Tag("FW01"), 0), weighting);
    EXPECT_TRUE(ReadAll(GetCalHistoryLogPath(true)).empty());
    EXPECT_EQ(c.inst.dialogs.MessageTexts().contains(
                  "The calibration failed.\nCheck the battery and the connection and try again."),
              step == kWriteFails);

    drop->on = false;
    c.inst.dialogs.Clear();
    c.inst.dialogs.AnswerText("There is unsaved data", platform::IDOK);
    c.inst.dialogs.AnswerText("Place the", platform::IDOK);
    page->m_pause = [](int) {};
    c.cal->SetSteadyLevel(113.5);
    ProgressUser again(*page, true);
    page->OnCalibrate();
    EXPECT_EQ(again.texts, std::vector<QString>{"-26.52"});
    EXPECT_EQ(page->m_editSensitivity->text(), "-26.52");
    EXPECT_NEAR(Factor(c.inst.model), 20.0 * std::pow(10.0, 0.5 / 20.0), 1e-3);
    EXPECT_NE(ReadAll(GetCalHistoryLogPath(true)).find(",-26.52 dB,"), std::string::npos);
  }
}

// The result window may wait a long time for the user, and the page pauses between readings:
// meanwhile the program sleeps in the event loop until an event comes, rather than looking
// again every few milliseconds. The user answers once the wait has gone to sleep (or, when it
// never does, after 50 of the user's ticks, so that the test ends either way).
TEST(CalibratePage, TheWaitForTheUserAndThePausesSleepInTheEventLoop) {
  commtest::App();
  int slept = 0;
  const QMetaObject::Connection counting = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&slept] { ++slept; });
  PumpedPause(20);
  EXPECT_GT(slept, 0) << "the pause never let the event loop sleep";

  Connected c;
  c.cal->SetPreampCode(1);
  auto page = OpenPage();
  // The 94-dB calibrator, as the simulator's source plays it.
  page->m_comboCalibrator->setCurrentIndex(2);
  page->OnSelChangeCalibrator();
  c.inst.dialogs.AnswerText("Save changes to the instrument?", platform::IDYES);
  c.inst.dialogs.AnswerText("Place the Q47's microphone", platform::IDOK);
  bool offered = false;
  int ticks = 0, sleptWhileOffered = -1;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    CCalibrationStatusDlg* dlg = page->m_pStatusDlg;
    if (!dlg || dlg->m_nResult != -1 || !dlg->m_btnYes->isEnabled() || !dlg->m_btnYes->isVisible()) return;
    if (!offered) {
      offered = true;
      slept = 0;
      return;
    }
    if (slept == 0 && ++ticks < 50) return;
    sleptWhileOffered = slept;
    dlg->m_nResult = 1;
  });
  user.start(10);
  page->OnCalibrate();
  QObject::disconnect(counting);
  ASSERT_TRUE(offered) << c.inst.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_GT(sleptWhileOffered, 0) << "the wait for the answer never let the event loop sleep";
  EXPECT_EQ(page->m_editSensitivity->text(), "-26.02");
}

// ---------------------------------------------------------------- the check

struct CheckRun {
  Connected c;
  std::unique_ptr<CCalibrationEACheckDlg> dlg;
  CheckRun() { dlg = std::make_unique<CCalibrationEACheckDlg>(c.inst.facade.get()); }
};

TEST(CalibrationCheck, CompleteCheckSavedAndLogged) {
  CheckRun r;
  r.c.cal->SetPreampCode(4);
  r.c.cal->SetCheckPolls({{93.5, 2}, {94.2, 0}, {94.2, -1}});
  r.c.inst.dialogs.AnswerText("Save 94.20 dB as Standard Cal. Level?", platform::IDYES);
  r.dlg->RunCheck();
  EXPECT_EQ(r.dlg->StatusText(), "Calibration check succeeded.");
  EXPECT_EQ(r.dlg->m_level->text(), "94.20 dB");
  EXPECT_EQ(r.dlg->m_stability->text(), "-1");
  EXPECT_EQ(r.c.CheckOps(), (std::vector<uint32_t>{267, 269, 271, 270, 268}));
  EXPECT_NEAR(r.c.cal->StandardCheckLevel(), 94.2, 1e-9);
  EXPECT_EQ(r.dlg->m_btnCancel->text(), "Close");
  const std::string log = ReadAll(GetCalHistoryLogPath(true));
  EXPECT_NE(log.find("EACHECK,4700123,918C40,94.20 dB,94.20 dB,"), std::string::npos) << log;
}

TEST(CalibrationCheck, NotSavedAsStandardStillStoresAndEnds) {
  CheckRun r;
  r.c.inst.dialogs.AnswerText("as Standard Cal. Level?", platform::IDNO);
  r.dlg->RunCheck();
  EXPECT_EQ(r.c.CheckOps(), (std::vector<uint32_t>{267, 269, 270, 268}));
  const auto& asked = r.c.inst.dialogs.Asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().type & 0x100u, 0x100u);  // No is the default answer
}

TEST(CalibrationCheck, CancelEndsTheCheckWith268) {
  CheckRun r;
  r.c.cal->SetCheckPolls({{94.0, 0}});
  QTimer::singleShot(300, r.dlg.get(), [&] { r.dlg->m_btnCancel->click(); });
  r.dlg->RunCheck();
  EXPECT_EQ(r.dlg->StatusText(), "Operation canceled.");
  EXPECT_EQ(r.c.CheckOps(), (std::vector<uint32_t>{267, 269, 268}));
}

TEST(CalibrationCheck, EndsAtTheLinksTimeLimitWhetherPollsAnswerOrFail) {
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    CheckRun r;
    r.c.cal->SetCheckPolls({{94.0, 0}});
    r.c.cal->SetCheckPollsFail(failing);
    double now = 0;
    r.dlg->m_clock = [&now] { return now += 1.0; };
    r.dlg->RunCheck();
    EXPECT_EQ(r.dlg->StatusText(), "Calibration check failed.");
    EXPECT_GT(now, 30.0);  // a network link: 30 s
    EXPECT_LT(now, 40.0);
    r.c.cal->SetCheckPollsFail(false);
    EXPECT_EQ(r.c.CheckOps().back(), 268u);
  }
}

TEST(CalibrationCheck, PreamplifierThatDoesNotAnswerSendsNoEnd) {
  CheckRun r;
  r.c.cal->SetPreampAnswers(false);
  r.dlg->RunCheck();
  EXPECT_TRUE(r.c.inst.dialogs.MessageTexts().contains(
      "Unable to communicate with the preamplifier.\nPlease check all connections and try again."));
  EXPECT_EQ(r.c.CheckOps(), std::vector<uint32_t>{267});
}

// ---------------------------------------------------------------- sensitivity

TEST(MicSensitivity, ChangedSensitivityIsWrittenAsFactorAndLogged) {
  Connected c;
  c.cal->SetPreampCode(1);
  c.cal->SetCalibrationTime(1700000100);
  SetFactor(c.inst.model, 25.f);  // 40 mV/Pa
  CMicSensitivityDlg dlg;
  ASSERT_TRUE(dlg.ReadFromInstrument(c.inst.facade.get()));
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.m_group->title(), "Preamp: KLPQ47");
  EXPECT_FLOAT_EQ(dlg.m_fSensitivity, 40.f);
  EXPECT_TRUE(dlg.m_editSensitivity->isEnabled());
  dlg.m_editSensitivity->SetFloat(50.f);
  dlg.OnUpload();
  EXPECT_NEAR(Factor(c.inst.model), 20.f, 1e-4f);  // 'CA03', kept as 'CA01'
  EXPECT_FALSE(c.inst.model.Control(Tag("CA03"), 0).empty());
  EXPECT_EQ(ReadAll(GetCalHistoryLogPath(true)),
            "4700123,KLPQ47,--- dB,-26.02 dB," + platform::ToUtf8(callog::DateText(1700000100)) + "\r\n");
  EXPECT_TRUE(c.inst.dialogs.MessageTexts().contains("Sensitivity data has been successfully written to the instrument."));
  // Unchanged: only the microphone controls.
  c.inst.model.ClearRequests();
  CMicSensitivityDlg again;
  ASSERT_TRUE(again.ReadFromInstrument(c.inst.facade.get()));
  again.OnInitDialog();
  again.OnUpload();
  EXPECT_EQ(ReadAll(GetCalHistoryLogPath(true)).size(),
            ("4700123,KLPQ47,--- dB,-26.02 dB," + platform::ToUtf8(callog::DateText(1700000100)) + "\r\n").size());
}

// Choosing a microphone takes over its name, nominal value and noise floor; the sensitivity
// the user typed is this microphone's own and is neither shown back nor uploaded as the old one.
TEST(MicSensitivity, ChoosingAMicrophoneKeepsTheTypedSensitivity) {
  Connected c;
  c.cal->SetPreampCode(1);
  SetFactor(c.inst.model, 25.f);  // 40 mV/Pa
  CMicSensitivityDlg dlg;
  ASSERT_TRUE(dlg.ReadFromInstrument(c.inst.facade.get()));
  dlg.OnInitDialog();
  dlg.m_editSensitivity->SetFloat(50.f);
  dlg.m_editNominal->SetFloat(12.f);
  dlg.m_comboType->setCurrentIndex(0);
  emit dlg.m_comboType->activated(0);
  ASSERT_EQ(dlg.m_comboType->currentText(), dlg.m_comboType->itemText(0));
  EXPECT_NE(dlg.m_editNominal->GetFloat(), 12.f);  // the entry's nominal value
  EXPECT_FLOAT_EQ(dlg.m_editSensitivity->GetFloat(), 50.f);
  dlg.OnUpload();
  EXPECT_NEAR(Factor(c.inst.model), 1000.f / 50.f, 1e-4f);
}

TEST(MicSensitivity, PreamplifierCodes) {
  Connected c("Vyx", "VX00042");
  c.cal->SetPreampCode(7);
  CMicSensitivityDlg seven;
  ASSERT_TRUE(seven.ReadFromInstrument(c.inst.facade.get()));
  EXPECT_EQ(seven.m_nPreampCode, 3);
  c.cal->SetPreampCode(2);
  CMicSensitivityDlg two;
  ASSERT_TRUE(two.ReadFromInstrument(c.inst.facade.get()));
  two.OnInitDialog();
  EXPECT_FALSE(two.m_editNominal->isEnabled());
  EXPECT_EQ(two.m_comboType->count(), 9);
  // Every named entry is taken over, also past the fifth.
  two.OnSelChangeType(6);
  EXPECT_EQ(two.m_strMicrophone, u"Other");
  c.cal->SetPreampCode(-1);
  CMicSensitivityDlg none;
  EXPECT_FALSE(none.ReadFromInstrument(c.inst.facade.get()));
  EXPECT_EQ(c.inst.dialogs.MessageTexts().size(), 2);
  EXPECT_TRUE(c.inst.dialogs.MessageTexts()[0].startsWith("Invalid or unrecognized preamp type '-1'."));
}

// ---------------------------------------------------------------- calibrators, stability, deviations

// Without a connection the windows open silently; the read that needs the link says so once.
TEST(Calibrators, WithoutAConnectionOneMessageAndTheDefaults) {
  commtest::App();
  commtest::Instrument idle(Link::kNetwork);  // never connected
  CCalibrationStatusDlg progress(idle.facade.get());
  CCalibratorInfo info(idle.facade.get());
  EXPECT_TRUE(idle.dialogs.MessageTexts().isEmpty());
  info.m_fCalibratorLevel = 94.f;
  EXPECT_TRUE(info.ReadFromInstrument());
  EXPECT_EQ(idle.dialogs.MessageTexts(), QStringList{"Not Connected, will load the default setup values"});
  EXPECT_FLOAT_EQ(info.m_fCalibratorLevel, 114.f);
}

TEST(Calibrators, LimitsAndARefusedRowChangesNothing) {
  struct Row {
    const char* level;
    const char* frequency;
    bool accepted;
  } rows[] = {{"200", "2000", true},    {"200.01", "1000", false}, {"94", "2000.01", false},
              // What cannot be read is refused, never stored as 0.
              {"abc", "1000", false},    {"94", "1k", false},       {"114,00", "1000", false}};
  commtest::App();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    platform::ScriptedDialogServices dialogs;
    platform::DialogServicesInstall install(&dialogs);
    CCalibrator cals[4];
    CCalibratorsDlg dlg;
    dlg.m_pCalibrators = cals;
    dlg.OnInitDialog();
    dlg.m_pGrid->SetItemText(1, 2, "250");  // a valid change before the row under test
    dlg.m_pGrid->SetItemText(3, 1, r.level);
    dlg.m_pGrid->SetItemText(3, 2, r.frequency);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, r.accepted);
    EXPECT_EQ(dlg.m_bChanged == TRUE, r.accepted);
    EXPECT_FLOAT_EQ(cals[0].frequency, r.accepted ? 250.f : 1000.f);
  }
}

// Typed from the keyboard: Enter ends a cell's edit and Escape takes a cell's typing back, both
// leaving the window open; with no edit running Enter is OK (the typed level is stored) and
// Escape is Cancel (nothing is).
// The Calibrators window over a table whose first calibrator gives 114 dB at 1 kHz, its
// messages going to scripted dialogs.
struct OneCalibratorWindow {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  CCalibrator cals[4];
  CCalibratorsDlg dlg;
  OneCalibratorWindow() {
    cals[0].level = 114.f;
    cals[0].frequency = 1000.f;
    dlg.m_pCalibrators = cals;
    dlg.OnInitDialog();
  }
};

TEST(Calibrators, EnterAndEscapeEndTheCellEditBeforeTheyEndTheWindow) {
  commtest::App();
  struct Row {
    Qt::Key last;
    QDialog::DialogCode result;
    float stored;
  } rows[] = {{Qt::Key_Return, QDialog::Accepted, 94.f}, {Qt::Key_Escape, QDialog::Rejected, 114.f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.last == Qt::Key_Return ? "Enter" : "Escape");
    OneCalibratorWindow window;
    CCalibratorsDlg& dlg = window.dlg;
    const CCalibrator* cals = window.cals;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    CGridCtrl* grid = dlg.m_pGrid;
    grid->setFocus();
    grid->SetFocusCell(CCellID(1, 1));
    QTest::keyClicks(grid, "9");  // a character starts the edit
    ASSERT_NE(QApplication::focusWidget(), grid) << "no editor opened";
    QTest::keyClicks(QApplication::focusWidget(), "4");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible()) << "Enter in the cell closed the window";
    EXPECT_EQ(grid->GetItemText(1, 1), "94");
    grid->setFocus();
    grid->SetFocusCell(CCellID(1, 2));
    QTest::keyClicks(grid, "5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible()) << "Escape in the cell closed the window";
    EXPECT_EQ(grid->GetItemText(1, 2), "1000.00");
    grid->setFocus();
    QTest::keyClick(grid, r.last);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), r.result);
    EXPECT_FLOAT_EQ(cals[0].level, r.stored);
    EXPECT_FLOAT_EQ(cals[0].frequency, 1000.f);
  }
}

// The German user's decimal comma: the grid and the Calibrate page's level show it and read it;
// a point is refused like any text that is no number, and stores nothing.
class GermanNumbers {
 public:
  GermanNumbers() : m_keep(std::setlocale(LC_ALL, nullptr)) {
    m_available = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanNumbers() { std::setlocale(LC_ALL, m_keep.c_str()); }
  bool Available() const { return m_available; }

 private:
  std::string m_keep;
  bool m_available = false;
};

TEST(Calibrators, GermanUserReadsAndTypesTheDecimalComma) {
  commtest::App();
  GermanNumbers german;
  if (!german.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  struct Row {
    const char* level;
    bool accepted;
    float stored;
  } rows[] = {{nullptr, true, 114.f}, {"94,5", true, 94.5f}, {"94.5", false, 114.f}, {"abc", false, 114.f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level ? r.level : "untouched");
    OneCalibratorWindow window;
    CCalibratorsDlg& dlg = window.dlg;
    const CCalibrator* cals = window.cals;
    EXPECT_EQ(dlg.m_pGrid->GetItemText(1, 1), "114,00");
    EXPECT_EQ(dlg.m_pGrid->GetItemText(1, 2), "1000,00");
    if (r.level) dlg.m_pGrid->SetItemText(1, 1, r.level);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, r.accepted);
    EXPECT_EQ(dlg.m_bChanged == TRUE, r.accepted && r.level != nullptr);
    EXPECT_FLOAT_EQ(cals[0].level, r.stored);
    EXPECT_FLOAT_EQ(cals[0].frequency, 1000.f);
    EXPECT_EQ(window.dialogs.MessageTexts(),
              r.accepted ? QStringList() : QStringList{"Level must be between 0,00 and 200,00"});
  }
}

TEST(CalibratePage, GermanUserTypesTheDirectLevelWithTheDecimalComma) {
  Connected c;
  auto page = OpenPage();
  GermanNumbers german;
  if (!german.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  page->m_comboCalibrator->setCurrentIndex(0);
  page->OnSelChangeCalibrator();
  // The first calibrator's 114 dB, as the simulator keeps it.
  EXPECT_FLOAT_EQ(page->m_fCalibratorLevel, 114.f);
  EXPECT_EQ(page->m_editCalibratorLevel->text(), "114,00");
  page->m_editCalibratorLevel->setText("94,5");
  emit page->m_editCalibratorLevel->editingFinished();
  EXPECT_FLOAT_EQ(page->m_fCalibratorLevel, 94.5f);
  EXPECT_EQ(page->m_editCalibratorLevel->text(), "94,50");
  page->m_editCalibratorLevel->setText("93.5");
  emit page->m_editCalibratorLevel->editingFinished();
  EXPECT_FLOAT_EQ(page->m_fCalibratorLevel, 94.5f);
  EXPECT_EQ(page->m_editCalibratorLevel->text(), "94,50");
  EXPECT_TRUE(c.inst.dialogs.MessageTexts().contains("Level must be between 0,00 and 200,00"));
}

TEST(LevelStability, SteadyOnlyAfterNineQuietReadings) {
  LevelStability s;
  s.Evaluate(-99.f);
  int steadyAt = -1;
  for (int i = 1; i <= 12 && steadyAt < 0; ++i)
    if (s.Evaluate(94.0f)) steadyAt = i;
  EXPECT_EQ(steadyAt, 9);
  LevelStability rising;
  rising.Evaluate(-99.f);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(rising.Evaluate(94.0f + 0.1f * static_cast<float>(i))) << i;
}

TEST(CalibrationEntries, DeviationsPerArray) {
  CCalibrationEntryMap map;
  const char* lines[] = {
      "00042,KLPVyx1,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12",
      "00042,KLPVyx1,--- dB,-25.50 dB,Tue 06 Feb 2024 10:11:12",
      "EACHECK,00042,KLPVyx1,94.00 dB,93.75 dB,Wed 07 Feb 2024 10:11:12",
      "EACHECK,00042,KLPVyx1,--- dB,93.75 dB,Thu 08 Feb 2024 10:11:12",
      "00043,KLPVyx1,--- dB,-27.00 dB,Mon 05 Feb 2024 10:11:12",
  };
  for (const char* l : lines) {
    CCalibrationEntry e(u',');
    ASSERT_TRUE(e.ParseLine(platform::FromUtf8(l)));
    map.AddEntry(CCalibrationEntryMap::KeyOf(e), e);
  }
  ASSERT_EQ(map.Keys(), (std::vector<CString>{u"KLPVyx1 00042", u"KLPVyx1 00043"}));
  CCalibrationEntryArray* a = map.Lookup(u"KLPVyx1 00042");
  a->ComputeDeviations();
  EXPECT_FLOAT_EQ(a->GetAt(0)->deviation, 0.f);
  EXPECT_FLOAT_EQ(a->GetAt(1)->deviation, 0.5f);
  EXPECT_FLOAT_EQ(a->GetAt(2)->deviation, -0.25f);
  // No standard level: no deviation, not the level less 0.
  EXPECT_TRUE(std::isnan(a->GetAt(3)->deviation)) << a->GetAt(3)->deviation;
  EXPECT_EQ(a->GetAt(2)->GetKindText(), u"Cal. Check");
  map.RemoveAllEntries();
  EXPECT_EQ(map.GetCount(), 0);
}

}  // namespace

namespace {

TEST(CalibrationLog, VyxLogNamesCalibrationsByVyxPreampsAndChecksByQ47Ones) {
  std::vector<uint8_t> history(callog::kHistoryBlockSize, 0), check(callog::kCheckBlockSize, 0);
  auto put = [](std::vector<uint8_t>& b, size_t off, uint32_t preamp, int32_t time, float value) {
    std::memcpy(b.data() + off, &preamp, 4);
    std::memcpy(b.data() + off + 4, &time, 4);
    std::memcpy(b.data() + off + 8, &value, 4);
  };
  put(history, (1 * 11 + 0) * 160, 1, 1700000000, 20.f);
  put(check, 0, 1, 1700000000, 94.f);
  const std::vector<CString> cal = callog::HistoryLines(42, u"Vyx", history.data(), u',');
  const std::vector<CString> chk = callog::CheckLines(42, check.data(), u',');
  ASSERT_EQ(cal.size(), 1u);
  ASSERT_EQ(chk.size(), 1u);
  EXPECT_EQ(platform::ToUtf8(cal[0]).substr(0, 36), "00042,KLPVyx1,--- dB,-26.02 dB,Tue 1");
  EXPECT_EQ(platform::ToUtf8(chk[0]).substr(0, 40), "EACHECK,00042,KLPQ47,--- dB,94.00 dB,Tue");
}

}  // namespace
