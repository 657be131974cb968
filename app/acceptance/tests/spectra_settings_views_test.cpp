// A sound-level record's settings and its band analyser, in every band configuration an
// instrument offers, through every view a user reads them in: the report and its print
// (pdftotext), the CSV, the TAB text and the workbook (openpyxl), under TZ=UTC / C and
// TZ=Europe/Berlin / de_DE.UTF-8. One archive holds five measurements as an instrument writes
// them: octaves and third octaves together (C-weighted bands, fast detector, exponential
// integration, low range, spectrum at Lmax, +20 dB gain), third octaves only (a Vyx: no gain),
// octaves only, no band options at all, and an instrument with both options whose user chose
// octaves. Every band of each spectrum holds its own level, so a band read from its neighbour,
// an octave read as a third octave or a maximum read as a minimum shows; some bands hold no
// energy at all. Beside the spectra: the band sheet's marks of levels under each band's
// under-range limit, the under-range tables, and, where spectral statistics are on, the band
// histograms in the overall spectral distribution and the spectral Ln levels. Each value is
// worked out here from what the file stores (10 lg of an energy, the histograms' counts), never
// by the program.
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

// One measurement's configuration and what a user reads of it, worked out from the settings
// the file holds.
struct SpectraViewsCase {
  const char* name;
  const char* model;
  fixtures::SpectraSetup setup;
};

// The band-centre texts as the report and as the files write them.
const char* const kSpectraViewsReportThirds[36] = {
    "6.3", "8.0", "10.0", "12.5", "16.0", "20.0", "25.0", "31.5", "40.0", "50.0", "63.0", "80.0",
    "100", "125", "160", "200", "250", "315", "400", "500", "630", "800", "1k", "1.25k",
    "1.6k", "2k", "2.5k", "3.15k", "4k", "5k", "6.3k", "8k", "10k", "12.5k", "16k", "20k"};
const char* const kSpectraViewsFileThirds[36] = {
    "6.3", "8.0", "10.0", "12.5", "16.0", "20.0", "25.0", "31.5", "40.0", "50.0", "63.0", "80.0",
    "100", "125", "160", "200", "250", "315", "400", "500", "630", "800", "1000", "1250",
    "1600", "2000", "2500", "3150", "4000", "5000", "6300", "8000", "10000", "12500", "16000", "20000"};

std::vector<SpectraViewsCase> SpectraViewsCases() {
  std::vector<SpectraViewsCase> cases;
  {
    SpectraViewsCase c{"both", "Q47", {}};
    fixtures::SpectraSetup& s = c.setup;
    s.bandBits = 0x3;
    s.bandWidth = 3;
    s.rmsWeighting = 1;   // C
    s.peakWeighting = 2;  // Z
    s.detector = 1;       // Fast
    s.bandWeighting = 1;  // C
    s.integration = 1;
    s.obaRange = 1;
    s.spectraMax = 0;
    s.gain = 1;
    s.micCorrection = 5;
    // Bands without energy: the minimum of the first octave, the Leq of the last third octave,
    // the maximum of the first third octave; an under-range limit and a noise floor of none.
    s.octave[0][2] = 0.f;
    s.third[35][0] = 0.f;
    s.third[0][1] = 0.f;
    s.octaveUnderRange[11] = 0.f;
    s.thirdNoiseFloor[0] = 0.f;
    s.bandHistograms = true;
    cases.push_back(c);
  }
  {
    SpectraViewsCase c{"third", "Vyx", {}};
    fixtures::SpectraSetup& s = c.setup;
    s.bandBits = 0x1;
    s.bandWidth = 2;
    s.rmsWeighting = 2;   // Z
    s.peakWeighting = 0;  // A
    s.detector = 2;       // Slow
    s.bandWeighting = 2;  // Z
    s.micCorrection = 3;
    s.third[12][2] = 0.f;
    cases.push_back(c);
  }
  {
    SpectraViewsCase c{"octave", "Q47", {}};
    fixtures::SpectraSetup& s = c.setup;
    s.bandBits = 0x2;
    s.bandWidth = 1;
    s.rmsWeighting = 0;   // A
    s.peakWeighting = 1;  // C
    s.detector = 0;       // Impulse
    s.bandWeighting = 2;  // Z: the band statistics' names differ from the broadband ones
    s.obaRange = 0;
    s.micCorrection = 0;
    s.octave[11][0] = 0.f;
    s.bandHistograms = true;
    cases.push_back(c);
  }
  {
    SpectraViewsCase c{"none", "Q47", {}};
    c.setup.bandBits = 0;
    c.setup.bandWidth = 0;
    c.setup.micCorrection = 2;
    cases.push_back(c);
  }
  {
    // Both options, octaves chosen: the third octaves are not shown anywhere.
    SpectraViewsCase c{"chosen", "Q47", {}};
    c.setup.bandBits = 0x3;
    c.setup.bandWidth = 1;
    c.setup.micCorrection = 7;
    c.setup.detector = 2;
    cases.push_back(c);
  }
  return cases;
}

