// One record, every view: the sample archive's three measurements (sound level with its time
// history, RT-60, FFT with its tone), as an instrument writes them, read through the report,
// its print (PDF, pdftotext), the CSV, the TAB text and the workbook (openpyxl), under TZ=UTC
// and TZ=Europe/Berlin, LC_ALL=C and de_DE.UTF-8. Every value and time asserted is the text the
// test works out from the fixture's raw values (energies, seconds since 1970, reverberation
// times), never one the program made: a record's times are the instrument's wall clock, shown
// by their calendar fields in every zone; numbers carry the user's decimal symbol in every
// text a user reads; a level the file does not hold reads "---" on screen and paper and
// -99.94 in the files.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "fixtures.h"
#include "harness/program_fixture.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace acceptance {
namespace {

struct Setting {
  const char* tz;
  const char* locale;
};
void PrintTo(const Setting& s, std::ostream* os) { *os << "TZ=" << s.tz << " LC_ALL=" << s.locale; }

// TZ and LC_ALL for the program's start (it takes the user's locale then), restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value, 1);
    ::tzset();
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
    ::tzset();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

class CrossView : public ProgramFixture, public ::testing::WithParamInterface<Setting> {
 protected:
  CrossView() : tz_("TZ", GetParam().tz), lc_("LC_ALL", GetParam().locale) {}

  bool Comma() const { return std::string(GetParam().locale) != "C"; }
  // The number as a user reads it in a text: the decimal symbol of the locale.
  QString N(double v, int decimals) const {
    QString s = QString::number(v, 'f', decimals);
    if (Comma()) s.replace('.', ',');
    return s;
  }

  shell::CCorvaneView* View() const {
    auto* child = dynamic_cast<shell::CChildFrame*>(Windows().front());
    return child ? child->View() : nullptr;
  }

  // The report and the print of the record shown, and its exports through File > Export.
  struct Views {
    QString report, pdf, csv, txt, xlsx;
  };
  Views Read(int number, const QString& name) {
    Views v;
    View()->SelectRecord(number);
    Settle();
    v.report = ReportText(Windows().front(), false);
    const QString pdf = xdg.Path(name + ".pdf");
    files.NextPrint(pdf);
    EXPECT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
    v.pdf = PdfText(pdf);
    v.csv = Export(name + ".csv", "Comma Delimited File (csv)", {});
    v.txt = Export(name + ".txt", "Text", "(tab)");
    v.xlsx = WorkbookText(Export(name + ".xlsx", "Excel Workbook", {}, false));
    return v;
  }

  // File > Export into `file`; the file's text (or its path for a workbook).
  QString Export(const QString& file, const QString& kind, const QString& delimiter, bool text = true) {
    const QString out = xdg.Path(file);
    answer.When("Export Data", [&](QWidget* dialog) {
      ClickButton(dialog, kind);
      // Every section the record offers.
      for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->isEnabled() && !box->isChecked() && !box->text().isEmpty() && !box->text().contains("Viewer") &&
            !box->text().contains("Prefix") && !box->text().contains("export all", Qt::CaseInsensitive))
          Click(box);
      if (!delimiter.isEmpty())
        if (auto* combo = dialog->findChild<QComboBox*>()) ChooseItem(combo, delimiter);
      if (auto* viewer = Find<QAbstractButton>(dialog, "Automatically Launch Viewer App"); viewer && viewer->isChecked())
        Click(viewer);
      files.NextFile(out);
      ClickButton(dialog, "Browse");
      ClickButton(dialog, "OK");
    });
    EXPECT_TRUE(ChooseMenu(Frame(), {"File", "Export"}));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(out).size() > 0; }, 60000)) << file.toStdString();
    Settle(300);
    if (!text) return out;
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }

  int RecordNumber(int index) const { return View()->RecordList()->GetRecordAt(index)->recordNumber; }

  void Start() {
    answer.Always("Localized dates may not convert correctly", "Yes");
    StartProgram({WriteSampleArchive("views.norvdl")});
    ASSERT_EQ(Windows().size(), 1u);
    ASSERT_NE(View(), nullptr);
    ASSERT_EQ(View()->RecordList()->GetCount(), 3);
  }

 private:
  ScopedEnv tz_, lc_;
};

