/*
 * Drives the program's exports, prints and dialogs as a user would and turns what comes out into
 * strings that tests can compare. The text helpers work on whole texts: a section is cut out, a
 * line is found by its first field, it is split by the rules of its view, and its numbers are
 * rewritten to one form. The fixtures produce those texts by menu and toolbar commands. Where a
 * command opens a dialog, its answer is registered before the command is chosen, because the
 * dialog is answered from a timer while the command may still be running. Workbooks are read by a
 * Python child process whose tab-separated output is parsed here.
 */
#include "harness/read_back.h"

#include <QAbstractButton>
#include <QToolBar>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "harness/ui_driver.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/measlog/meas_log_dlg.h"
#include "shell/report/report_view.h"

namespace acceptance {

// `had_` tells a variable that was unset from one that was set to an empty string, so the
// destructor can restore either state. The old value is copied before `setenv`, which may
// invalidate the pointer from `getenv`. `tzset` makes the C library take up a changed TZ at once.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old, had_ = true;
  ::setenv(name, value, 1);
  ::tzset();
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
  ::tzset();
}

// `gmtime_r` ignores TZ, so the result is the same in each zone a test sets: 0 with "%H:%M:%S"
// gives "00:00:00". The formatted text must fit in 64 bytes with its terminator.
QString Calendar(int64_t t, const char* format) {
  const time_t s = static_cast<time_t>(t);
  struct tm tm {};
  gmtime_r(&s, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return QString::fromLocal8Bit(buf);
}

// Indexed by the enum's value, so the order here must follow `Kind`.
const char* Name(Kind k) {
  static const char* names[] = {"report", "PDF", "CSV", "text", "workbook"};
  return names[static_cast<int>(k)];
}

std::vector<QStringList> ExceedanceRows(const QString& text, Kind k, bool comma) {
  std::vector<QStringList> rows;
  for (QString line : text.split('\n')) {
    line.remove('\r');
    if (!line.contains("(Exceedence Counts / Duration)")) continue;
    QStringList f = Fields(line, k, comma);
    while (!f.isEmpty() && f.last().isEmpty()) f.removeLast();
    rows.push_back(f);
  }
  return rows;
}

QString WantedNumber(Kind k, double v, int decimals, bool comma) {
  QString s = QString::number(v, 'f', decimals);
  if (comma && k != Kind::kXlsx) s.replace('.', ',');
  return s;
}

QString ShownNumber(Kind k, const QString& field, int decimals, bool comma) {
  if (k == Kind::kXlsx) {
    bool ok = false;
    double v = field.toDouble(&ok);
    // A text cell such as "63,5" fails the first conversion and is tried again with a point. A
    // field that already holds a point is refused, so mixed symbols do not pass as a number.
    if (!ok && comma && !field.contains('.')) v = QString(field).replace(',', '.').toDouble(&ok);
    return ok ? QString::number(v, 'f', decimals) : "(not a number: " + field + ")";
  }
  // This has to come before the replacement below, after which "63.5" and "63,5" could no longer
  // be told apart. It also refuses a field with a grouping symbol, such as "1.234,5" under a comma
  // locale.
  if (field.contains(comma ? '.' : ',')) return "(wrong decimal symbol: " + field + ")";
  bool ok = false;
  const double v = QString(field).replace(',', '.').toDouble(&ok);
  if (!ok) return "(not a number: " + field + ")";
  return WantedNumber(k, v, decimals, comma);
}

QStringList Fields(const QString& line, Kind k, bool comma) {
  QStringList f;
  switch (k) {
    case Kind::kReport:
    case Kind::kXlsx: f = line.split('\t'); break;
    // Trimmed first, or an indented line would start with an empty field and its label would not
    // be field 0. Single blanks stay inside a field.
    case Kind::kPdf: f = line.trimmed().split(QRegularExpression("\\s{2,}")); break;
    // Each TAB parts on its own, so "A", TAB, TAB, "B" keeps the empty field between them. A run
    // that begins with a blank is taken whole, TABs included, and counts as one separator.
    case Kind::kTxt: f = line.split(QRegularExpression("\\t|\\s{2,}")); break;
    // A plain split: quotes are not interpreted.
    case Kind::kCsv: f = line.split(comma ? ';' : ','); break;
  }
  for (QString& s : f) s = s.trimmed();
  return f;
}

QStringList TableFields(const QString& line, Kind k, bool comma) {
  if (k != Kind::kTxt) return Fields(line, k, comma);
  QStringList f;
  // A line of 40 characters gives the columns 0-14, 15-29 and 30-39; `mid` simply returns the
  // shorter last piece.
  for (qsizetype at = 0; at < line.size(); at += 15) f << line.mid(at, 15).trimmed();
  return f;
}

QStringList Row(const QString& text, Kind k, bool comma, const QString& label, int skip) {
  for (QString line : text.split('\n')) {
    line.remove('\r');
    const QStringList f = Fields(line, k, comma);
    // `skip` is counted down only on lines whose label matches, since `&&` stops before it
    // otherwise. With `skip` 1 the second matching line is returned. The label must equal the
    // whole field, so "Start" does not find "Start Time".
    if (!f.isEmpty() && f[0] == label && skip-- == 0) return f;
  }
  return {};
}

QString Section(const QString& text, Kind k, const QString& title) {
  const QString head = k == Kind::kXlsx ? "[" + title + "]" : title;
  qsizetype at = 0;
  for (const QString& line : text.split('\n')) {
    // The carriage return is removed from a copy only, so `at` keeps counting it. After a first
    // line "A" with its carriage return, the next line starts at 2 + 1 = 3. The returned text runs
    // on through later sections.
    if (QString(line).remove('\r').trimmed() == head) return text.mid(at);
    at += line.size() + 1;
  }
  return {};
}

const PrefixedExport kPrefixedExports[3] = {{Kind::kCsv, {"Comma Delimited File (csv)", {}, "C_"}, ".csv"},
                                            {Kind::kTxt, {"Text", "(tab)", "T_"}, ".txt"},
                                            {Kind::kXlsx, {"Excel Workbook", {}, "X_"}, ".xlsx"}};

void ExportFixture::ExpectClockTime(const RecordViews& v, bool comma, const char* label, int64_t t, const std::string& record) {
  auto where = [&](Kind k) { return record + " " + Name(k) + " " + label; };
  for (Kind k : {Kind::kReport, Kind::kPdf}) {
    const QStringList f = Row(v.Of(k), k, comma, QString(label) + " Time");
    // The size is tested first because `Row` returns an empty list when the label is missing, and
    // indexing that would be out of range. Whatever stands before the comma is not compared.
    EXPECT_TRUE(f.size() > 1 && f[1].endsWith(", " + Calendar(t, "%d %B %Y %H:%M:%S"))) << where(k) << ": " << f.join('|').toStdString();
  }
  // `mid(1, 2)` takes the date and time fields; for a missing line it is empty, so the comparison
  // fails with its message.
  for (Kind k : {Kind::kCsv, Kind::kTxt})
    EXPECT_EQ(Row(v.Of(k), k, comma, label).mid(1, 2), QStringList({Calendar(t, "%Y/%m/%d"), Calendar(t, "%H:%M:%S")})) << where(k);
  EXPECT_EQ(Row(v.xlsx, Kind::kXlsx, comma, label).value(1), Calendar(t, "%Y-%m-%d %H:%M:%S")) << where(Kind::kXlsx);
}

const QString& ExportFixture::RecordViews::Of(Kind k) const {
  switch (k) {
    case Kind::kReport: return report;
    case Kind::kPdf: return pdf;
    case Kind::kCsv: return csv;
    case Kind::kTxt: return txt;
    default: return xlsx;
  }
}

// The report is read from the first window, while print and export go through the frame's menu to
// the active one. The first window must therefore be active for all views to show the same record.
ExportFixture::RecordViews ExportFixture::ReadShownRecord(const QString& name) {
  RecordViews v;
  v.report = ReportText(Windows().front(), false);
  v.pdf = PrintedText(name);
  v.csv = ExportText(name + ".csv", {"Comma Delimited File (csv)", {}, {}});
  v.txt = ExportText(name + ".txt", {"Text", "(tab)", {}});
  v.xlsx = ExportText(name + ".xlsx", {"Excel Workbook", {}, {}});
  return v;
}

QString ExportFixture::PrintedText(const QString& name) {
  const QString pdf = xdg.Path(name + ".pdf");
  files.NextPrint(pdf);
  EXPECT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
  return PdfText(pdf);
}

bool ExportFixture::ClickRecordToolbar(int id) {
  auto* child = Windows().empty() ? nullptr : dynamic_cast<shell::CChildFrame*>(Windows().front());
  if (!child) return false;
  // Refreshes the command states, so the enabled check below does not look at an outdated button.
  child->Commands().UpdateAll();
  QAction* action = child->Commands().Action(id);
  auto* button = qobject_cast<QAbstractButton*>(child->RecordToolBar()->widgetForAction(action));
  // Checked here because `Click` records a test failure for a missing, hidden or disabled button,
  // whereas callers use this result to learn that a table is not offered.
  if (!button || !button->isVisible() || !button->isEnabled() || !Click(button)) return false;
  Settle();
  return true;
}

std::pair<QString, QString> ExportFixture::ToolbarTable(int id, const QString& name) {
  if (!ClickRecordToolbar(id)) return {};
  // The table must be off on entry, as each click toggles it. A braced list is evaluated left to
  // right, so the screen is read before the print is made.
  std::pair<QString, QString> texts{ReportText(Windows().front(), false), PrintedText(name)};
  EXPECT_TRUE(ClickRecordToolbar(id)) << name.toStdString();
  return texts;
}

ExportFixture::MeasLogWindow ExportFixture::ReadMeasLogWindow() {
  MeasLogWindow shown;
  answer.When("Measurement Log", [&](QWidget* window) {
    auto* dlg = dynamic_cast<shell::CNorvMeasLogDlg*>(window);
    // With a window of another type or without a grid, `opened` stays false and no rows are read,
    // but OK is still clicked so the window does not stay open.
    shown.opened = dlg && dlg->Grid();
    for (int row = 1; shown.opened && row < dlg->Grid()->GetRowCount(); ++row) {
      shown.rows << dlg->Grid()->GetItemText(row, 1) + "|" + dlg->Grid()->GetItemText(row, 2) + "|" + dlg->Grid()->GetItemText(row, 3);
      shown.images << dlg->Grid()->GetItemImage(row, 0);
    }
    ClickButton(window, "OK");
  });
  EXPECT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
  return shown;
}

QString ZoneLocaleExportFixture::N(double v, int decimals) const {
  QString s = QString::number(v, 'f', decimals);
  if (Comma()) s.replace('.', ',');
  return s;
}

shell::CCorvaneView* ZoneLocaleExportFixture::View() const {
  auto* child = dynamic_cast<shell::CChildFrame*>(Windows().front());
  return child ? child->View() : nullptr;
}

shell::CFFTGraphFrame* ZoneLocaleExportFixture::OpenFftGraphOf(int index) {
  View()->SelectRecord(View()->RecordList()->GetRecordAt(index)->recordNumber);
  Settle();
  // A graph opened earlier may still be the active window; the wait below would then succeed at
  // once and return that old graph.
  Frame()->WorkArea()->setActiveSubWindow(Windows().front());
  if (!ClickRecordToolbar(shell::CCorvaneView::ID_FFT_GRAPH)) return nullptr;
  WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); });
  // The wait's result is not used: after a timeout this cast yields null, which is what the caller
  // gets.
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  // The graph's window as large as the work area lets it be.
  if (graph) graph->showMaximized();
  Settle();
  return graph;
}

