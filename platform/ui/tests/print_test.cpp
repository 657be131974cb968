// Printing through the driver into a PDF read back with pdftotext, the page range, the print
// command answered by the scripted dialog services, and the report canvas's record of what it
// drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>

#include "platform/file.h"
#include "platform/ui/chart.h"
#include "platform/ui/fonts.h"
#include "platform/ui/print_driver.h"
#include "platform/ui/report_canvas.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

#include "test_file_size_limit.h"

using namespace platform;

namespace {

// pdftotext's text of a PDF (pages end with a form feed).
std::string PdfText(const QString& path) {
  std::string cmd = "pdftotext -layout '" + path.toStdString() + "' -";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int Pages(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\f')); }

// Three pages of numbered rows through the report canvas.
struct RowsDoc : Printable {
  std::unique_ptr<ReportCanvas> canvas;
  QStringList lines;
  QRect pageRect;
  void BeginPrinting(QPainter& painter, PrintInfo& info) override {
    info.maxPage = 3;
    pageRect = info.pageRect;
    canvas = std::make_unique<ReportCanvas>(painter);
    canvas->SetFont(ReportFont(10));
  }
  void PrintPage(QPainter&, PrintInfo& info) override {
    if (info.currentPage > 1) canvas->NextPage();
    int h = canvas->LineHeight();
    canvas->Text(0, 0, QString("Page %1 of 3").arg(info.currentPage));
    canvas->Line(0, h, info.pageRect.width(), h);
    canvas->Text(0, 2 * h, "Leq");
    canvas->Text(info.pageRect.width() / 2, 2 * h, QString("%1.5 dB").arg(80 + info.currentPage));
  }
  void EndPrinting(QPainter&, PrintInfo&) override { lines = canvas->Lines(); }
};

struct PrintTest : ::testing::Test {
  void SetUp() override { uitest::TestApp(); }
  uitest::TempXdg xdg;
};

TEST_F(PrintTest, PdfThroughTheDriverReadsBackAsText) {
  ASSERT_TRUE(EnsureReportFonts());
  RowsDoc doc;
  QString pdf = xdg.Path("report.pdf");
  ASSERT_TRUE(PrintDriver::PrintToPdf(doc, pdf));
  std::string text = PdfText(pdf);
  EXPECT_EQ(Pages(text), 3);
  EXPECT_NE(text.find("Page 2 of 3"), std::string::npos);
  EXPECT_NE(text.find("83.5 dB"), std::string::npos);
  EXPECT_GT(doc.pageRect.width(), 1000);  // high resolution: device units, not points

  // The canvas kept the rows page by page, pieces of a row joined left to right.
  ASSERT_EQ(doc.lines.size(), 6);
  EXPECT_EQ(doc.lines[0], "Page 1 of 3");
  EXPECT_EQ(doc.lines[1], "Leq\t81.5 dB");
  EXPECT_EQ(doc.lines[5], "Leq\t83.5 dB");
  EXPECT_EQ(doc.canvas->RuleCount(), 3);
}

// A PDF name the user chose that is a link (to a shared folder, say) stays a link, and the
// file it names receives the printout: a relative link and a chain of links alike.
TEST_F(PrintTest, PdfIntoALinkReplacesTheFileTheLinkNames) {
  ASSERT_TRUE(EnsureReportFonts());
  namespace fs = std::filesystem;
  const fs::path root = xdg.Path("linked").toStdString();
  fs::create_directories(root / "shared");
  fs::create_directories(root / "mine");
  std::FILE* old = std::fopen((root / "shared" / "report.pdf").c_str(), "w");
  ASSERT_NE(old, nullptr);
  std::fclose(old);
  fs::create_symlink("../shared/report.pdf", root / "mine" / "report.pdf");
  fs::create_symlink("report.pdf", root / "mine" / "chain.pdf");
  for (const char* name : {"report.pdf", "chain.pdf"}) {
    SCOPED_TRACE(name);
    RowsDoc doc;
    ASSERT_TRUE(PrintDriver::PrintToPdf(doc, QString::fromStdString((root / "mine" / name).string())));
    EXPECT_TRUE(fs::is_symlink(root / "mine" / name));
    EXPECT_NE(PdfText(QString::fromStdString((root / "shared" / "report.pdf").string())).find("Page 3 of 3"),
              std::string::npos);
    fs::resize_file(root / "shared" / "report.pdf", 0);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "shared"), fs::directory_iterator()), 1);
}

TEST_F(PrintTest, PrintCommandHonoursTheDialogAndThePageRange) {
  ScriptedDialogServices script;
  DialogServicesInstall install(&script);
  RowsDoc doc;
  script.CancelPrint();
  EXPECT_FALSE(PrintDriver::Print(doc, nullptr));
  EXPECT_EQ(doc.canvas, nullptr);  // nothing printed

  QString pdf = xdg.Path("printed.pdf");
  script.AnswerPrint(pdf);
  QPrinter& printer = PrintDriver::SharedPrinter();
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(2, 3);
  EXPECT_TRUE(PrintDriver::Print(doc, nullptr));
  std::string text = PdfText(pdf);
  EXPECT_EQ(Pages(text), 2);
  EXPECT_EQ(text.find("Page 1 of 3"), std::string::npos);
  EXPECT_NE(text.find("Page 3 of 3"), std::string::npos);

  // The range was that job's: a later job without a dialog (Print Direct) prints every page,
  // and so does the preview, even of a range set and not printed.
  RowsDoc direct;
  EXPECT_EQ(PrintDriver::Run(direct, printer).pages, 3);
  EXPECT_EQ(Pages(PdfText(pdf)), 3);
  RowsDoc previewed;
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(2, 2);
  PrintDriver::Preview(previewed, nullptr);
  EXPECT_EQ(previewed.lines.size(), 6);
  EXPECT_EQ(script.Asked().back().kind, AskedDialog::Preview);
  EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
}

// Many pages, the first of which takes longer than the driver waits before it shows its
// progress; at page `cancelAt` the user presses the progress window's Cancel.
struct LongDoc : Printable {
  int pages = 40;
  int cancelAt = 0;
  int printedPages = 0;
  QString seenLabel;
  bool ended = false;
  void BeginPrinting(QPainter&, PrintInfo& info) override { info.maxPage = pages; }
  void PrintPage(QPainter& painter, PrintInfo& info) override {
    painter.drawText(100, 100, QString("Page %1").arg(info.currentPage));
    ++printedPages;
    if (info.currentPage == 1) {
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() <= PrintDriver::kProgressAfterMs) {
      }
    }
    if (info.currentPage != cancelAt) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
        seenLabel = progress->windowTitle() + ": " + progress->labelText();
        if (auto* cancel = progress->findChild<QPushButton*>()) cancel->click();
      }
  }
  void EndPrinting(QPainter&, PrintInfo&) override { ended = true; }
};

