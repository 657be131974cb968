// Two export roads read back value by value: File > Export with "Export all downloaded files."
// and a prefix writes one file per record of the window, each named by the prefix and the
// record's name, each holding its own record; and File > Export while an FFT record's graph is
// the active window exports that record. Expected values are worked out here from what the
// instrument stored (the sample archive's files), not taken from the program.
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>

#include "fixtures.h"
#include "harness/read_back.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using ExportRoads = ExportFixture;

constexpr int64_t kStart = 1700000000, kSeconds = 60;  // the sample archive's measurements
double Level(double energy) { return 10.0 * std::log10(energy); }
QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// What the sample archive's FFT record holds, in a CSV file or a read-back workbook: its name,
// its broadband levels and times, and the tone's line (5 kHz over 400 lines: line 100 at
// 1250 Hz, 70 dB, the maximum 3 dB above).
void ExpectFftRecord(const QString& text, Kind k) {
  const fixtures::FftBroadband b;
  // The summary's times put the day first, as the instrument's date format (1) asks.
  const QString at = k == Kind::kXlsx ? "%Y-%m-%d %H:%M:%S" : "%d %b %Y %H:%M:%S";
  auto number = [&](const QString& field) { return Fixed(field.toDouble(), 1); };
  EXPECT_EQ(Row(text, k, false, "Filename").value(1), "FFT0001");
  EXPECT_EQ(number(Row(text, k, false, "LAeq").value(1)), Fixed(Level(b.leqEnergy), 1));
  const struct {
    const char* name;
    float energy;
    uint32_t after;
  } timed[] = {{"LAmax", b.maxEnergy, b.maxAfter}, {"LAmin", b.minEnergy, b.minAfter}, {"LApeak (max)", b.peakEnergy, b.peakAfter}};
  for (const auto& row : timed) {
    const QStringList f = Row(text, k, false, row.name);
    EXPECT_EQ(number(f.value(1)), Fixed(Level(row.energy), 1)) << f.join('|').toStdString();
    EXPECT_EQ(f.value(3), Calendar(kStart + row.after, at.toLatin1().constData())) << f.join('|').toStdString();
  }
  const QString overall = Section(text, k, "FFT Overall");
  ASSERT_FALSE(overall.isEmpty()) << Name(k);
  QStringList line;  // the line whose frequency is 1250 Hz, in whatever decimals it is written
  for (const QString& l : overall.split('\n'))
    if (const QStringList f = Fields(QString(l).remove('\r'), k, false); f.value(0).toDouble() == 1250.0) {
      line = f;
      break;
    }
  EXPECT_EQ(number(line.value(1)), Fixed(70.0, 1)) << line.join('|').toStdString();
  EXPECT_EQ(number(line.value(2)), Fixed(Level(2e7), 1)) << line.join('|').toStdString();
}

TEST_F(ExportRoads, BatchExportWithAPrefixWritesEveryRecordUnderItsOwnName) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteSampleArchive("site.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  const QString folder = xdg.Path("batch");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList names = {"SLM0001", "RTA0001", "FFT0001"};
  QStringList out;
  for (const QString& name : names) out << folder + "/Site_" + name + ".csv";
  // The file dialog chooses the folder; the names are the records' own behind the prefix.
  ExportThroughDialog(folder + "/site.csv", {"Comma Delimited File (csv)", {}, "Site_"}, out);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"Site_FFT0001.csv", "Site_RTA0001.csv", "Site_SLM0001.csv"}));

  // Each file holds its own record: its name, its start and stop, and a value of its kind.
  for (int n = 0; n < names.size(); ++n) {
    SCOPED_TRACE(names[n].toStdString());
    const QString text = FileText(out[n]);
    EXPECT_EQ(Row(text, Kind::kCsv, false, "Filename").value(1), names[n]);
    EXPECT_EQ(Row(text, Kind::kCsv, false, "Start").mid(1, 2),
              QStringList({Calendar(kStart, "%Y/%m/%d"), Calendar(kStart, "%H:%M:%S")}));
    EXPECT_EQ(Row(text, Kind::kCsv, false, "Stop").mid(1, 2),
              QStringList({Calendar(kStart + kSeconds, "%Y/%m/%d"), Calendar(kStart + kSeconds, "%H:%M:%S")}));
  }
  // Sound level: the overall Leq, the mean of the seconds' energies 1e7 (1 + t mod 10): 5.5e7,
  // named without a detector letter as the instrument integrated linearly.
  EXPECT_EQ(Fixed(Row(FileText(out[0]), Kind::kCsv, false, "LAeq").value(1).toDouble(), 1), Fixed(Level(5.5e7), 1));
  // RT-60: each evaluated band's T20 in milliseconds.
  for (const fixtures::Rt60Band& band : fixtures::Rt60Bands()) {
    static const char* kOctaves[] = {"8", "16", "31.5", "63", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"};
    const QStringList f = Row(FileText(out[1]), Kind::kCsv, false, QString(kOctaves[band.octave]) + " Hz");
    EXPECT_EQ(f.value(4), Fixed(std::round(band.t20 * 1000.0), 0)) << f.join('|').toStdString();
  }
  ExpectFftRecord(FileText(out[2]), Kind::kCsv);
}

TEST_F(ExportRoads, ExportFromTheFftGraphWindowWritesItsRecord) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteSampleArchive("site.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  OpenFftGraph(Windows()[0]);
  ASSERT_TRUE(dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()));
  ExpectFftRecord(ExportText("graph.csv", {"Comma Delimited File (csv)", {}, {}}), Kind::kCsv);
  ExpectFftRecord(ExportText("graph.xlsx", {"Excel Workbook", {}, {}}), Kind::kXlsx);
}

}  // namespace
}  // namespace acceptance
