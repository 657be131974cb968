// The overall results of a sound-level record, the same in every view and in every configuration
// an instrument writes: the report on screen and its print (pdftotext), the CSV, the TAB text and
// the workbook (openpyxl), under TZ=UTC / C and TZ=Europe/Berlin / de_DE.UTF-8. Each record shows
// one configuration that changes what the overall section holds: day-night periods at the usual
// hours and at others (with and without night data, the day-night flag set and clear), the
// impulse-weighted Leq on both sides of its firmware gate for both models (Q47 1.19 / 1.2, Vyx
// 1.29 / 1.3), the weightings A, C and Z with the slow, fast and impulse detectors and both
// integrations in the names, overload counters of none and some with band overloads where the
// band switches say so, runs below and above an hour (the sound exposure over the measured
// duration), dose results (the exposures over 8 and 40 hours), a run paused on the way, and an
// instrument that offers LAFTM5 (its level in every view, as its TM5 switch says).
// Every label, value and unit is worked out here from the values the file stores (energies,
// period starts and penalties, run seconds, counters), never by the program; the report's
// overall section takes the lines its line count says.
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "platform/ui/fonts.h"
#include "platform/ui/report_canvas.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_view.h"
#include "translator/core/data_file_layout.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

enum OverallPeriod { kOverallDay, kOverallEvening, kOverallNight };

// A stretch of the run: its period by the instrument's clock, its seconds and its mean energy.
struct OverallStretch {
  OverallPeriod period;
  uint32_t seconds;
  double energy;
};

// One measurement as an instrument writes it.
struct OverallCase {
  const char* name;
  const char* model;
  const char* firmware;
  // Settings: display indices (0 A / I, 1 C / F, 2 Z / S), integration (0 linear), the option
  // mask's band bits and the band switches (OBABandWidth).
  int weighting, peak, detector, integration;
  int bandBits, bandWidth;
  // The day-night accumulators (option bit 0x400) and the period starts (seconds of the day)
  // and penalties the settings hold.
  bool dayNight;
  int32_t day, evening, night;
  float eveningPenalty, nightPenalty;
  // The run: its start on the instrument's clock, its stretches (they make the run time), and
  // seconds paused on the way (the stop reads that much later).
  uint32_t start;
  std::vector<OverallStretch> stretches;
  uint32_t pause;
  // The Leqs measured beside the Leq, as shares of its energy: the C- and A-weighted Leq, the
  // impulse-weighted Leq and the Leq paired with it.
  double cShare, aShare, impulseShare, pairShare;
  // Maximum, peak and minimum energies, each with its second after the start.
  double maxEnergy, peakEnergy, minEnergy;
  uint32_t maxAt, peakAt, minAt;
  // Overload counters (count, seconds) and band-analyser overload counters.
  int32_t overloads;
  float overloadSeconds;
  int32_t bandOverloads;
  float bandOverloadSeconds;
  // Dose results (option bit 0x40, with the dose block's projected TWA energies).
  bool dose;
  // An instrument that offers LAFTM5 (its preferences' TM5 switch) and the level it measured.
  bool tm5 = false;
  double laftm5Energy = 0;
};

uint32_t OverallRun(const OverallCase& c) {
  uint32_t run = 0;
  for (const OverallStretch& s : c.stretches) run += s.seconds;
  return run;
}

double OverallLeqEnergy(const OverallCase& c) {
  double sum = 0;
  for (const OverallStretch& s : c.stretches) sum += s.energy * s.seconds;
  return sum / OverallRun(c);
}

// The five accumulator pairs an instrument keeps (Lden day, evening, night, Ldn day, night):
// per pair the energy of its seconds and their count. The Ldn day runs from the day start to
// the night start, so it holds the evening too.
struct OverallPair {
  double energy = 0;  // the sum of the seconds' energies
  double seconds = 0;
};
std::array<OverallPair, 5> OverallPairs(const OverallCase& c) {
  std::array<OverallPair, 5> p{};
  if (!c.dayNight) return p;
  for (const OverallStretch& s : c.stretches) {
    const size_t lden = s.period == kOverallDay ? 0 : s.period == kOverallEvening ? 1 : 2;
    const size_t ldn = s.period == kOverallNight ? 4 : 3;
    for (size_t k : {lden, ldn}) {
      p[k].energy += s.energy * s.seconds;
      p[k].seconds += s.seconds;
    }
  }
  return p;
}

