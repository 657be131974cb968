// The instrument goes away while the program works with it, over each kind of link, each losing
// it in its own way: the serial line hangs up (the program reads EIO on its port), the modem's
// carrier drops ("NO CARRIER", then nothing), the network module resets the connection and takes
// no other, the USB device leaves the bus. What the user gets each time: the windows keep
// answering, a message says that the instrument was lost or stopped answering, the file that
// was cut short is no record, the files of the same download that came whole are, the link is
// closed (nothing left talking to it), and a connect afterwards works without a restart.
#include <filesystem>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "comm/usb_devices.h"
#include "harness/program_fixture.h"
#include "harness/sim_usb_device.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/dynload.h"
#include "shell/frame/main_frame.h"
#include "tools/sim/instrument_model.h"

namespace acceptance {
namespace {

enum class GoneLink { kRs232, kModem, kNetwork, kUsb };
const char* LostLinkName(GoneLink link) {
  static const char* names[] = {"Rs232", "Modem", "Network", "Usb"};
  return names[static_cast<int>(link)];
}

// The bytes of the instrument's first stored sound-level file, built as the simulator builds it.
size_t FirstSoundLevelFileSize() {
  return sim::StoredMeasurement(0, "Q47", "Q4700123", "SLM0001", "Street level", 1700000000).size();
}

class InstrumentLostRoad : public ProgramFixture {
 protected:
  // The simulator for the link with these extra arguments; for USB the test server's bus.
  void StartInstrument(GoneLink link, const QStringList& extra) {
    switch (link) {
      case GoneLink::kRs232: StartSerialSimulator(extra); break;
      case GoneLink::kModem: StartSerialSimulator(QStringList{"--modem", "--dialled", "--password", "1234"} + extra); break;
      case GoneLink::kNetwork: StartNetworkSimulator(extra); break;
      case GoneLink::kUsb: break;
    }
  }

  // The USB test server, registered after the program's start (which registers the real one).
  void RegisterUsbServer() {
    using HrFn = HRESULT (*)();
    ASSERT_TRUE(m_usbServer.Load(std::filesystem::path(CORVANE_BIN_DIR) / "libNorvServerUsbSim.so"))
        << m_usbServer.Error();
    ASSERT_EQ(m_usbServer.Get<HrFn>("DllRegisterServer")(), S_OK);
    comm::SetUsbEnumeratorFactory([] { return std::make_unique<SimulatedUsbInstrument>(); });
    m_usbModel = m_usbServer.Get<sim::InstrumentModel* (*)()>("UsbSimInstrument")();
    ASSERT_NE(m_usbModel, nullptr);
    // The simulated instrument keeps no clock: the connect sets it and says so.
    answer.Always("Bad date/time in the Instrument", "OK");
  }
  void ReplugUsb() {
    m_usbModel->InjectFault(sim::Fault::kNone);
    m_usbServer.Get<void (*)()>("UsbSimReplug")();
  }

  // The instrument goes away now: the simulator ends (its pty or its connection closes), the USB
  // device leaves the bus at its next request.
  void GoAway(GoneLink link) {
    switch (link) {
      case GoneLink::kRs232:
      case GoneLink::kModem: sim.Stop(); break;
      case GoneLink::kNetwork: netSim.Stop(); break;
      case GoneLink::kUsb: m_usbModel->InjectFault(sim::Fault::kDropLine, -1); break;
    }
  }

  // Rules that keep every message saying the instrument went away (on USB: a device that left).
  void CollectLossMessages() {
    for (const char* loss : {"Connection to instrument has been lost.", "Instrument disconnected."})
      answer.When(loss, [this](QWidget* window) {
        lost << MessageText(window);
        ClickButton(window, "OK");
      }, 0);
  }
  QString LossExpected(GoneLink link) const {
    return link == GoneLink::kUsb ? "Instrument disconnected." : "Connection to instrument has been lost.";
  }
  QStringList lost;
  // Each "Failed to download file" message, answered with OK, into `failures`.
  void CollectDownloadFailures() {
    answer.When("Failed to download file", [this](QWidget* window) {
      failures << MessageText(window);
      ClickButton(window, "OK");
    }, 0);
  }
  QStringList failures;

