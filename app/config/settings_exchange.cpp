// A measurement setup to and from the instrument: read as one block on newer firmware or field
// by field, uploaded field by field so that every refused field can be named.
#include "comm/comm_mngr.h"
#include "comm/comm_request.h"
#include "config/config_context.h"
#include "config/config_settings.h"
#include "config/instrument_exchange.h"
#include "platform/uihook.h"
#include "records/support/folders_cal.h"

using comm::Tag;

namespace {

// The texts shown by the upload and the read. The ones with %s are completed through FillIn with
// the model prefix, so the placeholder has to stay in them.
const char16_t kNotConnected[] = u"Not Connected, cannot send setup values to the instrument";
const char16_t kUnmodified[] =
    u"No changes were made in the displayed setups on the PC.\nDo you want to load the PC Setup into the instrument "
    u"anyway?";
const char16_t kUploading[] = u"Uploading Settings.\n\nPlease wait...";
const char16_t kFailureHeader[] = u"\nThe following setting(s) failed to upload:\n";
const char16_t kLoaded[] = u"Measurement settings loaded into %s.";
const char16_t kFailed[] =
    u"One or more measurement settings failed to load into %s.\n Please make sure you are using the latest firmware "
    u"and try again.";
const char16_t kReading[] = u"Reading settings";
const char16_t kReadFailed[] = u"The settings could not be read from the instrument.";
const char16_t kSampleRateChanged[] = u"Sound Recording Sample Rate changed to 8 kHz.";

// The array parameter accepts only a literal of four characters plus its terminator, so a tag of
// the wrong length does not compile.
BOOL SetUInt(CNorvCommMngr* m, uint32_t v, const char (&tag)[5], long index = 0) {
  return m->SetControlInt(static_cast<long>(v), Tag(tag), index);
}

// A date as the instrument takes it: its clock counts local time as if it were UTC (as the
// block's date entries do), cut to whole days. Cutting the UTC value instead gave the day
// before to every zone east of Greenwich, whose local midnight falls on the previous UTC day.
uint32_t WholeDays(int64_t utc) {
  // The offset is asked for the date itself rather than for today, so a date on the other side of
  // a clock change gets its own offset.
  const int64_t local = utc + GetUtcOffsetSeconds(utc);
  // The integer division drops the time of day. For a zone two hours east, local midnight on 2
  // January 1970 is 79200 in UTC; adding 7200 gives 86400, which stays 86400 here, while 79200
  // alone would have been cut to 0.
  return static_cast<uint32_t>(local / 86400 * 86400);
}
// The hour and minute are split out of a decimal hhmm number: 1930 gives 19 * 60 + 30 = 1170
// minutes, or 70200 seconds.
uint32_t SecondsOfDay(int32_t hhmm) { return static_cast<uint32_t>((hhmm / 100 * 60 + hhmm % 100) * 60); }

}  // namespace

