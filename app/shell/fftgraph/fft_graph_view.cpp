/*
 * Drives the FFT graph window: it keeps the tree of spectra, turns the checked items into data
 * sets and shows them in the chart, its table and the grid below. Building the tree links items to
 * measures and, in tonality mode, analyses them; RefreshGraph then collects the data sets and
 * reloads grid and chart. Code that changes checks or the mode must clear m_bDataSetsFresh, or the
 * old sets are drawn again. Chart signals and tree events come back here, and m_bTonalityMode and
 * m_bCursorFlag decide what a click, key or mouse move does. The bars and the record have to be
 * set before the tree is built.
 */
#include "shell/fftgraph/fft_graph_view.h"

#include <algorithm>
#include <cmath>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QResizeEvent>

#include "controls/hv_tree_ctrl.h"
#include "platform/text.h"
#include "platform/ui/print_driver.h"
#include "platform/ui/qt_text.h"
#include "records/measures/fft_measure_values.h"
#include "records/measures/measure_fft.h"
#include "records/record/norv_record.h"
#include "records/tonality/tone_1996_2.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_tonality_dlg.h"

namespace shell {
namespace {

using controls::CHVTreeCtrl;

// Red is the low byte here too: the first is a dark yellow (139, 139, 0), the second a dark red
// (139, 0, 0).
constexpr uint32_t kQualityWeightOnly = 0xFF008B8B, kQualityBandwidth = 0xFF00008B;
const QString kDashes = "----------------";
// As wide as a blank read-out line with the space LoadTonalityData adds to it (15 + 1).
const QString kBlank16 = QString(16, ' ');

// The fill value -9999 fails, and so does any level down to about -99.94; CursorReadout shows
// dashes for both.
bool HasValue(float v) { return v > kFftNoValue + 1.0f && v > -99.94f + 1e-4f; }

// Whether an analysis with these settings stores anything the measure does not keep already.
bool SettingsDiffer(const CMeasureFft& m, int standard, float seek, float range) {
  // The floats are compared exactly, so any difference counts as a change. Callers must ask before
  // they run the analysis, which overwrites the stored settings.
  return m.GetTonalityStandard() != standard || m.GetToneSeekDelta() != seek || m.GetRegressionRange() != range;
}

}  // namespace

// The chart is a child widget, so Qt deletes it with the view. It sits in no layout; resizeEvent
// gives it its size.
CFFTGraphView::CFFTGraphView(QWidget* parent) : QWidget(parent), m_graph(new CFftChart(this)) {
  m_graph->setObjectName("fftGraph");
  connect(m_graph, &CFftChart::mouseMovedToLine, this, [this](int line) { OnCursorMoved(line); });
  connect(m_graph, &CFftChart::clickedLine, this, [this](int line) { OnClickLine(line); });
  connect(m_graph, &CFftChart::clickedTableRow, this, [this](int row) { OnClickTableRow(row); });
  connect(m_graph, &CFftChart::keyPressed, this, [this](int key) { OnKey(key); });
  // Held as a function so that the question can be answered without the dialog. It returns false
  // on Cancel and leaves the values as they came in; OnToggleTonality relies on both.
  m_runTonalityDialog = [this](FftTonalityValues& v) {
    CFftTonalityDlg dlg(m_pRecord, this);
    dlg.m_nStandard = v.standard;
    dlg.m_fToneSeekDelta = v.toneSeekDelta;
    dlg.m_fRegressionRange = v.regressionRange;
    if (dlg.DoModal() != QDialog::Accepted) return false;
    v = {dlg.m_nStandard, dlg.m_fToneSeekDelta, dlg.m_fRegressionRange};
    return true;
  };
}

CFFTGraphView::~CFFTGraphView() {
  // The tree may outlive the view inside its bar: it must not report to a view that is gone.
  if (m_pBar && m_pBar->Tree()->NotifyWindow() == this) m_pBar->Tree()->SetNotifyWindow(nullptr);
}

void CFFTGraphView::SetRecord(CNorvRecord* record) {
  m_pRecord = record;
  if (!record) return;
  // Settings the bar's fields would refuse (a damaged archive) leave the defaults in place.
  const CMeasureFft& fft = record->fft;
  // Either value out of range rejects the standard as well: a seek of 3 with a range of 0 leaves
  // all three at their defaults. A NaN fails the comparisons and is rejected too.
  if (fft.GetToneSeekDelta() >= 1.0f && fft.GetToneSeekDelta() <= 5.0f && fft.GetRegressionRange() >= 0.5f &&
      fft.GetRegressionRange() <= 2.0f) {
    m_nTonalityStandard = fft.GetTonalityStandard();
    m_fToneSeekDelta = fft.GetToneSeekDelta();
    m_fRegressionRange = fft.GetRegressionRange();
  }
  // Comes last so that the bar reloads after the settings have been taken over. SetBars does the
  // same, so the record and the bars can be set in either order.
  if (m_pBar) m_pBar->ReloadParameters();
}

void CFFTGraphView::SetBars(CFFTDialogBar* bar, FFTGridDialogBar* grid) {
  m_pBar = bar;
  m_pGridBar = grid;
  if (m_pBar) {
    // The bar is given its view before ReloadParameters asks it to show the settings.
    m_pBar->SetView(this);
    m_pBar->Tree()->SetNotifyWindow(this);
    m_pBar->ReloadParameters();
  }
}

void CFFTGraphView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_graph->setGeometry(0, 0, event->size().width(), event->size().height());
}

