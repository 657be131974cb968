// "Edit Reference Spectrum": a spectrum's name and its band levels in a two-column grid. The
// caller reads the name and levels back only after OK; a refused OK keeps the dialog open and
// the caller's values untouched.
#pragma once
#include <QDialog>

#include "platform/text.h"

class CGridCtrl;
class QLineEdit;

class CEditSpectrumDlg : public QDialog {
 public:
  static constexpr int IDD = 351;
  explicit CEditSpectrumDlg(QWidget* parent = nullptr);

  // Set before exec(): 12 or 36 bands, the name and the first `bands` levels.
  void SetSpectrum(int bands, const CString& name, const float* levels);
  const CString& Name() const { return m_strName; }
  const float* Levels() const { return m_levels; }
  int BandCount() const { return m_nBands; }

  CGridCtrl* Grid() const { return m_grid; }
  QLineEdit* NameEdit() const { return m_name; }
  void accept() override;

 private:
  int m_nBands = 0;
  float m_levels[36] = {};
  CString m_strName;
  CGridCtrl* m_grid;
  QLineEdit* m_name;
};