// Collects one row per field, each with its condition, label and send call, and then lets
// RunUpload work through them. The latch that follows is tried after every upload that was neither
// cancelled nor lost, even when fields were refused, but the result is a success only if the rows
// and the latch both succeeded. The return value alone does not tell a finished upload from one
// cancelled during the preparation, as both give 1; m_lastOutcome does.
BOOL CConfigSettings::SendToInstrument(QWidget* parent) {
  ConfigContext& ctx = GetConfigContext();
  CNorvCommMngr* m = ctx.CommMngr();
  if (!m) {
    ExchangeMessage(kNotConnected, platform::MB_OK | platform::MB_ICONWARNING);
    m_lastOutcome = ExchangeOutcome::kFailed;
    return 0;
  }
  // The manager is remembered in the record, and a later ReadFromInstrument uses it before asking
  // the context for one.
  CommMngr = m;
  UploadPreparation prep;
  prep.unmodifiedQuestion = kUnmodified;
  prep.waitText = kUploading;
  // PrepareUpload is told whether the setup has changes and is handed the question for the case
  // that it has none. Nothing has been sent by this function before it returns.
  m_lastOutcome = PrepareUpload(m, Modified != 0, prep, parent);
  if (m_lastOutcome == ExchangeOutcome::kCancelled) return 1;
  if (m_lastOutcome == ExchangeOutcome::kFailed) return 0;

  const bool q47 = ctx.IsQ47(), vyx = ctx.IsVyx();
  auto q47At = [&](float v) { return ctx.IsQ47FirmwareAtLeast(v); };
  auto vyxAt = [&](float v) { return ctx.IsVyxFirmwareAtLeast(v); };
  const int mode = ctx.InstrumentMode();
  // Several fields below are left out when the instrument is in mode 1. The mode is the one the
  // context reports, not the InstrumentMode field of this record, which is itself one of the
  // values uploaded further down.
  const bool modeNot1 = mode != 1;
  const bool groupD = q47 || vyxAt(1.102f);
  const enumConnectMode link = m->GetConnectionType();
  const bool usbOrNet = link == CONNECT_USB || link == CONNECT_IPSBC;
  // Changes the record itself, so the row for LN03 sends the limited value: 2 or more becomes 1,
  // while 0 and 1 stay.
  if (SpectralLnMode > 1) SpectralLnMode = 1;

  std::vector<UploadRow> rows;
  // Adds a row without sending anything or testing its condition. The closures refer to local
  // variables of this function, so the rows must not be used after it returns.
  auto row = [&](std::function<bool()> when, const char* label, std::function<BOOL()> send) {
    rows.push_back({std::move(when), label, std::move(send)});
  };
  auto always = [] { return true; };
  // The field is captured by reference and read only when the row is sent, so it must be a member
  // that is still there then. A field of another type would bind through a temporary that is gone
  // by that time, which is why unsigned and float fields need their own helpers. The tag is turned
  // into its number at once, so the closure holds no reference to the literal.
  auto word = [&](std::function<bool()> when, const char* label, const char (&tag)[5], const int32_t& v, long index = 0) {
    const int32_t tagCode = Tag(tag);
    row(std::move(when), label, [m, tagCode, &v, index] { return m->SetControlInt(v, tagCode, index); });
  };
  // The unsigned counterpart of word, needed for the flag and period fields held as uint32_t. The
  // cast only passes the value through the signed parameter of SetControlInt.
  auto uword = [&](std::function<bool()> when, const char* label, const char (&tag)[5], const uint32_t& v) {
    const int32_t tagCode = Tag(tag);
    row(std::move(when), label, [m, tagCode, &v] { return m->SetControlInt(static_cast<long>(v), tagCode, 0); });
  };
  auto real = [&](std::function<bool()> when, const char* label, const char (&tag)[5], const float& v) {
    const int32_t tagCode = Tag(tag);
    row(std::move(when), label, [m, tagCode, &v] { return m->SetControlFloat(v, tagCode, 0); });
  };
  auto text = [&](std::function<bool()> when, const char* label, const char (&tag)[5], const CString& v, long index = 0) {
    const int32_t tagCode = Tag(tag);
    row(std::move(when), label, [m, tagCode, &v, index] { return m->SetControlString(v, tagCode, index); });
  };

  // A: always.
  row(always, "DefaultName", [&] { return m->SetDefaultName(DefaultName); });
  row(always, "OverallTitle", [&] { return m->SetOverallTitle(OverallTitle); });
  row(always, "LNPercentage", [&] { return m->SetLnPercentages(LNPercentage); });
  row(always, "RMSWeighting", [&] { return m->SetRmsWeighting(static_cast<WORD>(RMSWeighting), TRUE); });
  row(always, "PeakWeighting", [&] { return m->SetPeakWeighting(static_cast<WORD>(PeakWeighting)); });
  row(always, "Detector", [&] { return m->SetDetector(static_cast<WORD>(Detector), TRUE); });
  row(always, "Integration", [&] { return m->SetIntegration(Integration); });
  // B: the dose sets.
  auto dose = [&] { return vyx || (q47 && (OptionMask & 0x40)); };
  // A Vyx gets both dose sets unconditionally, a Q47 only with option bit 0x40. The index is
  // captured by value, so each closure keeps its own set number after the loop has moved on.
  for (int i = 0; i < 2; ++i) {
    // The reference names an element of this record, so closures that capture it stay valid after
    // the loop body ends.
    ConfigDoseSet& d = DoseSet[i];
    row(dose, "DoseName", [m, &d, i] { return m->SetDoseName(i, d.DoseName); });
    // This field goes through the general control call, where the two sets have indexes 8 and 9.
    // The dedicated dose calls around it take 0 and 1 for the same sets.
    word(dose, "DoseThreshEnable", "DS07", d.DoseThreshEnable, 8 + i);
    row(dose, "DoseExchangeRate", [m, &d, i] { return m->SetDoseExchangeRate(i, d.DoseExchangeRate); });
    row(dose, "DoseThreshold", [m, &d, i] { return m->SetDoseThreshold(i, d.DoseThreshold); });
    row(dose, "DoseCriterionLevel", [m, &d, i] { return m->SetDoseCriterionLevel(i, d.DoseCriterionLevel); });
    row(dose, "DoseCriterionDuration", [m, &d, i] { return m->SetDoseCriterionDuration(i, d.DoseCriterionDuration); });
  }
  // C: always.
  static const char* const kLevels[5] = {"ExceedenceTriggerLevel1", "ExceedenceTriggerLevel2", "ExceedenceTriggerLevel3",
                                         "ExceedenceTriggerLevel4", "ExceedenceTriggerLevel5"};
  // The first three levels go to every instrument under indexes 10 to 12. The remaining two follow
  // in the group for newer instruments as 13 and 14, so a level keeps the index 10 + k in both
  // loops.
  for (int k = 0; k < 3; ++k)
    row(always, kLevels[k], [this, m, k] { return m->SetExceedanceTriggerLevel(10 + k, ExceedenceTriggerLevel[k]); });
  row(always, "OBARange", [&] { return m->SetObaRange(OBARange); });
  word([&] { return modeNot1; }, "OBABandWidth", "OB02", OBABandWidth, 6);
  // D: newer instruments; other ones go straight to K.
  auto d = [&] { return groupD; };
  // The group's condition combined with the mode test, for the history and exceedance fields that
  // are not sent in mode 1.
  auto dNot1 = [&] { return groupD && modeNot1; };
  // The ten markers occupy indexes 15 to 24, and text and enable flag of one marker share the same
  // index.
  for (int i = 0; i < 10; ++i) {
    text(d, "MarkerText", "MK01", MarkerText[i], 15 + i);
    word(d, "MarkerEnable", "MK02", MarkerEnable[i], 15 + i);
  }
  word(d, "OBAFreqWeighting", "OB06", OBAFreqWeighting, 6);
  word(d, "OBASpectraMax", "OB07", OBASpectraMax, 6);
  for (int k = 3; k < 5; ++k)
    row(d, kLevels[k], [this, m, k] { return m->SetExceedanceTriggerLevel(10 + k, ExceedenceTriggerLevel[k]); });
  word(d, "ExceedContPeriod", "EV06", ExceedContPeriod);
  real(d, "ExceedMinDur", "EV05", ExceedMinDur);
  real(d, "DynamicTrigOffset", "EV07", DynamicTrigOffset);
  word(d, "DynamicResponse", "EV08", DynamicResponse);
  word(d, "TriggerMethod", "EV09", TriggerMethod);
  word(d, "PreTrigPeriod", "EV12", PreTrigPeriod);
  word(dNot1, "ExceedHistEnable", "EV13", ExceedHistEnable);
  word(dNot1, "ExceedTHEnable", "EV14", ExceedTHEnable);
  word(dNot1, "ExceedSpectraLn", "EV16", ExceedSpectraLn);
  word(dNot1, "ExceedTHPeriod", "EV10", ExceedTHPeriod);
  word(dNot1, "SaveDistTbleEnable", "MS03", SaveDistTbleEnable);
  word(dNot1, "TimeHistoryPeriod", "TH02", TimeHistoryPeriod);
  word(dNot1, "TimeHistoryEnable", "TH01", TimeHistoryEnable);
  uword(dNot1, "THACZFlags", "TH03", THACZFlags);
  uword(dNot1, "THMiscFlags", "TH04", THMiscFlags);
  // The audio fields need a Q47 with option bit 0x8. A Vyx never gets them, whatever its option
  // mask holds.
  auto audio = [&] { return groupD && q47 && (OptionMask & 0x8); };
  word(audio, "AudioSnpShtEnable", "MS01", AudioSnpShtEnable);
  uword(audio, "AudioSnpShtPeriod", "MS02", AudioSnpShtPeriod);
  word(audio, "SnapShotPeriod", "EV11", SnapShotPeriod);
  word(audio, "SoundRange", "SR02", SoundRange);
  // The day, evening and night values need option bit 0x400, and on a Vyx also firmware 1.5.
  // ReadFields asks for them under the same option and firmware test.
  auto dayNight = [&] { return groupD && (q47 || vyxAt(1.5f)) && (OptionMask & 0x400); };
  static const char* const kPeriods[3] = {"DayTime", "EveningTime", "NightTime"};
  // Each entry is four characters plus the terminator, the array type that Tag is given for the
  // literals elsewhere.
  static const char kPeriodTags[3][5] = {"DN01", "DN02", "DN03"};
  // Pointers to the members rather than copies, so the value sent is the one the record holds when
  // the row runs.
  const int32_t* periods[3] = {&DayTime, &EveningTime, &NightTime};
  for (int k = 0; k < 3; ++k) {
    const int32_t tagCode = Tag(kPeriodTags[k]);
    const int32_t* v = periods[k];
    // The record keeps these times as hhmm, while the instrument is sent seconds of the day: 2200
    // goes out as 79200. That is why they cannot use the word helper, which sends a field
    // unchanged.
    row(dayNight, kPeriods[k], [m, tagCode, v] { return m->SetControlInt(static_cast<long>(SecondsOfDay(*v)), tagCode, 0); });
  }
  real(dayNight, "EveningPenalty", "DN04", EveningPenalty);
  real(dayNight, "NightPenalty", "DN05", NightPenalty);
  auto q47Not1 = [&] { return groupD && q47 && modeNot1; };
  word(q47Not1, "ExceedThMaxCount", "EV17", ExceedThMaxCount);
  word(q47Not1, "ExceedThPreRecordCnt", "EV18", ExceedThPreRecordCnt);
  // Needs firmware 1.2 on top of the conditions of the two count fields before it.
  word([&] { return groupD && q47At(1.2f) && modeNot1; }, "ExceedThPostRecordCount", "EV19", ExceedThPostRecordCount);
  auto q47Only = [&] { return groupD && q47; };
  word(q47Only, "SpectralLnMode", "LN03", SpectralLnMode);
  uword(q47Only, "AudioSampleRate", "MS04", AudioSampleRate);
  word(q47Only, "MarkerPrePeriod", "MK03", MarkerPrePeriod);
  uword(q47Only, "MarkerAudioTime", "MK04", MarkerAudioTime);
  word(q47Only, "20dBGain", "GN00", Gain20dB, 3);
  // These three fields came to the two families at different firmware levels, so each family is
  // tested with its own number.
  auto flags3 = [&] { return groupD && (q47At(1.2f) || vyxAt(1.3f)); };
  uword(flags3, "THFlags3", "TH05", THFlags3);
  word(flags3, "SaveSnpShtEnable", "EV15", SaveSnpShtEnable);
  word(flags3, "MeasHistEnable", "RM05", MeasHistEnable);
  // MeasurementControl is read when the condition is called, not when the row is added. Only
  // controls above 2 use the clock synchronisation, and the interval time needs option bit 0x100
  // as well.
  auto interval = [&] { return groupD && MeasurementControl > 2; };
  word(interval, "ClockSynchEnable", "RM09", ClockSynchEnable);
  word([&] { return interval() && (OptionMask & 0x100); }, "IntervalTime", "RM07", IntervalTime);
  // K: always, by the measurement control.
  row(always, "MeasurementControl", [&] { return m->SetMeasurementControl(MeasurementControl); });
  // Builds a condition for one measurement control. The number is captured by value because the
  // parameter is gone once the helper has returned, while the control itself is read from the
  // record at each call.
  auto control = [&](int c) { return [this, c] { return MeasurementControl == c; }; };
  // From here on only the values belonging to the chosen control are sent. With control 1, for
  // example, the stable time, the daily settings and the timers are all left out, and the
  // instrument is not told about them.
  row(control(1), "MeasurementTime", [&] { return m->SetMeasurementTime(static_cast<DWORD>(MeasurementTime)); });
  word([&] { return MeasurementControl == 1 && q47At(1.061f); }, "MeasCounts", "RM06", MeasCounts);
  row(control(2), "StableTime", [&] { return m->SetStableTime(static_cast<DWORD>(StableTime)); });
  row(control(2), "DeltadB", [&] { return m->SetDeltaDb(DeltadB); });
  word(control(3), "DailyAutoCalTime", "RM21", DailyAutoCalTime);
  word(control(3), "DailyAutoCalCheckEnable", "RM20", DailyAutoCalCheckEnable);
  word(control(3), "DailyStoreEnable", "RM08", DailyStoreEnable);
  word(control(3), "DailyStoreTime", "RM19", DailyStoreTime);
  // Controls 4 and 5 share the date range and the first pair of times. The number of timers and
  // the second and third pairs are sent for control 5 alone.
  auto timers = [this] { return MeasurementControl == 4 || MeasurementControl == 5; };
  // The dates are held as UTC seconds and have to pass through WholeDays. The start and end times
  // below are sent as they stand, without the hhmm conversion used for the day, evening and night
  // times.
  row(timers, "StartDate", [&] { return SetUInt(m, WholeDays(StartDate), "RM10"); });
  row(timers, "EndDate", [&] { return SetUInt(m, WholeDays(EndDate), "RM11"); });
  word(timers, "StartTime1", "RM12", StartTime1);
  word(timers, "EndTime1", "RM15", EndTime1);
  word(control(5), "NumTimers", "RM18", NumTimers);
  word(control(5), "StartTime2", "RM13", StartTime2);
  word(control(5), "StartTime3", "RM14", StartTime3);
  word(control(5), "EndTime2", "RM16", EndTime2);
  word(control(5), "EndTime3", "RM17", EndTime3);
  // W: weather and analog inputs.
  auto w = [&] { return q47At(1.2f); };
  word(w, "WeatherOption", "AD01", WeatherOption);
  real(w, "WindScale", "WND1", WindScale);
  text(w, "WindUnits", "WND2", WindUnits);
  word(w, "WindDirection", "WND3", WindDirection);
  real(w, "WindThreshold", "WND4", WindThreshold);
  real(w, "WindExcdLevel", "WND5", WindExcdLevel);
  real(w, "WindHysteresis", "WND6", WindHysteresis);
  word(w, "WindPause", "WND7", WindPause);
  real(w, "ADC1Scale", "AD11", ADC1Scale);
  real(w, "ADC1Offset", "AD12", ADC1Offset);
  text(w, "ADC1Units", "AD13", ADC1Units);
  text(w, "ADC1Description", "AD14", ADC1Description);
  real(w, "ADC2Scale", "AD21", ADC2Scale);
  real(w, "ADC2Offset", "AD22", ADC2Offset);
  text(w, "ADC2Units", "AD23", ADC2Units);
  text(w, "ADC2Description", "AD24", ADC2Description);
  // The value comes from a global, not from this record. While it still holds the marker for not
  // read yet it is not a setting, and sending it would put that marker into the instrument.
  row([&] { return w() && g_nLastUsbHostPower != kNotReadYet; }, "USBHostPortOnOff",
      [m] { return m->SetUsbHostPort(g_nLastUsbHostPower); });
  // Sent only over USB or the IPSBC link, and like the USB port setting only once a value has been
  // read.
  row([&] { return w() && usbOrNet && g_nLastRs232Mode != kNotReadYet; }, "RS232Mode",
      [m] { return m->SetRs232Mode(g_nLastRs232Mode); });
  // R: room acoustics.
  auto r = [&] { return q47At(2.0f) && (OptionMask & (0x80000 | 0x20000)); };
  // The room acoustics rows need firmware 2.0 and at least one of two option bits; either one
  // alone is enough.
  word(r, "InstrumentMode", "IM01", InstrumentMode);
  word(r, "RT60Bandwidth", "BW01", RT60Bandwidth);
  word(r, "RAExitTime", "EX01", RAExitTime);
  word(r, "RALowestFreq", "LF01", RALowestFreq);
  word(r, "RAHighestFreq", "HF01", RAHighestFreq);
  word(r, "RT60NoiseType", "NT01", RT60NoiseType);
  real(r, "RT60NoiseAttenuation", "NA01", RT60NoiseAttenuation);
  word(r, "RT60Method", "RTM1", RT60Method);
  word(r, "RT60TriggerSource", "TRG2", RT60TriggerSource);
  real(r, "RT60TriggerLevel", "TRG3", RT60TriggerLevel);
  word(r, "RT60BuildTime", "BT01", RT60BuildTime);
  word(r, "RT60RunTime", "RT02", RT60RunTime);
  word(r, "RT60RunCount", "RC01", RT60RunCount);
  word(r, "RT60SamplePeriod", "SP01", RT60SamplePeriod);
  word(r, "RT60SaveAverage", "SVTA", RT60SaveAverage);
  word(r, "RT60SaveAll", "SVTS", RT60SaveAll);
  // F: FFT.
  auto f = [&] { return q47At(2.1f) && (OptionMask & 0x100000); };
  // In mode 2 the time and the count are sent whatever the measurement control is. With control 1
  // the time has then already gone out once, but both rows read the same field, so the second send
  // repeats the same value.
  row([&] { return f() && mode == 2; }, "FFT Measurement Time",
      [&] { return m->SetMeasurementTime(static_cast<DWORD>(MeasurementTime)); });
  word([&] { return f() && mode == 2; }, "FFT Measurement Counts", "RM06", MeasCounts);
  word(f, "FFT Window", "FFT1", FFTWindow);
  word(f, "FFT Bandwidth", "FFT2", FFTBandwidth);
  word(f, "FFT NumLines", "FFT3", FFTNumLines);
  word(f, "FFT Run Mode", "FFT4", FFTRunMode);
  // Builds on the FFT condition, so these three need the FFT option bit as well as the newer
  // firmware.
  auto f2 = [&] { return f() && q47At(2.2f); };
  word(f2, "FFT Tonality", "FFT5", FFTTonality);
  word(f2, "Tone Seek Delta", "FFT6", ToneSeekDelta);
  word(f2, "Regression Range", "FFT7", RegressionRange);
  // H: the weather sensor's heater.
  auto h = [&] { return q47At(2.2f); };
  // The heater fields depend on the firmware alone; no option bit is tested for them.
  word(h, "VaisalaHeaterState", "VH01", HeaterState);
  word(h, "VaisalaHeaterEnaTime", "VH02", HeaterEnaTime);
  word(h, "VaisalaHeaterDisTime", "VH03", HeaterDisTime);

  // Starts with the heading so that RunUpload can add to it. The text is shown only when the
  // upload did not succeed.
  CString failures = kFailureHeader;
  bool ok, cancelled, lost = false;
  {
    // The wait object lives in its own block, so it is destroyed before any of the result messages
    // below appears. Whether the user cancelled must therefore be read inside the block.
    ExchangeWait wait(m, parent, kUploading);
    ok = RunUpload(rows, wait, &failures, &lost);
    cancelled = wait.Cancelled();
  }
  if (lost) {
    // An instrument that went away refused nothing: the link is lost, and the Instrument
    // Manager closes with the lost-link message instead of a list of fields.
    m->NoteLinkLost();
    m_lastOutcome = ExchangeOutcome::kFailed;
    return 0;
  }
  // A cancelled upload is not made the instrument's current setup.
  ok = !cancelled && m->LatchSettings(2) && ok;
  // Skipped only for a cancelled upload, not for one with refused fields, since the test does not
  // look at ok. The interface and the connection are checked first because the lambda calls the
  // interface directly.
  if (!cancelled && (q47At(1.2f) || vyxAt(1.3f)) && m->Interface() && m->IsConnected())
    m->DirectCall([](norv::Inorvcomm* c) { return c->SetOperation(37143); });
  const CString model = ModelPrefix();
  if (ok) ExchangeMessage(FillIn(kLoaded, model), platform::MB_OK | platform::MB_ICONINFORMATION);
  else ExchangeMessage(FillIn(kFailed, model) + failures, platform::MB_OK | platform::MB_ICONINFORMATION);
  // Cleared only after a complete success. After a failure the changes still count as not
  // uploaded, so the next attempt does not ask the question meant for an unmodified setup.
  if (ok) Modified = 0;
  m_lastOutcome = ok ? ExchangeOutcome::kDone : ExchangeOutcome::kFailed;
  return ok ? 1 : 0;
}

