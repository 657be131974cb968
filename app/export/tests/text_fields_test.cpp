// Text fields of the delimited files: a text that holds the delimiter, a quote or a line break
// is quoted as delimited readers expect, every other text stays as it was; the TAB format's
// fixed columns keep a quoted field whole. Read back with Python's csv reader.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "export/export_data.h"
#include "export/text_columns.h"
#include "sound_level_records.h"
#include "workbook_readback.h"

namespace {

TEST(TextFields, QuotedOnlyWhenTheTextNeedsIt) {
  struct Case {
    const char* text;
    char16_t delimiter;
    const char* written;
  } cases[] = {
      {"Site 1", u',', "Site 1"},
      {"", u',', ""},
      {"Hall 3; east side", u',', "Hall 3; east side"},  // not the delimiter: as it is
      {"Hall 3; east side", u';', "\"Hall 3; east side\""},
      {"Hall 3, east side", u',', "\"Hall 3, east side\""},
      {"the \"old\" mill", u',', "\"the \"\"old\"\" mill\""},
      {"\"", u'\t', "\"\"\"\""},
      {"first\nsecond", u',', "\"first\nsecond\""},
      {"first\r\nsecond", u'|', "\"first\r\nsecond\""},
      {"a\tb", u'\t', "\"a\tb\""},
      {"Notiz: \u00e9 \u00fc \u4e2d\u6587", u',', "Notiz: \u00e9 \u00fc \u4e2d\u6587"},
  };
  for (const Case& k : cases) {
    const CString text = platform::FromUtf8(k.text);
    EXPECT_EQ(platform::ToUtf8(QuoteExportField(text, k.delimiter)), k.written) << k.text;
    const char delimiter[2] = {static_cast<char>(k.delimiter), 0};
    EXPECT_EQ(QuoteExportField(std::string_view(k.text), std::string_view(delimiter)), k.written) << k.text;
  }
}

TEST(TextFields, FixedColumnsKeepAQuotedFieldWhole) {
  EXPECT_EQ(platform::ToUtf8(ExportFixedColumns(u"Note\t\"a\tb\"\tx", 6)), "Note  \"a\tb\" x     ");
  EXPECT_EQ(platform::ToUtf8(ExportFixedColumns(u"\"say \"\"hi\"\"\"\t1", 4)), "\"say1   ");
  EXPECT_EQ(platform::ToUtf8(ExportFixedColumns(u"\"open\tquote", 20)), "\"open\tquote         ");
}

// A number wider than its column (the exposure of the loudest level a file holds) is written
// whole over the columns it needs, two blanks at least before the next field: cut, its first
// digits read as a number 10^13 times smaller. A text stays cut to the column.
TEST(TextFields, FixedColumnsKeepAWideNumberWhole) {
  const struct {
    const char16_t* piece;
    int width;
    const char* written;
  } cases[] = {
      {u"3920000999681470969549946880.00\t359.1", 15,
       "3920000999681470969549946880.00              359.1          "},
      {u"-1234567,5\t1", 4, "-1234567,5  1   "},
      {u"12345678901234\t1", 15, "12345678901234 1              "},  // fits its column
      {u"12.5\tx", 4, "12.5x   "},                                   // as wide as its column: no blank
      {u"Calibration Change\t1", 15, "Calibration Cha1              "},  // a text: cut
      {u"1.2.3\t1", 3, "1.21  "},                                    // no number: cut
  };
  for (const auto& k : cases) EXPECT_EQ(platform::ToUtf8(ExportFixedColumns(k.piece, k.width)), k.written) << k.written;
}

// The rows of a delimited file as Python's csv reader gives them, one JSON array per row.
QJsonArray CsvRows(const std::string& path, char delimiter) {
  const char* script =
      "import csv, json, sys\n"
      "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
      "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n";
  QProcess p;
  p.start("/usr/bin/python3", {"-c", script, QString::fromStdString(path), QString(QChar(delimiter))});
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// A note with a line break, a user with the delimiter and a quote: each reads back as one
// field of its own row, in CSV and in a text with another delimiter; the texts without any of
// them are written as before.
TEST(TextFields, UserTextsReadBackAsOneField) {
  auto r = export_test::MinimalVyx();
  const QString note = QString::fromUtf8("Notiz: \u00e9 \u00fc \u4e2d\u6587\nzweite Zeile");
  r->headerTexts[CNorvRecord::kTextNote] = note.toStdU16String();
  r->headerTexts[CNorvRecord::kTextUser] = u"Ann \"A.\" Berg, Hall|3";
  QTemporaryDir dir;
  struct Case {
    int format;
    const char16_t* delimiter;
    char read;
  } cases[] = {{kExportCsv, u",", ','}, {kExportDelimited, u"|", '|'}, {kExportTab, u"\t", '\t'}};
  for (const Case& k : cases) {
    const std::string path = export_test::ExportThroughDriver(dir.path(), r.get(), k.format, [&](CExportDataContext& c) {
      c.m_strDelimiter = k.delimiter;
    });
    const std::string bytes = export_test::ReadAll(path);
    EXPECT_NE(bytes.find("\r\nLocation" + std::string(1, k.read) + "Site 1\r\n"), std::string::npos) << bytes;
    const QJsonArray rows = CsvRows(path, k.read);
    QStringList firsts;
    QString gotNote, gotUser;
    for (const auto& row : rows) {
      const QJsonArray fields = row.toArray();
      if (fields.isEmpty()) continue;
      firsts << fields[0].toString();
      if (fields[0] == "Note") gotNote = fields.size() == 2 ? fields[1].toString() : "(fields: " + QString::number(fields.size()) + ")";
      if (fields[0] == "User") gotUser = fields.size() == 2 ? fields[1].toString() : "(fields: " + QString::number(fields.size()) + ")";
    }
    gotNote.replace("\r\n", "\n");  // the file's line ends
    EXPECT_EQ(gotNote, note) << k.read;
    EXPECT_EQ(gotUser, QString("Ann \"A.\" Berg, Hall|3")) << k.read;
    EXPECT_FALSE(firsts.contains("zweite Zeile")) << k.read;
    EXPECT_EQ(firsts.indexOf("User") + 1, firsts.indexOf("Location")) << k.read;
  }
}

// Texts the instrument stores and the user named there (reference spectra, dose sets, the
// auxiliary inputs of a weather sensor with their units) head or fill rows of the summary
// section: each reads back as the one field it is, and its row keeps its column count.
TEST(TextFields, InstrumentTextsOfTheSummaryReadBackAsOneField) {
  auto r = export_test::FullQ47();
  r->SettingsWord(1) |= 0x2;  // octave data
  r->SettingsWord(8) = 1;     // octave bands
  r->SettingsWord(15) = 1;    // a weather sensor: the inputs' own names and units
  const CString octaveRef = u"NC-35, office|day", thirdRef = u"Room \"B\"; night", dose = u"OSHA,1|x";
  const CString input = u"Temp, in|1", unit = u"deg,C|x";
  r->settingsTexts[0] = octaveRef;
  r->settingsTexts[4] = thirdRef;
  r->doseSets[0].name = dose;
  r->headerTexts2[2] = input;  // auxiliary input 1: name and unit
  r->headerTexts2[1] = unit;
  QTemporaryDir dir;
  struct Case {
    int format;
    const char16_t* delimiter;
    char read;
  } cases[] = {{kExportCsv, u",", ','}, {kExportDelimited, u"|", '|'}};
  for (const Case& k : cases) {
    const std::string path = export_test::ExportThroughDriver(dir.path(), r.get(), k.format, [&](CExportDataContext& c) {
      c.m_strDelimiter = k.delimiter;
    });
    // The fields of the row whose first field, without the label's padding, is `first`.
    const QJsonArray rows = CsvRows(path, k.read);
    auto row = [&](const CString& first) {
      for (const auto& v : rows) {
        QStringList fields;
        for (const auto& f : v.toArray()) fields << f.toString();
        if (!fields.isEmpty() && fields[0].trimmed() == QString::fromStdU16String(first)) return fields;
      }
      return QStringList{"(no row)"};
    };
    EXPECT_EQ(row(octaveRef).size(), 1 + 12) << k.read;
    EXPECT_EQ(row(thirdRef).size(), 1 + 36) << k.read;
    EXPECT_EQ(row(u"Dose Name").join(" / "), "Dose Name / " + QString::fromStdU16String(dose) + " / ACGIH") << k.read;
    const QStringList avg = row(input + u" Avg");
    EXPECT_EQ(avg.size() == 3 ? avg[2] : avg.join(" / "), QString::fromStdU16String(unit)) << k.read;
  }
}

}  // namespace