Bytes OverallDataFile(const OverallCase& c) {
  namespace S = norv::settings_block;
  namespace P = norv::preferences_block;
  namespace R = norv::layout::results;
  namespace B = norv::blocks;
  const uint32_t run = OverallRun(c);
  fixtures::Measurement m;
  m.model = c.model;
  m.identifier = std::string("OVR_") + c.name;
  m.startTime = c.start;
  m.seconds = run + c.pause;  // the stop the clock reads
  fixtures::SpectraSetup s;
  s.bandBits = c.bandBits;
  s.bandWidth = c.bandWidth;
  s.rmsWeighting = c.weighting;
  s.peakWeighting = c.peak;
  s.detector = c.detector;
  s.bandWeighting = c.weighting;
  s.integration = c.integration;
  // The overall results without a time history: the instrument here logs none.
  Bytes file = fixtures::WithoutBlocks(fixtures::SpectraDataFile(m, s), 15);
  // The information header's model (11 bytes at 80) and firmware text (13 bytes at 91).
  std::fill(file.begin() + 80, file.begin() + 104, uint8_t(0));
  std::copy_n(c.model, std::strlen(c.model), file.begin() + 80);
  std::copy_n(c.firmware, std::strlen(c.firmware), file.begin() + 91);
  fixtures::EditBlocks(file, 1, [&](Bytes& p) {
    int32_t mask = B::GetInt(p, P::OptionMask) & ~(0x400 | 0x40);
    B::PutInt(p, P::OptionMask, mask | (c.dayNight ? 0x400 : 0) | (c.dose ? 0x40 : 0));
    B::PutInt(p, P::TactEnable, c.tm5 ? 1 : 0);
  });
  fixtures::EditBlocks(file, 2, [&](Bytes& payload) {
    uint8_t* p = payload.data();
    const size_t n = std::min<size_t>(payload.size(), S::kSize);
    B::PutUInt(p, n, S::THACZFlags, 0);
    B::PutInt(p, n, S::DayTime, c.day);
    B::PutInt(p, n, S::EveningTime, c.evening);
    B::PutInt(p, n, S::NightTime, c.night);
    B::PutFloat(p, n, S::EveningPenalty, c.eveningPenalty);
    B::PutFloat(p, n, S::NightPenalty, c.nightPenalty);
  });
  const double leq = OverallLeqEnergy(c);
  fixtures::EditBlocks(file, 4, [&](Bytes& p) {
    auto f32 = [&](size_t at, double v) { fixtures::PokeF32(p, at, float(v)); };
    auto u32 = [&](size_t at, uint32_t v) { fixtures::PokeU32(p, at, v); };
    f32(R::kDurationTenths, 10.0 * run);
    u32(R::kStopTime, c.start + run + c.pause);
    f32(R::kLeqEnergy, leq);
    const uint32_t times[3] = {c.maxAt, c.peakAt, c.minAt};
    for (size_t i = 0; i < 3; ++i) u32(R::kFurtherTimes + 4 * i, c.start + times[i]);
    const double further[7] = {c.maxEnergy, c.peakEnergy, c.minEnergy, c.cShare * leq, c.aShare * leq, c.impulseShare * leq,
                               c.pairShare * leq};
    for (size_t i = 0; i < 7; ++i) f32(R::kFurtherEnergies + 4 * i, further[i]);
    f32(R::kFurtherEnergies + 28, c.laftm5Energy);  // the LAFTM5 level (none: no energy)
  });
  fixtures::EditBlocks(file, 29, [&](Bytes& p) {
    fixtures::ByteWriter w;
    w.i32(c.overloads).f32(c.overloadSeconds).i32(c.bandOverloads).f32(c.bandOverloadSeconds);
    std::copy_n(w.data().begin(), w.size(), p.begin());
  });
  // The overall block's last 40 bytes: per pair ten times its energy, then its seconds.
  const std::array<OverallPair, 5> pairs = OverallPairs(c);
  fixtures::EditBlocks(file, 20, [&](Bytes& p) {
    for (size_t i = 0; i < 5; ++i) {
      fixtures::PokeF32(p, p.size() - 40 + 8 * i, float(10.0 * pairs[i].energy));
      fixtures::PokeF32(p, p.size() - 40 + 8 * i + 4, float(pairs[i].seconds));
    }
  });
  if (c.dose) {
    Bytes dose(64, 0);
    fixtures::PokeF32(dose, 0, 1e9f);
    fixtures::PokeF32(dose, 32, 5e8f);
    file = fixtures::Join({file, fixtures::Block(6, 1, dose)});
  }
  return file;
}

