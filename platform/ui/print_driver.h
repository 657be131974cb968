// Printing: a view that can print is a Printable (begin with the page rectangle and range,
// print page N, end); the driver runs it on a QPrinter for the print command, into a PDF file,
// in the print preview, and keeps the program's page set-up. Dialogs go through the dialog
// services, so a test prints into a PDF without a window.
//
// A job that runs longer than half a second shows "Printing" with the page and a Cancel
// button, and from then on the window's events are handled between pages (the progress window
// is application-modal, so no other window takes input meanwhile). A print into a file is
// written beside it and replaces it only when the job has ended whole: a cancel or a failure
// leaves the earlier file as it was.
#pragma once
#include <QRect>
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

namespace platform {

struct PrintInfo {
  int minPage = 1;
  int maxPage = 0xFFFF;          // the document's last page; BeginPrinting sets it when known
  int fromPage = 0, toPage = 0;  // the user's range, 0: all
  int currentPage = 1;
  QRect pageRect;                // the printable area, in device units, origin at its top left
  bool preview = false;
  bool continuePrinting = true;  // PrintPage clears it after the last page of an open-ended job
  QPrinter* printer = nullptr;
};

class Printable {
 public:
  virtual ~Printable() = default;
  virtual void BeginPrinting(QPainter& painter, PrintInfo& info) { (void)painter, (void)info; }
  virtual void PrintPage(QPainter& painter, PrintInfo& info) = 0;
  virtual void EndPrinting(QPainter& painter, PrintInfo& info) { (void)painter, (void)info; }
};

// What a job came to: the number of pages printed, or one of PrintDriver's failure values,
// with the system's reason when an output file could not be opened or written and it is known.
struct PrintOutcome {
  int pages = 0;
  QString reason;
};

class PrintDriver {
 public:
  // The printer with the page set-up of this run of the program.
  static QPrinter& SharedPrinter();
  // The print dialog, then the job; false when cancelled or failed. A failure is told the user.
  static bool Print(Printable& doc, QWidget* parent);
  // Tells the user of a job that failed (Run's outcome), with the system's reason when its
  // file could not be written and the reason is known; a cancel or a job printed says nothing.
  static void TellFailure(const QPrinter& printer, const PrintOutcome& outcome);
  static bool PrintToPdf(Printable& doc, const QString& path);
  static void Preview(Printable& doc, QWidget* parent);
  static bool PageSetup(QWidget* parent);
  // What Run's outcome holds in place of the number of pages printed.
  static constexpr int kCannotStart = -1;  // the printer or its output file could not be opened
  static constexpr int kCancelled = -2;    // the user cancelled; a file printed into is unchanged
  static constexpr int kNotWritten = -3;   // the output file could not be written whole
  // After this long a job shows its progress and can be cancelled.
  static constexpr int kProgressAfterMs = 500;
  // Runs the job on a prepared printer; the number of pages printed, or one of the above.
  static PrintOutcome Run(Printable& doc, QPrinter& printer, bool preview = false);
};

}  // namespace platform