// The file's first bytes ("old", or a PDF's "%PDF-1.4").
std::string Head(const QString& path) {
  const std::vector<uint8_t> b = ReadWholeFile(path.toStdString());
  return std::string(b.begin(), b.begin() + std::min<size_t>(b.size(), 8));
}

std::vector<std::string> Entries(const QString& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.toStdString())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A long job shows "Printing" with its page and can be cancelled there; a cancel, or a file
// that cannot be written whole, leaves the earlier file as it was and no temporary beside it.
TEST_F(PrintTest, LongJobShowsItsPageAndCancelOrFailureKeepsTheEarlierFile) {
  const QString folder = xdg.Path("out");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString pdf = folder + "/report.pdf";
  WriteFileAtomically(pdf.toStdString(), "old", 3);

  LongDoc cancelled;
  cancelled.cancelAt = 3;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  EXPECT_EQ(PrintDriver::Run(cancelled, printer).pages, PrintDriver::kCancelled);
  EXPECT_EQ(cancelled.seenLabel, "Printing: Page 3 of 40");
  EXPECT_EQ(cancelled.printedPages, 3);
  EXPECT_TRUE(cancelled.ended);
  EXPECT_EQ(printer.outputFileName(), pdf);  // the user's choice stays for the next job
  EXPECT_EQ(Head(pdf), "old");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"report.pdf"});
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible()) << "the progress window stays";

  // The same job to its end replaces the file; the progress window goes with it.
  LongDoc whole;
  EXPECT_EQ(PrintDriver::Run(whole, printer).pages, 40);
  EXPECT_EQ(whole.seenLabel, "");
  EXPECT_EQ(Pages(PdfText(pdf)), 40);
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"report.pdf"});

  // A place too small for the file: the writer stops short, which it does not report.
  WriteFileAtomically(pdf.toStdString(), "old", 3);
  RowsDoc cut;
  bool written = true;
  {
    TestFileSizeLimit full(2000);
    ASSERT_TRUE(full.ok());
    written = PrintDriver::PrintToPdf(cut, pdf);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(Head(pdf), "old");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"report.pdf"});

  // A name taken by a folder, and a folder that does not exist.
  const QString taken = folder + "/taken.pdf";
  ASSERT_TRUE(QDir().mkpath(taken));
  RowsDoc onFolder, nowhere;
  printer.setOutputFileName(taken);
  const PrintOutcome onFolderOutcome = PrintDriver::Run(onFolder, printer);
  EXPECT_EQ(onFolderOutcome.pages, PrintDriver::kNotWritten);
  EXPECT_EQ(onFolderOutcome.reason, QString::fromLocal8Bit(std::strerror(EISDIR)));
  printer.setOutputFileName(folder + "/missing/report.pdf");
  const PrintOutcome nowhereOutcome = PrintDriver::Run(nowhere, printer);
  EXPECT_EQ(nowhereOutcome.pages, PrintDriver::kCannotStart);
  EXPECT_EQ(nowhereOutcome.reason, QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"report.pdf", "taken.pdf"}));

  // The preview draws every page before it shows one: it shows its progress too, and a cancel
  // there shows the pages drawn so far.
  ScriptedDialogServices script;
  DialogServicesInstall install(&script);
  const QString shown = folder + "/preview.pdf";
  script.SetPreviewFile(shown);
  LongDoc previewed;
  previewed.cancelAt = 3;
  PrintDriver::Preview(previewed, nullptr);
  EXPECT_EQ(previewed.seenLabel, "Printing: Page 3 of 40");
  EXPECT_TRUE(previewed.ended);
  EXPECT_EQ(Pages(PdfText(shown)), 3);
}

