/*
 * Turns table rows into combo entries that carry their code as item data; rows without a string
 * are skipped, so selection and lookup go by the data, not by table position.
 */
#include "controls/item_data_combo.h"

#include "platform/resources.h"
#include "platform/text.h"

void CMyComboBox::FillFromTable(const ComboFillEntry* table, int count, int selectData, int first, int last,
                                bool reset) {
  if (reset) clear();
  // With count 5, a last of 0 or 9 becomes 4; with count 0 it becomes -1 and the loop adds
  // nothing.
  if (last == 0 || last > count - 1) last = count - 1;
  int select = -1;
  for (int i = first < 0 ? 0 : first; i <= last; ++i) {
    int id = static_cast<int>(table[i].stringId);
    if (!platform::HasResString(id)) continue;
    addItem(QString::fromStdU16String(platform::LoadResString(id)), table[i].data);
    if (table[i].data == selectData) select = this->count() - 1;
  }
  setCurrentIndex(select >= 0 ? select : (this->count() > 0 ? 0 : -1));
}

int CMyComboBox::GetCurSelData() const {
  if (currentIndex() < 0) return -1;
  return currentData().toInt();
}

int CMyComboBox::SelectByItemData(int data) {
  int index = findData(data);
  // The count is one past the last valid index, and the current selection stays as it was.
  if (index < 0) return count();
  setCurrentIndex(index);
  return index;
}
