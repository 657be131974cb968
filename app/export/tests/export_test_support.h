// Small records for the export tests, by type; later sections add what they need.
#pragma once
#include <cstdint>
#include <memory>

#include "records/record/norv_record.h"

namespace export_test {

// 2023-05-03 12:00:05 on the instrument's clock: the time the history tests' records start at.
constexpr int64_t kT = 1683115205;

inline std::unique_ptr<CNorvRecord> SoundLevelRecord(const CString& name, float runTime = 60.0f,
                                                     const CString& model = u"Q47") {
  auto r = std::make_unique<CNorvRecord>();
  r->recordType = CNorvRecord::kSoundLevel;
  r->headerTexts[CNorvRecord::kTextIdentifier] = name;
  r->headerTexts[CNorvRecord::kTextModel] = model;
  r->SetResultF(17, runTime);
  r->histogram.fill(99999);  // the fill of a record without statistics
  return r;
}

inline std::unique_ptr<CNorvRecord> Record(int type, const CString& name) {
  auto r = SoundLevelRecord(name);
  r->recordType = type;
  return r;
}

}  // namespace export_test
