// Workbooks read back through python3-openpyxl: the whole dump (cells, styles, rules) or the
// row counts of long sheets.
#pragma once
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <string>

namespace export_test {

inline QJsonObject ReadWorkbook(const char* script, const std::string& path) {
  QProcess p;
  p.start("/usr/bin/python3", {QString::fromUtf8(CORVANE_TEST_DATA_DIR "/") + script, QString::fromStdString(path)});
  EXPECT_TRUE(p.waitForFinished(600000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The dump of xlsx_dump.py and its parts.
inline QJsonObject DumpWorkbook(const std::string& path) { return ReadWorkbook("xlsx_dump.py", path); }
inline QJsonObject SheetAt(const QJsonObject& book, int i) { return book["sheets"].toArray()[i].toObject(); }
inline QJsonObject SheetNamed(const QJsonObject& book, const char* name) {
  for (const auto& s : book["sheets"].toArray())
    if (s.toObject()["name"].toString() == QString::fromUtf8(name)) return s.toObject();
  ADD_FAILURE() << "no sheet " << name;
  return {};
}
inline QJsonObject CellAt(const QJsonObject& sheet, const char* name) {
  return sheet["cells"].toObject()[name].toObject();
}

}  // namespace export_test