constexpr int32_t OverallHours(int h, int m = 0) { return h * 3600 + m * 60; }

// Q47 firmware 1.2 (impulse rows, day-night rows in the report) beside 1.19 (neither).
std::vector<OverallCase> OverallQ47Cases() {
  return {
      // A-weighted, slow, linear integration, octave bands. Day, evening and night from 07:00,
      // 19:00 and 22:00 (5 and 10 dB): the run starts at 21:59:30, half a minute in the
      // evening, half a minute in the night; no daytime level. No overload. The instrument
      // offers LAFTM5 and measured 74.0 dB.
      {"q47-12", "Q47", "1.2", 0, 1, 2, 0, 0x2, 1, true, OverallHours(7), OverallHours(19), OverallHours(22), 5.f, 10.f,
       fixtures::ClockReading(2023, 11, 14, 21, 59, 30), {{kOverallEvening, 30, 1e7}, {kOverallNight, 30, 4e6}}, 0,
       2.0, 1.0, 1.25, 1.0, 2e7, 3e9, 3e6, 5, 6, 40, 0, 0.f, 0, 0.f, false, true, 2.5e7},
      // Z-weighted, impulse, linear, no band options; an hour and a half at 90 dB with dose
      // results (exposures over 8 and 40 hours); no day-night accumulators at all; twelve
      // overloads. Its file holds impulse levels, which firmware 1.19 does not show.
      {"q47-119", "Q47", "1.19", 2, 0, 0, 0, 0, 0, false, OverallHours(7), OverallHours(19), OverallHours(22), 5.f, 10.f,
       fixtures::ClockReading(2024, 3, 5, 9, 0, 0), {{kOverallDay, 5400, 1e9}}, 0, 1.6, 0.5, 1.3, 1.0, 4e9, 2e11, 1e8, 100,
       2000, 4000, 12, 37.5f, 0, 0.f, true},
  };
}

// Vyx firmware 2.1 (all rows), 1.29 (no impulse rows; day-night rows only in the files) and 1.3
// (impulse rows).
std::vector<OverallCase> OverallVyxCases() {
  return {
      // C-weighted, fast, exponential integration (the detector letter in the Leq names), third
      // octaves. Periods from 06:00, 18:30 and 23:00 (4 and 9 dB): the run starts at 18:29:30,
      // half a minute of day, half a minute of evening, no night level. Three overloads, one
      // of the band analyser.
      {"vyx-21", "Vyx", "2.1", 1, 2, 1, 1, 0x1, 2, true, OverallHours(6), OverallHours(18, 30), OverallHours(23), 4.f, 9.f,
       fixtures::ClockReading(2024, 6, 20, 18, 29, 30), {{kOverallDay, 30, 1e8}, {kOverallEvening, 30, 2.5e7}}, 0, 1.0,
       0.3125, 1.4, 1.0, 2e8, 5e10, 1e7, 12, 13, 50, 3, 2.5f, 1, 0.4f, false},
      // A-weighted, fast, exponential, no band options; two hours of 95 dB in the day from 10:00
      // under the usual periods: no evening and no night level.
      {"vyx-129", "Vyx", "1.29", 0, 1, 1, 1, 0, 0, true, OverallHours(7), OverallHours(19), OverallHours(22), 5.f, 10.f,
       fixtures::ClockReading(2024, 1, 8, 10, 0, 0), {{kOverallDay, 7200, 3.16227766e9}}, 0, 1.5, 1.0, 1.1, 1.0, 6e9, 8e11,
       2e9, 600, 700, 800, 0, 0.f, 0, 0.f, false},
      // A-weighted, slow, exponential, octaves and third octaves; a minute's run paused for half
      // a minute; overloads of both kinds; no day-night accumulators.
      {"vyx-13", "Vyx", "1.3", 0, 0, 2, 1, 0x3, 3, false, OverallHours(7), OverallHours(19), OverallHours(22), 5.f, 10.f,
       fixtures::ClockReading(2024, 2, 29, 12, 0, 0), {{kOverallDay, 60, 2e6}}, 30, 2.2, 1.0, 1.7, 1.0, 4e6, 9e8, 1e6, 20,
       21, 22, 5, 3.5f, 2, 1.2f, false},
  };
}

