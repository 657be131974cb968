#include "export/export_data_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CExportDataDlg::CExportDataDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Export");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Export is not available yet.", this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

BOOL CExportDataDlg::ExportSections(CNorvRecord* record) {
  m_pRecord = record;
  return record != nullptr;
}
