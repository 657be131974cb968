// The platform registry: the keys and values the system keeps in the desktop registry
// (the per-user profile "Software\Trevik\Corvane", registered components under
// HKEY_CLASSES_ROOT), kept in one text file in the configuration folder
// ($XDG_CONFIG_HOME/Trevik/registry.reg). Key and value names compare without case; every
// change is a locked read-modify-write that replaces the file atomically, so a second
// process never loses or half-reads it. HKEY_CLASSES_ROOT is the per-user
// "Software\Classes" of HKEY_CURRENT_USER.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace platform {

enum class Hive { CurrentUser, ClassesRoot, LocalMachine };

enum class RegType : uint32_t { String = 1, Binary = 3, Dword = 4, Qword = 11 };

struct RegValue {
  RegType type = RegType::String;
  std::u16string text;        // String
  std::vector<uint8_t> bytes; // Binary
  uint64_t number = 0;        // Dword, Qword

  static RegValue String(std::u16string_view text) { return {RegType::String, std::u16string(text), {}, 0}; }
  static RegValue Dword(uint32_t n) { return {RegType::Dword, {}, {}, n}; }
};

// Named values of one key, for a write of several at once; an entry without a value is
// deleted.
using RegValueList = std::vector<std::pair<std::string, std::optional<RegValue>>>;

// A key's value by name as the file holds it at the moment of an update (none when absent).
using RegValueLookup = std::function<std::optional<RegValue>(const std::string& name)>;
// Given the key's values as they stand, the values to set (or delete).
using RegValueUpdate = std::function<RegValueList(const RegValueLookup& current)>;

class Registry {
 public:
  // The file; tests point it elsewhere with the environment (XDG_CONFIG_HOME).
  static std::string FilePath();

  // An empty name is the key's default value.
  static bool SetValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value);
  static std::optional<RegValue> GetValue(Hive hive, const std::string& key, const std::string& name);
  // Sets the named values of one key in one write of the file; a name given no value is
  // deleted.
  static bool SetValues(Hive hive, const std::string& key, const RegValueList& values);
  // SetValues with values worked out from what the file holds, under the same lock as the
  // write: what another process wrote a moment before is seen, not written over.
  static bool UpdateValues(Hive hive, const std::string& key, const RegValueUpdate& update);
  static bool SetString(Hive hive, const std::string& key, const std::string& name, std::u16string_view text);
  static std::optional<std::u16string> GetString(Hive hive, const std::string& key, const std::string& name);
  static bool SetDword(Hive hive, const std::string& key, const std::string& name, uint32_t v);
  static std::optional<uint32_t> GetDword(Hive hive, const std::string& key, const std::string& name);
  static bool SetBinary(Hive hive, const std::string& key, const std::string& name, const void* data, size_t n);
  static std::optional<std::vector<uint8_t>> GetBinary(Hive hive, const std::string& key, const std::string& name);

  static bool CreateKey(Hive hive, const std::string& key);
  static bool KeyExists(Hive hive, const std::string& key);
  // Deletes the key with all its sub-keys and values; true when it is gone afterwards.
  static bool DeleteKey(Hive hive, const std::string& key);
  static bool DeleteValue(Hive hive, const std::string& key, const std::string& name);
  static std::vector<std::string> SubKeys(Hive hive, const std::string& key);
  static std::vector<std::string> ValueNames(Hive hive, const std::string& key);

  // Why nothing can be kept in the file, for the user: its folder cannot be made (a file of
  // that name is in the way), or the file is there but cannot be read (a folder, a device, too
  // large). Empty when the file can be read and written.
  static std::string WhyNotKept();
};

// The program's profile: "Software\Trevik\Corvane\<section>" of HKEY_CURRENT_USER.
class Profile {
 public:
  static constexpr const char* kRoot = "Software\\Trevik\\Corvane";
  static int GetInt(const char* section, const char* entry, int defaultValue);
  static bool WriteInt(const char* section, const char* entry, int value);
  static std::u16string GetString(const char* section, const char* entry, std::u16string_view defaultValue);
  static bool WriteString(const char* section, const char* entry, std::u16string_view value);
  static bool GetBinary(const char* section, const char* entry, std::vector<uint8_t>* out);
  static bool WriteBinary(const char* section, const char* entry, const void* data, size_t n);
  // Several entries of one section in one write of the profile (each Write above is a write
  // of the whole file).
  static bool WriteValues(const char* section, const RegValueList& values);
  // Registry::UpdateValues on the section.
  static bool UpdateValues(const char* section, const RegValueUpdate& update);
};

}  // namespace platform
