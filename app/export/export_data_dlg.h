// The export dialog of sound-level records. ExportSections prepares it for one record; the
// dialog then runs modally. Until the export windows land it is a placeholder that says so.
#pragma once
#include <QDialog>

#include "platform/types.h"

class CNorvRecord;

class CExportDataDlg : public QDialog {
 public:
  explicit CExportDataDlg(QWidget* parent = nullptr);
  // FALSE: nothing to export (no record).
  BOOL ExportSections(CNorvRecord* record);
  int DoModal() { return exec(); }
  CNorvRecord* Record() const { return m_pRecord; }

 private:
  CNorvRecord* m_pRecord = nullptr;
};
