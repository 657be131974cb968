/*
 * Works out which time-history channels can be logged at the chosen sample period and brings the
 * record's three mask words in line with that. ApplyChannelRules starts from three empty words,
 * copies in the bits of channels that are offered and enabled, removes what the period forbids,
 * and writes the words back, so a bit that no step retained is lost. Box states, layout flags and
 * user messages return in a ThView. The bit lookups tie a table row and column to a word and a
 * mask. Nothing is remembered between calls, so the caller supplies the previous period.
 */
#include "instmgr/settings/time_history_rules.h"

#include "config/config_settings.h"

namespace {

// Indexed by the kTh row constants, so the order of entries must follow them. A and C share word 0
// and must not overlap; Z lives in word 1, which is why its 0x8 does not clash with the neutral
// Lmax 0x8 in word 0.
constexpr uint32_t kMultiA[kThRows] = {0x400, 0x800, 0x2000, 0x10000, 0x80000, 0x4000, 0x20000, 0x100000,
                                       0x1000, 0x8000, 0x40000};
constexpr uint32_t kMultiC[kThRows] = {0x200000, 0x400000, 0x1000000, 0x8000000, 0x40000000, 0x2000000,
                                       0x10000000, 0x80000000, 0x800000, 0x4000000, 0x20000000};
constexpr uint32_t kMultiZ[kThRows] = {0x1, 0x2, 0x8, 0x40, 0x200, 0x10, 0x80, 0x400, 0x4, 0x20, 0x100};
// Column 0 is 1/1 octave and column 1 is 1/3 octave; each 1/3 bit is the 1/1 bit shifted left by
// four, as 0x2000000 becomes 0x20000000.
constexpr uint32_t kOba[2][kThoRows] = {{0x2000000, 0x4000000, 0x8000000, 0x1000000},
                                        {0x20000000, 0x40000000, 0x80000000, 0x10000000}};
constexpr uint32_t kLnBits = 0x3F0000;
// At 20 and 50 ms only Leq, Peak and SPL channels survive (the weighting-neutral Lmax and Lmin
// bits 0x8 and 0x10 included in what is cut).
constexpr uint32_t kSlowOnlyCutW1 = 0x24E49C07, kSlowOnlyCutW2 = 0x33E00127;

uint32_t* Word(CConfigSettings& r, int word) {
  switch (word) {
    case 0: return &r.THACZFlags;
    case 1: return &r.THMiscFlags;
    default: return &r.THFlags3;
  }
}

// The fast codes are the largest numbers but the shortest periods (21 is 2.5 ms), so a test such
// as code < 5 does not include them and they need their own check.
bool IsFast(int code) { return code >= 21 && code <= 23; }

}  // namespace

ThBits ThMultiBits(int row, int column) {
  if (column == 0) return {0, kMultiA[row]};
  if (column == 1) return {0, kMultiC[row]};
  return {1, kMultiZ[row]};
}

ThBits ThSingleBits(int row, int weighting) {
  static const int kMultiRow[kThsRows] = {kThLeq, kThPeak, kThSlowLmax, kThSlowLmin, kThSlowSpl,
                                          kThSlowSpl, kThFastSpl, kThImplSpl};
  // C and Z reuse the A/C/Z table: weighting 2 with the Leq row gives column 1, 0x200000. Plain
  // SPL and slow SPL then share one bit, while the neutral table gives them separate ones.
  if (weighting == 2 || weighting == 3) return ThMultiBits(kMultiRow[row], weighting - 1);
  static const ThBits kNeutral[kThsRows] = {{0, 0x1}, {0, 0x2}, {0, 0x8}, {0, 0x10},
                                            {0, 0x4}, {2, 0x1000}, {2, 0x2000}, {2, 0x4000}};
  return kNeutral[row];
}

ThBits ThObaBits(int row, int column) { return {1, kOba[column][row]}; }

