// File > Export of a sound-level record read back value by value: the time history a workbook
// and a CSV file hold is the measurement's own, second by second, computed here from what the
// instrument stored (the sample archive's file: Leq energy 1e7 x (1 + t mod 10) and Lpeak 1e9
// each second from 1700000000), not taken from the program.
#include <cmath>

#include <QAbstractButton>
#include <QDateTime>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "harness/program_fixture.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using ExportValuesRoad = ProgramFixture;

// The cells of a read-back workbook (tab-separated rows under "[sheet]" lines) or CSV file, by
// sheet ("" for a CSV file).
std::map<QString, std::vector<QStringList>> Sheets(const QString& text, bool csv) {
  std::map<QString, std::vector<QStringList>> sheets;
  QString sheet;
  for (const QString& line : text.split('\n')) {
    if (!csv && line.startsWith('[') && line.endsWith(']')) {
      sheet = line.mid(1, line.size() - 2);
      sheets[sheet];
      continue;
    }
    QStringList cells = line.split(csv ? ',' : '\t');
    for (QString& c : cells) c = c.trimmed().remove('"');
    sheets[sheet].push_back(cells);
  }
  return sheets;
}

// Whether some column of the rows holds `expected` in consecutive rows (each to 0.05).
bool HasColumn(const std::vector<QStringList>& rows, const std::vector<double>& expected) {
  for (int column = 0; column < 64; ++column) {
    size_t matched = 0;
    for (const QStringList& row : rows) {
      bool ok = false;
      const double v = column < row.size() ? row[column].toDouble(&ok) : 0;
      if (ok && std::fabs(v - expected[matched]) < 0.05) {
        if (++matched == expected.size()) return true;
      } else {
        matched = 0;
      }
    }
  }
  return false;
}

TEST_F(ExportValuesRoad, TimeHistoryOfASoundLevelRecordInWorkbookAndCsv) {
  const QString archive = WriteSampleArchive("sample.norvdl");
  StartProgram({archive});
  ASSERT_TRUE(WaitFor([&] { return !Windows().empty(); }, 30000));
  // The sound-level record is the archive's first.
  Frame()->WorkArea()->setActiveSubWindow(Windows().front());
  Settle(300);

  std::vector<double> leq;
  for (int t = 0; t < 60; ++t) leq.push_back(std::round(10.0 * std::log10(1e7 * (1 + t % 10)) * 10.0) / 10.0);
  const std::vector<double> peak(60, 90.0);

  answer.Always("Localized dates may not convert correctly", "Yes");
  for (const char* kind : {"xlsx", "csv"}) {
    SCOPED_TRACE(kind);
    const QString out = xdg.Path(QStringLiteral("values.%1").arg(kind));
    AnswerExportInto(QString(kind) == "xlsx" ? "Excel Workbook" : "Comma Delimited File (csv)", out);
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Export"}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(out).size() > 0; }, 60000)) << answer.Seen().join('\n').toStdString();
    Settle(300);
    const QString text = WorkbookText(out);
    bool leqFound = false, peakFound = false;
    for (const auto& [sheet, rows] : Sheets(text, QString(kind) == "csv")) {
      leqFound = leqFound || HasColumn(rows, leq);
      peakFound = peakFound || HasColumn(rows, peak);
    }
    EXPECT_TRUE(leqFound) << "no column holds the Leq of each second:\n" << text.left(3000).toStdString();
    EXPECT_TRUE(peakFound) << "no column holds the Lpeak of each second";
    // The first and the last second of the history, as the instrument's clock told them.
    for (const int t : {0, 59}) {
      const QString clock = QDateTime::fromSecsSinceEpoch(1700000000 + t, Qt::UTC).toString("HH:mm:ss");
      EXPECT_TRUE(text.contains(clock)) << clock.toStdString() << " missing";
    }
  }
}

}  // namespace
}  // namespace acceptance
