#include "instmgr/calhistory/calibration_entries.h"

#include <algorithm>

void CCalibrationEntryArray::ComputeDeviations() {
  constexpr double kNone = -9999.0;
  double previous = kNone;
  for (auto& e : m_entries) {
    if (e->kind == 1) {
      const double level = CCalibrationEntry::LeadingNumber(e->levelText);
      e->deviation = previous > kNone ? static_cast<float>(level - previous) : 0.f;
      previous = level;
    } else {
      e->deviation = static_cast<float>(CCalibrationEntry::LeadingNumber(e->levelText) -
                                        CCalibrationEntry::LeadingNumber(e->referenceLevelText));
    }
  }
}

BOOL CCalibrationEntryMap::AddEntry(const CString& key, const CCalibrationEntry& entry) {
  CCalibrationEntryArray* array = Lookup(key);
  if (!array) {
    m_keys.push_back(key);
    m_arrays.push_back(std::make_unique<CCalibrationEntryArray>());
    array = m_arrays.back().get();
  }
  array->Add(entry);
  return TRUE;
}

CCalibrationEntryArray* CCalibrationEntryMap::Lookup(const CString& key) const {
  auto it = std::find(m_keys.begin(), m_keys.end(), key);
  return it == m_keys.end() ? nullptr : m_arrays[static_cast<size_t>(it - m_keys.begin())].get();
}

void CCalibrationEntryMap::RemoveAllEntries() {
  m_keys.clear();
  m_arrays.clear();
}
