// The RT-60 record of the export tests: octave bands 8 Hz .. 16 kHz (codes 3 to 36), a 0.005 s
// period, three ensemble points and five decays, the third excluded; every decay has T20
// 0.45 s except in its first band.
#pragma once
#include <memory>

#include "export_test_support.h"
#include "records/histories/event_info.h"

namespace export_test {

constexpr int64_t kRt60Start = 1683115205;  // 2023-05-03 12:00:05

inline std::unique_ptr<CNorvRecord> Rt60Record() {
  auto r = Record(CNorvRecord::kRt60, u"RT.1");
  r->rt60Words[1] = 3;
  r->rt60Words[2] = 36;
  r->rt60Words[12] = 1;
  CMeasureRt60& ensemble = r->Rt60();
  ensemble.pointCount = 3;
  ensemble.decayCurves.resize(12);
  for (int b = 0; b < 12; ++b) ensemble.decayCurves[b].points = {1e6f, 1e5f, 1e4f};
  for (int n = 0; n < 5; ++n) {
    auto* e = new CEventInfo;
    e->startTime = kRt60Start + 60 * n;
    e->eventWord14 = n == 1;  // band overload
    e->rt60.value16 = static_cast<uint16_t>(n / 2 + 1);
    e->rt60.flag = n == 2 ? 0 : 1;
    for (int b = 0; b < 12; ++b) {
      e->rt60.SetCell(CMeasureRt60::kRowT20, b, b == 0 ? 0.0f : 0.45f);
      e->rt60.SetCell(CMeasureRt60::kRowCu, b, 0.031f);
    }
    r->events.Add(e);
  }
  return r;
}

}  // namespace export_test