// Headings such as "Overall" have no entry and give null, which is how the other methods tell them
// from spectra. The pointer holds until m_items is cleared.
const FftTreeItem* CFFTGraphView::ItemData(QTreeWidgetItem* item) const {
  auto it = m_items.find(item);
  return it == m_items.end() ? nullptr : &it->second;
}

// Uses m_pBar without a test, so the caller must have made sure that there is a bar.
QTreeWidgetItem* CFFTGraphView::AddSpectrumItem(QTreeWidgetItem* parent, const QString& text, const FftTreeItem& data) {
  QTreeWidgetItem* item = m_pBar->Tree()->InsertItem(text, parent);
  m_items[item] = data;
  return item;
}

// ---- Tree and data sets ----

void CFFTGraphView::BuildDataSetTree() {
  if (!m_pBar || !m_pRecord) return;
  CHVTreeCtrl* tree = m_pBar->Tree();
  // The map is keyed by item pointers, which tree->clear() makes invalid; the map and the two kept
  // items are therefore reset along with the tree.
  m_items.clear();
  tree->clear();
  m_overallItem = m_measurementsItem = nullptr;
  // Gathers the changes of every measure so that recordChanged is called once at the end, and not
  // at all when the stored settings were already the same.
  bool changed = false;

  // The colour is passed by reference and runs on from measure to measure. In tonality mode the
  // average and the "Tonality" item below it share one colour; otherwise average and maximum take
  // one each.
  auto addSpectra = [&](QTreeWidgetItem* parent, int measurement, CMeasureFft* measure, int& colour, bool check) {
    QTreeWidgetItem* avg = AddSpectrumItem(parent, FftAverageName(*m_pRecord), {false, measurement, kFftAverage, colour, measure});
    CHVTreeCtrl::SetCheck(avg, check);
    if (m_bTonalityMode) {
      FftTreeItem data{true, measurement, kFftTonality, colour, measure};
      QTreeWidgetItem* tone = AddSpectrumItem(avg, "Tonality", data);
      if (measure) {
        // The comparison has to come before the analysis, which stores the new settings in the
        // measure and would make them equal.
        changed = changed || SettingsDiffer(*measure, m_nTonalityStandard, m_fToneSeekDelta, m_fRegressionRange);
        AnalyseFftMeasure(*measure, m_nTonalityStandard, m_fToneSeekDelta, m_fRegressionRange);
      }
      CHVTreeCtrl::SetCheck(tone, check);
      avg->setExpanded(true);
      ++colour;
    } else {
      ++colour;
      QTreeWidgetItem* max = AddSpectrumItem(parent, FftMaximumName(*m_pRecord), {false, measurement, kFftMaximum, colour, measure});
      CHVTreeCtrl::SetCheck(max, check);
      ++colour;
    }
  };

  m_overallItem = tree->InsertItem("Overall");
  CHVTreeCtrl::SetCheck(m_overallItem, true);
  int colour = 0;
  addSpectra(m_overallItem, 0, &m_pRecord->fft, colour, true);
  // Without tonality, measurement 1 gets colours 2 and 3 and measurement 2 gets 4 and 5. In
  // tonality mode they get 2 and 3, and colour 1 stays unused.
  colour = 2;  // the record's own average and maximum keep the first two colours
  const int history = FftHistoryCount(*m_pRecord);
  if (history > 0) {
    m_measurementsItem = tree->InsertItem("Measurements");
    // The history starts unchecked outside tonality mode, so the graph opens with the record's own
    // curves; in tonality mode its items start checked.
    CHVTreeCtrl::SetCheck(m_measurementsItem, m_bTonalityMode);
    for (int n = 1; n <= history; ++n) {
      CMeasureFft* m = FftMeasureOf(*m_pRecord, n);
      if (!m) continue;  // an empty entry keeps its number
      QTreeWidgetItem* group = tree->InsertItem(QString::asprintf("Measurement %d", n), m_measurementsItem);
      CHVTreeCtrl::SetCheck(group, m_bTonalityMode);
      addSpectra(group, n, m, colour, m_bTonalityMode);
      group->setExpanded(m_bTonalityMode);
    }
    m_measurementsItem->setExpanded(m_bTonalityMode);
  }
  m_overallItem->setExpanded(true);
  m_bDataSetsFresh = false;
  if (changed && recordChanged) recordChanged();
}

