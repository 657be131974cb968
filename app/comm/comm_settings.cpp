// The facade's setting operations (controls read and written by tag), the clock reads, and
// the status texts of the Instrument Manager.
#include <cmath>
#include <cstring>
#include <ctime>

#include "comm/comm_mngr.h"
#include "comm/comm_texts.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "records/support/folders_cal.h"

using namespace comm;

namespace {
constexpr int64_t kClockFallback = 1109574000;
// The preamplifier's sensors report a value below -9999 when they have none.
constexpr float kNoSensorValue = -99999.f;
// Raw values with the top bit set are replaced by the fallback: 0x7FFFFFFF passes unchanged,
// 0x80000000 does not. The result is therefore never negative.
int64_t ClockValue(uint32_t raw) { return raw >= 0x80000000u ? kClockFallback : static_cast<int64_t>(raw); }
using platform::StartsWith;
}  // namespace

// The caller's buffer must hold settings_block::kSize bytes. It is zeroed before the read, so
// bytes from an earlier use do not survive into it.
BOOL CNorvCommMngr::GetSettingsBlock(BYTE* block) {
  if (!block) return FALSE;
  std::memset(block, 0, norv::settings_block::kSize);
  return ReadArray(REQ_GET_CONTROL, Tag("CO01"), 0, VT_UI1, norv::settings_block::kSize, block,
                   norv::settings_block::kSize);
}
BOOL CNorvCommMngr::SetSettingsBlock(const BYTE* block) {
  return block && WriteArray(REQ_SET_CONTROL, Tag("CO01"), 0, VT_UI1, norv::settings_block::kSize, block,
                             norv::settings_block::kSize);
}
BOOL CNorvCommMngr::GetPreferencesBlock(BYTE* block) {
  if (!block) return FALSE;
  // The fill here is the byte value 1, not 0 as for the settings block, so zeros cannot be used to
  // tell that a read failed.
  std::memset(block, 1, norv::preferences_block::kSize);
  return ReadArray(REQ_GET_CONTROL, Tag("CO02"), 0, VT_UI1, norv::preferences_block::kSize, block,
                   norv::preferences_block::kSize);
}
BOOL CNorvCommMngr::SetPreferencesBlock(const BYTE* block) {
  return block && WriteArray(REQ_SET_CONTROL, Tag("CO02"), 0, VT_UI1, norv::preferences_block::kSize, block,
                             norv::preferences_block::kSize);
}

BOOL CNorvCommMngr::SetRmsWeighting(WORD w, BOOL resetFirst) {
  if (!StopFirst() || (resetFirst && !ResetFirst())) return FALSE;
  if (w < 1 || w > 3) return FALSE;
  // The caller counts weightings from 1 and the instrument from 0: 3 is sent as 2. GetRmsWeighting
  // undoes this.
  return SetControlInt(w - 1, Tag("FW01"), 0);
}
BOOL CNorvCommMngr::GetRmsWeighting(WORD* w) {
  int32_t v = 0;
  if (!MakeInt(REQ_GET_CONTROL, Tag("FW01"), 1, VT_UI4, &v)) return FALSE;
  // 0 becomes 1 and 2 becomes 3. Every other value, not just 1, is reported as 2.
  if (w) *w = v == 0 ? 1 : v == 2 ? 3 : 2;
  return TRUE;
}
// The codes 4, 2 and 5 are sent as 0, 1 and 2. GetPeakWeighting holds the reverse mapping, so
// change the two together.
BOOL CNorvCommMngr::SetPeakWeighting(WORD w) {
  // A weighting the instrument lacks is refused before anything is stopped or reset.
  const int value = w == 4 ? 0 : w == 2 ? 1 : w == 5 ? 2 : -1;
  if (value < 0) return FALSE;
  if (!StopFirst() || !ResetFirst()) return FALSE;
  return SetControlInt(value, Tag("PW10"), 0);
}
BOOL CNorvCommMngr::GetPeakWeighting(WORD* w) {
  int32_t v = 0;
  if (!MakeInt(REQ_GET_CONTROL, Tag("PW10"), 2, VT_I4, &v)) return FALSE;
  // Like the RMS read, this has a catch-all: 0 gives 4, 2 gives 5 and the rest give 2.
  if (w) *w = v == 0 ? 4 : v == 2 ? 5 : 2;
  return TRUE;
}
BOOL CNorvCommMngr::SetDetector(WORD d, BOOL resetFirst) {
  if (!StopFirst() || (resetFirst && !ResetFirst())) return FALSE;
  // Code 3 is sent as 0, while 1 and 2 go out unchanged.
  const int value = d == 3 ? 0 : d == 1 ? 1 : d == 2 ? 2 : -1;
  if (value < 0) return FALSE;
  return SetControlInt(value, Tag("DW01"), 0);
}
BOOL CNorvCommMngr::GetDetector(WORD* d) {
  int32_t v = 0;
  if (!MakeInt(REQ_GET_CONTROL, Tag("DW01"), 2, VT_I4, &v)) return FALSE;
  // A value outside 0 to 2 leaves *d as it was although the call returns TRUE, so the caller
  // should give it a starting value.
  if (d && v >= 0 && v <= 2) *d = v == 0 ? 3 : static_cast<WORD>(v);
  return TRUE;
}
// The value is passed on without a range check, at the fixed index 3.
BOOL CNorvCommMngr::SetIntegration(int value) {
  return StopFirst() && ResetFirst() && SetControlInt(value, Tag("DW02"), 3);
}