// Calendar fields of seconds since 1970, as they are (no zone).
QString Calendar(int64_t t, const char* format) {
  const time_t s = static_cast<time_t>(t);
  struct tm tm {};
  gmtime_r(&s, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return QString::fromLatin1(buf);
}

// How each view parts its fields: the report's cells by TABs, the PDF's and the TAB text's
// columns by runs of blanks (and TABs), the CSV by its delimiter, the workbook's cells by TABs.
enum class Kind { kReport, kPdf, kCsv, kTxt, kXlsx };
const char* Name(Kind k) {
  static const char* names[] = {"report", "PDF", "CSV", "text", "workbook"};
  return names[static_cast<int>(k)];
}

QStringList Fields(const QString& line, Kind k, bool comma) {
  QStringList f;
  switch (k) {
    case Kind::kReport:
    case Kind::kXlsx: f = line.split('\t'); break;
    case Kind::kPdf: f = line.trimmed().split(QRegularExpression("\\s{2,}")); break;
    case Kind::kTxt: f = line.split(QRegularExpression("\\t|\\s{2,}")); break;
    case Kind::kCsv: f = line.split(comma ? ';' : ','); break;
  }
  for (QString& s : f) s = s.trimmed();
  return f;
}

// The fields of the first line whose first field is `label` (empty when none).
QStringList Row(const QString& text, Kind k, bool comma, const QString& label, int skip = 0) {
  for (QString line : text.split('\n')) {
    line.remove('\r');
    const QStringList f = Fields(line, k, comma);
    if (!f.isEmpty() && f[0] == label && skip-- == 0) return f;
  }
  return {};
}

TEST_P(CrossView, SoundLevelRt60AndFft) {
  Start();
  const bool comma = Comma();
  constexpr int64_t kStart = 1700000000, kSeconds = 60;  // the fixture's measurement
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};

  // A number as the view shows it: texts with the locale's decimal symbol, the workbook as the
  // number it holds, shown with the given decimals.
  auto shown = [&](Kind k, const QString& field, int decimals) -> QString {
    if (k == Kind::kXlsx) {
      bool ok = false;
      const double v = field.toDouble(&ok);
      return ok ? QString::number(v, 'f', decimals) : "(not a number: " + field + ")";
    }
    // A text number carries the user's symbol and no other.
    if (field.contains(comma ? '.' : ',')) return "(wrong decimal symbol: " + field + ")";
    QString plain = field;
    plain.replace(',', '.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok) return "(not a number: " + field + ")";
    QString s = QString::number(v, 'f', decimals);
    if (comma) s.replace('.', ',');
    return s;
  };
  auto want = [&](Kind k, double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    if (comma && k != Kind::kXlsx) s.replace('.', ',');
    return s;
  };
  auto level = [](double energy) { return 10.0 * std::log10(energy); };
  auto textOf = [](const Views& v, Kind k) -> const QString& {
    switch (k) {
      case Kind::kReport: return v.report;
      case Kind::kPdf: return v.pdf;
      case Kind::kCsv: return v.csv;
      case Kind::kTxt: return v.txt;
      default: return v.xlsx;
    }
  };

  // Start and stop: the instrument's clock, the same calendar fields in every zone.
  auto times = [&](const Views& v, const char* what) {
    for (auto [label, t] : {std::pair{"Start", kStart}, {"Stop", kStart + kSeconds}}) {
      const QString date = Calendar(t, "%Y/%m/%d"), clock = Calendar(t, "%H:%M:%S");
      for (Kind k : {Kind::kReport, Kind::kPdf}) {
        const QStringList f = Row(textOf(v, k), k, comma, QString(label) + " Time");
        EXPECT_TRUE(f.size() > 1 && f[1].endsWith(Calendar(t, "%Y %B %d %H:%M:%S")))
            << what << " " << Name(k) << " " << label << ": " << f.join('|').toStdString();
      }
      for (Kind k : {Kind::kCsv, Kind::kTxt})
        EXPECT_EQ(Row(textOf(v, k), k, comma, label).mid(1, 2), QStringList({date, clock})) << what << " " << Name(k);
      EXPECT_EQ(Row(v.xlsx, Kind::kXlsx, comma, label).value(1), Calendar(t, "%Y-%m-%d %H:%M:%S")) << what << " workbook";
    }
  };

  // ---- Sound level: overall results and the time history of one sample a second.
  {
    const Views v = Read(RecordNumber(0), "sl");
    times(v, "sound level");
    const double leq = level(3.1622777e7);  // the overall Leq energy
    for (Kind k : all) {
      const QStringList f = Row(textOf(v, k), k, comma, "LAIeq");
      EXPECT_EQ(shown(k, f.value(1), 1), want(k, leq, 1)) << "sound level " << Name(k) << ": " << f.join('|').toStdString();
    }
    // The exposure level of the run: Leq + 10 lg(60 s).
    const double le = leq + 10.0 * std::log10(double(kSeconds));
    for (auto [k, label] : {std::pair{Kind::kReport, "LAE"}, {Kind::kPdf, "LAE"}, {Kind::kCsv, "LEAI"}, {Kind::kTxt, "LEAI"}}) {
      const QStringList f = Row(textOf(v, k), k, comma, label);
      EXPECT_EQ(shown(k, f.value(1), 1), want(k, le, 1)) << "sound level " << Name(k) << ": " << f.join('|').toStdString();
    }
    const QString minute = QString("00:01:00") + (comma ? "," : ".") + "0";
    for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt})
      EXPECT_EQ(Row(textOf(v, k), k, comma, "Duration").value(1), minute) << "sound level " << Name(k);
    EXPECT_EQ(Row(v.xlsx, Kind::kXlsx, comma, "Duration").value(1), "00:01:00");
    // Time history: sample t holds the energies 1e7 (1 + t mod 10) and 1e9 at start + t.
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const QString& text = textOf(v, k);
      const QString section = text.mid(text.indexOf(k == Kind::kXlsx ? "[Time History]" : "Time History"));
      ASSERT_FALSE(section.isEmpty()) << Name(k);
      for (int t = 0; t < kSeconds; ++t) {
        const QStringList f = Row(section, k, comma, QString::number(t + 1));
        const int date = k == Kind::kXlsx ? 2 : 1;  // the workbook's row type column
        const QString when = Calendar(kStart + t, "%Y/%m/%d %H:%M:%S");
        const QString got = k == Kind::kXlsx ? f.value(date) : f.value(date) + " " + f.value(date + 1);
        EXPECT_EQ(got, k == Kind::kXlsx ? Calendar(kStart + t, "%Y-%m-%d %H:%M:%S") : when) << Name(k) << " row " << t + 1;
        const int values = k == Kind::kXlsx ? 4 : 3;
        EXPECT_EQ(shown(k, f.value(values), 1), want(k, level(1e7 * (1 + t % 10)), 1)) << Name(k) << " row " << t + 1;
        EXPECT_EQ(shown(k, f.value(values + 1), 1), want(k, level(1e9), 1)) << Name(k) << " row " << t + 1;
      }
    }
  }

  // ---- RT-60: per evaluated band Leq 85, Lmax 92, background 35 dB (stored as powers) and T20
  // in milliseconds.
  {
    const Views v = Read(RecordNumber(1), "rt60");
    times(v, "RT-60");
    for (const fixtures::Rt60Band& b : fixtures::Rt60Bands()) {
      static const char* kOctaves[] = {"8", "16", "31.5", "63", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"};
      const QString label = QString(kOctaves[b.octave]) + " Hz";
      for (Kind k : all) {
        const QStringList f = Row(textOf(v, k), k, comma, label);
        const std::string where = std::string("RT-60 ") + Name(k) + " " + label.toStdString() + ": " + f.join('|').toStdString();
        EXPECT_EQ(shown(k, f.value(1), 1), want(k, 85.0, 1)) << where;
        EXPECT_EQ(shown(k, f.value(2), 1), want(k, 92.0, 1)) << where;
        EXPECT_EQ(shown(k, f.value(3), 1), want(k, 35.0, 1)) << where;
        EXPECT_EQ(shown(k, f.value(4), 0), want(k, std::round(b.t20 * 1000.0), 0)) << where;
      }
    }
  }

  // ---- FFT: the file holds no overall results, so its broadband levels are missing; the
  // overall spectra (5 kHz over 400 lines, 12.5 Hz a line) hold the 70 dB tone at line 100,
  // the maximum 3 dB above.
  {
    const Views v = Read(RecordNumber(2), "fft");
    times(v, "FFT");
    for (const char* name : {"LAeq", "LAmax", "LAmin", "LApeak (max)"}) {
      for (Kind k : {Kind::kReport, Kind::kPdf})
        EXPECT_EQ(Row(textOf(v, k), k, comma, name).value(1), "---") << "FFT " << Name(k) << " " << name;
      for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
        const QStringList f = Row(textOf(v, k), k, comma, name);
        EXPECT_EQ(shown(k, f.value(1), 2), want(k, -99.94, 2)) << "FFT " << Name(k) << " " << name << ": " << f.join('|').toStdString();
        // No time for a level that is not there.
        EXPECT_TRUE(f.value(3).isEmpty()) << "FFT " << Name(k) << " " << name << ": " << f.join('|').toStdString();
      }
    }
    // "FFT Overall": the tone's line, 100 x 12.5 Hz.
    const double hz = 100 * 5000.0 / 400;
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const QString& text = textOf(v, k);
      const QString section = text.mid(text.indexOf(k == Kind::kXlsx ? "[FFT Overall]" : "\nFFT Overall"));
      QStringList f;
      for (const QString& line : section.split('\n'))
        if (const QStringList g = Fields(QString(line).remove('\r'), k, comma); shown(k, g.value(0), 1) == want(k, hz, 1)) {
          f = g;
          if (k != Kind::kXlsx) {
            EXPECT_EQ(g.value(0), want(k, hz, 1)) << "FFT " << Name(k);  // the line's own decimals
          }
          break;
        }
      EXPECT_EQ(shown(k, f.value(1), 1), want(k, 70.0, 1)) << "FFT " << Name(k) << ": " << f.join('|').toStdString();
      EXPECT_EQ(shown(k, f.value(2), 1), want(k, level(2e7), 1)) << "FFT " << Name(k) << ": " << f.join('|').toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, CrossView,
                         ::testing::Values(Setting{"UTC", "C"}, Setting{"Europe/Berlin", "C"}, Setting{"UTC", "de_DE.UTF-8"},
                                           Setting{"Europe/Berlin", "de_DE.UTF-8"}),
                         [](const auto& info) {
                           return std::string(info.param.tz[0] == 'U' ? "Utc" : "Berlin") +
                                  (info.param.locale[0] == 'C' ? "C" : "German");
                         });

}  // namespace
}  // namespace acceptance
