// The Preferences page and its General and System sub-pages against the simulator through the
// real server, with scripted answers: choosing, saving and uploading preference sets under
// the link-safety rules; the sub-pages' lists, flags and the firmware-upgrade gate.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "controls/validated_edit.h"
#include "exchange_test_support.h"
#include "config/config_settings.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/preferences/pref_communications_page.h"
#include "instmgr/preferences/pref_displays_page.h"
#include "instmgr/preferences/pref_general_page.h"
#include "instmgr/preferences/pref_logic_io_page.h"
#include "controls/chart_window.h"
#include "instmgr/preferences/pref_power_lock_page.h"
#include "instmgr/preferences/pref_ref_spectra_page.h"
#include "instmgr/preferences/pref_system_page.h"
#include "instmgr/preferences/preferences_page.h"
#include "platform/ui/window_roles_qt.h"

namespace {

using namespace configtest;

// These hold the opening words of each message. Tests match them with startsWith or filter, script
// answers by them, or append the rest of the text where the whole message must be exact.
const char kBaudQuestion[] = "Warning: The baud rate stored in the saved preference does not match";
const char kStopQuestion[] = "Warning: A Stop and/or a Reset may be required.";
const char kPortModes[] = "The stored preferences connection type differs from the current connection type.";
const char kMaskWarning[] = "WARNING: The Masked Options flag";

// Fixture with a container holding three sets: "<default>" under id 0, "<Instrument Settings>"
// under id 1 and the user's "Site" under id 2. Tests refer to sets by these ids. A dialog without
// a scripted answer counts as declined, so a refusal needs no set-up.
class PreferencesPageTest : public ExchangeTest {
 protected:
  // Call this first in a test, because the container does not exist before it. The prepare
  // callback is handed on to Start, for simulator settings that must be in place when the
  // connection is made.
  void Open(Link link, const char16_t* model = u"Q47", float firmware = 2.2f,
            const std::function<void(sim::InstrumentModel&)>& prepare = {}) {
    Start(link, model, firmware, prepare);
    // The status array is global and outlives a test. A running bit left by one test would make
    // the next one ask the stop question.
    g_InstrumentStatus[2] = 0;
    container = std::make_unique<PreferencesContainer>(ctx.family, dir, dir / "old");
    // A stored set the user saved earlier, with its own baud rate and logic input.
    auto* stored = new CConfigPreferences;
    stored->Name = u"Site";
    // NextId stands at 2 after the two standard sets, so this set gets id 2, the number the tests
    // pass to Choose and FindById.
    stored->Id = container->Array().NextId++;
    // Both values differ from the working record's, so choosing this set has something to ask
    // about: the baud rate over a serial link, the logic input while the instrument runs.
    stored->BaudRate = 1;
    stored->LogicIn = 2;
    stored->RS232Mode = 1;
    container->Array().Add(stored);
    // Upload and CheckConnection need a communication manager in the record; with a null one
    // CheckConnection answers false.
    container->Working().CommMngr = in->facade.get();
  }
  void TearDown() override {
    // The container goes first because its working record holds a raw pointer to the facade
    // reached through the base fixture.
    container.reset();
    g_InstrumentStatus[2] = 0;
    ExchangeTest::TearDown();
  }
  std::unique_ptr<PreferencesContainer> container;
};

TEST_F(PreferencesPageTest, DefaultTakesTheInstrumentsOwnMaskAndOverTheNetworkNoPortModeChanges) {
  Open(Link::kNetwork);
  // Over serial, a set with RS232Mode 0 is turned to 1 and announced with the kPortModes message,
  // as the next test shows. Over the network the 0 must survive and no such message may appear.
  container->Working().RS232Mode = 0;
  container->Choose(0, {});
  const CConfigPreferences& w = container->Working();
  EXPECT_EQ(container->CurrentId(), 0);
  EXPECT_EQ(w.OptionMask, 1) << "the system block's option mask, without the user mask";
  EXPECT_EQ(w.Modified, 1);
  EXPECT_EQ(w.RS232Mode, 0);
  for (const QString& m : Messages()) EXPECT_FALSE(m.startsWith(kPortModes)) << m.toStdString();
}

TEST_F(PreferencesPageTest, OverSerialAnotherBaudRateAsksFirstAndDecliningKeepsTheSelection) {
  Open(Link::kSerial);
  const int32_t before = container->CurrentId();
  // No answer is scripted, so the baud question counts as declined and neither the selection nor
  // the working record may move.
  container->Choose(2, {});
  ASSERT_FALSE(Messages().isEmpty());
  EXPECT_TRUE(Messages()[0].startsWith(kBaudQuestion));
  EXPECT_EQ(container->CurrentId(), before);
  // A freshly constructed record supplies the expected baud rate, so the check holds whatever the
  // class default is.
  EXPECT_EQ(container->Working().BaudRate, CConfigPreferences().BaudRate);

  // Accepted: the port modes are made those of the serial link in use.
  Dialogs().Clear();
  // Answers are looked up by the text of the question, so this Yes applies to the baud question
  // and to no differently worded one.
  Dialogs().AnswerText(kBaudQuestion, platform::IDYES);
  auto* stored = static_cast<CConfigPreferences*>(container->Array().FindById(2));
  // RS-232 off and modem on would cut the serial link in use. Choosing the set must turn the pair
  // from 0/1 into 1/0 in the working record and switch the host port on.
  stored->RS232Mode = 0;
  stored->ModemMode = 1;
  container->Choose(2, {});
  EXPECT_EQ(container->CurrentId(), 2);
  const CConfigPreferences& w = container->Working();
  EXPECT_EQ(w.RS232Mode, 1);
  EXPECT_EQ(w.ModemMode, 0);
  EXPECT_EQ(w.USBHostPortOnOff, 1);
  EXPECT_TRUE(Messages().contains(QString(kPortModes) + "\nUpload Preferences will ignore this change.\n"));
}

TEST_F(PreferencesPageTest, WhileRunningALogicChangeAsksAndDecliningRestoresSelectionAndMask) {
  Open(Link::kNetwork);
  // Bit 0x1 of this status word marks the instrument as running, which is what brings up the stop
  // question. The network link keeps the baud question out of the way although the stored rate
  // differs.
  g_InstrumentStatus[2] = 0x1;
  auto* stored = static_cast<CConfigPreferences*>(container->Array().FindById(2));
  // The mask 0x77 differs from the instrument's own mask of 1. If declining left a mask taken from
  // the instrument in the stored set, the comparison below would show it.
  stored->OptionMask = 0x77;
  container->Choose(2, {});
  ASSERT_TRUE(Messages().contains(QString(kStopQuestion) + "\nDo you wish to continue?"));
  EXPECT_EQ(container->CurrentId(), 1);
  EXPECT_EQ(stored->OptionMask, 0x77);
  EXPECT_EQ(container->Working().LogicIn, 0);

  // With Yes the same choice goes through: LogicIn becomes 2 and a stop is flagged, but no reset,
  // since a logic input change does not call for one.
  Dialogs().AnswerText(kStopQuestion, platform::IDYES);
  container->Choose(2, {});
  EXPECT_EQ(container->CurrentId(), 2);
  EXPECT_EQ(container->Working().LogicIn, 2);
  EXPECT_EQ(container->Working().StopRequired, 1);
  EXPECT_EQ(container->Working().ResetRequired, 0);
}

// Choosing "<Instrument Settings>" reads the instrument; a read that fails leaves the stored
// record as it was and never stores the set that was being edited under its name.
TEST_F(PreferencesPageTest, AFailedReadOfTheInstrumentsSetKeepsTheStoredOne) {
  Open(Link::kNetwork);
  container->Choose(2, {});
  ASSERT_EQ(container->Working().LogicIn, 2);
  // Start from 0, so that the check at the end shows that the failed read did not mark the set as
  // modified.
  container->Working().Modified = 0;
  auto* instrument = static_cast<CConfigPreferences*>(container->Array().FindById(1));
  // This value is put in the stored record alone. Finding 1357 in the working record afterwards
  // proves it was refilled from that record and not left over from "Site".
  instrument->LockCombination = 1357;
  Dialogs().Clear();
  // The wait is cancelled at its first poll, which makes the read of the instrument fail.
  wait.cancelAtPoll = 1;
  container->Choose(1, {});
  // Comparing the whole list also proves that this was the one message shown.
  EXPECT_EQ(Messages(), QStringList{"The preferences could not be read from the instrument."});
  // The selection moves to the instrument's set even though the read failed, so the working record
  // must follow it. Otherwise the values of "Site", such as LogicIn 2, would be shown and later
  // saved under the wrong name.
  EXPECT_EQ(container->CurrentId(), 1);
  EXPECT_EQ(instrument->Name, u"<Instrument Settings>");
  EXPECT_EQ(instrument->LogicIn, 0);
  EXPECT_EQ(instrument->LockCombination, 1357);
  EXPECT_EQ(container->Working().LogicIn, 0) << "the working record shows what is selected";
  EXPECT_EQ(container->Working().LockCombination, 1357);
  EXPECT_EQ(container->Working().Modified, 0);
}

TEST_F(PreferencesPageTest, BothMaskDifferencesGiveOneWarning) {
  Open(Link::kNetwork);
  auto* stored = static_cast<CConfigPreferences*>(container->Array().FindById(2));
  // The result, 0x8001, differs both from the installed mask of 1 and from a user mask of all
  // ones. Two comparisons therefore find a difference, yet the user must see a single warning.
  stored->OptionMask = 0x1 | 0x8000;  // the instrument's user mask has every bit set
  container->Choose(2, {});
  EXPECT_EQ(Messages().filter(kMaskWarning).size(), 1);
}

TEST_F(PreferencesPageTest, OverwritingMovesTheSetToTheEndUnderItsOldId) {
  Open(Link::kNetwork);
  // A fourth set behind "Site" makes the move visible. The ids run 0, 1, 2, 3 before the save and
  // 0, 1, 3, 2 after it.
  auto* other = new CConfigPreferences;
  other->Name = u"Later";
  other->Id = container->Array().NextId++;
  container->Array().Add(other);
  container->Working().LockMode = 3;
  container->Save(u"Site", false);
  CConfigArray& a = container->Array();
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[3]->Name, u"Site");
  // The id must survive the move, because the current selection is held as an id and not as a
  // position.
  EXPECT_EQ(a[3]->Id, 2);
  EXPECT_EQ(static_cast<CConfigPreferences*>(a[3])->LockMode, 3);
  EXPECT_EQ(container->CurrentId(), 2);
  // FillPreferenceList reports a row, not an id. Here the two differ: "Site" has id 2 but stands
  // in row 3, so mixing them up would fail the last check.
  int selection = -1;
  const auto entries = container->FillPreferenceList(&selection);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, u"<default>");
  EXPECT_EQ(selection, 3);
}

