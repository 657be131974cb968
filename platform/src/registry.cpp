#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/file.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/uihook.h"
#include "settings_write.h"

namespace platform {

namespace {

// Case-insensitive map that keeps the first spelling of a name; names fold alike in every
// session's language. Compared in place, with no lower-case copies: a large profile is a map of
// many names.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return LessNoCaseAscii(a, b); }
};
using ValueMap = std::map<std::string, RegValue, NoCase>;

struct KeyEntry {
  ValueMap values;
  // Lines under this key that cannot be read: written back as they stand, so a damaged or
  // hand-edited file loses nothing when a setting changes.
  std::vector<std::string> unreadable;
};
using KeyMap = std::map<std::string, KeyEntry, NoCase>;  // full key path -> values

struct Document {
  KeyMap keys;
  std::vector<std::string> leading;  // unreadable lines before the first key
};

constexpr std::string_view kFirstLine = "Corvane Registry 1";

std::string HivePrefix(Hive hive) {
  switch (hive) {
    case Hive::CurrentUser: return "HKEY_CURRENT_USER";
    case Hive::ClassesRoot: return "HKEY_CURRENT_USER\\Software\\Classes";
    case Hive::LocalMachine: return "HKEY_LOCAL_MACHINE";
  }
  return "HKEY_CURRENT_USER";
}

std::string FullKey(Hive hive, const std::string& key) {
  std::string k = key;
  while (!k.empty() && k.front() == '\\') k.erase(k.begin());
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k.empty() ? HivePrefix(hive) : HivePrefix(hive) + "\\" + k;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Reads a quoted text at s[pos] == '"'; pos ends after the closing quote. Only the escapes
// Escape writes are read: any other is no text this file wrote, and reading it would change it.
bool ReadQuoted(const std::string& s, size_t& pos, std::string* out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out->clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= s.size()) return false;
      char e = s[pos++];
      if (e == 'n') *out += '\n';
      else if (e == 'r') *out += '\r';
      else if (e == '\\' || e == '"') *out += e;
      else return false;
    } else {
      *out += c;
    }
  }
  return false;
}

// A number of 1 to `maxDigits` hex digits and nothing else.
bool ReadHex(std::string_view digits, size_t maxDigits, uint64_t* out) {
  if (digits.empty() || digits.size() > maxDigits) return false;
  uint64_t n = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    n = n * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : AsciiToLower(c) - 'a' + 10);
  }
  *out = n;
  return true;
}

std::string Serialize(const Document& doc) {
  std::ostringstream out;
  out << kFirstLine << "\n";
  for (const auto& line : doc.leading) out << line << "\n";
  for (const auto& [key, entry] : doc.keys) {
    out << "\n[" << key << "]\n";
    for (const auto& [name, v] : entry.values) {
      out << (name.empty() ? std::string("@") : "\"" + Escape(name) + "\"") << "=";
      char buf[32];
      switch (v.type) {
        case RegType::String: out << "\"" << Escape(ToUtf8(v.text)) << "\""; break;
        case RegType::Dword: std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.number)); out << buf; break;
        case RegType::Qword: std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(v.number)); out << buf; break;
        case RegType::Binary:
          out << "hex:";
          for (size_t i = 0; i < v.bytes.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", v.bytes[i]);
            out << buf;
          }
          break;
      }
      out << "\n";
    }
    for (const auto& line : entry.unreadable) out << line << "\n";
  }
  return out.str();
}

