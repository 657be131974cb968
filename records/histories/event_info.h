// One detected event of a measurement (the "Event History"): its times, words and levels,
// optional octave and third-octave spectra, its time history and an RT-60 measure. EventInfo
// is the older stored layout, read only to convert archives older than schema 2000.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "platform/archive.h"
#include "records/histories/event_time_history.h"
#include "records/measures/measure_rt60.h"

class EventInfo;

class CEventInfo : public CObject {
  DECLARE_SERIAL(CEventInfo)

 public:
  static constexpr int32_t kVersion = 1;
  using OctaveBlock = std::array<float, 12>;
  using ThirdBlock = std::array<float, 36>;

  CEventInfo() = default;
  // Takes over the older object's blocks; the time history is built from its older form.
  explicit CEventInfo(EventInfo& old);

  void Serialize(CArchive& ar) override;

  // ---- Named reads of the stored words (what the event tables and exports show) ----
  // The tables print duration, Leq, Lmax, the time of the maximum, peak, trigger level and
  // the overload and band-overload flags in the order of the stored words.
  int64_t Start() const { return startTime; }
  int64_t MaxTime() const { return eventTime2; }
  int32_t PreTrigger() const { return eventWord3; }  // samples before the trigger
  float Duration() const { return eventWord8; }      // seconds
  float Leq() const { return eventWord9; }
  float Lmax() const { return eventWord10; }
  float Peak() const { return eventWord11; }
  float TrigLevel() const { return eventWord12; }
  int32_t Overload() const { return eventWord13; }
  int32_t ObaOverload() const { return eventWord14; }
  // Octave (12) and third-octave (36) Leq and Lmax spectra; null when the event has none.
  const float* OctLeq() const { return octaveBlockA ? octaveBlockA->data() : nullptr; }
  const float* OctLmax() const { return octaveBlockB ? octaveBlockB->data() : nullptr; }
  const float* ThirdLeq() const { return thirdBlockA ? thirdBlockA->data() : nullptr; }
  const float* ThirdLmax() const { return thirdBlockB ? thirdBlockB->data() : nullptr; }
  const CEventTimeHistManager& TimeHist() const { return timeHistory; }

  int64_t startTime = 0;
  int64_t eventTime2 = 0;
  int32_t eventWord1 = 0;
  int32_t eventWord2 = -1;
  int32_t eventWord3 = 0;
  int32_t eventWord4 = 0;
  int32_t eventWord5 = 0;
  int32_t eventWord6 = 0;
  int32_t eventWord7 = 0;
  float eventWord8 = 0.0f;  // duration in seconds
  float eventWord9 = 0.0f;  // equivalent level in dB
  float eventWord10 = 0.0f;
  float eventWord11 = 0.0f;
  float eventWord12 = 0.0f;
  std::optional<OctaveBlock> octaveBlockA;
  std::optional<OctaveBlock> octaveBlockB;
  std::optional<ThirdBlock> thirdBlockA;
  std::optional<ThirdBlock> thirdBlockB;
  int32_t eventWord13 = 0;
  int32_t eventWord14 = 0;
  int32_t eventWord15 = 0;
  int32_t eventWord16 = 0;
  CEventTimeHistManager timeHistory;
  CMeasureRt60 rt60;

 private:
  friend class EventInfo;
  void LoadCurrent(CArchive& ar);
  // The form of archives older than schema 2000, shared with the older class; `history`
  // reads the versionless time history.
  void LoadOld(CArchive& ar, CEventTimeHistManager& history);
};

class EventInfo : public CObject {
  DECLARE_SERIAL(EventInfo)

 public:
  // Load only; the older layout is never written.
  void Serialize(CArchive& ar) override;

  CEventInfo values;  // timeHistory and rt60 unused
  CETHMngr history;
};