BOOL CNorvCommMngr::SetDoseThreshold(int dose, float dB) {
  if (!StopFirst() || !ResetFirst()) return FALSE;
  // The range is written as a negated "inside" test so that a NaN, which fails both comparisons,
  // is refused too.
  if ((dose != 0 && dose != 1) || !(dB >= 20.f && dB <= 200.f)) return FALSE;
  // Both doses share one tag and differ by index: dose 0 is at 8 and dose 1 at 9. The other dose
  // settings follow the same scheme.
  return SetControlFloat(dB, Tag("DS02"), 8 + dose);
}
BOOL CNorvCommMngr::SetDoseExchangeRate(int dose, int rate) {
  if (!StopFirst() || !ResetFirst()) return FALSE;
  if ((dose != 0 && dose != 1) || rate < 3 || rate > 6) return FALSE;
  // The rate goes out as an offset from 3, so a rate of 5 is sent as 2. GetDoseExchangeRate adds
  // the 3 back.
  return SetControlInt(rate - 3, Tag("DS03"), 8 + dose);
}
BOOL CNorvCommMngr::SetDoseCriterionLevel(int dose, float dB) {
  if (!StopFirst() || !ResetFirst()) return FALSE;
  if ((dose != 0 && dose != 1) || !(dB >= 20.f && dB <= 200.f)) return FALSE;
  return SetControlFloat(dB, Tag("DS04"), 8 + dose);
}
BOOL CNorvCommMngr::SetDoseCriterionDuration(int dose, float hours) {
  if (!StopFirst() || !ResetFirst()) return FALSE;
  // Hours, not minutes or seconds: a tenth of an hour up to one day.
  if ((dose != 0 && dose != 1) || !(hours >= 0.1f && hours <= 24.f)) return FALSE;
  return SetControlFloat(hours, Tag("DS05"), 8 + dose);
}

namespace {
// A dose value read back is taken when it lies in the range its setter accepts.
BOOL DoseFloat(CNorvCommMngr* m, int dose, int32_t tag, float lo, float hi, float* out) {
  if (dose > 1) return FALSE;
  float v = -1.f;
  // A failed read returns before *out is touched, whereas a value out of range sets it to 0. Both
  // return FALSE.
  if (!m->GetControlFloat(&v, tag, 8 + dose)) return FALSE;
  const bool valid = v >= lo && v <= hi;
  if (out) *out = valid ? v : 0.f;
  return valid;
}
}  // namespace

