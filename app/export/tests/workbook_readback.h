// Reading export results back in the tests: files as bytes, workbooks through xlsx_dump.py
// (python3-openpyxl) as JSON or the row counts of long sheets through xlsx_rows.py, and a
// scoped C locale for the comma-decimal runs.
#pragma once
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "export/export_data.h"
#include "platform/ui/ui_test_support.h"

namespace export_test {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What a read-back script prints for the workbook, as JSON.
inline QJsonObject ReadWorkbook(const char* script, const std::string& path) {
  QProcess p;
  p.start("/usr/bin/python3", {QStringLiteral(CORVANE_SOURCE_DIR "/app/export/tests/") + script, QString::fromStdString(path)});
  EXPECT_TRUE(p.waitForFinished(600000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The workbook as xlsx_dump.py prints it: {"sheets": [{"name", "cells", "rules", ...}]}.
inline QJsonObject Dump(const std::string& path) { return ReadWorkbook("xlsx_dump.py", path); }
inline QJsonObject DumpWorkbook(const std::string& path) { return Dump(path); }
inline QJsonObject SheetAt(const QJsonObject& book, int i) { return book["sheets"].toArray()[i].toObject(); }

// The sheet of that name; a failure and an empty object when the workbook has none.
inline QJsonObject SheetNamed(const QJsonObject& book, const QString& name) {
  for (const auto& s : book["sheets"].toArray())
    if (s.toObject()["name"] == name) return s.toObject();
  ADD_FAILURE() << "no sheet " << name.toStdString();
  return {};
}

inline QJsonObject CellOf(const QJsonObject& sheet, const char* name) { return sheet["cells"].toObject()[name].toObject(); }
inline QJsonObject CellAt(const QJsonObject& sheet, const char* name) { return CellOf(sheet, name); }

using platform::uitest::ScopedLocale;

// What a spreadsheet shows of a number cell with a "0", "0.0", "0.00" ... format (as
// xlsx_dump.py prints the cell): the number to 15 significant digits, then rounded at the
// format's decimals with a half away from zero; "-" before a number below zero.
inline std::string SpreadsheetShown(const QJsonObject& cell) {
  const std::string fmt = cell["fmt"].toString().toStdString();
  const size_t point = fmt.find('.');
  const int decimals = point == std::string::npos ? 0 : int(fmt.size() - point - 1);
  const double v = cell["v"].toDouble();
  char sci[40];
  std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 14);
  std::string digits(1, sci[0]);
  digits.append(sci + 2, sci + 16);
  const long long d = std::stoll(digits);  // |v| is d x 10^(exponent - 14)
  const int shift = std::atoi(std::strchr(sci, 'e') + 1) - 14 + decimals;
  long long n = 0;  // |v| x 10^decimals, rounded
  if (shift >= 0) {
    n = d;
    for (int i = 0; i < shift; ++i) n *= 10;
  } else if (shift > -18) {
    long long p = 1;
    for (int i = 0; i < -shift; ++i) p *= 10;
    n = d / p + (d % p * 2 >= p ? 1 : 0);
  }
  std::string text = std::to_string(n);
  if (decimals > 0) {
    if (text.size() <= size_t(decimals)) text.insert(0, size_t(decimals) + 1 - text.size(), '0');
    text.insert(text.size() - size_t(decimals), ".");
  }
  return (v < 0 ? "-" : "") + text;
}

// Exports one record through the driver into `folder` (no viewer, no overwrite question, no
// session log), after `configure` adjusted the context; returns the path written.
inline std::string ExportThroughDriver(const QString& folder, CNorvRecord* r, int format,
                                       const std::function<void(CExportDataContext&)>& configure = {}) {
  CExportDataContext c;
  c.m_strDefaultDirectory = platform::FromUtf8(folder.toStdString());
  c.m_nExportFormat = format;
  c.m_bLaunchViewer = 0;
  c.m_bAskOverwrite = 0;
  c.m_options.summary = 1;
  c.m_options.statistics = 1;
  c.SetExportRecord(r);
  c.m_writers.textSessionLog = nullptr;
  c.m_writers.excelSessionLog = nullptr;
  if (configure) configure(c);
  c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
  EXPECT_EQ(c.ExportRecord(1), 1);
  return platform::ToUtf8(c.m_strOutputPath);
}

// The spreadsheet program converting `file` headless (`--convert-to` `filter`) into `outDir`,
// with a profile of its own under `work` and the C locale's conventions. Its first start on a
// new profile now and then hangs on a loaded machine before it reads any file; such a run is
// killed and the conversion tried once more on a fresh profile, so the test still fails when
// the file itself is what it cannot convert. Returns what the program wrote to its error output.
inline std::string ConvertInSpreadsheetProgram(const QString& soffice, const QString& work, const QString& filter,
                                               const QString& outDir, const QString& file) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LC_ALL", "C.UTF-8");
  for (int attempt = 0; attempt < 2; ++attempt) {
    QProcess p;
    p.setProcessEnvironment(env);
    const QString profile = work + QStringLiteral("/office%1").arg(attempt);
    p.start(soffice, {"-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--nolockcheck",
                      "--convert-to", filter, "--outdir", outDir, file});
    if (p.waitForFinished(120000)) return p.readAllStandardError().toStdString();
    p.kill();
    p.waitForFinished(10000);
  }
  ADD_FAILURE() << "the spreadsheet program did not end, twice, converting " << file.toStdString();
  return {};
}

}  // namespace export_test
