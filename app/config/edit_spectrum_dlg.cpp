#include "config/edit_spectrum_dlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "config/instrument_exchange.h"
#include "config/spectrum_editor.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/typed_text.h"
#include "platform/uihook.h"

CEditSpectrumDlg::CEditSpectrumDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Edit Reference Spectrum");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Name (12 chars max)", this));
  m_name = new QLineEdit(this);
  KeepOneLine(m_name);
  layout->addWidget(m_name);
  m_grid = new CGridCtrl(this);
  layout->addWidget(m_grid, 1);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CEditSpectrumDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void CEditSpectrumDlg::SetSpectrum(int bands, const CString& name, const float* levels) {
  m_nBands = bands == 12 ? 12 : 36;
  m_strName = name;
  for (int k = 0; k < m_nBands; ++k) m_levels[k] = levels[k];
  m_name->setText(QString::fromStdU16String(name));
  m_name->setFocus();
  m_grid->SetRowCount(m_nBands + 1);
  m_grid->SetColumnCount(2);
  m_grid->SetFixedColumnCount(1);
  m_grid->SetFixedRowCount(1);
  m_grid->SetItemText(0, 0, "Frequency (Hz)");
  m_grid->SetItemText(0, 1, "Level (dB)");
  const auto labels = SpectrumBandLabels(m_nBands);
  for (int k = 0; k < m_nBands; ++k) {
    m_grid->SetItemText(k + 1, 0, QString::fromStdString(labels[k]));
    m_grid->SetItemText(k + 1, 1, QString::fromStdString(FormatSpectrumLevel(m_levels[k])));
  }
  // Each column as wide as its heading or widest value (the level column with room for the
  // lowest level a user may type), and the grid never narrower than both: the grid gets its
  // width only from the layout, after this, so sharing out its width now would cut the headings.
  m_grid->AutoSizeColumns();
  const int typingRoom = m_grid->fontMetrics().horizontalAdvance(QStringLiteral("-999.9")) + 8;
  m_grid->SetColumnWidth(1, std::max(int(m_grid->GetColumnWidth(1)), typingRoom));
  const int scrollBar = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
  m_grid->setMinimumWidth(m_grid->GetVirtualWidth() + 2 * m_grid->frameWidth() + scrollBar);
  m_grid->ResetScrollBars();
}

void CEditSpectrumDlg::accept() {
  const CString name = m_name->text().toStdU16String();
  if (!IsValidSpectrumName(name)) {
    ExchangeMessage(kSpectrumNameMessage, platform::MB_OK | platform::MB_ICONWARNING);
    m_name->selectAll();
    m_name->setFocus();
    return;
  }
  // Read into a copy: the levels are the dialog's only when every row is good.
  float levels[36] = {};
  for (int k = 0; k < m_nBands; ++k) {
    if (!ReadSpectrumLevel(m_grid->GetItemText(k + 1, 1).toStdString(), &levels[k])) {
      ExchangeMessage(kSpectrumRangeMessage, platform::MB_OK);
      return;
    }
  }
  m_strName = name;
  std::copy(levels, levels + m_nBands, m_levels);
  QDialog::accept();
}
