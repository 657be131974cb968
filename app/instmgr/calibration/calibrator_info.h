// What the instrument keeps about its calibration: the preamplifier and microphone class,
// the sensitivity, the certification reminders and the four calibrators (entry 0 in use). The
// Calibrate page reads it control by control and writes it back itself. No widgets.
#pragma once
#include <cstdint>

#include "platform/text.h"
#include "platform/types.h"

class CNorvCommMngr;

struct CCalibrator {
  CString name;
  float level = 114.f;      // dB
  float frequency = 1000.f;  // Hz
  bool operator==(const CCalibrator& o) const {
    return name == o.name && level == o.level && frequency == o.frequency;
  }
};

class CCalibratorInfo {
 public:
  static constexpr int kCalibrators = 4;

  // The facade when it reports connected; else none (shown by nothing: the read reports it).
  explicit CCalibratorInfo(CNorvCommMngr* comm);
  CCalibratorInfo() = default;

  // Reads every field from the instrument; a failed read keeps a name and gives 0.0 for a
  // level or frequency. Without a facade the defaults. Always TRUE.
  BOOL ReadFromInstrument();
  // The defaults; the microphone class and preamplifier name stay.
  void SetDefaults();
  // Entry `index` (1..3) becomes entry 0; the entries between move down one place.
  void MoveCalibratorToTop(int index);

  CString m_strPreamp;
  float m_fCalibratorLevel = 114.f;
  float m_fSensitivity = 0.f;  // dB re 1 V/Pa
  // Whether the instrument answered the sensitivity read: an unanswered one is no 0.00 dB.
  bool m_bSensitivityRead = false;
  float m_fCalibratorFrequency = 1000.f;
  int32_t m_nCertReminderCode = 1;
  int32_t m_nCertIntervalCode = 1;
  int32_t m_nMicClass = 0;
  int64_t m_tLastCertified = 0;
  CCalibrator m_calibrators[kCalibrators];
  CNorvCommMngr* m_pCommMngr = nullptr;
};

// The class that status word 1 reports: 0 direct input (bit 29 clear), 1 (bit 28 set), else 2.
int32_t MicClassFromStatus(uint32_t statusWord1);