TEST_F(PreferencesPageTest, AnUploadThatWouldCutTheSerialLinkIsRefusedAndSaysWhy) {
  Open(Link::kSerial);
  // Over a serial link, RS232Mode 0 would switch off the very port the upload travels through.
  container->Working().RS232Mode = 0;
  container->Working().Modified = 1;
  // Requests made while connecting are dropped, so any write tag found below can come from the
  // upload alone.
  in->model.ClearRequests();
  EXPECT_FALSE(container->Upload());
  EXPECT_TRUE(Got().WriteTags().empty());
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith("The preferences were not sent: they switch off the connection in use."));
}

TEST_F(PreferencesPageTest, UploadOverTheNetworkReachesTheInstrument) {
  Open(Link::kNetwork);
  container->Working().Modified = 1;
  container->Working().LockCombination = 2468;
  EXPECT_TRUE(container->Upload());
  // The value is read back from the simulator's own block, which proves that it arrived there and
  // was not just kept in the working record.
  EXPECT_EQ(norv::blocks::GetInt(in->model.Block(2), norv::preferences_block::LockCombination), 2468);
}

// Goes through the links one by one. USB and IPSBC pass with every port mode off, RS-232 needs its
// own mode, and modem and TAPI need the modem mode. TCP/IP passes with wireless on and fails with
// just the modem on, and a modem link fails once RS-232 is on beside it.
TEST_F(PreferencesPageTest, ConnectionCheckByLinkAndPortMode) {
  Open(Link::kNetwork);
  CConfigPreferences r;
  r.CommMngr = in->facade.get();
  struct Case {
    enumConnectMode link;
    int rs232, modem, wireless;
    bool ok;
  } cases[] = {{CONNECT_USB, 0, 0, 0, true},   {CONNECT_IPSBC, 0, 0, 0, true},   {CONNECT_RS232, 1, 0, 0, true},
               {CONNECT_RS232, 0, 1, 0, false}, {CONNECT_MODEM, 0, 1, 0, true},   {CONNECT_TAPI, 0, 1, 0, true},
               {CONNECT_TCPIP, 0, 0, 1, true},  {CONNECT_TCPIP, 0, 1, 0, false},  {CONNECT_MODEM, 1, 1, 0, false}};
  for (const Case& c : cases) {
    r.RS232Mode = c.rs232, r.ModemMode = c.modem, r.WirelessMode = c.wireless;
    EXPECT_EQ(PreferencesContainer::CheckConnection(r, c.link), c.ok) << c.link << c.rs232 << c.modem << c.wireless;
  }
  // A record without a communication manager is refused and the pointer is not followed.
  r.CommMngr = nullptr;
  EXPECT_FALSE(PreferencesContainer::CheckConnection(r, CONNECT_USB));
}

