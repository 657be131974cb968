#include "export/excel/xlsx_module.h"

#include <map>
#include <mutex>

#include "platform/dynload.h"

namespace xlsx {

std::filesystem::path ModuleBesideProgram() { return platform::ProgramFolder() / kModuleName; }

Writer LoadWriter(const std::filesystem::path& file) {
  // The modules loaded so far, by file; each stays loaded for the rest of the run.
  static std::mutex mutex;
  static std::map<std::filesystem::path, const Entry*> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = loaded.find(file); it != loaded.end()) return {it->second, {}};

  Writer w;
  auto missing = [&w](const std::string& why) {
    w.error = "The workbook writer of this installation could not be loaded (" + why +
              "). Installing the program again brings it back.";
    return w;
  };
  platform::Library module;
  if (!module.Load(file)) return missing(module.Error());
  using EntryFn = const Entry* (*)();
  const auto get = module.Get<EntryFn>(kEntrySymbol);
  if (!get) return missing(file.string() + ": not the workbook writer");
  const Entry* entry = get();
  if (!entry || entry->version != kEntryVersion || entry->size != sizeof(Entry))
    return missing(file.string() + ": a workbook writer of another version");
  module.Release();
  loaded.emplace(file, entry);
  w.entry = entry;
  return w;
}

}  // namespace xlsx