// The lower limit here and for the criterion level is 0, while the setters ask for at least 20. A
// stored 10 dB therefore reads as valid but could not be written back.
BOOL CNorvCommMngr::GetDoseThreshold(int dose, float* out) { return DoseFloat(this, dose, Tag("DS02"), 0.f, 200.f, out); }
BOOL CNorvCommMngr::GetDoseCriterionLevel(int dose, float* out) {
  return DoseFloat(this, dose, Tag("DS04"), 0.f, 200.f, out);
}
BOOL CNorvCommMngr::GetDoseCriterionDuration(int dose, float* out) {
  // The small margin lets through a 0.1 that comes back slightly low from rounding.
  return DoseFloat(this, dose, Tag("DS05"), 0.1f - 1e-6f, 24.f, out);
}
BOOL CNorvCommMngr::GetDoseExchangeRate(int dose, BYTE* out) {
  if (dose > 1) return FALSE;
  int32_t v = -1;
  if (!MakeInt(REQ_GET_CONTROL, Tag("DS03"), 8 + dose, VT_I4, &v)) return FALSE;
  // The instrument's 0 to 3 become 3 to 6. Anything else stores 0 in *out and returns FALSE.
  v += 3;
  const bool valid = v >= 3 && v <= 6;
  if (out) *out = valid ? static_cast<BYTE>(v) : 0;
  return valid;
}
// A dose other than 1 is treated as dose 0 here; it is not refused as in the numeric dose setters.
BOOL CNorvCommMngr::SetDoseName(int dose, const CString& name) {
  return StopFirst() && ResetFirst() && SetControlString(name, Tag("DS06"), dose == 1 ? 9 : 8);
}
BOOL CNorvCommMngr::GetDoseName(int dose, CString* out) { return GetControlString(out, Tag("DS06"), dose == 1 ? 9 : 8); }
BOOL CNorvCommMngr::GetDoseThreshEnable(int dose, DWORD* out) { return GetControlInt(out, Tag("DS07"), 8 + dose); }
BOOL CNorvCommMngr::GetMarkerEnable(int marker, DWORD* out) {
  // Markers 0 to 9 sit at indices 15 to 24, so marker 3 is at 18. A number above 9 falls back to
  // index 15.
  if (GetControlInt(out, Tag("MK02"), marker > 9 ? 15 : 15 + marker)) return TRUE;
  // After a failed read *out holds 4, so a caller that ignores the result still finds a defined
  // value.
  if (out) *out = 4;
  return FALSE;
}

BOOL CNorvCommMngr::ReadSeconds(long code, DWORD* hhmm) {
  int32_t s = 0;
  if (!MakeInt(REQ_GET_CONTROL, code, 0, VT_UI4, &s)) return FALSE;
  const uint32_t secs = static_cast<uint32_t>(s);
  // Packs hours and minutes into one decimal number: 81000 seconds are 22 hours and 30 minutes,
  // giving 2230. Leftover seconds are dropped, and a full day of 86400 would give 2400.
  if (hhmm) *hhmm = secs / 3600 * 100 + secs % 3600 / 60;
  return TRUE;
}
BOOL CNorvCommMngr::GetDayTime(DWORD* hhmm) { return ReadSeconds(Tag("DN01"), hhmm); }
BOOL CNorvCommMngr::GetEveningTime(DWORD* hhmm) { return ReadSeconds(Tag("DN02"), hhmm); }
BOOL CNorvCommMngr::GetNightTime(DWORD* hhmm) { return ReadSeconds(Tag("DN03"), hhmm); }

// The six percentages are written as one array, so a single one cannot be changed without
// supplying the other five.
BOOL CNorvCommMngr::SetLnPercentages(const float values[6]) {
  return StopFirst() && ResetFirst() && WriteArray(REQ_SET_CONTROL, Tag("LN02"), 4, VT_R4, 6, values, 6 * sizeof(float));
}
BOOL CNorvCommMngr::GetLnPercentages(float values[6]) {
  std::memset(values, 0, 6 * sizeof(float));
  return ReadArray(REQ_GET_CONTROL, Tag("LN02"), 4, VT_R4, 6, values, 6 * sizeof(float));
}
BOOL CNorvCommMngr::SetExceedanceTriggerLevel(int index, float dB) {
  return StopFirst() && ResetFirst() && SetControlFloat(dB, Tag("EV02"), index);
}
BOOL CNorvCommMngr::SetObaRange(int value) { return StopFirst() && ResetFirst() && SetControlInt(value, Tag("OB05"), 6); }

