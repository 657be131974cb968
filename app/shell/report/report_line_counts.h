// The sections of each record type with their line counts, and the pagination of a printed
// report. A count gives the lines its section draws, from the same conditions, without
// drawing; the total and the heights drive scrolling and paper.
#pragma once
#include <array>
#include <vector>

#include "shell/report/report_sections.h"

namespace shell {

struct ReportSectionEntry {
  int (*count)(ReportContext&) = nullptr;        // null: the section takes no line
  void (*draw)(ReportContext&, int&) = nullptr;  // null: draws nothing
};

// The section table of a record type: 12 entries for sound level, 6 for RT-60, 5 for FFT.
const std::vector<ReportSectionEntry>& ReportSectionsOf(int recordType);

struct ReportHeights {
  std::array<int, ReportState::kSections> section{};
  int total = 0;
};
ReportHeights CountSoundLevelLines(ReportContext& c);
ReportHeights CountRt60Lines(ReportContext& c);
ReportHeights CountFftLines(ReportContext& c);
ReportHeights CountReportLines(ReportContext& c);

// Where each section starts in a paged line space: page p holds lines p*linesPerPage up to
// (p+1)*linesPerPage. A section that does not fit in what is left of a page starts the next
// one; a section taller than a page flows on over the following pages line by line, so no
// line is lost below a page edge.
struct ReportPages {
  std::vector<int> sectionStart;
  int pageCount = 1;
  int linesPerPage = 1;
};
ReportPages PaginateReport(const ReportHeights& heights, int sections, int linesPerPage);

}  // namespace shell
