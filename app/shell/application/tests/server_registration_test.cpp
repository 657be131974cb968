// Start-up registers the communication server that lies beside the program whenever the
// profile has no usable registration, so a new profile or a moved install tree connects with
// nothing done by hand; a registration that names another existing file is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QTreeWidget>

#include "commserver/server/inorvcomm.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/gen_record_info.h"
#include "shell/application/server_registration.h"

namespace fs = std::filesystem;
using shell::ServerRegistration;

namespace {

const fs::path kBinDir = CORVANE_BIN_DIR;

std::string ClassKey() { return "CLSID\\" + GuidToString(norv::CLSID_norvcomm) + "\\InprocServer32"; }
void Register(const std::string& file) {
  ASSERT_TRUE(platform::Registry::SetString(platform::Hive::ClassesRoot, ClassKey(), "", platform::FromUtf8(file)));
}

struct ServerRegistrationAtStart : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
  std::string Other() {
    std::string path = xdg.Path("other-server.so").toStdString();
    std::ofstream(path) << "x";
    return path;
  }
};

TEST_F(ServerRegistrationAtStart, RegistersTheServerBesideTheProgramUnlessAnotherExistingFileIsRegistered) {
  const std::string beside = (kBinDir / "libNorvServer.so").string();
  struct Case {
    const char* what;
    std::function<std::string(ServerRegistrationAtStart&)> before;  // what the profile names ("" none)
    fs::path programFolder;
    ServerRegistration expected;
    bool besideAfter;  // the registration names the server beside the program afterwards
  };
  const Case cases[] = {
      {"new profile", [](auto&) { return std::string(); }, kBinDir, ServerRegistration::Registered, true},
      {"moved install tree", [](auto&) { return std::string("/no/such/folder/libNorvServer.so"); }, kBinDir,
       ServerRegistration::Registered, true},
      {"another server on purpose", [](auto& t) { return t.Other(); }, kBinDir, ServerRegistration::Kept, false},
      {"no server beside", [](auto&) { return std::string(); }, fs::path("/no/such/folder"), ServerRegistration::NotFound,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::uitest::TempXdg fresh;
    const std::string before = c.before(*this);
    if (!before.empty()) Register(before);
    EXPECT_EQ(shell::EnsureServerRegistered(c.programFolder), c.expected);
    const std::string after = shell::RegisteredServerFile();
    if (c.besideAfter) EXPECT_TRUE(fs::equivalent(after, beside)) << after;
    else EXPECT_EQ(after, before);
  }
}

// Through the program's start-up: the registration is there before any window asks for it,
// and the About box names the file it loads.
TEST_F(ServerRegistrationAtStart, StartUpRegistersAndTheAboutBoxNamesTheFile) {
  platform::ScriptedDialogServices script;
  platform::DialogServicesInstall install{&script};
  CCorvaneApp app;
  CCorvaneApp::StartOptions o;
  o.singleInstance = false;
  o.showFrame = false;
  o.programFolder = QString::fromStdString(kBinDir.string());
  ASSERT_TRUE(app.InitInstance(o));
  EXPECT_EQ(app.ServerRegistrationAtStart(), ServerRegistration::Registered);
  void* p = nullptr;
  ASSERT_EQ(CoCreateInstance(norv::CLSID_norvcomm, nullptr, CLSCTX_INPROC_SERVER, norv::IID_Inorvcomm, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();

  CAboutDlg about;
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < about.List()->topLevelItemCount(); ++i)
    if (about.List()->topLevelItem(i)->text(0) == "libNorvServer.so") row = about.List()->topLevelItem(i);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(2).toStdString(), shell::RegisteredServerFile());
  app.ExitInstance();
}

}  // namespace