// The print command into a file on a disk with no room, or room for part of the file: the user
// is told which file and the system's reason, and the earlier file stays as it was.
TEST_F(PrintTest, PrintIntoAFileOnAFullDiskSaysWhy) {
  ScriptedDialogServices script;
  DialogServicesInstall install(&script);
  const QString folder = xdg.Path("full");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString pdf = folder + "/report.pdf";
  const QString said = QString("The file %1 could not be written:\n%2").arg(pdf, QString::fromLocal8Bit(std::strerror(EFBIG)));
  for (const rlim_t room : {rlim_t{0}, rlim_t{2000}}) {
    SCOPED_TRACE(room);
    WriteFileAtomically(pdf.toStdString(), "old", 3);
    script.Clear();
    script.AnswerPrint(pdf);
    RowsDoc doc;
    bool printed = true;
    {
      TestFileSizeLimit full(room);
      ASSERT_TRUE(full.ok());
      printed = PrintDriver::Print(doc, nullptr);
    }
    EXPECT_FALSE(printed);
    EXPECT_EQ(script.MessageTexts().join("|").toStdString(), said.toStdString());
    EXPECT_EQ(Head(pdf), "old");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"report.pdf"});
  }
}

TEST_F(PrintTest, CanvasOnScreenKeepsPositionsAndAlignment) {
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  ReportCanvas canvas(painter);
  canvas.SetFont(FixedFont(9));
  canvas.TextInRect(QRect(0, 10, 200, 20), Qt::AlignRight | Qt::AlignVCenter, "85.2");
  canvas.Text(5, 10, "LAeq");
  canvas.Box(QRect(0, 0, 399, 199));
  painter.end();
  ASSERT_EQ(canvas.Texts().size(), 2u);
  // Right-aligned text ends at the rectangle's right edge.
  EXPECT_NEAR(canvas.Texts()[0].x + canvas.TextWidth("85.2"), 200, 2);
  EXPECT_EQ(canvas.Lines(), QStringList{"LAeq\t85.2"});
  // Something was really painted (not only recorded).
  EXPECT_NE(image.pixel(0, 100), QColor(Qt::white).rgb());
}