TEST_F(PreferencesPageTest, GeneralPageListsAndFlags) {
  Open(Link::kNetwork, u"Vyx", 1.4f);
  CIMPrefPreferencesPage page;
  CConfigPreferences& w = container->Working();
  // The list offers "Off" and "FF:RI", and the second stands for 2. A stored 1 matches neither, so
  // it tests what the page does with a value it cannot show.
  w.RandomCorrection = 1;
  page.SetRecord(&w, nullptr);
  page.Update();
  QStringList corrections;
  for (int k = 0; k < page.CorrectionList()->count(); ++k) corrections << page.CorrectionList()->itemText(k);
  EXPECT_EQ(corrections, (QStringList{"Off", "FF:RI"}));
  EXPECT_EQ(page.CorrectionList()->currentIndex(), -1) << "a stored 1 selects nothing";
  EXPECT_GT(page.LanguageList()->count(), 0);
  // With nothing selected, Collect must leave the field alone. Writing the empty selection back
  // would lose the stored 1 merely because the page was opened.
  page.Collect();
  EXPECT_EQ(w.RandomCorrection, 1) << "and is kept by collect";
  EXPECT_EQ(w.StopRequired, 0);

  // Entries are found by their data, since a row number need not equal the stored value.
  page.JackList()->setCurrentIndex(page.JackList()->findData(2));
  // In Qt, setCurrentIndex does not emit activated, which is reserved for a choice made by the
  // user. The test emits it to run the page's handler.
  emit page.JackList()->activated(page.JackList()->currentIndex());
  EXPECT_EQ(w.JackFunction, 2);
  EXPECT_EQ(w.StopRequired, 1);
  EXPECT_EQ(w.ResetRequired, 0);
  // Row 1 stores the value 2. This change needs a reset, whereas the jack function above needed
  // just a stop, so the order of the two steps keeps the flags apart.
  page.CorrectionList()->setCurrentIndex(1);
  emit page.CorrectionList()->activated(1);
  EXPECT_EQ(w.RandomCorrection, 2);
  EXPECT_EQ(w.ResetRequired, 1);
  EXPECT_EQ(w.ResetMode, 1);
}

TEST_F(PreferencesPageTest, SystemPageHidesTheUsbGroupOnAnOldVyx) {
  Open(Link::kNetwork, u"Vyx", 1.2f);
  CIMPrefSystemPage page;
  page.SetRecord(&container->Working(), nullptr);
  // Qt reports a child widget as invisible until its window is shown. Without this call the check
  // on the USB group would pass for any firmware.
  page.show();
  page.Update();
  EXPECT_FALSE(page.UsbGroup()->isVisible());
  EXPECT_TRUE(page.UpgradeButton()->isEnabled());
}