std::vector<int> ThOfferedPeriods(bool q47, uint32_t mask) {
  std::vector<int> out;
  // The codes are added in order of duration, not of number, so 21 to 23 come before 0.
  if (q47 && (mask & 0x4000)) out.insert(out.end(), {21, 22, 23});
  if (q47) out.insert(out.end(), {0, 1});
  if (q47 || (mask & 0x1000)) out.insert(out.end(), {2, 3, 4});
  for (int code = 5; code <= 20; ++code) out.push_back(code);
  return out;
}

const char* ThPeriodText(int code) {
  static const char* const kTexts[24] = {"20 ms", "50 ms", "100 ms", "200 ms", "500 ms", "1 s",   "2 s",   "5 s",
                                         "10 s",  "15 s",  "20 s",   "30 s",   "1 min",  "2 min", "5 min", "10 min",
                                         "15 min", "20 min", "30 min", "1 h",   "24 h",   "2.5 ms", "5 ms", "10 ms"};
  return code >= 0 && code < 24 ? kTexts[code] : "";
}

ThView ApplyChannelRules(CConfigSettings& r, const ThInstrument& in) {
  ThView v;
  // Collects what survives. The record's own words stay readable until the end, so the steps below
  // can still see a selection that was not retained.
  uint32_t retained[3] = {0, 0, 0};
  const uint32_t mask = in.mask;
  const bool q47 = in.q47, vyx = !in.q47;
  const int code = r.TimeHistoryPeriod;
  const bool fast = IsFast(code);
  const bool on = r.TimeHistoryEnable != 0;
  const bool multi = (mask & 0x80) != 0;
  // A weighting outside 1 to 3 is treated as 1 (A).
  const int weighting = r.RMSWeighting >= 1 && r.RMSWeighting <= 3 ? r.RMSWeighting : 1;
  v.historyOn = on;
  v.multiLayout = multi;
  auto has = [&](const ThBits& b) { return (*Word(r, b.word) & b.bits) != 0; };
  auto retain = [&](ThBoxView& box) { retained[box.bits.word] |= *Word(r, box.bits.word) & box.bits.bits; };
  // Removes the bits from both places: from the record so that later has() tests no longer see
  // them, and from the retained words so that the final write does not bring them back.
  auto clear = [&](ThBoxView& box) {
    *Word(r, box.bits.word) &= ~box.bits.bits;
    retained[box.bits.word] &= ~box.bits.bits;
    box.enabled = box.checked = false;
  };

  for (int row = 0; row < kThRows; ++row)
    for (int col = 0; col < 3; ++col) v.multi[row][col].bits = ThMultiBits(row, col);
  for (int row = 0; row < kThsRows; ++row) v.single[row].bits = ThSingleBits(row, weighting);
  for (int col = 0; col < 2; ++col)
    for (int row = 0; row < kThoRows; ++row) v.oba[col][row].bits = ThObaBits(row, col);
  v.laftm5.bits = {0, 0x20};
  v.lceqLaeq.bits = {1, 0x100000};
  v.lieqLeq.bits = {2, 0x8000};
  v.twa[0].bits = {0, 0x40};
  v.twa[1].bits = {0, 0x80};
  v.ln.bits = {2, kLnBits};

  auto setChecks = [&] {
    for (auto& row : v.multi)
      for (auto& b : row) b.checked = has(b.bits);
    for (auto& b : v.single) b.checked = has(b.bits);
    for (auto& col : v.oba)
      for (auto& b : col) b.checked = has(b.bits);
    for (ThBoxView* b : {&v.laftm5, &v.lceqLaeq, &v.lieqLeq, &v.twa[0], &v.twa[1], &v.ln}) b->checked = has(b->bits);
  };
  if (!on) {
    // Off: nothing is shown and the masks stay as they are.
    setChecks();
    return v;
  }
  v.periodEnabled = v.advancedShown = true;

  const bool extrasShown = (vyx && in.firmware >= 1.106f) || (q47 && in.firmware >= 1.006f);
  const bool twaShown = (mask & 0x40) && ((vyx && in.firmware >= 1.106f) || q47);
  const bool lnShown = q47 && in.firmware >= 1.6f;
  if (!fast) {
    // Spectra.
    if (mask & 0x3) {
      v.obaGroupShown = true;
      v.obaGroupEnabled = r.OBABandWidth != 0;
      const uint32_t option[2] = {0x2, 0x1};
      const int value[2] = {1, 2};
      for (int col = 0; col < 2; ++col) {
        const bool present = mask & option[col];
        // Bandwidth 1 means 1/1 only, 2 means 1/3 only and 3 both. A column that is present but
        // not active stays visible, yet its bits are not retained.
        const bool active = present && (r.OBABandWidth == value[col] || r.OBABandWidth == 3);
        for (int row = 0; row < kThoRows; ++row) {
          ThBoxView& b = v.oba[col][row];
          if (row == kThoSpl && !q47) continue;
          b.shown = present;
          b.enabled = active;
          if (active) retain(b);
        }
      }
    }
    // Level channels.
    if (mask & 0x20) {
      v.levelGroupShown = true;
      auto offer = [&](ThBoxView& b, bool shown, bool allowed = true) {
        b.shown = shown;
        b.enabled = shown && allowed;
        if (b.enabled) retain(b);
      };
      offer(v.lceqLaeq, extrasShown);
      offer(v.lieqLeq, extrasShown);
      // Needs TactEnable and at least code 7, which is 5 s.
      offer(v.laftm5, extrasShown, in.tactEnable != 0 && code >= 7);
      offer(v.twa[0], twaShown);
      offer(v.twa[1], twaShown);
      offer(v.ln, lnShown, code >= 4);
      if (multi) {
        for (int row = 0; row < kThRows; ++row)
          for (int col = 0; col < 3; ++col) offer(v.multi[row][col], row < kThSlowSpl || q47);
      } else {
        const bool spl1000 = mask & 0x1000;
        for (int row = 0; row < kThsRows; ++row) {
          // The first four rows are always offered. Option 0x1000 replaces the plain SPL row with
          // the three separate SPL rows; without it only a Q47 gets plain SPL.
          bool shown = row <= kThsLmin || (row == kThsSpl ? q47 && !spl1000 : spl1000);
          offer(v.single[row], shown);
          // The plain SPL channel stays retained on a Q47 while the three SPL rows show.
          if (row == kThsSpl && q47 && spl1000) retain(v.single[row]);
        }
      }
    }
    if (code < 2) {
      const int prev = in.previousPeriod;
      // Warns only on the way down from 100 ms or longer: 5 to 1 warns, 0 to 1 does not, and
      // neither does coming from a fast period.
      if (prev >= 2 && prev != code && !IsFast(prev))
        v.messages.emplace_back("Some options may change\nbecause of the time\nhistory sample period.");
      for (int row = kThSlowLmax; row <= kThImplLmin; ++row)
        for (int col = 0; col < 3; ++col) clear(v.multi[row][col]);
      clear(v.single[kThsLmax]);
      clear(v.single[kThsLmin]);
      // Covers the Lmax and Lmin bits of all three weightings, not just the selected one. The
      // temporary box only carries the bits to clear().
      for (int weighting2 = 1; weighting2 <= 3; ++weighting2) {
        ThBoxView other;
        other.bits = ThSingleBits(kThsLmax, weighting2);
        clear(other);
        other.bits = ThSingleBits(kThsLmin, weighting2);
        clear(other);
      }
      for (int col = 0; col < 2; ++col) {
        clear(v.oba[col][kThoLmax]);
        clear(v.oba[col][kThoLmin]);
      }
      clear(v.twa[0]);
      clear(v.twa[1]);
      clear(v.laftm5);
      clear(v.lceqLaeq);
      // Despite their names these masks list what is kept: 0x400 (A Leq) is in the first one,
      // 0x2000 (A slow Lmax) is not.
      retained[0] &= kSlowOnlyCutW1;
      retained[1] &= kSlowOnlyCutW2;
    }
    if (code < 7) {
      // Has to look at the record before clear() wipes the bit. At 20 and 50 ms the bit is already
      // gone, so no second message appears.
      if (has(v.laftm5.bits)) v.messages.emplace_back("5 sec minimum interval required for LAFTM5");
      clear(v.laftm5);
    }
    if (code < 4) {
      if (has(v.ln.bits)) v.messages.emplace_back("500 millisecond minimum interval required for Ln Statistics");
      clear(v.ln);
    }
  } else {
    if (r.OBABandWidth != 0 && (mask & 0x3)) {
      v.obaGroupShown = v.obaGroupEnabled = true;
      ThBoxView& whole = v.oba[0][kThoLeq];
      ThBoxView& third = v.oba[1][kThoLeq];
      whole.shown = third.shown = true;
      whole.enabled = third.enabled = true;
      // Both Leq bits are retained first and the surplus one is cleared afterwards. With bandwidth
      // 3 and both selected the 1/3 Leq wins; a single selected one is kept whichever it is.
      retain(whole);
      retain(third);
      // Only one octave Leq can be logged at a fast period.
      if (r.OBABandWidth == 3 && has(whole.bits) && has(third.bits)) clear(whole);
      if (r.OBABandWidth == 1 && has(third.bits)) clear(third);
      if (r.OBABandWidth == 2 && has(whole.bits)) clear(whole);
      // clear() also disables the box, so both are enabled again to let the user switch to the
      // other one.
      whole.enabled = third.enabled = true;
    }
    std::string text = "Selecting this time history period will disable the following settings:\n";
    bool any = false;
    auto line = [&](bool on2, const char* what) {
      if (!on2) return;
      text += "\n* ";
      text += what;
      any = true;
    };
    line(r.MeasHistEnable != 0, "Measurement History");
    line(r.ExceedHistEnable != 0, "Event History");
    line(r.SaveSnpShtEnable || r.AudioSnpShtEnable, "Sound Recording");
    line(r.SpectralLnMode != 0, "Spectral Ln's");
    line(r.Integration != 0, "Integration Method will be set to LINEAR");
    if (any) v.messages.push_back(text);
    r.MeasHistEnable = r.ExceedHistEnable = r.SaveSnpShtEnable = r.AudioSnpShtEnable = 0;
    r.SpectralLnMode = r.Integration = 0;
  }

  // Auxiliary channels.
  const bool slow = !fast && code != 0 && code != 1;
  if (in.facade) {
    if ((mask & 0x20) && slow) {
      uint32_t w2 = 0x800 | 0x2000;
      if (q47) {
        w2 |= 0x1000;
        // The two preamplifier channels are dropped only when a code was read and is neither 4 nor
        // 11; an unread code keeps them.
        if (!(in.preampRead && in.preampCode != 4 && in.preampCode != 11)) w2 |= 0x4000 | 0x8000;
      }
      retained[1] |= r.THMiscFlags & w2;
    }
    const bool newer = (q47 && in.firmware >= 1.2f) || (vyx && in.firmware >= 1.3f);
    // Newer firmware keeps Tms below 1 s as well as at the fast periods; older firmware keeps it
    // at the fast ones only.
    if (newer ? (code < 5 || fast) : fast) retained[2] |= r.THFlags3 & 0x800;
  }
  if (r.WeatherOption >= 1 && code >= 2 && code <= 20) {
    retained[1] |= r.THMiscFlags & (0x10000 | 0x20000 | 0x40000 | 0x80000);
    retained[2] |= r.THFlags3 & (0x1 | 0x2 | 0x4 | 0x8 | 0x10);
  }
  // From here on the record holds only retained bits, and the checks are taken again so that each
  // box shows what was stored.
  r.THACZFlags = retained[0];
  r.THMiscFlags = retained[1];
  r.THFlags3 = retained[2];
  setChecks();
  return v;
}

bool ThNothingSelected(const CConfigSettings& r) {
  if (r.THACZFlags == 0 && r.THMiscFlags == 0 && r.THFlags3 == 0) return true;
  if (!(r.OptionMask & 0x80)) return false;
  // With the A/C/Z layout the five lowest bits of word 0 are ignored, and the selection counts as
  // empty when Tms is the only other bit: 0x1 with 0x800 gives true, 0x400 with 0x800 gives false.
  return (r.THACZFlags & ~0x1Fu) == 0 && r.THMiscFlags == 0 && r.THFlags3 == 0x800;
}
