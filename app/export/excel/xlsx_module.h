// The workbook writer module, loaded the first time a workbook is written: it holds the
// library that writes .xlsx packages (xlsx_entry.h), which the program's start then does not
// load. It lies beside the program, in the build tree and in the installed tree alike.
#pragma once
#include <filesystem>
#include <string>

#include "export/excel/xlsx_entry.h"

namespace xlsx {

// The module's file name, and where the program looks for it.
constexpr const char* kModuleName = "corvane_xlsx.so";
std::filesystem::path ModuleBesideProgram();

// The module's entry, or why there is none (the entry is null and error says so in a sentence
// for the user, with the system's reason).
struct Writer {
  const Entry* entry = nullptr;
  std::string error;
};

// The module in `file`: loaded on the first call and kept loaded for the rest of the run, as
// the sessions that write workbooks run its code. A file that cannot be loaded, or that is not
// this module in this layout, gives the reason and is not kept, so a later call tries again.
// Safe to call from any thread.
Writer LoadWriter(const std::filesystem::path& file);

}  // namespace xlsx