BOOL CNorvCommMngr::SetMicrophoneSensitivity(float dB, int, BOOL resetFirst, BOOL modelTest) {
  if (resetFirst && !ResetFirst()) return FALSE;
  // Turns decibels into a linear factor: -40 dB gives 100 and 20 dB gives 0.1. GetSensitivity
  // applies the inverse.
  const float value = std::pow(10.f, dB / -20.f);
  // The margin keeps a firmware number held as a float just under 1.5 from failing the test. The
  // other tag is used only if the caller asks for the model test as well.
  const bool q47 = modelTest && StartsWith(m_strModel, u"Q47") && m_fFirmwareVersion + 1e-4f >= 1.5f;
  if (!SetControlFloat(value, q47 ? Tag("CA03") : Tag("CA01"), 0)) return FALSE;
  // The value is written first; only then is a running instrument stopped.
  RefreshRunState();
  // The log line is added only if the instrument was running, the stop request succeeded and a
  // frame is there to take it.
  if (!m_bStopped && Request(REQ_OPERATION, 257, 0, nullptr) && m_frame) m_frame->AddLogEntry(IDS_LOG_STOP);
  return TRUE;
}
BOOL CNorvCommMngr::GetSensitivity(float* out, BOOL asDb) {
  float v = 1.f;
  VARIANT x;
  VariantInit(&x);
  // The variant is given its type before the request, and the answer is then read from the
  // matching float member.
  x.vt = VT_R4;
  x.fltVal = 1.f;
  if (!Request(REQ_GET_CONTROL, Tag("CA01"), 0, &x)) return FALSE;
  v = x.fltVal;
  // Zero has no logarithm, so it is returned as 0 even when decibels are asked for.
  if (asDb && v != 0.f) v = -20.f * std::log10(v);
  if (out) *out = v;
  return TRUE;
}
BOOL CNorvCommMngr::SetCalibratorLevel(float dB, int n) {
  static const int32_t kTags[] = {Tag("CB01"), Tag("CB02"), Tag("CB03"), Tag("CB04")};
  if (n < 0 || n > 3) return FALSE;
  // From firmware 1.5 on, the level is written without stopping or resetting. Older firmware needs
  // both to succeed first, and the frequency setter follows the same rule.
  if (!FirmwareAtLeast(1.5f) && (!StopFirst() || !ResetFirst())) return FALSE;
  return SetControlFloat(dB, kTags[n], 0);
}
BOOL CNorvCommMngr::SetCalibratorFrequency(float hz, int n) {
  static const int32_t kTags[] = {Tag("CBF1"), Tag("CBF2"), Tag("CBF3"), Tag("CBF4")};
  if (n < 0 || n > 3) return FALSE;
  if (!FirmwareAtLeast(1.5f) && (!StopFirst() || !ResetFirst())) return FALSE;
  return SetControlFloat(hz, kTags[n], 0);
}
// Unlike level and frequency, the name is written without stop or reset on any firmware.
BOOL CNorvCommMngr::SetCalibratorName(const CString& name, int n) {
  static const int32_t kTags[] = {Tag("CBS1"), Tag("CBS2"), Tag("CBS3"), Tag("CBS4")};
  if (n < 0 || n > 3) return FALSE;
  return SetControlString(name, kTags[n], 0);
}
BOOL CNorvCommMngr::SetDefaultName(const CString& name) {
  return StopFirst() && ResetFirst() && SetControlString(name, Tag("FN01"), 0);
}
BOOL CNorvCommMngr::SetOverallTitle(const CString& title) {
  return StopFirst() && ResetFirst() && SetControlString(title, Tag("OT01"), 0);
}
BOOL CNorvCommMngr::SetMeasurementControl(int value) {
  return StopFirst() && ResetFirst() && SetControlInt(value, Tag("RM01"), 0);
}
BOOL CNorvCommMngr::SetMeasurementTime(DWORD value) {
  // The cast keeps the bits and VT_UI4 marks them as unsigned: 3000000000 passes through as
  // -1294967296. The read functions cast back the same way.
  int32_t v = static_cast<int32_t>(value);
  return StopFirst() && ResetFirst() && MakeInt(REQ_SET_CONTROL, Tag("RM02"), 0, VT_UI4, &v);
}
BOOL CNorvCommMngr::SetStableTime(DWORD value) {
  int32_t v = static_cast<int32_t>(value);
  return StopFirst() && ResetFirst() && MakeInt(REQ_SET_CONTROL, Tag("RM03"), 0, VT_UI4, &v);
}
BOOL CNorvCommMngr::SetDeltaDb(float value) {
  return StopFirst() && ResetFirst() && SetControlFloat(value, Tag("RM04"), 0);
}
BOOL CNorvCommMngr::GetMeasurementTime(DWORD* out) {
  int32_t v = 0;
  if (!MakeInt(REQ_GET_CONTROL, Tag("RM02"), 0, VT_UI4, &v)) return FALSE;
  if (out) *out = static_cast<DWORD>(v);
  return TRUE;
}
BOOL CNorvCommMngr::GetMeasCounts(DWORD* out) {
  int32_t v = 0;
  if (!MakeInt(REQ_GET_CONTROL, Tag("RM06"), 0, VT_UI4, &v)) return FALSE;
  if (out) *out = static_cast<DWORD>(v);
  return TRUE;
}

