// The "Session Log" worksheet and text section: the record's measurement-log entries with
// date, time, type, value, time-history row and cause.
#pragma once

class CExportDataContext;
class CExportTextFile;
struct CExportWriters;

void WriteExcelSessionLog(CExportDataContext& context);
void WriteTextSessionLog(CExportDataContext& context, CExportTextFile& file);
void InstallSessionLogWriters(CExportWriters& writers);
