/*
 * Runs the program inside the test process, works it through menus, dialogs, tabs and key presses,
 * and reads back what it shows. Answers come first: paths are queued and window rules registered
 * before the step that raises the dialog, and TearDown fails the test for answers left over and
 * for windows without a rule. A simulator has to run before a connection is made, because its
 * first output line becomes the COM1 device or the port typed into the network dialog. Waits are
 * polls with a time limit, so a step that hangs ends as a test failure.
 */
#include "harness/program_fixture.h"

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcessEnvironment>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "comm/connect_dlgs.h"
#include "comm/translate/translate_core.h"
#include "fixtures.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/status/status_page.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/report_canvas.h"
#include "platform/ui/fonts.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"
#include "shell/application/program.h"
#include "shell/report/report_rows.h"
#include "shell/report/report_view.h"

namespace acceptance {

namespace {
// Set by the build; both the simulator and the program's own binary for a second start are run
// from this folder.
const QString kBinDir = QStringLiteral(CORVANE_BIN_DIR);

// An empty queue gives a null string and no failure of its own; the callers see the empty path and
// report the dialog by its title or kind.
QString Take(std::deque<QString>& queue) {
  if (queue.empty()) return QString();
  QString s = queue.front();
  queue.pop_front();
  return s;
}
}  // namespace

// ---- FileDialogAnswers ----

platform::FileAnswer FileDialogAnswers::GetFileName(const platform::FileRequest& request) {
  // Noted before the answer is looked at, so the titles include dialogs that were cancelled or had
  // no answer queued.
  m_fileTitles << request.title;
  platform::FileAnswer a;
  a.path = Take(m_files);
  // The cancel marker has to be caught here, before the filter search below treats it as a file
  // name.
  if (a.path == kCancelled) return platform::FileAnswer{};
  if (a.path.isEmpty()) ADD_FAILURE() << "a file dialog \"" << request.title.toStdString() << "\" nobody expected";
  // The filter that matches the chosen name, as the dialog would report it.
  for (int i = 0; i < request.filters.size(); ++i) {
    // Keeps what stands between the first opening bracket and the closing one: "Text (*.txt
    // *.csv)" becomes "*.txt *.csv", which the loop below splits at the spaces.
    const QString pattern = request.filters[i].section('(', 1).section(')', 0, 0);
    // Each pattern is compared without its star and regardless of case, and the first filter that
    // fits wins. With the filters "Text (*.txt)" and "Comma (*.csv)", the path /tmp/a.CSV ends in
    // ".csv" and gives index 1. "*.*" is passed over because it names no extension.
    for (const QString& p : pattern.split(' ', Qt::SkipEmptyParts))
      if (p != "*.*" && a.path.endsWith(p.mid(1), Qt::CaseInsensitive)) {
        a.filter = i;
        return a;
      }
  }
  // No filter names this extension, or no path was queued; the filter index keeps its default.
  return a;
}

QString FileDialogAnswers::BrowseFolder(const QString& title, const QString&, QWidget*) {
  QString path = Take(m_folders);
  if (path.isEmpty()) ADD_FAILURE() << "a folder dialog \"" << title.toStdString() << "\" nobody expected";
  return path;
}

bool FileDialogAnswers::PrintDialog(QPrinter& printer, bool pageSetupOnly, QWidget*) {
  // A page set-up request is declined without using up an answer queued for a real print.
  if (pageSetupOnly) return false;
  const QString pdf = Take(m_prints);
  if (pdf.isEmpty()) {
    ADD_FAILURE() << "a print dialog nobody expected";
    return false;
  }
  // Sending the printer's output to a PDF file lets the print that follows run without a printer
  // and leaves a file that PdfText can read.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  return true;
}

// ---- Simulator ----

Simulator::~Simulator() { Stop(); }

bool Simulator::Start(const QStringList& arguments) {
  m_process.setProgram(kBinDir + "/instrument-sim");
  m_process.setArguments(arguments);
  // Standard error stays apart, so that a warning written there cannot be taken for the first
  // line.
  m_process.setProcessChannelMode(QProcess::SeparateChannels);
  m_process.start();
  if (!m_process.waitForStarted(10000)) return false;
  QElapsedTimer t;
  t.start();
  // Waits for a whole line, since output can arrive in pieces. Slices of 200 ms let the loop
  // notice early that the process has ended; otherwise it gives up after 10 seconds, which come on
  // top of the up to 10 allowed for starting.
  while (!m_process.canReadLine() && t.elapsed() < 10000 && m_process.state() == QProcess::Running)
    m_process.waitForReadyRead(200);
  m_firstLine = QString::fromLocal8Bit(m_process.readLine()).trimmed();
  return !m_firstLine.isEmpty();
}

void Simulator::Stop() {
  // Makes a second call harmless: TearDown stops the serial simulator and its destructor calls
  // this again.
  if (m_process.state() == QProcess::NotRunning) return;
  m_process.terminate();
  // The process gets 5 seconds to end by itself before it is killed. The wait after the kill
  // collects it, so that the QProcess is not destroyed with a child still running.
  if (!m_process.waitForFinished(5000)) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

// ---- ProgramFixture ----

ProgramFixture::TempHome::TempHome(const QString& path) : m_path(path) {
  QDir().mkpath(path);
  // The optional tells a HOME that was not set from one that was set but empty, so the destructor
  // can restore either state exactly.
  if (qEnvironmentVariableIsSet("HOME")) m_saved = qgetenv("HOME");
  qputenv("HOME", path.toLocal8Bit());
}

ProgramFixture::TempHome::~TempHome() {
  if (m_saved) qputenv("HOME", *m_saved);
  else qunsetenv("HOME");
}

ProgramFixture::ToolkitFirst::ToolkitFirst() {
  // An empty value counts as not set. A platform chosen by the caller, or by OffscreenScreenFirst
  // with its configuration file, is kept. This has to come before the application object is made,
  // because Qt picks its platform then.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::uitest::TestApp();
}

ProgramFixture::ProgramFixture() = default;
ProgramFixture::~ProgramFixture() = default;

void ProgramFixture::SetUp() {
  // Deletion is never wanted on the road: the instrument keeps its files for the next step.
  // (The simulator's clock runs, so the Status page has no bad date to set and report.)
  answer.Always("from the instrument?", "No");
}

void ProgramFixture::TearDown() {
  // The link is closed while the frame still exists, and the program goes before the answer rules
  // and the simulator do. Windows that come up while it closes are therefore still answered, and
  // the instrument's end of the line is still there. The checks stand last, so the clean-up is
  // done whatever they find.
  if (Frame() && g_pCommMngr) Frame()->OnDisconnect();
  m_program.reset();
  answer.Stop();
  sim.Stop();
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << "windows nobody expected:\n"
                                             << answer.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(answer.Pending().isEmpty()) << "windows that never came: " << answer.Pending().join(", ").toStdString();
  EXPECT_TRUE(files.AllUsed()) << "file, folder or print answers left unused";
}

void ProgramFixture::StartSerialSimulator(const QStringList& arguments) {
  // A failed ASSERT leaves this helper alone: COM1 is then not named, but the calling test runs on
  // unless it checks HasFatalFailure. The same holds for the other helpers here that use ASSERT.
  ASSERT_TRUE(sim.Start(arguments)) << "instrument-sim did not start";
  NameCom1(sim.FirstLine());
}

void ProgramFixture::NameCom1(const QString& device) {
  QFile ini(xdg.Path("config") + "/Trevik/QUENLINK.INI");
  ASSERT_TRUE(QDir().mkpath(xdg.Path("config") + "/Trevik"));
  // Truncating replaces the whole file, so naming another device drops the earlier one. The device
  // /dev/pts/3 gives a [COM1] section with the single line Device=/dev/pts/3.
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ini.write(QStringLiteral("[COM1]\nDevice=%1\n").arg(device).toLocal8Bit());
}

void ProgramFixture::StartNetworkSimulator(const QStringList& arguments) {
  ASSERT_TRUE(netSim.Start(QStringList{"--network"} + arguments)) << "instrument-sim --network did not start";
  bool isPort = false;
  // Converted for the flag alone: the line has to be a whole number, because FillNetworkSite types
  // it into the Port field as it stands.
  netSim.FirstLine().toInt(&isPort);
  ASSERT_TRUE(isPort) << "instrument-sim --network said " << netSim.FirstLine().toStdString();
}

void ProgramFixture::UseMailProgramThatSendsTheWakeUp() {
  const QString mail = home.Path() + "/sendmail";
  QFile script(mail);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script reads its input to the end before it reports success. If it ended at once, the
  // program could still be writing the mail into a closed pipe.
  script.write("#!/bin/sh\ncat > /dev/null\nexit 0\n");
  // Without the owner's execute permission the script could not be started as a program.
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  platform::Profile::WriteString("Wireless", "MailProgram", mail.toStdU16String());
  platform::Profile::WriteString("Wireless", "ListenAddress", u"127.0.0.1");
}

void ProgramFixture::StartProgram(const QStringList& arguments) {
  m_program = std::make_unique<shell::CorvaneProgram>(arguments);
  ASSERT_TRUE(m_program->Running()) << "the program ended at start with " << m_program->StartExitCode();
  // The start may leave the frame to appear from the event loop, and the menu helpers need it, so
  // the test waits here until it is visible.
  ASSERT_TRUE(WaitFor([this] { return Frame() && Frame()->isVisible(); }));
  Settle();
}

// Takes the same first steps as TearDown but leaves the simulators and the answer rules in place,
// so that StartProgram can follow in the same test.
void ProgramFixture::EndProgram() {
  if (Frame() && g_pCommMngr) Frame()->OnDisconnect();
  m_program.reset();
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  Settle();
}

// The result is -1 when the second process does not start within 10 seconds, does not end within
// 20, or crashes; otherwise it is its exit code. Waiting with WaitFor matters: a blocking
// waitForFinished would stop this thread's event loop, and the two processes would wait for each
// other.
int ProgramFixture::SecondStart(const QStringList& arguments) {
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // the same user and folders
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.start(kBinDir + "/corvane", arguments);
  if (!second.waitForStarted(10000)) return -1;
  // This process's program answers the hand-over from its event loop meanwhile.
  if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000)) {
    second.kill();
    second.waitForFinished(5000);
    return -1;
  }
  Settle(200);
  return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

QString ProgramFixture::WriteSampleArchive(const QString& name) {
  // Settings as the instrument keeps them, not the pattern that finds one entry.
  fixtures::Measurement sl, rt, fft;
  sl.realistic = rt.realistic = fft.realistic = true;
  sl.identifier = "SLM0001";
  rt.identifier = "RTA0001";
  fft.identifier = "FFT0001";
  return WriteArchive(name, {fixtures::SoundLevelDataFile(sl), fixtures::Rt60DataFile(rt), fixtures::FftDataFile(fft)});
}

// Puts all the files into one container, translates them out of it again as the program would, and
// saves the resulting records as an archive. The container has the same path at each call and is
// needed only until the records are translated.
QString ProgramFixture::WriteArchive(const QString& name, const std::vector<std::vector<uint8_t>>& files,
                                     const std::function<void(int, CNorvRecord&)>& keep) {
  const std::filesystem::path container = xdg.Path("sample.hvbin").toStdString();
  fixtures::WriteFile(container, fixtures::Container(files));
  CRecordList list;
  // Records in the container are numbered from 1 while keep receives the index from 0: with three
  // files n runs from 1 to 3 and keep sees 0 to 2.
  for (int n = 1; n <= int(files.size()); ++n) {
    auto record = std::make_unique<CNorvRecord>();
    if (!translate::TranslateRecord(platform::FromUtf8(container.string()), n, *record)) {
      ADD_FAILURE() << "sample record " << n << " does not translate";
      // A record that fails is reported and left out, and the rest still go in. If the second of
      // three fails, the archive holds two and the third takes its place.
      continue;
    }
    if (keep) keep(n - 1, *record);
    // The unique_ptr gives up the record here, so keep has to make its changes before this line.
    list.AddRecord(record.release());
  }
  const QString path = xdg.Path("documents") + "/" + name;
  SaveRecordArchiveFile(path.toStdString(), list, 3);
  return path;
}

void ProgramFixture::OpenThroughFileMenu(const QString& path) {
  // Queued first, because the file dialog asks for its answer while the menu command runs.
  files.NextFile(path);
  ChooseMenu(Frame(), {"File", "Open..."});
  Settle();
}

void ProgramFixture::ConnectThrough(const QStringList& menu, const QString& dialogTitle,
                                    const std::function<void(QWidget*)>& fill, const QString& accept,
                                    const std::function<void(CIMPropertySheet*)>& inManager) {
  bool ran = false;
  // The rule holds its own copies of fill and accept, since it runs later, from the event loop,
  // when the dialog appears.
  answer.When(dialogTitle, [fill, accept](QWidget* dialog) {
    // Its title shows whole.
    EXPECT_GT(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()))
        << dialog->windowTitle().toStdString() << " opens " << dialog->width() << " px wide";
    if (fill) fill(dialog);
    ClickButton(dialog, accept);
  });
  answer.When("Instrument Manager", [&](QWidget* window) {
    auto* sheet = dynamic_cast<CIMPropertySheet*>(window);
    EXPECT_NE(sheet, nullptr) << window->windowTitle().toStdString();
    if (sheet && inManager) inManager(sheet);
    // Set after inManager has returned, so that the wait below does not end in the middle of the
    // test's steps. It is set for a window of the wrong type too; that failure is already
    // recorded, and waiting longer would not help.
    ran = true;
    // The test's own steps may have closed the sheet already; it is rejected only while it still
    // shows.
    if (sheet && sheet->isVisible()) sheet->reject();
  });
  // Both rules have to stand before this line, because the command can bring up the dialog before
  // ChooseMenu returns.
  ASSERT_TRUE(ChooseMenu(Frame(), menu));
  ASSERT_TRUE(WaitFor([&] { return ran; }, 60000)) << "no Instrument Manager; seen:\n" << answer.Seen().join('\n').toStdString();
  Settle();
}