// Does nothing while the sets are fresh, so repeated refreshes do not copy the spectra again.
void CFFTGraphView::CollectDataSets() {
  if (m_bDataSetsFresh || !m_pRecord) return;
  m_nLineCount = FftLineCount(*m_pRecord);
  std::vector<FftTreeItem> front, back;
  if (m_pBar) {
    CHVTreeCtrl* tree = m_pBar->Tree();
    for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i)) {
      const FftTreeItem* data = ItemData(i);
      // Only the item's own check counts here; a checked spectrum below an unchecked heading is
      // still taken.
      if (!data || !data->measure || !CHVTreeCtrl::GetCheck(i)) continue;
      // Each item goes to the front; in tonality mode analysed items follow in tree order.
      if (m_bTonalityMode && data->analysed) back.push_back(*data);
      else front.insert(front.begin(), *data);
    }
  }
  // Counts the checked items, not the data sets: in tonality mode BuildFftDataSets drops the
  // average of a measure with an engine, so this can exceed the size of m_dataSets.
  m_nCheckedCount = int(front.size() + back.size());
  front.insert(front.end(), back.begin(), back.end());
  // Outside tonality mode the list is in reverse tree order, since each item was put at the front:
  // A, B, C in the tree become C, B, A here.
  m_dataSets = BuildFftDataSets(*m_pRecord, front, m_bTonalityMode);
  m_bDataSetsFresh = true;
}

// The data sets come first because grid and chart both read them. SetUpGraph takes the cursor
// away, so it must run before the loading step, which may put it back.
void CFFTGraphView::RefreshGraph() {
  if (!m_pRecord) return;
  CollectDataSets();
  if (m_bTonalityMode) FillToneGrid();
  else FillGrid();
  SetUpGraph();
  if (m_bTonalityMode) LoadTonalityData();
  else LoadData();
  m_graph->update();
  // LoadData leaves dashes in the value column, so the read-out has to follow it. In tonality mode
  // the table has another layout and CursorReadout would return at once.
  if (!m_bTonalityMode) CursorReadout(m_bCursorFlag ? m_hoverLine : std::nullopt);
}

void CFFTGraphView::SetUpGraph() {
  const QString start = FftTimeText(*m_pRecord, m_pRecord->StartTime());
  const QString end = FftTimeText(*m_pRecord, m_pRecord->StopTime());
  m_graph->SetTitle(start + " - " + end);
  // A refresh drops the user's zoom. SetAllChecks loads the data without this step and does not
  // reset it.
  m_graph->UndoZoom();
  m_graph->SetCursorLine(std::nullopt);
}

void CFFTGraphView::LoadData() {
  std::vector<CFftChart::Series> series;
  for (const FftDataSet& set : m_dataSets)
    series.push_back({set.name, FftColour(set.colour), set.values, false, set.overallAverage == 1});
  m_graph->SetData(std::move(series), m_nLineCount, FftHzPerLine(*m_pRecord));
  std::vector<CFftChart::TableRow> rows;
  // Row 0 shows the frequency and row i + 1 belongs to m_dataSets[i]; CursorReadout depends on
  // this order. With nothing checked the table is empty.
  if (m_nCheckedCount > 0) {
    // The first row reads out the cursor's frequency: named, so that it is not taken for a data set.
    rows.push_back({{"", "Frequency", "---"}, Qt::black, false});
    for (const FftDataSet& set : m_dataSets) rows.push_back({{QString::fromUtf8("\u25A0"), set.name, "---"}, FftColour(set.colour), false});
  }
  m_graph->SetTable(std::move(rows));
  if (!m_bCursorFlag && m_fFloatingCursor >= 1.0) m_graph->SetCursorLine(int(m_fFloatingCursor) - 1);
}

