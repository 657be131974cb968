// The firmware upgrade as a user takes it, through libNorvUpload.so beside the program: over the
// network link from Manual Control and from the System page (the frame connects again, the
// Remote Internet Site dialog first, and the Status page shows the new firmware), images
// refused before the instrument is touched, No before the upload, and a module that fails
// half-way. Over USB, File > Upgrade Instrument programs the simulated instrument on the
// simulator's bus through the test build of the server (registered in the test's registry, as
// the shell's connect tests do): a Cancel between blocks leaves it in ROM mode, the next
// upgrade finds it there and finishes, and a failure half-way is said.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTabWidget>

#include <filesystem>

#include "comm/comm_mngr.h"
#include "comm/usb_devices.h"
#include "harness/program_fixture.h"
#include "harness/sim_usb_device.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/dynload.h"
#include "platform/resources.h"
#include "platform/ui/property_sheet.h"
#include "shell/frame/main_frame.h"
#include "tools/sim/firmware_upgrade.h"
#include "upload/core/firmware_image.h"

namespace acceptance {
namespace {

// The simulator's own firmware, as it answers a connection ("2.299"), and the image's.
const QString kOldFirmware = "2.299";
const QString kNewFirmware = "2.305";  // major 2, minor 3, build 5

class FirmwareUpgrade : public ProgramFixture {
 protected:
  // An image file as the instrument's maker ships it, in the user's home.
  QString WriteImage(const QString& name, const std::string& family, size_t programBytes, bool damage = false) {
    std::vector<uint8_t> program(programBytes);
    for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 31 + 7);
    std::vector<uint8_t> bytes = upload::MakeImage(family, 2, 3, 5, program);
    if (damage) bytes[bytes.size() / 2] ^= 0x40;
    const QString path = QDir(home.Path()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
  }

  // The wizard's progress window stands over the program while it works; nothing to answer.
  void WatchProgress() {
    answer.When("Upgrading Firmware", [](QWidget*) {}, 0);
  }

  // The test tool's click delivers posted messages before it returns, so the upgrade the page
  // posts to the frame would run inside the click, inside the Instrument Manager that a user's
  // click has already ended. The button is pressed as a shortcut presses it instead: its
  // handler runs, and the frame takes the posted upgrade from the program's own loop.
  static void Press(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    button->click();
  }

  // Manual Control's Upgrade Firmware, the unsaved-data question answered Proceed.
  static void UpgradeFromManualControl(CIMPropertySheet* sheet, DialogAnswerer& answer) {
    QWidget* page = ShowPage(sheet, "Manual Control");
    ASSERT_NE(page, nullptr);
    QAbstractButton* upgrade = FindButton(page, "Upgrade Firmware");
    ASSERT_NE(upgrade, nullptr);
    ASSERT_TRUE(WaitFor([&] { return upgrade->isEnabled(); }));
    answer.Answer("abort the upgrade", "Proceed");
    Press(upgrade);
  }

  // The System page's own System tab, Upgrade Firmware, the same question answered Proceed.
  static void UpgradeFromSystemPage(CIMPropertySheet* sheet, DialogAnswerer& answer) {
    QWidget* page = ShowPage(sheet, "System");
    ASSERT_NE(page, nullptr);
    auto* inner = page->findChild<platform::PropertySheet*>();
    ASSERT_NE(inner, nullptr);
    auto* tabs = inner->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
      if (Plain(tabs->tabText(i)) == "System") tabs->setCurrentIndex(i);
    Settle(200);
    QAbstractButton* upgrade = nullptr;
    for (QAbstractButton* b : FindAll<QAbstractButton>(tabs->currentWidget(), "Upgrade Firmware"))
      if (b->isVisible()) upgrade = b;
    ASSERT_NE(upgrade, nullptr);
    ASSERT_TRUE(WaitFor([&] { return upgrade->isEnabled(); }));
    answer.Answer("abort the upgrade", "Proceed");
    Press(upgrade);
  }

  // The Status page's firmware row of an Instrument Manager (the page it opens on).
  static QString StatusFirmware(CIMPropertySheet* sheet) {
    for (const auto& [label, value] : StatusRows(sheet))
      if (label == "Firmware Version") return value;
    return "no firmware row";
  }

