/*
 * Places the contents of the two panels docked in the FFT graph window and carries the tonality
 * parameters between their edits and the view. In the tree panel, Layout positions everything
 * again after a resize or when the parameter fields are shown or hidden. Leaving an edit reaches
 * the event filter, which hands the value through ApplyParameter to the view; ReloadParameters
 * brings values back the other way. The grid panel fills itself with its grid and widens the last
 * column over unused width.
 */
#include "shell/fftgraph/fft_dialog_bars.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>

#include "shell/fftgraph/fft_graph_view.h"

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
  // Leaving an edit is noticed only through these filters; without them eventFilter would not be
  // called for the edits.
  m_toneSeekDelta->installEventFilter(this);
  m_regressionRange->installEventFilter(this);
  resize(sizeHint());
  // Until the flag is set, Layout returns at once, so a resize during construction places nothing.
  m_bInitialised = true;
  ReloadParameters();
  Layout();
}

void CFFTDialogBar::ReloadParameters() {
  // Without a view the edits show 1.0 and 0.75. SetView only stores its pointer, so this has to be
  // called after it for the view's own values to appear.
  m_toneSeekDelta->SetFloat(m_pView ? m_pView->m_fToneSeekDelta : 1.0f);
  m_regressionRange->SetFloat(m_pView ? m_pView->m_fRegressionRange : 0.75f);
}

void CFFTDialogBar::ShowTonalityFields(bool show) {
  m_bShowTonalityFields = show;
  Layout();
}

CFFTDialogBar::FieldColumns CFFTDialogBar::Columns() const {
  const QFontMetrics fm(font());
  FieldColumns c;
  // The label and unit columns take the wider of their two texts, so that both rows of fields line
  // up.
  c.label = std::max(fm.horizontalAdvance(m_seekLabel->text()), fm.horizontalAdvance(m_rangeLabel->text())) + 6;
  c.plusMinus = fm.horizontalAdvance(m_plusMinus->text()) + 4;
  c.edit = std::max(44, fm.horizontalAdvance("0.75") + 18);
  c.unit = std::max(fm.horizontalAdvance(m_dbLabel->text()), fm.horizontalAdvance(m_bcritLabel->text())) + 6;
  c.row = std::max(24, m_toneSeekDelta->sizeHint().height());
  return c;
}

QSize CFFTDialogBar::minimumSizeHint() const {
  const FieldColumns c = Columns();
  // Room for the tonality fields side by side, and for a few names in the tree below them.
  const int fields = kMargin + c.label + c.plusMinus + c.edit + kMargin + c.unit + kMargin;
  // With columns of 100, 12, 44 and 50 pixels the fields need 4 + 100 + 12 + 44 + 4 + 50 + 4 =
  // 218. Layout adds up the same columns and margins, so the two must change together.
  return QSize(std::max(fields, 8 * QFontMetrics(font()).averageCharWidth() + 40), kTonalityFieldsHeight + 80);
}

QSize CFFTDialogBar::sizeHint() const {
  // The dialog's 129 x 183 units: wide enough for names such as "Msmt12 LAeq" with their
  // check boxes and images.
  const QFontMetrics fm(font());
  // A dialog unit is a quarter of the average character width and an eighth of the font height: 7
  // and 16 pixels give 225 x 366. Dividing last loses less than a pixel.
  const QSize units(129 * fm.averageCharWidth() / 4, 183 * fm.height() / 8);
  return units.expandedTo(minimumSizeHint());
}

