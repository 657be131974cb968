#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/file.h"
#include "platform/folders.h"

namespace platform {

namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Case-insensitive map that keeps the first spelling of a name.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return Lower(a) < Lower(b); }
};
using ValueMap = std::map<std::string, RegValue, NoCase>;
using KeyMap = std::map<std::string, ValueMap, NoCase>;  // full key path -> values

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

// Reads a quoted text at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& s, size_t& pos, std::string* out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out->clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < s.size()) {
      char e = s[pos++];
      *out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      *out += c;
    }
  }
  return false;
}

std::string Serialize(const KeyMap& keys) {
  std::ostringstream out;
  out << "Corvane Registry 1\n";
  for (const auto& [key, values] : keys) {
    out << "\n[" << key << "]\n";
    for (const auto& [name, v] : values) {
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
  }
  return out.str();
}

KeyMap Parse(const std::string& text) {
  KeyMap keys;
  std::istringstream in(text);
  std::string line;
  ValueMap* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      current = &keys[line.substr(1, line.size() - 2)];
      continue;
    }
    if (!current) continue;
    std::string name;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, &name)) {
      continue;  // a damaged line is skipped, the rest of the file stays readable
    }
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    RegValue v;
    std::string rest = line.substr(pos);
    if (!rest.empty() && rest[0] == '"') {
      std::string s;
      size_t p = 0;
      if (!ReadQuoted(rest, p, &s)) continue;
      v.type = RegType::String;
      v.text = FromUtf8(s);
    } else if (rest.rfind("dword:", 0) == 0) {
      v.type = RegType::Dword;
      v.number = std::strtoul(rest.c_str() + 6, nullptr, 16);
    } else if (rest.rfind("qword:", 0) == 0) {
      v.type = RegType::Qword;
      v.number = std::strtoull(rest.c_str() + 6, nullptr, 16);
    } else if (rest.rfind("hex:", 0) == 0) {
      v.type = RegType::Binary;
      std::istringstream hex(rest.substr(4));
      std::string byte;
      while (std::getline(hex, byte, ','))
        if (!byte.empty()) v.bytes.push_back(static_cast<uint8_t>(std::strtoul(byte.c_str(), nullptr, 16)));
    } else {
      continue;
    }
    (*current)[name] = std::move(v);
  }
  return keys;
}

// Holds the registry's lock file for one read or read-modify-write.
class RegistryLock {
 public:
  explicit RegistryLock(bool exclusive) {
    fd_ = ::open((Registry::FilePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  }
  ~RegistryLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

KeyMap Load() {
  std::ifstream in(Registry::FilePath(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text);
}

bool Save(const KeyMap& keys) {
  std::string text = Serialize(keys);
  try {
    WriteFileAtomically(Registry::FilePath(), text.data(), text.size());
    return true;
  } catch (const FileError&) {
    return false;
  }
}

template <typename F>
bool Modify(F&& change) {
  RegistryLock lock(true);
  KeyMap keys = Load();
  if (!change(keys)) return false;
  return Save(keys);
}

bool IsUnder(const std::string& key, const std::string& parent) {
  return key.size() > parent.size() && key[parent.size()] == '\\' && Lower(key.substr(0, parent.size())) == Lower(parent);
}

void CreateParents(KeyMap& keys, const std::string& full) {
  for (size_t at = full.find('\\'); at != std::string::npos; at = full.find('\\', at + 1)) keys[full.substr(0, at)];
  keys[full];
}

}  // namespace

std::string Registry::FilePath() { return (ConfigFolder() / "registry.reg").string(); }

bool Registry::SetValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) {
  std::string full = FullKey(hive, key);
  return Modify([&](KeyMap& keys) {
    CreateParents(keys, full);
    keys[full][name] = value;
    return true;
  });
}

std::optional<RegValue> Registry::GetValue(Hive hive, const std::string& key, const std::string& name) {
  RegistryLock lock(false);
  KeyMap keys = Load();
  auto k = keys.find(FullKey(hive, key));
  if (k == keys.end()) return std::nullopt;
  auto v = k->second.find(name);
  if (v == k->second.end()) return std::nullopt;
  return v->second;
}

bool Registry::SetString(Hive hive, const std::string& key, const std::string& name, std::u16string_view text) {
  RegValue v;
  v.type = RegType::String;
  v.text = std::u16string(text);
  return SetValue(hive, key, name, v);
}

std::optional<std::u16string> Registry::GetString(Hive hive, const std::string& key, const std::string& name) {
  auto v = GetValue(hive, key, name);
  if (!v || v->type != RegType::String) return std::nullopt;
  return v->text;
}

bool Registry::SetDword(Hive hive, const std::string& key, const std::string& name, uint32_t n) {
  RegValue v;
  v.type = RegType::Dword;
  v.number = n;
  return SetValue(hive, key, name, v);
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
  RegistryLock lock(false);
  KeyMap keys = Load();
  return keys.count(FullKey(hive, key)) != 0;
}

bool Registry::DeleteKey(Hive hive, const std::string& key) {
  std::string full = FullKey(hive, key);
  if (full == HivePrefix(hive)) return false;  // never the whole hive
  return Modify([&](KeyMap& keys) {
    for (auto it = keys.begin(); it != keys.end();) {
      if (Lower(it->first) == Lower(full) || IsUnder(it->first, full)) it = keys.erase(it);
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
    return k->second.erase(name) != 0;
  });
}

std::vector<std::string> Registry::SubKeys(Hive hive, const std::string& key) {
  RegistryLock lock(false);
  KeyMap keys = Load();
  std::string full = FullKey(hive, key);
  std::vector<std::string> out;
  for (const auto& [k, v] : keys) {
    (void)v;
    if (IsUnder(k, full) && k.find('\\', full.size() + 1) == std::string::npos) out.push_back(k.substr(full.size() + 1));
  }
  return out;
}

std::vector<std::string> Registry::ValueNames(Hive hive, const std::string& key) {
  RegistryLock lock(false);
  KeyMap keys = Load();
  std::vector<std::string> out;
  auto k = keys.find(FullKey(hive, key));
  if (k != keys.end())
    for (const auto& [name, v] : k->second) {
      (void)v;
      out.push_back(name);
    }
  return out;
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

}  // namespace platform