BOOL CNorvCommMngr::ReadClockControl(long code, int64_t* out) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // The computer's current time is stored first, so after a failed read *out holds that time
  // together with a FALSE result.
  if (out) *out = now;
  int32_t raw = 0;
  if (!MakeInt(REQ_GET_CONTROL, code, 0, VT_UI4, &raw)) return FALSE;
  // The date's own offset: today's put a date across a summer-time change an hour off, and a
  // winter date read in summer on the day before.
  if (out) *out = LocalClockToUtc(ClockValue(static_cast<uint32_t>(raw)));
  return TRUE;
}
BOOL CNorvCommMngr::GetStartDate(int64_t* out) { return ReadClockControl(Tag("RM10"), out); }
BOOL CNorvCommMngr::GetEndDate(int64_t* out) { return ReadClockControl(Tag("RM11"), out); }

// The lock settings are written directly, with no stop or reset beforehand.
BOOL CNorvCommMngr::SetLockCombination(int value) { return SetControlInt(value, Tag("LK04"), 0); }
BOOL CNorvCommMngr::SetLockMode(int value) { return SetControlInt(value, Tag("LK01"), 0); }
BOOL CNorvCommMngr::SetCalWhileLocked(int value) { return SetControlInt(value, Tag("LK02"), 0); }

namespace {
// Goes through Request with a variant typed as a signed integer. On failure *out is left alone, so
// callers should set a default before they ask.
BOOL OneInt(CNorvCommMngr* m, int32_t tag, DWORD* out) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  if (!m->Request(REQ_GET_CONTROL, tag, 0, &x)) return FALSE;
  if (out) *out = static_cast<DWORD>(x.lVal);
  return TRUE;
}
}  // namespace
BOOL CNorvCommMngr::GetCalWhileLocked(DWORD* out) { return OneInt(this, Tag("LK02"), out); }
BOOL CNorvCommMngr::GetResetPrompt(DWORD* out) { return OneInt(this, Tag("RP01"), out); }
BOOL CNorvCommMngr::GetAutoSyncDateTime(DWORD* out) { return OneInt(this, Tag("DP04"), out); }
BOOL CNorvCommMngr::GetTactEnable(DWORD* out) { return OneInt(this, Tag("LTM5"), out); }

BOOL CNorvCommMngr::SetUsbHostPort(int value) { return SetControlInt(value, Tag("UHPW"), 0); }
BOOL CNorvCommMngr::SetTimeZone(int hours, int minutes) {
  // These are two separate writes. FALSE can mean that the hours were already changed and only the
  // minutes failed.
  return SetControlInt(hours, Tag("TZH1"), 0) && SetControlInt(minutes, Tag("TZM1"), 0);
}
BOOL CNorvCommMngr::SetDisplayOption(int n, int value) {
  // The tag's last character is its lowest byte, so adding n moves the digit: n = 2 gives 'DSP3'.
  // The limit of 7 keeps the sum within the eight tags.
  if (n < 0 || n > 7) return FALSE;
  return SetControlInt(value, Tag("DSP1") + n, 0);  // 'DSP1'..'DSP8'
}
BOOL CNorvCommMngr::SetSmsOutType(int n, int type) {
  static const int32_t kTags[] = {Tag("SOT1"), Tag("SOT2"), Tag("SOT3")};
  // An n outside 0 to 2 selects the first output; it is not refused. SetSmsOutNumber does the
  // same, so type and number stay paired.
  return SetControlInt(type, kTags[n >= 0 && n <= 2 ? n : 0], 0);
}
BOOL CNorvCommMngr::SetSmsOutNumber(int n, const CString& number) {
  static const int32_t kTags[] = {Tag("SON1"), Tag("SON2"), Tag("SON3")};
  return SetControlString(number, kTags[n >= 0 && n <= 2 ? n : 0], 0);
}
BOOL CNorvCommMngr::SetInstrumentMode(int mode) { return SetControlInt(mode, Tag("IM01"), 0); }
BOOL CNorvCommMngr::SetRs232Mode(int value) { return SetControlInt(value, Tag("RS01"), 0); }
BOOL CNorvCommMngr::SetWeatherOption(int value) { return SetControlInt(value, Tag("AD01"), 0); }

