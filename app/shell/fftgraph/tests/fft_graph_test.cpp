// The FFT graph window on FFT records with and without measurement history: the data-set
// tree, the data sets (names, colours, order), the chart's curves, the cursor read-out and its
// key clamps, the Show commands, the measurement grid, printing; tonality mode on a spectrum
// with two known tones (the records library's reference values): the tone grid and its
// colours, the read-out lines and quality text, tone stepping and picking, the parameter
// edits, and the options dialog.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/ui/document.h"
#include "platform/ui/print_driver.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/measures/fft_measure_values.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "records/tonality/tone_1996_2.h"
#include "shell/document/child_frame.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_model.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/fftgraph/fft_tonality_dlg.h"
#include "shell/report/report_view.h"

namespace {

using namespace shell;
using controls::CHVTreeCtrl;

constexpr int kLines = 6401;
constexpr int64_t kGraphStart = 1700000000;

// A measure of 40 dB with a little ripple, a broad bump at lines 31-34 (its bandwidth fails
// the Btone test) and a clean tone at line 320 (1000 Hz); 3.125 Hz per line.
void FillMeasure(CMeasureFft& m, double offset, int64_t start, float seconds) {
  m.bandCode = 0;
  m.setting3 = 0;
  m.Header().lineCount = kLines;
  m.Header().overallCount = 42;
  m.Header().overloads = 3;
  m.Header().overloadDuration = 2;
  m.Header().overallAverage = float(std::pow(10.0, 6.0 + offset / 10));
  m.Header().overallMax = float(std::pow(10.0, 6.5 + offset / 10));
  SetFftMeasureStart(m, start);
  SetFftMeasureDuration(m, seconds);
  m.AllocSpectra(kLines);
  for (int k = 0; k < kLines; ++k) {
    double level = 40 + 0.3 * std::sin(1.7 * k);
    if (k == 31 || k == 34) level = 68;
    if (k == 32) level = 70;
    if (k == 33) level = 69;
    if (k == 319 || k == 321) level = 65;
    if (k == 320) level = 70;
    m.AverageSpectrum()[k] = float(std::pow(10.0, (level + offset) / 10));
    m.MaxSpectrum()[k] = float(std::pow(10.0, (level + offset + 3) / 10));
  }
}

std::unique_ptr<CNorvRecord> FftRecord(bool history) {
  auto r = std::make_unique<CNorvRecord>();
  r->recordType = CNorvRecord::kFft;
  r->SettingsWord(9) = 0;  // A
  r->SettingsWord(4) = 2;  // slow detector
  r->SettingsWord(5) = 4;
  r->times[0] = kGraphStart;
  r->times[1] = kGraphStart + 600;
  r->fftWords = {0, 0, 0, 0, 1, 0, 0};
  FillMeasure(r->fft, 0, kGraphStart, 120.0f);
  if (history) {
    auto* m1 = new CMeasureFft;
    FillMeasure(*m1, 5, kGraphStart + 100, 30.0f);
    r->fftMeasures.Add(m1);
    r->fftMeasures.Add(nullptr);  // an empty entry keeps its number
    auto* m3 = new CMeasureFft;
    FillMeasure(*m3, -5, kGraphStart + 300, 90.0f);
    r->fftMeasures.Add(m3);
  }
  return r;
}

QStringList TreeTexts(CHVTreeCtrl* tree, bool checkedOnly = false) {
  QStringList out;
  for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i))
    if (!checkedOnly || CHVTreeCtrl::GetCheck(i)) out << i->text(0);
  return out;
}

QTreeWidgetItem* FindItem(CHVTreeCtrl* tree, const QString& text, int skip = 0) {
  for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i))
    if (i->text(0) == text && skip-- == 0) return i;
  return nullptr;
}

QStringList Names(const std::vector<FftDataSet>& sets) {
  QStringList out;
  for (const auto& s : sets) out << s.name;
  return out;
}

QStringList TableColumn(const CFftChart& chart, int column) {
  QStringList out;
  for (const auto& r : chart.Table()) out << (column < r.cells.size() ? r.cells[column] : QString());
  return out;
}

QStringList GridRow(CGridCtrl* g, int row) {
  QStringList out;
  for (int c = 0; c < g->GetColumnCount(); ++c) out << g->GetItemText(row, c);
  return out;
}

struct FftFixture : ::testing::Test {
  FftFixture() : install(&dialogs) { platform::uitest::TestApp(); }
  void Open(bool history) {
    record = FftRecord(history);
    frame = std::make_unique<CFFTGraphFrame>();
    frame->resize(900, 600);
    frame->show();
    frame->Show(record.get(), "site.norvdl");
    view = frame->View();
    tree = frame->Bar()->Tree();
  }
  void Toggle(QTreeWidgetItem* item) {
    tree->ToggleItem(item);
    QCoreApplication::processEvents();
  }
  platform::uitest::TempXdg xdg;
  // Times are the instrument's own: a computer in another zone shows them as they were counted.
  platform::uitest::ScopedTimeZone zone{"Europe/Berlin"};
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install;
  std::unique_ptr<CNorvRecord> record;
  std::unique_ptr<CFFTGraphFrame> frame;
  CFFTGraphView* view = nullptr;
  CHVTreeCtrl* tree = nullptr;
};