void ProgramFixture::ConnectRs232(const std::function<void(CIMPropertySheet*)>& inManager) {
  ConnectThrough({"Connection", "Direct", "RS232"}, "Connect to RS232 Serial Port", nullptr, "OK", inManager);
}

void ProgramFixture::FillNetworkSite(QWidget* dialog) const {
  TypeInto(FieldLabelled(dialog, "Address"), "127.0.0.1");
  // An address used before is offered in a list under the field, which takes the next click:
  // it closes as the user moves on to the port.
  if (auto* address = qobject_cast<QLineEdit*>(FieldLabelled(dialog, "Address")))
    if (QCompleter* c = address->completer(); c && c->popup()->isVisible()) c->popup()->hide();
  // The simulator's first line is the port, so StartNetworkSimulator has to have run before this.
  TypeInto(FieldLabelled(dialog, "Port"), netSim.FirstLine());
}

void ProgramFixture::ConnectNetwork(const std::function<void(CIMPropertySheet*)>& inManager) {
  ConnectThrough({"Connection", "Remote", "Internet"}, "Remote Internet Site",
                 [this](QWidget* dialog) { FillNetworkSite(dialog); }, "Connect", inManager);
}

void ProgramFixture::ConnectModem(const QString& password, const std::function<void(CIMPropertySheet*)>& inManager) {
  ConnectThrough({"Connection", "Remote", "Modem"}, "Connect to Analog Modem",
                 [password](QWidget* window) {
                   auto* dialog = dynamic_cast<comm::CConnectAnalogDlg*>(window);
                   // Failing here leaves just this lambda; ConnectThrough still clicks the Connect
                   // button afterwards, so the dialog does not stay open.
                   ASSERT_NE(dialog, nullptr) << window->windowTitle().toStdString();
                   // The simulator's line, not a telephony line of the system.
                   if (dialog->m_chkTapi->isChecked()) Click(dialog->m_chkTapi);
                   EXPECT_TRUE(dialog->m_cbPort->currentText().startsWith("COM1"))
                       << dialog->m_cbPort->currentText().toStdString();
                   TypeInto(dialog->m_cbPhone, "5551234567");
                   TypeInto(dialog->m_edPassword, password);
                 },
                 "Connect", inManager);
}