BOOL CNorvCommMngr::GetReferenceSpectrum(int32_t code, float* values) {
  // Tags are packed with the first character highest, so comparing the numbers compares the
  // letters: 'FRS1' gives 12 values and 'TRS1' gives 36. Codes from 'FRS5' to 'TRS0' are refused.
  const uint32_t n = code < Tag("FRS5") ? 12 : code > Tag("TRS0") ? 36 : 0;
  if (!values || !n) return FALSE;
  std::memset(values, 0, n * sizeof(float));
  return ReadArray(REQ_GET_CONTROL, code, 0, VT_R4, n, values, n * sizeof(float));
}
BOOL CNorvCommMngr::SetReferenceSpectrum(int32_t code, const float* values) {
  // This must split the codes as the read does, because the count also fixes how many floats are
  // taken from the caller's array.
  const uint32_t n = code < Tag("FRS5") ? 12 : code > Tag("TRS0") ? 36 : 0;
  if (!values || !n) return FALSE;
  return WriteArray(REQ_SET_CONTROL, code, 0, VT_R4, n, values, n * sizeof(float));
}

BOOL CNorvCommMngr::GetInstrumentTime(WORD* day, WORD* month, WORD* year, WORD* hour, WORD* minute, WORD* second) {
  InstrumentTime t;
  GetInstrumentTimeEx(&t);
  // Failure is taken from the flag, which both read paths below set. Any of the six pointers may
  // be null when its part is not wanted.
  if (t.failed) return FALSE;
  if (day) *day = t.day;
  if (month) *month = t.month;
  if (year) *year = t.year;
  if (hour) *hour = t.hour;
  if (minute) *minute = t.minute;
  if (second) *second = t.second;
  return TRUE;
}

namespace {
// Only the date and time fields are set. `failed` is not cleared, so a structure reused after a
// failure still counts as failed.
void FillTime(InstrumentTime* t, int64_t clock, uint32_t ms) {
  // The clock counts the instrument's local time as if it were UTC.
  std::tm tm{};
  platform::ToUtc(clock, tm);
  // std::tm counts years from 1900 and months from 0, so 105 and 1 become 2005 and 2.
  t->year = static_cast<WORD>(tm.tm_year + 1900);
  t->month = static_cast<WORD>(tm.tm_mon + 1);
  t->day = static_cast<WORD>(tm.tm_mday);
  t->hour = static_cast<WORD>(tm.tm_hour);
  t->minute = static_cast<WORD>(tm.tm_min);
  t->second = static_cast<WORD>(tm.tm_sec);
  t->millisecond = static_cast<WORD>(ms);
}
}  // namespace

BOOL CNorvCommMngr::GetInstrumentTimeEx(InstrumentTime* t) {
  if (!t) return FALSE;
  // Firmware 1.6 and later gives the time with milliseconds through another tag; older firmware
  // gets 0 there. Neither path converts to UTC, unlike the start and end dates, because the fields
  // show the instrument's own clock.
  if (FirmwareAtLeast(1.6f)) return GetInstrumentTimeHiRes(t);
  int32_t raw = 0;
  if (!MakeInt(REQ_GET_CONTROL, Tag("DT01"), 0, VT_UI4, &raw)) {
    t->failed = true;
    return FALSE;
  }
  FillTime(t, ClockValue(static_cast<uint32_t>(raw)), 0);
  return TRUE;
}

