// What a user picks on the Preferences sub-pages (drop-down lists, check boxes, radio buttons,
// the display pages' check list) reaches the instrument as the preferences block codes it,
// leaves the neighbouring bits of a display word alone, shows the same choice after a fresh
// read, and survives a preferences file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include "config/config_preferences.h"
#include "exchange_test_support.h"
#include "instmgr/preferences/pref_communications_page.h"
#include "instmgr/preferences/pref_displays_page.h"
#include "instmgr/preferences/pref_general_page.h"
#include "instmgr/preferences/pref_logic_io_page.h"
#include "instmgr/preferences/pref_power_lock_page.h"
#include "instmgr/preferences/pref_system_page.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

using namespace configtest;

// Names the sub-page a case runs on, so the table can stay plain data and each step builds a new
// page from it.
enum class PrefChoicePage { kGeneral, kPowerLock, kLogicIo, kSystem, kCommunications, kDisplays };

// Builds a page without a record; the caller attaches one. Logic I/O and Communications get their
// option mask here, because no AddPreferenceSubPages runs in this test to hand it over.
std::unique_ptr<CIMPrefSubPage> MakePrefChoicePage(PrefChoicePage p) {
  switch (p) {
    case PrefChoicePage::kGeneral: return std::make_unique<CIMPrefPreferencesPage>();
    case PrefChoicePage::kPowerLock: return std::make_unique<CIMPrefPowerLockPage>();
    case PrefChoicePage::kLogicIo: {
      auto page = std::make_unique<CIMPrefLogicIoPage>();
      page->SetOptionMask(0x10);  // the event entries offered
      return page;
    }
    case PrefChoicePage::kSystem: return std::make_unique<CIMPrefSystemPage>();
    case PrefChoicePage::kCommunications: {
      auto page = std::make_unique<CIMPrefCommunicationsPage>();
      page->SetOptionMask(0x210000 | 0x8000);  // modem, RS-232 and wireless offered
      return page;
    }
    case PrefChoicePage::kDisplays: return std::make_unique<CIMPrefDisplaysPage>();
  }
  return nullptr;
}

// The display page's check-list item `text` under tab `tab`.
QListWidgetItem* PrefDisplayItem(CIMPrefSubPage* p, const char* tab, const char* text) {
  // The cast is unchecked, so p must be a page made for PrefChoicePage::kDisplays.
  auto* page = static_cast<CIMPrefDisplaysPage*>(p);
  const int at = page->TabList()->findText(tab);
  if (at < 0) return nullptr;
  page->TabList()->setCurrentIndex(at);
  // QComboBox sends activated only for a user's pick, so the signal is raised by hand to let the
  // page react to the new tab.
  emit page->TabList()->activated(at);
  const auto found = page->Pages()->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.front();
}

// One choice: a list takes the item `text`; a button is clicked and then shows `checked`; a
// display page item (`item`) is ticked or unticked to `checked`.
struct PrefChoiceCase {
  // Shown by SCOPED_TRACE with a failure, so the row can be told apart in the one test that runs
  // all of them.
  const char* label;
  PrefChoicePage page;
  // Puts the record in a state where the choice is not yet made: "decimal comma" starts from
  // DecimalFormat 0 and expects 1. Without it a page that does nothing could pass.
  std::function<void(CConfigPreferences&)> prepare;
  // Finds the widget on the page that was just built; left null in the display rows, where item is
  // used instead.
  std::function<QWidget*(CIMPrefSubPage*)> control;
  const char* text;
  bool checked;
  // Places in the sent block with the bits looked at and the value expected. Rows about fields
  // that must survive list those too: "unlocked keeps the code" expects 0 at 24 and 1234 still at
  // 36.
  std::vector<SentBits> sent;
  // When set, it takes the place of control. The empty default lets the other rows leave it out.
  std::function<QListWidgetItem*(CIMPrefSubPage*)> item = {};
};