void ProgramFixture::Disconnect() {
  ASSERT_TRUE(ChooseMenu(Frame(), {"Connection", "Disconnect"}));
  Settle();
}

QWidget* ProgramFixture::ShowPage(CIMPropertySheet* sheet, const QString& title) {
  auto* tabs = sheet->findChild<QTabWidget*>();
  if (!tabs) {
    ADD_FAILURE() << "the Instrument Manager has no tabs";
    return nullptr;
  }
  for (int i = 0; i < tabs->count(); ++i)
    if (Plain(tabs->tabText(i)) == title) {
      // The keyboard reaches a tab that a small sheet has scrolled out of the tab bar's view.
      QTabBar* bar = tabs->tabBar();
      // While a page talks to the instrument its wait window holds the sheet from input.
      if (!WaitFor([sheet] { return QApplication::activeModalWidget() == sheet; }, 20000))
        ADD_FAILURE() << "a window stays over the Instrument Manager";
      bar->setFocus();
      // Moves one tab per key press and works out the direction again each time: from tab 1 to tab
      // 4 takes three presses of Right. The limit of one press per tab ends the loop when a page
      // refuses to be left.
      for (int step = 0; step < tabs->count() && tabs->currentIndex() != i; ++step) {
        QTest::keyClick(bar, tabs->currentIndex() < i ? Qt::Key_Right : Qt::Key_Left);
        Settle(100);
      }
      Settle(200);
      if (tabs->currentIndex() != i) ADD_FAILURE() << "the " << title.toStdString() << " page did not open";
      return tabs->currentWidget();
    }
  ADD_FAILURE() << "no " << title.toStdString() << " page";
  return nullptr;
}

