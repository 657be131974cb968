/*
 * Groups entries by key and works out deviations within a group. The map keeps keys and arrays in
 * parallel vectors, with m_index giving the shared position, so all three grow and empty together.
 * ComputeDeviations is one pass in array order and has to run again after entries are added.
 */
#include "instmgr/calhistory/calibration_entries.h"

#include <limits>

void CCalibrationEntryArray::ComputeDeviations() {
  constexpr double kNone = -9999.0;
  constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
  double previous = kNone;
  for (auto& e : m_entries) {
    const bool measured = CCalibrationEntry::HasLevel(e->levelText);
    if (e->kind == 1) {
      if (!measured) {
        e->deviation = kMissing;
        continue;
      }
      const double level = CCalibrationEntry::LeadingNumber(e->levelText);
      // Levels of 26.00, "---" and 26.50 give 0, NaN and 0.50: the unmeasured entry leaves
      // `previous` at 26.00.
      e->deviation = previous > kNone ? CCalibrationEntry::ToFloat(level - previous) : 0.f;
      previous = level;
    } else if (!measured || !CCalibrationEntry::HasLevel(e->referenceLevelText)) {
      e->deviation = kMissing;
    } else {
      e->deviation = CCalibrationEntry::ToFloat(CCalibrationEntry::LeadingNumber(e->levelText) -
                                                CCalibrationEntry::LeadingNumber(e->referenceLevelText));
    }
  }
}

BOOL CCalibrationEntryMap::AddEntry(const CString& key, const CCalibrationEntry& entry) {
  // The size before the push is the position the new array will get.
  auto [at, added] = m_index.try_emplace(key, m_arrays.size());
  if (added) {
    m_keys.push_back(key);
    m_arrays.push_back(std::make_unique<CCalibrationEntryArray>());
  }
  m_arrays[at->second]->Add(entry);
  return TRUE;
}

CCalibrationEntryArray* CCalibrationEntryMap::Lookup(const CString& key) const {
  auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : m_arrays[it->second].get();
}

void CCalibrationEntryMap::RemoveAllEntries() {
  m_keys.clear();
  m_arrays.clear();
  m_index.clear();
}