TEST_F(FftFixture, WithoutHistoryShowsTheOverallAverageAndMaximum) {
  Open(false);
  EXPECT_EQ(frame->windowTitle(), "site.norvdl - FFT Graph");
  EXPECT_EQ(TreeTexts(tree), (QStringList{"Overall", "LASavg", "LAmax"}));
  EXPECT_EQ(TreeTexts(tree, true), TreeTexts(tree));
  // Each collected item goes to the front: the later tree item comes first.
  EXPECT_EQ(Names(view->DataSets()), (QStringList{"OA LAmax", "OA LASavg"}));
  const auto& series = view->Graph()->GetSeries();
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].color, QColor(0xDC, 0, 0));  // 0xFF0000DC: red in the low byte
  EXPECT_EQ(series[1].color, QColor(0, 0, 0xDC));
  ASSERT_EQ(series[1].values.size(), size_t(kLines));
  EXPECT_NEAR(series[1].values[320], 70.0f, 0.01f);
  EXPECT_NEAR(series[0].values[320], 73.0f, 0.01f);
  EXPECT_EQ(view->Graph()->PointLabel(320), "1000.0");
  CGridCtrl* g = frame->GridBar()->Grid();
  ASSERT_EQ(g->GetRowCount(), 2);
  EXPECT_EQ(GridRow(g, 0), (QStringList{"Measurement", "Start", "Duration", "Count", "LASeq", "LApeak (max)", "Overloads",
                                        "Overload Duration"}));
  // 1,700,000,000 s of the instrument's clock, shown as it counted (the fixture's zone is not UTC).
  EXPECT_EQ(GridRow(g, 1), (QStringList{"Overall", "2023/11/14 22:13:20", "120.0", "42", "60.0", "65.0", "3", "2.0"}));
  EXPECT_EQ(view->TipText(FindItem(tree, "LASavg")), "2023/11/14 22:13:20");
  EXPECT_EQ(view->TipText(FindItem(tree, "Overall")), "");
}

TEST_F(FftFixture, HistoryMeasuresJoinUncheckedWithTheirOwnColoursAndGridRows) {
  Open(true);
  EXPECT_EQ(TreeTexts(tree), (QStringList{"Overall", "LASavg", "LAmax", "Measurements", "Measurement 1", "LASavg", "LAmax",
                                          "Measurement 3", "LASavg", "LAmax"}));
  EXPECT_EQ(TreeTexts(tree, true), (QStringList{"Overall", "LASavg", "LAmax"}));
  Toggle(FindItem(tree, "LASavg", 2));  // the third measure's average
  EXPECT_EQ(Names(view->DataSets()), (QStringList{"Msmt3 LASavg", "OA LAmax", "OA LASavg"}));
  EXPECT_EQ(view->DataSets()[0].colour, 0xFF800080u);  // colour index 4
  // Checking a group takes its spectra along.
  Toggle(FindItem(tree, "Measurement 1"));
  EXPECT_EQ(Names(view->DataSets()), (QStringList{"Msmt3 LASavg", "Msmt1 LAmax", "Msmt1 LASavg", "OA LAmax", "OA LASavg"}));
  CGridCtrl* g = frame->GridBar()->Grid();
  ASSERT_EQ(g->GetRowCount(), 5);
  EXPECT_EQ(g->GetItemText(2, 0), "Measurement 1");
  EXPECT_EQ(g->GetItemText(2, 2), "30.0");
  EXPECT_EQ(g->GetItemText(2, 4), "65.0");
  EXPECT_EQ(g->GetItemText(3, 0), "");  // the empty entry
  EXPECT_EQ(g->GetItemText(4, 0), "Measurement 3");

  view->OnShowLmax();
  EXPECT_EQ(Names(view->DataSets()), (QStringList{"Msmt3 LAmax", "Msmt1 LAmax", "OA LAmax"}));
  view->OnShowLavg();
  EXPECT_EQ(Names(view->DataSets()), (QStringList{"Msmt3 LASavg", "Msmt1 LASavg", "OA LASavg"}));
  EXPECT_FALSE(CHVTreeCtrl::GetCheck(FindItem(tree, "Overall")));  // grouping items are unchecked
}

TEST_F(FftFixture, CursorReadoutFollowsTheMouseOrTheFloatingCursorWithinTheLines) {
  Open(false);
  CFftChart* chart = view->Graph();
  view->OnCursorMoved(320);
  EXPECT_EQ(TableColumn(*chart, 1), (QStringList{"Frequency", "OA LAmax", "OA LASavg"}));
  EXPECT_EQ(TableColumn(*chart, 2), (QStringList{"1000.0 Hz", "73.0", "70.0"}));
  view->OnCursorMoved(-1);  // outside the plot
  EXPECT_EQ(TableColumn(*chart, 2), (QStringList{"---", "---", "---"}));

  frame->Commands().Trigger(CFFTGraphView::ID_FLOATING_CURSOR);
  EXPECT_FALSE(view->CursorFlag());
  view->OnClickLine(0);
  EXPECT_EQ(view->FloatingCursor(), 1.0);
  view->OnKey(37);  // never below line 1
  EXPECT_EQ(view->FloatingCursor(), 1.0);
  EXPECT_EQ(TableColumn(*chart, 2)[0], "0.0 Hz");
  view->OnClickLine(kLines - 1);
  view->OnKey(39);  // never past the line count
  EXPECT_EQ(view->FloatingCursor(), double(kLines));
  view->OnKey(37);
  EXPECT_EQ(view->FloatingCursor(), double(kLines - 1));
  EXPECT_EQ(chart->CursorLine(), kLines - 2);
  // The mouse no longer moves the read-out.
  view->OnCursorMoved(320);
  EXPECT_EQ(TableColumn(*chart, 2)[0], chart->PointLabel(kLines - 2) + " Hz");

  // Nothing checked: no curves, no table, no read-out.
  Toggle(FindItem(tree, "Overall"));
  EXPECT_TRUE(view->DataSets().empty());
  EXPECT_TRUE(chart->Table().empty());
  view->OnKey(37);
  EXPECT_EQ(view->FloatingCursor(), double(kLines - 1));
}