void CFFTGraphView::CursorReadout(std::optional<int> line) {
  if (m_bTonalityMode || m_nCheckedCount == 0 || !m_pRecord) return;
  if (!m_bCursorFlag) {
    const int x = int(m_fFloatingCursor);
    line = x > 0 ? std::optional<int>(x - 1) : std::optional<int>(x);
  }
  // Tested before the line is used as an index. The mouse may be off the curve, or the stored
  // position may lie past the lines of the present data.
  const bool valid = line && *line >= 0 && *line < m_nLineCount;
  std::vector<CFftChart::TableRow> rows = m_graph->Table();
  if (rows.empty()) return;
  rows[0].cells[2] = valid ? m_graph->PointLabel(*line) + " Hz" : QStringLiteral("---");
  // Stops at the shorter of data sets and table rows, so a table that does not match the sets is
  // not overrun.
  for (size_t s = 0; s < m_dataSets.size() && s + 1 < rows.size(); ++s) {
    const std::vector<float>& v = m_dataSets[s].values;
    const bool has = valid && size_t(*line) < v.size() && HasValue(v[size_t(*line)]);
    // printf in the C locale the program set: the user's decimal symbol, as in the frequency row.
    rows[s + 1].cells[2] =
        has ? QString::fromStdU16String(FormatFixed(v[size_t(*line)], 1)) : QStringLiteral("---");
  }
  m_graph->SetTable(std::move(rows));
}

// ---- Tonality ----

const FftDataSet* CFFTGraphView::CurrentToneSet() const {
  // The index can point past the end once fewer items are checked; callers get null then and must
  // test for it. The pointer is valid until CollectDataSets replaces the sets.
  if (m_nCurrentToneDataSet < 0 || m_nCurrentToneDataSet >= int(m_dataSets.size())) return nullptr;
  return &m_dataSets[size_t(m_nCurrentToneDataSet)];
}

// The table holds a heading, the n data-set names, a dashed row, eight blank read-out rows and two
// quality rows, n + 12 in all. ToneReadout finds its rows by this layout, so both must change
// together.
void CFFTGraphView::LoadTonalityData() {
  const FftDataSet* set = CurrentToneSet();
  const int n = int(m_dataSets.size());
  std::vector<CFftChart::TableRow> rows;
  rows.push_back({{"", n > 1 ? "Data Sets" : "Data Set"}, Qt::black, false});
  for (int i = 0; i < n; ++i)
    rows.push_back({{QString::fromUtf8("\u25A0"), m_dataSets[size_t(i)].name}, FftColour(m_dataSets[size_t(i)].colour),
                    i == m_nCurrentToneDataSet});
  rows.push_back({{"", kDashes}, Qt::black, false});
  for (const QString& blank : FftBlankToneReadout()) rows.push_back({{"", blank + " "}, Qt::black, false});
  rows.push_back({{"", kBlank16}, Qt::black, false});
  rows.push_back({{"", kBlank16}, Qt::black, false});
  m_graph->SetTable(std::move(rows));

  CTone1996_2* engine = set && set->source ? set->source->GetTonality() : nullptr;
  // Without a set or an engine the chart is emptied, but the table stays, so another data set can
  // still be chosen by its name.
  if (!set || !engine || set->values.empty()) {
    m_graph->SetData({}, m_nLineCount, FftHzPerLine(*m_pRecord));
    m_graph->SetCursorLine(std::nullopt);
    return;
  }
  std::vector<CFftChart::Series> series;
  const QColor colour = FftColour(set->colour);
  series.push_back({set->name, colour, set->values, false, true});
  for (int t = 0; t < int(set->tones.size()); ++t) {
    const ToneCurve* first = engine->GetCriticalBandCurve(t);
    const ToneCurve* second = engine->GetRegressionCurve(t);
    // A tone without a curve still adds an empty series. The critical band is drawn in the data
    // set's colour and the regression in black.
    series.push_back({"", colour, first ? *first : std::vector<float>(), false, false});
    series.push_back({"", Qt::black, second ? *second : std::vector<float>(), false, false});
  }
  m_markerCurve = engine->GetAllToneMarkers();
  series.push_back({"", colour, m_markerCurve, true, false});
  m_graph->SetData(std::move(series), m_nLineCount, FftHzPerLine(*m_pRecord));
  m_nToneCursor = set->tones.empty() ? 0 : set->tones.front().peakLine;
  m_graph->SetCursorLine(m_nToneCursor);
}