// Reads the whole setup through ReadFields and replaces this record only when everything arrived.
// The outcome is stored in m_lastOutcome, as for the upload.
BOOL CConfigSettings::ReadFromInstrument(QWidget* parent) {
  ConfigContext& ctx = GetConfigContext();
  // A manager set earlier, for instance by an upload, takes precedence over the one in the
  // context. With neither, the method returns 1 without a message and leaves m_lastOutcome as it
  // was.
  if (!CommMngr) CommMngr = ctx.CommMngr();
  if (!CommMngr) return 1;
  CNorvCommMngr* m = CommMngr;
  // The read goes into a copy: a read that fails leaves this record as it was, so nothing
  // half-read ever stands for the instrument's values.
  CConfigSettings got(*this);
  // The raw block is carried over by its own statement, here and again on the way back, so neither
  // step depends on what the record's copy operations do with it.
  got.SettingsBlock.bytes = SettingsBlock.bytes;
  bool ok;
  {
    ExchangeWait wait(m, parent, kReading);
    // The second look at the wait object catches a cancel made while the fields were being read:
    // even a complete read is then thrown away.
    ok = !wait.Cancelled() && got.ReadFields(ctx) && !wait.Cancelled();
  }
  // A cancel and a failed read take the same way out, with the same message and outcome.
  if (!ok) {
    ExchangeMessage(kReadFailed, platform::MB_OK | platform::MB_ICONWARNING);
    m_lastOutcome = ExchangeOutcome::kFailed;
    return 0;
  }
  *this = got;
  SettingsBlock.bytes = got.SettingsBlock.bytes;
  // Time history, exceedance history or a single enabled marker is enough to count as recording.
  // This runs after the record has been replaced, so it judges the values just read.
  bool recording = TimeHistoryEnable == 1 || ExceedHistEnable == 1;
  for (int32_t on : MarkerEnable) recording = recording || on;
  // With the audio option and some recording active, a sample rate of 0 or 1 is replaced by 3, and
  // the user is told. Only this record changes; nothing is sent to the instrument here.
  if ((OptionMask & 0x8) && recording && AudioSampleRate <= 1) {
    AudioSampleRate = 3;
    ExchangeMessage(kSampleRateChanged, platform::MB_OK | platform::MB_ICONINFORMATION);
  }
  m_lastOutcome = ExchangeOutcome::kDone;
  return 1;
}

