// The texts the program draws itself stand out from what lies under them whatever colours the
// desktop hands the program: under the light default palette, under a dark one the desktop has
// from the start, and under a dark one chosen while the windows are open. On the record
// window's report, its toolbar's lettered buttons, the FFT graph's axes and toolbar, and the
// tone grid's warning cells, each text's ink and the colour around it are read from the window
// as shown and must differ by a contrast of 3:1 at least.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>

#include "controls/grid/grid_ctrl.h"
#include "controls/od_combo.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "platform/ui/fonts.h"
#include "platform/ui/report_canvas.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_rows.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

// Relative luminance and contrast ratio of two colours, as the accessibility guidelines define
// them: (lighter + 0.05) / (darker + 0.05), from 1 (the same) to 21 (black on white).
double DeskLuminance(const QColor& c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double DeskContrast(const QColor& a, const QColor& b) {
  const double la = DeskLuminance(a), lb = DeskLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text inside `box` of a window's picture: the colour most of the box has is
// what lies under the text, the pixel that stands out most from it is the text's ink. A box whose
// text cannot be seen has no such pixel, and reads 1.
double InkContrast(const QImage& picture, const QRect& box) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const QRect inside = box & image.rect();
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
  if (counts.empty()) return 0;
  const QRgb under = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  double most = 1;
  for (const auto& [ink, n] : counts) most = std::max(most, DeskContrast(QColor(ink), QColor(under)));
  return most;
}

// A dark desktop: light text on dark windows, fields and buttons, a blue highlight with black text
// on it, and dimmed text where a control is disabled.
QPalette DarkDesktopPalette() {
  QPalette p;
  const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), highlight(0x2a, 0x82, 0xda), dim(0x7f, 0x7f, 0x7f);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = g == QPalette::Disabled;
    p.setColor(g, QPalette::Window, window);
    p.setColor(g, QPalette::WindowText, off ? dim : QColor(Qt::white));
    p.setColor(g, QPalette::Base, base);
    p.setColor(g, QPalette::AlternateBase, window);
    p.setColor(g, QPalette::ToolTipBase, window);
    p.setColor(g, QPalette::ToolTipText, Qt::white);
    p.setColor(g, QPalette::PlaceholderText, dim);
    p.setColor(g, QPalette::Text, off ? dim : QColor(Qt::white));
    p.setColor(g, QPalette::Button, window);
    p.setColor(g, QPalette::ButtonText, off ? dim : QColor(Qt::white));
    p.setColor(g, QPalette::BrightText, Qt::red);
    p.setColor(g, QPalette::Highlight, off ? QColor(0x50, 0x50, 0x50) : highlight);
    p.setColor(g, QPalette::HighlightedText, off ? dim : QColor(Qt::black));
    p.setColor(g, QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(g, QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    p.setColor(g, QPalette::Mid, QColor(0x2f, 0x2f, 0x2f));
    p.setColor(g, QPalette::Dark, QColor(0x23, 0x23, 0x23));
    p.setColor(g, QPalette::Shadow, QColor(0x14, 0x14, 0x14));
  }
  return p;
}

enum class Desktop { Light, DarkFromStart, DarkWhileOpen };

// The application's palette for the test, the one before afterwards.
class DesktopPaletteScope {
 public:
  DesktopPaletteScope() : saved_(QApplication::palette()) {}
  ~DesktopPaletteScope() { QApplication::setPalette(saved_); }
  DesktopPaletteScope(const DesktopPaletteScope&) = delete;
  DesktopPaletteScope& operator=(const DesktopPaletteScope&) = delete;
  void TurnDark() {
    QApplication::setPalette(DarkDesktopPalette());
    Settle(100);
  }

 private:
  QPalette saved_;
};

// One text on show and its contrast.
struct DeskReading {
  QString text;
  double contrast;
};

// The lettered buttons of a toolbar that the user can click, each read over its icon.
std::vector<DeskReading> LetterButtons(QToolBar* bar) {
  std::vector<DeskReading> out;
  for (QAction* action : bar->actions()) {
    auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(action));
    if (action->isSeparator() || action->icon().isNull() || !button || !button->isVisible() || !button->isEnabled()) continue;
    const QImage shot = button->grab().toImage();
    QRect icon(QPoint(0, 0), bar->iconSize().boundedTo(QSize(24, 16)));
    icon.moveCenter(QRect(QPoint(0, 0), button->size()).center());
    out.push_back({Plain(action->text()), InkContrast(shot, icon)});
  }
  return out;
}

class DesktopPaletteRoad : public ExportFixture, public ::testing::WithParamInterface<Desktop> {};

