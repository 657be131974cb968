// The containers of calibration-history entries: an array of one preamplifier on one
// instrument (in log order) that computes each entry's deviation, and the map from the key
// "<preamplifier> <serial>" to its array. Both own their entries. No widgets.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "instmgr/calhistory/calibration_entry.h"

class CCalibrationEntryArray {
 public:
  int GetSize() const { return static_cast<int>(m_entries.size()); }
  CCalibrationEntry* GetAt(int i) const { return m_entries[static_cast<size_t>(i)].get(); }
  void Add(const CCalibrationEntry& entry) { m_entries.push_back(std::make_unique<CCalibrationEntry>(entry)); }
  void RemoveAll() { m_entries.clear(); }
  // A calibration's deviation is the change from the previous calibration in the array (the
  // first keeps 0); a check's is its level less its reference level. A level that was never
  // measured ("---") gives no deviation (NaN, shown as missing) and is no calibration to
  // measure the next one from: a reading of 0 dB nobody took would show as a change of tens of
  // dB.
  void ComputeDeviations();

 private:
  std::vector<std::unique_ptr<CCalibrationEntry>> m_entries;
};

class CCalibrationEntryMap {
 public:
  // Appends a copy of the entry to the array under key, making the array when the key is new.
  BOOL AddEntry(const CString& key, const CCalibrationEntry& entry);
  // Null when the key is unknown.
  CCalibrationEntryArray* Lookup(const CString& key) const;
  void RemoveAllEntries();
  int GetCount() const { return static_cast<int>(m_keys.size()); }
  // The keys in the order they were first added.
  const std::vector<CString>& Keys() const { return m_keys; }
  static CString KeyOf(const CCalibrationEntry& e) { return e.preampText + u" " + e.serialText; }

 private:
  std::vector<CString> m_keys;
  std::vector<std::unique_ptr<CCalibrationEntryArray>> m_arrays;
  // Where each key's array is: one lookup per entry, so a log of many instruments fills the
  // map in the time of reading it.
  std::unordered_map<std::u16string, size_t> m_index;
};
