// The record windows on screens drawn at 100 %, 150 % and 200 % (QT_SCALE_FACTOR), each on a
// screen of the same logical size, the program started as main() starts it with the sample
// archive: the FFT graph draws the instrument's tone at the pixel its axis puts 1250 Hz and its
// level at, the mouse there reads that line, a rubber band zooms to the lines under it; the
// report's rows, the report's print and the graph's print are those of a run at 100 %, which
// the test starts as a process of its own; the tool bars' icons are drawn at the scale; the
// Instrument Manager's pages show their texts whole; the main window comes back to its place.
//
// The screen and the scale are read when the test process makes its one application object:
// CTest runs every test in a process of its own; run together, a test that finds another scale
// skips.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <QAbstractButton>
#include <QTabWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <unistd.h>

#include "harness/offscreen_screen.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "platform/ui/text_audit.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

struct ScaleCase {
  const char* name;
  const char* factor;  // QT_SCALE_FACTOR
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.factor; }

// A 1280 x 900 logical screen at the case's scale, set up ahead of the fixture.
class ScaleScreenFirst : private OffscreenScreenFirst {
 protected:
  explicit ScaleScreenFirst(const ScaleCase& c)
      : OffscreenScreenFirst(int(std::lround(1280 * std::atof(c.factor))), int(std::lround(900 * std::atof(c.factor))),
                             std::atof(c.factor), false) {}
};

class ScaleRoad : private ScaleScreenFirst, public ProgramFixture, public ::testing::WithParamInterface<ScaleCase> {
 protected:
  ScaleRoad() : ScaleScreenFirst(GetParam()) {}
  double Factor() const { return std::atof(GetParam().factor); }
  bool ScaleAsAsked() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s && s->devicePixelRatio() == Factor() && s->geometry().size() == QSize(1280, 900);
  }

  // The sample archive's window at a fixed logical size, with its FFT record (the last) chosen.
  shell::CChildFrame* OpenSample() {
    StartProgram({WriteSampleArchive("sample.norvdl")});
    if (Windows().size() != 1) return nullptr;
    auto* window = dynamic_cast<shell::CChildFrame*>(Windows()[0]);
    if (!window) return nullptr;
    window->showNormal();
    window->setGeometry(0, 0, 900, 640);
    Settle();
    return window;
  }
  shell::CFFTGraphFrame* OpenGraph(shell::CChildFrame* window) {
    auto* records = Find<QComboBox>(window, "recordCombo");
    if (!records) return nullptr;
    Frame()->WorkArea()->setActiveSubWindow(window);
    QTest::keyClick(records, Qt::Key_End);
    Settle();
    QAbstractButton* graphButton = nullptr;
    for (QAbstractButton* b : FindAll<QAbstractButton>(window, "Graph"))
      if (b->isVisible()) graphButton = b;
    if (!graphButton || !Click(graphButton)) return nullptr;
    WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); });
    auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
    if (!graph) return nullptr;
    graph->showNormal();
    graph->setGeometry(0, 0, 1200, 820);
    Settle();
    return graph;
  }
};

// ---- Reading a grab of the graph ----

bool ScaleNeutralDark(QRgb c) {
  const int lo = std::min({qRed(c), qGreen(c), qBlue(c)}), hi = std::max({qRed(c), qGreen(c), qBlue(c)});
  return hi < 150 && hi - lo < 30;
}
bool ScaleCurveInk(QRgb c) {
  const int lo = std::min({qRed(c), qGreen(c), qBlue(c)}), hi = std::max({qRed(c), qGreen(c), qBlue(c)});
  return hi - lo > 60;
}

