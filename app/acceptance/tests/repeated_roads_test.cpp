// A user's day: the same road walked again and again must leave nothing behind. After each round
// the test counts what the program's process holds (open descriptors by kind, threads, top-level
// windows, widgets, objects, active timers, resident and heap size) and what the simulated
// instrument's process holds; from the second round on, no kind of descriptor, no thread count
// and no top-level window count may be above what the first round left (the first may set up
// what lives for the program's life: a font cache, a worker pool, the USB watcher). Counts
// settle as threads end and windows are deleted, so each round waits (bounded) for them to come
// back before it fails. CORVANE_REPEAT_ROUNDS sets a longer day than the default.
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "comm/comm_mngr.h"
#include "comm/connect_dlgs.h"
#include "comm/usb_devices.h"
#include "harness/read_back.h"
#include "harness/sim_usb_device.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/dynload.h"
#include "platform/registry.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "tools/sim/loopback_port.h"

namespace acceptance {
namespace {

// What one process holds at a moment.
struct Holdings {
  std::map<std::string, int> fds;  // by kind: socket, pipe, pty, eventfd, anon, file
  int threads = 0;
  int topLevels = 0;  // -1: not counted (another process)
  int widgets = 0;
  int objects = 0;
  int timers = 0;
  long rssKb = 0;
  long heapKb = 0;  // in use on the heap
  long anonKb = 0;  // resident and not a file's
  QStringList windows;  // the top-level widgets' classes and titles
  QStringList threadNames;