bool ZoneLocaleExportFixture::ClickGraphCommand(shell::CFFTGraphFrame* graph, int id) {
  QAction* a = graph->Commands().Action(id);
  // An unknown command gives false quietly; a command without a button on the toolbar reaches
  // `Click` as null and records a failure too.
  return a && Click(qobject_cast<QAbstractButton*>(graph->ToolBar()->widgetForAction(a)));
}

// Opened without text translation, so carriage returns stay in the text; the line helpers remove
// them.
QString FileText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

Workbook ReadWorkbookWithFormats(const QString& path) {
  // Prints one record per line: S for a sheet, then C for its cells and R for its rules. Tabs and
  // line ends inside cell values become blanks, as they would break the records. Booleans are
  // excluded by hand because Python counts them as integers, and `repr` keeps a number's full
  // precision.
  const char* script =
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "def colour(c):\n"
      "    if c is None: return ''\n"
      "    return str(c.indexed if c.type == 'indexed' else c.rgb)\n"
      "def text(v): return str(v).replace('\\t', ' ').replace('\\n', ' ')\n"
      "for ws in wb.worksheets:\n"
      "    print('S\\t' + ws.title)\n"
      "    for row in ws.iter_rows():\n"
      "        for c in row:\n"
      "            if c.value is None: continue\n"
      "            n = isinstance(c.value, (int, float)) and not isinstance(c.value, bool)\n"
      "            print('\\t'.join(['C', str(c.row), str(c.column), 'n' if n else 's', repr(float(c.value)) if n else '',\n"
      "                             text(c.value), str(c.number_format)]))\n"
      "    for cf in ws.conditional_formatting:\n"
      "        for r in cf.rules:\n"
      "            d = r.dxf\n"
      "            font = colour(d.font.color) if d is not None and d.font is not None else ''\n"
      "            fill = colour(d.fill.bgColor) if d is not None and d.fill is not None else ''\n"
      "            print('\\t'.join(['R', str(cf.sqref), str(r.priority), str(r.operator), ','.join(r.formula or []),\n"
      "                             font, fill, str(bool(r.stopIfTrue))]))\n";
  QProcess p;
  // The path is passed as an argument of its own with no shell between, so blanks in it do no
  // harm.
  p.start("/usr/bin/python3", {"-c", script, path});
  Workbook book;
  // Also taken when Python cannot start. The failure is recorded and the caller gets an empty
  // workbook.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << "cannot read " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
    return book;
  }
  WorkbookSheet* sheet = nullptr;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split('\t');
    if (f[0] == "S" && f.size() >= 2) {
      book.sheets << f[1];
      // The pointer stays valid while further sheets are added, since a `std::map` does not move
      // its elements.
      sheet = &book.sheet[f[1]];
    } else if (sheet && f[0] == "C" && f.size() >= 7) {
      // Keyed by row, then column, the reverse of the argument order of `RangeCovers`.
      WorkbookCell& c = sheet->cells[{f[1].toInt(), f[2].toInt()}];
      c.number = f[3] == "n";
      c.value = c.number ? f[4].toDouble() : 0.0;
      c.text = f[5];
      c.format = f[6];
    } else if (sheet && f[0] == "R" && f.size() >= 8) {
      // Splitting an empty string would give one empty formula, hence the explicit empty list.
      sheet->rules.push_back({f[1], f[2].toInt(), f[3], f[4].isEmpty() ? QStringList() : f[4].split(','), f[5], f[6],
                              f[7] == "True"});
    }
  }
  return book;
}