// The day-night rating of Ldn (two periods) or Lden (three): each period with a level weighs
// its length, its mean energy raised by its penalty; the periods without one weigh nothing.
double OverallRating(const OverallCase& c, bool withEvening) {
  const std::array<OverallPair, 5> p = OverallPairs(c);
  double night = double(c.day) - c.night + 86400.0;
  if (night < 0) night += 86400.0;
  double evening = 0;
  if (withEvening) {
    evening = double(c.night) - c.evening;
    if (evening < 0) evening += 86400.0;
    if (evening + night > 86400.0) evening = 0;
  }
  const double day = 86400.0 - evening - night;
  const OverallPair parts[3] = {withEvening ? p[0] : p[3], p[1], withEvening ? p[2] : p[4]};
  const double lengths[3] = {day, evening, night};
  const double penalties[3] = {0.0, c.eveningPenalty, c.nightPenalty};
  double x = 0, t = 0;
  for (int i = 0; i < 3; ++i) {
    if (parts[i].seconds == 0 || (i == 1 && !withEvening)) continue;
    x += std::pow(10.0, penalties[i] / 10.0) * parts[i].energy / parts[i].seconds * lengths[i];
    t += lengths[i];
  }
  return t > 0 && x > 0 ? 10.0 * std::log10(x / t) : std::nan("");
}

// A period start as the labels write it: hh:mm.
QString OverallClock(int32_t seconds) { return QString::asprintf("%02d:%02d", seconds / 3600, seconds / 60 % 60); }

// One row of the overall results as a view shows it.
struct OverallRow {
  QString label;
  double value;       // NaN: no level ("---" on screen and paper, -99.94 in the files)
  int decimals = 1;
  QString text = {};  // a value shown as this text instead (exposures, counts)
  QString unit = {};  // the unit field behind the value, when the test checks it
  int64_t time = -1;  // the time field before the value
};

class OverallResultsViews : public ZoneLocaleExportFixture {
 protected:
  void CheckCases(const std::vector<OverallCase>& cases, const char* archive);
  void CheckCase(const OverallCase& c, const RecordViews& v, const CNorvRecord& record);
};

void OverallResultsViews::CheckCases(const std::vector<OverallCase>& cases, const char* archive) {
  std::vector<Bytes> files;
  for (const OverallCase& c : cases) files.push_back(OverallDataFile(c));
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive(archive, files)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const CNorvRecord* record = View()->RecordList()->GetRecordAt(int(i));
    View()->SelectRecord(record->recordNumber);
    Settle();
    const RecordViews v = ReadShownRecord(cases[i].name);
    CheckCase(cases[i], v, *record);
  }
}

