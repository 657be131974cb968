#include "platform/ui/print_driver.h"

#include <algorithm>

#include <QPainter>
#include <QPrinter>

#include "platform/ui/dialog_services.h"

namespace platform {

QPrinter& PrintDriver::SharedPrinter() {
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

int PrintDriver::Run(Printable& doc, QPrinter& printer, bool preview) {
  QPainter painter;
  if (!painter.begin(&printer)) return -1;
  PrintInfo info;
  info.printer = &printer;
  info.preview = preview;
  info.pageRect = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  if (printer.printRange() == QPrinter::PageRange) {
    info.fromPage = printer.fromPage();
    info.toPage = printer.toPage();
  }
  doc.BeginPrinting(painter, info);
  const int first = std::max(info.minPage, info.fromPage > 0 ? info.fromPage : info.minPage);
  const int last = std::min(info.maxPage, info.toPage > 0 ? info.toPage : info.maxPage);
  int printed = 0;
  for (int page = first; page <= last && info.continuePrinting; ++page) {
    if (printed > 0) printer.newPage();
    info.currentPage = page;
    painter.save();
    doc.PrintPage(painter, info);
    painter.restore();
    ++printed;
  }
  doc.EndPrinting(painter, info);
  painter.end();
  return printed;
}

bool PrintDriver::Print(Printable& doc, QWidget* parent) {
  QPrinter& printer = SharedPrinter();
  if (!Dialogs().PrintDialog(printer, false, parent)) return false;
  return Run(doc, printer) >= 0;
}

bool PrintDriver::PrintToPdf(Printable& doc, const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(SharedPrinter().pageLayout());
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  return Run(doc, printer) >= 0;
}

void PrintDriver::Preview(Printable& doc, QWidget* parent) {
  QPrinter& printer = SharedPrinter();
  Dialogs().PrintPreview(printer, [&doc](QPrinter* p) { Run(doc, *p, true); }, parent);
}

bool PrintDriver::PageSetup(QWidget* parent) { return Dialogs().PrintDialog(SharedPrinter(), true, parent); }

}  // namespace platform