// Reads out the tone nearest to m_nToneCursor and moves the cursor onto it, so after a click the
// cursor ends on a tone even when the click missed it.
void CFFTGraphView::ToneReadout() {
  const FftDataSet* set = CurrentToneSet();
  if (!set || !set->source || !set->source->GetTonality() || set->values.empty()) return;
  const int found = FindFftTone(set->tones, m_nToneCursor);
  if (found < 0) return;
  const ToneEntry& tone = set->tones[size_t(found)];
  if (tone.peakLine != m_nToneCursor) {
    m_nToneCursor = tone.peakLine;
    m_graph->SetCursorLine(m_nToneCursor);
  }
  std::vector<CFftChart::TableRow> rows = m_graph->Table();
  // Skips the heading, the names and the dashed row: with three data sets the read-out starts at
  // row 5 and the quality rows are 13 and 14. The size test below returns if the table is not laid
  // out this way.
  const size_t first = m_dataSets.size() + 2;
  if (rows.size() < first + 10) return;
  const QStringList lines = FftToneReadout(*set, tone);
  for (int i = 0; i < 8; ++i) rows[first + size_t(i)] = {{"", lines[i]}, Qt::black, false};
  const FftQuality q = FftToneQuality(*m_pRecord, *set, tone);
  // Both quality rows are written either way, so flags from the tone shown before do not remain.
  if (q.text.isEmpty()) {
    rows[first + 8] = {{"", kBlank16}, Qt::black, false};
    rows[first + 9] = {{"", kBlank16}, Qt::black, false};
  } else {
    rows[first + 8] = {{"", kDashes}, Qt::black, false};
    rows[first + 9] = {{"", q.text}, FftColour(q.bandwidthOrRegression ? kQualityBandwidth : kQualityWeightOnly), false};
  }
  m_graph->SetTable(std::move(rows));
}

// Runs the engines again with the view's seek and range but keeps each measure's standard. It does
// not touch m_dataSets, which hold copied tones, nor does it draw.
void CFFTGraphView::RecomputeTonality() {
  bool changed = false;
  for (auto& [item, data] : m_items)
    if (data.analysed && data.measure && data.measure->GetTonality()) {
      // The measure's own standard is passed in, so a change of the two parameters is all that can
      // mark the record as changed.
      changed = changed || SettingsDiffer(*data.measure, data.measure->GetTonalityStandard(), m_fToneSeekDelta,
                                          m_fRegressionRange);
      RerunFftAnalysis(*data.measure, m_fToneSeekDelta, m_fRegressionRange);
    }
  if (changed && recordChanged) recordChanged();
}

void CFFTGraphView::OnToggleTonality() {
  const bool was = m_bTonalityMode;
  m_bTonalityMode = !m_bTonalityMode;
  if (m_bTonalityMode) {
    FftTonalityValues v{m_nTonalityStandard, m_fToneSeekDelta, m_fRegressionRange};
    // Cancel, or no dialog function, puts the mode back and the test below returns before anything
    // is rebuilt. Leaving the mode asks nothing.
    if (m_runTonalityDialog && m_runTonalityDialog(v)) {
      m_nTonalityStandard = v.standard;
      m_fToneSeekDelta = v.toneSeekDelta;
      m_fRegressionRange = v.regressionRange;
      // Queued, so the bar reloads after the current event has been handled. The bar is also the
      // context object, and Qt drops the call if it is destroyed before then.
      if (m_pBar) QMetaObject::invokeMethod(m_pBar, [bar = m_pBar] { bar->ReloadParameters(); }, Qt::QueuedConnection);
    } else {
      m_bTonalityMode = was;
    }
  }
  if (m_bTonalityMode == was) return;
  // The new mode produces other data sets, so the old index would select an arbitrary one. The
  // tree is built before the refresh because building it runs the analysis and decides what is
  // checked.
  m_nCurrentToneDataSet = 0;
  BuildDataSetTree();
  m_bDataSetsFresh = false;
  RefreshGraph();
  if (m_pBar) {
    const bool show = m_bTonalityMode;
    QMetaObject::invokeMethod(m_pBar, [bar = m_pBar, show] { bar->ShowTonalityFields(show); }, Qt::QueuedConnection);
  }
}

// ---- Graph notifications ----

void CFFTGraphView::OnCursorMoved(int line) {
  // Kept in both modes, so that the next CursorReadout has the mouse position at hand. A negative
  // line means that there is none.
  m_hoverLine = line >= 0 ? std::optional<int>(line) : std::nullopt;
  if (m_bTonalityMode) {
    // Moving the mouse does not move the tone cursor; it refreshes the read-out for the tone
    // already selected.
    ToneReadout();
    return;
  }
  if (m_bCursorFlag && m_nCheckedCount > 0) CursorReadout(m_hoverLine);
}