  // What must come back after a round: descriptors of each kind, threads, top-level windows,
  // none more than `o` held (fewer is fine: a pool's idle thread may have ended meanwhile).
  bool NoMoreThan(const Holdings& o) const {
    for (const auto& [kind, n] : fds)
      if (n > (o.fds.count(kind) ? o.fds.at(kind) : 0)) return false;
    return threads <= o.threads && topLevels <= o.topLevels;
  }
  std::string Text() const {
    std::string s;
    for (const auto& [kind, n] : fds) s += kind + "=" + std::to_string(n) + " ";
    s += "threads=" + std::to_string(threads);
    if (topLevels >= 0)
      s += " toplevels=" + std::to_string(topLevels) + " widgets=" + std::to_string(widgets) +
           " objects=" + std::to_string(objects) + " timers=" + std::to_string(timers);
    return s + " rss=" + std::to_string(rssKb) + "kB anon=" + std::to_string(anonKb) + "kB heap=" + std::to_string(heapKb) + "kB";
  }
};

std::string FdKind(const std::string& target) {
  if (target.rfind("socket:", 0) == 0) return "socket";
  if (target.rfind("pipe:", 0) == 0) return "pipe";
  if (target == "anon_inode:[eventfd]") return "eventfd";
  if (target.rfind("anon_inode:", 0) == 0) return "anon";
  if (target.rfind("/dev/pts/", 0) == 0 || target == "/dev/ptmx" || target == "/dev/pts/ptmx") return "pty";
  return "file";
}

int CountEntries(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

void CountObjects(QObject* o, QAbstractEventDispatcher* dispatcher, Holdings& h) {
  ++h.objects;
  if (dispatcher && o->thread() == qApp->thread()) h.timers += int(dispatcher->registeredTimers(o).size());
  for (QObject* child : o->children()) CountObjects(child, dispatcher, h);
}

// `pid` 0: this process, with its windows and objects.
Holdings HeldBy(qint64 pid) {
  Holdings h;
  const std::string proc = pid ? "/proc/" + std::to_string(pid) : std::string("/proc/self");
  if (DIR* d = opendir((proc + "/fd").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || (!pid && std::atoi(e->d_name) == dirfd(d))) continue;
      char target[512];
      const ssize_t n = readlink((proc + "/fd/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = 0;
      ++h.fds[FdKind(target)];
    }
    closedir(d);
  }
  h.threads = CountEntries(proc + "/task");
  if (DIR* d = opendir((proc + "/task").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      QFile comm(QString::fromStdString(proc + "/task/" + e->d_name + "/comm"));
      if (comm.open(QIODevice::ReadOnly)) h.threadNames << QString::fromUtf8(comm.readAll()).trimmed();
    }
    closedir(d);
  }
  h.threadNames.sort();
  if (!pid) {
    malloc_trim(0);
    h.heapKb = long(mallinfo2().uordblks / 1024);
    h.topLevels = int(QApplication::topLevelWidgets().size());
    for (QWidget* w : QApplication::topLevelWidgets())
      h.windows << QStringLiteral("%1 \"%2\"%3").arg(w->metaObject()->className(), w->windowTitle(), w->isVisible() ? " shown" : "");
    h.windows.sort();
    h.widgets = int(QApplication::allWidgets().size());
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread());
    CountObjects(qApp, dispatcher, h);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!w->parent()) CountObjects(w, dispatcher, h);
  } else {
    h.topLevels = -1;
  }
  {
    QFile status(QString::fromStdString(proc + "/status"));
    if (status.open(QIODevice::ReadOnly))
      for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) h.anonKb = line.mid(8).trimmed().split(' ').value(0).toLong();
  }
  if (FILE* f = std::fopen((proc + "/statm").c_str(), "r")) {
    long size = 0, resident = 0;
    if (std::fscanf(f, "%ld %ld", &size, &resident) == 2) h.rssKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
    std::fclose(f);
  }
  return h;
}


class RepeatedRoads : public ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    // A pool thread ends as soon as it is idle, so the counts show only what stays.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
  }
  void TearDown() override {
    ExportFixture::TearDown();
    QThreadPool::globalInstance()->setExpiryTimeout(30000);
  }

  // Walks `round` `rounds` times; every later round must leave no more descriptors of a kind,
  // threads and top-level windows than the first left (the simulator's too).
  void Repeat(const char* road, int rounds, const std::function<void()>& round, qint64 simPid = 0) {
    Holdings first, firstSim;
    for (int i = 1; i <= rounds && !HasFatalFailure(); ++i) {
      round();
      if (HasFatalFailure()) return;
      Settle(200);
      CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
      Holdings now = HeldBy(0), sim = simPid ? HeldBy(simPid) : Holdings{};
      if (i > 1)
        WaitFor([&] {
          now = HeldBy(0);
          sim = simPid ? HeldBy(simPid) : Holdings{};
          return now.NoMoreThan(first) && (!simPid || sim.NoMoreThan(firstSim));
        }, 5000);
      else
        first = now, firstSim = sim;
      std::printf("[%s] round %d: %s\n", road, i, now.Text().c_str());
      if (simPid) std::printf("[%s] round %d: simulator %s\n", road, i, sim.Text().c_str());
      std::fflush(stdout);
      if (i > 1) {
        EXPECT_TRUE(now.NoMoreThan(first)) << road << ", round " << i << " holds " << now.Text() << "\nafter the first "
                                         << first.Text() << "\nwindows now:\n" << now.windows.join('\n').toStdString()
                                         << "\nwindows after the first:\n" << first.windows.join('\n').toStdString()
                                         << "\nthreads now: " << now.threadNames.join(", ").toStdString()
                                         << "\nthreads after the first: " << first.threadNames.join(", ").toStdString();
        if (simPid) {
          EXPECT_TRUE(sim.NoMoreThan(firstSim)) << road << ", round " << i << ": the simulator holds " << sim.Text()
                                                << "\nafter the first " << firstSim.Text();
        }
      }
    }
  }

  static int Rounds() {
    const int asked = qEnvironmentVariableIntValue("CORVANE_REPEAT_ROUNDS");
    return asked > 1 ? asked : 5;
  }

  void CloseAllWindows() {
    const size_t before = Windows().size();
    Frame()->WorkArea()->closeAllSubWindows();
    EXPECT_TRUE(WaitFor([&] { return Windows().empty() && Documents().empty(); })) << before << " windows";
    Settle(100);
  }
};

// ---- Connect and disconnect over each link ----

enum class RepeatLink { kRs232, kNetwork, kModem, kWireless, kUsb };

