// "FFT Tonality": the tonality standard and the two search parameters asked for when the FFT
// graph enters tonality mode, with the record's FFT settings shown read-only.
#pragma once
#include <QDialog>

#include "controls/item_data_combo.h"
#include "controls/validated_edit.h"

class CNorvRecord;

namespace shell {

class CFftTonalityDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 844;
  enum : int { IDC_STANDARD = 2270, IDC_SPAN = 2273, IDC_LINES = 2274, IDC_WINDOW = 2275, IDC_WEIGHTING = 2276,
               IDC_TONE_SEEK_DELTA = 2278, IDC_REGRESSION_RANGE = 2280 };

  // `record` may be null (the FFT settings then stay empty).
  explicit CFftTonalityDlg(const CNorvRecord* record, QWidget* parent = nullptr);

  // Set by the caller before DoModal, read after OK.
  int m_nStandard = 1;
  float m_fToneSeekDelta = 1.0f;
  float m_fRegressionRange = 0.75f;

  int DoModal();
  // The check made on leaving each edit (the range message, focus back on failure).
  bool CheckToneSeekDelta();
  bool CheckRegressionRange();

  CMyComboBox* Standard() const { return m_standard; }
  CMyEdit* ToneSeekDelta() const { return m_toneSeekDelta; }
  CMyEdit* RegressionRange() const { return m_regressionRange; }
  CMyEdit* Field(int id) const;

  void accept() override;

 private:
  void OnInitDialog();

  const CNorvRecord* m_pRecord;
  CMyComboBox* m_standard;
  CMyEdit *m_toneSeekDelta, *m_regressionRange, *m_span, *m_lines, *m_window, *m_weighting;
};

}  // namespace shell
