// Reading back what a user reads: the exports a road makes through File > Export (one record,
// or every record of the window with a prefix), and the fields of a line of the report text,
// the PDF's text, a CSV or TAB text file and a read-back workbook, so that every road compares
// the same way. Times the tests work out are the calendar fields of the instrument's clock.
#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/program_fixture.h"

namespace shell {
class CCorvaneView;
class CFFTGraphFrame;
}

// Texts in failure messages as text (found by argument-dependent lookup from the tests).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class QMdiSubWindow;
class QWidget;

namespace acceptance {

// An environment variable (TZ, LC_ALL) for the program's start, restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The zone and the locale a road runs under, as TZ and LC_ALL name them.
struct ZoneAndLocale {
  const char* tz;
  const char* locale;
};
inline void PrintTo(const ZoneAndLocale& s, std::ostream* os) { *os << "TZ=" << s.tz << " LC_ALL=" << s.locale; }
// A road's name suffix for its zone and locale: "UtcC", "BerlinGerman", "UtcGerman", "BerlinC".
inline std::string ZoneAndLocaleName(const ::testing::TestParamInfo<ZoneAndLocale>& info) {
  return std::string(info.param.tz[0] == 'U' ? "Utc" : "Berlin") + (info.param.locale[0] == 'C' ? "C" : "German");
}

// TZ, then LC_ALL, set for the program's start and restored afterwards.
struct ScopedZoneAndLocale {
  explicit ScopedZoneAndLocale(const ZoneAndLocale& s) : tz("TZ", s.tz), lc("LC_ALL", s.locale) {}
  ScopedEnv tz, lc;
};

// Calendar fields of seconds since 1970, as they are (no zone), through strftime.
QString Calendar(int64_t t, const char* format);

// The views a record is read in, and how each parts a line into fields: the report's cells and
// the workbook's cells by TABs, the PDF's columns by runs of blanks, the TAB text's by TABs or
// runs of blanks, the CSV by its delimiter (";" where the decimal symbol is a comma).
enum class Kind { kReport, kPdf, kCsv, kTxt, kXlsx };
const char* Name(Kind k);
QStringList Fields(const QString& line, Kind k, bool comma);
// A line of an export's table: the TAB text's in its columns of 15 characters (an empty one
// too, which runs of blanks would merge away), any other view's as Fields parts it.
QStringList TableFields(const QString& line, Kind k, bool comma);
// The lines of a view that carry an exceedance counter ("(Exceedence Counts / Duration)"),
// each split into that view's fields, empty fields at the end dropped.
std::vector<QStringList> ExceedanceRows(const QString& text, Kind k, bool comma);
// A number as a view shows it, rewritten with `decimals`: a text field carries the user's
// decimal symbol and no other, a workbook cell the number (or a text in the user's symbol);
// what is no such number comes back as a note saying why. `WantedNumber` is the same form of
// a number a test worked out.
QString ShownNumber(Kind k, const QString& field, int decimals, bool comma);
QString WantedNumber(Kind k, double v, int decimals, bool comma);
// The fields of the first line (after `skip` others) whose first field is `label`; empty when none.
QStringList Row(const QString& text, Kind k, bool comma, const QString& label, int skip = 0);
// The text from the line that starts a section (a workbook's "[sheet]" line, a text file's
// title line) on; empty when there is none.
QString Section(const QString& text, Kind k, const QString& title);

// What File > Export's dialog is set to: its format button ("Excel Workbook", "Comma Delimited
// File (csv)", "Text"), the delimiter for text, every section the record offers ticked, the
// viewer off; with a prefix, "Export all downloaded files." and "Use Prefix" with it.
struct ExportChoice {
  QString format;
  QString delimiter;
  QString prefix;
};

// Each format with a prefix of its own, for exporting every record of a window at once into
// <folder>/<prefix><record's name><ending>.
struct PrefixedExport {
  Kind kind;
  ExportChoice choice;
  const char* ending;
};
extern const PrefixedExport kPrefixedExports[3];

class ExportFixture : public ProgramFixture {
 protected:
  // File > Export of the active window's record into `path` (or, with a prefix, every record of
  // the window into path's folder); returns once `waitFor` (default: path) has a size.
  void ExportThroughDialog(const QString& path, const ExportChoice& choice, const QStringList& waitFor = {});
  // The same into the temporary folder under `file`: the file's text (a workbook's through
  // openpyxl).
  QString ExportText(const QString& file, const ExportChoice& choice);
  // In the record window `record`: its last record (the sample archive's FFT record) chosen in
  // the window's list, then its Graph button; returns once the FFT graph is the active window.
  void OpenFftGraph(QMdiSubWindow* record);