QList<std::pair<QString, QString>> ProgramFixture::StatusRows(CIMPropertySheet* sheet, int ms) {
  // The page by its place in the sheet: the pages are not meta-object classes of their own, so
  // a search for one by class would take any widget.
  auto* status = dynamic_cast<CIMStatusPage*>(sheet->GetPage(0));
  if (!status) {
    ADD_FAILURE() << "the Instrument Manager's first page is not the Status page";
    return {};
  }
  QList<std::pair<QString, QString>> rows;
  WaitFor([&] {
    // The page fills its list while this wait runs, so each poll reads it from the start; without
    // the clearing, rows from earlier polls would be there twice.
    rows.clear();
    QTreeWidget* list = status->StatusList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows.append({list->topLevelItem(i)->text(0).trimmed(), list->topLevelItem(i)->text(1)});
    for (const auto& row : rows)
      if (row.first == "Preamplifier") return true;
    return false;
  }, ms);
  // The rows are those of the last poll. Looking for the row again, rather than at the wait's
  // result, makes sure that a half-filled list comes back as empty.
  for (const auto& row : rows)
    if (row.first == "Preamplifier") return rows;
  return {};
}

QTabWidget* ProgramFixture::SubPageTabs(QWidget* page) {
  auto* inner = page ? page->findChild<platform::PropertySheet*>() : nullptr;
  // Direct children only, so that a tab widget deeper inside a sub-page is not taken for the
  // sheet's own.
  return inner ? inner->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool ProgramFixture::OpenSubPage(QTabWidget* tabs, int index) {
  QTabBar* bar = tabs->tabBar();
  bar->setFocus();
  // Walks as ShowPage does, one key press per tab and no more presses than there are tabs. An
  // index outside the range is never reached, so the result is false.
  for (int step = 0; step < tabs->count() && tabs->currentIndex() != index; ++step) {
    QTest::keyClick(bar, tabs->currentIndex() < index ? Qt::Key_Right : Qt::Key_Left);
    Settle(100);
  }
  Settle(150);
  return tabs->currentIndex() == index;
}

int ProgramFixture::ForEachInstrumentManagerPage(
    CIMPropertySheet* sheet, const std::function<void(QWidget* page, QWidget* shown, const QString& where)>& check) {
  auto* tabs = sheet->findChild<QTabWidget*>();
  if (!tabs) {
    ADD_FAILURE() << "the Instrument Manager has no pages";
    return 0;
  }
  int shown = 0;
  for (int i = 0; i < tabs->count(); ++i) {
    const QString title = Plain(tabs->tabText(i));
    QWidget* page = ShowPage(sheet, title);
    if (!page) {
      ADD_FAILURE() << "page " << title.toStdString() << " did not show";
      continue;
    }
    // A page with sub-pages is not checked or counted for itself, only through them. Five pages of
    // which one holds three sub-pages give 4 + 3 = 7 when all of them open.
    QTabWidget* inner = SubPageTabs(page);
    if (!inner) {
      check(page, page, title);
      ++shown;
      continue;
    }
    for (int k = 0; k < inner->count(); ++k) {
      if (!OpenSubPage(inner, k)) {
        // A page that does not open is reported and skipped, so one run names all that fail; the
        // number returned is then smaller.
        ADD_FAILURE() << title.toStdString() << " > " << Plain(inner->tabText(k)).toStdString() << " did not open";
        continue;
      }
      check(page, inner->currentWidget(), title + " > " + Plain(inner->tabText(k)));
      ++shown;
    }
  }
  return shown;
}

QWidget* ProgramFixture::ShowSubPage(QWidget* page, const QString& title) {
  QTabWidget* tabs = SubPageTabs(page);
  if (!tabs) {
    ADD_FAILURE() << "no sub-pages to open " << title.toStdString() << " on";
    return nullptr;
  }
  int at = -1;
  // The index is needed first, since OpenSubPage moves by position and not by title.
  for (int i = 0; i < tabs->count(); ++i)
    if (Plain(tabs->tabText(i)) == title) at = i;
  if (at < 0) {
    ADD_FAILURE() << "no sub-page " << title.toStdString();
    return nullptr;
  }
  if (!OpenSubPage(tabs, at)) {
    ADD_FAILURE() << "the " << title.toStdString() << " sub-page did not open";
    return nullptr;
  }
  return tabs->widget(at);
}

QComboBox* ProgramFixture::FirstChoice(QWidget* page) {
  if (page)
    for (QComboBox* c : page->findChildren<QComboBox*>())
      if (c->isVisible() && c->isEnabled() && c->count() >= 2) return c;
  return nullptr;
}

bool ProgramFixture::TypeAndLeave(QLineEdit* field, const QString& text) {
  if (!field) return false;
  // Keyboard focus belongs to the active window. Without it the field would not gain and lose
  // focus as it does for a user, and code that runs when editing ends might not run.
  field->window()->activateWindow();
  if (!QTest::qWaitForWindowActive(field->window())) ADD_FAILURE() << "the field's window is not active";
  // The result is kept while Tab is still sent, so the field is left even when the text did not go
  // in.
  const bool typed = TypeInto(field, text);
  QTest::keyClick(field, Qt::Key_Tab);
  return typed;
}

QStringList ProgramFixture::FileRows(QWidget* downloadPage) {
  QStringList rows;
  auto* list = downloadPage ? downloadPage->findChild<QTreeWidget*>() : nullptr;
  // The test for a null list in the loop condition makes a missing page or list give no rows
  // instead of a crash.
  for (int i = 0; list && i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
  return rows;
}

void ProgramFixture::SelectFileRows(QWidget* downloadPage, const QStringList& names) {
  auto* list = downloadPage ? downloadPage->findChild<QTreeWidget*>() : nullptr;
  ASSERT_NE(list, nullptr);
  list->clearSelection();
  bool first = true;
  for (const QString& name : names) {
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == name) item = list->topLevelItem(i);
    ASSERT_NE(item, nullptr) << name.toStdString() << " is not listed: " << FileRows(downloadPage).join(", ").toStdString();
    // Scrolling has to come before the position is taken: a row outside the view has a rectangle
    // outside the viewport, and the click would miss it.
    list->scrollToItem(item);
    // A plain click selects its row alone, so only the first may be one; Ctrl on the others adds
    // to the selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                      list->visualItemRect(item).center());
    first = false;
  }
  // Catches a click that missed or took a row out again. A name given twice, for example, is
  // switched off by its second, Ctrl click, and the numbers differ.
  EXPECT_EQ(list->selectedItems().size(), names.size());
}

QStringList ProgramFixture::DownloadEveryFile(CIMPropertySheet* sheet) {
  QStringList names;
  QWidget* page = ShowPage(sheet, "Download");
  if (!page) return names;
  auto* showAll = Find<QAbstractButton>(page, "Show All Files");
  // Offered only when the instrument's options allow other kinds than its mode's.
  if (showAll && showAll->isVisible() && !showAll->isChecked()) Click(showAll);
  Settle(200);
  auto* list = page->findChild<QTreeWidget*>();
  if (!list) {
    ADD_FAILURE() << "no file list on the Download page";
    return names;
  }
  // The names are taken down before the first download, because the list can be rebuilt while
  // files are fetched. For the same reason the loop below looks each row up again by name and
  // keeps no item pointers.
  for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
  // One file at a time: files of different kinds never go together.
  for (const QString& name : names) {
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == name) item = list->topLevelItem(i);
    if (!item) {
      ADD_FAILURE() << name.toStdString() << " left the list";
      continue;
    }
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    // Counted before the click, as the new record window is recognised by the number alone: with 2
    // documents open, the wait ends when there are 3.
    const size_t before = Documents().size();
    ClickButton(page, "Download");
    EXPECT_TRUE(WaitFor([&] { return Documents().size() > before; }, 60000)) << name.toStdString() << " opened no record window";
    Settle(200);
  }
  // These are the names listed, including any whose download failed; such failures are recorded
  // above.
  return names;
}

