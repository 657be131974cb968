// The About box rows, the general record information (prefill only while an instrument is
// connected, the preset check box) and the unsaved-data warning's answers.
#include <gtest/gtest.h>

#include <libusb.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/gen_record_info.h"

namespace {

class ShellDialogs : public ::testing::Test {
 protected:
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
};

TEST_F(ShellDialogs, AboutListsFiveComponentsWithTheBuildVersion) {
  CAboutDlg about;
  QTreeWidget* list = about.List();
  ASSERT_EQ(list->topLevelItemCount(), 5);
  const QStringList names = {"corvane", "libNorvTranslator.so", "libNorvUpload.so", "libNorvServer.so", "libusb-1.0"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->topLevelItem(i)->text(0), names[i]);
  EXPECT_EQ(list->headerItem()->text(0), "Component");
  // This program and the translator library carry the build's version block.
  const QString version = list->topLevelItem(0)->text(1);
  EXPECT_FALSE(version.isEmpty());
  EXPECT_EQ(list->topLevelItem(1)->text(1), version);
  EXPECT_EQ(about.VersionLine(), "Version " + version);
  // The upgrade component beside the program carries it too; no server is registered here: empty,
  // not "N/A".
  EXPECT_EQ(list->topLevelItem(2)->text(1), version);
  EXPECT_EQ(list->topLevelItem(3)->text(1), "");
  const libusb_version* usb = libusb_get_version();
  EXPECT_EQ(list->topLevelItem(4)->text(1), QString("%1.%2.%3.%4").arg(usb->major).arg(usb->minor).arg(usb->micro).arg(usb->nano));
  EXPECT_EQ(about.windowTitle(), "Corvane");
}

TEST_F(ShellDialogs, GeneralInformationIsPrefilledOnlyForADownloadWhileConnected) {
  platform::Profile::WriteInt("RecordDefaults", "Use", 1);
  platform::Profile::WriteString("RecordDefaults", "NORV User", u"Ada");
  platform::Profile::WriteString("RecordDefaults", "NORV Location", u"Hall 2");
  CCorvaneApp app;
  {
    CGenRecordInfo info;
    info.OnInitDialog();  // no facade: nothing from the profile
    EXPECT_EQ(info.UserEdit()->text(), "");
    EXPECT_EQ(info.windowTitle(), "General Record Information");
    EXPECT_EQ(info.UseForAll()->text(), "Use for all Downloaded records?");
  }
  CNorvCommMngr facade(nullptr, [](void**) -> HRESULT { return E_FAIL; });
  g_pCommMngr = &facade;
  {
    CGenRecordInfo info;
    info.OnInitDialog();  // a facade without a connection
    EXPECT_EQ(info.UserEdit()->text(), "");
  }
  facade.m_bConnected = TRUE;
  {
    CGenRecordInfo info;  // a download's records
    info.OnInitDialog();
    EXPECT_EQ(info.UserEdit()->text(), "Ada");
    EXPECT_EQ(info.findChild<QLineEdit*>("location")->text(), "Hall 2");
    EXPECT_EQ(info.findChild<QLineEdit*>("job")->text(), " ");  // a key not written: one blank
  }
  {
    // A document's record shows its own texts, connected or not: an OK must not put the
    // defaults over them unseen.
    CGenRecordInfo info;
    info.m_strUser = u"Carl";
    info.m_strLocation = u"Yard";
    info.m_bUseForAll = TRUE;
    info.OnInitDialog();
    EXPECT_EQ(info.UserEdit()->text(), "Carl");
    EXPECT_EQ(info.findChild<QLineEdit*>("location")->text(), "Yard");
    EXPECT_EQ(info.UseForAll()->text(), "Apply to all records in the current norvdl file.");
    EXPECT_FALSE(info.UseForAll()->isChecked());
    info.UserEdit()->setText("Bo");
    info.UseForAll()->setChecked(true);
    info.OnOK();
    EXPECT_EQ(info.m_strUser, u"Bo");
    EXPECT_EQ(info.m_strLocation, u"Yard");
    EXPECT_TRUE(info.m_bUseForAll);
  }
  platform::Profile::WriteInt("RecordDefaults", "Use", 0);
  CGenRecordInfo off;
  off.OnInitDialog();
  EXPECT_EQ(off.UserEdit()->text(), "");
  facade.m_bConnected = FALSE;
  g_pCommMngr = nullptr;
}

TEST_F(ShellDialogs, UnsavedWarningAnswers) {
  struct Case {
    UINT kind;
    const char* click;
    int modal, result;
  } cases[] = {{3, "proceed", 1, 1}, {3, "download", 1, 2}, {3, "cancel", 2, 0}, {0, "proceed", 1, 1}};
  for (const Case& c : cases) {
    CNorvUnsavedWarnDlg dlg(c.kind);
    EXPECT_EQ(dlg.windowTitle(), "WARNING!");
    EXPECT_EQ(dlg.DownloadButton()->isVisibleTo(&dlg), c.kind != 0);
    QTimer::singleShot(0, [&dlg, &c] { dlg.findChild<QPushButton*>(c.click)->click(); });
    EXPECT_EQ(dlg.DoModal(), c.modal) << c.click;
    EXPECT_EQ(dlg.m_nResult, c.result) << c.click;
  }
}

}  // namespace
