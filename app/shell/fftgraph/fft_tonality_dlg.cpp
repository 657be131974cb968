/*
 * Asks for the tonality parameters in a modal dialog and hands them back through public members.
 * The constructor only builds the widgets; DoModal copies the members into the fields and then
 * runs the dialog, so callers must set the members first. Only an OK that passes both range checks
 * copies the fields back, so after Cancel the members still hold what the caller set.
 */
#include "shell/fftgraph/fft_tonality_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "records/record/norv_record.h"

namespace shell {

CFftTonalityDlg::CFftTonalityDlg(const CNorvRecord* record, QWidget* parent)
    : QDialog(parent),
      m_pRecord(record),
      m_standard(new CMyComboBox(this)),
      m_toneSeekDelta(new CMyEdit(this)),
      m_regressionRange(new CMyEdit(this)),
      m_span(new CMyEdit(this)),
      m_lines(new CMyEdit(this)),
      m_window(new CMyEdit(this)),
      m_weighting(new CMyEdit(this)) {
  setWindowTitle("FFT Tonality");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow("Tonality Standard", m_standard);
  // The returned row has no parent until addRow takes it into the form; an empty `before` leaves
  // out the leading label.
  auto withUnit = [this](QWidget* edit, const QString& before, const QString& unit) {
    auto* row = new QHBoxLayout;
    if (!before.isEmpty()) row->addWidget(new QLabel(before, this));
    row->addWidget(edit);
    row->addWidget(new QLabel(unit, this));
    return row;
  };
  form->addRow("Tone Seek Delta", withUnit(m_toneSeekDelta, QString(), "dB"));
  form->addRow("Regression Range", withUnit(m_regressionRange, QString::fromUtf8("\u00B1"), "x Bcrit"));
  layout->addLayout(form);
  auto* group = new QGroupBox("FFT Settings", this);
  auto* settings = new QFormLayout(group);
  settings->addRow("Frequency Span", m_span);
  settings->addRow("Lines", m_lines);
  settings->addRow("Window", m_window);
  settings->addRow("Frequency Weighting", m_weighting);
  for (CMyEdit* e : {m_span, m_lines, m_window, m_weighting}) e->setReadOnly(true);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK runs the override, which can refuse to close; Cancel goes straight to QDialog and stores
  // nothing.
  connect(buttons, &QDialogButtonBox::accepted, this, &CFftTonalityDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The result is dropped here because accept() repeats the check, which also covers text set
  // without the edit ever finishing.
  connect(m_toneSeekDelta, &QLineEdit::editingFinished, this, [this] { CheckToneSeekDelta(); });
  connect(m_regressionRange, &QLineEdit::editingFinished, this, [this] { CheckRegressionRange(); });
  m_standard->setObjectName("standard");
  m_toneSeekDelta->setObjectName("toneSeekDelta");
  m_regressionRange->setObjectName("regressionRange");
}

void CFftTonalityDlg::OnInitDialog() {
  // Without this a second DoModal would list the standard twice.
  m_standard->clear();
  m_standard->addItem("ISO 1996-2", 1);
  m_standard->SelectByItemData(m_nStandard);
  m_toneSeekDelta->SetMask("#.#");
  m_regressionRange->SetMask("#.##");
  m_toneSeekDelta->SetFloat(m_fToneSeekDelta);
  m_regressionRange->SetFloat(m_fRegressionRange);
  // The editable fields are already filled at this point, so the dialog works without a record.
  if (!m_pRecord) return;
  m_span->setText(QString::number(m_pRecord->GetFftSpanHz()));
  m_lines->setText(QString::number(m_pRecord->GetFftLines()));
  CString window;
  m_pRecord->GetFftWindowName(window);
  m_window->setText(QString::fromStdU16String(window));
  // Index 0 reads "A", 1 reads "C" and every other index falls through to "Z".
  const int w = CNorvRecord::SpectrumWeightingCodeToIndex(m_pRecord->SpectrumWeightingCode());
  m_weighting->setText(w == 0 ? "A" : w == 1 ? "C" : "Z");
}

int CFftTonalityDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// IDC_STANDARD gives null, since the standard is a combo box and not an edit; use Standard() for
// it.
CMyEdit* CFftTonalityDlg::Field(int id) const {
  switch (id) {
    case IDC_SPAN: return m_span;
    case IDC_LINES: return m_lines;
    case IDC_WINDOW: return m_window;
    case IDC_WEIGHTING: return m_weighting;
    case IDC_TONE_SEEK_DELTA: return m_toneSeekDelta;
    case IDC_REGRESSION_RANGE: return m_regressionRange;
    default: return nullptr;
  }
}

bool CFftTonalityDlg::CheckToneSeekDelta() { return m_toneSeekDelta->ValidateFloatRange(1.0f, 5.0f, true); }
bool CFftTonalityDlg::CheckRegressionRange() { return m_regressionRange->ValidateFloatRange(0.5f, 2.0f, true); }

// The || stops at the first failure, so one OK checks the regression range only once the seek
// delta has passed: 0.5 dB is refused before the range is looked at.
void CFftTonalityDlg::accept() {
  // A value out of range is never taken: the message names the range and the field keeps
  // the focus.
  if (!CheckToneSeekDelta() || !CheckRegressionRange()) return;
  m_nStandard = m_standard->GetCurSelData();
  m_fToneSeekDelta = m_toneSeekDelta->GetFloat();
  m_fRegressionRange = m_regressionRange->GetFloat();
  QDialog::accept();
}

}  // namespace shell
