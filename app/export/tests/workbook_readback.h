// Reading export results back in the tests: files as bytes, workbooks through xlsx_dump.py
// (python3-openpyxl) as JSON or the row counts of long sheets through xlsx_rows.py, and a
// scoped C locale for the comma-decimal runs.
#pragma once
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <clocale>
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

}  // namespace export_test