void CFFTGraphView::OnClickLine(int line) {
  if (m_bTonalityMode) {
    // The cursor goes to the clicked line first and ToneReadout then moves it to the nearest tone;
    // without tones it stays where it was clicked.
    m_nToneCursor = line;
    m_graph->SetCursorLine(line);
    ToneReadout();
    return;
  }
  // While the read-out follows the mouse a click places nothing.
  if (m_bCursorFlag) return;
  m_fFloatingCursor = line + 1;
  m_graph->SetCursorLine(line);
  CursorReadout(std::nullopt);
}

void CFFTGraphView::OnClickTableRow(int row) {
  if (!m_bTonalityMode) return;
  const std::vector<CFftChart::TableRow>& rows = m_graph->Table();
  // The text is copied because LoadTonalityData replaces the table that rows refers to.
  const QString text = row >= 0 && row < int(rows.size()) && rows[size_t(row)].cells.size() > 1 ? rows[size_t(row)].cells[1] : QString();
  // The data set is looked up by name, ignoring case. A click on the heading or a read-out row
  // matches none and selects the first data set.
  m_nCurrentToneDataSet = 0;
  for (int i = 0; i < int(m_dataSets.size()); ++i)
    if (m_dataSets[size_t(i)].name.compare(text, Qt::CaseInsensitive) == 0) {
      m_nCurrentToneDataSet = i;
      break;
    }
  FillToneGrid();
  LoadTonalityData();
  m_graph->update();
}

void CFFTGraphView::OnKey(int key) {
  if (m_bTonalityMode) {
    const FftDataSet* set = CurrentToneSet();
    if (!set || !set->source || !set->source->GetTonality() || set->values.empty() || set->tones.empty()) return;
    const ToneEntry* target = nullptr;
    // Picks the nearest tone on the wanted side, so the list need not be sorted. With tones on 40,
    // 90 and 130 and the cursor on 90, keys 38 and 39 go to 130, keys 37 and 40 to 40.
    if (key == 38 || key == 39) {
      for (const ToneEntry& t : set->tones)
        if (t.peakLine > m_nToneCursor && (!target || t.peakLine < target->peakLine)) target = &t;
    } else if (key == 37 || key == 40) {
      for (const ToneEntry& t : set->tones)
        if (t.peakLine < m_nToneCursor && (!target || t.peakLine > target->peakLine)) target = &t;
    }
    // No tone on that side, or another key: the cursor stays, with no wrap to the other end.
    if (!target) return;
    m_nToneCursor = target->peakLine;
    m_graph->SetCursorLine(m_nToneCursor);
    ToneReadout();
    return;
  }
  if (m_bCursorFlag || m_nCheckedCount == 0) return;
  constexpr double step = 1.0;
  double x = m_fFloatingCursor;
  if (key == 37) x = std::max(1.0, x - step);
  else if (key == 39) x = std::min(double(m_nLineCount), x + step);
  else return;
  m_fFloatingCursor = x;
  m_bKeyMoved = true;
  m_graph->SetCursorLine(int(x) - 1);
  CursorReadout(std::nullopt);
}

// ---- Commands ----

void CFFTGraphView::OnToggleFloatingCursor() {
  if (m_bTonalityMode) return;
  // True means that the read-out follows the mouse; false means that it belongs to a placed
  // cursor, which is drawn again where it was left.
  m_bCursorFlag = !m_bCursorFlag;
  if (m_bCursorFlag) m_graph->SetCursorLine(std::nullopt);
  else if (m_fFloatingCursor >= 1.0) m_graph->SetCursorLine(int(m_fFloatingCursor) - 1);
  CursorReadout(m_bCursorFlag ? m_hoverLine : std::nullopt);
}

// The rule receives null for headings and must cope with it. The grid is not refilled, as outside
// tonality mode its rows do not depend on the checks.
void CFFTGraphView::SetAllChecks(const std::function<bool(const FftTreeItem*)>& rule) {
  if (!m_pBar) return;
  CHVTreeCtrl* tree = m_pBar->Tree();
  for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i)) CHVTreeCtrl::SetCheck(i, rule(ItemData(i)));
  // Must be cleared after the checks are set, or CollectDataSets would return the previous
  // selection.
  m_bDataSetsFresh = false;
  CollectDataSets();
  LoadData();
  CursorReadout(m_bCursorFlag ? m_hoverLine : std::nullopt);
}

