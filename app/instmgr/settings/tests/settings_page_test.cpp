// The Settings container and its General sub-page: which sub-pages an instrument gets, which
// stored setups are listed, the FFT weighting rule, the General page's fields, and choosing
// and deleting stored setups.
#include <gtest/gtest.h>

#include <fstream>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "comm_test_support.h"
#include "config/config_context.h"
#include "controls/time_picker.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_meas_control_page.h"
#include "instmgr/settings/settings_page_set.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/support/folders_cal.h"

namespace {

using P = SettingsSubPage;

SettingsInstrument In(int mode, const char16_t* model, float firmware, uint32_t mask) {
  SettingsInstrument in;
  in.mode = mode;
  in.model = model;
  in.firmware = firmware;
  in.mask = mask;
  return in;
}

TEST(SettingsPageSet, SubPagesByModeModelFirmwareAndMask) {
  const std::vector<P> common{P::kGeneral, P::kMeasurement, P::kMeasurementControl, P::kEventHistory};
  struct Row {
    const char* label;
    SettingsInstrument in;
    std::vector<P> pages;
  } rows[] = {
      {"Q47 2.2, every option", In(0, u"Q47", 2.2f, 0xFFFFFFFF),
       {P::kGeneral, P::kMeasurement, P::kDose, P::kMeasurementControl, P::kTimeHistory, P::kEventHistory,
        P::kMarkers, P::kMiscellaneous, P::kWeather}},
      {"Q47, no option", In(0, u"Q47", 2.2f, 0), common},
      {"Q47 1.1 with the weather bit", In(0, u"Q47", 1.1f, 0x200), common},
      {"Vyx SE", In(0, u"Vyx SE", 1.5f, 0), common},
      {"Vyx SE2 is a Vyx", In(0, u"Vyx SE2", 1.5f, 0),
       {P::kGeneral, P::kMeasurement, P::kDose, P::kMeasurementControl, P::kEventHistory}},
      {"Vyx 1.2 with markers", In(0, u"Vyx", 1.2f, 0x08),
       {P::kGeneral, P::kMeasurement, P::kDose, P::kMeasurementControl, P::kEventHistory, P::kMarkers}},
      {"Vyx 1.203 with 0x400", In(0, u"Vyx", 1.203f, 0x400),
       {P::kGeneral, P::kMeasurement, P::kDose, P::kMeasurementControl, P::kEventHistory, P::kMiscellaneous}},
      {"time history brings markers", In(0, u"Q47", 2.2f, 0x20),
       {P::kGeneral, P::kMeasurement, P::kMeasurementControl, P::kTimeHistory, P::kEventHistory, P::kMarkers}},
      {"RT-60", In(1, u"Q47", 2.2f, 0xFFFFFFFF), {P::kGeneral, P::kRt60, P::kSource}},
      {"FFT", In(2, u"Q47", 2.2f, 0xFFFFFFFF), {P::kGeneral, P::kFft}},
  };
  for (const Row& r : rows) EXPECT_EQ(SettingsSubPageSet(r.in), r.pages) << r.label;
}

TEST(SettingsPageSet, StoredSetupsListedAndFftWeighting) {
  const SettingsInstrument rt60Able = In(1, u"Q47", 2.0f, 0x80000), fftAble = In(2, u"Q47", 2.1f, 0x100000);
  EXPECT_TRUE(SetupListed(0, 2, In(0, u"Q47", 1.0f, 0)));  // the two standard records always
  EXPECT_TRUE(SetupListed(1, 1, In(0, u"Q47", 1.0f, 0)));
  EXPECT_FALSE(SetupListed(5, 1, In(0, u"Q47", 2.2f, 0xFFFFFFFF)));  // another mode
  EXPECT_TRUE(SetupListed(5, 1, rt60Able));
  EXPECT_FALSE(SetupListed(5, 1, In(1, u"Q47", 1.9f, 0x80000)));
  EXPECT_FALSE(SetupListed(5, 1, In(1, u"Q47", 2.0f, 0)));
  EXPECT_TRUE(SetupListed(5, 2, fftAble));
  EXPECT_FALSE(SetupListed(5, 2, In(2, u"Q47", 2.0f, 0x100000)));
  EXPECT_FALSE(SetupListed(5, 2, In(2, u"Q47", 2.1f, 0x80000)));

  struct Row {
    int32_t fft, rms, peak;
    int32_t wantRms, wantPeak;
    bool changed;
  } rows[] = {{0, 2, 2, 1, 4, true}, {1, 1, 4, 2, 2, true}, {2, 1, 4, 3, 5, true}, {2, 3, 5, 3, 5, false},
              {7, 1, 4, 1, 4, false}};
  for (const Row& r : rows) {
    CConfigSettings s;
    s.OBAFreqWeighting = r.fft, s.RMSWeighting = r.rms, s.PeakWeighting = r.peak, s.Modified = 0;
    EXPECT_EQ(FollowFftWeighting(s), r.changed) << r.fft;
    EXPECT_EQ(s.RMSWeighting, r.wantRms);
    EXPECT_EQ(s.PeakWeighting, r.wantPeak);
    EXPECT_EQ(s.Modified, r.changed ? 1 : 0);
  }
}

// The instrument as the pages see it.
struct PageTestContext : ConfigContext {
  int mode = 0;
  CString model = u"Q47";
  float firmware = 2.2f;
  CNorvCommMngr* facade = nullptr;
  PageTestContext() { SetConfigContext(this); }
  ~PageTestContext() override { SetConfigContext(nullptr); }
  CString InstrumentModel() const override { return model; }
  int InstrumentFamily() const override { return 3; }
  int InstrumentMode() const override { return mode; }
  float FirmwareVersion() const override { return firmware; }
  CNorvCommMngr* CommMngr() const override { return facade; }
  bool IsConnected() const override { return facade != nullptr; }
  void ShowMessage(const CString&) override {}
};

// The General page on a record, in a sheet of its own.
struct General {
  QApplication& app = platform::uitest::TestApp();  // before any widget
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  CConfigSettings record;
  platform::PropertySheet sheet{"Settings"};
  CIMSettingsGeneralPage* page = new CIMSettingsGeneralPage;
  General() {
    platform::uitest::TestApp();
    page->Attach(&record, nullptr);
    record.Modified = 0;
  }
  void Show() {
    sheet.AddPage(page);
    sheet.show();
    QCoreApplication::processEvents();
  }
};

TEST(SettingsGeneralPage, BandsDefaultAndStayInOrderAndHiddenControlsStillCollect) {
  PageTestContext ctx;
  ctx.mode = 1;
  General g;
  g.record.RALowestFreq = 0;
  g.record.RAHighestFreq = 0;
  g.Show();
  EXPECT_EQ(g.page->NameLabel()->text(), "Project Name");
  EXPECT_EQ(g.page->LowestList()->currentText(), "63.0 Hz");
  EXPECT_EQ(g.page->HighestList()->currentText(), "8000 Hz");
  EXPECT_FALSE(g.page->RoomAcousticsBox()->isHidden());
  EXPECT_EQ(g.page->LowestList()->itemText(0), "50.0 Hz");
  EXPECT_EQ(g.page->HighestList()->itemText(g.page->HighestList()->count() - 1), "10000 Hz");
  g.page->CollectPage();
  EXPECT_EQ(g.record.RALowestFreq, 12);
  EXPECT_EQ(g.record.RAHighestFreq, 33);
  EXPECT_EQ(g.record.Modified, 1);

  // 1000 Hz as the lowest: the highest list starts there, and both may be 1000 Hz.
  g.page->LowestList()->setCurrentIndex(g.page->LowestList()->findData(24));
  EXPECT_EQ(g.record.RALowestFreq, 24);
  EXPECT_EQ(g.page->HighestList()->itemText(0), "1000 Hz");
  g.page->HighestList()->setCurrentIndex(0);
  EXPECT_EQ(g.record.RAHighestFreq, 24);
  EXPECT_TRUE(g.dialogs.MessageTexts().isEmpty());
}

TEST(SettingsGeneralPage, NameAndExitTimeRefuseBadValuesAndKeepTheField) {
  PageTestContext ctx;
  General g;
  g.record.DefaultName = u"SLM";
  g.record.RAExitTime = 5;
  g.Show();
  EXPECT_EQ(g.page->NameLabel()->text(), "Default Data File Name:");
  EXPECT_TRUE(g.page->RoomAcousticsBox()->isHidden());  // sound-level mode

  g.page->NameEdit()->setText("a b");
  g.page->OnNameKillFocus();
  EXPECT_EQ(g.record.DefaultName, u"SLM");
  EXPECT_EQ(g.record.Modified, 0);
  ASSERT_EQ(g.dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(g.dialogs.MessageTexts()[0].startsWith("Invalid character in filename!"));
  g.page->NameEdit()->setText("S-1.x_2");
  g.page->OnNameKillFocus();
  EXPECT_EQ(g.record.DefaultName, u"S-1.x_2");
  EXPECT_EQ(g.record.Modified, 1);
  g.page->NameEdit()->setText("TOOLONGNAME");
  EXPECT_EQ(g.page->NameEdit()->text(), "TOOLONGN");

  g.page->ExitTimeEdit()->setText("100");
  g.page->OnExitTimeKillFocus();
  EXPECT_EQ(g.record.RAExitTime, 5);
  EXPECT_EQ(g.dialogs.MessageTexts().last(), "Value must be between 0 and 99");

  // Hidden in this mode, the exit time is collected all the same.
  g.page->ExitTimeEdit()->SetInt(7);
  g.page->TitleEdit()->setPlainText(QString(70, 'x'));
  g.page->CollectPage();
  EXPECT_EQ(g.record.RAExitTime, 7);
  EXPECT_EQ(g.record.OverallTitle, CString(63, u'x'));
}

// A container on an instrument that answers nothing (choosing needs a facade, not a link).
struct Container {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  commtest::RecordingFrame frame;
  std::unique_ptr<CNorvCommMngr> facade;
  PageTestContext ctx;
  Container() {
    platform::uitest::TestApp();
    // The old setup file is looked for in the program folder, which every test process shares
    // with the conversion test below; only that test may take it over.
    platform::Profile::WriteInt("Conversions", "Q47 Settings", 1);
    facade = std::make_unique<CNorvCommMngr>(&frame, [](void**) { return E_FAIL; });
    g_pCommMngr = facade.get();
    ctx.facade = facade.get();
    dialogs.Clear();  // the facade's word that it has no server
  }
  ~Container() { g_pCommMngr = nullptr; }
};

CConfigSettings* AddSetup(CConfigArray& a, const char16_t* name, int32_t mode = 0) {
  auto* r = new CConfigSettings;
  r->Id = a.NextId++;
  r->Name = name;
  r->InstrumentMode = mode;
  a.Add(r);
  return r;
}

TEST(SettingsPage, ChoosingAskedWhenModifiedAndStandardSetupsCannotBeDeleted) {
  Container c;
  CIMSettingsPage page;
  AddSetup(page.m_setups, u"Street")->OverallTitle = u"Street survey";
  AddSetup(page.m_setups, u"Room", 1);  // another mode: not listed
  page.m_nCurrentSetupId = 1;
  page.FillSetupList();
  QStringList listed;
  for (int i = 0; i < page.SetupList()->count(); ++i) listed << page.SetupList()->itemText(i);
  EXPECT_EQ(listed, (QStringList{"<default>", "<Instrument Settings>", "Street"}));

  page.SetupList()->setCurrentIndex(2);
  page.OnSelectSetup();
  EXPECT_EQ(page.m_nCurrentSetupId, 2);
  EXPECT_EQ(page.m_config.OverallTitle, u"Street survey");
  EXPECT_EQ(page.m_config.Modified, 1);
  EXPECT_TRUE(c.dialogs.MessageTexts().isEmpty());
  // Modified by the choice: the next one asks first (No: go on without saving).
  page.SetupList()->setCurrentIndex(0);
  page.OnSelectSetup();
  EXPECT_EQ(c.dialogs.MessageTexts(),
            QStringList{"Any unsaved changes will be lost.\nWould you like to save those changes before continuing?"});
  EXPECT_EQ(page.m_nCurrentSetupId, 0);

  c.dialogs.Clear();
  page.OnDelete();
  EXPECT_EQ(c.dialogs.MessageTexts(),
            QStringList{"You cannot delete the <default> or <Instrument Settings> configuration."});
  EXPECT_EQ(page.m_setups.GetSize(), 4);

  // A user's setup: asked with No as the default; Yes deletes it and "<default>" takes over.
  page.m_nCurrentSetupId = 2;
  c.dialogs.Clear();
  page.OnDelete();
  EXPECT_EQ(page.m_setups.GetSize(), 4);
  ASSERT_EQ(c.dialogs.Asked().size(), 1u);
  EXPECT_EQ(c.dialogs.Asked()[0].text, "Are you sure you want to delete these files?");
  EXPECT_EQ(c.dialogs.Asked()[0].type & 0xF0F, static_cast<unsigned>(platform::MB_YESNOCANCEL | 0x100));
  c.dialogs.AnswerId(CIMSettingsPage::IDS_DELETE_QUESTION, platform::IDYES);
  page.OnDelete();
  EXPECT_EQ(page.m_setups.GetSize(), 3);
  EXPECT_EQ(page.m_setups.FindById(2), nullptr);
  EXPECT_EQ(page.m_nCurrentSetupId, 0);
  EXPECT_EQ(page.SetupList()->currentText(), "<default>");
}

// Shows one sub-page of the shown Settings page, as a click on its tab does.
bool ShowSubPage(CIMSettingsPage& page, platform::PropertyPage* sub) {
  platform::PropertySheet* inner = page.InnerSheet();
  for (int i = 0; i < inner->GetPageCount(); ++i)
    if (inner->GetPage(i) == sub) return inner->SetActivePage(i);
  return false;
}

TEST(SettingsPage, ChoosingAnotherSetupAsksAboutATimePickedOnTheShownSubPage) {
  // A picked time has no handler of its own: only a collect takes it into the working record,
  // so the question before another setup replaces that record must not go by the record alone.
  Container c;
  CIMSettingsPage page;
  page.AddSettingsSubPages();
  auto* control = dynamic_cast<CIMSettingsMeasControlPage*>(page.SubPage(P::kMeasurementControl));
  ASSERT_NE(control, nullptr);
  CConfigSettings* street = AddSetup(page.m_setups, u"Street");
  street->MeasurementControl = 3;  // continuous, stored once a day at 01:00
  street->IntervalTime = 600;
  street->DailyStoreEnable = 1;
  street->DailyStoreTime = 3600;
  page.m_nCurrentSetupId = street->Id;
  page.FillSetupList();
  page.m_config.Modified = 0;
  page.show();
  ASSERT_TRUE(ShowSubPage(page, control));
  ASSERT_TRUE(control->StoreTime()->isEnabled());
  ASSERT_EQ(control->StoreTime()->GetTimeInSeconds(), 3600u);
  c.dialogs.Clear();

  control->StoreTime()->SetTimeInSeconds(5 * 3600);
  // Yes: saved under its own name first, with the picked time.
  c.dialogs.AnswerId(CIMSettingsPage::IDS_UNSAVED_CHANGES, platform::IDYES);
  page.m_saveDialog = [](const CConfigSettings& record, CConfigArray&, int, CString* name) {
    *name = record.Name;
    return true;
  };
  page.SetupList()->setCurrentIndex(page.SetupList()->findText("<default>"));
  page.OnSelectSetup();
  EXPECT_EQ(c.dialogs.MessageTexts(),
            QStringList{"Any unsaved changes will be lost.\nWould you like to save those changes before continuing?"});
  EXPECT_EQ(static_cast<CConfigSettings*>(page.m_setups.FindById(street->Id))->DailyStoreTime, 5 * 3600);
  EXPECT_EQ(page.m_nCurrentSetupId, 0);
}

TEST(SettingsPage, TheSetupBeingEditedOutlivesAVisitToTheSetupManager) {
  // The Setup Manager numbers the stored setups by their place each time it opens; closed
  // again, the setup being edited is still that setup, with the user's changes, picked times
  // included.
  Container c;
  CIMSettingsPage page;
  page.AddSettingsSubPages();
  auto* control = dynamic_cast<CIMSettingsMeasControlPage*>(page.SubPage(P::kMeasurementControl));
  ASSERT_NE(control, nullptr);
  AddSetup(page.m_setups, u"Old");
  CConfigSettings* street = AddSetup(page.m_setups, u"Street");
  street->MeasurementControl = 3;  // continuous, stored once a day at 01:00
  street->IntervalTime = 600;
  street->DailyStoreEnable = 1;
  street->DailyStoreTime = 3600;
  street->OverallTitle = u"Street survey";
  page.m_setups.DeleteById(2);  // "Old": "Street" is now third with the id 3
  ASSERT_EQ(street->Id, 3);
  page.m_nCurrentSetupId = street->Id;
  page.FillSetupList();
  page.show();
  ASSERT_TRUE(ShowSubPage(page, control));
  page.m_config.OverallTitle = u"Street survey, night";  // as the General page wrote it
  page.m_config.Modified = 1;
  control->StoreTime()->SetTimeInSeconds(5 * 3600);
  page.m_setupManager = [](CConfigArray& setups, int currentId) {
    int id = currentId;
    for (INT pos = 2; pos < setups.GetSize(); ++pos) {
      if (setups.GetAt(pos)->Id == id) id = pos;
      setups.GetAt(pos)->Id = pos;
    }
    return id;
  };
  page.OnSetupManager();
  EXPECT_EQ(page.m_nCurrentSetupId, 2);
  EXPECT_EQ(page.SetupList()->currentText(), "Street");
  EXPECT_EQ(control->StoreTime()->GetTimeInSeconds(), 5u * 3600);
  EXPECT_EQ(page.m_config.OverallTitle, u"Street survey, night");
  EXPECT_EQ(page.m_config.DailyStoreTime, 5 * 3600);
  EXPECT_EQ(page.m_config.Modified, 1);
  EXPECT_EQ(street->OverallTitle, u"Street survey");  // the stored copy is not touched

  // Again without any change in the manager: the same.
  page.OnSetupManager();
  EXPECT_EQ(page.m_nCurrentSetupId, 2);
  EXPECT_EQ(page.m_config.OverallTitle, u"Street survey, night");
  EXPECT_EQ(control->StoreTime()->GetTimeInSeconds(), 5u * 3600);
}

TEST(SettingsPage, SetupFileWrittenByTheExplicitStepAndAnOldFileTakenOverOnce) {
  Container c;
  // An old program-folder file with one user setup.
  {
    CConfigArray old(CConfig::kSettings);
    old.LoadFile(std::filesystem::path(GetAppFolder(true) + u"Q47setup.dat.none"));  // the two standard records
    AddSetup(old, u"Legacy");
    ASSERT_TRUE(old.SaveFile(std::filesystem::path(GetAppFolder(true) + u"Q47setup.dat")));
  }
  platform::Profile::WriteInt("Conversions", "Q47 Settings", 0);
  {
    CIMSettingsPage page;
    EXPECT_TRUE(page.m_setups.ContainsName(u"Legacy", 0));
    EXPECT_EQ(platform::Profile::GetInt("Conversions", "Q47 Settings", 0), 1);
    QString error;
    EXPECT_TRUE(page.SaveSetupFile(&error)) << error.toStdString();
  }
  std::filesystem::remove(std::filesystem::path(GetAppFolder(true) + u"Q47setup.dat"));
  {
    CIMSettingsPage page;  // from the written setup file, not converted again
    EXPECT_TRUE(page.m_setups.ContainsName(u"Legacy", 0));
    EXPECT_EQ(page.m_setups.GetSize(), 3);
  }
}

}  // namespace

namespace {

// A read that fails keeps the stored "<Instrument Settings>" as it was.
TEST(SettingsPage, AFailedReadLeavesTheStoredInstrumentSettings) {
  Container c;
  CIMSettingsPage page;
  auto* stored = dynamic_cast<CConfigSettings*>(page.m_setups.FindById(1));
  ASSERT_NE(stored, nullptr);
  stored->OverallTitle = u"As last read";
  stored->MeasurementControl = 4;
  page.LoadInstrumentSettings();
  EXPECT_TRUE(page.m_bInstrumentSettingsLoaded);
  EXPECT_EQ(page.m_nCurrentSetupId, 1);
  EXPECT_EQ(stored->OverallTitle, u"As last read");
  EXPECT_EQ(stored->MeasurementControl, 4);
  EXPECT_EQ(page.m_config.Id, 1);
}

}  // namespace
