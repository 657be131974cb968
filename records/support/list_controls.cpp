/*
 * Loads a combo box from a table and later finds or reads its items by their data word. Filling
 * can skip rows, so the data word, not the position, ties an item to its table row.
 */
#include "records/support/list_controls.h"

#include "platform/resources.h"

void FillComboFromTable(CComboBox& combo, int count, const ComboTableEntry table[], DWORD selectData, int& selectIndex) {
  combo.ResetContent();
  for (int i = 0; i < count; ++i) {
    CString text = platform::LoadResString(static_cast<int>(table[i].stringId & 0xFFFF));
    if (text.empty()) continue;
    int index = combo.AddString(text);
    if (index < 0) continue;  // CB_ERR or CB_ERRSPACE: no item to carry data or be selected
    // The index AddString returned is used, not i: after one skipped row, row 2 may be item 1.
    combo.SetItemData(index, table[i].itemData);
    // The loop goes on after a match, so with duplicate data the last matching row wins.
    if (table[i].itemData == selectData) selectIndex = index;
  }
  combo.SetCurSel(selectIndex);
}

int SelectComboItemByData(CComboBox& combo, int count, DWORD data) {
  int index = 0;
  if (count >= 1) {
    index = count;
    for (int i = 0; i < count; ++i) {
      if (combo.GetItemData(i) == data) {
        index = i;
        break;
      }
    }
  }
  combo.SetCurSel(index);
  return index;
}

int GetComboSelectedData(CComboBox& combo, DWORD& data) {
  int index = combo.GetCurSel();
  if (index != CB_ERR) data = combo.GetItemData(index);
  return index;
}

int GetListBoxSelectedData(CListBox& list, DWORD& data) {
  int index = list.GetCurSel();
  if (index != LB_ERR) data = list.GetItemData(index);
  return index;
}
