// The remembered phone numbers and wake-up addresses of the connect dialogs: 8-bit text
// (Windows-1252), one entry a line ending CR LF, the entry used last first. Widget-free.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace comm {

inline constexpr size_t kPhoneEntryLimit = 30;
inline constexpr size_t kAddressEntryLimit = 62;
// A list holds at most this many entries, the ones used last: a user types a handful, so a
// longer file is not one the dialogs wrote, and its oldest entries are dropped rather than
// filling the combo box (and the next write) without bound.
inline constexpr size_t kConnectListMaxEntries = 500;

// Whole lines; an entry over the limit is skipped rather than split into bogus entries, and
// empty lines are dropped. At most kConnectListMaxEntries, from the file's start (the entries
// used last). A file that cannot be read is an empty list.
std::vector<std::u16string> ReadConnectList(const std::filesystem::path& file, size_t limit);
// first, then every entry that differs from it (with case), kConnectListMaxEntries in all,
// through a temporary file and a rename; false leaves the old file as it was.
bool WriteConnectList(const std::filesystem::path& file, const std::u16string& first,
                      const std::vector<std::u16string>& entries);
// The list file in the common data folder; an empty stored name counts as the default.
std::filesystem::path ConnectListPath(const std::u16string& storedName, const char16_t* defaultName);

}  // namespace comm
