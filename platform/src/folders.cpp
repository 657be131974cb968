#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"

namespace platform {

namespace {
std::filesystem::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return {};
}

// user-dirs.dirs is a few lines; anything far larger is not one.
constexpr std::uintmax_t kUserDirsLimit = 64 * 1024;

// One value of user-dirs.dirs: "$HOME/sub" or "/absolute", in double quotes, where a backslash
// keeps the character after it. Empty when the value is neither.
std::filesystem::path UserDirValue(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"') return {};
  std::string value;
  bool closed = false;
  for (size_t i = 1; i < quoted.size() && !closed; ++i) {
    char c = quoted[i];
    if (c == '\\' && i + 1 < quoted.size()) value += quoted[++i];
    else if (c == '"') closed = true;
    else value += c;
  }
  if (!closed) return {};
  constexpr std::string_view kHome = "$HOME";
  if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    std::string rest = value.substr(kHome.size());
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest.empty() ? HomeFolder() : HomeFolder() / rest;
  }
  if (!value.empty() && value[0] == '/') return value;
  return {};
}
}  // namespace

std::filesystem::path UserDirInText(std::string_view text, const char* name) {
  const std::string key = std::string(name) + "=";
  std::filesystem::path found;
  ForEachLine(text, [&](std::string_view line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') return;
    if (line.compare(start, key.size(), key) != 0) return;
    std::string_view value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    found = UserDirValue(value);  // the last assignment counts, as when the shell reads it
  });
  return found;
}

std::filesystem::path UserDirFromFile(const char* name) {
  auto base = EnvPath("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() / ".config";
  // Only a regular file of sensible size: a pipe or a device there must not stop the program.
  const TextFile file = ReadTextFile(base / "user-dirs.dirs", kUserDirsLimit);
  return UserDirInText(file.text, name);
}

std::filesystem::path HomeFolder() {
  auto h = EnvPath("HOME");
  if (!h.empty()) return h;
  // Without $HOME the account's own home: the shared /tmp would put the profile (with its
  // passwords) and the data folders where any other user can make those folders first.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/tmp";
}

bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

namespace {
// The program's own folders hold the profile with its passwords, the connect lists and the
// logs: only the user may enter them (and so every new file in them is the user's alone).
void MakePrivate(const std::filesystem::path& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    (void)::chmod(folder.c_str(), st.st_mode & 0700);
}
}  // namespace

std::filesystem::path CommonDataFolder() {
  auto base = EnvPath("XDG_DATA_HOME");
  if (base.empty()) base = HomeFolder() / ".local" / "share";
  auto f = base / "Trevik" / "Corvane";
  if (!EnsureFolder(f)) return {};
  MakePrivate(base / "Trevik");
  MakePrivate(f);
  return f;
}

std::filesystem::path ConfigFolder() {
  auto base = EnvPath("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() / ".config";
  auto f = base / "Trevik";
  if (EnsureFolder(f)) MakePrivate(f);
  return f;
}

std::filesystem::path DocumentsFolder() {
  // Desktops keep the (translated) documents folder in user-dirs.dirs rather than exporting it.
  auto d = UserDirFromFile("XDG_DOCUMENTS_DIR");
  if (!d.empty()) return d;
  d = EnvPath("XDG_DOCUMENTS_DIR");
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
