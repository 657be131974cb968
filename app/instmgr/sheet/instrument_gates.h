// The model and firmware tests of the calibration windows, over the facade they were given:
// the model is the connected instrument's model text (the facade's own when the program has
// none), the firmware the facade's version (0 without a facade).
#pragma once
#include "comm/comm_mngr.h"

namespace gates {

inline CString ModelText(const CNorvCommMngr* comm) {
  if (!g_strInstrumentModel.empty() || !comm) return g_strInstrumentModel;
  return comm->ModelName();
}
inline CString ModelPrefix(const CNorvCommMngr* comm) { return ModelText(comm).substr(0, 3); }
inline bool IsQ47(const CNorvCommMngr* comm) { return ModelPrefix(comm) == u"Q47"; }
inline bool IsVyx(const CNorvCommMngr* comm) { return ModelPrefix(comm) == u"Vyx"; }
inline float Firmware(const CNorvCommMngr* comm) { return comm ? comm->m_fFirmwareVersion : 0.f; }
inline bool Q47AtLeast(const CNorvCommMngr* comm, float v) {
  return comm && IsQ47(comm) && Firmware(comm) + 1e-4f >= v;
}
inline bool VyxAtLeast(const CNorvCommMngr* comm, float v) {
  return comm && IsVyx(comm) && Firmware(comm) + 1e-4f >= v;
}
inline bool IsQ47OrVyxV21(const CNorvCommMngr* comm) { return IsQ47(comm) || VyxAtLeast(comm, 2.1f); }
// Neither a Q47 with firmware 1.5 nor a Vyx with firmware 1.5.
inline bool OldFirmware(const CNorvCommMngr* comm) { return !Q47AtLeast(comm, 1.5f) && !VyxAtLeast(comm, 1.5f); }

}  // namespace gates
