// Start-up registers the communication server that lies beside the program whenever the
// profile has no usable registration, so a new profile or a moved install tree connects with
// nothing done by hand; its own registration follows the program from one copy to another,
// and a registration that names another existing file is kept.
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
void RecordAsStartUps(const std::string& file) {
  ASSERT_TRUE(platform::Profile::WriteString("Settings", "RegisteredServer", platform::FromUtf8(file)));
}

TEST(ServerRegistrationDecision, StartUpsOwnRegistrationFollowsTheProgramAndAnyOtherIsKept) {
  platform::uitest::TempXdg xdg;
  const fs::path root = xdg.Path("copies").toStdString();
  const fs::path build = root / "build/bin/libNorvServer.so", installed = root / "prefix/lib/corvane/libNorvServer.so";
  const fs::path own = root / "dev/libNorvServer.so";
  for (const fs::path& f : {build, installed, own}) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "x";
  }
  // The installed copy reached through another spelling of its folder is the same server.
  fs::create_directory_symlink(installed.parent_path(), root / "linked");
  const fs::path installedLinked = root / "linked/libNorvServer.so";
  const fs::path none, gone = root / "gone/libNorvServer.so";
  struct Case {
    const char* what;
    fs::path registered, atStart, beside;
    bool registers;
  };
  const Case cases[] = {
      {"nothing registered", none, none, installed, true},
      {"registered file gone", gone, gone, installed, true},
      {"start-up's registration of another copy", build, build, installed, true},
      {"start-up's registration of this copy", installed, installed, installed, false},
      {"start-up's registration of this copy, spelled otherwise", installedLinked, installedLinked, installed, false},
      {"start-up's registration, no server beside this copy", build, build, root / "bare/libNorvServer.so", false},
      {"registered on purpose, start-up registered another", own, build, installed, false},
      {"registered on purpose, start-up never registered", build, none, installed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shell::ServerNeedsRegistering(c.registered, c.atStart, c.beside), c.registers);
  }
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
    bool beforeIsStartUps;  // start-up registered `before` (at another copy of the program)
    fs::path programFolder;
    ServerRegistration expected;
    bool besideAfter;  // the registration names the server beside the program afterwards
  };
  const Case cases[] = {
      {"new profile", [](auto&) { return std::string(); }, false, kBinDir, ServerRegistration::Registered, true},
      {"moved install tree", [](auto&) { return std::string("/no/such/folder/libNorvServer.so"); }, true, kBinDir,
       ServerRegistration::Registered, true},
      {"start-up's registration of another copy", [](auto& t) { return t.Other(); }, true, kBinDir,
       ServerRegistration::Registered, true},
      {"another server on purpose", [](auto& t) { return t.Other(); }, false, kBinDir, ServerRegistration::Kept, false},
      {"no server beside", [](auto&) { return std::string(); }, false, fs::path("/no/such/folder"),
       ServerRegistration::NotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::uitest::TempXdg fresh;
    const std::string before = c.before(*this);
    if (!before.empty()) Register(before);
    if (c.beforeIsStartUps) RecordAsStartUps(before);
    EXPECT_EQ(shell::EnsureServerRegistered(c.programFolder), c.expected);
    const std::string after = shell::RegisteredServerFile();
    if (c.besideAfter) {
      EXPECT_TRUE(fs::equivalent(after, beside)) << after;
      // What start-up registered is what the next start compares with.
      EXPECT_EQ(shell::ServerFileRegisteredAtStart(), after);
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(shell::ServerFileRegisteredAtStart(), c.beforeIsStartUps ? before : std::string());
    }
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