TEST_F(PreferencesPageTest, SystemPageOptionsAndTextLimit) {
  // The first mask, 3, holds the installed options and the second, 2, the active ones. Bit 0x2 is
  // in both and gives row 0 image 1; bit 0x1 is in the first alone and gives row 1 image 2. The
  // function is static, so it runs before any connection exists.
  const auto rows = CIMPrefSystemPage::OptionRows(u"Q47", 0x2 | 0x1, 0x2, true);
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows[0].text, "1/1 Octave");
  EXPECT_EQ(rows[0].image, 1);   // installed and active
  EXPECT_EQ(rows[1].image, 2);   // installed, not active
  EXPECT_EQ(rows[2].image, 0);   // standard, though not reported
  EXPECT_EQ(rows[3].image, -1);  // not installed
  EXPECT_EQ(CIMPrefSystemPage::OptionRows(u"Vyx SE", 0, 0, false).size(), 5u);

  Open(Link::kNetwork);
  CIMPrefSystemPage page;
  page.SetRecord(&container->Working(), nullptr);
  page.Update();
  // One character over the limit of 30. The refused text must not reach the record, not even
  // shortened; exactly 30 characters are then accepted and set Modified.
  page.TextEdit(0)->setText(QString(31, 'x'));
  // setText does not emit editingFinished, so the test does, as leaving the field would.
  emit page.TextEdit(0)->editingFinished();
  EXPECT_EQ(Messages(), QStringList{"Value must be 30 characters or less"});
  EXPECT_TRUE(container->Working().UserText1.empty());
  page.TextEdit(0)->setText(QString(30, 'x'));
  emit page.TextEdit(0)->editingFinished();
  EXPECT_EQ(container->Working().UserText1.size(), 30u);
  EXPECT_EQ(container->Working().Modified, 1);
}

// The gate has steps in a set order: the instrument must be readable and stopped, then the user is
// warned about unsaved files, and after that the main window is told to start the upgrade.
TEST_F(PreferencesPageTest, UpgradeGate) {
  Open(Link::kNetwork);
  CIMPrefSystemPage page;
  page.SetRecord(&container->Working(), nullptr);
  int asked = 0;
  // Counts the call and returns 1, which lets the upgrade go on.
  page.unsavedWarning = [&](DWORD) { return ++asked, 1; };
  // Plays the main window's part: it counts upgrade requests and accepts the question whether
  // upgrading is possible.
  struct MainWindow : QObject {
    int upgrades = 0;
    void customEvent(QEvent* e) override {
      if (e->type() == platform::RoleMessageEvent::TypeOf(platform::WM_UPGRADE_FIRMWARE)) ++upgrades;
      // Asked before an upgrade starts: the upgrade component is there.
      if (e->type() == platform::RoleMessageEvent::TypeOf(platform::WM_UPGRADE_AVAILABLE)) e->accept();
    }
  } frame;
  platform::RegisterRoleWindow(platform::WindowRole::MainFrame, &frame);

  in->model.SetRunState(sim::InstrumentModel::RunState::kRunning);
  page.OnUpgradeFirmware();
  EXPECT_EQ(Messages(), QStringList{"The instrument must be stopped before you can change firmware or options."});
  // The run check comes before the file warning, so a running instrument must not lead to that
  // question.
  EXPECT_EQ(asked, 0);

  in->model.SetRunState(sim::InstrumentModel::RunState::kStopped);
  page.OnUpgradeFirmware();
  // The upgrade request is posted, not sent, so it reaches the frame when the queue is flushed.
  // The count would still be 0 without this line.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(asked, 1) << "the simulator holds files";
  EXPECT_EQ(frame.upgrades, 1);

  // A status that cannot be read starts nothing.
  Dialogs().Clear();
  in->model.InjectFault(sim::Fault::kDropLine, -1);
  page.OnUpgradeFirmware();
  QCoreApplication::sendPostedEvents();
  // Still 1 from the successful round above. The queue was flushed first, so a request posted by
  // mistake would have been counted.
  EXPECT_EQ(frame.upgrades, 1);
  EXPECT_EQ(Messages().filter("could not be read").size(), 1) << Messages().join("|").toStdString();
  // The registration refers to a local object and has to be taken back before the frame goes out
  // of scope.
  platform::UnregisterRoleWindow(platform::WindowRole::MainFrame, &frame);
}

TEST_F(PreferencesPageTest, CommunicationsKeepsOneLinkAndTheWeatherStationConsistent) {
  Open(Link::kNetwork);
  CConfigPreferences& w = container->Working();
  // Host-port power must be on, or the link lists would be disabled, as the end of this test
  // shows.
  w.RS232Mode = 1, w.USBHostPortOnOff = 1;
  CConfigSettings settings;
  settings.WeatherOption = 2;
  CIMPrefCommunicationsPage page;
  page.SetRecord(&w, nullptr);
  page.SetOptionMask(0x210000 | 0x8000);
  // The weather station belongs to another record, which the page reaches through this callback.
  // The test can thus check that a refused change leaves it alone.
  page.settingsRecord = [&] { return &settings; };
  page.show();
  page.Update();
  EXPECT_TRUE(page.WirelessList()->isEnabled());

  // Wireless on while RS-232 is on: asked, and Yes turns RS-232 off.
  Dialogs().AnswerText("Another communication device is already enabled.", platform::IDYES);
  // The first argument picks the link: false means wireless, true the modem.
  page.OnModemOrWireless(false, 1);
  EXPECT_EQ(w.WirelessMode, 1);
  EXPECT_EQ(w.RS232Mode, 0);
  EXPECT_EQ(g_nLastRs232Mode, 0);

  // RS-232 on beside the Vaisala station: No leaves everything as it was.
  Dialogs().Clear();
  // The question about the other device would get a Yes, but the one about the weather station has
  // no answer and so counts as No. That refusal alone must stop the change before wireless is
  // turned off.
  Dialogs().AnswerText("Another communication device is already enabled.", platform::IDYES);
  page.OnRs232(1);
  EXPECT_EQ(Messages().filter("Viasala is currently enabled.").size(), 1) << Messages().join("|").toStdString();
  EXPECT_EQ(w.RS232Mode, 0);
  EXPECT_EQ(w.WirelessMode, 1);
  EXPECT_EQ(settings.WeatherOption, 2);

  // A baud change over the network asks nothing.
  Dialogs().Clear();
  page.OnBaudRate(1);
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(w.BaudRate, 1);

  // Without host-port power every link list is shown but disabled.
  w.USBHostPortOnOff = 0;
  // The page does not watch the record. It must be updated again before the lists follow the new
  // host-port value.
  page.Update();
  EXPECT_TRUE(page.ModemGroup()->isVisible());
  EXPECT_FALSE(page.ModemList()->isEnabled());
  EXPECT_FALSE(page.Rs232List()->isEnabled());
  EXPECT_FALSE(page.WirelessList()->isEnabled());
}

