// The statistics section (six statistical levels and the exceedance counters) and the dose
// section (the two dose sets side by side, in the columns the dose switches select).
#include "platform/registry.h"
#include "records/record/record_helpers.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace rv = recordresults;

// Draws the statistics and the dose sections. Both advance the running line and show "---" or a
// missing level where the record has no value. The dose section does more than draw: it may switch
// a dose column on, stores that choice in the profile, and copies both dose sets into the shared
// report state. Its own rows and the settings section read them from there, so it has to come
// before the settings of the same record.
void DrawStatisticsSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  const ReportState& s = c.state;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_STATISTICS));
  const QString unit = "dB" + s.freqName;
  CString levelName;
  FormatMetricName(levelName, u"L%s%s", s.freqIndex, s.detectorIndex, u"");
  for (int i = 0; i < CNorvRecord::kStatPercentages; ++i) {
    const QString percent = Q(FormatFixed(r.statPercentages[size_t(i)], 2));
    // LNF statistics replace the metric name by a fixed prefix; the percentage follows in either
    // case.
    const QString label = (r.UsesLnfStatistics() ? QString("LNF ") : Q(levelName)) + percent;
    // Without a histogram the level is set to the missing mark, which the test below turns into
    // "---", so the row keeps its place.
    const float level = r.HasLnHistogram() ? r.GetLn(i) : kMissingLevel;
    if (level != kMissingLevel)
      rows.DrawLabelFloatRow(line++, label, 1, level, unit);
    else
      rows.DrawLabelValueRow(line++, label, "---", nullptr);
  }
  ++line;
  CString peakName;
  GetMetricName(peakName, s.peakIndex, -1, u"peak");
  const QString seconds = ReportText(IDS_SECONDS);
  const int counters = ReportHasLateCounters(r) ? 5 : 3;
  for (int i = 0; i < counters; ++i) {
    const rv::Exceedance e = rv::ExceedanceCounter(r, i);
    // Counters 0 and 1 concern the sound level, the later ones the peak. Records without the late
    // counters stop after index 2, the first peak counter.
    const CString& name = i < 2 ? levelName : peakName;
    // The threshold takes the digits every view shows for it: the text's "%.1f" receives them.
    const QString label = Q(platform::Format(ReportText(IDS_EXCEEDANCE).replace("%.1f", "%s").toUtf8().constData(),
                                             platform::ToUtf8(name).c_str(), FormatFixedA(e.threshold, 1).c_str()));
    if (e.Kept())
      rows.DrawLabelValueRow(line++, label, QString::number(e.count) + " / " + Q(FormatFixed(e.seconds, 1, 5)), &seconds);
    else
      rows.DrawLabelValueRow(line++, label, "---", nullptr);
  }
  ++line;
}

void DrawDoseSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  ReportState& s = c.state;
  ReportRows& rows = c.rows;
  if (!(r.FlagWord() & rv::kDoseData)) return;
  // The record's own set comes on when no other dose column is shown; the choice is kept for
  // the next report.
  const int k = rv::OwnDoseSet(r);
  // k is 0 or 1, so 1 - k is the other set. After this step at least one column is on, whatever
  // the switches were. For k = 0 the key written is "Screen Dose1".
  if (!s.showDose[1 - k]) {
    s.showDose[k] = true;
    const std::string key = platform::ToUtf8(platform::Format("%s%d", "Screen Dose", k + 1));
    platform::Profile::WriteInt("RecordDefaults", key.c_str(), 1);
  }
  rows.DrawHeadingBar(line++, ReportText(IDS_DOSE));
  for (int set = 0; set < 2; ++set) {
    // Both sets are copied even if one is hidden, since other sections read the state too and
    // would otherwise find the values of an earlier record.
    ReportState::DoseValues& d = s.dose[size_t(set)];
    const RecordDoseSet& ds = r.doseSets[size_t(set)];
    d.dose = r.GetDose(set);
    d.projectedDose = r.GetProjectedDose(set);
    d.projectedTwa = r.doseLevels[size_t(set)];
    d.twa = r.GetTwa(set);
    d.lep = r.GetLep(set);
    d.exchangeCode = ds.exchangeCode;
    // A zero word marks the threshold as missing, so the stored number is not shown.
    d.threshold = ds.word ? ds.threshold : kMissingLevel;
    d.criterionLevel = ds.criterionLevel;
    d.criterionHours = ds.criterionHours;
  }
  const bool a = s.showDose[0], b = s.showDose[1];
  QStringList names = {QString(), QString(), QString(), QString()};
  // Names take the last two of the four text columns; a single set goes into the last one.
  if (a && b) {
    names[2] = Q(r.doseSets[0].name);
    names[3] = Q(r.doseSets[1].name);
  } else if (a || b) {
    names[3] = Q(r.doseSets[a ? 0 : 1].name);
  }
  rows.DrawFiveTextRow(line++, ReportText(IDS_DOSE_NAME), names);
  const int code = r.FreqWeightingCode();
  const QString weighting = code == 1 ? "dBA" : code == 2 ? "dBC" : "dBZ";
  const auto& d0 = s.dose[0];
  const auto& d1 = s.dose[1];
  rows.DrawValuePairRow(line++, ReportText(IDS_DOSE), d0.dose, a, d1.dose, b, 2, "%");
  rows.DrawValuePairRow(line++, ReportText(IDS_PROJECTED_DOSE), d0.projectedDose, a, d1.projectedDose, b, 2, "%");
  rows.DrawValuePairRow(line++, ReportText(IDS_TWA_PROJECTED), d0.projectedTwa, a, d1.projectedTwa, b, 1, weighting);
  rows.DrawValuePairRow(line++, "TWA (t)", d0.twa, a, d1.twa, b, 1, weighting);
  rows.DrawValuePairRow(line++, "Lep (t)", d0.lep, a, d1.lep, b, 1, weighting);
  ++line;
}

}  // namespace shell
