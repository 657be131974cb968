/*
 * Two panels for the FFT window: one holds a data set tree with two tonality parameters above it,
 * the other a read-only grid. In the first, values flow from the view into the edits through
 * ReloadParameters, and back when an edit loses the focus, which an event filter notices. A
 * changed value is stored in the view before its analyses are run again. Both panels place their
 * children by hand on each resize, and do so only once their constructor has set m_bInitialised.
 */
#include "shell/fft_dialog_bars.h"

#include <cmath>

#include <QEvent>

#include "shell/fft_graph_view.h"

namespace shell {

CFFTDialogBar::CFFTDialogBar(QWidget* parent)
    : QWidget(parent),
      m_tree(new controls::CHVTreeCtrl(this)),
      m_seekLabel(new QLabel("Tone Seek Delta", this)),
      m_dbLabel(new QLabel("dB", this)),
      m_rangeLabel(new QLabel("Regression Range", this)),
      m_plusMinus(new QLabel(QString::fromUtf8("\u00B1"), this)),
      m_bcritLabel(new QLabel("x Bcrit", this)),
      m_toneSeekDelta(new CMyEdit(this)),
      m_regressionRange(new CMyEdit(this)) {
  m_tree->setObjectName("dataSetTree");
  m_toneSeekDelta->setObjectName("toneSeekDelta");
  m_regressionRange->setObjectName("regressionRange");
  m_toneSeekDelta->SetMask("#.#");
  m_regressionRange->SetMask("#.##");
  m_toneSeekDelta->installEventFilter(this);
  m_regressionRange->installEventFilter(this);
  resize(194, 300);
  // Has to come before Layout(), which returns without placing anything while the flag is false.
  m_bInitialised = true;
  ReloadParameters();
  Layout();
}

// Without a view the fields show 1.0 and 0.75, both inside the ranges checked when the focus
// leaves.
void CFFTDialogBar::ReloadParameters() {
  m_toneSeekDelta->SetFloat(m_pView ? m_pView->m_fToneSeekDelta : 1.0f);
  m_regressionRange->SetFloat(m_pView ? m_pView->m_fRegressionRange : 0.75f);
}

void CFFTDialogBar::ShowTonalityFields(bool show) {
  m_bShowTonalityFields = show;
  Layout();
}

void CFFTDialogBar::Layout() {
  if (!m_bInitialised) return;
  const QRect client = rect();
  for (QWidget* w : std::initializer_list<QWidget*>{m_toneSeekDelta, m_regressionRange, m_seekLabel, m_dbLabel,
                                                    m_rangeLabel, m_plusMinus, m_bcritLabel})
    w->setVisible(m_bShowTonalityFields);
  // With the fields hidden the tree takes the whole panel; otherwise it starts below them.
  if (!m_bShowTonalityFields) {
    m_tree->setGeometry(client);
    return;
  }
  const int w = client.width();
  m_seekLabel->setGeometry(4, 6, w / 2 - 4, 24);
  m_toneSeekDelta->setGeometry(w / 2 + 10, 6, 44, 24);
  m_dbLabel->setGeometry(w / 2 + 58, 6, 30, 24);
  m_rangeLabel->setGeometry(4, 34, w / 2 - 4, 24);
  // The sign fills the 10 pixels between the middle and the edit: at width 194 it covers 97 to 106
  // and the edit starts at 107.
  m_plusMinus->setGeometry(w / 2, 34, 10, 24);
  m_regressionRange->setGeometry(w / 2 + 10, 34, 44, 24);
  m_bcritLabel->setGeometry(w / 2 + 58, 34, 50, 24);
  // The height is held at zero when the panel is lower than the strip of fields.
  m_tree->setGeometry(QRect(0, kTonalityFieldsHeight, w, std::max(0, client.height() - kTonalityFieldsHeight)));
}

void CFFTDialogBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

bool CFFTDialogBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == m_toneSeekDelta) OnToneSeekDeltaKillFocus();
    else if (watched == m_regressionRange) OnRegressionRangeKillFocus();
  }
  // The event is passed on, so the edit still does its own focus handling after the value has been
  // taken over.
  return QWidget::eventFilter(watched, event);
}

namespace {
// A checked value that differs from the view's becomes the view's and re-runs the analyses.
void ApplyParameter(CFFTGraphView* view, CMyEdit* edit, float min, float max, float CFFTGraphView::*field) {
  // The range check runs even when there is no view; only the storing needs one.
  if (!edit->ValidateFloatRange(min, max, true) || !view) return;
  const float value = edit->GetFloat();
  // Leaving a field unchanged must not repeat the analyses. The ->* binds tighter than the minus,
  // so the view's stored value is subtracted.
  if (std::fabs(value - view->*field) < 1e-6f) return;
  // Stored first, so that the recomputation can see the new value.
  view->*field = value;
  view->RecomputeTonality();
  view->MarkStale();
  view->RefreshGraph();
}
}  // namespace

void CFFTDialogBar::OnToneSeekDeltaKillFocus() {
  ApplyParameter(m_pView, m_toneSeekDelta, 1.0f, 5.0f, &CFFTGraphView::m_fToneSeekDelta);
}

void CFFTDialogBar::OnRegressionRangeKillFocus() {
  ApplyParameter(m_pView, m_regressionRange, 0.5f, 2.0f, &CFFTGraphView::m_fRegressionRange);
}

FFTGridDialogBar::FFTGridDialogBar(QWidget* parent) : QWidget(parent), m_grid(new CGridCtrl(this)) {
  m_grid->Create(QRect(0, 0, 400, 120), this, IDC_GRID);
  m_grid->setObjectName("MFCGridCtrl");
  m_grid->SetEditable(false);
  resize(600, 140);
  m_bInitialised = true;
}

// Widens the last column to fill the grid and never narrows it. With a viewport of 600 and four
// columns of 100, 300 are used and the last column becomes 300.
void FFTGridDialogBar::FitLastColumn() {
  const int cols = m_grid->GetColumnCount();
  if (cols <= 0) return;
  int used = 0;
  for (int c = 0; c < cols - 1; ++c) used += int(m_grid->GetColumnWidth(c));
  const int rest = m_grid->viewport()->width() - used;
  if (rest > int(m_grid->GetColumnWidth(cols - 1))) m_grid->SetColumnWidth(cols - 1, rest);
}

void FFTGridDialogBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_bInitialised) return;
  m_grid->setGeometry(rect());
  // Runs after setGeometry because it measures the grid's viewport.
  FitLastColumn();
}

}  // namespace shell