TEST_F(PreferencesPageTest, BaudChangeOverSerialAsksFirst) {
  Open(Link::kSerial);
  CConfigPreferences& w = container->Working();
  CIMPrefCommunicationsPage page;
  page.SetRecord(&w, nullptr);
  page.Update();
  const int32_t before = w.BaudRate;
  // Picks a rate that differs from the current one whatever the default is; choosing the same rate
  // again would prove nothing.
  page.OnBaudRate(before == 0 ? 1 : 0);
  EXPECT_EQ(Messages().filter("Warning: Changing the baud rate may result in a lost connection.").size(), 1);
  EXPECT_EQ(w.BaudRate, before);
  // After the refusal the list must return to the old rate too, or the page would show a value the
  // record does not hold.
  EXPECT_EQ(SelectedData(page.BaudList()), before);
}

// The dialog writes in two ways: a type goes into the record as soon as it is chosen, while the
// numbers are checked and written when the dialog is accepted.
TEST_F(PreferencesPageTest, SmsNumbersAreLimitedAndWrittenOnOk) {
  Open(Link::kNetwork);
  CConfigPreferences& w = container->Working();
  CSmsOptionsDlg dlg(&w);
  dlg.TypeList(1)->setCurrentIndex(dlg.TypeList(1)->findData(4));
  emit dlg.TypeList(1)->activated(dlg.TypeList(1)->currentIndex());
  EXPECT_EQ(w.SMSOutType[1], 4) << "a type is written at once";
  dlg.NumberEdit(2)->setText(QString(17, '5'));
  dlg.accept();
  // A QDialog starts with the result Rejected, so this value after accept shows that the dialog
  // refused to close with a number that is too long.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(Messages(), QStringList{"Value must be 16 characters or less"});
  EXPECT_NE(w.SMSOutNumber[2].size(), 17u);
  dlg.NumberEdit(2)->setText(QString(16, '5'));
  dlg.accept();
  EXPECT_EQ(w.SMSOutNumber[2], platform::FromUtf8(std::string(16, '5')));
}

TEST_F(PreferencesPageTest, PowerAndLockListsRangesAndUnmatchedValues) {
  Open(Link::kNetwork, u"Vyx", 1.2f);
  CConfigPreferences& w = container->Working();
  // Type 2 is not in the list this model and firmware get, so the page has to show no selection
  // and still keep the value.
  w.BatteryType = 2;
  w.LockMode = 0;
  CIMPrefPowerLockPage page;
  page.SetRecord(&w, nullptr);
  page.show();
  page.Update();
  EXPECT_EQ(page.BatteryList()->count(), 2) << "no Lithium on a Vyx 1.2";
  EXPECT_EQ(page.BatteryList()->currentIndex(), -1) << "a stored 2 selects nothing";
  EXPECT_FALSE(page.VoltageEdit()->isVisible());
  EXPECT_FALSE(page.CodeEdit()->isEnabled());
  QStringList modes;
  for (int k = 0; k < page.LockList()->count(); ++k) modes << page.LockList()->itemText(k);
  EXPECT_EQ(modes, (QStringList{"Unlocked", "Locked with Auto Store", "Locked with Manual Store", "Fully Locked"}));

  // Row and stored value differ here: row 2, "Locked with Manual Store", is LockMode 1. Leaving
  // the unlocked mode also enables the code field.
  page.LockList()->setCurrentIndex(2);
  emit page.LockList()->activated(2);
  EXPECT_EQ(w.LockMode, 1);
  EXPECT_TRUE(page.CodeEdit()->isEnabled());
  // One above the highest code, 9999. The message appears and the combination stays 0.
  page.CodeEdit()->setText("10000");
  emit page.CodeEdit()->editingFinished();
  EXPECT_EQ(Messages(), QStringList{"Value must be between 0 and 9999"});
  EXPECT_EQ(w.LockCombination, 0);
  page.Collect();
  EXPECT_EQ(w.BatteryType, 2) << "kept by collect";
}

