#include "platform/ui/print_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>

#include "platform/file.h"
#include "platform/ui/dialog_services.h"

namespace platform {
namespace {

// A long job's progress: nothing for its first half second, then "Printing" with the page and
// Cancel. Events are handled between pages only once it shows, application-modal, so that a
// short job never lets the user act on the window being printed, and a long one does not
// freeze the program.
class PrintProgress {
 public:
  PrintProgress(int first, int last) : first_(first), last_(last) { clock_.start(); }

  // Before each page: false once the user has cancelled.
  bool Continue(int page) {
    if (!dialog_) {
      if (clock_.elapsed() < PrintDriver::kProgressAfterMs) return true;
      Show();
    }
    if (Known()) {
      dialog_->setLabelText(QStringLiteral("Page %1 of %2").arg(page).arg(last_));
      dialog_->setValue(page - first_);
    } else {
      dialog_->setLabelText(QStringLiteral("Page %1").arg(page));
    }
    QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
  }

 private:
  // An open-ended job (its last page not known beforehand) shows a busy bar.
  bool Known() const { return last_ < PrintInfo().maxPage; }
  void Show() {
    dialog_ = std::make_unique<QProgressDialog>();
    dialog_->setWindowTitle(QStringLiteral("Printing"));
    dialog_->setCancelButtonText(QStringLiteral("Cancel"));
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setRange(0, Known() ? last_ - first_ + 1 : 0);
    dialog_->setMinimumDuration(0);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->show();
  }

  const int first_, last_;
  QElapsedTimer clock_;
  std::unique_ptr<QProgressDialog> dialog_;
};

// A print into a file goes to a temporary beside the file and replaces it only when the job
// has ended whole, so a cancel or a failure leaves the earlier file as it was. The printer's
// own file name is put back afterwards: it is the page set-up the user chose.
class OutputFileBeside {
 public:
  OutputFileBeside(QPrinter& printer, bool preview)
      : printer_(printer), target_(preview ? QString() : printer.outputFileName()) {
    if (target_.isEmpty()) return;
    // A file name that is a link stays one: the file it names is replaced.
    file_ = FileNamedBy(std::filesystem::path(QFile::encodeName(target_).toStdString()));
    temp_ = std::make_unique<TemporaryBeside>(file_);
    printer_.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(temp_->path().string())));
  }
  ~OutputFileBeside() {
    if (temp_) printer_.setOutputFileName(target_);
  }
  bool ToFile() const { return temp_ != nullptr; }

  // After the painter has ended: the file renamed over the target when it is whole (a PDF
  // ends with its trailer; the writer does not report a short write). False, with the
  // system's error number in error() when it is known, when the target stays as it was.
  bool Commit(bool ended) {
    const std::filesystem::path& temp = temp_->path();
    if (!ended || (printer_.outputFormat() == QPrinter::PdfFormat && !EndsWithTrailer(temp))) {
      error_ = WhyCut(temp);
      return false;
    }
    // On the disk before it takes the target's name, so a crash never leaves a cut file there.
    try {
      File(temp, File::kRead).Flush();
    } catch (const FileError& e) {
      error_ = e.code();
      return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file_, ec);
    if (ec) {
      error_ = ec.value();
      return false;
    }
    temp_->Keep();
    return true;
  }
  int error() const { return error_; }

 private:
  // The writer stops short without saying why. Where it stopped, the disk (or the file-size
  // limit) refuses one more byte in the same way, and that refusal is the reason; when the
  // byte goes in after all, the reason is not known (0). The file is given up either way.
  static int WhyCut(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    const char byte = '\n';
    ssize_t written;
    do {
      written = ::write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    const int error = written == 1 ? 0 : written < 0 ? errno : 0;
    ::close(fd);
    return error;
  }

  static bool EndsWithTrailer(const std::filesystem::path& path) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path.string())));
    if (!file.open(QIODevice::ReadOnly) || file.size() < 6) return false;
    file.seek(std::max<qint64>(0, file.size() - 16));
    return file.readAll().contains("%%EOF");
  }

  QPrinter& printer_;
  const QString target_;
  std::filesystem::path file_;  // the file the target names, through its links
  std::unique_ptr<TemporaryBeside> temp_;
  int error_ = 0;
};