// All 32 bits, so the whole word has to match, not just the bit that was picked.
constexpr uint32_t kPrefChoiceWord = 0xFFFFFFFF;
auto PrefChoiceNothing = [](CConfigPreferences&) {};
using instmgrtest::LabelledList;
using instmgrtest::TitledButton;

// Expected values are the codes sent, not list positions. "overall Leq page on" starts at 0x280
// and expects 0x380, so both neighbouring bits have to survive; "current Remaining Leq page off"
// takes 0x10000400 down to 0x400 and expects the word at 1120 to keep 0x3. A negative hour is
// expected as its 32-bit pattern, -5 being 0xFFFFFFFB. Rows on time zones, baud rate and dial-out
// also set the port or mode fields around the tested one.
const PrefChoiceCase kPrefChoices[] = {
    // General preferences.
    {"decimal comma", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.DecimalFormat = 0; }, TitledButton(", (Comma)"),
     nullptr, true, {{72, kPrefChoiceWord, 1}}},
    {"day first", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.DateFormat = 0; }, TitledButton("dd mmm yyyy"),
     nullptr, true, {{48, kPrefChoiceWord, 1}}},
    {"year first", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.DateFormat = 1; }, TitledButton("yyyy mmm dd"),
     nullptr, true, {{48, kPrefChoiceWord, 0}}},
    {"English units", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.UnitConv = 0; }, TitledButton("English"), nullptr,
     true, {{3184, kPrefChoiceWord, 1}}},
    {"clock follows the PC", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.AutoSyncDateTime = 0; },
     TitledButton("Sync. Date/Time with PC:"), nullptr, true, {{60, kPrefChoiceWord, 1}}},
    {"auto-store", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.AutoStore = 0; }, LabelledList("Auto-Store:"), "Store",
     true, {{84, kPrefChoiceWord, 2}}},
    {"reset prompt off", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.ResetPrompt = 1; },
     TitledButton("Reset Prompt:"), nullptr, false, {{96, kPrefChoiceWord, 0}}},
    {"jack headset", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.JackFunction = 0; }, LabelledList("Jack Function:"),
     "Headset", true, {{180, kPrefChoiceWord, 2}}},
    {"takt maximal", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.TactEnable = 0; },
     TitledButton("Takt Maximal Data"), nullptr, true, {{228, kPrefChoiceWord, 1}}},
    {"microphone correction 90 degrees", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.RandomCorrection = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefPreferencesPage*>(p)->CorrectionList(); },
     "FF:90 7704/2", true, {{3208, kPrefChoiceWord, 5}}},
    {"microphone correction FF:RI", PrefChoicePage::kGeneral, [](CConfigPreferences& r) { r.RandomCorrection = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefPreferencesPage*>(p)->CorrectionList(); }, "FF:RI",
     true, {{3208, kPrefChoiceWord, 2}}},
    // Power and lock: the lock list is not in code order.
    {"locked with auto store", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.LockMode = 0; },
     LabelledList("Lock Mode:"), "Locked with Auto Store", true, {{24, kPrefChoiceWord, 2}}},
    {"locked with manual store", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.LockMode = 0; },
     LabelledList("Lock Mode:"), "Locked with Manual Store", true, {{24, kPrefChoiceWord, 1}}},
    {"calibration while locked", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.CalWhileLocked = 0; },
     TitledButton("Allow Calibration when Locked:"), nullptr, true, {{0, kPrefChoiceWord, 1}}},
    {"auto-off never", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.PwrAutoOffTime = 0; },
     LabelledList("Auto-Off Time:"), "Never", true, {{132, kPrefChoiceWord, 4}}},
    {"power save 30 m", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.PwrSaveTime = 0; },
     LabelledList("Power-Save Time:"), "30 m", true, {{120, kPrefChoiceWord, 2}}},
    {"backlight always on", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.PwrBackLiteTime = 0; },
     LabelledList("Backlight Time:"), "Always On", true, {{156, kPrefChoiceWord, 4}}},
    {"backlight bright", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.BackLiteState = 0; },
     LabelledList("Backlight:"), "Bright", true, {{144, kPrefChoiceWord, 2}}},
    {"lithium battery", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.BatteryType = 0; },
     LabelledList("Battery Type:"), "Lithium", true, {{168, kPrefChoiceWord, 2}}},
    // Logic I/O and the outdoor preamplifier's heater.
    {"logic in on events", PrefChoicePage::kLogicIo, [](CConfigPreferences& r) { r.LogicIn = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefLogicIoPage*>(p)->LogicInList(); }, "Event", true,
     {{3256, kPrefChoiceWord, 2}}},
    {"logic out run state", PrefChoicePage::kLogicIo, [](CConfigPreferences& r) { r.LogicOut = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefLogicIoPage*>(p)->LogicOutList(); }, "Run State",
     true, {{3268, kPrefChoiceWord, 1}}},
    {"heater high", PrefChoicePage::kLogicIo, [](CConfigPreferences& r) { r.KLP5503HeaterState = 1; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefLogicIoPage*>(p)->HeaterList(); }, "High", true,
     {{6376, kPrefChoiceWord, 3}}},
    // System: USB storage, GPS and the time zone, a negative hour included.
    {"USB storage auto", PrefChoicePage::kSystem, [](CConfigPreferences& r) { r.USBHostPortOnOff = 1, r.USBStorage = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefSystemPage*>(p)->StorageList(); }, "Auto", true,
     {{252, kPrefChoiceWord, 1}}},
    {"GPS auto", PrefChoicePage::kSystem, [](CConfigPreferences& r) { r.USBHostPortOnOff = 1, r.GPSMode = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefSystemPage*>(p)->GpsList(); }, "Auto", true,
     {{3196, kPrefChoiceWord, 2}}},
    {"time zone -5 h", PrefChoicePage::kSystem,
     [](CConfigPreferences& r) { r.USBHostPortOnOff = 1, r.GPSMode = 1, r.TimezoneHours = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefSystemPage*>(p)->HoursList(); }, "-5", true,
     {{3232, kPrefChoiceWord, static_cast<uint32_t>(-5)}}},
    {"time zone 45 min", PrefChoicePage::kSystem,
     [](CConfigPreferences& r) { r.USBHostPortOnOff = 1, r.GPSMode = 1, r.TimezoneMinutes = 0; },
     [](CIMPrefSubPage* p) -> QWidget* {
       // The minutes list is found by content: the combo box under the hours list's parent that
       // has an entry "45". If none has it, the result is null.
       auto* zone = static_cast<CIMPrefSystemPage*>(p)->HoursList()->parentWidget();
       for (QComboBox* list : zone->findChildren<QComboBox*>())
         if (list->findText("45") >= 0) return list;
       return nullptr;
     },
     "45", true, {{3244, kPrefChoiceWord, 45}}},
    // Communications.
    {"baud 57600", PrefChoicePage::kCommunications, [](CConfigPreferences& r) { r.RS232Mode = 1, r.ModemMode = r.WirelessMode = 0, r.USBHostPortOnOff = 1, r.BaudRate = 0; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefCommunicationsPage*>(p)->BaudList(); }, "57600",
     true, {{5404, kPrefChoiceWord, 2}}},
    {"dial out on events", PrefChoicePage::kCommunications, [](CConfigPreferences& r) { r.ModemMode = 1, r.RS232Mode = 0, r.USBHostPortOnOff = 1, r.DialoutSettings = 0; },
     LabelledList("Dialout Settings"), "Event", true, {{2092, kPrefChoiceWord, 1}}},
    {"communications watchdog off", PrefChoicePage::kCommunications, [](CConfigPreferences& r) { r.CommunicationsWatchdog = 1; },
     TitledButton("Communications Watchdog"), nullptr, false, {{6364, kPrefChoiceWord, 0}}},
    // Displays: the start-up tab by its code, a page by its bit.
    {"start-up tab Overall", PrefChoicePage::kDisplays, [](CConfigPreferences& r) { r.StartupTab = 9106; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefDisplaysPage*>(p)->StartupList(); }, "Overall",
     true, {{1096, kPrefChoiceWord, 9107}}},
    {"overall Leq page on", PrefChoicePage::kDisplays,
     [](CConfigPreferences& r) { r.DisplayOptions[0] = 0x80 | 0x200, r.DisplayOptions[2] = 0x400; }, nullptr, nullptr,
     true, {{1108, kPrefChoiceWord, 0x80 | 0x100 | 0x200}, {1132, kPrefChoiceWord, 0x400}},
     [](CIMPrefSubPage* p) { return PrefDisplayItem(p, "Overall", "Leq"); }},
    {"current Remaining Leq page off", PrefChoicePage::kDisplays,
     [](CConfigPreferences& r) { r.DisplayOptions[1] = 0x1 | 0x2, r.DisplayOptions[2] = 0x10000000 | 0x400; }, nullptr,
     nullptr, false, {{1132, kPrefChoiceWord, 0x400}, {1120, kPrefChoiceWord, 0x1 | 0x2}},
     [](CIMPrefSubPage* p) { return PrefDisplayItem(p, "Current", "Remaining Leq"); }},
    // Choices that disable or hide other fields: those keep their values.
    {"unlocked keeps the code", PrefChoicePage::kPowerLock, [](CConfigPreferences& r) { r.LockMode = 2, r.LockCombination = 1234; },
     LabelledList("Lock Mode:"), "Unlocked", true, {{24, kPrefChoiceWord, 0}, {36, kPrefChoiceWord, 1234}}},
    {"GPS off keeps the time zone", PrefChoicePage::kSystem,
     [](CConfigPreferences& r) { r.USBHostPortOnOff = 1, r.GPSMode = 1, r.TimezoneHours = -3, r.TimezoneMinutes = 30; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefSystemPage*>(p)->GpsList(); }, "Off", true,
     {{3196, kPrefChoiceWord, 0}, {3232, kPrefChoiceWord, static_cast<uint32_t>(-3)}, {3244, kPrefChoiceWord, 30}}},
    {"RS-232 off keeps the baud rate", PrefChoicePage::kCommunications,
     [](CConfigPreferences& r) { r.RS232Mode = 1, r.ModemMode = r.WirelessMode = 0, r.USBHostPortOnOff = 1, r.BaudRate = 3; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefCommunicationsPage*>(p)->Rs232List(); }, "Off", true,
     {{5392, kPrefChoiceWord, 0}, {5404, kPrefChoiceWord, 3}}},
    {"modem off keeps the dial-out", PrefChoicePage::kCommunications,
     [](CConfigPreferences& r) { r.ModemMode = 1, r.RS232Mode = r.WirelessMode = 0, r.USBHostPortOnOff = 1, r.DialoutSettings = 1; },
     [](CIMPrefSubPage* p) -> QWidget* { return static_cast<CIMPrefCommunicationsPage*>(p)->ModemList(); }, "Off", true,
     {{2080, kPrefChoiceWord, 0}, {2092, kPrefChoiceWord, 1}}},
};

