// The fixture of the acceptance suite: a fresh user (temporary home, profile and XDG folders,
// removed afterwards), the simulated instrument `instrument-sim` running as a child process on a
// pseudo-terminal that QUENLINK.INI names as COM1, and the program started in this process
// exactly as main() starts it (shell::CorvaneProgram): nothing injected, no factory replaced,
// no server registered by the test. Only the file, folder and print dialogs, which would block
// as native windows, are answered through the program's own dialog services; every other
// window is the real one, answered by the `answer` rules (see ui_driver.h).
//
// Steps of the main road are methods, so a new test strings together the ones it needs and
// adds its own after them.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "harness/ui_driver.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/ui_test_support.h"

class CNorvRecord;
class CIMPropertySheet;
class CMainFrame;
class CCorvaneApp;
class CCorvaneDoc;
class QComboBox;
class QLineEdit;
class QMdiSubWindow;
class QTabWidget;

namespace shell {
class CorvaneProgram;
class CCorvaneView;
}

namespace acceptance {

// The program's Qt dialog services, except the file, folder and print dialogs: those take the
// paths queued by the test (and fail the test when none is queued).
class FileDialogAnswers : public platform::QtDialogServices {
 public:
  void NextFile(const QString& path) { m_files.push_back(path); }
  // The next file dialog is cancelled by the user.
  void CancelNextFile() { m_files.push_back(kCancelled); }
  static inline const QString kCancelled = QStringLiteral("<cancelled>");
  void NextFolder(const QString& path) { m_folders.push_back(path); }
  // The next print dialog prints into this PDF file.
  void NextPrint(const QString& pdf) { m_prints.push_back(pdf); }
  bool AllUsed() const { return m_files.empty() && m_folders.empty() && m_prints.empty(); }
  QStringList FileTitles() const { return m_fileTitles; }

  platform::FileAnswer GetFileName(const platform::FileRequest& request) override;
  QString BrowseFolder(const QString& title, const QString& start, QWidget* parent) override;
  bool PrintDialog(QPrinter& printer, bool pageSetupOnly, QWidget* parent) override;

 private:
  std::deque<QString> m_files, m_folders, m_prints;
  QStringList m_fileTitles;
};

// `instrument-sim` as a child process: the pseudo-terminal it serves, or (--network) the port.
class Simulator {
 public:
  ~Simulator();
  // Starts build/bin/instrument-sim with `arguments`; its first output line is the pty's path
  // (or, with --network, the port). False when it did not start.
  bool Start(const QStringList& arguments = {});
  const QString& FirstLine() const { return m_firstLine; }
  // The simulator's process id (0 when it does not run): what it holds is read under /proc.
  qint64 Pid() const { return m_process.processId(); }
  void Stop();

 private:
  QProcess m_process;
  QString m_firstLine;
};

class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture();
  ~ProgramFixture() override;
  void SetUp() override;
  void TearDown() override;

  // ---- Start-up ----
  // Starts the serial simulator and names its line as COM1 in QUENLINK.INI.
  void StartSerialSimulator(const QStringList& arguments = {});
  // Names that device (a simulator's line) as COM1 in QUENLINK.INI.
  void NameCom1(const QString& device);
  // Starts `instrument-sim --network` (netSim); its first line is the port on 127.0.0.1.
  void StartNetworkSimulator(const QStringList& arguments = {});
  // Names a mail program in the user's home that takes every wake-up mail, and lets the
  // wireless call-back listen on the loopback address, as a user sets up the wireless link.
  void UseMailProgramThatSendsTheWakeUp();
  // Starts the program in this process with this command line (file names, options).
  void StartProgram(const QStringList& arguments = {});
  // Ends the program as its last window closing does (a link left open is closed first): what
  // it keeps for the next run is on the disk, and StartProgram starts the next run on the same
  // home.
  void EndProgram();
  // A second start of the built program, as a file manager's double-click does: it hands its
  // files to this process's program and ends. Its exit code (-1 when it did not end).
  int SecondStart(const QStringList& arguments);
  // An archive of the instrument's three measurements written without the program (the road's
  // sample file), in the documents folder.
  QString WriteSampleArchive(const QString& name);
  // An archive of these instrument files (each one record, in order), written without the
  // program, in the documents folder. `keep`, where given, sets on each translated record (its
  // 0-based index) what only an archive keeps beside the instrument's file.
  QString WriteArchive(const QString& name, const std::vector<std::vector<uint8_t>>& files,
                       const std::function<void(int, CNorvRecord&)>& keep = {});