// ---- What the program shows ----

CMainFrame* ProgramFixture::Frame() const { return m_program ? m_program->App().MainFrame() : nullptr; }
// Unlike Frame(), this does not allow for a missing program: call it only between StartProgram and
// EndProgram.
CCorvaneApp& ProgramFixture::App() const { return m_program->App(); }

std::vector<CCorvaneDoc*> ProgramFixture::Documents() const {
  std::vector<CCorvaneDoc*> out;
  if (!m_program) return out;
  // Documents of other kinds are left out by the cast.
  for (platform::Document* d : m_program->App().Documents().Documents())
    if (auto* doc = dynamic_cast<CCorvaneDoc*>(d)) out.push_back(doc);
  return out;
}

void ProgramFixture::ChooseExportFile(QWidget* dialog, const QString& path) {
  if (auto* viewer = Find<QAbstractButton>(dialog, "Automatically Launch Viewer App"); viewer && viewer->isChecked())
    Click(viewer);
  // Has to be queued before Browse is clicked, since that click asks the file dialog service for
  // the path. The viewer is switched off first, so that the export does not start another program.
  files.NextFile(path);
  ClickButton(dialog, "Browse");
}

void ProgramFixture::AnswerExportInto(const QString& format, const QString& path, const std::function<void()>& beforeOk) {
  // Everything but the fixture is captured by copy: the rule runs when the dialog opens, after
  // this call has returned and the caller's arguments may be gone.
  answer.When("Export Data", [this, format, path, beforeOk](QWidget* dialog) {
    ClickButton(dialog, format);
    ChooseExportFile(dialog, path);
    if (beforeOk) beforeOk();
    ClickButton(dialog, "OK");
  });
}

