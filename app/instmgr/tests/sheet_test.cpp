// The sheet's pages for one opening: built in their order, and after the run taken out in
// reverse with the containers' setup files written before any page is destroyed.
#include <gtest/gtest.h>

#include "instmgr/im_property_sheet.h"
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
                                   "Preferences"}));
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
