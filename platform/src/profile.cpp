#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/file.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "settings_write.h"

namespace platform {

namespace {

std::string TrimA(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// An INI file that cannot be read (a folder, a pipe, too large) reads as empty.
std::vector<std::string> ReadLines(const std::string& path, TextFileStatus* status = nullptr) {
  return ReadTextLines(path, status);
}

// Finds key in section; returns true and the value.
bool Lookup(const std::vector<std::string>& lines, const char* section, const char* key, std::string* value) {
  bool in = false;
  for (const auto& raw : lines) {
    std::string line = TrimA(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      in = close != std::string::npos && EqualsNoCaseAscii(TrimA(line.substr(1, close - 1)), section);
      continue;
    }
    if (!in) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (EqualsNoCaseAscii(TrimA(line.substr(0, eq)), key)) {
      *value = TrimA(line.substr(eq + 1));
      if (value->size() >= 2 && value->front() == '"' && value->back() == '"') *value = value->substr(1, value->size() - 2);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ResolveProfilePath(const char* file) {
  if (!file) return {};
  std::string f(file);
  if (f.find('/') != std::string::npos) return f;
  return (ConfigFolder() / f).string();
}

std::string GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, const char* file) {
  std::string value;
  if (section && key && Lookup(ReadLines(ResolveProfilePath(file)), section, key, &value)) return value;
  return defaultValue ? defaultValue : "";
}

int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* file) {
  std::string value;
  if (!section || !key || !Lookup(ReadLines(ResolveProfilePath(file)), section, key, &value)) return defaultValue;
  // Like the original: leading digits count, a text without any gives 0.
  char* end = nullptr;
  long v = std::strtol(value.c_str(), &end, 10);
  return end == value.c_str() ? 0 : static_cast<int>(v);
}

namespace {

// The write itself, under the folder's lock: empty when the file was written, else the reason.
// `refused` is set when something is there that cannot be read, which is never replaced.
std::string WriteProfileLine(const std::string& path, const char* section, const char* key, const char* value,
                             bool* refused) {
  // One writer at a time across processes.
  const FolderLock lock(std::filesystem::path(path).parent_path(), true);
  TextFileStatus status = TextFileStatus::Missing;
  std::vector<std::string> lines = ReadLines(path, &status);
  if (status != TextFileStatus::Read && status != TextFileStatus::Missing) {
    // Something is there that cannot be read: replacing it could lose what it holds.
    *refused = true;
    return {};
  }
  std::vector<std::string> out;
  bool in = false, sectionSeen = false, done = false;
  for (const auto& raw : lines) {
    std::string line = TrimA(raw);
    if (!line.empty() && line[0] == '[') {
      if (in && !done && key && value) {
        out.push_back(std::string(key) + "=" + value);
        done = true;
      }
      size_t close = line.find(']');
      in = close != std::string::npos && EqualsNoCaseAscii(TrimA(line.substr(1, close - 1)), section);
      if (in) sectionSeen = true;
      if (in && !key) continue;  // remove the whole section
      out.push_back(raw);
      continue;
    }
    if (in) {
      if (!key) continue;
      size_t eq = line.find('=');
      if (eq != std::string::npos && EqualsNoCaseAscii(TrimA(line.substr(0, eq)), key)) {
        if (value && !done) out.push_back(std::string(key) + "=" + value);
        done = true;
        continue;
      }
    }
    out.push_back(raw);
  }
  if (key && value && !done) {
    if (!sectionSeen || !in) out.push_back(std::string("[") + section + "]");
    out.push_back(std::string(key) + "=" + value);
  }
  std::string text;
  for (auto& l : out) text += l + "\n";
  std::string failure;
  try {
    WriteFileAtomically(path, text.data(), text.size());
  } catch (const FileError& e) {
    failure = e.what();
  }
  return failure;
}

}  // namespace

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
  if (!section) return false;
  const std::string path = ResolveProfilePath(file);
  bool refused = false;
  const std::string failure = WriteProfileLine(path, section, key, value, &refused);
  if (refused) return false;
  // A port the user chose and the file did not take would be lost without a word; the old file
  // stays whole.
  TellSettingsWriteOutcome(path, failure);
  return failure.empty();
}

}  // namespace platform