TEST_F(FftFixture, ZoomAndPrint) {
  Open(false);
  CFftChart* chart = view->Graph();
  chart->ZoomTo(300, 340);
  EXPECT_TRUE(chart->IsZoomed());
  frame->Commands().Trigger(CFFTGraphView::ID_UNDO_ZOOM);
  EXPECT_FALSE(chart->IsZoomed());
  // A rubber band drawn with the mouse zooms too.
  const QPoint a = chart->PointOfLine(1000), b = chart->PointOfLine(2000);
  QTest::mousePress(chart, Qt::LeftButton, {}, a);
  QTest::mouseMove(chart, b);
  QTest::mouseRelease(chart, Qt::LeftButton, {}, b);
  const auto [first, last] = chart->Zoom();
  EXPECT_NEAR(first, 1000, 20);
  EXPECT_NEAR(last, 2000, 20);

  QTemporaryDir dir;
  const QString pdf = dir.filePath("graph.pdf");
  ASSERT_TRUE(view->PrintToPdf(pdf));
  QProcess text;
  text.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains("Frequency (Hz)")) << out.toStdString();
  EXPECT_TRUE(out.contains("OA LASavg")) << out.toStdString();
}

struct TonalityFixture : FftFixture {
  void Enter(float seek = 1.0f) {
    view->m_runTonalityDialog = [seek](FftTonalityValues& v) {
      v.toneSeekDelta = seek;
      return true;
    };
    frame->Commands().Trigger(CFFTGraphView::ID_TONALITY);
    QCoreApplication::processEvents();
  }
};

TEST_F(TonalityFixture, CancelKeepsTheModeAndOkAnalysesTheTickedAverages) {
  Open(true);
  view->m_runTonalityDialog = [](FftTonalityValues&) { return false; };
  frame->Commands().Trigger(CFFTGraphView::ID_TONALITY);
  EXPECT_FALSE(view->TonalityMode());
  EXPECT_FALSE(frame->Bar()->TonalityFieldsShown());

  Enter();
  ASSERT_TRUE(view->TonalityMode());
  EXPECT_TRUE(frame->Bar()->TonalityFieldsShown());
  EXPECT_EQ(frame->Bar()->Tree()->geometry().top(), CFFTDialogBar::kTonalityFieldsHeight);
  EXPECT_EQ(TreeTexts(tree), (QStringList{"Overall", "LASavg", "Tonality", "Measurements", "Measurement 1", "LASavg", "Tonality",
                                          "Measurement 3", "LASavg", "Tonality"}));
  EXPECT_EQ(TreeTexts(tree, true), TreeTexts(tree));
  EXPECT_EQ(Names(view->DataSets()), (QStringList{"Overall", "Measurement 1", "Measurement 3"}));
  const FftDataSet& overall = view->DataSets()[0];
  ASSERT_EQ(overall.tones.size(), 2u);
  EXPECT_EQ(overall.tones[0].peakLine, 32);
  EXPECT_EQ(overall.tones[1].peakLine, 320);
  // The spectrum, two curves per tone and the tone markers.
  const auto& series = view->Graph()->GetSeries();
  ASSERT_EQ(series.size(), 2 * 2 + 2u);
  EXPECT_TRUE(series.back().points);
  EXPECT_GT(view->MarkerCurve()[320], 70.0f);
  EXPECT_EQ(view->MarkerCurve()[100], kMissingValue);
  EXPECT_EQ(view->Graph()->CursorLine(), 32);
  // The floating-cursor and Show commands are off in this mode; leaving it restores the tree.
  frame->Commands().UpdateAll();
  EXPECT_FALSE(frame->Commands().Action(CFFTGraphView::ID_SHOW_LAVG)->isEnabled());
  EXPECT_TRUE(frame->Commands().Action(CFFTGraphView::ID_TONALITY)->isChecked());
  frame->Commands().Trigger(CFFTGraphView::ID_TONALITY);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->TonalityMode());
  EXPECT_EQ(TreeTexts(tree, true), (QStringList{"Overall", "LASavg", "LAmax"}));
}

