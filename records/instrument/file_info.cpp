#include "records/instrument/file_info.h"

#include "platform/time.h"

std::string CFileInfo::ListName() const {
  size_t n = 0;
  while (n < 16 && listRecord[n]) ++n;
  return std::string(reinterpret_cast<const char*>(listRecord), n);
}

int CFileInfo::TakeModeEnding(std::string& name) {
  if (name.size() < 2 || name[name.size() - 2] != '.') return -1;
  const char end = platform::AsciiToLower(name.back());
  const int kind = end == 's' ? 0 : end == 'r' ? 1 : end == 'f' ? 2 : -1;
  if (kind >= 0) name.resize(name.size() - 2);
  return kind;
}

uint32_t CFileInfo::ListSize() const {
  uint32_t v;
  std::memcpy(&v, listRecord + 16, 4);
  return v;
}

uint32_t CFileInfo::ListTime() const {
  uint32_t v;
  std::memcpy(&v, listRecord + 20, 4);
  return v;
}

CString CFileInfo::FormatSize() const { return platform::Format("%d kB", static_cast<int>(ListSize() / 1024)); }

CString CFileInfo::FormatTime() const {
  // The instrument stamps its files with its own wall clock: the calendar fields as they are,
  // never moved by the computer's zone.
  return platform::FromUtf8(platform::FormatTime(ListTime(), "%d %b %Y %H:%M:%S", true));
}