TEST_F(PrintTest, CanvasNamesTextsDrawnOverOneAnother) {
  QImage image(600, 200, QImage::Format_RGB32);
  QPainter painter(&image);
  ReportCanvas canvas(painter);
  canvas.SetFont(FixedFont(9));
  const int wide = canvas.TextWidth("-1059457761108071788052480.0");
  canvas.Text(5, 10, "LAeq");
  canvas.Text(5 + canvas.TextWidth("LAeq"), 10, "78.5");  // touching: not over
  // A value right-aligned at 300 that is wider than its column runs into the one before it.
  canvas.Text(200, 30, "KLPQ47");
  canvas.TextInRect(QRect(0, 30, 300, 20), Qt::AlignRight, "-1059457761108071788052480.0");
  canvas.Text(300 - wide + 2, 50, "   ");  // blank: covers nothing
  canvas.Text(300 - wide, 50, "93.9");
  canvas.NextPage();
  canvas.Text(5, 10, "LAeq");  // the same place on the next page
  painter.end();
  const QStringList overlaps = canvas.Overlaps();
  ASSERT_EQ(overlaps.size(), 1) << overlaps.join('\n').toStdString();
  EXPECT_TRUE(overlaps[0].startsWith("page 1: \"-1059457761108071788052480.0\"")) << overlaps[0].toStdString();
  EXPECT_TRUE(overlaps[0].endsWith("runs into \"KLPQ47\" (from 200)")) << overlaps[0].toStdString();
}

