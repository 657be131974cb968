// The sheet's pages for one opening: built in their order, and after the run taken out in
// reverse with the containers' setup files written before any page is destroyed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "config/config_dialogs.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

// A container whose setup file cannot be written; it notes when it is destroyed.
struct FailingContainer : CIMPage {
  QStringList* events;
  const platform::ScriptedDialogServices* dialogs;
  FailingContainer(QStringList* e, const platform::ScriptedDialogServices* d)
      : CIMPage("Container", 0), events(e), dialogs(d) {}
  ~FailingContainer() override { *events << QString("destroyed after %1 message").arg(dialogs->MessageTexts().size()); }
  bool SaveSetupFile(QString* error) override {
    *events << QString("saved while in a sheet: %1").arg(Sheet() != nullptr);
    *error = "Cannot write Q47Settings.dat: disk full";
    return false;
  }
};

TEST(IMPropertySheet, PagesLeaveInReverseAndContainersSaveBeforeAnyPageIsDestroyed) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  CIMPropertySheet sheet("Model Q47 Instrument Manager - NORV (0001234)");
  sheet.BuildPages(false);
  QStringList captions;
  for (int i = 0; i < sheet.GetPageCount(); ++i) captions << sheet.GetPage(i)->Caption();
  EXPECT_EQ(captions, (QStringList{"Instrument Status", "Settings", "Manual Control", "Download", "Calibrate",
                                   "System"}));
  EXPECT_EQ(sheet.Title(), "Model Q47 Instrument Manager - NORV (0001234)");

  QStringList events;
  sheet.AddPage(new FailingContainer(&events, &dialogs));
  sheet.RemoveAllPages();
  EXPECT_EQ(sheet.GetPageCount(), 0);
  EXPECT_EQ(sheet.m_pSettingsSheet, nullptr);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Cannot write Q47Settings.dat: disk full"});
  // Saved once out of the sheet, and destroyed only after the message was shown.
  EXPECT_EQ(events, (QStringList{"saved while in a sheet: 0", "destroyed after 1 message"}));
}

}  // namespace

namespace {

// Save on the Settings page of a built sheet names the setup in the save dialog and keeps it.
TEST(IMPropertySheet, SettingsSaveGoesThroughTheSaveDialog) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  CIMPropertySheet sheet("Model Q47 Instrument Manager - NORV (0001234)");
  sheet.BuildPages(false);
  auto* settings = dynamic_cast<CIMSettingsPage*>(sheet.GetPage(CIMPropertySheet::kSettingsIndex));
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(settings->m_saveDialog && settings->m_setupManager);
  const int before = settings->m_setups.GetSize();
  // The modal save dialog is answered as a user would: a new name, then OK.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = dynamic_cast<CConfigSaveDlg*>(w); dlg && dlg->isVisible()) {
        dlg->NameEdit()->setText("Street");
        dlg->accept();
        if (dlg->isVisible()) {  // refused: say why and leave
          ADD_FAILURE() << dialogs.MessageTexts().join("|").toStdString();
          dlg->reject();
        }
      }
  });
  answer.start(10);
  settings->OnSave();
  EXPECT_EQ(settings->m_setups.GetSize(), before + 1);
  const CConfig* saved = settings->m_setups.FindById(settings->m_nCurrentSetupId);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Name, u"Street");
  sheet.RemoveAllPages();
}

}  // namespace
