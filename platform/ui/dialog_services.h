// Dialog services: every message box, question, file or folder dialog, print dialog and
// "open this file or page" of the program goes through one interface. The program installs
// QtDialogServices; a test installs ScriptedDialogServices, which answers by message text or
// string id and records what was asked, so whole flows run headless.
//
// The libraries' platform::ShowMessage (platform/uihook.h) reaches the installed services
// through QtUiHook.
#pragma once
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/uihook.h"

class QPrinter;
class QWidget;

namespace platform {

// One message box: the text, caption, MB_* buttons and icon, and where it came from.
struct MessageRequest {
  QString text;
  QString caption;
  unsigned type = MB_OK;
  int stringId = 0;          // the string resource of the text, 0 when it has none
  int helpId = 0;            // the box's help id (remembered answers are keyed by it)
  int timeoutSeconds = 0;    // 0: no time-out
  QWidget* parent = nullptr;
};

// An open or save dialog. Filters are "Name (*.ext)" entries; the selected one is an index.
struct FileRequest {
  bool open = true;
  QString title;
  QString folder;            // start folder
  QString fileName;          // proposed name
  QStringList filters;
  int selectedFilter = 0;
  QString defaultSuffix;     // without the dot
  bool mustExist = false;
  bool confirmOverwrite = true;
  QWidget* parent = nullptr;
};

struct FileAnswer {
  QString path;              // empty: cancelled
  int filter = 0;
};

// Fills the printer for one job (the print loop's drawing on it) for a preview.
using PreviewPainter = std::function<void(QPrinter*)>;

class DialogServices {
 public:
  virtual ~DialogServices() = default;
  // Answers with IDOK, IDCANCEL, IDYES or IDNO.
  virtual int Message(const MessageRequest& request) = 0;
  virtual FileAnswer GetFileName(const FileRequest& request) = 0;
  // Empty: cancelled.
  virtual QString BrowseFolder(const QString& title, const QString& start, QWidget* parent) = 0;
  // The print dialog (pageSetupOnly: the page set-up dialog); false: cancelled.
  virtual bool PrintDialog(QPrinter& printer, bool pageSetupOnly, QWidget* parent) = 0;
  virtual void PrintPreview(QPrinter& printer, const PreviewPainter& paint, QWidget* parent) = 0;
  // Opens a file or page with the desktop's program for it; false when nothing could.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// The services in force: the installed ones, else the process's Qt services.
DialogServices& Dialogs();
// Installs services for the lifetime of the guard (tests, the program's start-up).
class DialogServicesInstall {
 public:
  explicit DialogServicesInstall(DialogServices* services);
  ~DialogServicesInstall();
  DialogServicesInstall(const DialogServicesInstall&) = delete;
  DialogServicesInstall& operator=(const DialogServicesInstall&) = delete;

 private:
  DialogServices* previous_;
};

// The window a modal dialog asked for over `parent` should belong to: the modal window the
// user is working in when there is one (a dialog opened from the main frame while a modal
// sheet is up runs over that sheet, and the sheet stays in sight), else `parent`.
QWidget* ModalOwner(QWidget* parent);

// Shortcuts for the common boxes.
int MessageBoxText(const QString& text, const QString& caption = {}, unsigned type = MB_OK);
// The text of a string resource; the scripted services can answer by its id.
int MessageBoxId(int stringId, unsigned type = MB_OK, const QString& caption = {});
// A yes/no question: true for Yes.
bool Question(const QString& text, const QString& caption = {}, int stringId = 0);

// The Qt widgets: QMessageBox, QFileDialog, QPrintDialog, QPageSetupDialog,
// QPrintPreviewDialog, QDesktopServices.
class QtDialogServices : public DialogServices {
 public:
  int Message(const MessageRequest& request) override;
  FileAnswer GetFileName(const FileRequest& request) override;
  QString BrowseFolder(const QString& title, const QString& start, QWidget* parent) override;
  bool PrintDialog(QPrinter& printer, bool pageSetupOnly, QWidget* parent) override;
  void PrintPreview(QPrinter& printer, const PreviewPainter& paint, QWidget* parent) override;
  bool OpenUrl(const QUrl& url) override;
};

}  // namespace platform