QString SystemReason(int code) { return code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : QString(); }

}  // namespace

QPrinter& PrintDriver::SharedPrinter() {
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

PrintOutcome PrintDriver::Run(Printable& doc, QPrinter& printer, bool preview) {
  std::unique_ptr<OutputFileBeside> file;
  try {
    file = std::make_unique<OutputFileBeside>(printer, preview);
  } catch (const FileError& e) {
    return {kCannotStart, SystemReason(e.code())};
  }
  QPainter painter;
  if (!painter.begin(&printer)) return {kCannotStart, {}};
  PrintInfo info;
  info.printer = &printer;
  info.preview = preview;
  info.pageRect = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  // A page range is the choice of the one job whose print dialog set it: the printer is shared,
  // and a later Print Direct, preview or print dialog starts from every page again, as a fresh
  // print dialog does. A preview shows every page.
  if (printer.printRange() == QPrinter::PageRange && !preview) {
    info.fromPage = printer.fromPage();
    info.toPage = printer.toPage();
  }
  printer.setPrintRange(QPrinter::AllPages);
  doc.BeginPrinting(painter, info);
  const int first = std::max(info.minPage, info.fromPage > 0 ? info.fromPage : info.minPage);
  const int last = std::min(info.maxPage, info.toPage > 0 ? info.toPage : info.maxPage);
  int printed = 0;
  bool cancelled = false;
  // The preview draws every page before it shows one: a cancel there shows the pages so far.
  PrintProgress progress(first, last);
  for (int page = first; page <= last && info.continuePrinting; ++page) {
    if (!progress.Continue(page)) {
      cancelled = true;
      break;
    }
    if (printed > 0) printer.newPage();
    info.currentPage = page;
    painter.save();
    doc.PrintPage(painter, info);
    painter.restore();
    ++printed;
  }
  doc.EndPrinting(painter, info);
  // On a printer a cancelled job is given up where the printer can; what it cannot give up
  // (a spooler's job) keeps the pages printed before the cancel.
  if (cancelled && !preview && !file->ToFile()) printer.abort();
  const bool ended = painter.end();
  if (cancelled) return {kCancelled, {}};
  if (file->ToFile() && !file->Commit(ended)) return {kNotWritten, SystemReason(file->error())};
  return {printed, {}};
}

bool PrintDriver::Print(Printable& doc, QWidget* parent) {
  QPrinter& printer = SharedPrinter();
  if (!Dialogs().PrintDialog(printer, false, parent)) return false;
  const PrintOutcome outcome = Run(doc, printer);
  TellFailure(printer, outcome);
  return outcome.pages >= 0;
}

void PrintDriver::TellFailure(const QPrinter& printer, const PrintOutcome& outcome) {
  if (outcome.pages != kNotWritten && outcome.pages != kCannotStart) return;
  if (printer.outputFileName().isEmpty())
    MessageBoxText(QStringLiteral("The printer \"%1\" could not start printing.").arg(printer.printerName()));
  else if (outcome.reason.isEmpty())
    MessageBoxText(QStringLiteral("The file %1 could not be written.").arg(printer.outputFileName()));
  else
    MessageBoxText(
        QStringLiteral("The file %1 could not be written:\n%2").arg(printer.outputFileName(), outcome.reason));
}

bool PrintDriver::PrintToPdf(Printable& doc, const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(SharedPrinter().pageLayout());
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  return Run(doc, printer).pages >= 0;
}

void PrintDriver::Preview(Printable& doc, QWidget* parent) {
  QPrinter& printer = SharedPrinter();
  Dialogs().PrintPreview(printer, [&doc](QPrinter* p) { Run(doc, *p, true); }, parent);
}

bool PrintDriver::PageSetup(QWidget* parent) { return Dialogs().PrintDialog(SharedPrinter(), true, parent); }

}  // namespace platform
