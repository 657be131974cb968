// The two dialogs docked in the FFT graph window's bars: the data-set tree with the two
// tonality parameters ("Measurements"), and the grid of measurements or tones ("Measurement
// History").
#pragma once
#include <QLabel>
#include <QWidget>

#include "controls/grid/grid_ctrl.h"
#include "controls/hv_tree_ctrl.h"
#include "controls/validated_edit.h"

namespace shell {

class CFFTGraphView;

class CFFTDialogBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int IDD = 1807, IDC_TREE = 2236, IDC_TONE_SEEK_DELTA = 2278, IDC_REGRESSION_RANGE = 2280;
  // The tonality fields take this many pixels above the tree.
  static constexpr int kTonalityFieldsHeight = 65;

  explicit CFFTDialogBar(QWidget* parent = nullptr);

  void SetView(CFFTGraphView* view) { m_pView = view; }
  controls::CHVTreeCtrl* Tree() const { return m_tree; }
  CMyEdit* ToneSeekDelta() const { return m_toneSeekDelta; }
  CMyEdit* RegressionRange() const { return m_regressionRange; }
  bool TonalityFieldsShown() const { return m_bShowTonalityFields; }

  // The view's posted commands: reload both edits from the view, show or hide the fields.
  void ReloadParameters();
  void ShowTonalityFields(bool show);
  // What leaving each edit does: the range check, then a changed value becomes the view's and
  // the analyses run again.
  void OnToneSeekDeltaKillFocus();
  void OnRegressionRangeKillFocus();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Widths of the tonality fields' columns (label, sign, edit, unit) and their row height.
  struct FieldColumns {
    int label, plusMinus, edit, unit, row;
  };
  static constexpr int kMargin = 4;
  FieldColumns Columns() const;
  void Layout();

  CFFTGraphView* m_pView = nullptr;
  controls::CHVTreeCtrl* m_tree;
  bool m_bInitialised = false;
  bool m_bShowTonalityFields = false;
  QLabel *m_seekLabel, *m_dbLabel, *m_rangeLabel, *m_plusMinus, *m_bcritLabel;
  CMyEdit *m_toneSeekDelta, *m_regressionRange;
};

class FFTGridDialogBar : public QWidget {
 public:
  static constexpr int IDD = 1808, IDC_GRID = 2239;
  explicit FFTGridDialogBar(QWidget* parent = nullptr);
  CGridCtrl* Grid() const { return m_grid; }
  // After a refill: the last column takes the rest of the width.
  void FitLastColumn();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool m_bInitialised = false;
  CGridCtrl* m_grid;
};

}  // namespace shell