class RepeatedLinks : public RepeatedRoads, public ::testing::WithParamInterface<RepeatLink> {
 protected:
  // The simulator for the link (none for USB: the test server's bus holds the instrument);
  // its process id, 0 when it runs in this process.
  qint64 StartInstrument(RepeatLink link) {
    switch (link) {
      case RepeatLink::kRs232: StartSerialSimulator(); return sim.Pid();
      case RepeatLink::kModem: StartSerialSimulator({"--modem", "--dialled", "--password", "1234"}); return sim.Pid();
      case RepeatLink::kNetwork: StartNetworkSimulator(); return netSim.Pid();
      case RepeatLink::kWireless: {
        // The wake-up mail goes to a mail program that takes it; the simulator calls back,
        // and again each time a call has ended.
        UseMailProgramThatSendsTheWakeUp();
        EXPECT_GT(m_callback.port(), 0);
        EXPECT_TRUE(sim.Start({"--callback", QString::number(m_callback.port()), "--password", "52960374"}));
        return sim.Pid();
      }
      case RepeatLink::kUsb: return 0;
    }
    return 0;
  }

  // The test build of the server whose USB link reaches the simulated bus, and the bus's one
  // instrument as the connect dialog lists it (registered after the program's start, which
  // registers the real server).
  void RegisterUsbSimServer() {
    using HrFn = HRESULT (*)();
    ASSERT_TRUE(m_usbServer.Load(std::filesystem::path(CORVANE_BIN_DIR) / "libNorvServerUsbSim.so")) << m_usbServer.Error();
    ASSERT_EQ(m_usbServer.Get<HrFn>("DllRegisterServer")(), S_OK);
    comm::SetUsbEnumeratorFactory([] { return std::make_unique<SimulatedUsbInstrument>(); });
    // The simulated instrument keeps no clock: the connect sets it and says so.
    answer.Always("Bad date/time in the Instrument", "OK");
  }

  void Connect(RepeatLink link) {
    switch (link) {
      case RepeatLink::kRs232: ConnectRs232(nullptr); break;
      case RepeatLink::kModem: ConnectModem("1234", nullptr); break;
      case RepeatLink::kNetwork: ConnectNetwork(nullptr); break;
      case RepeatLink::kWireless:
        ConnectThrough({"Connection", "Remote", "Wireless"}, "Remote Sites",
                       [this](QWidget* window) {
                         auto* dialog = dynamic_cast<comm::CConnectWirelessDlg*>(window);
                         ASSERT_NE(dialog, nullptr);
                         TypeInto(dialog->m_cbAddress, "meter@example.invalid");
                         TypeInto(dialog->m_edIpAddress, "127.0.0.1");
                         TypeInto(dialog->m_edPort, QString::number(m_callback.port()));
                         TypeInto(dialog->m_edTimeout, "30");
                       },
                       "Connect", nullptr);
        break;
      case RepeatLink::kUsb: {
        // One instrument on the bus: no chooser, straight to the Instrument Manager.
        bool ran = false;
        answer.When("Instrument Manager", [&](QWidget* window) {
          ran = true;
          window->close();
        });
        ASSERT_TRUE(ChooseMenu(Frame(), {"Connection", "Direct", "USB"}));
        ASSERT_TRUE(WaitFor([&] { return ran; }, 60000)) << answer.Seen().join('\n').toStdString();
        Settle();
        break;
      }
    }
  }

  void TearDown() override {
    RepeatedRoads::TearDown();
    comm::SetUsbEnumeratorFactory(nullptr);
  }

 private:
  const sim::ReservedLoopbackPort m_callback;
  platform::Library m_usbServer;
};

const char* RepeatLinkName(RepeatLink link) {
  static const char* names[] = {"RS232", "network", "modem", "wireless", "USB"};
  return names[static_cast<int>(link)];
}

void PrintTo(RepeatLink link, std::ostream* os) { *os << RepeatLinkName(link); }