  void Connect(GoneLink link, const std::function<void(CIMPropertySheet*)>& inManager) {
    switch (link) {
      case GoneLink::kRs232: ConnectRs232(inManager); break;
      case GoneLink::kModem: ConnectModem("1234", inManager); break;
      case GoneLink::kNetwork: ConnectNetwork(inManager); break;
      case GoneLink::kUsb: {
        // One instrument on the bus: no chooser, straight to the Instrument Manager.
        bool ran = false;
        answer.When("Instrument Manager", [&](QWidget* window) {
          auto* sheet = dynamic_cast<CIMPropertySheet*>(window);
          if (sheet && inManager) inManager(sheet);
          ran = true;
          if (window->isVisible()) window->close();
        });
        ASSERT_TRUE(ChooseMenu(Frame(), {"Connection", "Direct", "USB"}));
        ASSERT_TRUE(WaitFor([&] { return ran; }, 60000)) << answer.Seen().join('\n').toStdString();
        Settle();
        break;
      }
    }
  }

  // The same instrument back (a fresh simulator where the old one is gone): Connect opens the
  // Instrument Manager with the instrument's files on the Download page.
  void ConnectAgain(GoneLink link) {
    switch (link) {
      case GoneLink::kRs232:
      case GoneLink::kModem: sim.Stop(); break;
      case GoneLink::kNetwork: netSim.Stop(); break;
      case GoneLink::kUsb: ReplugUsb(); break;
    }
    StartInstrument(link, {});
    QStringList rows;
    Connect(link, [&](CIMPropertySheet* sheet) {
      QWidget* page = ShowPage(sheet, "Download");
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(WaitFor([&] { return !FileRows(page).isEmpty(); }, 30000));
      rows = FileRows(page);
    });
    EXPECT_TRUE(rows.contains("SLM0001.B00")) << rows.join(", ").toStdString();
    ASSERT_NE(g_pCommMngr, nullptr) << "no link the second time";
    Disconnect();
  }

  void TearDown() override {
    ProgramFixture::TearDown();
    comm::SetUsbEnumeratorFactory(nullptr);
  }

  // The record list the record window shows: the identifiers its reports name.
  static QString RecordsOf(QMdiSubWindow* window) { return ReportText(window); }

  platform::Library m_usbServer;
  sim::InstrumentModel* m_usbModel = nullptr;
};

void PrintTo(GoneLink link, std::ostream* out) { *out << LostLinkName(link); }

class InstrumentLost : public InstrumentLostRoad, public ::testing::WithParamInterface<GoneLink> {};

// Two sound-level files in one download; the instrument goes after the first one and a block of
// the second (the network module a few bytes into the second).
TEST_P(InstrumentLost, HalfWayThroughADownload) {
  const GoneLink link = GetParam();
  const size_t first = FirstSoundLevelFileSize();
  // The block transfer counts the transfer's 4 trailing bytes too; the network's counts file bytes.
  const size_t goneAfter = link == GoneLink::kNetwork ? first + 100 : first + 4 + 1;
  StartInstrument(link, {"--more-files", "1", "--gone-after", QString::number(goneAfter)});
  StartProgram();
  if (link == GoneLink::kUsb) {
    RegisterUsbServer();
    if (HasFatalFailure()) return;
    m_usbModel->AddFile({"SLM0002.B00.s", sim::StoredMeasurement(0, "Q47", "Q4700123", "SLM0002", "Later", 1700010800),
                         1700010800});
    m_usbModel->SetGoneAfter(static_cast<int64_t>(goneAfter));
  }
  CollectDownloadFailures();
  CollectLossMessages();
  bool sheetClosed = false;
  Connect(link, [&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return FileRows(page).contains("SLM0002.B00"); }, 30000))
        << FileRows(page).join(", ").toStdString();
    SelectFileRows(page, {"SLM0001.B00", "SLM0002.B00"});
    ClickButton(page, "Download");
    ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty() || !lost.isEmpty(); }, 240000))
        << answer.Seen().join('\n').toStdString();
    // The lost link closes the Instrument Manager.
    sheetClosed = WaitFor([&] { return !sheet->isVisible(); }, 60000);
  });
  EXPECT_TRUE(sheetClosed) << "the sheet stayed open on a lost link";
  Settle(500);
  const QString said = (failures + lost).join("\n----\n");
  // The file cut short is named, and the user is told that the instrument went away.
  ASSERT_FALSE(failures.isEmpty()) << said.toStdString();
  EXPECT_TRUE(failures.front().startsWith("Failed to download file SLM0002.B00.")) << said.toStdString();
  EXPECT_TRUE(WaitFor([&] { return !lost.isEmpty(); }, 30000)) << said.toStdString();
  EXPECT_TRUE(lost.join('\n').contains(LossExpected(link))) << said.toStdString();
  for (const char* code : {"N/A", "error 0"}) EXPECT_FALSE(said.contains(code)) << said.toStdString();
  // The first file came whole: its record window opened; the second is no record of it.
  ASSERT_EQ(Windows().size(), 1u) << said.toStdString();
  const QString records = RecordsOf(Windows().front());
  EXPECT_TRUE(records.contains("SLM0001")) << records.left(300).toStdString();
  EXPECT_FALSE(records.contains("SLM0002")) << records.left(300).toStdString();
  // Nothing is left on the dead link: it is closed, and no request of it waits.
  EXPECT_TRUE(WaitFor([] { return g_pCommMngr == nullptr; }, 60000)) << "the lost link stayed";
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::minutes(3)));
  ConnectAgain(link);
}

