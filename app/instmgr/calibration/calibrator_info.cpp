/*
 * Loads the instrument's calibration data into a plain record, one request per value, and reorders
 * its calibrator list. ReadFromInstrument fills the fields over the link, or through SetDefaults
 * when there is none. The separate level and frequency are copies of entry 0 taken at the end of
 * the read.
 */
#include "instmgr/calibration/calibrator_info.h"

#include <QString>

#include "comm/comm_mngr.h"
#include "instmgr/sheet/instrument_gates.h"
#include "platform/ui/dialog_services.h"
#include "records/instrument/instrument_text.h"

namespace {

// Packs the first character into the top byte: "CT02" becomes 0x43543032. The uint8_t casts keep a
// negative char from spreading its sign into the other bytes.
int32_t Tag(const char (&t)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                              (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3])));
}

// Trailing blanks stay; a string of blanks becomes empty.
CString TrimLeft(const CString& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
  return s.substr(i);
}

}  // namespace

// Bit 28 counts only with bit 29: 0x30000000 gives 1, 0x20000000 gives 2 and 0x10000000 gives 0.
int32_t MicClassFromStatus(uint32_t w1) {
  if (!(w1 & (1u << 29))) return 0;
  return (w1 & (1u << 28)) ? 1 : 2;
}

CCalibratorInfo::CCalibratorInfo(CNorvCommMngr* comm) {
  // Nothing is shown here: the read that needs the link says once that it is missing.
  if (comm && comm->IsConnected()) m_pCommMngr = comm;
}

void CCalibratorInfo::SetDefaults() {
  m_fCalibratorLevel = 114.f;
  m_fCalibratorFrequency = 1000.f;
  m_nCertReminderCode = m_nCertIntervalCode = 1;
  m_fSensitivity = 0.f;
  m_tLastCertified = 0;
  for (auto& c : m_calibrators) c = CCalibrator();
}

// Index 2 turns A B C D into C A B D. The chosen entry is copied first because the shift
// overwrites its place. The separate level and frequency copies are not updated here.
void CCalibratorInfo::MoveCalibratorToTop(int index) {
  if (index <= 0 || index >= kCalibrators) return;
  const CCalibrator chosen = m_calibrators[index];
  for (int i = index; i > 0; --i) m_calibrators[i] = m_calibrators[i - 1];
  m_calibrators[0] = chosen;
}

BOOL CCalibratorInfo::ReadFromInstrument() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) {
    platform::MessageBoxText("Not Connected, will load the default setup values");
    SetDefaults();
    return TRUE;
  }
  float sensitivity = 0.f;
  m_bSensitivityRead = comm->GetSensitivity(&sensitivity, TRUE) != FALSE;
  m_fSensitivity = m_bSensitivityRead ? sensitivity : 0.f;
  DWORD v = 0;
  // v is shared by these reads, so a code is taken only from an answered one; otherwise the
  // earlier value stays.
  if (comm->GetControlInt(&v, Tag("CT02"), 0)) m_nCertReminderCode = static_cast<int32_t>(v);
  if (comm->GetControlInt(&v, Tag("CT01"), 0)) m_nCertIntervalCode = static_cast<int32_t>(v);
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  m_tLastCertified = comm->Request(comm::REQ_GET_SYSTEM_INFO, Tag("CT00"), 0, &x) ? static_cast<int64_t>(x.lVal) : 0;
  DWORD w1 = 0;
  if (comm->GetStatusWords(nullptr, &w1, nullptr)) m_nMicClass = MicClassFromStatus(w1);
  if (gates::IsQ47OrVyxV21(comm)) {
    DWORD code = 0;
    CString model;
    if (comm->GetMiscTimeHistoryFlags(&code) && comm->GetModelName(&model))
      m_strPreamp = GetPreampNameForModel(model, static_cast<int>(code), false);
  } else {
    comm->GetPreampName(&m_strPreamp);
  }
  static const char kNames[4][5] = {"CBS1", "CBS2", "CBS3", "CBS4"};
  static const char kLevels[4][5] = {"CB01", "CB02", "CB03", "CB04"};
  static const char kFreqs[4][5] = {"CBF1", "CBF2", "CBF3", "CBF4"};
  for (int i = 0; i < kCalibrators; ++i) {
    CString name;
    if (comm->GetControlString(&name, Tag(kNames[i]), 0)) m_calibrators[i].name = TrimLeft(name);
    comm->GetControlFloat(&m_calibrators[i].level, Tag(kLevels[i]), 0);
    comm->GetControlFloat(&m_calibrators[i].frequency, Tag(kFreqs[i]), 0);
  }
  m_fCalibratorLevel = m_calibrators[0].level;
  m_fCalibratorFrequency = m_calibrators[0].frequency;
  return TRUE;
}