TEST_P(RepeatedLinks, ConnectAndDisconnectLeaveNothing) {
  const qint64 simPid = StartInstrument(GetParam());
  if (HasFailure()) return;
  StartProgram();
  if (GetParam() == RepeatLink::kUsb) RegisterUsbSimServer();
  if (HasFatalFailure()) return;
  Repeat(RepeatLinkName(GetParam()), Rounds(), [&] {
    Connect(GetParam());
    ASSERT_NE(g_pCommMngr, nullptr);
    Disconnect();
    ASSERT_EQ(g_pCommMngr, nullptr);
  }, simPid);
}

INSTANTIATE_TEST_SUITE_P(EachLink, RepeatedLinks,
                         ::testing::Values(RepeatLink::kRs232, RepeatLink::kNetwork, RepeatLink::kModem,
                                           RepeatLink::kWireless, RepeatLink::kUsb),
                         [](const ::testing::TestParamInfo<RepeatLink>& info) {
                           return std::string(info.param == RepeatLink::kRs232 ? "Rs232" : RepeatLinkName(info.param));
                         });

// ---- Inside one connection ----

// The Instrument Manager opened from the View menu, each page and sub-page visited, the Screen
// Viewer opened and closed, the sheet closed.
TEST_F(RepeatedRoads, InstrumentManagerPagesLeaveNothing) {
  StartNetworkSimulator();
  StartProgram();
  // A visit to the Settings page may bring the instrument's settings in line and say so.
  answer.Always("Sample Rate changed", "OK");
  ConnectNetwork(nullptr);
  Repeat("instrument manager", Rounds(), [&] {
    bool ran = false;
    answer.When("Instrument Manager", [&](QWidget* window) {
      auto* sheet = dynamic_cast<CIMPropertySheet*>(window);
      ASSERT_NE(sheet, nullptr);
      ForEachInstrumentManagerPage(sheet, [](QWidget*, QWidget*, const QString&) {});
      // The Screen Viewer, which asks the instrument for its screen on a timer.
      bool viewer = false;
      answer.When("Screen Viewer", [&](QWidget* window) {
        viewer = true;
        window->close();
      });
      EXPECT_TRUE(ClickButton(ShowPage(sheet, "Manual Control"), "ScreenGrabber"));
      EXPECT_TRUE(WaitFor([&] { return viewer && QApplication::activeModalWidget() == sheet; }, 20000));
      ran = true;
      sheet->reject();
    });
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Instrument Manager..."}));
    ASSERT_TRUE(WaitFor([&] { return ran; }, 120000));
    Settle(200);
  }, netSim.Pid());
  Disconnect();
}

// A download of one file into a record window, which is then closed.
TEST_F(RepeatedRoads, DownloadLeavesNothing) {
  StartNetworkSimulator();
  StartProgram();
  // A download's window holds a scratch file: closing it asks, and the user lets it go.
  answer.Always("Save changes to", "No");
  ConnectNetwork(nullptr);
  Repeat("download", Rounds(), [&] {
    bool ran = false;
    answer.When("Instrument Manager", [&](QWidget* window) {
      auto* sheet = dynamic_cast<CIMPropertySheet*>(window);
      ASSERT_NE(sheet, nullptr);
      QWidget* page = ShowPage(sheet, "Download");
      ASSERT_NE(page, nullptr);
      auto* list = page->findChild<QTreeWidget*>();
      ASSERT_TRUE(list && list->topLevelItemCount() > 0);
      QTreeWidgetItem* item = list->topLevelItem(0);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
      ClickButton(page, "Download");
      EXPECT_TRUE(WaitFor([&] { return !Documents().empty(); }, 60000));
      Settle(200);
      ran = true;
      sheet->reject();
    });
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Instrument Manager..."}));
    ASSERT_TRUE(WaitFor([&] { return ran; }, 120000));
    Settle(200);
    CloseAllWindows();
  }, netSim.Pid());
  Disconnect();
}

