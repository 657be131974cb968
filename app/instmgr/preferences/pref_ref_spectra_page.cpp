/*
 * Lists the reference spectra, draws the selected one and edits it. Each list item carries a
 * number that says what it stands for: 0 and 5 are the headings, 1 to 4 the 1/1-octave spectra, 6
 * to 9 the 1/3-octave ones. Draw, Values and NameOf take this number, while FillList takes a row.
 * FillList blocks the list's signals, so its callers draw the graph themselves.
 */
#include "instmgr/preferences/pref_ref_spectra_page.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/edit_spectrum_dlg.h"
#include "controls/chart_window.h"

CIMPrefRefSpectraPage::CIMPrefRefSpectraPage() : CIMPrefSubPage("Reference Spectra", IDD) {
  auto* top = static_cast<QVBoxLayout*>(layout());
  top->addWidget(new QLabel("Reference Spectra", this));
  m_list = new QListWidget(this);
  m_graph = new CTrevikGraph(this);
  m_graph->setMinimumHeight(160);
  m_edit = new QPushButton("Edit", this);
  top->addWidget(m_list);
  top->addWidget(m_graph, 1);
  top->addWidget(m_edit, 0, Qt::AlignRight);
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) Draw(m_list->item(row)->data(Qt::UserRole).toInt());
  });
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  connect(m_edit, &QPushButton::clicked, this, [this] { OnEdit(); });
  editor = [this](int bands, float* values, CString* name) {
    CEditSpectrumDlg dlg(this);
    dlg.SetSpectrum(bands, *name, values);
    if (dlg.exec() != QDialog::Accepted) return false;
    std::copy(dlg.Levels(), dlg.Levels() + bands, values);
    *name = dlg.Name();
    return true;
  };
}

QStringList CIMPrefRefSpectraPage::GraphLabels(int bands) {
  static const char* const kLabels[36] = {"6.3", "8.0", "10.0", "12.5", "16.0", "20.0", "25.0", "31.5", "40.0",
                                          "50.0", "63.0", "80.0", "100",  "125",  "160",  "200",  "250",  "315",
                                          "400",  "500",  "630",  "800",  "1k",   "1.25k", "1.6k", "2k",   "2.5k",
                                          "3.15k", "4k",  "5k",   "6.3k", "8k",   "10k",  "12.5k", "16k", "20k"};
  QStringList out;
  // For 12 bands the index runs 1, 4, 7 up to 34, which gives 8.0, 16.0, 31.5 up to 16k.
  for (int k = bands == 12 ? 1 : 0; k < 36; k += bands == 12 ? 3 : 1) out << kLabels[k];
  return out;
}

bool CIMPrefRefSpectraPage::OnSetActive() {
  if (InstrumentModeChanged()) return false;
  // Row 0 is a heading, so row 1 is the first real spectrum; with only the 1/3-octave bit set it
  // carries the number 6.
  FillList(1);
  if (m_list->count() > 1) Draw(m_list->item(1)->data(Qt::UserRole).toInt());
  return true;
}

void CIMPrefRefSpectraPage::Update() {
  // The record may hold another set now (a stored one chosen): the list takes its names, or
  // the editor would open on the old name and OK would write that over the new one.
  FillList(m_list->currentRow());
  if (m_list->currentRow() >= 0) Draw(m_list->currentItem()->data(Qt::UserRole).toInt());
}

void CIMPrefRefSpectraPage::FillList(int position) {
  if (!m_pRecord) return;
  // Clearing and refilling would otherwise move the current row and draw entries midway.
  m_list->blockSignals(true);
  m_list->clear();
  // Each item is owned by the list it is created in, so clear deletes it.
  auto add = [&](const QString& text, int data) { (new QListWidgetItem(text, m_list))->setData(Qt::UserRole, data); };
  if (m_optionMask & 0x2) {
    add("1/1 Octave", 0);
    for (int k = 0; k < 4; ++k) add(QString::fromStdU16String(m_pRecord->OctaveRefName[k]), 1 + k);
  }
  if (m_optionMask & 0x1) {
    add("1/3 Octave", 5);
    for (int k = 0; k < 4; ++k) add(QString::fromStdU16String(m_pRecord->ThirdOctaveRefName[k]), 6 + k);
  }
  m_list->setCurrentRow(position < m_list->count() ? position : -1);
  m_list->blockSignals(false);
}

// For a spectrum the pointer leads into the record, so writing through it changes the stored
// levels: 7 gives ThirdOctaveRefSpectrum[1]. The headings get the page's own zeros, so Draw has
// levels to show for them too.
float* CIMPrefRefSpectraPage::Values(int d) {
  if (d == 0) return m_zero12;
  if (d == 5) return m_zero36;
  if (d >= 1 && d <= 4) return m_pRecord->OctaveRefSpectrum[d - 1];
  if (d >= 6 && d <= 9) return m_pRecord->ThirdOctaveRefSpectrum[d - 6];
  return nullptr;
}

CString* CIMPrefRefSpectraPage::NameOf(int d) {
  if (d >= 1 && d <= 4) return &m_pRecord->OctaveRefName[d - 1];
  if (d >= 6 && d <= 9) return &m_pRecord->ThirdOctaveRefName[d - 6];
  return nullptr;
}

void CIMPrefRefSpectraPage::Draw(int d) {
  if (!m_pRecord || d < 0 || d > 9) return;
  const int n = d <= 4 ? 12 : 36;
  const float* values = Values(d);
  m_graph->m_strXAxisTitle = "Frequency (Hz)";
  m_graph->m_strYAxisTitle = "Level (dB)";
  m_graph->m_nLabelStep = n == 12 ? 2 : 6;
  m_graph->m_nFontHeight = 14;
  m_graph->SetPointCount(n);
  for (int k = 0; k < n; ++k) m_graph->m_fValues[k] = values[k];
  const QStringList labels = GraphLabels(n);
  for (int k = 0; k < n; ++k) m_graph->SetPointLabel(k, labels[k]);
  m_graph->AutoScale();
  m_graph->update();
}

void CIMPrefRefSpectraPage::OnEdit() {
  if (!m_pRecord || m_list->currentRow() < 0) return;
  const int row = m_list->currentRow();
  const int d = m_list->item(row)->data(Qt::UserRole).toInt();
  if (d == 0 || d == 5 || d < 0 || d > 9) return;
  const int n = d <= 4 ? 12 : 36;
  // The editor works on a copy, so a cancelled edit leaves the record untouched. 36 values hold
  // either band count.
  float copy[36] = {};
  std::copy(Values(d), Values(d) + n, copy);
  CString name = m_list->item(row)->text().toStdU16String();
  if (!editor || !editor(n, copy, &name)) return;
  std::copy(copy, copy + n, Values(d));
  *NameOf(d) = name;
  // The refill shows the new name and keeps the same row selected.
  FillList(row);
  Draw(d);
  m_pRecord->Modified = 1;
}