// One value line ("name"=... or @=...); false when it cannot be read. A value is read only
// when it is exactly as Serialize writes one (a whole text of UTF-8, numbers of their width,
// bytes of two hex digits): a line read loosely would be written back changed, and what the
// damaged line held would be lost.
bool ParseValueLine(const std::string& line, std::string* name, RegValue* v) {
  size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else if (!ReadQuoted(line, pos, name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  std::string rest = line.substr(pos);
  if (!rest.empty() && rest[0] == '"') {
    std::string s;
    size_t p = 0;
    if (!ReadQuoted(rest, p, &s) || p != rest.size()) return false;
    v->type = RegType::String;
    v->text = FromUtf8(s);
    if (ToUtf8(v->text) != s) return false;  // not UTF-8: the bytes would not come back
  } else if (rest.rfind("dword:", 0) == 0) {
    v->type = RegType::Dword;
    if (!ReadHex(std::string_view(rest).substr(6), 8, &v->number)) return false;
  } else if (rest.rfind("qword:", 0) == 0) {
    v->type = RegType::Qword;
    if (!ReadHex(std::string_view(rest).substr(6), 16, &v->number)) return false;
  } else if (rest.rfind("hex:", 0) == 0) {
    v->type = RegType::Binary;
    std::string_view bytes = std::string_view(rest).substr(4);
    while (!bytes.empty()) {
      const size_t comma = bytes.find(',');
      uint64_t byte = 0;
      if (!ReadHex(bytes.substr(0, comma), 2, &byte)) return false;
      v->bytes.push_back(static_cast<uint8_t>(byte));
      if (comma == std::string_view::npos) break;
      bytes.remove_prefix(comma + 1);
      if (bytes.empty()) return false;  // a trailing comma: a byte is missing
    }
  } else {
    return false;
  }
  return true;
}

Document Parse(std::string_view text) {
  Document doc;
  KeyEntry* current = nullptr;
  bool first = true;
  ForEachLine(text, [&](std::string_view view) {
    const bool firstLine = std::exchange(first, false);
    if (view.empty()) return;
    if (firstLine && view == kFirstLine) return;
    std::string line(view);
    if (line.front() == '[' && line.back() == ']') {
      current = &doc.keys[line.substr(1, line.size() - 2)];
      return;
    }
    std::string name;
    RegValue v;
    if (!current) doc.leading.push_back(std::move(line));
    else if (ParseValueLine(line, &name, &v)) current->values[name] = std::move(v);
    else current->unreadable.push_back(std::move(line));
  });
  return doc;
}

// Every process that reads or writes the profile holds its folder's lock for that time.
FolderLock RegistryLock(bool exclusive) {
  return FolderLock(std::filesystem::path(Registry::FilePath()).parent_path(), exclusive);
}

// What identifies one version of the file: a writer replaces it (new inode) or at least
// changes its size or times.
struct FileStamp {
  std::string path;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  FileStamp s;
  s.path = path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Missing is one state; any other failure must not look like an unchanged file.
    if (errno != ENOENT && errno != ENOTDIR) s.exists = true, s.size = -1;
    return s;
  }
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// The profile as last read, re-read only when the file has changed: a Get costs a stat, not a
// parse of the whole file. Used only under the registry lock and its own mutex.
class ProfileCache {
 public:
  // The document for the file as it is now; false (and an empty document) when the file is
  // there but cannot be read, which is said once per file and reason.
  bool Refresh(const std::string& path) {
    const FileStamp now = StampOf(path);
    if (valid_ && now == stamp_) return readable_;
    doc_ = Document{};
    readable_ = true;
    if (now.exists) {
      TextFile file = ReadTextFile(path);
      if (file.ok()) {
        doc_ = Parse(file.text);
      } else if (file.status != TextFileStatus::Missing) {
        readable_ = false;
        reason_ = file.Reason();
        const std::string said = path + "\n" + file.Reason();
        if (said != reported_) {
          reported_ = said;
          std::fprintf(stderr, "corvane: the settings file %s %s; default settings are used and it is left as it is\n",
                       path.c_str(), file.Reason().c_str());
        }
      }
    }
    stamp_ = now;
    valid_ = true;
    return readable_;
  }
  // After this process wrote the file: what it wrote is what it holds.
  void Written(const std::string& path) { stamp_ = StampOf(path); }
  void Invalidate() { valid_ = false; }
  // Why the file could not be read at the last Refresh that returned false.
  const std::string& reason() const { return reason_; }
  Document& doc() { return doc_; }
  std::mutex& mutex() { return mutex_; }

  static ProfileCache& Instance() {
    static ProfileCache cache;
    return cache;
  }

 private:
  std::mutex mutex_;
  Document doc_;
  FileStamp stamp_;
  bool valid_ = false;
  bool readable_ = true;
  std::string reason_;
  std::string reported_;
};

// Runs read(doc) over the current profile under a shared lock.
template <typename F>
auto Read(F&& read) {
  const FolderLock lock = RegistryLock(false);
  ProfileCache& cache = ProfileCache::Instance();
  std::lock_guard<std::mutex> guard(cache.mutex());
  cache.Refresh(Registry::FilePath());
  return read(static_cast<const Document&>(cache.doc()));
}

// False, with the reason, when the file could not be written whole (the old one then stays).
bool Save(const Document& doc, std::string* failure) {
  std::string text = Serialize(doc);
  try {
    WriteFileAtomically(Registry::FilePath(), text.data(), text.size());
    return true;
  } catch (const std::exception& e) {
    *failure = e.what();
    return false;
  }
}

// A locked read-modify-write. A file that is there but cannot be read is never replaced: what
// it holds may still be wanted.
template <typename F>
bool Modify(F&& change) {
  std::string failure;
  const std::string path = Registry::FilePath();
  {
    const FolderLock lock = RegistryLock(true);
    ProfileCache& cache = ProfileCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex());
    if (!cache.Refresh(path)) return false;
    if (!change(cache.doc().keys)) {
      cache.Invalidate();  // the document may differ from the file now
      return false;
    }
    if (!Save(cache.doc(), &failure)) {
      cache.Invalidate();  // the change is not in the file: it is dropped, as the file is read again
    } else {
      cache.Written(path);
    }
  }
  TellSettingsWriteOutcome(path, failure);
  return failure.empty();
}

bool IsUnder(const std::string& key, const std::string& parent) {
  return key.size() > parent.size() && key[parent.size()] == '\\' && StartsWithNoCaseAscii(key, parent);
}

void CreateParents(KeyMap& keys, const std::string& full) {
  for (size_t at = full.find('\\'); at != std::string::npos; at = full.find('\\', at + 1)) keys[full.substr(0, at)];
  keys[full];
}

}  // namespace