// Live Stream started, run until audio arrived, stopped, its window closed.
TEST_F(RepeatedRoads, LiveStreamLeavesNothing) {
  StartNetworkSimulator({"--audio-rate", "24"});
  StartProgram();
  answer.Always("No sound output device is available", "OK");
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Manual Control");
    ASSERT_NE(page, nullptr);
    Repeat("live stream", Rounds(), [&] {
      bool closed = false;
      answer.When("Live Stream", [&](QWidget* dialog) {
        auto* bar = dialog->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(ClickButton(dialog, "Start"));
        EXPECT_TRUE(WaitFor([&] { return bar->value() > 0; }, 60000));
        ASSERT_TRUE(ClickButton(dialog, "Stop"));
        Settle(300);
        ClickButton(dialog, "Close");
        closed = true;
      });
      ASSERT_TRUE(ClickButton(page, "Start Live Stream"));
      ASSERT_TRUE(WaitFor([&] { return closed; }, 120000)) << answer.Seen().join('\n').toStdString();
      Settle(300);
    }, netSim.Pid());
  });
  Disconnect();
}

// ---- Records ----

// An archive opened, its report, FFT graph and time history shown, the window closed.
TEST_F(RepeatedRoads, RecordViewsLeaveNothing) {
  const QString archive = WriteSampleArchive("site.norvdl");
  StartProgram();
  Repeat("record views", Rounds(), [&] {
    OpenThroughFileMenu(archive);
    ASSERT_EQ(Windows().size(), 1u);
    QMdiSubWindow* record = Windows()[0];
    EXPECT_TRUE(ReportText(record).contains("General Information"));
    auto* child = dynamic_cast<shell::CChildFrame*>(record);
    ASSERT_NE(child, nullptr);
    child->Commands().Trigger(shell::CCorvaneView::ID_TIME_HISTORY);
    Settle(100);
    OpenFftGraph(record);
    Settle(100);
    CloseAllWindows();
  });
}

// Each export of one record and its print to PDF.
TEST_F(RepeatedRoads, ExportsAndPrintLeaveNothing) {
  StartProgram({WriteSampleArchive("site.norvdl")});
  answer.Always("Localized dates may not convert correctly", "Yes");
  ASSERT_EQ(Windows().size(), 1u);
  int n = 0;
  Repeat("exports", Rounds(), [&] {
    ++n;
    struct Format {
      ExportChoice choice;
      const char* extension;
    };
    for (const Format& f : {Format{{"Excel Workbook", {}, {}}, "xlsx"}, Format{{"Comma Delimited File (csv)", {}, {}}, "csv"},
                            Format{{"Text", "(tab)", {}}, "txt"}}) {
      const QString out = xdg.Path(QStringLiteral("export%1.%2").arg(n).arg(f.extension));
      ExportThroughDialog(out, f.choice);
    }
    const QString pdf = xdg.Path(QStringLiteral("report%1.pdf").arg(n));
    files.NextPrint(pdf);
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(pdf).size() > 0; }, 60000));
    Settle(200);
  });
}

// The session log shown and hidden, and the dialogs the menus open with a record window.
TEST_F(RepeatedRoads, MenuDialogsLeaveNothing) {
  StartProgram({WriteSampleArchive("site.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  Repeat("menu dialogs", Rounds(), [&] {
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Session Log"}));
    Settle(100);
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Session Log"}));
    answer.Answer("General Record Information", "Cancel");
    ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
    answer.Answer("Measurement Log", "OK");
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
    answer.Answer("All rights reserved.", "OK");
    ASSERT_TRUE(ChooseMenu(Frame(), {"Help", "About Corvane..."}));
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print Setup..."}));
    answer.When("Print Preview", [](QWidget* preview) { qobject_cast<QDialog*>(preview)->reject(); });
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print Preview"}));
    // Each connect dialog, cancelled.
    for (const auto& [menu, title] : std::vector<std::pair<QStringList, QString>>{
             {{"Connection", "Direct", "RS232"}, "Connect to RS232 Serial Port"},
             {{"Connection", "Remote", "Wireless"}, "Remote Sites"},
             {{"Connection", "Remote", "Modem"}, "Connect to Analog Modem"},
             {{"Connection", "Remote", "Internet"}, "Remote Internet Site"}}) {
      answer.Answer(title, "Cancel");
      ASSERT_TRUE(ChooseMenu(Frame(), menu));
      ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); })) << answer.Pending().join(", ").toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); })) << answer.Pending().join(", ").toStdString();
    Settle(200);
  });
}

}  // namespace
}  // namespace acceptance