void CFFTGraphView::OnShowLavg() {
  SetAllChecks([this](const FftTreeItem* d) {
    // Headings are unchecked outside tonality mode, which does not hide the spectra below them
    // because CollectDataSets looks at each item alone.
    if (!d) return m_bTonalityMode;
    return d->kind == kFftAverage || d->kind == kFftTonality;
  });
}

void CFFTGraphView::OnShowLmax() {
  SetAllChecks([](const FftTreeItem* d) { return d && d->kind == kFftMaximum; });
}

void CFFTGraphView::OnUndoZoom() { m_graph->UndoZoom(); }

void CFFTGraphView::OnGraphProperties() {
  // Our own small dialog in place of the charting component's: the level range shown.
  QDialog dlg(this);
  dlg.setWindowTitle("Graph Properties");
  auto* form = new QFormLayout(&dlg);
  auto* low = new QDoubleSpinBox(&dlg);
  auto* high = new QDoubleSpinBox(&dlg);
  for (QDoubleSpinBox* s : {low, high}) {
    s->setLocale(NumberLocale());  // the decimal symbol of the window's other numbers
    s->setRange(-200, 250);
    s->setDecimals(1);
    s->setSuffix(" dB");
  }
  const auto [lo, hi] = m_graph->YRange();
  low->setValue(lo);
  high->setValue(hi);
  form->addRow("Lowest level", low);
  form->addRow("Highest level", high);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, &dlg);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // Gives up the fixed range and closes through reject, so the values still in the two fields are
  // not applied afterwards.
  connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, &dlg, [&dlg, this] {
    m_graph->SetYRange(std::nullopt);
    dlg.reject();
  });
  // A highest level at or below the lowest is ignored and the range shown before stays.
  if (dlg.exec() == QDialog::Accepted && high->value() > low->value()) m_graph->SetYRange(std::make_pair(low->value(), high->value()));
}

// The chart keeps the print table between calls, so each way of printing calls this first. Outside
// tonality mode it clears the table, or a tone list from earlier would be printed with the
// spectra.
void CFFTGraphView::PreparePrint() {
  const FftDataSet* set = m_bTonalityMode && m_pRecord ? CurrentToneSet() : nullptr;
  if (!set) {
    m_graph->SetPrintTable({}, {});
    return;
  }
  std::vector<QStringList> rows;
  for (const FftToneRow& row : FftToneGridRows(*m_pRecord, *set)) rows.push_back(row.cells);
  m_graph->SetPrintTable(FftToneGridHeads(), std::move(rows));
}

void CFFTGraphView::FilePrint() {
  PreparePrint();
  platform::PrintDriver::Print(*m_graph, this);
}

void CFFTGraphView::FilePrintPreview() {
  PreparePrint();
  platform::PrintDriver::Preview(*m_graph, this);
}

bool CFFTGraphView::PrintToPdf(const QString& path) {
  PreparePrint();
  return platform::PrintDriver::PrintToPdf(*m_graph, path);
}

// The handlers keep a pointer to this view, so the registry must not run them once the view is
// gone.
void CFFTGraphView::AddCommands(platform::CommandRegistry& commands) {
  commands.Add(ID_FLOATING_CURSOR, "Toggle Floating Cursor", [this] { OnToggleFloatingCursor(); },
               [this](platform::CmdUI& ui) {
                 ui.enabled = !m_bTonalityMode;
                 // The button is down while a cursor is placed, the reverse of m_bCursorFlag.
                 ui.checked = !m_bCursorFlag;
               });
  commands.Add(ID_SHOW_LAVG, "Show Lavg datasets", [this] { OnShowLavg(); },
               [this](platform::CmdUI& ui) { ui.enabled = !m_bTonalityMode; });
  commands.Add(ID_SHOW_LMAX, "Show Lmax datasets", [this] { OnShowLmax(); },
               [this](platform::CmdUI& ui) { ui.enabled = !m_bTonalityMode; });
  commands.Add(ID_UNDO_ZOOM, "Undo Zoom", [this] { OnUndoZoom(); });
  commands.Add(ID_TONALITY, "Toggle FFT Tonality", [this] { OnToggleTonality(); },
               [this](platform::CmdUI& ui) { ui.checked = m_bTonalityMode; });
  commands.Add(ID_GRAPH_PROPERTIES, "Graph Properties", [this] { OnGraphProperties(); });
  commands.Add(ID_FILE_PRINT, "Print", [this] { FilePrint(); });
}

// ---- Tree events ----

