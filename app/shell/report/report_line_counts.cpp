/*
 * Keeps a table of count and draw functions for each record type, adds the counts up to heights
 * and lays these heights out on pages. A count is either arithmetic on the record's conditions or
 * a run of the draw function through an empty window. Heights and tables share one index, so
 * PaginateReport's start lines match the table entries in order.
 */
#include "shell/report/report_line_counts.h"

#include <algorithm>

#include "records/record/record_helpers.h"
#include "records/record/record_results.h"

namespace shell {

namespace rv = recordresults;

namespace {

int HeaderLines(ReportContext& c, bool withPosition) {
  // 16 lines, plus 3 for position rows and 3 for printCalHist: 22 with both. The conditions have
  // to match what DrawHeaderSection draws.
  return 16 + (withPosition && rv::HasPositionRows(c.record) ? 3 : 0) + (c.state.printCalHist ? 3 : 0);
}

int NoteLines(ReportContext& c) {
  const auto [left, right] = c.WrapSpan();
  // WrappedHeight is a whole number of lines times LineHeight, so the division is exact: a note of
  // 4 wrapped lines counts 7, an empty one 3.
  return c.rows.WrappedHeight(Q(c.record.Note()), left, right) / c.rows.LineHeight() + 3;
}

int OverallLines(ReportContext& c) {
  const CNorvRecord& r = c.record;
  // Each condition adds its rows to the 10 fixed ones; dose data and a present GetSea value, for
  // instance, give 10 + 3 + 1 = 14.
  int n = 10;
  if (ReportSupportsIeq(r)) n += 3;
  if (ReportIsQ47OrVyxV15(r) && (r.FlagWord() & rv::kDayNightLevels)) n += 7;
  if (r.FlagWord() & rv::kDoseData) n += 3;
  if (r.GetSea() != kMissingLevel) n += 1;
  if (rv::Laftm5Field(r) != 0 && rv::Laftm5Level(r) != kMissingLevel) n += 1;
  if (ReportHasCorrectedDba(r)) n += 1;
  if (ReportHasOverloadRows(r)) n += ReportHasBandOverloadRows(r) ? 4 : 2;
  return n;
}

int StatisticsLines(ReportContext& c) { return 12 + (ReportHasLateCounters(c.record) ? 2 : 0); }
int DoseLines(ReportContext& c) { return (c.record.FlagWord() & rv::kDoseData) ? 8 : 0; }

// These wrappers fix withPosition, so that the functions have the signatures the table entries
// need.
void SoundHeader(ReportContext& c, int& line) { DrawHeaderSection(c, true, line); }
void PlainHeader(ReportContext& c, int& line) { DrawHeaderSection(c, false, line); }
int SoundHeaderLines(ReportContext& c) { return HeaderLines(c, true); }
int PlainHeaderLines(ReportContext& c) { return HeaderLines(c, false); }

// The lines a section without side effects takes: drawn through a window that shows no line,
// so the count and the drawing can never disagree.
template <void (*Draw)(ReportContext&, int&)>
int CountByDrawing(ReportContext& c) {
  ReportRows quiet(c.rows.Canvas(), c.rows.Columns(), LineWindow{0, 0, 0});
  // The copy shares c.state. A section that writes to the state, as the dose section does, would
  // change it during a mere count, so it needs a count function of its own.
  ReportContext q{quiet, c.record, c.state, c.printing, c.printerWidth};
  int line = 0;
  Draw(q, line);
  return line;
}

template <void (*Draw)(ReportContext&, int&)>
constexpr ReportSectionEntry Drawn() {
  return {CountByDrawing<Draw>, Draw};
}

ReportHeights Count(ReportContext& c, int recordType) {
  ReportHeights h;
  const auto& sections = ReportSectionsOf(recordType);
  // h.section has 12 slots (kSections) and kSound fills them all; a longer table would need a
  // larger kSections.
  for (size_t i = 0; i < sections.size(); ++i) {
    // A null count still keeps its slot at 0, so the later indices stay in step with the table.
    h.section[i] = sections[i].count ? sections[i].count(c) : 0;
    h.total += h.section[i];
  }
  return h;
}

}  // namespace

const std::vector<ReportSectionEntry>& ReportSectionsOf(int recordType) {
  // The grade block of an RT-60 record is drawn by its results section, and the FFT overall
  // section holds the overload lines: their heights count where they are drawn.
  static const std::vector<ReportSectionEntry> kSound = {
      {SoundHeaderLines, SoundHeader}, {NoteLines, DrawNoteSection}, {OverallLines, DrawOverallDataSection},
      {StatisticsLines, DrawStatisticsSection}, {DoseLines, DrawDoseSection}, Drawn<DrawSettingsSection>(),
      Drawn<DrawOctaveSpectraSection>(), Drawn<DrawThirdOctaveSpectraSection>(), Drawn<DrawWeatherSection>(),
      Drawn<DrawPreampSensorSection>(), Drawn<DrawCalHistorySection>(), Drawn<DrawCalCheckHistorySection>()};
  static const std::vector<ReportSectionEntry> kRt60 = {
      {PlainHeaderLines, PlainHeader}, Drawn<DrawRt60ResultsSection>(), Drawn<DrawRt60ObaSection>(), {},
      Drawn<DrawRt60SettingsSection>(), Drawn<DrawCalHistorySection>()};
  static const std::vector<ReportSectionEntry> kFft = {{PlainHeaderLines, PlainHeader}, Drawn<DrawFftSettingsSection>(),
                                                       Drawn<DrawFftOverallSection>(), Drawn<DrawCalHistorySection>(), {}};
  static const std::vector<ReportSectionEntry> kNone;
  switch (recordType) {
    case CNorvRecord::kSoundLevel: return kSound;
    case CNorvRecord::kRt60: return kRt60;
    case CNorvRecord::kFft: return kFft;
    default: return kNone;
  }
}

ReportHeights CountSoundLevelLines(ReportContext& c) { return Count(c, CNorvRecord::kSoundLevel); }
ReportHeights CountRt60Lines(ReportContext& c) { return Count(c, CNorvRecord::kRt60); }
ReportHeights CountFftLines(ReportContext& c) { return Count(c, CNorvRecord::kFft); }
ReportHeights CountReportLines(ReportContext& c) { return Count(c, c.record.recordType); }

ReportPages PaginateReport(const ReportHeights& heights, int sections, int linesPerPage) {
  ReportPages pages;
  // At least 1, as the page length is a divisor below.
  pages.linesPerPage = std::max(1, linesPerPage);
  const int lpp = pages.linesPerPage;
  int pos = 0;
  for (int i = 0; i < sections; ++i) {
    const int h = heights.section[size_t(i)];
    // With 50 lines a page and pos at 40, a section of 15 lines skips 10 and starts at 50, while
    // one of 10 still fits at 40. A section of no lines never moves pos.
    const int used = pos % lpp;
    // The new page's sum starts with this section's own height.
    if (h > 0 && used > 0 && used + h > lpp) pos += lpp - used;
    pages.sectionStart.push_back(pos);
    pos += h;
  }
  // Rounds up: 101 lines at 50 a page take 3 pages. An empty report still has one page.
  pages.pageCount = std::max(1, (pos + lpp - 1) / lpp);
  return pages;
}

}  // namespace shell