TEST_F(TonalityFixture, ToneGridReadoutAndQualityIndicators) {
  Open(false);
  Enter();
  CGridCtrl* g = frame->GridBar()->Grid();
  ASSERT_EQ(g->GetRowCount(), 3);
  ASSERT_EQ(g->GetColumnCount(), 14);
  EXPECT_EQ(g->GetItemText(0, 8), "Btone / Bcrit (%)");
  const QString duration = QString::fromStdU16String(FormatDuration(120.0f));
  // The reference tone (the records library's "pure" case).
  EXPECT_EQ(GridRow(g, 2), (QStringList{"Overall", "1000.0", "70.4", "56.4", "16.8", "6.0", "900.0 - 1100.0", "200.0", "1.56",
                                        "2.34", "OK", "A", "Hanning", duration}));
  // The broad bump: its bandwidth fails, so the regression is not assessed.
  EXPECT_EQ(g->GetItemText(1, 1), "100.0");
  EXPECT_EQ(g->GetItemText(1, 3), "---");
  EXPECT_EQ(g->GetItemText(1, 8), "12.50");
  EXPECT_EQ(g->GetItemText(1, 10), "---");
  EXPECT_EQ(g->GetCell(1, 8)->GetBackClr(), kFftRed);
  EXPECT_NE(g->GetCell(1, 9)->GetBackClr(), kFftRed);
  EXPECT_NE(g->GetCell(2, 8)->GetBackClr(), kFftRed);

  CFftChart* chart = view->Graph();
  view->OnCursorMoved(500);
  QStringList rows = TableColumn(*chart, 1);
  ASSERT_EQ(rows.size(), 1 + 1 + 1 + 10);
  EXPECT_EQ(rows[0], "Data Set");
  EXPECT_EQ(rows.mid(3, 8), (QStringList{"Tone :  100.0 Hz", "Lpt  :   73.1 dB", "Lpn  :   ---", "Lta  :   ---", "Kt   :   ---",
                                         "Bcrit:  100.0 Hz", "3dB  :     13 %", "Count:     42"}));
  EXPECT_EQ(rows[11], "----------------");
  EXPECT_EQ(rows[12], "QI   : % ");
  EXPECT_EQ(chart->Table()[12].color, QColor(0x8B, 0, 0));

  // Keys step from tone to tone; the read-out follows and the indicators go.
  view->OnKey(39);
  EXPECT_EQ(chart->CursorLine(), 320);
  rows = TableColumn(*chart, 1);
  EXPECT_EQ(rows[3], "Tone : 1000.0 Hz");
  EXPECT_EQ(rows[5], "Lpn  :   56.4 dB");
  EXPECT_EQ(rows[12].trimmed(), "");
  view->OnKey(39);  // no tone above
  EXPECT_EQ(chart->CursorLine(), 320);
  view->OnKey(40);
  EXPECT_EQ(chart->CursorLine(), 32);
  // Halfway between the two tones the upper one is taken.
  view->OnClickLine(176);
  EXPECT_EQ(chart->CursorLine(), 320);
  view->OnClickLine(175);
  EXPECT_EQ(chart->CursorLine(), 32);
}

TEST_F(TonalityFixture, TableClicksChooseTheDataSetByName) {
  Open(true);
  Enter();
  CFftChart* chart = view->Graph();
  EXPECT_EQ(TableColumn(*chart, 1)[0], "Data Sets");
  view->OnClickTableRow(3);  // "Measurement 3"
  EXPECT_EQ(view->CurrentToneDataSet(), 2);
  EXPECT_TRUE(chart->Table()[3].highlighted);
  EXPECT_EQ(frame->GridBar()->Grid()->GetItemText(1, 0), "Measurement 3");
  // A measure shorter than a minute: the time cell turns yellow and "T" joins the indicators.
  EXPECT_EQ(frame->GridBar()->Grid()->GetCell(1, 13)->GetBackClr(), kFftDefaultColour);
  view->OnClickTableRow(2);  // "Measurement 1", 30 s
  EXPECT_EQ(view->CurrentToneDataSet(), 1);
  EXPECT_EQ(frame->GridBar()->Grid()->GetCell(1, 13)->GetBackClr(), kFftYellow);
  view->OnKey(39);
  EXPECT_EQ(TableColumn(*chart, 1).back(), "QI   : T ");
  EXPECT_EQ(chart->Table().back().color, QColor(0x8B, 0x8B, 0));
  view->OnClickTableRow(0);  // "Data Sets" names no data set
  EXPECT_EQ(view->CurrentToneDataSet(), 0);
}

TEST_F(TonalityFixture, ParameterEditsRerunTheAnalysesOnlyWithValidValues) {
  Open(false);
  Enter();
  CFFTDialogBar* bar = frame->Bar();
  EXPECT_EQ(bar->ToneSeekDelta()->text(), "1.0");
  bar->ToneSeekDelta()->setText("5.1");
  bar->OnToneSeekDeltaKillFocus();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Value must be between 1.0000 and 5.0000"});
  EXPECT_EQ(view->m_fToneSeekDelta, 1.0f);
  bar->ToneSeekDelta()->setText("5.0");
  bar->OnToneSeekDeltaKillFocus();
  EXPECT_EQ(view->m_fToneSeekDelta, 5.0f);
  EXPECT_EQ(record->fft.GetToneSeekDelta(), 5.0f);
  bar->RegressionRange()->setText("2.0");
  bar->OnRegressionRangeKillFocus();
  EXPECT_EQ(record->fft.GetRegressionRange(), 2.0f);
  EXPECT_EQ(view->DataSets()[0].tones.size(), record->fft.GetTonality()->m_tones.size());
}

TEST(FftTonalityDlg, ShowsTheRecordsSettingsAndReturnsOnlyCheckedValues) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  {
    CFftTonalityDlg empty(nullptr);
    QTimer::singleShot(0, &empty, [&] { empty.reject(); });
    empty.DoModal();
    EXPECT_EQ(empty.Field(CFftTonalityDlg::IDC_SPAN)->text(), "");
    EXPECT_EQ(empty.m_fToneSeekDelta, 1.0f);
  }
  auto record = FftRecord(false);
  CFftTonalityDlg dlg(record.get());
  dlg.m_fRegressionRange = 1.25f;
  QTimer::singleShot(0, &dlg, [&] {
    EXPECT_EQ(dlg.windowTitle(), "FFT Tonality");
    EXPECT_EQ(dlg.Standard()->currentText(), "ISO 1996-2");
    EXPECT_EQ(dlg.Field(CFftTonalityDlg::IDC_SPAN)->text(), "20000");
    EXPECT_EQ(dlg.Field(CFftTonalityDlg::IDC_LINES)->text(), "6400");
    EXPECT_EQ(dlg.Field(CFftTonalityDlg::IDC_WINDOW)->text(), "Hanning");
    EXPECT_EQ(dlg.Field(CFftTonalityDlg::IDC_WEIGHTING)->text(), "A");
    EXPECT_EQ(dlg.RegressionRange()->text(), "1.25");
    dlg.ToneSeekDelta()->setText("0.5");
    dlg.accept();  // refused: the dialog stays
    EXPECT_TRUE(dlg.isVisible());
    dlg.ToneSeekDelta()->setText("2.5");
    dlg.accept();
  });
  EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_fToneSeekDelta, 2.5f);
  EXPECT_EQ(dlg.m_nStandard, 1);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Value must be between 1.0000 and 5.0000"});
}