INSTANTIATE_TEST_SUITE_P(Links, InstrumentLost,
                         ::testing::Values(GoneLink::kRs232, GoneLink::kModem, GoneLink::kNetwork, GoneLink::kUsb),
                         [](const ::testing::TestParamInfo<GoneLink>& info) { return std::string(LostLinkName(info.param)); });

// ZMODEM over RS-232: the instrument dies half-way through sz's send of the only file. The file
// cut short opens no record window and leaves no container behind; the loss is said.
TEST_F(InstrumentLostRoad, HalfWayThroughAZModemDownload) {
  StartSerialSimulator({"--zmodem", "--gone-after", QString::number(FirstSoundLevelFileSize() / 2)});
  StartProgram();
  CollectDownloadFailures();
  CollectLossMessages();
  ConnectRs232([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    auto* zmodem = Find<QAbstractButton>(page, "Use ZModem Protocol");
    ASSERT_NE(zmodem, nullptr);
    ASSERT_TRUE(zmodem->isChecked());
    SelectFileRows(page, {"SLM0001.B00"});
    ClickButton(page, "Download");
    ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty() || !lost.isEmpty(); }, 240000))
        << answer.Seen().join('\n').toStdString();
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); }, 60000)) << "the sheet stayed open on a lost link";
  });
  const QString said = (failures + lost).join("\n----\n");
  ASSERT_FALSE(failures.isEmpty()) << said.toStdString();
  EXPECT_TRUE(failures.front().startsWith("Failed to download file SLM0001.B00.")) << said.toStdString();
  EXPECT_TRUE(WaitFor([&] { return !lost.isEmpty(); }, 30000)) << said.toStdString();
  EXPECT_TRUE(lost.join('\n').contains(LossExpected(GoneLink::kRs232))) << said.toStdString();
  for (const char* code : {"N/A", "error 0"}) EXPECT_FALSE(said.contains(code)) << said.toStdString();
  EXPECT_TRUE(Windows().empty()) << "a record window of the file cut short";
  EXPECT_TRUE(WaitFor([] { return g_pCommMngr == nullptr; }, 60000)) << "the lost link stayed";
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::minutes(3)));
  ConnectAgain(GoneLink::kRs232);
}

// ---- Other work with the instrument ----

enum class LostWork { kStatusPolling, kLiveAudio, kCalibration };
struct LostCase {
  GoneLink link;
  LostWork work;
};
std::string LostCaseName(const LostCase& c) {
  static const char* works[] = {"StatusPolling", "LiveAudio", "Calibration"};
  return std::string(LostLinkName(c.link)) + "_" + works[static_cast<int>(c.work)];
}
void PrintTo(const LostCase& c, std::ostream* out) { *out << LostCaseName(c); }

class InstrumentLostDuring : public InstrumentLostRoad, public ::testing::WithParamInterface<LostCase> {};