// Fills this record either from one block or control by control. It stops at the first failed read
// and leaves the fields read so far changed, so it must run on a scratch copy, as
// ReadFromInstrument does.
bool CConfigSettings::ReadFields(const ConfigContext& ctx) {
  CNorvCommMngr* m = CommMngr;
  const bool q47 = ctx.IsQ47();
  auto q47At = [&](float v) { return ctx.IsQ47FirmwareAtLeast(v); };
  auto vyxAt = [&](float v) { return ctx.IsVyxFirmwareAtLeast(v); };
  if (q47At(1.2f) || vyxAt(1.52f)) {
    // A failed block read ends the whole read; there is no second try field by field.
    if (!ReadBlock()) return false;
    // Only the first value read is remembered; later reads leave the global alone.
    if (g_nLastWeatherOption == kNotReadYet) g_nLastWeatherOption = WeatherOption;
    return true;
  }
  Source = u"<Instrument>";
  // Reads of a control as an int (three attempts) into a field of any integer type.
  auto readInt = [&](auto& field, const char (&tag)[5], long index = 0) {
    DWORD v = 0;
    if (!m->GetControlInt(&v, Tag(tag), index)) return false;
    // The value goes through a DWORD and is then cast to the field's own type, so 0xFFFFFFFF ends
    // up as -1 in an int32_t field and stays as it is in a uint32_t one. The reference has to be
    // removed because the field parameter is one. A failed read returns before this line and
    // leaves the field untouched.
    field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    return true;
  };
  // A float read leaves the field as it was when it fails.
  auto readFloat = [&](float& field, const char (&tag)[5], long index = 0) {
    float v = 0;
    if (!m->GetControlFloat(&v, Tag(tag), index)) return false;
    field = v;
    return true;
  };
  auto readText = [&](CString& field, const char (&tag)[5], long index = 0) {
    CString v;
    if (!m->GetControlString(&v, Tag(tag), index)) return false;
    field = v;
    return true;
  };
  // A lambda called on the spot, so that every failed read can leave with a plain return and still
  // pass the one place below where Modified is handled.
  bool ok = [&] {
    WORD w = 0;
    if (!m->GetRmsWeighting(&w)) return false;
    RMSWeighting = w;
    if (!m->GetPeakWeighting(&w)) return false;
    PeakWeighting = w;
    if (!m->GetDetector(&w)) return false;
    Detector = w;
    // Both dose sets are requested here without the option test the upload applies, so an
    // instrument that refuses one of them makes the whole read fail.
    for (int i = 0; i < 2; ++i) {
      ConfigDoseSet& d = DoseSet[i];
      DWORD v = 0;
      BYTE rate = 0;
      float f = 0;
      if (!m->GetDoseName(i, &d.DoseName)) return false;
      if (!m->GetDoseThreshEnable(i, &v)) return false;
      d.DoseThreshEnable = static_cast<int32_t>(v);
      if (!m->GetDoseThreshold(i, &f)) return false;
      d.DoseThreshold = f;
      if (!m->GetDoseExchangeRate(i, &rate)) return false;
      d.DoseExchangeRate = rate;
      if (!m->GetDoseCriterionLevel(i, &f)) return false;
      d.DoseCriterionLevel = f;
      if (!m->GetDoseCriterionDuration(i, &f)) return false;
      d.DoseCriterionDuration = f;
    }
    if (!readText(DefaultName, "FN01") || !readText(OverallTitle, "OT01")) return false;
    // The six percentages arrive in a local array and are copied over only after the call has
    // succeeded.
    float ln[6];
    if (!m->GetLnPercentages(ln)) return false;
    std::copy(ln, ln + 6, LNPercentage);
    // The same indexes 10 to 12 as in the upload, here through the general float read with its
    // tag.
    for (int k = 0; k < 3; ++k)
      if (!readFloat(ExceedenceTriggerLevel[k], "EV02", 10 + k)) return false;
    if (!readInt(OBARange, "OB05", 6) || !readInt(OBABandWidth, "OB02", 6)) return false;
    // Where this condition fails the whole group is skipped, and its fields keep the values the
    // record had before the read.
    if (q47 || vyxAt(1.097f)) {
      for (int i = 0; i < 10; ++i) {
        DWORD on = 0;
        // The two calls number the markers differently: the text is addressed by control index 15
        // to 24, the enable flag by marker number 0 to 9.
        if (!readText(MarkerText[i], "MK01", 15 + i) || !m->GetMarkerEnable(i, &on)) return false;
        MarkerEnable[i] = static_cast<int32_t>(on);
      }
      if (!readInt(MarkerPrePeriod, "MK03") || !readInt(MarkerAudioTime, "MK04")) return false;
      if ((q47 || vyxAt(1.5f)) && (OptionMask & 0x400)) {
        // The three times stay in the hhmm form in the record; SendToInstrument turns them into
        // seconds when it sends them.
        DWORD hhmm = 0;
        if (!m->GetDayTime(&hhmm)) return false;
        DayTime = static_cast<int32_t>(hhmm);
        if (!m->GetEveningTime(&hhmm)) return false;
        EveningTime = static_cast<int32_t>(hhmm);
        if (!m->GetNightTime(&hhmm)) return false;
        NightTime = static_cast<int32_t>(hhmm);
        if (!readFloat(EveningPenalty, "DN04") || !readFloat(NightPenalty, "DN05")) return false;
      }
      // Only the success of this read counts. The value itself is dropped and the field is 0
      // afterwards, whatever the instrument answered.
      const bool dist = readInt(SaveDistTbleEnable, "MS03");
      SaveDistTbleEnable = 0;
      if (!dist) return false;
      if (!readInt(AudioSampleRate, "MS04") || !readInt(AudioSnpShtEnable, "MS01") ||
          !readInt(AudioSnpShtPeriod, "MS02") || !readInt(OBAFreqWeighting, "OB06", 6) ||
          !readInt(OBASpectraMax, "OB07", 6))
        return false;
      for (int k = 3; k < 5; ++k)
        if (!readFloat(ExceedenceTriggerLevel[k], "EV02", 10 + k)) return false;
      const bool dyn = readInt(ExceedContPeriod, "EV06") && readFloat(ExceedMinDur, "EV05") &&
                       readFloat(DynamicTrigOffset, "EV07") && readInt(DynamicResponse, "EV08");
      // A response outside 1 to 5 is replaced by 1, so 0 and 6 both become 1. This happens before
      // the result of the reads is tested, but a failed read discards the record anyway.
      if (DynamicResponse < 1 || DynamicResponse > 5) DynamicResponse = 1;
      if (!dyn) return false;
      // The chain stops at the first failed read. A control that depends on the firmware is
      // written as "not supported, or read", so on an instrument without it no request is made and
      // the chain goes on as if it had succeeded.
      bool six = readInt(TriggerMethod, "EV09") && readInt(ExceedTHPeriod, "EV10") && readInt(SnapShotPeriod, "EV11") &&
                 readInt(PreTrigPeriod, "EV12") && readInt(TimeHistoryPeriod, "TH02") &&
                 readInt(TimeHistoryEnable, "TH01") && readInt(THACZFlags, "TH03") && readInt(THMiscFlags, "TH04") &&
                 (!(q47At(1.2f) || vyxAt(1.3f)) || readInt(THFlags3, "TH05")) && readInt(ExceedHistEnable, "EV13") &&
                 readInt(ExceedTHEnable, "EV14") && readInt(SaveSnpShtEnable, "EV15") &&
                 readInt(ExceedSpectraLn, "EV16") && readInt(ExceedThMaxCount, "EV17") &&
                 readInt(ExceedThPreRecordCnt, "EV18") && (!q47At(1.2f) || readInt(ExceedThPostRecordCount, "EV19")) &&
                 readInt(SpectralLnMode, "LN03") && readInt(SoundRange, "SR02") && readInt(MeasHistEnable, "RM05");
      // This read and the next have their own steps because each value must be corrected right
      // after it arrives.
      if (six) {
        six = readInt(DailyStoreTime, "RM19");
        // More than a day's 86400 seconds is not a time of day and becomes 0; exactly 86400 is
        // kept.
        if (DailyStoreTime > 86400) DailyStoreTime = 0;
      }
      if (six) {
        six = readInt(DailyAutoCalTime, "RM21");
        // The same limit, but with 9000 seconds, or two and a half hours, as the replacement.
        if (DailyAutoCalTime > 86400) DailyAutoCalTime = 9000;
      }
      // The test of six comes first, so after an earlier failure none of these controls is
      // requested.
      six = six && readInt(DailyAutoCalCheckEnable, "RM20") && readInt(DailyStoreEnable, "RM08") &&
            readInt(ClockSynchEnable, "RM09") && readInt(NumTimers, "RM18") && readInt(MeasCounts, "RM06") &&
            m->GetStartDate(&StartDate) && m->GetEndDate(&EndDate) && readInt(IntervalTime, "RM07");
      // Whole minutes, and never 0.
      IntervalTime = IntervalTime / 60 * 60;
      // The cut to minutes can itself produce the 0 caught here: 150 becomes 120 and stays, while
      // 45 becomes 0 and then 3600.
      if (IntervalTime == 0) IntervalTime = 3600;
      if (!six) return false;
      if (!readInt(StartTime1, "RM12") || !readInt(StartTime2, "RM13") || !readInt(StartTime3, "RM14") ||
          !readInt(EndTime1, "RM15") || !readInt(EndTime2, "RM16") || !readInt(EndTime3, "RM17"))
        return false;
    }
    // Asked of every instrument read field by field, including those that skipped the group above.
    if (!readInt(Integration, "DW02", 3) || !readInt(MeasurementTime, "RM02") || !readInt(StableTime, "RM03") ||
        !readFloat(DeltadB, "RM04") || !readInt(MeasurementControl, "RM01"))
      return false;
    if (q47At(1.2f)) {
      if (!readInt(WeatherOption, "AD01")) return false;
      if (g_nLastWeatherOption == kNotReadYet) g_nLastWeatherOption = WeatherOption;
      if (!readFloat(WindScale, "WND1") || !readText(WindUnits, "WND2") || !readInt(WindDirection, "WND3") ||
          !readFloat(WindThreshold, "WND4") || !readFloat(WindExcdLevel, "WND5") || !readFloat(WindHysteresis, "WND6") ||
          !readInt(WindPause, "WND7") || !readFloat(ADC1Scale, "AD11") || !readFloat(ADC1Offset, "AD12") ||
          !readText(ADC1Units, "AD13") || !readText(ADC1Description, "AD14") || !readFloat(ADC2Scale, "AD21") ||
          !readFloat(ADC2Offset, "AD22") || !readText(ADC2Units, "AD23") || !readText(ADC2Description, "AD24"))
        return false;
    }
    if (q47At(2.0f) && (OptionMask & (0x80000 | 0x20000))) {
      if (!readInt(InstrumentMode, "IM01")) {
        InstrumentMode = 0;
        return false;
      }
      if (!readInt(RAExitTime, "EX01") || !readInt(RALowestFreq, "LF01") || !readInt(RAHighestFreq, "HF01") ||
          !readInt(RT60NoiseType, "NT01") || !readFloat(RT60NoiseAttenuation, "NA01") || !readInt(RT60Method, "RTM1") ||
          !readInt(RT60TriggerSource, "TRG2") || !readFloat(RT60TriggerLevel, "TRG3") ||
          !readInt(RT60Bandwidth, "BW01") || !readInt(RT60BuildTime, "BT01") || !readInt(RT60RunTime, "RT02") ||
          !readInt(RT60RunCount, "RC01") || !readInt(RT60SamplePeriod, "SP01") || !readInt(RT60SaveAverage, "SVTA") ||
          !readInt(RT60SaveAll, "SVTS"))
        return false;
    }
    if (q47At(2.1f) && (OptionMask & 0x100000)) {
      if (ctx.InstrumentMode() == 2) {
        DWORD v = 0;
        if (!m->GetMeasurementTime(&v)) return false;
        MeasurementTime = static_cast<int32_t>(v);
        if (!m->GetMeasCounts(&v)) return false;
        MeasCounts = static_cast<int32_t>(v);
      }
      if (!readInt(FFTWindow, "FFT1") || !readInt(FFTBandwidth, "FFT2") || !readInt(FFTNumLines, "FFT3") ||
          !readInt(FFTRunMode, "FFT4"))
        return false;
      if (q47At(2.2f) && (!readInt(FFTTonality, "FFT5") || !readInt(ToneSeekDelta, "FFT6") ||
                          !readInt(RegressionRange, "FFT7")))
        return false;
    }
    if (q47At(2.2f) && (!readInt(HeaterState, "VH01") || !readInt(HeaterEnaTime, "VH02") ||
                        !readInt(HeaterDisTime, "VH03")))
      return false;
    return true;
  }();
  // After a complete read the record matches the instrument, so there are no changes left to
  // upload. A failed read leaves the flag alone.
  if (ok) Modified = 0;
  return ok;
}