// Supplies the two steps done twice per case, once before the pick and once after the send:
// reading a record from the simulated instrument and showing a page on it.
class PreferencesChoiceSweep : public ExchangeTest {
 protected:
  // Hands the record back through the reference because ASSERT_EQ needs a function returning void.
  // A failed read ends this helper, not the test body that called it.
  void ReadPrefChoiceRecord(CConfigPreferences& r) {
    r.CommMngr = in->facade.get();
    ASSERT_EQ(r.ReadFromInstrument(nullptr), 1);
    r.Modified = 0;
  }
  // The case's sub-page on the record, shown and filled as the Preferences page shows it.
  static std::unique_ptr<CIMPrefSubPage> ShownPrefChoicePage(PrefChoicePage which, CConfigPreferences& r) {
    std::unique_ptr<CIMPrefSubPage> page = MakePrefChoicePage(which);
    // The page is given the record's address, so the record has to outlive the page, and it has to
    // be attached before Update fills the controls from it.
    page->SetRecord(&r, nullptr);
    page->show();
    page->Update();
    return page;
  }
};

// Takes each row through the full round: read, prepare, pick, collect, send, compare the block,
// read again, compare the display, and pass through a file. One simulated instrument serves all
// rows, so what a row sends is still there for the next, and prepare has to set the fields its row
// depends on. A failed ASSERT in this body ends the remaining rows too.
TEST_F(PreferencesChoiceSweep, PickedChoicesReachTheBlockReadBackAndSurviveTheFile) {
  platform::uitest::TestApp();
  Start(Link::kNetwork, u"Q47", 2.2f, [](sim::InstrumentModel& m) {
    // Both masks are filled with ones so that no choice is missing for lack of an option.
    m.SetOptionMask(0xFFFFFF);
    m.SetControl(sim::Tag("MSK0"), 0, {0xFF, 0xFF, 0xFF, 0xFF});
  });
  MirrorOff();
  Dialogs().AnswerText("Preferences have not been changed", platform::IDYES, 1000);
  for (const PrefChoiceCase& c : kPrefChoices) {
    SCOPED_TRACE(c.label);
    CConfigPreferences working;
    ReadPrefChoiceRecord(working);
    c.prepare(working);
    CConfigPreferences prepared = working;
    // Encodes a copy, so the working record's own block stays as it was read and the send has to
    // do its own encoding. The bytes kept in before are what the prepared fields give without the
    // pick, the base the sent block is compared with.
    prepared.FieldsToBlock();
    const Bytes before(prepared.PreferencesBlock.begin(), prepared.PreferencesBlock.end());
    Dialogs().Clear();
    {
      // Lives in an inner block: the page is gone before the send, so what goes out can come only
      // from the record that Collect filled.
      std::unique_ptr<CIMPrefSubPage> page = ShownPrefChoicePage(c.page, working);
      if (c.item) {
        QListWidgetItem* item = c.item(page.get());
        ASSERT_NE(item, nullptr);
        // The item has to start in the opposite state, otherwise setting it would change nothing
        // and prove nothing. For "overall Leq page on" bit 0x100 is clear, so the item starts
        // unticked while checked is true.
        ASSERT_NE(item->checkState() == Qt::Checked, c.checked);
        item->setCheckState(c.checked ? Qt::Checked : Qt::Unchecked);
      } else {
        // Carries a fatal failure inside PickChoice up to this body, which would otherwise go on
        // to collect and send.
        ASSERT_NO_FATAL_FAILURE(instmgrtest::PickChoice(c.control(page.get()), c.text, c.checked));
      }
      page->Collect();
    }
    // Marked by hand, so the send does not depend on Collect having marked the record.
    working.Modified = 1;
    ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    // Checks the bytes the instrument now holds, not the record, against the listed bits and the
    // earlier block.
    ExpectSentBits(before, in->model.Block(2), c.sent);

    // A fresh read shows the choice.
    CConfigPreferences back;
    // A new record holds nothing from the pick, so the value shown next can only have come from
    // the instrument.
    ReadPrefChoiceRecord(back);
    {
      // A second page is built as well, so no control still stands where the pick left it.
      std::unique_ptr<CIMPrefSubPage> page = ShownPrefChoicePage(c.page, back);
      if (c.item) {
        QListWidgetItem* item = c.item(page.get());
        ASSERT_NE(item, nullptr);
        // EXPECT rather than ASSERT: a wrong tick still lets the file check below run.
        EXPECT_EQ(item->checkState() == Qt::Checked, c.checked);
      } else {
        instmgrtest::ExpectChoiceShown(c.control(page.get()), c.text, c.checked);
      }
    }

    // Saved in a preferences file and loaded again: the same block.
    ASSERT_NO_FATAL_FAILURE(ExpectBlockSurvivesTheFile(back));
  }
}

}  // namespace