bool RangeCovers(const QString& range, int column, int row) {
  auto cell = [](const QString& a1, int& c, int& r) {
    c = 0;
    int i = 0;
    // Letters are digits in base 26 with A as 1: "AA" is 1 * 26 + 1 = 27.
    for (; i < a1.size() && a1[i].isLetter(); ++i) c = c * 26 + (a1[i].toUpper().unicode() - 'A' + 1);
    r = a1.mid(i).toInt();
  };
  for (const QString& area : range.split(' ', Qt::SkipEmptyParts)) {
    const QStringList ends = area.split(':');
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    cell(ends[0], c1, r1);
    // An area without a colon is a single cell, so its start serves as its end.
    cell(ends.value(1, ends[0]), c2, r2);
    if (column >= c1 && column <= c2 && row >= r1 && row <= r2) return true;
  }
  return false;
}

QString ColumnLetters(int column) {
  QString name;
  // There is no zero digit, hence the subtraction of 1. For 28, 27 % 26 = 1 gives B and 27 / 26 =
  // 1 goes round again for A, making "AB"; 26 ends after one round as "Z".
  for (; column > 0; column = (column - 1) / 26) name.prepend(QChar('A' + (column - 1) % 26));
  return name;
}

void ExportFixture::ExportThroughDialog(const QString& path, const ExportChoice& choice, const QStringList& waitFor) {
  answer.When("Export Data", [&](QWidget* dialog) {
    ClickButton(dialog, choice.format);
    if (!choice.prefix.isEmpty()) {
      auto* all = Find<QCheckBox>(dialog, "Export all downloaded files.");
      auto* use = Find<QCheckBox>(dialog, "Use Prefix");
      // A failed ASSERT leaves only this handler, not the surrounding method, which goes on to
      // wait for the files.
      ASSERT_TRUE(all && use);
      if (!all->isChecked()) Click(all);
      if (!use->isChecked()) Click(use);
      // The prefix field stands beside "Use Prefix".
      QLineEdit* prefix = nullptr;
      // The field is found by position: its centre must lie less than the check box's height above
      // or below that of the box. `geometry` is relative to the parent, so this relies on both
      // having the same one.
      for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && std::abs(e->geometry().center().y() - use->geometry().center().y()) < use->height())
          prefix = e;
      ASSERT_NE(prefix, nullptr) << "no prefix field beside \"Use Prefix\"";
      TypeInto(prefix, choice.prefix);
    }
    // Every section the record offers.
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
      if (box->isEnabled() && !box->isChecked() && !box->text().isEmpty() && !box->text().contains("Viewer") &&
          !box->text().contains("Prefix") && !box->text().contains("export all", Qt::CaseInsensitive))
        Click(box);
    if (!choice.delimiter.isEmpty())
      if (auto* combo = dialog->findChild<QComboBox*>()) ChooseItem(combo, choice.delimiter);
    ChooseExportFile(dialog, path);
    ClickButton(dialog, "OK");
  });
  EXPECT_TRUE(ChooseMenu(Frame(), {"File", "Export"}));
  // With a prefix the files get other names than `path`, so the caller has to list them in
  // `waitFor`. A file left from an earlier export would end the wait at once, so each export needs
  // a fresh name.
  for (const QString& out : waitFor.isEmpty() ? QStringList{path} : waitFor)
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(out).size() > 0; }, 60000)) << out.toStdString();
  Settle(300);
}

// `choice` must carry no prefix, because only `out` is waited for and read.
QString ExportFixture::ExportText(const QString& file, const ExportChoice& choice) {
  const QString out = xdg.Path(file);
  ExportThroughDialog(out, choice);
  return choice.format == "Excel Workbook" ? WorkbookText(out) : FileText(out);
}

// The ASSERTs return early from this method alone, so a caller must check for a fatal failure
// before it uses the graph.
void ExportFixture::OpenFftGraph(QMdiSubWindow* record) {
  auto* records = Find<QComboBox>(record, "recordCombo");
  ASSERT_NE(records, nullptr);
  QTest::keyClick(records, Qt::Key_End);
  QAbstractButton* graph = nullptr;
  for (QAbstractButton* b : FindAll<QAbstractButton>(record, "Graph"))
    if (b->isVisible()) graph = b;
  ASSERT_NE(graph, nullptr) << "no Graph button on the FFT record's toolbar";
  ASSERT_TRUE(Click(graph));
  ASSERT_TRUE(WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); }));
}

}  // namespace acceptance