  // The shown record as a user reads it: the report on screen, its print, and its CSV, TAB text
  // and workbook through File > Export, each file under `name` in the temporary folder.
  struct RecordViews {
    QString report, pdf, csv, txt, xlsx;
    const QString& Of(Kind k) const;
  };
  RecordViews ReadShownRecord(const QString& name);
  // The time `t` (seconds of the instrument's clock) on the line `label` ("Start", "Stop") of
  // every view: "<label> Time" ending ", dd Month yyyy hh:mm:ss" in the report and its print,
  // date and time fields in the CSV and TAB text, one date cell in the workbook. Failures name
  // `record`, the view and the label.
  static void ExpectClockTime(const RecordViews& v, bool comma, const char* label, int64_t t, const std::string& record);
  // File > Print... of the active window into `name`.pdf in the temporary folder: its text.
  QString PrintedText(const QString& name);
  // The report and its print with the record toolbar's table `id` switched on, then off again;
  // both empty when the toolbar does not offer the table.
  std::pair<QString, QString> ToolbarTable(int id, const QString& name);
  // A click on the first window's record toolbar button of command `id`, as a user gives it;
  // false when the toolbar shows no such button or it is disabled.
  bool ClickRecordToolbar(int id);
  // View > Meas. Log of the active record: each row's "type|cause|time" and its image, the
  // window closed with OK; `opened` false when no window came.
  struct MeasLogWindow {
    bool opened = false;
    QStringList rows;
    QList<int> images;
  };
  MeasLogWindow ReadMeasLogWindow();
};

// An export road run under the zone and locale of its parameter (set before the program
// starts, restored after the test), reading numbers as that locale writes them.
class ZoneLocaleExportFixture : public ExportFixture, public ::testing::WithParamInterface<ZoneAndLocale> {
 protected:
  ZoneLocaleExportFixture() : env_(GetParam()) {}
  // Whether the locale's decimal symbol is a comma.
  bool Comma() const { return std::string(GetParam().locale) != "C"; }
  // The number as a user reads it in a text: the decimal symbol of the locale.
  QString N(double v, int decimals) const;
  // The report view of the first record window.
  shell::CCorvaneView* View() const;
  // The first record window's record at `index` chosen, then its Graph button: the FFT graph's
  // window, maximized in the work area; null when no graph came.
  shell::CFFTGraphFrame* OpenFftGraphOf(int index);
  // A click on the FFT graph's toolbar button of command `id`; whether there was one to click.
  static bool ClickGraphCommand(shell::CFFTGraphFrame* graph, int id);

 private:
  ScopedZoneAndLocale env_;
};

// A file's text as UTF-8 (empty when it cannot be read).
QString FileText(const QString& path);

// A workbook as openpyxl reads it, for the roads that look at number formats and conditional
// formats beside the values: the sheets in order, and per sheet every written cell by (row,
// column) and every conditional-format rule. Colours as the file keeps them: "FFRRGGBB" or a
// palette index; empty for none.
struct WorkbookCell {
  bool number = false;
  double value = 0;
  QString text, format;
};
struct WorkbookRule {
  QString range;  // one or more A1 areas
  int priority = 0;
  QString op;
  QStringList formulas;
  QString font, fill;
  bool stopIfTrue = false;
};
struct WorkbookSheet {
  std::map<std::pair<int, int>, WorkbookCell> cells;
  std::vector<WorkbookRule> rules;
};
struct Workbook {
  QStringList sheets;
  std::map<QString, WorkbookSheet> sheet;
};
Workbook ReadWorkbookWithFormats(const QString& path);
// Whether a rule's range covers the cell at `column`, `row` (1-based).
bool RangeCovers(const QString& range, int column, int row);
// A worksheet column's letters (1 = A, 27 = AA).
QString ColumnLetters(int column);

}  // namespace acceptance