// The plot's frame in device pixels: the outermost columns and rows that a dark line runs
// along for more than half the picture.
QRectF ScalePlotFrame(const QImage& img) {
  auto longestRun = [&](bool column, int at) {
    int best = 0, run = 0;
    const int n = column ? img.height() : img.width();
    for (int i = 0; i < n; ++i) {
      run = ScaleNeutralDark(column ? img.pixel(at, i) : img.pixel(i, at)) ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int x = 0; x < img.width(); ++x)
    if (longestRun(true, x) > img.height() / 2) {
      if (left < 0) left = x;
      right = x;
    }
  for (int y = 0; y < img.height(); ++y)
    if (longestRun(false, y) > img.width() / 2) {
      if (top < 0) top = y;
      bottom = y;
    }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The top of the curves inside the left 70 % of the frame (the read-out box stands in its top
// right corner): the highest row holding curve ink, and the middle of that ink along the row.
QPointF ScaleCurveTop(const QImage& img, const QRectF& frame) {
  const int right = int(frame.left() + 0.7 * frame.width());
  for (int y = int(frame.top()) + 2; y < int(frame.bottom()); ++y) {
    int first = -1, last = -1;
    for (int x = int(frame.left()) + 2; x < right; ++x)
      if (ScaleCurveInk(img.pixel(x, y))) {
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) return QPointF((first + last + 1) / 2.0, y);
  }
  return QPointF(-1, -1);
}

// The highest value the graph shows on `line`.
double ScaleHighestAt(const shell::CFftChart& chart, int line) {
  double v = -1e9;
  for (const auto& s : chart.GetSeries())
    if (!s.points && size_t(line) < s.values.size()) v = std::max(v, double(s.values[size_t(line)]));
  return v;
}

// The sample's FFT record: 5 kHz over 400 lines, 12.5 Hz a line, a tone on line 100 (1250 Hz).
constexpr double kScaleHzPerLine = 5000.0 / 400;
constexpr int kScaleToneLine = 100;

TEST_P(ScaleRoad, TheFftGraphDrawsReadsAndZoomsAtTheToneItsAxisPlaces) {
  if (!ScaleAsAsked()) GTEST_SKIP() << "the process already has another screen";
  shell::CChildFrame* window = OpenSample();
  ASSERT_NE(window, nullptr);
  // The record window's tool bar draws its letter icons at the screen's scale, not enlarged.
  for (const int id : {shell::CCorvaneView::ID_TIME_HISTORY, shell::CCorvaneView::ID_FFT_GRAPH}) {
    const QPixmap icon = window->Commands().Action(id)->icon().pixmap(QSize(24, 16), Factor());
    EXPECT_EQ(icon.size(), (QSizeF(24, 16) * Factor()).toSize()) << "command " << id;
  }
  shell::CFFTGraphFrame* graph = OpenGraph(window);
  ASSERT_NE(graph, nullptr);
  shell::CFftChart* chart = graph->View()->Graph();
  const double dpr = chart->devicePixelRatioF();
  ASSERT_DOUBLE_EQ(dpr, Factor());

  // Where the axes put a line and a level, in device pixels: the frequency axis runs from the
  // first line shown to the last, the level axis over the graph's range.
  auto expectToneWhereTheAxesPutIt = [&](const char* when) {
    const QImage img = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.width(), std::lround(chart->width() * dpr)) << when;
    const QRectF frame = ScalePlotFrame(img);
    ASSERT_GT(frame.width(), 200) << when;
    const auto [first, last] = chart->Zoom();
    const auto [low, high] = chart->YRange();
    const double pixelsPerLine = frame.width() / (last - first);
    const double toneX = frame.left() + (kScaleToneLine - first) * pixelsPerLine;
    const double level = ScaleHighestAt(*chart, kScaleToneLine);
    const double toneY = frame.bottom() - (level - low) / (high - low) * frame.height();
    const QPointF top = ScaleCurveTop(img, frame);
    // Along x within half a line's spacing at most (the right line), and within two device
    // pixels; along y within the pen's half width and a pixel (about 0.3 dB).
    EXPECT_LE(std::abs(top.x() - toneX), std::min(pixelsPerLine / 2, 2.0 * dpr + 1))
        << when << ": peak at x " << top.x() << ", 1250 Hz at " << toneX;
    EXPECT_LE(std::abs(top.y() - toneY), 3.0 * dpr + 1) << when << ": peak at y " << top.y() << ", " << level << " dB at " << toneY;
  };
  expectToneWhereTheAxesPutIt("whole span");

  // The mouse over the tone's place reads its line (the read-out follows the mouse).
  auto logicalXOf = [&](int line) {
    const QImage img = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRectF frame = ScalePlotFrame(img);
    const auto [first, last] = chart->Zoom();
    return QPoint(int(std::lround((frame.left() + (line - first) * frame.width() / (last - first)) / dpr)),
                  int(std::lround(frame.center().y() / dpr)));
  };
  QTest::mouseMove(chart, logicalXOf(kScaleToneLine));
  Settle();
  ASSERT_FALSE(chart->Table().empty());
  // 1250 Hz with one decimal in whichever decimal symbol the user has; a neighbouring line
  // would read 1237.5 or 1262.5.
  const QString hz = QString::number(kScaleToneLine * kScaleHzPerLine, 'f', 0);
  EXPECT_TRUE(QRegularExpression("^" + hz + "[.,]0 Hz$").match(chart->Table()[0].cells.value(2)).hasMatch())
      << chart->Table()[0].cells.value(2).toStdString();

  // A rubber band from line 80 to line 120 shows those lines; the tone stands in the middle.
  const QPoint from = logicalXOf(80), to = logicalXOf(120);
  QTest::mousePress(chart, Qt::LeftButton, {}, from);
  QTest::mouseMove(chart, (from + to) / 2);
  QTest::mouseMove(chart, to);
  QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
  Settle();
  EXPECT_EQ(chart->Zoom(), std::make_pair(80, 120));
  expectToneWhereTheAxesPutIt("zoomed to lines 80-120");
}

// What a user reads in the sample's windows and on its printouts, as text: every record's
// report, the rows the report window scrolls over for each record, the first record's report
// printed and the FFT graph printed, each with its page count; at 150 % and 200 % the same as
// a run at 100 % reads.
TEST_P(ScaleRoad, ReportRowsAndPrintoutsAreThoseOfAHundredPercentRun) {
  if (!ScaleAsAsked()) GTEST_SKIP() << "the process already has another screen";
  shell::CChildFrame* window = OpenSample();
  ASSERT_NE(window, nullptr);
  QStringList read;
  // Every record's report and the rows its window scrolls over.
  read << ReportText(window);
  shell::CCorvaneView* view = window->View();
  auto* records = Find<QComboBox>(window, "recordCombo");
  ASSERT_NE(records, nullptr);
  for (int i = 0; i < records->count(); ++i) {
    ASSERT_TRUE(ChooseItem(records, records->itemText(i)));
    Settle();
    read << QStringLiteral("%1: %2 rows").arg(records->itemText(i)).arg(view->verticalScrollBar()->maximum() +
                                                                          view->verticalScrollBar()->pageStep());
  }
  // The first record printed, then the FFT graph printed.
  ASSERT_TRUE(ChooseItem(records, records->itemText(0)));
  Frame()->WorkArea()->setActiveSubWindow(window);
  Settle();
  auto printed = [&](const QString& name) {
    const QString pdf = xdg.Path(name);
    files.NextPrint(pdf);
    EXPECT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
    const QString text = PdfText(pdf);
    return QStringLiteral("%1: %2 pages\n%3").arg(name).arg(text.count('\f')).arg(text);
  };
  read << printed("report.pdf");
  shell::CFFTGraphFrame* graph = OpenGraph(window);
  ASSERT_NE(graph, nullptr);
  read << printed("graph.pdf");
  const QString mine = read.join("\n");
  EXPECT_TRUE(mine.contains("General Information")) << mine.toStdString();

  // A run at 100 % leaves its readings where the run at another scale asked for them.
  if (const QByteArray to = qgetenv("CORVANE_SCALE_READINGS"); !to.isEmpty()) {
    QFile out(QString::fromLocal8Bit(to));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(mine.toUtf8());
    return;
  }
  if (Factor() == 1.0) return;
  const QString readings = xdg.Path("readings-100.txt");
  QProcess reference;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CORVANE_SCALE_READINGS", readings);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("QT_SCALE_FACTOR");
  // Its own home in the build tree's test folder, not inside this process's temporary folder:
  // nested there, the path of its single-instance socket would be too long to listen at.
  env.remove("TMPDIR");
  reference.setProcessEnvironment(env);
  reference.setProcessChannelMode(QProcess::MergedChannels);
  reference.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=Scales/ScaleRoad.ReportRowsAndPrintoutsAreThoseOfAHundredPercentRun/At100"});
  ASSERT_TRUE(reference.waitForFinished(240000));
  ASSERT_EQ(reference.exitCode(), 0) << reference.readAll().toStdString();
  QFile in(readings);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << reference.readAll().toStdString();
  const QStringList theirs = QString::fromUtf8(in.readAll()).split('\n'), ours = mine.split('\n');
  EXPECT_EQ(ours.size(), theirs.size());
  for (qsizetype i = 0; i < std::min(ours.size(), theirs.size()); ++i)
    if (ours[i] != theirs[i]) {
      ADD_FAILURE() << "line " << i << " at " << GetParam().factor << ": \"" << ours[i].toStdString() << "\"\nat 1: \""
                    << theirs[i].toStdString() << "\"";
      break;
    }
}

// The main window closed at a place of odd logical coordinates (half device pixels at 150 %)
// opens there again, and the place stored after each run is the one it opened at.
TEST_P(ScaleRoad, TheMainWindowComesBackToItsLogicalPlace) {
  if (!ScaleAsAsked()) GTEST_SKIP() << "the process already has another screen";
  // length 44, flags 0, shown normal, minimised and maximised positions unset, the rectangle.
  const int32_t record[11] = {44, 0, 1, -1, -1, -1, -1, 101, 73, 101 + 901, 73 + 601};
  std::vector<uint8_t> bytes;
  for (int32_t v : record)
    for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(uint32_t(v) >> (8 * b)));
  platform::Profile::WriteBinary("MainFrame", "WP", bytes.data(), bytes.size());
  for (int run = 0; run < 2; ++run) {
    StartProgram();
    ASSERT_NE(Frame(), nullptr);
    EXPECT_DOUBLE_EQ(Frame()->devicePixelRatioF(), Factor());
    EXPECT_EQ(Frame()->geometry(), QRect(101, 73, 901, 601)) << "run " << run;
    EndProgram();
    std::vector<uint8_t> stored;
    ASSERT_TRUE(platform::Profile::GetBinary("MainFrame", "WP", &stored));
    EXPECT_EQ(stored, bytes) << "run " << run;
  }
}

TEST_P(ScaleRoad, TheInstrumentManagersPagesShowTheirTextsWhole) {
  if (!ScaleAsAsked()) GTEST_SKIP() << "the process already has another screen";
  StartNetworkSimulator();
  StartProgram();
  answer.Always("Sound Recording Sample Rate changed", "OK");
  int pages = 0, texts = 0;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    Settle(200);
    EXPECT_DOUBLE_EQ(sheet->devicePixelRatioF(), Factor());
    pages = ForEachInstrumentManagerPage(sheet, [&](QWidget*, QWidget* shown, const QString& where) {
      int judged = 0;
      const QStringList cut = platform::uitest::TextFindings(shown, &judged);
      EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << ":\n  " << cut.join("\n  ").toStdString();
      texts += judged;
    });
  });
  EXPECT_GT(pages, 6);
  EXPECT_GT(texts, 4 * pages) << "texts judged";
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleRoad,
                         ::testing::Values(ScaleCase{"At100", "1"}, ScaleCase{"At150", "1.5"}, ScaleCase{"At200", "2"}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acceptance
