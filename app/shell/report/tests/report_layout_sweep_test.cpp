// The report's layout with the widest texts a record holds: a description text too wide for
// its column is not cut at the right edge while there is room beside its label, on screen and
// on paper.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "platform/ui/fonts.h"
#include "shell/report/report_sections.h"
#include "shell/report/tests/report_fixtures.h"

using namespace shell;
using namespace reportfixtures;

namespace {

using ReportLayoutSweepTest = ReportFixtureTest;

// A user text of the 100 characters the instrument keeps.
const char16_t kLayoutSweepHundred[] =
    u"Wohnbebauung Mühlenweg Süd, Messpunkt MP-07 an der Westfassade, 2. OG, Fenster zur Hauptstraße hinab";

// One surface to lay the header out on: a window of a given pixel width, or a printed page. The
// window cases carry a paper size too, because the printer is set up on every pass, but only the
// paper cases paint on it.
struct LayoutSweepSurface {
  const char* name;
  int screenWidth;          // 0: paper
  QPageSize::PageSizeId paper;
};

// Draws the header section once per surface, then finds each label and its value among the texts
// the canvas captured and checks the value's left and right ends in device pixels.
TEST_F(ReportLayoutSweepTest, LongDescriptionTextsStandWholeBesideTheirLabels) {
  ASSERT_EQ(std::u16string(kLayoutSweepHundred).size(), 100u);
  const LayoutSweepSurface surfaces[] = {
      {"window 1024", 1024, QPageSize::A4}, {"window 1600", 1600, QPageSize::A4}, {"window 3840", 3840, QPageSize::A4},
      {"A4 portrait", 0, QPageSize::A4},    {"Letter portrait", 0, QPageSize::Letter}};
  auto r = BaseRecord();
  r->headerTexts[CNorvRecord::kTextUser] = kLayoutSweepHundred;
  r->headerTexts[CNorvRecord::kTextLocation] = kLayoutSweepHundred;
  for (const LayoutSweepSurface& k : surfaces) {
    SCOPED_TRACE(k.name);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(k.paper));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(xdg.Path("sweep.pdf"));
    const bool paper = k.screenWidth == 0;
    const int width = paper ? printer.pageLayout().paintRectPixels(printer.resolution()).width() : k.screenWidth;
    // Paper cases paint on the printer, so their image is only a one-pixel placeholder.
    QImage image(paper ? 1 : width, paper ? 1 : 2000, QImage::Format_RGB32);
    QPainter painter;
    ASSERT_TRUE(paper ? painter.begin(&printer) : painter.begin(&image));
    platform::ReportCanvas canvas(painter);
    const QFont font = paper ? platform::FixedFont(8) : platform::ReportFont(9);
    canvas.SetFont(font);
    // The right edge at 99 hundredths of the width (the window's less 20 pixels).
    const double unit = paper ? width / 100.0 : (width - 20) / 100.0;
    // For the 1024 window this is (1024 - 20) / 100 = 10.04 pixels a unit, times 99, cut to 993.
    const int rightEdge = int(unit * 99);
    ReportRows rows(canvas, paper ? ReportColumns::ForPrinter(width) : ReportColumns::ForScreen(width), {});
    ReportState state;
    ReportContext c{rows, *r, state, paper, paper ? width : 0};
    state.RefreshNames(*r);
    int line = 0;
    DrawHeaderSection(c, true, line);
    // Measured against the device being painted, since the same font is far more pixels wide at
    // printer resolution than on screen.
    const QFontMetrics fm(font, painter.device());
    for (const char* label : {"User", "Location"}) {
      const platform::ReportCanvas::DrawnText* labelText = nullptr;
      const platform::ReportCanvas::DrawnText* valueText = nullptr;
      for (const auto& t : canvas.Texts()) {
        if (t.text == label) labelText = &t;
        // Both fields hold the same text, so the shared y ties a value to its label. Only the full
        // text matches: a shortened one leaves valueText null and fails the assertion below.
        if (labelText && t.y == labelText->y && t.text == QString::fromStdU16String(kLayoutSweepHundred)) valueText = &t;
      }
      ASSERT_TRUE(labelText && valueText) << label;
      EXPECT_GE(valueText->x, labelText->x + fm.horizontalAdvance(labelText->text)) << label << ": runs into its label";
      EXPECT_LE(valueText->x + fm.horizontalAdvance(valueText->text), rightEdge) << label << ": cut at the right edge";
    }
    // Ends painting while its device still exists; the next paper pass writes sweep.pdf again.
    painter.end();
  }
}

}  // namespace