void ProgramFixture::TypeUserInGeneralInfo(const QString& user) {
  answer.When("General Record Information", [user](QWidget* dialog) {
    TypeInto(FieldLabelled(dialog, "User"), user);
    ClickButton(dialog, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
}

QStringList ProgramFixture::RecentFileEntries() const {
  QMenu* recent = nullptr;
  for (QMenu* m : Frame()->findChildren<QMenu*>())
    if (Plain(m->title()) == "Recent Files") recent = m;
  if (!recent) return {};
  // No click opens the menu here, so the signal is sent by hand; a menu that is filled on it would
  // otherwise show old entries.
  emit recent->aboutToShow();
  QStringList out;
  for (QAction* a : recent->actions()) out << Plain(a->text());
  return out;
}

std::vector<QMdiSubWindow*> ProgramFixture::Windows() const {
  std::vector<QMdiSubWindow*> out;
  if (Frame())
    for (QMdiSubWindow* w : Frame()->WorkArea()->subWindowList()) out.push_back(w);
  return out;
}

QString ProgramFixture::ReportText(QMdiSubWindow* window, bool allRecords) {
  auto* child = dynamic_cast<shell::CChildFrame*>(window);
  if (!child) return QString();
  shell::CCorvaneView* view = child->View();
  std::vector<int> numbers;
  // Without a record list, or when one record is asked for, the shown record alone is read.
  if (allRecords && view->RecordList())
    for (int i = 0; i < view->RecordList()->GetCount(); ++i) numbers.push_back(view->RecordList()->GetRecordAt(i)->recordNumber);
  else numbers.push_back(view->ShownRecord());
  // Reading selects one record after another; the one the user had open is remembered here and
  // selected again at the end.
  const int shown = view->ShownRecord();
  QStringList lines;
  for (int number : numbers) {
    view->SelectRecord(number);
    // The image only gives the painter something to draw on. The text comes from the lines the
    // canvas noted, not from pixels, and the width is the same 1200 that the columns are laid out
    // for.
    QImage image(1200, 8000, QImage::Format_RGB32);
    QPainter painter(&image);
    platform::ReportCanvas canvas(painter);
    canvas.SetFont(platform::ReportFont(9));
    view->DrawReport(canvas, shell::ReportColumns::ForScreen(1200), {}, false);
    lines << canvas.Lines();
    // Whatever a road reads, no value is drawn over its label or another value.
    const QStringList overlaps = canvas.Overlaps();
    EXPECT_TRUE(overlaps.isEmpty()) << "record " << number << "'s report:\n  " << overlaps.join("\n  ").toStdString();
  }
  view->SelectRecord(shown);
  return lines.join('\n');
}

QString ProgramFixture::PdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  // A missing pdftotext or a run over 30 seconds gives a null string and records no failure, so
  // the caller's check of the text has to catch it.
  if (!p.waitForFinished(30000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Each sheet starts with its title in square brackets, and the cells of a row are joined by tabs.
// Empty cells keep their place: 1, nothing, a prints with two tabs between 1 and a, so columns can
// be counted.
QString ProgramFixture::WorkbookText(const QString& path) {
  // Every cell's value, one per line, read by openpyxl (a CSV is read as text). Read-only mode
  // streams the sheets: the same rows and values, read three times faster, so a day's time
  // history (86,400 rows) is read well within the bound below on a loaded machine.
  const char* script =
      "import sys\n"
      "p = sys.argv[1]\n"
      "if p.lower().endswith('.csv'):\n"
      "    print(open(p, encoding='utf-8', errors='replace').read())\n"
      "else:\n"
      "    import openpyxl\n"
      "    wb = openpyxl.load_workbook(p, read_only=True)\n"
      "    for ws in wb.worksheets:\n"
      "        print('[' + ws.title + ']')\n"
      "        for row in ws.iter_rows(values_only=True):\n"
      "            print('\\t'.join('' if v is None else str(v) for v in row))\n";
  QProcess p;
  // The system's interpreter, where the Debian package put openpyxl.
  p.start("/usr/bin/python3", {"-c", script, path});
  // The exit code means something only once the process has finished, so it is tested second.
  // Python's error text goes into the failure message, which shows whether the file or the
  // openpyxl module was the trouble.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << "cannot read " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace acceptance
