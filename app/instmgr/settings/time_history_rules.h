// Which time-history channels an instrument may log at a period, as a pure function of the
// record and the instrument: every refresh of the time-history page rebuilds the retained
// channel masks from zero, clears what the period no longer allows, and tells the page which
// boxes it shows, enables and checks. No widgets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CConfigSettings;

// One box's bits: word 0, 1 or 2 (THACZFlags, THMiscFlags, THFlags3).
struct ThBits {
  int word = 0;
  uint32_t bits = 0;
};

// The rows of the A/C/Z table, in their order.
enum ThRow { kThLeq, kThPeak, kThSlowLmax, kThFastLmax, kThImplLmax, kThSlowLmin, kThFastLmin, kThImplLmin, kThSlowSpl,
             kThFastSpl, kThImplSpl, kThRows };
// The rows of the single-weighting column.
enum ThSingleRow { kThsLeq, kThsPeak, kThsLmax, kThsLmin, kThsSpl, kThsSlowSpl, kThsFastSpl, kThsImplSpl, kThsRows };
// The rows of each octave column (1/1, 1/3).
enum ThObaRow { kThoLeq, kThoLmax, kThoLmin, kThoSpl, kThoRows };

ThBits ThMultiBits(int row, int column);  // column 0 A, 1 C, 2 Z
// The single-weighting column's bits at a weighting (1 A: the weighting-neutral entries;
// 2 C and 3 Z: the C or Z entries of the A/C/Z table).
ThBits ThSingleBits(int row, int weighting);
ThBits ThObaBits(int row, int column);  // column 0 1/1, 1 1/3

struct ThBoxView {
  ThBits bits;
  bool shown = false, enabled = false, checked = false;
};

struct ThInstrument {
  uint32_t mask = 0;  // option mask
  bool q47 = false;
  float firmware = 0.0f;
  uint32_t tactEnable = 0;  // 'LTM5': the instrument offers LAFTM5
  bool preampRead = false;  // the preamplifier code could be read
  int preampCode = 0;
  int previousPeriod = 0;   // the period before the last change
  bool facade = false;      // a comm manager exists
};

struct ThView {
  bool historyOn = false, periodEnabled = false, advancedShown = false;
  bool levelGroupShown = false, multiLayout = false;
  bool obaGroupShown = false, obaGroupEnabled = false;
  ThBoxView multi[kThRows][3];
  ThBoxView single[kThsRows];
  ThBoxView laftm5, lceqLaeq, lieqLeq, twa[2], ln;
  ThBoxView oba[2][kThoRows];
  std::vector<std::string> messages;  // shown in this order
};

// Applies the channel rules to the record (its masks and, at a fast period, the six fields
// that cannot run then) and returns what the page shows.
ThView ApplyChannelRules(CConfigSettings& record, const ThInstrument& instrument);

// The periods offered, in list order (21, 22, 23, 0 .. 20 as available).
std::vector<int> ThOfferedPeriods(bool q47, uint32_t mask);
const char* ThPeriodText(int code);

// True when time history is on but no channel is selected (then it should be turned off).
bool ThNothingSelected(const CConfigSettings& record);