// The instrument goes while the Status page polls it, while its live audio streams, or during a
// calibration (offered over USB and the network link; the battery dies on the third level
// reading): a message says it went, the windows
// of the link close, the link is closed, and the next connect works.
TEST_P(InstrumentLostDuring, SaysSoAndClosesTheLink) {
  const LostCase c = GetParam();
  StartInstrument(c.link, c.work == LostWork::kCalibration ? QStringList{"--cal-gone-after", "3"} : QStringList{});
  StartProgram();
  if (c.link == GoneLink::kUsb) RegisterUsbServer();
  if (HasFatalFailure()) return;
  CollectLossMessages();
  // The test machine may have no sound output: the stream then says so first.
  answer.Always("No sound output device is available", "OK");
  QString calibrationSaid;
  bool sheetClosed = false, streamClosed = false, streamed = false;
  Connect(c.link, [&](CIMPropertySheet* sheet) {
    switch (c.work) {
      case LostWork::kStatusPolling:
        ASSERT_FALSE(StatusRows(sheet).isEmpty()) << "the Status page shows nothing";
        GoAway(c.link);
        break;
      case LostWork::kLiveAudio: {
        QWidget* page = ShowPage(sheet, "Manual Control");
        ASSERT_NE(page, nullptr);
        // Saved to a file, so that the stream runs whether or not the machine has a sound output.
        files.NextFile(xdg.Path("documents") + "/street.wav");
        // The stream's own word on its failed reads comes first.
        answer.Always("While streaming audio", "OK");
        answer.When("Live Stream", [&](QWidget* dialog) {
          auto* bar = dialog->findChild<QProgressBar*>();
          ASSERT_NE(bar, nullptr);
          ASSERT_TRUE(ClickButton(dialog, "Save to file"));
          ASSERT_TRUE(ClickButton(dialog, "Start"));
          streamed = WaitFor([&] { return bar->value() > 0; }, 60000);
          GoAway(c.link);
          streamClosed = WaitFor([&] { return !dialog->isVisible(); }, 120000);
        });
        ASSERT_TRUE(ClickButton(page, "Start Live Stream"));
        break;
      }
      case LostWork::kCalibration: {
        QWidget* page = ShowPage(sheet, "Calibrate");
        ASSERT_NE(page, nullptr);
        answer.Answer("microphone", "OK");
        // The calibration's own window stays while it reads levels.
        answer.When("Calibration Results", [](QWidget*) {}, 0);
        answer.When("There is no communication", [&](QWidget* window) {
          calibrationSaid = MessageText(window);
          ClickButton(window, "OK");
        });
        ASSERT_TRUE(ClickButton(page, "Calibrate"));
        break;
      }
    }
    sheetClosed = WaitFor([&] { return !sheet->isVisible(); }, 240000);
  });
  EXPECT_TRUE(sheetClosed) << "the sheet stayed open on a lost link; seen:\n" << answer.Seen().join('\n').toStdString();
  if (c.work == LostWork::kLiveAudio) {
    EXPECT_TRUE(streamed) << "no audio came before the instrument went";
    EXPECT_TRUE(streamClosed) << "the live stream window stayed open";
  }
  if (c.work == LostWork::kCalibration)
    EXPECT_EQ(calibrationSaid.toStdString(), "There is no communication with an Q47");
  ASSERT_TRUE(WaitFor([&] { return !lost.isEmpty(); }, 60000)) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(lost.front().startsWith(LossExpected(c.link))) << lost.join("\n----\n").toStdString();
  EXPECT_EQ(lost.size(), 1) << lost.join("\n----\n").toStdString();
  EXPECT_TRUE(WaitFor([] { return g_pCommMngr == nullptr; }, 60000)) << "the lost link stayed";
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::minutes(3)));
  ConnectAgain(c.link);
}

INSTANTIATE_TEST_SUITE_P(Work, InstrumentLostDuring,
                         ::testing::Values(LostCase{GoneLink::kRs232, LostWork::kStatusPolling},
                                           LostCase{GoneLink::kNetwork, LostWork::kStatusPolling},
                                           LostCase{GoneLink::kUsb, LostWork::kStatusPolling},
                                           LostCase{GoneLink::kNetwork, LostWork::kLiveAudio},
                                           LostCase{GoneLink::kNetwork, LostWork::kCalibration}),
                         [](const ::testing::TestParamInfo<LostCase>& info) { return LostCaseName(info.param); });

}  // namespace
}  // namespace acceptance