QString CFFTGraphView::TipText(QTreeWidgetItem* item) const {
  // Headings and measures without a start time give an empty text.
  const FftTreeItem* data = ItemData(item);
  if (!data || !data->measure || !m_pRecord) return {};
  const int64_t start = FftMeasureStartTime(*data->measure);
  return start ? FftTimeText(*m_pRecord, start).left(80) : QString();
}

void CFFTGraphView::customEvent(QEvent* event) {
  if (event->type() == controls::kTreeCheckChangedEvent) {
    // Checking an item changes which sets exist and their order, so the tone selection returns to
    // the first.
    m_nCurrentToneDataSet = 0;
    m_bDataSetsFresh = false;
    RefreshGraph();
  } else if (event->type() == controls::kTreeDestroyedEvent) {
    // The items are gone with the tree, so the pointers used as keys must not be looked up any
    // more.
    m_items.clear();
  } else if (event->type() == controls::kTreeGetTipTextEvent) {
    auto* tip = static_cast<controls::TreeTipTextEvent*>(event);
    // The answer travels back inside the event, so the sender has to deliver it directly and read
    // it afterwards.
    tip->text = TipText(tip->item);
  }
}

// ---- Grids ----

void CFFTGraphView::FillGrid() {
  if (!m_pGridBar || !m_pRecord) return;
  CGridCtrl* g = m_pGridBar->Grid();
  g->DeleteAllItems();
  const int history = FftHistoryCount(*m_pRecord);
  // One row for the heads and one for "Overall" besides the history: three measures make five
  // rows.
  g->SetRowCount(history + 2);
  g->SetColumnCount(8);
  g->SetFixedColumnCount(1);
  g->SetFixedRowCount(1);
  g->SetEditable(false);
  const QStringList heads = FftHistoryGridHeads(*m_pRecord);
  for (int c = 0; c < 8; ++c) g->SetItemText(0, c, heads[c]);
  for (int n = 0; n <= history; ++n) {
    const QStringList cells = FftHistoryGridRow(*m_pRecord, n);
    // An empty history entry returns no cells, so its row stays blank and row n + 1 still belongs
    // to measurement n.
    for (int c = 0; c < cells.size(); ++c) g->SetItemText(n + 1, c, cells[c]);
  }
  g->AutoSizeColumn(0);
  g->AutoSizeColumn(1);
  // Comes after the automatic sizing, which would otherwise change the widths it was fitted to.
  m_pGridBar->FitLastColumn();
}

void CFFTGraphView::FillToneGrid() {
  if (!m_pGridBar || !m_pRecord) return;
  CGridCtrl* g = m_pGridBar->Grid();
  g->DeleteAllItems();
  const FftDataSet* set = CurrentToneSet();
  // Without a current data set the grid is reduced to its heads, so no tones of an earlier
  // selection remain.
  const std::vector<FftToneRow> rows = set ? FftToneGridRows(*m_pRecord, *set) : std::vector<FftToneRow>();
  g->SetRowCount(int(rows.size()) + 1);
  g->SetColumnCount(14);
  g->SetFixedRowCount(1);
  g->SetFixedColumnCount(1);
  g->SetEditable(false);
  const QStringList heads = FftToneGridHeads();
  for (int c = 0; c < 14; ++c) {
    g->SetItemText(0, c, heads[c]);
    g->SetItemFormat(0, c, gridfmt::DT_CENTER | gridfmt::DT_VCENTER | gridfmt::DT_SINGLELINE);
  }
  for (int r = 0; r < int(rows.size()); ++r) {
    for (int c = 0; c < 14; ++c) {
      g->SetItemText(r + 1, c, rows[size_t(r)].cells[c]);
      // Columns 1 to 10, the numbers and the regression result, are set to the right, and 11 to
      // 13, weight, window and time, are centred. Column 0, the name, keeps the grid's own format.
      if (c >= 1 && c <= 10) g->SetItemFormat(r + 1, c, gridfmt::DT_RIGHT | gridfmt::DT_VCENTER | gridfmt::DT_SINGLELINE);
      else if (c >= 11) g->SetItemFormat(r + 1, c, gridfmt::DT_CENTER | gridfmt::DT_VCENTER | gridfmt::DT_SINGLELINE);
      const uint32_t back = rows[size_t(r)].backgrounds[size_t(c)];
      // The default value marks a cell without a colour of its own; it is skipped so that the
      // grid's normal background shows.
      if (back != kFftDefaultColour) g->SetItemBkColor(r + 1, c, back);
    }
  }
  g->AutoSizeColumns();
  m_pGridBar->FitLastColumn();
}

}  // namespace shell