// A word of pdftotext's boxes (points, y downwards).
struct PdfWord {
  QString text;
  double xMin, yMin, xMax, yMax;
};

std::vector<PdfWord> PdfWords(const QString& pdf) {
  QProcess boxes;
  boxes.start("pdftotext", {"-bbox", pdf, "-"});
  boxes.waitForFinished(30000);
  const QString html = QString::fromUtf8(boxes.readAllStandardOutput());
  std::vector<PdfWord> words;
  const QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    words.push_back({m.captured(5).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">"), m.captured(1).toDouble(),
                     m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return words;
}

// The printed line whose words are these cells' words, as the cells' (left, right) edges; empty
// when no line of the page reads so.
std::vector<std::pair<double, double>> CellEdges(const std::vector<PdfWord>& words, const QStringList& cells, double* y) {
  std::map<long, std::vector<const PdfWord*>> lines;  // by top, to 1/100 point
  for (const PdfWord& w : words) lines[std::lround(w.yMin * 100)].push_back(&w);
  for (auto& [top, line] : lines) {
    std::sort(line.begin(), line.end(), [](const PdfWord* a, const PdfWord* b) { return a->xMin < b->xMin; });
    std::vector<std::pair<double, double>> edges;
    size_t at = 0;
    bool same = true;
    for (const QString& cell : cells) {
      const QStringList parts = cell.split(' ', Qt::SkipEmptyParts);
      if (at + size_t(parts.size()) > line.size()) {
        same = false;
        break;
      }
      for (int p = 0; p < parts.size(); ++p) same = same && line[at + size_t(p)]->text == parts[p];
      edges.push_back({line[at]->xMin, line[at + size_t(parts.size()) - 1]->xMax});
      at += size_t(parts.size());
    }
    if (same && at == line.size()) {
      *y = top / 100.0;
      return edges;
    }
  }
  return {};
}

// Printed in tonality mode, the tone list stands under the graph: its head and each tone on a
// line of its own, evenly spaced, the first column flush left and the others flush right, in
// the largest font whose columns fit the page's width.
TEST_F(TonalityFixture, PrintedToneListStandsInAlignedColumnsAcrossThePage) {
  Open(true);
  Enter();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("tones.pdf");
  ASSERT_TRUE(view->PrintToPdf(pdf));
  const std::vector<PdfWord> words = PdfWords(pdf);

  std::vector<QStringList> lines{FftToneGridHeads()};
  for (const FftToneRow& row : FftToneGridRows(*record, view->DataSets()[0])) lines.push_back(row.cells);
  ASSERT_EQ(lines.size(), 3u);  // the bump at 100 Hz and the tone at 1000 Hz
  std::vector<std::vector<std::pair<double, double>>> edges;
  std::vector<double> tops;
  for (const QStringList& cells : lines) {
    double y = 0;
    edges.push_back(CellEdges(words, cells, &y));
    ASSERT_EQ(edges.back().size(), size_t(cells.size())) << cells.join('|').toStdString();
    tops.push_back(y);
  }
  // Under the graph, the head first, the lines a row apart.
  double axisTitle = 0;
  for (const PdfWord& w : words)
    if (w.text == "Frequency" && w.yMin > axisTitle) axisTitle = w.yMax;
  EXPECT_GT(tops[0], axisTitle);
  EXPECT_GT(tops[1], tops[0]);
  EXPECT_NEAR(tops[2] - tops[1], tops[1] - tops[0], 0.02);
  for (size_t c = 0; c < edges[0].size(); ++c)
    for (size_t r = 1; r < edges.size(); ++r) {
      if (c == 0) {
        EXPECT_NEAR(edges[r][c].first, edges[0][c].first, 0.02) << r;
      } else {
        EXPECT_NEAR(edges[r][c].second, edges[0][c].second, 0.02) << r << " " << c;
        EXPECT_LT(edges[r][c - 1].second, edges[r][c].first) << r << " " << c;
      }
    }
  // The title is centred over the printable width, which starts where the list does: the list
  // fills at least 90 % of that width (the sizes tried are about 5 % apart) and not more.
  double titleLeft = 1e9, titleRight = 0, titleTop = 1e9;
  for (const PdfWord& w : words) titleTop = std::min(titleTop, w.yMin);
  for (const PdfWord& w : words)
    if (std::abs(w.yMin - titleTop) < 0.01) {
      titleLeft = std::min(titleLeft, w.xMin);
      titleRight = std::max(titleRight, w.xMax);
    }
  const double left = edges[0][0].first, printable = 2 * ((titleLeft + titleRight) / 2 - left);
  const double used = edges[0].back().second - left;
  EXPECT_LE(used, printable + 0.1);
  EXPECT_GE(used, 0.9 * printable);
}

// The cursor read-out names the frequency of the line it stands on, from line 0 to the last,
// for every span and line count the instrument offers: one decimal while lines are at least
// 0.1 Hz apart (3.125 Hz a line reads "1000.0"), more on the narrow spans' fine lines (100 Hz
// over 6400 lines is 0.015625 Hz a line), so no line but the first reads "0.0" and no two
// neighbours read the same frequency.
TEST(FftChartPointLabel, EveryLineReadsItsOwnFrequencyOnEverySpan) {
  platform::uitest::TestApp();
  struct Case {
    int span, lines, decimals;
  };
  const Case cases[] = {{20000, 6400, 1}, {20000, 400, 1}, {1000, 6400, 1}, {500, 6400, 2},
                        {200, 6400, 2},   {100, 400, 1},   {100, 1600, 2},  {100, 6400, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.span << " Hz over " << k.lines << " lines");
    const double hz = double(k.span) / k.lines;
    CFftChart chart;
    chart.SetData({}, k.lines + 1, hz);
    for (int line : {0, 1, 2, 3, 320, k.lines - 1, k.lines}) {
      // line x span / lines at the decimals, a half away from zero, in integers.
      long long scale = 1;
      for (int d = 0; d < k.decimals; ++d) scale *= 10;
      const long long n = (2LL * line * k.span * scale + k.lines) / (2LL * k.lines);
      char expected[32];
      std::snprintf(expected, sizeof expected, "%lld.%0*lld", n / scale, k.decimals, n % scale);
      EXPECT_EQ(chart.PointLabel(line).toStdString(), expected) << "line " << line;
    }
    for (int line = 0; line < 100; ++line) EXPECT_NE(chart.PointLabel(line).toStdString(), chart.PointLabel(line + 1).toStdString()) << "line " << line;
  }
}

// A text whose character the list's fixed-pitch font lacks is printed from another font, in
// its cell as the others are: the first column flush left, the others flush right.
TEST(FftPrintTable, TextWithACharacterTheFixedFontLacksStandsInItsColumn) {
  platform::uitest::TestApp();
  CFftChart chart;
  chart.resize(800, 600);
  chart.SetData({{"Overall", Qt::blue, std::vector<float>(64, 50.0f)}}, 64, 3.125);
  // U+1E9E, the capital sharp s, is in the sans-serif font only.
  const QString sharp = QString::fromUtf8("GRO\u1E9EE");
  chart.SetPrintTable({"Name", "Level (dB)"}, {{sharp, "61.5"}, {"Overall", "7.25"}});
  QTemporaryDir dir;
  const QString pdf = dir.filePath("list.pdf");
  ASSERT_TRUE(platform::PrintDriver::PrintToPdf(chart, pdf));
  std::map<QString, PdfWord> at;
  for (const PdfWord& w : PdfWords(pdf)) at.emplace(w.text, w);
  for (const char* text : {"Name", "Level", "(dB)", "61.5", "7.25", "Overall"}) ASSERT_EQ(at.count(text), 1u) << text;
  ASSERT_EQ(at.count(sharp), 1u);
  EXPECT_NEAR(at.at(sharp).xMin, at.at("Name").xMin, 0.02);
  EXPECT_NEAR(at.at("Overall").xMin, at.at("Name").xMin, 0.02);
  EXPECT_NEAR(at.at("61.5").xMax, at.at("(dB)").xMax, 0.02);
  EXPECT_NEAR(at.at("7.25").xMax, at.at("(dB)").xMax, 0.02);
  EXPECT_LT(at.at("Name").yMax, at.at(sharp).yMin);
  EXPECT_LT(at.at(sharp).yMax, at.at("Overall").yMin);
}

// A tone list longer than half a page goes on over pages of its own: every tone printed once
// and in order, each page under the list's heading, the graph on the first page only.
TEST(FftPrintTable, AListLongerThanHalfAPageGoesOnToPagesOfItsOwn) {
  platform::uitest::TestApp();
  for (const int tones : {3, 150, 400}) {
    SCOPED_TRACE(tones);
    CFftChart chart;
    chart.resize(800, 600);
    chart.SetData({{"Overall", Qt::blue, std::vector<float>(64, 50.0f)}}, 64, 3.125);
    std::vector<QStringList> rows;
    for (int i = 1; i <= tones; ++i) rows.push_back({QString("Tone%1").arg(i), QString("%1.5").arg(40 + i % 50)});
    chart.SetPrintTable({"Name", "Level"}, rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    ASSERT_TRUE(platform::PrintDriver::PrintToPdf(chart, pdf));
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f', Qt::SkipEmptyParts);
    QStringList printed;
    for (int p = 0; p < pages.size(); ++p) {
      EXPECT_TRUE(pages[p].contains(QRegularExpression("\\bName\\s+Level\\b"))) << "heading on page " << p + 1;
      EXPECT_EQ(pages[p].contains("Frequency"), p == 0) << "the graph's axis on page " << p + 1;
      for (const QRegularExpressionMatch& m : QRegularExpression("\\b(Tone\\d+)\\b").globalMatch(pages[p])) printed << m.captured(1);
    }
    QStringList expected;
    for (int i = 1; i <= tones; ++i) expected << QString("Tone%1").arg(i);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(pages.size() > 1, tones > 3);
  }
}

// With many spectra shown, moving the mouse over the graph changes only the cursor and the
// read-out: the window keeps its picture of the curves and draws them again only when they, the
// axes or its size change. What it shows is what drawing the whole graph gives.
TEST(FftChartPicture, CursorAndReadoutRedrawNoCurvesAndTheWindowShowsTheWholeGraph) {
  platform::uitest::TestApp();
  CFftChart chart;
  chart.resize(700, 450);
  std::vector<CFftChart::Series> series;
  for (int k = 0; k < 3; ++k) {
    std::vector<float> v(401);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(40 + 10 * k + (i * 7 + k) % 13);
    series.push_back({QString("Spectrum %1").arg(k), QColor::fromHsv(k * 100, 200, 200), v});
  }
  chart.SetData(series, 401, 2.5);
  chart.show();
  auto shown = [&] {
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    chart.render(&image);
    return image;
  };
  auto whole = [&] {
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    chart.Draw(p, chart.rect());
    return image;
  };
  shown();
  const int first = chart.CurvesDrawn();
  EXPECT_GE(first, 1);
  for (int line = 10; line < 400; line += 40) {
    chart.SetCursorLine(line);
    chart.SetTable({{QStringList{"Line", QString::number(line)}, Qt::black, false}});
    EXPECT_EQ(shown(), whole()) << "cursor at " << line;
  }
  EXPECT_EQ(chart.CurvesDrawn(), first);
  chart.ZoomTo(100, 200);
  EXPECT_EQ(shown(), whole());
  EXPECT_EQ(chart.CurvesDrawn(), first + 1);
  chart.SetYRange(std::make_pair(30.0, 90.0));
  chart.resize(640, 400);
  EXPECT_EQ(shown(), whole());
  EXPECT_EQ(chart.CurvesDrawn(), first + 2);
  chart.SetData(series, 401, 2.5);
  shown();
  EXPECT_EQ(chart.CurvesDrawn(), first + 3);
}

// Of sizes largest first, the tone list takes the first whose width fits, the smallest when
// none does, whatever the widths grow like and however loose the cheap lower bound is.
TEST(FftPrintTableSize, FirstSizeThatFitsAsAPlainScanFindsIt) {
  std::vector<int> sizes;
  for (int px = 237; px >= 4; px = std::min(px - 1, px * 19 / 20)) sizes.push_back(px);
  struct Growth {
    const char* name;
    std::function<int(int)> width;
  };
  const std::vector<Growth> growths{
      {"proportional", [](int px) { return px * 70; }},
      {"faster", [](int px) { return px * px / 2 + 300; }},
      {"slower", [](int px) { return int(900 * std::sqrt(double(px))); }},
      {"in steps", [](int px) { return (px / 6) * 400 + 100; }},
  };
  const std::vector<std::pair<const char*, std::function<int(int)>>> bounds{
      {"exact", [](int w) { return w; }}, {"none", [](int) { return 0; }}, {"half", [](int w) { return w / 2; }},
      {"one short", [](int w) { return w - 1; }}};
  for (const Growth& g : growths)
    for (const auto& [boundName, bound] : bounds)
      for (int width : {1, 500, 2000, 4000, 9000, 15000, g.width(sizes[0]), g.width(sizes[0]) - 1, g.width(sizes[20]),
                        g.width(sizes.back()), 10000000}) {
        size_t expected = sizes.size() - 1;
        for (size_t i = 0; i < sizes.size(); ++i)
          if (g.width(sizes[i]) <= width) {
            expected = i;
            break;
          }
        const size_t got = FirstFittingSize(sizes, width, [&, w = g.width](size_t i) { return w(sizes[i]); },
                                            [&, w = g.width, b = bound](size_t i) { return b(w(sizes[i])); });
        EXPECT_EQ(got, expected) << g.name << ", bound " << boundName << ", width " << width;
      }
  EXPECT_EQ(FirstFittingSize({7}, 10, [](size_t) { return 50; }, [](size_t) { return 0; }), 0u);
}

}  // namespace

namespace {

TEST(FftGraphOpening, ARecordShownInAWindowOfItsDocumentIsBroughtForward) {
  platform::uitest::TestApp();
  platform::uitest::TempXdg xdg;
  auto first = FftRecord(false), second = FftRecord(true);
  platform::Document doc;
  doc.SetTitle("survey.norvdl");
  shell::CFFTGraphFrame* a = shell::OpenFftGraph(doc, first.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->windowTitle(), "survey.norvdl - FFT Graph");
  EXPECT_EQ(shell::OpenFftGraph(doc, first.get()), a);
  shell::CFFTGraphFrame* b = shell::OpenFftGraph(doc, second.get());
  EXPECT_NE(b, a);
  // Save As renames the document: every graph's caption follows.
  doc.SetPathName(xdg.Path("renamed.norvdl"));
  EXPECT_EQ(a->windowTitle(), "renamed.norvdl - FFT Graph");
  EXPECT_EQ(b->windowTitle(), "renamed.norvdl - FFT Graph");
  EXPECT_EQ(doc.Views().size(), 2u);
  delete a;
  delete b;
  EXPECT_TRUE(doc.Views().empty());
}

// The graph opened from a record window goes with that window; the document's other windows
// and another document's graph stay.
TEST(FftGraphOpening, ClosingTheRecordWindowClosesItsDocumentsGraphsOnly) {
  platform::uitest::TestApp();
  platform::uitest::TempXdg xdg;
  CCorvaneApp app;
  InstallRecordDocument(app);
  CCorvaneDoc doc;
  auto record = FftRecord(false);
  record->recordNumber = 1;
  doc.Records().AddRecord(record.release());
  auto* report = dynamic_cast<CChildFrame*>(app.m_makeFrame(0, doc));
  ASSERT_NE(report, nullptr);
  doc.AddView(report);
  report->show();
  report->View()->SelectRecord(1);
  ASSERT_TRUE(report->Commands().Trigger(CCorvaneView::ID_FFT_GRAPH));
  ASSERT_EQ(doc.Views().size(), 2u);
  QPointer<QWidget> graph = doc.Views()[1];
  ASSERT_TRUE(dynamic_cast<CFFTGraphFrame*>(graph.data()));

  QPointer<QWidget> plain = new QWidget;
  doc.AddView(plain);
  plain->show();
  platform::Document other;
  auto otherRecord = FftRecord(true);
  QPointer<QWidget> theirs = OpenFftGraph(other, otherRecord.get());

  report->close();
  // The report window goes first; the graphs it closes go in the next pass.
  for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(graph.isNull());
  ASSERT_FALSE(plain.isNull());
  EXPECT_TRUE(plain->isVisible());
  ASSERT_FALSE(theirs.isNull());
  EXPECT_TRUE(theirs->isVisible());
  delete plain;
  delete theirs;
}

// Under a German user's locale (the program sets the C locale to the user's at start) every
// number of the window reads with the decimal comma, as the record's other windows show it:
// the cursor read-out, the measurement grid, the tone read-out and grid, and on paper the tone
// list and the axis labels.
TEST_F(TonalityFixture, UnderAGermanLocaleEveryNumberCarriesTheDecimalComma) {
  // The process's C locale for the test, the caller's again afterwards.
  struct ScopedLocale {
    std::string saved = std::setlocale(LC_ALL, nullptr);
    bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ~ScopedLocale() { std::setlocale(LC_ALL, saved.c_str()); }
  } german;
  if (!german.ok) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  auto comma = [](double v, int decimals) { return QString::number(v, 'f', decimals).replace('.', ','); };
  Open(false);
  CFftChart* chart = view->Graph();
  // Line 320 at 3.125 Hz a line; the average's 70 dB and the maximum's 3 dB more.
  view->OnCursorMoved(320);
  EXPECT_EQ(TableColumn(*chart, 2), (QStringList{comma(320 * 3.125, 1) + " Hz", comma(73, 1), comma(70, 1)}));
  // 120 s, 10 lg 10^6 and 10 lg 10^6.5 dB, 2 s of overload.
  EXPECT_EQ(GridRow(frame->GridBar()->Grid(), 1), (QStringList{"Overall", "2023/11/14 22:13:20", comma(120, 1), "42",
                                                                comma(60, 1), comma(65, 1), "3", comma(2, 1)}));

  Enter();
  view->OnClickLine(320);
  const QStringList rows = TableColumn(*chart, 1);
  ASSERT_GE(rows.size(), 6);
  EXPECT_EQ(rows[3], "Tone : " + comma(1000, 1) + " Hz");
  EXPECT_EQ(rows[5], "Lpn  :   56,4 dB");
  // The reference tone: its levels, its critical band around 1 kHz and the bandwidth ratios.
  const QStringList tone{comma(1000, 1), "70,4", "56,4", "16,8", "6,0", comma(900, 1) + " - " + comma(1100, 1),
                         comma(200, 1), "1,56", "2,34"};
  EXPECT_EQ(GridRow(frame->GridBar()->Grid(), 2).mid(1, 9), tone);

  // Printed zoomed in on 12 to 13 kHz: the axis is marked every 200 Hz (every 100 Hz would run
  // the labels into one another on the page).
  chart->ZoomTo(int(12000 / 3.125), int(13000 / 3.125));
  QTemporaryDir dir;
  const QString pdf = dir.filePath("german.pdf");
  ASSERT_TRUE(view->PrintToPdf(pdf));
  QStringList words;
  for (const PdfWord& w : PdfWords(pdf)) words << w.text;
  for (const QString& text : {comma(1000, 1), QString("70,4"), QString("1,56"), comma(12.2, 1) + "k", comma(12.6, 1) + "k"})
    EXPECT_TRUE(words.contains(text)) << text.toStdString() << " in " << words.join(' ').toStdString();
  const QRegularExpression point(R"(\d\.\d)");
  for (const QString& w : words) EXPECT_FALSE(point.match(w).hasMatch()) << w.toStdString();
}

// The level range of Graph Properties shows and reads the window's decimal symbol (the C
// locale the program set at start), not the one Qt took from the environment: "45,5" typed by
// a French user is 45.5 dB, "45.5" typed by a Swiss one too.
TEST_F(TonalityFixture, GraphPropertiesReadTheLevelRangeInTheUsersDecimalSymbol) {
  const struct {
    const char* locale;
    QString point;
  } locales[] = {{"fr_FR.UTF-8", ","}, {"de_CH.UTF-8", "."}, {"de_DE.UTF-8", ","}, {"en_IN", "."}};
  Open(false);
  CFftChart* chart = view->Graph();
  for (const auto& l : locales) {
    SCOPED_TRACE(l.locale);
    platform::uitest::ScopedLocale locale(l.locale);
    if (!locale.ok()) {
      ADD_FAILURE() << l.locale << " is not generated (tools/install-deps --test)";
      continue;
    }
    chart->SetYRange(std::make_pair(20.4, 90.0));
    QStringList shown;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      const QList<QDoubleSpinBox*> spins = dlg->findChildren<QDoubleSpinBox*>();
      ASSERT_EQ(spins.size(), 2);
      const char* typed[] = {"45.5", "95.5"};
      for (int i = 0; i < 2; ++i) {
        shown << spins[i]->text();
        auto* line = spins[i]->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, QString(typed[i]).replace(".", l.point));
      }
      dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    frame->Commands().Trigger(CFFTGraphView::ID_GRAPH_PROPERTIES);
    EXPECT_EQ(shown, (QStringList{"20" + l.point + "4 dB", "90" + l.point + "0 dB"}));
    EXPECT_EQ(chart->YRange(), std::make_pair(45.5, 95.5));
  }
}

}  // namespace
