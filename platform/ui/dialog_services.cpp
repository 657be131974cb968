/*
 * Puts message boxes, file choosers and print dialogs behind one replaceable service, with Qt's
 * own dialogs as the default. The free functions fill a MessageRequest and send it to whatever
 * Dialogs() returns at that moment, so a DialogServicesInstall object redirects them for as long
 * as it lives. The Qt implementation translates Win32-style flags and results to Qt's and runs
 * each dialog modally, returning once the user has answered.
 */
#include "platform/ui/dialog_services.h"

#include <atomic>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/resources.h"
#include "platform/ui/qt_text.h"

namespace platform {
namespace {

// Null means that no replacement is installed and Dialogs() falls back to the Qt one.
std::atomic<DialogServices*> g_services{nullptr};

}  // namespace

DialogServices& Dialogs() {
  static QtDialogServices qt;
  DialogServices* s = g_services.load();
  return s ? *s : qt;
}

// Installs nest: each remembers the service it displaced, so they must be destroyed in reverse
// order of creation. The pointer is not owned and must outlive its installation.
DialogServicesInstall::DialogServicesInstall(DialogServices* services) : previous_(g_services.exchange(services)) {}
DialogServicesInstall::~DialogServicesInstall() { g_services.store(previous_); }

int MessageBoxText(const QString& text, const QString& caption, unsigned type) {
  MessageRequest r;
  r.text = text;
  r.caption = caption;
  r.type = type;
  return Dialogs().Message(r);
}

int MessageBoxId(int stringId, unsigned type, const QString& caption) {
  MessageRequest r;
  r.text = Q(LoadResString(stringId));
  r.caption = caption;
  r.type = type;
  // Lets a replacement service recognise the message by its id instead of its text; the Qt box
  // ignores it.
  r.stringId = stringId;
  return Dialogs().Message(r);
}

bool Question(const QString& text, const QString& caption, int stringId) {
  MessageRequest r;
  r.text = text;
  r.caption = caption;
  r.type = MB_YESNO | MB_ICONQUESTION;
  r.stringId = stringId;
  return Dialogs().Message(r) == IDYES;
}

int QtDialogServices::Message(const MessageRequest& request) {
  QMessageBox box(request.parent);
  box.setWindowTitle(request.caption.isEmpty() ? QStringLiteral("Corvane") : request.caption);
  box.setText(request.text);
  // The icon is a value in the second hex digit, not a set of separate bits, so it is masked and
  // compared whole. With the Win32 values, MB_YESNO | MB_ICONQUESTION is 0x24: 0x20 selects the
  // icon here and 0x4 the buttons below.
  switch (request.type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (request.type & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    // Any other button set is shown with OK alone.
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  // A question whose harmless answer is the second button (delete all files?) must not be
  // answered Yes by a user who only presses Enter.
  if (request.type & MB_DEFBUTTON2) {
    switch (request.type & 0xF) {
      case MB_OKCANCEL: box.setDefaultButton(QMessageBox::Cancel); break;
      case MB_YESNO:
      case MB_YESNOCANCEL: box.setDefaultButton(QMessageBox::No); break;
      default: break;
    }
  }
  // Escape counts as Cancel where there is such a button, as No in a Yes/No box, and as OK when OK
  // stands alone.
  switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
  }
}

FileAnswer QtDialogServices::GetFileName(const FileRequest& request) {
  QFileDialog dialog(request.parent, request.title, request.folder);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open && request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(request.filters);
  if (request.selectedFilter >= 0 && request.selectedFilter < request.filters.size())
    dialog.selectNameFilter(request.filters[request.selectedFilter]);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  FileAnswer answer;
  // A cancelled dialog returns the answer with its path never set.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
  answer.path = dialog.selectedFiles().first();
  // The chosen filter goes back as its index in the request's list: the second of three gives 1. A
  // filter not found there gives -1, which is raised to 0.
  answer.filter = std::max<int>(0, static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())));
  return answer;
}

QString QtDialogServices::BrowseFolder(const QString& title, const QString& start, QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, title, start);
}

bool QtDialogServices::PrintDialog(QPrinter& printer, bool pageSetupOnly, QWidget* parent) {
  if (pageSetupOnly) {
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
  }
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void QtDialogServices::PrintPreview(QPrinter& printer, const PreviewPainter& paint, QWidget* parent) {
  QPrintPreviewDialog dialog(&printer, parent);
  // Qt emits paintRequested whenever the preview must be regenerated, so paint can run several
  // times and must draw the whole document each time. Capturing it by reference holds because
  // exec() does not return until the dialog is closed.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(p); });
  dialog.exec();
}

bool QtDialogServices::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

QWidget* ModalOwner(QWidget* parent) {
  QWidget* modal = QApplication::activeModalWidget();
  // A dialog opened over a modal one should belong to it, or it could end up behind or blocked; a
  // hidden modal widget is passed over.
  return modal && modal->isVisible() ? modal : parent;
}

}  // namespace platform