TEST_F(PreferencesPageTest, LogicIoEventEntriesHeaterByPreampAndFlags) {
  Open(Link::kNetwork);
  CConfigPreferences& w = container->Working();
  w.LogicIn = 2;
  CIMPrefLogicIoPage page;
  page.SetRecord(&w, nullptr);
  page.show();
  // The heater group depends on the preamplifier found in the instrument, so the code is set
  // before each Update: 4 hides the group, 11 shows it.
  in->model.SetPreampCode(4);
  page.Update();
  EXPECT_EQ(page.LogicInList()->count(), 2);
  EXPECT_EQ(page.LogicInList()->currentIndex(), -1);
  EXPECT_FALSE(page.HeaterGroup()->isVisible()) << "preamplifier 4 has no heater";
  in->model.SetPreampCode(11);
  // This option adds the third logic input entry. The stored 2 had nothing to match among two
  // entries and is selected now, without the record having changed.
  page.SetOptionMask(0x10);
  page.Update();
  EXPECT_EQ(page.LogicInList()->count(), 3);
  EXPECT_EQ(SelectedData(page.LogicInList()), 2);
  EXPECT_TRUE(page.HeaterGroup()->isVisible());

  page.HeaterList()->setCurrentIndex(3);
  emit page.HeaterList()->activated(3);
  EXPECT_EQ(w.KLP5503HeaterState, 3);
  // This has to be checked before the logic output changes, because that step sets StopRequired.
  EXPECT_EQ(w.StopRequired, 0) << "the heater sets only Modified";
  page.LogicOutList()->setCurrentIndex(1);
  emit page.LogicOutList()->activated(1);
  EXPECT_EQ(w.LogicOut, 1);
  EXPECT_EQ(w.StopRequired, 1);
  EXPECT_EQ(w.Modified, 1);

  // Sent to the instrument with the upload.
  EXPECT_TRUE(container->Upload());
  const auto block = in->model.Block(2);
  namespace P = norv::preferences_block;
  EXPECT_EQ(norv::blocks::GetInt(block, P::LogicOut), 1);
  EXPECT_EQ(norv::blocks::GetInt(block, P::KLP5503HeaterState), 3);
}