void OverallResultsViews::CheckCase(const OverallCase& c, const RecordViews& v, const CNorvRecord& record) {
  const bool comma = Comma();
  const std::string where0 = std::string(c.name) + " ";
  const QString letters = "ACZ", detectors = "IFS";
  const QString W = letters[c.weighting], P = letters[c.peak], D = detectors[c.detector];
  // The detector letter in the Leq's names: with exponential integration only.
  const QString leqDetector = c.integration ? D : QString();
  const bool q47 = QString(c.model).startsWith("Q47"), vyx = QString(c.model).startsWith("Vyx");
  const double firmware = QString(c.firmware).toDouble();  // whatever the user's decimal symbol
  const bool impulse = (q47 && firmware >= 1.2) || (vyx && firmware >= 1.3);
  const bool dayNightOnScreen = c.dayNight && ((q47 && firmware >= 1.2) || (vyx && firmware >= 1.5));
  const bool overloadRows = (q47 && firmware >= 1.0) || (vyx && firmware >= 1.111);
  const bool bands = ((c.bandBits & 2) && (c.bandWidth == 1 || c.bandWidth == 3)) ||
                     ((c.bandBits & 1) && (c.bandWidth == 2 || c.bandWidth == 3));
  const uint32_t run = OverallRun(c);
  auto level = [](double energy) { return 10.0 * std::log10(energy); };
  const double leqEnergy = OverallLeqEnergy(c), leq = level(leqEnergy);
  const double leqC = level(c.cShare * leqEnergy), leqA = level(c.aShare * leqEnergy);
  const double ieq = level(c.impulseShare * leqEnergy), pairLeq = level(c.pairShare * leqEnergy);
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};

  // ---- The sound exposure, 4e-10 x 10^(Leq/10) Pa²h for each hour: over the measured run (its
  // run time, not the paused seconds) and, with dose results, over 8 and 40 hours; in µPa²h below
  // 0.001 Pa²h, in mPa²h below 1, with the decimals its size leaves (the workbook keeps them all).
  struct Exposure {
    double scaled;
    QString unit;
    int decimals;
  };
  auto exposure = [&](double hours) {
    const double e = 4e-10 * leqEnergy * hours;
    Exposure x{e, "Pa\u00B2h", 0};
    if (e < 0.001) x = {e * 1e6, "\u00B5Pa\u00B2h", 0};
    else if (e < 1) x = {e * 1e3, "mPa\u00B2h", 0};
    const double limits[4] = {1, 10, 100, 1000};
    const double scale = x.unit == "Pa\u00B2h" ? 10.0 : 1.0;
    x.decimals = 0;
    for (int n = 4, i = 0; i < 4; ++i, --n)
      if (x.scaled < limits[i] * scale) {
        x.decimals = n;
        break;
      }
    return x;
  };

  // ---- The rows of the overall section in the report's order, per view.
  const QString leqName = "L" + W + leqDetector + "eq";
  const QString cName = "LC" + leqDetector + "eq", aName = "LA" + leqDetector + "eq";
  const QString ieqName = "L" + W + "Ieq", pairName = "L" + W + "eq";
  const QString exposureName = "E" + W + leqDetector;
  const double sel = leq + 10.0 * std::log10(double(run));
  QString dayNightLabels[7] = {"Ldn",
                               "LDay " + OverallClock(c.day) + "-" + OverallClock(c.night),
                               "LNight " + OverallClock(c.night) + "-" + OverallClock(c.day),
                               "Lden",
                               "LDay " + OverallClock(c.day) + "-" + OverallClock(c.evening),
                               "LEvening " + OverallClock(c.evening) + "-" + OverallClock(c.night),
                               "LNight " + OverallClock(c.night) + "-" + OverallClock(c.day)};
  const std::array<OverallPair, 5> pairs = OverallPairs(c);
  auto pairLevel = [&](size_t k) { return pairs[k].seconds > 0 ? level(pairs[k].energy / pairs[k].seconds) : std::nan(""); };
  const double dayNightValues[7] = {OverallRating(c, false), pairLevel(3), pairLevel(4), OverallRating(c, true),
                                    pairLevel(0), pairLevel(1), pairLevel(2)};

  for (Kind k : all) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf, text = k == Kind::kCsv || k == Kind::kTxt;
    const std::string where = where0 + Name(k) + " ";
    std::vector<OverallRow> rows;
    const QString extremes[3] = {"L" + W + D + "max", "L" + P + "peak (max)", "L" + W + D + "min"};
    auto exposureRows = [&] {
      const double hours[3] = {run / 3600.0, 8, 40};
      const QString suffix[3] = {"", "8", "40"};
      for (int i = 0; i < (c.dose ? 3 : 1); ++i) {
        const Exposure x = exposure(hours[i]);
        rows.push_back({exposureName + suffix[i], x.scaled, k == Kind::kXlsx ? 3 : x.decimals,
                        k == Kind::kXlsx ? QString() : N(x.scaled, x.decimals), x.unit});
      }
    };
    auto dayNightRows = [&] {
      for (int i = 0; i < 7; ++i) rows.push_back({dayNightLabels[i], dayNightValues[i]});
    };
    auto differenceRows = [&] {
      rows.push_back({cName, leqC});
      rows.push_back({aName, leqA});
      rows.push_back({cName + " - " + aName, leqC - leqA});
      if (impulse) {
        rows.push_back({ieqName, ieq});
        rows.push_back({pairName, pairLeq});
        rows.push_back({ieqName + (text ? "-" : " - ") + pairName, ieq - pairLeq});
      }
    };
    auto overloadRowsOf = [&] {
      rows.push_back({"# Overloads", double(c.overloads), 0, QString::number(c.overloads)});
      rows.push_back({"Overload Duration", c.overloadSeconds, 1, {}, "s"});
      if (bands) {
        rows.push_back({"# OBA Overloads", double(c.bandOverloads), 0, QString::number(c.bandOverloads)});
        rows.push_back({"OBA Overload Duration", c.bandOverloadSeconds, 1, {}, "s"});
      }
    };
    if (screen) {
      // Leq, maximum, peak and minimum, the C and A Leqs and their difference, the impulse
      // Leqs, the day-night levels, SEL, the exposures, the overload counters.
      rows.push_back({leqName, leq, 1, {}, "dB"});
      rows.push_back({extremes[0], level(c.maxEnergy), 1, {}, {}, c.start + c.maxAt});
      rows.push_back({extremes[1], level(c.peakEnergy), 1, {}, {}, c.start + c.peakAt});
      rows.push_back({extremes[2], level(c.minEnergy), 1, {}, {}, c.start + c.minAt});
      differenceRows();
      if (dayNightOnScreen) dayNightRows();
      rows.push_back({"L" + W + leqDetector + "E", sel, 1, {}, "dB"});
      if (c.dose) exposureRows();
      if (c.tm5) rows.push_back({"LAFTM5", level(c.laftm5Energy), 1, {}, "dB"});
      if (overloadRows) overloadRowsOf();
    } else {
      // The summaries: results (Leq, SEL, exposure, peak, maximum, minimum), the day-night
      // levels, the C and A Leqs, the impulse Leqs, the overload counters. The files list the
      // SEA level the instrument's file does not give as missing.
      rows.push_back({leqName, leq});
      rows.push_back({text ? "LE" + W + leqDetector : "L" + W + leqDetector + "E", sel});
      exposureRows();
      rows.push_back({extremes[1], level(c.peakEnergy), 1, {}, {}, c.start + c.peakAt});
      rows.push_back({extremes[0], level(c.maxEnergy), 1, {}, {}, c.start + c.maxAt});
      rows.push_back({extremes[2], level(c.minEnergy), 1, {}, {}, c.start + c.minAt});
      rows.push_back({"SEA", std::nan("")});
      if (c.tm5) rows.push_back({"LAFTM5", level(c.laftm5Energy)});
      if (c.dayNight && text) dayNightRows();
      differenceRows();
      overloadRowsOf();
    }

    // Each row by its label, the n-th of that label as the rows before it count.
    std::map<QString, int> seen;
    for (const OverallRow& row : rows) {
      const QStringList f = Row(v.Of(k), k, comma, row.label, seen[row.label]++);
      const std::string at = where + row.label.toStdString() + ": " + f.join('|').toStdString();
      ASSERT_FALSE(f.isEmpty()) << at << "\n" << v.Of(k).toStdString();
      int field = 1;
      if (row.time >= 0) {
        const char* format = k == Kind::kXlsx ? "%Y-%m-%d %H:%M:%S" : screen ? "%d %b %Y %H:%M:%S" : "%Y/%m/%d %H:%M:%S";
        EXPECT_EQ(f.value(1), Calendar(row.time, format)) << at;
        field = 2;
      }
      const QString shown = f.value(field);
      if (!row.text.isEmpty()) {
        EXPECT_EQ(k == Kind::kXlsx ? ShownNumber(k, shown, row.decimals, comma) : shown, row.text) << at;
      } else if (std::isnan(row.value)) {
        if (screen)
          EXPECT_EQ(shown, "---") << at;
        else
          EXPECT_EQ(ShownNumber(k, shown, 1, comma), WantedNumber(k, -99.94, 1, comma)) << at;
      } else if (k == Kind::kXlsx && row.decimals == 3) {
        // A workbook cell holds the 4-byte real: its digits up to what a float keeps.
        bool ok = false;
        const double cell = shown.toDouble(&ok);
        EXPECT_TRUE(ok && std::fabs(cell - row.value) <= std::fabs(row.value) * 1e-5) << at << " want " << row.value;
      } else {
        EXPECT_EQ(ShownNumber(k, shown, row.decimals, comma), WantedNumber(k, row.value, row.decimals, comma)) << at;
      }
      if (!row.unit.isEmpty()) {
        EXPECT_EQ(f.value(field + 1), row.unit) << at;
      }
    }

    // Rows the configuration leaves out.
    std::vector<QString> absent = {"Corrected dBA"};
    if (!c.tm5) absent.push_back("LAFTM5");
    if (!impulse) absent.push_back(ieqName);
    if (screen) absent.push_back("SEA");
    if (screen && !c.dose) absent.push_back(exposureName);
    if (!c.dose) absent.insert(absent.end(), {exposureName + "8", exposureName + "40"});
    if (!bands) absent.insert(absent.end(), {"# OBA Overloads", "OBA Overload Duration"});
    if (screen && !overloadRows) absent.insert(absent.end(), {"# Overloads", "Overload Duration"});
    if ((screen && !dayNightOnScreen) || (text && !c.dayNight))
      for (const QString& label : dayNightLabels) absent.push_back(label);
    if (k == Kind::kXlsx && !c.dayNight) absent.push_back("Community Noise");
    for (const QString& label : absent)
      EXPECT_TRUE(Row(v.Of(k), k, comma, label).isEmpty()) << where << label.toStdString() << " shown";

    // The workbook's community noise: the seven labels side by side, their levels below.
    if (k == Kind::kXlsx && c.dayNight) {
      const QStringList sheet = v.xlsx.split('\n');
      const qsizetype at = sheet.indexOf(QRegularExpression("^Community Noise\t.*"));
      ASSERT_GE(at, 0) << where << "\n" << v.xlsx.toStdString();
      const QStringList names = Fields(sheet.value(at), k, comma), values = Fields(sheet.value(at + 1), k, comma);
      for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(names.value(i + 1), dayNightLabels[i]) << where << "community noise " << i;
        const double want = std::isnan(dayNightValues[i]) ? -99.94 : dayNightValues[i];
        EXPECT_EQ(ShownNumber(k, values.value(i + 1), 1, comma), WantedNumber(k, want, 1, comma))
            << where << dayNightLabels[i].toStdString();
      }
    }

    // The run: its start and stop on the instrument's clock (the stop after the pause), and
    // the run time that the exposure above counts.
    const QString runTime = QString::asprintf("%02u:%02u:%02u", run / 3600, run / 60 % 60, run % 60);
    const QStringList runRow = Row(v.Of(k), k, comma, "Run Time");
    EXPECT_EQ(runRow.value(1), k == Kind::kXlsx ? runTime : runTime + (comma ? ",0" : ".0")) << where << "Run Time";
    const int64_t stop = int64_t(c.start) + run + c.pause;
    if (screen) {
      const QStringList f = Row(v.Of(k), k, comma, "Stop Time");
      EXPECT_TRUE(f.value(1).endsWith(", " + Calendar(stop, "%d %B %Y %H:%M:%S"))) << where << f.join('|').toStdString();
    } else if (text) {
      EXPECT_EQ(Row(v.Of(k), k, comma, "Stop").mid(1, 2), QStringList({Calendar(stop, "%Y/%m/%d"), Calendar(stop, "%H:%M:%S")}))
          << where << "Stop";
    } else {
      EXPECT_EQ(Row(v.xlsx, k, comma, "Stop").value(1), Calendar(stop, "%Y-%m-%d %H:%M:%S")) << where << "Stop";
    }
  }

  // ---- The report's overall section takes the lines its count gives: 10, 3 more with the
  // impulse rows, 7 with the day-night rows, 3 with dose results, none for the SEA level the
  // files leave missing, 1 for an LAFTM5 level, 2 for the overload rows and 2 more with band data.
  const int lines = 10 + (impulse ? 3 : 0) + (dayNightOnScreen ? 7 : 0) + (c.dose ? 3 : 0) + (c.tm5 ? 1 : 0) +
                    (overloadRows ? 2 + (bands ? 2 : 0) : 0);
  QImage image(1200, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  platform::ReportCanvas canvas(painter);
  canvas.SetFont(platform::ReportFont(9));
  shell::ReportRows quiet(canvas, shell::ReportColumns::ForScreen(1200), shell::LineWindow{0, 0, 0});
  shell::ReportContext context{quiet, record, View()->State(), false, 0};
  EXPECT_EQ(shell::CountSoundLevelLines(context).section[2], lines) << where0 << "overall section's count";
  // On screen: the heading and the rows drawn, then the blank line before "Statistics".
  const QStringList report = v.report.split('\n');
  const qsizetype first = report.indexOf("Overall Data"), next = report.indexOf("Statistics");
  ASSERT_TRUE(first >= 0 && next > first) << where0 << v.report.toStdString();
  EXPECT_EQ(next - first, lines - 1) << where0 << "overall rows drawn";
}

TEST_P(OverallResultsViews, Q47AcrossItsImpulseGate) { CheckCases(OverallQ47Cases(), "overall-q47.norvdl"); }
TEST_P(OverallResultsViews, VyxAcrossItsImpulseGate) { CheckCases(OverallVyxCases(), "overall-vyx.norvdl"); }

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, OverallResultsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
