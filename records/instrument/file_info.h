// One entry of the list of files stored on the instrument, as the download page, the setup
// manager and the file-list dialog show it. Not stored in records.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/archive.h"
#include "platform/text.h"

// The instrument's 28-byte file-list record: the narrow file name at its start, the file size
// at offset 16 and the time stamp from offset 20. When the word at offset 24 is 0 and the entry
// is not the first, the file-list request stores the entry's position there.
constexpr size_t kFileListRecordSize = 28;

class CFileInfo : public CObject {
 public:
  CFileInfo() = default;
  ~CFileInfo() override = default;

  CString name;
  int32_t kind = 0;  // 0, 1 or 2 from the suffix; the list shows kind + 3 for an ".RC0" file
  uint8_t listRecord[kFileListRecordSize] = {};
  bool selected = false;
  bool downloaded = false;
  bool matched = false;
  bool rcFile = false;

  void SetSelected(bool v) { selected = v; }
  bool IsSelected() const { return selected; }
  void SetDownloaded(bool v) { downloaded = v; }
  bool IsDownloaded() const { return downloaded; }
  void SetMatched(bool v) { matched = v; }
  bool IsMatched() const { return matched; }
  void SetRcFile(bool v) { rcFile = v; }
  bool IsRcFile() const { return rcFile; }

  // Fields of the file-list record (read with memcpy: the record is raw instrument bytes).
  void SetListRecord(const uint8_t* bytes) { std::memcpy(listRecord, bytes, kFileListRecordSize); }
  // The narrow name text at the record's start (up to 16 bytes, cut at the first zero).
  std::string ListName() const;
  // Newer firmware ends each name with ".s", ".r" or ".f" (either case) for the mode the file
  // belongs to. Cuts that ending off `name` and returns the mode's kind (0, 1 or 2); a name
  // without one stays as it is and gives -1.
  static int TakeModeEnding(std::string& name);
  uint32_t ListSize() const;
  uint32_t ListTime() const;
  // "%d kB" of size / 1024 and "%d %b %Y %H:%M:%S" of the time stamp (the instrument's wall
  // clock, no zone applied), as the lists show them.
  CString FormatSize() const;
  CString FormatTime() const;
};
