// CMyComboBox: a combo box filled from a table of string ids with item data, so that dialogs
// store codes rather than positions.
#pragma once
#include <cstdint>

#include <QComboBox>

struct ComboFillEntry {
  uint32_t stringId;
  int32_t data;
};

class CMyComboBox : public QComboBox {
 public:
  explicit CMyComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

  // Entries first..last (last 0: to the end, never beyond count - 1); an id without a string
  // adds nothing. Selects the (last) entry whose data is selectData, else entry 0.
  void FillFromTable(const ComboFillEntry* table, int count, int selectData, int first = 0, int last = 0,
                     bool reset = true);
  // -1 when nothing is selected.
  int GetCurSelData() const;
  // The index selected, or the number of entries when no entry has that data.
  int SelectByItemData(int data);
};