// A write of a settings file that failed is told to the user, once: the settings written after
// it fail for the same reason and would only repeat the message. A write that succeeds again
// ends the silence. Called with no lock of the file held, since the message waits for the user.
void TellSettingsWriteOutcome(const std::string& path, const std::string& failure) {
  static std::mutex mutex;
  static std::string told;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (failure.empty()) {
      told.clear();
      return;
    }
    const std::string said = path + "\n" + failure;
    if (said == told) return;
    told = said;
  }
  ShowMessage(FromUtf8("The settings could not be saved in the file " + path + ":\n" + failure), u"",
              MB_OK | MB_ICONWARNING);
}

std::string Registry::FilePath() { return (ConfigFolder() / "registry.reg").string(); }

std::string Registry::WhyNotKept() {
  const std::string path = FilePath();
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return "the settings folder " + folder.string() + " cannot be made";
  const FolderLock lock = RegistryLock(false);
  ProfileCache& cache = ProfileCache::Instance();
  std::lock_guard<std::mutex> guard(cache.mutex());
  if (!cache.Refresh(path)) return "the settings file " + path + " " + cache.reason();
  return {};
}

bool Registry::SetValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) {
  std::string full = FullKey(hive, key);
  return Modify([&](KeyMap& keys) {
    CreateParents(keys, full);
    keys[full].values[name] = value;
    return true;
  });
}

bool Registry::SetValues(Hive hive, const std::string& key, const RegValueList& values) {
  return UpdateValues(hive, key, [&](const RegValueLookup&) { return values; });
}

bool Registry::UpdateValues(Hive hive, const std::string& key, const RegValueUpdate& update) {
  std::string full = FullKey(hive, key);
  return Modify([&](KeyMap& keys) {
    const auto k = keys.find(full);
    const RegValueLookup current = [&](const std::string& name) -> std::optional<RegValue> {
      if (k == keys.end()) return std::nullopt;
      const auto v = k->second.values.find(name);
      if (v == k->second.values.end()) return std::nullopt;
      return v->second;
    };
    const RegValueList values = update(current);
    CreateParents(keys, full);
    auto& named = keys[full].values;
    for (const auto& [name, value] : values) {
      if (value) named[name] = *value;
      else named.erase(name);
    }
    return true;
  });
}

std::optional<RegValue> Registry::GetValue(Hive hive, const std::string& key, const std::string& name) {
  const std::string full = FullKey(hive, key);
  return Read([&](const Document& doc) -> std::optional<RegValue> {
    auto k = doc.keys.find(full);
    if (k == doc.keys.end()) return std::nullopt;
    auto v = k->second.values.find(name);
    if (v == k->second.values.end()) return std::nullopt;
    return v->second;
  });
}

bool Registry::SetString(Hive hive, const std::string& key, const std::string& name, std::u16string_view text) {
  return SetValue(hive, key, name, RegValue::String(text));
}

std::optional<std::u16string> Registry::GetString(Hive hive, const std::string& key, const std::string& name) {
  auto v = GetValue(hive, key, name);
  if (!v || v->type != RegType::String) return std::nullopt;
  return v->text;
}

bool Registry::SetDword(Hive hive, const std::string& key, const std::string& name, uint32_t n) {
  return SetValue(hive, key, name, RegValue::Dword(n));
}

