// A connected simulated instrument with its calibration side (network module, through the real
// server), made the program's instrument, and its sensitivity factor as the instrument keeps it.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "comm_test_support.h"
#include "instmgr/calhistory/cal_log.h"
#include "records/support/folders_cal.h"
#include "tools/sim/calibration_sim.h"

namespace caltest {

// The instrument's sensitivity factor ('CA01').
inline float Factor(const sim::InstrumentModel& m) {
  float f = 0;
  const sim::Bytes b = m.Control(sim::Tag("CA01"), 0);
  if (b.size() >= 4) std::memcpy(&f, b.data(), 4);
  return f;
}
inline void SetFactor(sim::InstrumentModel& m, float f) {
  sim::Bytes b(4);
  std::memcpy(b.data(), &f, 4);
  m.SetControl(sim::Tag("CA01"), 0, b);
}

struct Connected {
  commtest::Instrument inst;
  std::shared_ptr<sim::CalibrationSim> cal;
  explicit Connected(const char* model = "Q47", const char* serial = "Q4700123")
      : inst(commtest::Link::kNetwork, model, serial) {
    cal = sim::CalibrationSim::Install(inst.model);
    EXPECT_TRUE(inst.Connect());
    HRESULT hr = 0;
    inst.facade->AfterConnect(&hr);
    g_pCommMngr = inst.facade.get();
    std::remove(platform::ToUtf8(GetCalHistoryLogPath(true)).c_str());
    std::remove(platform::ToUtf8(GetCalHistoryLogPath(false)).c_str());
  }
  ~Connected() {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
  std::vector<uint32_t> CheckOps() const {
    std::vector<uint32_t> out;
    for (uint32_t op : cal->Operations())
      if (op >= 267 && op <= 271) out.push_back(op);
    return out;
  }
};

}  // namespace caltest