TEST_P(DesktopPaletteRoad, EveryTextTheProgramDrawsStandsOutFromWhatLiesUnderIt) {
  DesktopPaletteScope desktop;
  if (GetParam() == Desktop::DarkFromStart) desktop.TurnDark();

  // A sound-level record and an FFT that ran half a minute, shorter than the tone assessment
  // asks: the tone grid marks its time in its warning colour.
  fixtures::Measurement sl, fft;
  sl.realistic = fft.realistic = true;
  fft.identifier = "FFT0001";
  fft.seconds = 30;
  StartProgram({WriteArchive("site.norvdl", {fixtures::SoundLevelDataFile(sl), fixtures::FftDataFile(fft)})});
  ASSERT_EQ(Windows().size(), 1u);
  auto* record = dynamic_cast<shell::CChildFrame*>(Windows()[0]);
  ASSERT_NE(record, nullptr);

  // The FFT record's graph in tonality mode, beside its record window.
  OpenFftGraph(record);
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  answer.When("FFT Tonality", [](QWidget* options) { ClickButton(options, "OK"); });
  ASSERT_TRUE(Click(qobject_cast<QAbstractButton*>(
      graph->ToolBar()->widgetForAction(graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY)))));
  Settle();
  ASSERT_TRUE(graph->View()->TonalityMode());

  if (GetParam() == Desktop::DarkWhileOpen) desktop.TurnDark();

  const struct {
    const char* where;
    std::function<std::vector<DeskReading>()> read;
  } places[] = {
      {"the record window's report",
       [&] {
         // Where each text stands: the report drawn once more over the same lines.
         shell::CCorvaneView* view = record->View();
         QWidget* paper = view->viewport();
         const QImage shown = paper->grab().toImage();
         QImage scratch(paper->size(), QImage::Format_RGB32);
         QPainter painter(&scratch);
         platform::ReportCanvas canvas(painter);
         canvas.SetFont(platform::ReportFont(9));
         shell::LineWindow lines;
         lines.first = view->verticalScrollBar()->value();
         lines.end = lines.first + paper->height() / view->ScreenLineHeight() + 2;
         view->DrawReport(canvas, shell::ReportColumns::ForScreen(paper->width()), lines, false);
         std::vector<DeskReading> out;
         for (const auto& t : canvas.Texts()) {
           const QRect box(t.x, t.y, canvas.TextWidth(t.text), view->ScreenLineHeight());
           if (!t.text.trimmed().isEmpty() && shown.rect().contains(box)) out.push_back({t.text, InkContrast(shown, box)});
         }
         return out;
       }},
      {"the record window's toolbar", [&] { return LetterButtons(record->RecordToolBar()); }},
      {"the FFT graph's toolbar", [&] { return LetterButtons(graph->ToolBar()); }},
      {"the FFT graph's axes",
       [&] {
         // Left of the plot: the level axis' values and title.
         shell::CFftChart* chart = graph->View()->Graph();
         const QImage shot = chart->grab().toImage();
         const int plotLeft = chart->PointOfLine(0).x();
         return std::vector<DeskReading>{{"level axis", InkContrast(shot, QRect(0, 0, plotLeft - 2, chart->height()))}};
       }},
      {"the tone grid's warning cells",
       [&] {
         CGridCtrl* grid = graph->GridBar()->Grid();
         std::vector<DeskReading> out;
         for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r)
           for (int c = grid->GetFixedColumnCount(); c < grid->GetColumnCount(); ++c) {
             const CGridCellBase* cell = grid->GetCell(r, c);
             if (!cell || cell->GetBackClr() == CLR_DEFAULT_MARKER || grid->GetItemText(r, c).trimmed().isEmpty()) continue;
             grid->EnsureVisible(r, c);
             Settle();
             GridRect rect;
             if (!grid->GetCellRect(r, c, rect)) continue;
             const QRect inner = QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom)).adjusted(2, 2, -2, -2);
             out.push_back({grid->GetItemText(0, c) + ": " + grid->GetItemText(r, c), InkContrast(grid->viewport()->grab().toImage(), inner)});
           }
         return out;
       }},
  };
  for (const auto& place : places) {
    const std::vector<DeskReading> readings = place.read();
    EXPECT_FALSE(readings.empty()) << place.where << ": no text found to read";
    for (const DeskReading& r : readings)
      EXPECT_GE(r.contrast, 3.0) << place.where << ": \"" << r.text.toStdString() << "\" at " << r.contrast << ":1";
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopPaletteRoad,
                         ::testing::Values(Desktop::Light, Desktop::DarkFromStart, Desktop::DarkWhileOpen),
                         [](const auto& info) {
                           return std::string(info.param == Desktop::Light           ? "Light"
                                              : info.param == Desktop::DarkFromStart ? "DarkFromStart"
                                                                                     : "DarkWhileOpen");
                         });

}  // namespace
}  // namespace acceptance