void CFFTDialogBar::Layout() {
  if (!m_bInitialised) return;
  const QRect client = rect();
  for (QWidget* w : std::initializer_list<QWidget*>{m_toneSeekDelta, m_regressionRange, m_seekLabel, m_dbLabel,
                                                    m_rangeLabel, m_plusMinus, m_bcritLabel})
    w->setVisible(m_bShowTonalityFields);
  if (!m_bShowTonalityFields) {
    m_tree->setGeometry(client);
    return;
  }
  // Label, sign, edit and unit in columns measured on their texts, so that none is cut.
  const FieldColumns c = Columns();
  // Each row is centred in its half of the 65 pixels. Integer division makes a half 32, so rows 24
  // pixels high start at 5 and 36.
  const int top[2] = {(kTonalityFieldsHeight / 2 - c.row) / 2 + 1, kTonalityFieldsHeight / 2 + (kTonalityFieldsHeight / 2 - c.row) / 2};
  const int signX = kMargin + c.label, editX = signX + c.plusMinus, unitX = editX + c.edit + kMargin;
  m_seekLabel->setGeometry(kMargin, top[0], c.label, c.row);
  m_toneSeekDelta->setGeometry(editX, top[0], c.edit, c.row);
  m_dbLabel->setGeometry(unitX, top[0], c.unit, c.row);
  m_rangeLabel->setGeometry(kMargin, top[1], c.label, c.row);
  m_plusMinus->setGeometry(signX, top[1], c.plusMinus, c.row);
  m_regressionRange->setGeometry(editX, top[1], c.edit, c.row);
  m_bcritLabel->setGeometry(unitX, top[1], c.unit, c.row);
  // A panel lower than the fields gives the tree height 0 instead of a negative one.
  m_tree->setGeometry(QRect(0, kTonalityFieldsHeight, client.width(), std::max(0, client.height() - kTonalityFieldsHeight)));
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
  // The focus event is passed on, not consumed, so the edit still does its own handling of it.
  return QWidget::eventFilter(watched, event);
}

namespace {
// A checked value that differs from the view's becomes the view's and re-runs the analyses.
void ApplyParameter(CFFTGraphView* view, CMyEdit* edit, float min, float max, float CFFTGraphView::*field) {
  // The range is checked even when there is no view; a value that fails leaves the view as it was.
  if (!edit->ValidateFloatRange(min, max, true) || !view) return;
  const float value = edit->GetFloat();
  // Just passing through an edit must not run the analyses again.
  if (std::fabs(value - view->*field) < 1e-6f) return;
  // RecomputeTonality is given no value, so the field has to be set before the call.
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

QSize FFTGridDialogBar::minimumSizeHint() const {
  // The heading row and one row of measurements or tones, with the horizontal scroll bar.
  const int row = QFontMetrics(font()).height() + 6;
  return QSize(120, 2 * row + m_grid->horizontalScrollBar()->sizeHint().height() + 2 * m_grid->frameWidth());
}

QSize FFTGridDialogBar::sizeHint() const {
  // The heading row and four rows.
  const int row = QFontMetrics(font()).height() + 6;
  return QSize(400, 5 * row + m_grid->horizontalScrollBar()->sizeHint().height() + 2 * m_grid->frameWidth());
}

FFTGridDialogBar::FFTGridDialogBar(QWidget* parent) : QWidget(parent), m_grid(new CGridCtrl(this)) {
  m_grid->Create(QRect(0, 0, 400, 120), this, IDC_GRID);
  m_grid->setObjectName("MFCGridCtrl");
  m_grid->SetEditable(false);
  // The size hint asks the grid for its scroll bar and frame, so the grid must exist by now.
  resize(sizeHint());
  m_bInitialised = true;
}

void FFTGridDialogBar::FitLastColumn() {
  const int cols = m_grid->GetColumnCount();
  if (cols <= 0) return;
  int used = 0;
  for (int c = 0; c < cols - 1; ++c) used += int(m_grid->GetColumnWidth(c));
  const int rest = m_grid->viewport()->width() - used;
  // The last column is only widened: with a viewport of 400 and 180 used by the others, a width of
  // 60 becomes 220, while one of 250 stays.
  if (rest > int(m_grid->GetColumnWidth(cols - 1))) m_grid->SetColumnWidth(cols - 1, rest);
}

void FFTGridDialogBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_bInitialised) return;
  // The grid is resized first because FitLastColumn measures its viewport.
  m_grid->setGeometry(rect());
  FitLastColumn();
}

}  // namespace shell