// The conditional formats of a workbook's sheet as openpyxl reads them: per range and rule,
// "range|operator|formulas|font colour|fill colour" (the colours as the theme or index says).
QStringList SpectraViewsSheetRules(const QString& path, const QString& sheet) {
  const Workbook book = ReadWorkbookWithFormats(path);
  QStringList rules;
  const auto s = book.sheet.find(sheet);
  if (s != book.sheet.end())
    for (const WorkbookRule& r : s->second.rules) rules << QStringList{r.range, r.op, r.formulas.join(','), r.font, r.fill}.join('|');
  return rules;
}

class SpectraSettingsViews : public ZoneLocaleExportFixture {
 protected:
  RecordViews Read(int index, const QString& name) {
    View()->SelectRecord(View()->RecordList()->GetRecordAt(index)->recordNumber);
    Settle();
    return ReadShownRecord(name);
  }
};

TEST_P(SpectraSettingsViews, EveryBandConfigurationInEveryView) {
  const std::vector<SpectraViewsCase> cases = SpectraViewsCases();
  std::vector<std::vector<uint8_t>> dataFiles;
  for (const SpectraViewsCase& c : cases) {
    fixtures::Measurement m;
    m.model = c.model;
    m.identifier = std::string("SPC_") + c.name;
    dataFiles.push_back(fixtures::SpectraDataFile(m, c.setup));
  }
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("spectra.norvdl", dataFiles)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(cases.size()));

  const bool comma = Comma();
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};
  // A level of an energy as a view writes it: "%.1f" with the user's decimal symbol; no energy
  // is no level: "---" on screen and paper, -99.9 in the files.
  auto levelText = [&](Kind k, double energy) -> QString {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    if (energy <= 0) return screen ? "---" : comma && k != Kind::kXlsx ? "-99,9" : "-99.9";
    QString s = QString::number(10.0 * std::log10(energy), 'f', 1);
    if (comma && k != Kind::kXlsx) s.replace('.', ',');
    return s;
  };
  // A workbook cell holds the number: read it back with one decimal.
  auto cellText = [&](Kind k, const QString& field) -> QString {
    if (k != Kind::kXlsx) return field;
    bool ok = false;
    const double v = field.toDouble(&ok);
    return ok ? QString::number(v, 'f', 1) : "(not a number: " + field + ")";
  };
  auto localized = [&](QString label) {
    if (comma) label.replace('.', ',');
    return label;
  };
  // The fields of the line just before the first whose first field is `label`.
  auto lineBefore = [&](const QString& text, Kind k, const QString& label) -> QStringList {
    QStringList previous;
    for (QString line : text.split('\n')) {
      line.remove('\r');
      const QStringList f = Fields(line, k, comma);
      if (!f.isEmpty() && f[0] == label) return previous;
      if (!line.trimmed().isEmpty()) previous = f;
    }
    return {};
  };

  const char* const letters = "ACZ";
  const char* const detectorLetters = "IFS";
  const char* const detectorNames[3] = {"Impulse", "Fast", "Slow"};
  const char* const corrections[6] = {"Off", "RI:FF", "FF:RI", "FF:RI 7704/2", "FF:FF 7704/2", "FF:90 7704/2"};
  // The bandwidth's two switches (1/1: settings 1 and 3, 1/3: 2 and 3) name it.
  const char* const bandwidths[4] = {"None", "1/1 Octave", "1/3 Octave", "1/1 and 1/3"};

  for (size_t index = 0; index < cases.size(); ++index) {
    const SpectraViewsCase& c = cases[index];
    const fixtures::SpectraSetup& s = c.setup;
    const RecordViews v = Read(int(index), c.name);
    const bool octaves = (s.bandBits & 2) && (s.bandWidth == 1 || s.bandWidth == 3);
    const bool thirds = (s.bandBits & 1) && (s.bandWidth == 2 || s.bandWidth == 3);
    const QString bandLetter = QString(letters[s.bandWeighting]);
    const QString detectorLetter = QString(detectorLetters[s.detector]);

    // ---- The settings, as the instrument kept them, in every view.
    std::vector<std::pair<QString, QString>> settings = {
        {"RMS Weight", QString(letters[s.rmsWeighting]) + " Weighting"},
        {"Peak Weight", QString(letters[s.peakWeighting]) + " Weighting"},
        {"Detector", detectorNames[s.detector]},
        {"Microphone Correction", s.micCorrection >= 0 && s.micCorrection < 6 ? corrections[s.micCorrection] : "N/A"},
        {"Integration Method", s.integration ? "Exponential" : "Linear"}};
    const std::pair<QString, QString> oba[] = {{"OBA Range", s.obaRange ? "Low" : "Normal"},
                                               {"OBA Bandwidth", bandwidths[s.bandWidth & 3]},
                                               {"OBA Freq. Weighting", bandLetter + " Weighting"},
                                               {"OBA Max Spectrum", s.spectraMax ? "Bin Max" : "At Lmax"}};
    for (Kind k : all) {
      const std::string where = std::string(c.name) + " " + Name(k) + " ";
      for (const auto& [label, value] : settings)
        EXPECT_EQ(Row(v.Of(k), k, comma, label).value(1), value) << where << label.toStdString();
      for (const auto& [label, value] : oba) {
        if (s.bandBits & 3)
          EXPECT_EQ(Row(v.Of(k), k, comma, label).value(1), value) << where << label.toStdString();
        else
          EXPECT_TRUE(Row(v.Of(k), k, comma, label).isEmpty()) << where << label.toStdString();
      }
      // The +20 dB gain, on a Q47 only: "+20" on screen (among the band analyser's settings),
      // "20 dB" in the files.
      const QStringList gain = Row(v.Of(k), k, comma, "Gain");
      const bool screen = k == Kind::kReport || k == Kind::kPdf;
      if (QString(c.model).startsWith("Q47") && (!screen || (s.bandBits & 3)))
        EXPECT_EQ(QString(gain.value(1)).remove('+').remove("dB").trimmed(), s.gain ? "20" : "0") << where << "Gain";
      else
        EXPECT_TRUE(gain.isEmpty()) << where << "Gain";
    }

    // ---- The spectra: three levels per band (Leq, maximum, minimum) from the stored energies.
    // The report names its rows by the band weighting and the detector (the Leq's only with
    // exponential integration), the files by the spectrum.
    const QString screenNames[3] = {"L" + bandLetter + (s.integration ? detectorLetter : QString()) + "eq",
                                    "L" + bandLetter + detectorLetter + "max", "L" + bandLetter + detectorLetter + "min"};
    for (int kind = 0; kind < 2; ++kind) {
      const bool octave = kind == 0;
      const bool shown = octave ? octaves : thirds;
      const int bands = octave ? 12 : 36;
      const QString fraction = octave ? "1/1" : "1/3";
      auto energy = [&](int band, int spectrum) {
        return double(octave ? s.octave[size_t(band)][size_t(spectrum)] : s.third[size_t(band)][size_t(spectrum)]);
      };
      // The third-octave band of octave band b is the middle one of its octave.
      auto centre = [&](int band, bool report) {
        const int third = octave ? 3 * band + 1 : band;
        return localized(report ? kSpectraViewsReportThirds[third] : kSpectraViewsFileThirds[third]);
      };
      for (Kind k : {Kind::kReport, Kind::kPdf}) {
        const std::string where = std::string(c.name) + " " + Name(k) + " " + fraction.toStdString() + " spectra";
        const QRegularExpression headingAt("^\\f?" + QRegularExpression::escape(fraction) + " Spectra\\s*$",
                                           QRegularExpression::MultilineOption);
        const qsizetype heading = headingAt.match(v.Of(k)).capturedStart();
        if (!shown) {
          EXPECT_LT(heading, 0) << where;
          continue;
        }
        ASSERT_GE(heading, 0) << where;
        const QString section = v.Of(k).mid(heading);
        // Octaves in one block of twelve; third octaves in three.
        for (int block = 0; block < bands / 12; ++block) {
          const QStringList labels = Row(section, k, comma, "Freq. (Hz):", block);
          ASSERT_EQ(labels.size(), 13) << where << " block " << block << ": " << labels.join('|').toStdString();
          for (int i = 0; i < 12; ++i)
            EXPECT_EQ(labels[i + 1], centre(12 * block + i, true)) << where << " block " << block << " band " << i;
          for (int spectrum = 0; spectrum < 3; ++spectrum) {
            const QStringList f = Row(section, k, comma, screenNames[spectrum], block);
            ASSERT_EQ(f.size(), 13) << where << " " << f.join('|').toStdString();
            for (int i = 0; i < 12; ++i)
              EXPECT_EQ(f[i + 1], levelText(k, energy(12 * block + i, spectrum)))
                  << where << " " << screenNames[spectrum].toStdString() << " band " << centre(12 * block + i, true).toStdString();
          }
        }
      }
      const char* fileNames[3] = {"Overall %1 Spectra", "Max %1 Spectra", "Min %1 Spectra"};
      for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
        const std::string where = std::string(c.name) + " " + Name(k) + " " + fraction.toStdString() + " spectra";
        for (int spectrum = 0; spectrum < 3; ++spectrum) {
          const QString label = QString(fileNames[spectrum]).arg(fraction);
          const QStringList f = Row(v.Of(k), k, comma, label);
          if (!shown) {
            EXPECT_TRUE(f.isEmpty()) << where << " " << f.join('|').toStdString();
            continue;
          }
          ASSERT_GE(f.size(), bands + 1) << where << " " << f.join('|').toStdString();
          for (int b = 0; b < bands; ++b)
            EXPECT_EQ(cellText(k, f[b + 1]), levelText(k, energy(b, spectrum)))
                << where << " " << label.toStdString() << " band " << centre(b, false).toStdString();
          if (spectrum == 0) {
            const QStringList head = lineBefore(v.Of(k), k, label);
            ASSERT_GE(head.size(), bands + 1) << where << " " << head.join('|').toStdString();
            EXPECT_EQ(head[0], "Frequency (Hz)") << where;
            for (int b = 0; b < bands; ++b) EXPECT_EQ(head[b + 1], centre(b, false)) << where << " heading " << b;
          }
        }
        // The under-range table of the same bands: each band's limit and noise floor.
        const QString title = fraction + " OBA Under Range";
        const qsizetype at = v.Of(k).indexOf(title);
        if (!shown) {
          EXPECT_LT(at, 0) << where;
          continue;
        }
        ASSERT_GE(at, 0) << where;
        const QString table = v.Of(k).mid(at);
        const float* rows[2] = {octave ? s.octaveUnderRange.data() : s.thirdUnderRange.data(),
                                octave ? s.octaveNoiseFloor.data() : s.thirdNoiseFloor.data()};
        const QString rowNames[2] = {k == Kind::kXlsx ? "Under Range Limit" : bandLetter + " Weighting", "Noise Floor"};
        for (int row = 0; row < 2; ++row) {
          const QStringList f = Row(table, k, comma, rowNames[row]);
          ASSERT_GE(f.size(), bands + 1) << where << " " << rowNames[row].toStdString() << ": " << f.join('|').toStdString();
          for (int b = 0; b < bands; ++b) {
            const double e = rows[row][b];
            EXPECT_EQ(cellText(k, f[b + 1]), levelText(k, e))
                << where << " " << rowNames[row].toStdString() << " band " << centre(b, false).toStdString();
          }
        }
        const QStringList head = lineBefore(table, k, rowNames[0]);
        ASSERT_GE(head.size(), bands + 1) << where << " " << head.join('|').toStdString();
        for (int b = 0; b < bands; ++b) EXPECT_EQ(head[b + 1], centre(b, false)) << where << " under-range heading " << b;
        if (k != Kind::kXlsx) continue;
        // The band sheet marks each band's levels below that band's under-range limit (and greys
        // out missing ones): a rule per band column over its three spectrum rows, the limit
        // "%.2f" of 10 lg of the band's stored limit energy (-99.94 for none).
        const int statsBands = s.bandWidth == 1 ? 12 : 36;
        const int first = octave ? 3 : (octaves ? (s.bandHistograms && statsBands == 12 ? 14 : 7) : 1) + 2;
        const QStringList rules = SpectraViewsSheetRules(xdg.Path(QString(c.name) + ".xlsx"), "OBA");
        for (int b = 0; b < bands; ++b) {
          const double e = rows[0][b];
          const QString column = ColumnLetters(2 + b);
          const QString range = column + QString::number(first) + ":" + column + QString::number(first + 2);
          const QString limit = QString::asprintf("%.2f", e > 0 ? 10.0 * std::log10(e) : -99.94);
          EXPECT_TRUE(rules.contains(range + "|lessThan|" + limit + "||FFC0C0C0"))
              << where << " band " << centre(b, false).toStdString() << ": no rule " << (range + " < " + limit).toStdString();
          EXPECT_TRUE(rules.contains(range + "|lessThan|-99.0|FFC0C0C0|")) << where << " band " << b;
        }
      }
    }

    // ---- Spectral statistics: the band histograms in the overall spectral distribution, and
    // the spectral Ln rows named as each writer names them (the text files by the broadband
    // weighting, the workbook's band sheet by the band weighting).
    if (!s.bandHistograms) {
      for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx})
        EXPECT_TRUE(Section(v.Of(k), k, "Ovrl Spectral Dist").isEmpty()) << c.name << " " << Name(k);
      continue;
    }
    const int n = s.bandWidth == 1 ? 12 : 36;
    std::vector<std::vector<int32_t>> histograms;
    int lo = 2000, hi = 0;
    for (int b = 0; b < n; ++b) {
      histograms.push_back(fixtures::SpectraBandHistogram(b));
      int firstBin = 0, lastBin = 0;
      for (int i = 1; i < 2000; ++i)
        if (histograms.back()[size_t(i)] != 0) {
          if (firstBin == 0) firstBin = i;
          lastBin = i;
        }
      lo = std::min(lo, firstBin > 1 ? firstBin - 1 : 1);
      hi = std::max(hi, lastBin);
    }
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const std::string where = std::string(c.name) + " " + Name(k) + " spectral distribution";
      const QString dist = Section(v.Of(k), k, "Ovrl Spectral Dist");
      ASSERT_FALSE(dist.isEmpty()) << where;
      const QStringList head = Row(dist, k, comma, "dB");
      ASSERT_GE(head.size(), n + 1) << where << ": " << head.join('|').toStdString();
      for (int b = 0; b < n; ++b)
        EXPECT_EQ(head[b + 1], localized(kSpectraViewsFileThirds[n == 12 ? 3 * b + 1 : b])) << where << " band " << b;
      // A row by its label; the workbook's level labels are numbers (40.0 may read 40).
      auto row = [&](const QString& label) -> QStringList {
        if (k != Kind::kXlsx || label == "Under" || label == "Over") return Row(dist, k, comma, label);
        for (const QString& line : dist.split('\n')) {
          const QStringList f = Fields(line, k, comma);
          bool ok = false;
          if (const double v = f.value(0).toDouble(&ok); ok && std::fabs(v - label.toDouble()) < 1e-6) return f;
        }
        return {};
      };
      auto counts = [&](const QString& label, int bin) {
        const QStringList f = row(label);
        ASSERT_GE(f.size(), n + 1) << where << " " << label.toStdString() << ": " << f.join('|').toStdString();
        for (int b = 0; b < n; ++b)
          EXPECT_EQ(f[b + 1], QString::number(histograms[size_t(b)][size_t(bin)])) << where << " " << label.toStdString() << " band " << b;
      };
      counts("Under", 1);
      counts("Over", 1999);
      for (int bin = lo == 1 ? 2 : lo; bin <= hi && bin < 1999; ++bin) counts(QString::asprintf("%.1f", bin / 10.0), bin);
    }
    // Each band's level exceeded for p % of the time: counting the samples from the quietest
    // bin up, the loudest bin with samples once the count reaches the share (100 - p) % of the
    // band's total (rounded up unless within 0.001 of a whole sample).
    auto bandLn = [&](int b, float p) {
      const std::vector<int32_t>& h = histograms[size_t(b)];
      const float target = (float(h[0]) + 0.00001f) * (100.f - p) / 100.f;
      const int whole = int(target);
      const int threshold = target - float(whole) > 0.001f ? whole + 1 : whole;
      int sum = 0, last = 0;
      for (int k = 1; k < 2000; ++k) {
        if (h[size_t(k)] > 0) {
          sum += h[size_t(k)];
          last = k;
        }
        if (sum >= threshold) break;
      }
      return last / 10.0;
    };
    const float percentages[6] = {1.f, 5.f, 10.f, 50.f, 90.f, 99.f};  // the realistic settings'
    for (float p : percentages) {
      const QString percent = localized(QString::asprintf("%.2f", double(p)));
      for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
        const QString name = "L" + QString(k == Kind::kXlsx ? letters[s.bandWeighting] : letters[s.rmsWeighting]) +
                             detectorLetter + percent;
        const QString section = v.Of(k).mid(v.Of(k).indexOf(k == Kind::kXlsx ? "[OBA]" : "Overall Spectral Ln's"));
        const QStringList f = Row(section, k, comma, name);
        ASSERT_GE(f.size(), n + 1) << c.name << " " << Name(k) << " " << name.toStdString();
        for (int b = 0; b < n; ++b) {
          QString want = QString::number(bandLn(b, p), 'f', 1);
          if (comma && k != Kind::kXlsx) want.replace('.', ',');
          EXPECT_EQ(cellText(k, f[b + 1]), want) << c.name << " " << Name(k) << " " << name.toStdString() << " band " << b;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, SpectraSettingsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
