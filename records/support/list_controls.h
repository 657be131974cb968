// Filling and reading combo boxes and list boxes whose items carry a 32-bit data word, from
// tables of string-resource ids. They work only through the controls' window messages
// (platform/controls.h).
#pragma once
#include <cstdint>

#include "platform/controls.h"
#include "platform/types.h"

struct ComboTableEntry {
  uint32_t stringId;  // only the low 16 bits are the resource id
  uint32_t itemData;
};

// Empties the combo, adds each entry whose text is not empty with its data, and selects the
// item whose data equals selectData (selectIndex keeps the caller's value when none does).
void FillComboFromTable(CComboBox& combo, int count, const ComboTableEntry table[], DWORD selectData, int& selectIndex);
// Selects and returns the first index below count whose data equals data; count (0 when
// count < 1) when none does, which clears the selection of a combo of exactly count items.
int SelectComboItemByData(CComboBox& combo, int count, DWORD data);
// The selected index and its data; CB_ERR (data unchanged) when nothing is selected.
int GetComboSelectedData(CComboBox& combo, DWORD& data);
// The same for a list box; LB_ERR when nothing is selected.
int GetListBoxSelectedData(CListBox& list, DWORD& data);