std::optional<uint32_t> Registry::GetDword(Hive hive, const std::string& key, const std::string& name) {
  auto v = GetValue(hive, key, name);
  if (!v || v->type != RegType::Dword) return std::nullopt;
  return static_cast<uint32_t>(v->number);
}

bool Registry::SetBinary(Hive hive, const std::string& key, const std::string& name, const void* data, size_t n) {
  RegValue v;
  v.type = RegType::Binary;
  v.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  return SetValue(hive, key, name, v);
}

std::optional<std::vector<uint8_t>> Registry::GetBinary(Hive hive, const std::string& key, const std::string& name) {
  auto v = GetValue(hive, key, name);
  if (!v || v->type != RegType::Binary) return std::nullopt;
  return v->bytes;
}

bool Registry::CreateKey(Hive hive, const std::string& key) {
  std::string full = FullKey(hive, key);
  return Modify([&](KeyMap& keys) {
    CreateParents(keys, full);
    return true;
  });
}

bool Registry::KeyExists(Hive hive, const std::string& key) {
  const std::string full = FullKey(hive, key);
  return Read([&](const Document& doc) { return doc.keys.count(full) != 0; });
}

bool Registry::DeleteKey(Hive hive, const std::string& key) {
  std::string full = FullKey(hive, key);
  if (full == HivePrefix(hive)) return false;  // never the whole hive
  return Modify([&](KeyMap& keys) {
    for (auto it = keys.begin(); it != keys.end();) {
      if (EqualsNoCaseAscii(it->first, full) || IsUnder(it->first, full)) it = keys.erase(it);
      else ++it;
    }
    return true;
  });
}

bool Registry::DeleteValue(Hive hive, const std::string& key, const std::string& name) {
  std::string full = FullKey(hive, key);
  return Modify([&](KeyMap& keys) {
    auto k = keys.find(full);
    if (k == keys.end()) return false;
    return k->second.values.erase(name) != 0;
  });
}

std::vector<std::string> Registry::SubKeys(Hive hive, const std::string& key) {
  const std::string full = FullKey(hive, key);
  return Read([&](const Document& doc) {
    std::vector<std::string> out;
    for (const auto& [k, v] : doc.keys) {
      (void)v;
      if (IsUnder(k, full) && k.find('\\', full.size() + 1) == std::string::npos) out.push_back(k.substr(full.size() + 1));
    }
    return out;
  });
}

std::vector<std::string> Registry::ValueNames(Hive hive, const std::string& key) {
  const std::string full = FullKey(hive, key);
  return Read([&](const Document& doc) {
    std::vector<std::string> out;
    auto k = doc.keys.find(full);
    if (k != doc.keys.end())
      for (const auto& [name, v] : k->second.values) {
        (void)v;
        out.push_back(name);
      }
    return out;
  });
}

namespace {
std::string ProfileKey(const char* section) { return std::string(Profile::kRoot) + "\\" + section; }
}  // namespace

int Profile::GetInt(const char* section, const char* entry, int defaultValue) {
  auto v = Registry::GetDword(Hive::CurrentUser, ProfileKey(section), entry);
  return v ? static_cast<int>(*v) : defaultValue;
}

bool Profile::WriteInt(const char* section, const char* entry, int value) {
  return Registry::SetDword(Hive::CurrentUser, ProfileKey(section), entry, static_cast<uint32_t>(value));
}

std::u16string Profile::GetString(const char* section, const char* entry, std::u16string_view defaultValue) {
  auto v = Registry::GetString(Hive::CurrentUser, ProfileKey(section), entry);
  return v ? *v : std::u16string(defaultValue);
}

bool Profile::WriteString(const char* section, const char* entry, std::u16string_view value) {
  return Registry::SetString(Hive::CurrentUser, ProfileKey(section), entry, value);
}

bool Profile::GetBinary(const char* section, const char* entry, std::vector<uint8_t>* out) {
  auto v = Registry::GetBinary(Hive::CurrentUser, ProfileKey(section), entry);
  if (!v) return false;
  *out = *v;
  return true;
}

bool Profile::WriteBinary(const char* section, const char* entry, const void* data, size_t n) {
  return Registry::SetBinary(Hive::CurrentUser, ProfileKey(section), entry, data, n);
}

bool Profile::WriteValues(const char* section, const RegValueList& values) {
  return Registry::SetValues(Hive::CurrentUser, ProfileKey(section), values);
}

bool Profile::UpdateValues(const char* section, const RegValueUpdate& update) {
  return Registry::UpdateValues(Hive::CurrentUser, ProfileKey(section), update);
}

}  // namespace platform
