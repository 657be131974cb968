// One conditional-format rule of a workbook export: a threshold scheme on a block of cells.
// The sheet writers create rules while they write column headings, queue them (the queues
// own them and delete them through CObject), and apply them once the data rows are written.
// No widget code: the export worker builds and applies rules off the UI thread.
#pragma once
#include "platform/archive.h"
#include "platform/text.h"

class CMyCondFormat : public CObject {
 public:
  // The kind of a spectral Ln rule, passed on as the colouring variant.
  static constexpr int kSpectralLnKind = 99;

  CMyCondFormat() = default;
  ~CMyCondFormat() override = default;

  // A1 names of the block's corners, filled in when the rule is applied (or, for single
  // summary cells, when it is built).
  CString m_strFirstCell;
  CString m_strLastCell;
  // Further texts; the metric rules of room-acoustics records keep their column's number
  // format in the third.
  CString m_strText1;
  CString m_strText2;
  CString m_strNumberFormat;
  CString m_strText4;
  // 1-based worksheet columns of the block (equal for a one-column rule).
  int m_nFirstColumn = 0;
  int m_nLastColumn = 0;
  // Rows of the block where the builder fixes them; 0 when the applying writer supplies them.
  int m_nFirstRow = 0;
  int m_nLastRow = 0;
  // Metric kind that selects the colour scheme (kSpectralLnKind for spectral Ln rows).
  int m_nKind = 0;
  // Thresholds in dB.
  float m_fThreshold1 = 0.0f;
  float m_fThreshold2 = 0.0f;
};