TEST_F(PrintTest, ChartPrintsOnePageWithItsAxesAndLegend) {
  ChartWidget chart;
  Chart c;
  c.title = "Spectrum";
  c.xAxis = {20, 20000, true, "Frequency (Hz)", "Hz"};
  c.yAxis = {0, 100, false, "Level (dB)", "dB"};
  c.series.push_back({"Leq", Qt::blue, ChartSeries::Bars, {63, 1000, 8000}, {40, 60, 50}});
  chart.SetChart(c);
  QString pdf = xdg.Path("chart.pdf");
  ASSERT_TRUE(PrintDriver::PrintToPdf(chart, pdf));
  std::string text = PdfText(pdf);
  EXPECT_EQ(Pages(text), 1);
  for (const char* expected : {"Spectrum", "Frequency (Hz)", "Leq", "1k", "20k"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// A dense line (a spectrum of 6,401 lines) drawn on paper: one line's peak still reaches its
// height, a run of missing values stays a gap, and the line ends where its last value is.
TEST_F(PrintTest, DenseLineOnPaperKeepsItsPeakAndItsGap) {
  constexpr int kLines = 6401;
  Chart c;
  c.legend = false;
  c.xAxis = {0, double(kLines - 1), false, {}, {}};
  c.yAxis = {0, 100, false, {}, {}};
  ChartSeries s{"L", Qt::black, ChartSeries::Line, {}, {}};
  for (int i = 0; i < kLines; ++i) {
    s.x.push_back(i);
    // A floor at 40 with ripple, one line at 90, no values in 1000-1999.
    s.y.push_back(i >= 1000 && i < 2000 ? std::nan("") : i == 3200 ? 90.0 : 40.0 + (i % 2) * 2.0);
  }
  c.series.push_back(s);
  // A page-sized surface at 1200 dots per inch, as the printer's.
  QImage page(4000, 3000, QImage::Format_Grayscale8);
  page.setDotsPerMeterX(47244);
  page.setDotsPerMeterY(47244);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    c.Draw(painter, page.rect());
  }
  const QRect plot = c.PlotRect(page.rect());
  const int pen = std::max(1, std::min(page.width(), page.height()) / 40 / 4);
  auto column = [&](double line) { return plot.left() + int(std::lround(line / (kLines - 1) * plot.width())); };
  auto row = [&](double level) { return plot.bottom() - int(std::lround(level / 100 * plot.height())); };
  auto topInk = [&](int x) {
    for (int y = plot.top() + 1; y < plot.bottom(); ++y)
      if (qGray(page.pixel(x, y)) < 100) return y;
    return -1;
  };
  const int peak = topInk(column(3200));
  EXPECT_GE(peak, row(90) - pen);
  EXPECT_LE(peak, row(90) + 1);
  // Beside the peak only the floor's ink (42 at most).
  EXPECT_GE(topInk(column(3100)), row(42) - pen);
  for (double line : {1100.0, 1500.0, 1900.0}) EXPECT_EQ(topInk(column(line)), -1) << line;
  EXPECT_NE(topInk(column(990)), -1);
  EXPECT_NE(topInk(column(2010)), -1);
}

// Curves of 6,401 lines drawn on paper, where a pen's width holds some 35 lines: every one-line
// peak keeps its own height even beside a higher one less than a pen's width away, a flat floor
// stays flat, and the space between two curves' values stays empty.
TEST_F(PrintTest, DenseLinesOnPaperKeepEveryPeakTheFloorAndTheGapBetweenCurves) {
  constexpr int kLines = 6401;
  QImage page(4000, 3000, QImage::Format_Grayscale8);  // the printer's 1200 dots per inch
  page.setDotsPerMeterX(47244);
  page.setDotsPerMeterY(47244);
  Chart c;
  c.legend = false;
  c.xAxis = {0, double(kLines - 1), false, {}, {}};
  c.yAxis = {0, 100, false, {}, {}};
  const QRect plot = c.PlotRect(page.rect());
  const int pen = std::max(1, std::min(page.width(), page.height()) / 40 / 4);
  const double linesAPen = pen * (kLines - 1.0) / plot.width();
  // Pairs of one-line peaks (90 and 80) at 0.6, 0.75 and 0.9 of a pen's width apart, each
  // distance at several places, so that some pairs share whatever run of points is merged.
  struct Peak { int line; double level; };
  std::vector<Peak> peaks;
  const double apartInPens[] = {0.6, 0.75, 0.9};
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 5; ++k) {
      const double apart = apartInPens[a];
      const int first = 1000 + a * 800 + k * 97;
      peaks.push_back({first, 90});
      peaks.push_back({first + int(std::lround(apart * linesAPen)), 80});
    }
  ChartSeries low{"L", Qt::black, ChartSeries::Line, {}, {}}, high{"H", Qt::black, ChartSeries::Line, {}, {}};
  for (int i = 0; i < kLines; ++i) {
    low.x.push_back(i);
    high.x.push_back(i);
    // The lower curve: a flat floor at 20 from line 4000 on, peaks before it; the upper curve
    // ripples between 60 and 62 after a short stretch at 61.
    double level = i < 4000 ? 30.0 : 20.0;
    for (const Peak& p : peaks)
      if (p.line == i) level = p.level;
    low.y.push_back(level);
    high.y.push_back(i < 4000 ? std::nan("") : i < 4010 ? 61.0 : 60.0 + (i % 3));
  }
  c.series = {low, high};
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    c.Draw(painter, page.rect());
  }
  auto column = [&](double line) { return plot.left() + int(std::lround(line / (kLines - 1) * plot.width())); };
  auto row = [&](double level) { return plot.bottom() - int(std::lround(level / 100 * plot.height())); };
  auto inked = [&](int x, int y) { return qGray(page.pixel(x, y)) < 100; };
  auto topInk = [&](int x, int from, int to) {
    for (int y = from; y < to; ++y)
      if (inked(x, y)) return y;
    return -1;
  };
  for (const Peak& p : peaks) {
    const int top = topInk(column(p.line), plot.top() + 1, plot.bottom());
    // Its own level reached in its column (a higher neighbour's flank may pass above it).
    EXPECT_LE(top, row(p.level) + 1) << p.line;
    EXPECT_GE(top, row(90) - pen) << p.line;
  }
  // The floor: its ink's top in every column is the same row, half a pen above the level.
  const int floorTop = topInk(column(4500), row(40), plot.bottom());
  EXPECT_NEAR(floorTop, row(20) - pen / 2, 2);
  for (int x = column(4000) + pen; x < plot.right() - pen; x += 7) EXPECT_EQ(topInk(x, row(40), plot.bottom()), floorTop) << x;
  // The ripple starts after its gap where its first value is, not where its first run's
  // extremes are: its ink begins within the pen's square cap of line 4000.
  const int rippleFrom = row(62) - pen, rippleTo = row(60) + pen;
  int rippleStart = -1;
  for (int x = column(4000) - 2 * pen; x < column(4000) + 2 * pen && rippleStart < 0; ++x)
    if (topInk(x, rippleFrom, rippleTo) != -1) rippleStart = x;
  EXPECT_NEAR(rippleStart, column(4000) - pen / 2, 2);
  // Between the floor (20) and the ripple's bottom (60) no ink, in any column.
  const int gapFrom = row(60) + pen, gapTo = row(20) - pen;
  for (int x = column(4000) + pen; x < plot.right() - pen; x += 7) EXPECT_EQ(topInk(x, gapFrom, gapTo), -1) << x;
}

}  // namespace