  // ---- The main road, step by step ----
  // File > Open with the file dialog answering `path`.
  void OpenThroughFileMenu(const QString& path);
  // Connection > Direct > RS232, its dialog answered with OK (COM1, 115200); `inManager` runs
  // inside the Instrument Manager that the connection opens, which is closed afterwards.
  void ConnectRs232(const std::function<void(CIMPropertySheet*)>& inManager);
  // Connection > Remote > Internet to the network simulator (`netSim`): the dialog filled with
  // 127.0.0.1 and its port; `inManager` as for RS-232.
  void ConnectNetwork(const std::function<void(CIMPropertySheet*)>& inManager);
  // Connection > Remote > Modem on COM1 (not a TAPI line): a phone number and the
  // instrument's password; `inManager` as for RS-232.
  void ConnectModem(const QString& password, const std::function<void(CIMPropertySheet*)>& inManager);
  // The "Remote Internet Site" dialog filled for the network simulator (127.0.0.1, its port),
  // as a connect the program starts again by itself asks for it.
  void FillNetworkSite(QWidget* dialog) const;
  // Any connection: the menu command, its dialog filled by `fill` and accepted with its button
  // `accept`, the Instrument Manager handed to `inManager` and closed afterwards.
  void ConnectThrough(const QStringList& menu, const QString& dialogTitle, const std::function<void(QWidget*)>& fill,
                      const QString& accept, const std::function<void(CIMPropertySheet*)>& inManager);
  // Connection > Disconnect.
  void Disconnect();
  // On the Download page: every file listed ("Show All Files" ticked when the instrument offers
  // it), each downloaded and translated into a record window of its own (the delete question
  // answered No). The names listed.
  QStringList DownloadEveryFile(CIMPropertySheet* sheet);
  // Clicks the tab of the Instrument Manager's page with this title; the page (null: none).
  static QWidget* ShowPage(CIMPropertySheet* sheet, const QString& title);
  // The Status page's rows (label without its indent, value) once its fill has reached the
  // Preamplifier row, which every fill writes; empty when it does not within `ms`.
  static QList<std::pair<QString, QString>> StatusRows(CIMPropertySheet* sheet, int ms = 30000);
  // On a page with sub-pages (Settings, System): opens the one with this tab text with the
  // keyboard on its tab bar, as a user does; the sub-page (null: none, the test failed).
  static QWidget* ShowSubPage(QWidget* page, const QString& title);
 public:
  // Open to a test's free helpers too, as they hold no state of the fixture's:
  // the tabs of the inner sheet a page with sub-pages holds (null: the page has none).
  static QTabWidget* SubPageTabs(QWidget* page);
  // Opens the sub-page at `index` the same way (the tab bar may have scrolled it out of view);
  // whether it opened.
  static bool OpenSubPage(QTabWidget* tabs, int index);
  // Shows every page of the sheet in tab order, each page with sub-pages by each of its
  // sub-pages, and calls `check` with the top page, what shows (the page or its open
  // sub-page) and where that is ("Settings > Timers"); the number of (sub-)pages shown.
  static int ForEachInstrumentManagerPage(
      CIMPropertySheet* sheet, const std::function<void(QWidget* page, QWidget* shown, const QString& where)>& check);

 protected:
  // The first list a user can choose from on a (sub-)page: visible, enabled, two entries or more.
  static QComboBox* FirstChoice(QWidget* page);
  // Types into a field as a user who clicked into it (its window active) and leaves it with
  // Tab, which ends its editing; false when the field does not show the text.
  static bool TypeAndLeave(QLineEdit* field, const QString& text);
  // The rows of the Download page's file list as it shows them.
  static QStringList FileRows(QWidget* downloadPage);
  // Selects these rows of the Download page's file list as a user does (a click on the first,
  // Ctrl+click adds each other row).
  static void SelectFileRows(QWidget* downloadPage, const QStringList& names);

  // ---- What the program shows ----
  CMainFrame* Frame() const;
  CCorvaneApp& App() const;
  // The program as main() holds it (null before StartProgram and after EndProgram).
  shell::CorvaneProgram* Program() const { return m_program.get(); }
  std::vector<CCorvaneDoc*> Documents() const;
  std::vector<QMdiSubWindow*> Windows() const;
  // In File > Export's dialog: the viewer it would launch turned off and `path` chosen through
  // Browse; OK is left to the caller.
  void ChooseExportFile(QWidget* dialog, const QString& path);
  // Answers File > Export's next dialog: its format button ("Excel Workbook", "Comma Delimited
  // File (csv)", "Text"), the sections as the dialog offers them, `path` chosen, then
  // `beforeOk` (when given) and OK.
  void AnswerExportInto(const QString& format, const QString& path, const std::function<void()>& beforeOk = {});
  // Options > General Info on the active record window: `user` typed for every record.
  void TypeUserInGeneralInfo(const QString& user);
  // The entries of File > Recent Files as the menu shows them ("1 /folder/name.norvdl").
  QStringList RecentFileEntries() const;
  // The report text of the record window's shown record (every record when `allRecords`).
  static QString ReportText(QMdiSubWindow* window, bool allRecords = true);
  // Text of a PDF (pdftotext) and of every cell of a workbook or CSV (python3-openpyxl).
  static QString PdfText(const QString& pdf);
  static QString WorkbookText(const QString& xlsx);

  // Before every other member: offscreen windows (unless the caller chose a platform) and the
  // one application object of the test process.
  struct ToolkitFirst {
    ToolkitFirst();
  } m_toolkit;
  platform::uitest::TempXdg xdg;
  // The user's home folder, a fresh one inside the temporary root (HOME restored afterwards):
  // File > Import's browser starts there.
  class TempHome {
   public:
    explicit TempHome(const QString& path);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const QString& Path() const { return m_path; }

   private:
    QString m_path;
    std::optional<QByteArray> m_saved;
  } home{xdg.Path("home")};
  FileDialogAnswers files;
  DialogAnswerer answer;
  Simulator sim, netSim;

 private:
  platform::DialogServicesInstall m_install{&files};
  std::unique_ptr<shell::CorvaneProgram> m_program;
};

}  // namespace acceptance
