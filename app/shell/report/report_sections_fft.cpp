// The FFT record's own sections: its measurement settings and its overall broadband data with
// the overload counts.
#include "records/levels/level_format.h"
#include "records/levels/level_labels.h"
#include "records/record/record_environment.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace rv = recordresults;

namespace {

// Lays out an FFT record's settings and overall results as label and value rows, advancing the
// caller's line as it goes. Both sections take the weighting from the shared report state, so
// ReportState::RefreshNames must have run for this record first. Settings that do not apply to the
// record's stop mode stay in place as grey "n/a" rows, which keeps the layout the same between
// records. Levels pass through ReportLevelText, which decides what counts as missing.
const QColor kNotApplicable(128, 128, 128);

QString LevelText(float level) { return ReportLevelText(level); }

// The time of a level, only when one was stored.
QString MetricName(int weighting, const QString& suffix) { return ReportMetricName(weighting, -1, suffix); }

}  // namespace

// Span / lines with as many decimals as the quotient has ("3.125", "2.5", "5").
QString FftResolutionText(unsigned span, unsigned lines, QChar separator) {
  // Guards the division: a record with no lines has no resolution to show.
  if (lines == 0) return "---";
  const float resolution = float(span) / float(lines);
  // The separator is handed over so that the decimals are counted in text of the user's locale. A
  // span of 20000 over 6400 lines is 3.125 and keeps three decimals.
  const int decimals = CountDecimalPlaces(resolution, CString(1, char16_t(separator.unicode())));
  if (decimals != 0) return Q(FormatFixed(resolution, decimals));
  // Reached only when no decimals were counted, as for 2000 / 400 = 5, which prints as "5".
  return Q(platform::Format("%d", int(resolution)));
}

void DrawFftSettingsSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_SETTINGS));
  const QString hz = ReportText(IDS_HZ);
  const QString db = ReportText(IDS_DB);
  // One buffer serves both name lookups below; each is drawn before the next one overwrites it.
  CString text;
  rows.DrawLabelValueRow(line++, ReportText(IDS_PREAMP), Q(r.PreampName()), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_SPAN), QString::number(r.GetFftSpanHz()), &hz);
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_LINES), QString::number(r.GetFftLines()), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_RESOLUTION),
                         FftResolutionText(r.GetFftSpanHz(), r.GetFftLines(), c.state.decimalSeparator), &hz);
  r.GetFftWindowName(text);
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_WINDOW), Q(text), nullptr);
  // The text resource carries a "%s" that is replaced by the weighting letter. The letter is empty
  // when the record's weighting index is outside 0 to 2.
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_WEIGHTING),
                         ReportText(IDS_WEIGHTING_FMT).replace("%s", c.state.freqName), nullptr);
  r.GetFftStopModeName(text);
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_RUN_MODE), Q(text), nullptr);
  // Stop mode 1 shows the count only, mode 2 shows the count and the time, and any other mode
  // shows "n/a" for both.
  const int stop = r.GetFftStopMode();
  const QString na = "n/a";
  if (stop == 1 || stop == 2)
    rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_COUNT), QString::number(r.FftCount()), nullptr);
  else
    rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_COUNT), na, nullptr, kNotApplicable);
  if (stop == 2)
    rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_TIME), Q(FormatDuration(float(r.FftTime()))), nullptr);
  else
    rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_TIME), na, nullptr, kNotApplicable);
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_HISTORY), ReportText(r.FftHistoryFlag() ? IDS_ON : IDS_OFF), nullptr);
  // A set flag means the low range. The overall section uses the same flag to shift the FFT
  // overload level.
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_RANGE), ReportText(r.FftRangeFlag() ? IDS_LOW : IDS_NORMAL), nullptr);
  // Gain is listed only for models whose text starts with "Q47". Any positive gain field reads "+
  // 20" and zero or less reads "+ 0".
  if (Q(r.ModelText()).startsWith("Q47"))
    rows.DrawLabelValueRow(line++, ReportText(IDS_GAIN), Q(platform::Format("+ %d", r.Gain20dB() > 0 ? 20 : 0)), &db);
  ++line;
}

void DrawFftOverallSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  const ReportState& s = c.state;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_OVERALL_BROADBAND));
  const QString db = ReportText(IDS_DB);
  const QString seconds = ReportText(IDS_UNIT_SECONDS);
  // The broadband levels are named by the frequency weighting the FFT ran with (the
  // settings' "FFT Frequency Weighting"), as the exports name them; a missing level reads
  // "---" with an empty time.
  const int w = s.freqIndex;
  auto levelRow = [&](const QString& suffix, int64_t time, float level) {
    // Missing is judged by the text that would be printed, not by a second test, so the time is
    // blank in exactly the cases where ReportLevelText gives "---".
    const bool missing = LevelText(level) == QStringLiteral("---");
    rows.DrawLabelTextFloatRow(line++, MetricName(w, suffix), missing ? QString() : ReportLevelTime(r, time), level,
                               db);
  };
  // The equivalent level covers the whole measurement, so unlike the rows below it has no time.
  rows.DrawLabelValueRow(line++, MetricName(w, "eq"), LevelText(r.Leq()), &db);
  levelRow(ReportText(IDS_SUFFIX_MAX), rv::MaxTime(r), rv::MaxLevel(r));
  levelRow(ReportText(IDS_SUFFIX_MIN), rv::MinTime(r), rv::MinLevel(r));
  levelRow(ReportText(IDS_SUFFIX_PEAK_MAX), rv::PeakTime(r), rv::PeakLevel(r));
  ++line;
  // The overload is held as a power and converted once; both overload rows come from this level.
  // On the low range 120.0 gives 120.0 - 33.0 = 87.0 for the FFT. A missing level is passed on
  // unshifted, so it stays recognisable as missing.
  const float overload = PowerToLevel(GetOverloadLevel(r));
  // The FFT's own overload stands 33 dB lower on the low range.
  const float fftOverload = overload > kMissingLevel ? overload - (r.FftRangeFlag() ? 33.0f : 0.0f) : kMissingLevel;
  rows.DrawLabelValueRow(line++, ReportText(IDS_OVERLOAD), LevelText(overload), &db);
  DrawOverloadRows(rows, line, IDS_OVERLOADS, IDS_OVERLOAD_DURATION, rv::OverloadsKept(r), rv::OverloadCount(r),
                   rv::OverloadSeconds(r));
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_OVERLOAD), LevelText(fftOverload), &db);
  // The FFT keeps its own overload count and duration, apart from the record's drawn above, and
  // these are printed without a test of whether they were kept.
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_OVERLOADS), QString::number(r.GetFftOverloadCount()), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_FFT_OVERLOAD_DURATION),
                         Q(FormatFixed(r.GetFftOverloadDuration(), 1)), &seconds);
  ++line;
}

}  // namespace shell