  // Connection > Remote > Internet, also when the dialog's history offers the address again.
  void Connect(const std::function<void(CIMPropertySheet*)>& inManager) {
    const QString port = netSim.FirstLine();
    ConnectThrough({"Connection", "Remote", "Internet"}, "Remote Internet Site",
                   [port](QWidget* dialog) { FillSite(dialog, port); }, "Connect", inManager);
  }
  static void FillSite(QWidget* dialog, const QString& port) {
    TypeInto(FieldLabelled(dialog, "Address"), "127.0.0.1");
    TypeInto(FieldLabelled(dialog, "Port"), port);
    // The address typed again is offered from the dialog's history; the list goes, as Escape
    // would close it.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  // The frame connects again after an upgrade: the Remote Internet Site dialog, then the
  // Instrument Manager, whose Status page's firmware row is returned.
  void ExpectReconnect(QString* firmware, bool* reopened) {
    const QString port = netSim.FirstLine();
    answer.When("Remote Internet Site", [port](QWidget* dialog) {
      FillSite(dialog, port);
      ClickButton(dialog, "Connect");
    });
    answer.When("Instrument Manager", [firmware, reopened](QWidget* window) {
      auto* sheet = dynamic_cast<CIMPropertySheet*>(window);
      if (!sheet) return;
      *reopened = true;
      *firmware = StatusFirmware(sheet);
      sheet->reject();
    });
  }

  // The network upgrade from one of the two pages, answered to its end.
  void UpgradeOverTheNetwork(void (*press)(CIMPropertySheet*, DialogAnswerer&)) {
    StartNetworkSimulator();
    StartProgram();
    files.NextFile(WriteImage("Q47-2.305.nvfw", "Q47", 40000));
    QString question, done;
    answer.When("all stored data will be lost", [&](QWidget* box) {
      question = VisibleText(box);
      ClickButton(box, "Yes");
    });
    WatchProgress();
    answer.When("The firmware upgrade has finished", [&](QWidget* box) {
      done = VisibleText(box);
      ClickButton(box, "OK");
    });
    QString firmware;
    bool reopened = false;
    Connect([&](CIMPropertySheet* sheet) {
      EXPECT_EQ(StatusFirmware(sheet), kOldFirmware);
      ExpectReconnect(&firmware, &reopened);
      press(sheet, answer);
    });
    ASSERT_TRUE(WaitFor([&] { return reopened; }, 120000)) << answer.Seen().join('\n').toStdString();
    EXPECT_TRUE(question.contains("firmware " + kOldFirmware)) << question.toStdString();
    EXPECT_TRUE(question.contains("Q47 firmware " + kNewFirmware)) << question.toStdString();
    EXPECT_TRUE(done.contains(kNewFirmware)) << done.toStdString();
    EXPECT_EQ(firmware, kNewFirmware);
    Settle(200);
    ASSERT_NE(g_pCommMngr, nullptr);
    Disconnect();
  }

  // The simulator's record of what it received, written when it ends.
  QStringList StopAndReadRequestLog(const QString& path) {
    netSim.Stop();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {"no request log"};
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
};

TEST_F(FirmwareUpgrade, NetworkFromManualControl) {
  UpgradeOverTheNetwork(&UpgradeFromManualControl);
}

TEST_F(FirmwareUpgrade, NetworkFromTheSystemPage) {
  UpgradeOverTheNetwork(&UpgradeFromSystemPage);
}

// A damaged image and one for another model are refused with the reason, and No to the question
// stops before the upload: the instrument receives no upload, no ROM-mode switch, no block, and
// the frame does not connect again.
TEST_F(FirmwareUpgrade, RefusedImagesAndNoTouchNothing) {
  const QString log = QDir(home.Path()).filePath("requests.log");
  StartNetworkSimulator({"--request-log", log});
  StartProgram();
  struct Round {
    QString file;
    QString message;  // the refusal, or empty for the question answered No
  } rounds[] = {
      {WriteImage("damaged.nvfw", "Q47", 5000, true), "damaged"},
      {WriteImage("vyx.nvfw", "Vyx", 5000), "firmware for the Vyx, and the instrument is a Q47"},
      {WriteImage("good.nvfw", "Q47", 5000), QString()},
  };
  for (const Round& r : rounds) {
    files.NextFile(r.file);
    QString said;
    if (r.message.isEmpty())
      answer.Answer("all stored data will be lost", "No");
    else
      answer.When(r.message, [&](QWidget* box) {
        said = VisibleText(box);
        ClickButton(box, "OK");
      });
    Connect([&](CIMPropertySheet* sheet) { UpgradeFromManualControl(sheet, answer); });
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();
    Settle(500);
    if (!r.message.isEmpty()) {
      EXPECT_TRUE(said.contains("The instrument was not changed.")) << said.toStdString();
    }
    // Nothing was done: the frame does not connect again.
    EXPECT_EQ(g_pCommMngr, nullptr);
  }
  const QStringList requests = StopAndReadRequestLog(log);
  ASSERT_FALSE(requests.isEmpty());
  for (const QString& line : requests) {
    EXPECT_NE(line, "command 12") << "an upload";
    EXPECT_NE(line, "command 14") << "ROM programming";
    EXPECT_FALSE(line.startsWith("request 01 00 00 a2 81 00 00")) << "the switch to ROM mode";
    EXPECT_FALSE(line.startsWith("request 30 00 00")) << "a ROM block";
  }
}

// The module stops programming half-way: the wizard says that the upgrade did not complete and
// that the instrument kept its firmware, and the frame connects again (the instrument was
// touched): the Status page still shows the old firmware.
TEST_F(FirmwareUpgrade, NetworkModuleFailsHalfWay) {
  StartNetworkSimulator({"--fail-upgrade"});
  StartProgram();
  files.NextFile(WriteImage("Q47-2.305.nvfw", "Q47", 20000));
  answer.Answer("all stored data will be lost", "Yes");
  WatchProgress();
  QString said;
  answer.When("did not complete the firmware upgrade", [&](QWidget* box) {
    said = VisibleText(box);
    ClickButton(box, "OK");
  });
  QString firmware;
  bool reopened = false;
  Connect([&](CIMPropertySheet* sheet) {
    ExpectReconnect(&firmware, &reopened);
    UpgradeFromManualControl(sheet, answer);
  });
  ASSERT_TRUE(WaitFor([&] { return reopened; }, 120000)) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(said.contains("kept its firmware (" + kOldFirmware + ")")) << said.toStdString();
  EXPECT_EQ(firmware, kOldFirmware);
  Settle(200);
  Disconnect();
}

// File > Upgrade Instrument over USB, every way it ends, on one simulated instrument.
TEST_F(FirmwareUpgrade, UsbUpgradeInstrument) {
  StartProgram();
  using HrFn = HRESULT (*)();
  platform::Library server;
  ASSERT_TRUE(server.Load(std::filesystem::path(CORVANE_BIN_DIR) / "libNorvServerUsbSim.so")) << server.Error();
  ASSERT_EQ(server.Get<HrFn>("DllRegisterServer")(), S_OK);
  sim::InstrumentModel* instrument = server.Get<sim::InstrumentModel* (*)()>("UsbSimInstrument")();
  sim::FirmwareUpgradeSim* upgrade = server.Get<sim::FirmwareUpgradeSim* (*)()>("UsbSimUpgrade")();
  ASSERT_TRUE(instrument && upgrade);
  comm::SetUsbEnumeratorFactory([] { return std::make_unique<SimulatedUsbInstrument>(); });
  const QString question785 = QString::fromStdU16String(platform::LoadResString(CMainFrame::IDS_UPGRADE_QUESTION));
  // 60 blocks of 1,024 bytes, the last one not full.
  const QString image = WriteImage("Q47-2.305.nvfw", "Q47", 60 * 1024 - 64 - 100);
  const int blocks = 60;
  auto upgradeInstrument = [&](const std::function<void()>& rules) {
    answer.Answer(question785, "Yes");
    rules();
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Upgrade Instrument..."}));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 120000)) << answer.Seen().join('\n').toStdString();
    Settle(300);
    EXPECT_EQ(g_pCommMngr, nullptr);  // the upgrade's link is closed again
  };
  auto blocksReceived = [&] {
    int n = 0;
    for (const sim::Bytes& r : instrument->requests()) n += r.size() == 1033 && r[0] == 0x30;
    return n;
  };

  // A damaged image and No: nothing but reads reaches the instrument.
  instrument->ClearRequests();
  for (bool damaged : {true, false}) {
    files.NextFile(damaged ? WriteImage("damaged.nvfw", "Q47", 3000, true) : image);
    upgradeInstrument([&] {
      if (damaged) answer.Answer("damaged", "OK");
      else answer.Answer("all stored data will be lost", "No");
    });
  }
  EXPECT_EQ(blocksReceived(), 0);
  for (const sim::Bytes& r : instrument->requests())
    EXPECT_FALSE(r.size() == 7 && r[0] == 0x01 && r[3] == 0xA2 && r[4] == 0x81) << "the switch to ROM mode";
  EXPECT_FALSE(upgrade->RomMode());

  // Cancel as soon as the progress window shows: the instrument, already switched to its boot
  // loader, stays in ROM mode without a whole image, and the user is told how to finish.
  // An image of 2,000 blocks: the click lands long before the last, however busy the machine.
  const int manyBlocks = 2000;
  instrument->ClearRequests();
  files.NextFile(WriteImage("Q47-2.306.nvfw", "Q47", manyBlocks * 1024 - 64 - 100));
  QString said;
  upgradeInstrument([&] {
    answer.Answer("all stored data will be lost", "Yes");
    answer.When("Upgrading Firmware", [](QWidget* window) { ClickButton(window, "Cancel"); });
    answer.When("The upgrade was cancelled", [&](QWidget* box) {
      said = VisibleText(box);
      ClickButton(box, "OK");
    });
  });
  EXPECT_TRUE(said.contains("ROM mode")) << said.toStdString();
  EXPECT_TRUE(said.contains("File > Upgrade Instrument")) << said.toStdString();
  EXPECT_TRUE(upgrade->RomMode());
  EXPECT_LT(blocksReceived(), manyBlocks);
  EXPECT_EQ(upgrade->Firmware(), "");

  // Found in ROM mode: the firmware is unknown, the upgrade goes on and finishes; the stored files
  // are gone and the instrument answers with the image's version.
  files.NextFile(image);
  QString question, done;
  upgradeInstrument([&] {
    answer.When("all stored data will be lost", [&](QWidget* box) {
      question = VisibleText(box);
      ClickButton(box, "Yes");
    });
    WatchProgress();
    answer.When("The firmware upgrade has finished", [&](QWidget* box) {
      done = VisibleText(box);
      ClickButton(box, "OK");
    });
  });
  EXPECT_TRUE(question.contains("version unknown (ROM mode)")) << question.toStdString();
  EXPECT_TRUE(done.contains(kNewFirmware)) << done.toStdString();
  EXPECT_FALSE(upgrade->RomMode());
  EXPECT_EQ(upgrade->Firmware().c_str(), kNewFirmware.toStdString());
  EXPECT_TRUE(instrument->files().empty());

  // The flash fails half-way: every block goes out, the instrument's check of the image fails,
  // and it is left in ROM mode, said so.
  upgrade->SetFailHalfWay(true);
  instrument->ClearRequests();
  files.NextFile(image);
  said.clear();
  upgradeInstrument([&] {
    answer.Answer("all stored data will be lost", "Yes");
    WatchProgress();
    answer.When("did not accept the firmware image", [&](QWidget* box) {
      said = VisibleText(box);
      ClickButton(box, "OK");
    });
  });
  EXPECT_TRUE(said.contains("ROM mode")) << said.toStdString();
  EXPECT_TRUE(upgrade->RomMode());
  EXPECT_EQ(blocksReceived(), blocks);
  upgrade->SetFailHalfWay(false);
  upgrade->SetRomMode(false);
  comm::SetUsbEnumeratorFactory(nullptr);
}

}  // namespace
}  // namespace acceptance