BOOL CNorvCommMngr::GetInstrumentTimeHiRes(InstrumentTime* t) {
  uint32_t v[2] = {};
  if (!ReadArray(REQ_GET_CONTROL, Tag("DT02"), 0, VT_UI4, 2, v, sizeof v)) {
    t->failed = true;
    return FALSE;
  }
  // The first word is the clock in seconds and the second the milliseconds. Only the first goes
  // through the fallback test.
  FillTime(t, ClockValue(v[0]), v[1]);
  return TRUE;
}

BOOL CNorvCommMngr::GetLanguageNames(std::vector<CString>* names) {
  if (!names) return FALSE;
  *names = {u"English", u"Français", u"Deutsch", u"Italiano", u"Português(pt)", u"Español", u"Svenska", u"Norsk"};
  // The limits add up: firmware 1.6 gets the eight basic names plus two. New names go at the end,
  // so the positions of the earlier ones stay the same.
  if (FirmwareAtLeast(1.5f)) names->push_back(u"Português(br)");
  if (FirmwareAtLeast(1.6f)) names->push_back(u"Cestina");
  if (FirmwareAtLeast(2.2f)) names->push_back(u"Turkish");
  return TRUE;
}

// Bit 29 tells whether there is a preamplifier to name, and bits 28 and 27 tell which. For a Vyx
// model 0x30000000 gives KLPVyx1 and 0x38000000 gives KLPVyx1L; for other models bit 27 plays no
// part.
CString CNorvCommMngr::PreampNameFromStatus(const CString& model, DWORD w1) {
  if (!(w1 & (1u << 29))) return platform::LoadResString(IDS_PREAMP_DIRECT);
  const bool b28 = w1 & (1u << 28), b27 = w1 & (1u << 27);
  if (StartsWith(model, u"Vyx")) return b28 ? (b27 ? u"KLPVyx1L" : u"KLPVyx1") : (b27 ? u"KLPVyx2L" : u"KLPVyx2");
  return b28 ? CString(u"KLPQ47") : platform::LoadResString(IDS_PREAMP_OTHER);
}

BOOL CNorvCommMngr::GetPreampName(CString* out) {
  DWORD w1 = 0;
  if (!GetStatusWords(nullptr, &w1, nullptr)) return FALSE;
  // The model comes from the stored member, not from a new request, so it must already be filled
  // in for the name to be right.
  if (out) *out = PreampNameFromStatus(m_strModel, w1);
  return TRUE;
}