// The plain fixture is enough here: the tables and the offer rule are asked directly, without a
// page or a connection.
TEST_F(ConfigTest, DisplayPagesOfferedByModelMaskFirmwareAndTakt) {
  EXPECT_EQ(DisplayPageTable(true).size(), 85u);
  EXPECT_EQ(DisplayPageTable(false).size(), 70u);
  EXPECT_EQ(DisplayTabs(0).size(), 3u);
  EXPECT_EQ(DisplayTabs(0x100 | 0x10 | 0x20).size(), 7u);
  // Several rows differ from a neighbour in one input, so a failure points at one condition. Page
  // 32 is refused at 1.5, offered at 1.51 and refused again without takt. Page 27 needs more than
  // mask 0x1 and is offered with 0x81; page 81 fails with 0x30 and passes with 0x32.
  struct Case {
    const char16_t* model;
    float firmware;
    int32_t page;
    uint32_t mask;
    int32_t takt;
    bool offered;
  } cases[] = {
      {u"Q47", 1.5f, 32, 0, 1, false},     {u"Q47", 1.51f, 32, 0, 1, true},  {u"Q47", 1.51f, 32, 0, 0, false},
      {u"Q47", 1.1f, 10, 0, 0, false},     {u"Q47", 1.2f, 10, 0, 0, true},   {u"Vyx", 1.3f, 28, 0, 0, true},
      {u"Q47", 2.2f, 2, 0, 0, false},      {u"Q47", 2.2f, 2, 0x2, 0, true},  {u"Q47", 2.2f, 27, 0x1, 0, false},
      {u"Q47", 2.2f, 27, 0x81, 0, true},   {u"Vyx", 1.3f, 29, 0, 0, true},   {u"Q47", 2.2f, 29, 0, 0, false},
      {u"Q47", 2.2f, 81, 0x30, 0, false},  {u"Q47", 2.2f, 81, 0x32, 0, true}, {u"Q47", 2.2f, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    // The model and firmware are not arguments of DisplayPageOffered, so they are set in the
    // shared context before each call.
    ctx.model = c.model;
    ctx.firmware = c.firmware;
    EXPECT_EQ(DisplayPageOffered(c.page, c.mask, c.takt), c.offered)
        << platform::ToUtf8(c.model) << " " << c.firmware << " page " << c.page;
  }
}

TEST_F(PreferencesPageTest, DisplaysSharedVyxBitsAndTheLastPage) {
  Open(Link::kNetwork, u"Vyx", 1.3f, [](sim::InstrumentModel& m) { m.SetOptionMask(0x100 | 0x1); });
  CConfigPreferences& w = container->Working();
  for (int g = 0; g < 8; ++g) w.DisplayOptions[g] = 0;
  // A marker in an element the Vyx pages do not use. It must still be 77 after pages have been
  // clicked.
  w.DisplayOptions[5] = 77;
  w.StartupTab = 9111;  // not offered: the record keeps it
  CIMPrefDisplaysPage page;
  page.SetRecord(&w, nullptr);
  page.Update();
  // Reads the state from the list by label, because row numbers change with the chosen tab. A
  // missing label is reported as a failure, so it cannot pass for an unchecked page.
  auto checked = [&](const QString& label) {
    for (int r = 0; r < page.Pages()->count(); ++r)
      if (page.Pages()->item(r)->text() == label) return page.Pages()->item(r)->checkState() == Qt::Checked;
    ADD_FAILURE() << label.toStdString() << " not listed";
    return false;
  };
  // Toggles a page as a mouse click would. Changing the check state makes the list widget signal
  // the change, and the page reacts to that. A label that is not listed is passed over.
  auto click = [&](const QString& label) {
    for (int r = 0; r < page.Pages()->count(); ++r)
      if (page.Pages()->item(r)->text() == label) {
        QListWidgetItem* item = page.Pages()->item(r);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
      }
  };
  // Measurement history but no events: five tabs; the stored "Events" start-up tab stays.
  EXPECT_EQ(page.TabList()->count(), 5);
  // The stored tab is missing from the list, so Collect finds no selection to write and must leave
  // 9111 in place.
  page.Collect();
  EXPECT_EQ(w.StartupTab, 9111);

  // "Remaining Leq" (9109) and "Percentiles" (9110) share a bit in the Vyx table.
  page.ChooseTab(9109);
  // Checking the page under one tab sets bit 0x800000 of element 1. The page under the other tab
  // reads the same bit and so appears checked without having been clicked.
  click("Remaining Leq");
  EXPECT_EQ(w.DisplayOptions[1] & 0x800000, 0x800000);
  page.ChooseTab(9110);
  EXPECT_TRUE(checked("Percentiles"));
  EXPECT_EQ(w.DisplayOptions[5], 77) << "elements beyond 2 are left alone";

  // Unchecking the last checked page of a tab: 466, and the first page is checked again.
  page.ChooseTab(9108);
  ASSERT_EQ(page.Pages()->count(), 1);
  // Two clicks toggle the tab's single page both ways. Whatever state it starts in, one of them
  // unchecks it and brings up the warning.
  click("Session Log");
  click("Session Log");
  EXPECT_EQ(Messages().last(), "At least one option must be selected.\n'Session Log' will be enabled");
  EXPECT_TRUE(checked("Session Log"));
}

TEST_F(PreferencesPageTest, ReferenceSpectraListDrawAndEdit) {
  Open(Link::kNetwork);
  CConfigPreferences& w = container->Working();
  // The value goes into the last of the 36 bands, so the graph check also proves that the end of
  // the array is drawn.
  w.ThirdOctaveRefSpectrum[0][35] = 55.0f;
  CIMPrefRefSpectraPage page;
  page.SetRecord(&w, nullptr);
  page.SetOptionMask(0x1);
  page.OnSetActive();
  QStringList items;
  for (int r = 0; r < page.List()->count(); ++r) items << page.List()->item(r)->text();
  EXPECT_EQ(items, (QStringList{"1/3 Octave", "1", "2", "3", "4"}));
  // Row 0 is the heading "1/3 Octave". The spectra start in row 1, so row 1 belongs to index 0 of
  // the arrays.
  EXPECT_EQ(page.List()->currentRow(), 1);
  CTrevikGraph* g = page.Graph();
  EXPECT_EQ(g->GetPointCount(), 36);
  EXPECT_FLOAT_EQ(g->m_fValues[35], 55.0f);
  EXPECT_EQ(g->m_strLabels.front(), "6.3");
  EXPECT_EQ(g->m_strLabels.back(), "20k");
  EXPECT_EQ(g->m_nLabelStep, 6);
  EXPECT_EQ(g->m_strXAxisTitle, "Frequency (Hz)");

  // A heading draws zeros and is not edited.
  int edits = 0;
  // Takes the place of the edit dialog. It changes the values and the name through the pointers it
  // is given and returns true to have them accepted.
  page.editor = [&](int bands, float* values, CString* name) {
    ++edits;
    EXPECT_EQ(bands, 36);
    EXPECT_EQ(*name, u"1");
    values[0] = -12.5f;
    *name = u"Fan";
    return true;
  };
  page.List()->setCurrentRow(0);
  // Band 35 held 55 a moment ago, so a zero here shows that the graph was cleared and does not
  // keep the previous spectrum.
  EXPECT_FLOAT_EQ(g->m_fValues[35], 0.0f);
  page.OnEdit();
  EXPECT_EQ(edits, 0);
  EXPECT_EQ(w.Modified, 0);

  page.List()->setCurrentRow(1);
  page.OnEdit();
  EXPECT_EQ(edits, 1);
  // The new name must show in the list at once, with the same row still selected, while the record
  // and the graph take over the edited band.
  EXPECT_EQ(page.List()->item(1)->text(), "Fan");
  EXPECT_EQ(page.List()->currentRow(), 1);
  EXPECT_EQ(w.ThirdOctaveRefName[0], u"Fan");
  EXPECT_FLOAT_EQ(w.ThirdOctaveRefSpectrum[0][0], -12.5f);
  EXPECT_FLOAT_EQ(g->m_fValues[0], -12.5f);
  EXPECT_EQ(w.Modified, 1);
  // The shorter set of 12 labels is checked through the static function, since the page opened
  // above has the 36-band group alone.
  EXPECT_EQ(CIMPrefRefSpectraPage::GraphLabels(12),
            (QStringList{"8.0", "16.0", "31.5", "63.0", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"}));

  // The edited spectrum and name reach the instrument with the upload.
  EXPECT_TRUE(container->Upload());
  namespace P = norv::preferences_block;
  EXPECT_EQ(norv::blocks::GetText(in->model.Block(2), P::ThirdOctaveRefName, 0), "Fan");
  EXPECT_FLOAT_EQ(norv::blocks::GetArrayFloat(in->model.Block(2).data(), P::kSize, P::ThirdOctaveRefSpectrum, 0, 0),
                  -12.5f);
}

TEST_F(PreferencesPageTest, PageReadsTheInstrumentListsTheSetsAndAddsTheSubPagesItSupports) {
  Open(Link::kNetwork, u"Q47", 2.2f, [](sim::InstrumentModel& m) { m.SetOptionMask(0x3 | 0x100 | 0x210000); });
  // Sets every bit of the user mask, so that it hides none of the installed options.
  in->model.SetControl(sim::Tag("MSK0"), 0, {0xFF, 0xFF, 0xFF, 0xFF});
  // The text is stored with its length in front: 4, then the four letters of "Site".
  in->model.SetControl(sim::Tag("US01"), 0, {4, 'S', 'i', 't', 'e'});
  MirrorOff();
  // The clock flag the page reads lives on the sheet that holds it.
  CIMPropertySheet sheet("Instrument Manager");
  CIMPreferencesPage page(dir, dir / "old");
  sheet.AddPage(&page);
  page.AddPreferenceSubPages();
  QStringList captions;
  for (int k = 0; k < page.InnerSheet()->GetPageCount(); ++k) captions << page.InnerSheet()->GetPage(k)->Caption();
  EXPECT_EQ(captions, (QStringList{"Preferences", "Power/Lock", "System", "Displays", "Reference Spectra", "Other",
                                   "Communications"}));
  EXPECT_TRUE(page.OnSetActive());
  EXPECT_TRUE(page.Container().InstrumentLoaded());
  EXPECT_EQ(page.Container().Working().UserText1, u"Site");
  QStringList names;
  for (int k = 0; k < page.PreferenceList()->count(); ++k) names << page.PreferenceList()->itemText(k);
  // The page has a container of its own. The fixture's "Site" set was not written to a file, so
  // the page finds just the two standard sets.
  EXPECT_EQ(names, (QStringList{"<default>", "<Instrument Settings>"}));
  EXPECT_EQ(page.PreferenceList()->currentIndex(), 1);
  // The instrument's values are kept as "<Instrument Settings>", and stored with the file.
  auto* stored = static_cast<CConfigPreferences*>(page.Container().Array().FindById(1));
  EXPECT_EQ(stored->UserText1, u"Site");
  EXPECT_TRUE(page.StoreFile());
  EXPECT_TRUE(std::filesystem::exists(dir / "Q47Preferences.dat"));

  // A clock change elsewhere makes the next activation read the time zone again.
  in->model.SetControl(sim::Tag("TZH1"), 0, {3, 0, 0, 0});
  in->model.SetControl(sim::Tag("TZM1"), 0, {30, 0, 0, 0});
  // The page has already read the instrument, so activating it again must not fetch the new zone.
  // This shows that the flag, and not the activation, causes the later read.
  page.OnSetActive();
  EXPECT_NE(page.Container().Working().TimezoneHours, 3);  // no clock change: not read again
  sheet.m_bTimeZoneChanged = 1;
  page.OnSetActive();
  EXPECT_EQ(page.Container().Working().TimezoneHours, 3);
  EXPECT_EQ(page.Container().Working().TimezoneMinutes, 30);
  // The page clears the flag once it has read the zone, or every later activation would read it
  // again.
  EXPECT_EQ(sheet.m_bTimeZoneChanged, 0);

  // Deleting a standard set is refused.
  page.OnDelete();
  EXPECT_EQ(Messages().last(), "You cannot delete the <default> or <Instrument Settings> configuration.");
}

}  // namespace

namespace {

// Installs a mode check for one test and removes it after.
struct ModeCheckInstall {
  explicit ModeCheckInstall(CIMPage::ModeCheck check) { CIMPage::SetModeCheck(std::move(check)); }
  ~ModeCheckInstall() { CIMPage::SetModeCheck(nullptr); }
};

// Every page asks the program's mode check first when it becomes active and refuses the
// activation, touching nothing, when the instrument changed mode; an unchanged mode lets it in.
TEST_F(PreferencesPageTest, PagesRefuseActivationOnceTheInstrumentChangedMode) {
  Open(Link::kNetwork);
  std::vector<bool> asked;
  bool changed = true;
  // Declared after the two variables its check refers to, so it is destroyed first and no check is
  // left holding references to them.
  ModeCheckInstall install([&](bool fromPage) {
    asked.push_back(fromPage);
    return changed;
  });
  CIMPreferencesPage preferences(dir, dir / "old");
  CIMPrefPreferencesPage general;
  CIMPrefSystemPage system;
  CIMPrefCommunicationsPage communications;
  CIMPrefRefSpectraPage spectra;
  CIMPrefPowerLockPage power;
  CIMPrefLogicIoPage logic;
  CIMPrefDisplaysPage displays;
  const std::vector<CIMPrefSubPage*> subPages{&general, &system, &communications, &spectra, &power, &logic, &displays};
  for (CIMPrefSubPage* page : subPages) page->SetRecord(&container->Working(), nullptr);
  std::vector<CIMPage*> pages(subPages.begin(), subPages.end());
  pages.push_back(&preferences);

  // A marker that is replaced as soon as a page reads the port mode. It shows whether a refused
  // activation went further than the mode check.
  g_nLastRs232Mode = kNotReadYet;
  for (size_t k = 0; k < pages.size(); ++k) EXPECT_FALSE(pages[k]->OnSetActive()) << "page " << k;
  // Eight pages give eight entries: each asked exactly once, and each passed true to say that the
  // question came from a page.
  EXPECT_EQ(asked, std::vector<bool>(pages.size(), true));
  EXPECT_EQ(g_nLastRs232Mode, kNotReadYet) << "a refused page reads nothing";

  changed = false;
  // The casts give the list elements one common type; the compiler cannot deduce it from pointers
  // to three different classes.
  for (CIMPrefSubPage* page : {static_cast<CIMPrefSubPage*>(&general), static_cast<CIMPrefSubPage*>(&communications), static_cast<CIMPrefSubPage*>(&power)})
    EXPECT_TRUE(page->OnSetActive());
  // The marker is gone and the real mode, 0, is in its place, so an admitted page does read what
  // the refused one left alone.
  EXPECT_EQ(g_nLastRs232Mode, 0);
}

}  // namespace
