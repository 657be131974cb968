#include "platform/folders.h"

#include <cstdlib>

namespace platform {

namespace {
std::filesystem::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return {};
}
}  // namespace

std::filesystem::path HomeFolder() {
  auto h = EnvPath("HOME");
  return h.empty() ? std::filesystem::path("/tmp") : h;
}

bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

std::filesystem::path CommonDataFolder() {
  auto base = EnvPath("XDG_DATA_HOME");
  if (base.empty()) base = HomeFolder() / ".local" / "share";
  auto f = base / "Trevik" / "Corvane";
  return EnsureFolder(f) ? f : std::filesystem::path();
}

std::filesystem::path ConfigFolder() {
  auto base = EnvPath("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() / ".config";
  auto f = base / "Trevik";
  EnsureFolder(f);
  return f;
}

std::filesystem::path DocumentsFolder() {
  auto d = EnvPath("XDG_DOCUMENTS_DIR");
  if (!d.empty()) return d;
  auto docs = HomeFolder() / "Documents";
  std::error_code ec;
  if (std::filesystem::is_directory(docs, ec)) return docs;
  return HomeFolder();
}

std::filesystem::path TempFolder() {
  auto t = EnvPath("TMPDIR");
  return t.empty() ? std::filesystem::path("/tmp") : t;
}

}  // namespace platform
