// The fonts of reports, grids and charts: DejaVu Sans, and DejaVu Sans Mono where a fixed
// pitch is asked for, installed with the program's dependencies, so printouts and pictures
// look the same on every machine.
#pragma once
#include <QFont>

namespace platform {

// Loads the two families from the system's font folder when the font database lacks them;
// true when both are available.
bool EnsureReportFonts();
QFont ReportFont(int pointSize = 10, bool bold = false);
QFont FixedFont(int pointSize = 10, bool bold = false);

}  // namespace platform