// Fills the texts in stages: model and type first, then for types 4 and 11 the sensor block, and
// for type 11 also the heater. Texts that do not apply stay empty. The result is FALSE when the
// model, type or sensor block could not be read.
BOOL CNorvCommMngr::GetStatusText(StatusTexts* r) {
  if (!r) return FALSE;
  for (auto& t : r->text) t.clear();
  CString model;
  int32_t type = 0;
  if (!GetModelName(&model) || !MakeInt(REQ_GET_SYSTEM_INFO, 0x2000B, 0, VT_I4, &type)) {
    r->text[StatusTexts::kModel] = u"Communications Error Occurred!";
    return FALSE;
  }
  static const char16_t* kVyx[] = {u"Direct", u"KLPVyx1", u"KLPVyx1L", u"KLPVyx2", u"KLPVyx2L", u"KLPVyx2B", u"KLPQ47"};
  static const char16_t* kQ47[] = {u"Direct",  u"KLPQ47",  u"IEPE",     u"invalid", u"918C40",   u"KLP5500",
                                   u"KLPVyx1", u"KLPVyx1L", u"KLPVyx2", u"KLPVyx2L", u"KLPVyx2B", u"KLP5503"};
  if (StartsWith(model, u"Vyx")) {
    r->text[StatusTexts::kModel] = type >= 0 && type <= 6 ? kVyx[type] : u"invalid";
    r->text[StatusTexts::kFamily] = u"Vyx";
  } else if (StartsWith(model, u"Q47")) {
    r->text[StatusTexts::kModel] = type >= 0 && type <= 11 ? kQ47[type] : u"invalid";
    r->text[StatusTexts::kFamily] = u"Q47";
  } else {
    // An unknown model is not an error: all texts are empty and the result is TRUE.
    return TRUE;
  }
  // Only these two types go on to the sensor readings; for the others the name and family are the
  // whole answer.
  if (type != 4 && type != 11) return TRUE;
  uint8_t b[28] = {};
  // A sensor block the instrument did not give is no reading: its levels show as the
  // instrument's own "no value" and its serial and firmware as unknown, never as a 0.0 %,
  // 0.0 degrees or a serial 0 that nobody read.
  const bool sensorsRead = ReadArray(REQ_GET_SYSTEM_INFO, 0x20A05, 0, VT_UI1, 28, b, sizeof b);
  float humidity = kNoSensorValue, t2 = kNoSensorValue, t1 = kNoSensorValue;
  int32_t number = 0;
  uint32_t flags = 0, version = 0;
  if (sensorsRead) {
    // The fields are copied out because the byte buffer has no alignment guarantee for floats or
    // integers. Bytes 12 to 15 are skipped.
    std::memcpy(&humidity, b, 4);
    std::memcpy(&t2, b + 4, 4);
    std::memcpy(&t1, b + 8, 4);
    std::memcpy(&number, b + 16, 4);
    std::memcpy(&flags, b + 20, 4);
    std::memcpy(&version, b + 24, 4);
    r->text[StatusTexts::kSerial] = platform::Format("%d", number);
    // The top byte is the number before the point and the next two are the digits after it:
    // 0x01060200 shows as 1.62. The lowest byte is not shown.
    r->text[StatusTexts::kFirmware] =
        platform::Format("%d.%d%d", int(version >> 24 & 0xFF), int(version >> 16 & 0xFF), int(version >> 8 & 0xFF));
  } else {
    r->text[StatusTexts::kSerial] = u"---";
    r->text[StatusTexts::kFirmware] = u"---";
  }
  DWORD unit = 0;
  // If the unit cannot be read, Celsius is used.
  const bool fahrenheit = GetControlInt(&unit, Tag("UNT1"), 0) && unit != 0;
  // Readings below -9999 show as dashes, which also covers the -99999 set when the block was not
  // read. Otherwise 20 degrees Celsius shows as 20.0 or 68.0.
  auto temperature = [&](float c) {
    if (c < -9999.f) return platform::Format(fahrenheit ? "--- °F" : "--- °C");
    return fahrenheit ? platform::Format("%1.1f °F", c * 1.8 + 32) : platform::Format("%1.1f °C", double(c));
  };
  r->text[StatusTexts::kTemperature2] = temperature(t2);
  r->text[StatusTexts::kTemperature1] = temperature(t1);
  r->text[StatusTexts::kHumidity] = humidity < -9999.f ? platform::Format("--- %%") : platform::Format("%1.1f %%", double(humidity));
  // Type 4 ends here, with an error bit of its own and no heater request.
  if (type == 4) {
    if (flags & 0x4) r->text[StatusTexts::kError] = u"Temp./Humidity Read Error";
    return sensorsRead;
  }
  DWORD heater = static_cast<DWORD>(-1);
  // The value is set back to -1 after a failure, whatever the call left in it, so that the switch
  // ends in its default case.
  if (!GetControlInt(&heater, Tag("P3HT"), 0)) heater = static_cast<DWORD>(-1);
  // Takes bits 9 and 10, since the shift binds tighter than the mask: flags of 0x600 give 3, shown
  // as Auto:High. They matter only when the heater setting is 1.
  const uint32_t autoBits = flags >> 9 & 3;
  switch (static_cast<int32_t>(heater)) {
    case 0: r->text[StatusTexts::kHeater] = u"Off"; break;
    case 1: r->text[StatusTexts::kHeater] = autoBits == 0 ? u"Auto:Off" : autoBits == 3 ? u"Auto:High" : u"Auto:Low"; break;
    case 2: r->text[StatusTexts::kHeater] = u"Low"; break;
    case 3: r->text[StatusTexts::kHeater] = u"High"; break;
    default: r->text[StatusTexts::kHeater] = u"Communications Error"; break;
  }
  // Bit 8 and an unread sensor block give the same text. The flags are 0 when nothing was read, so
  // the second test is needed.
  if ((flags & 0x100) || !sensorsRead) r->text[StatusTexts::kError] = u"Communications Error";
  return sensorsRead;
}
