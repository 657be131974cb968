// USB download folders: an instrument connected as a storage device leaves each measurement
// as a folder of files ("OverAll", "SLog", ...). The conversion turns folders into one binary
// container, one stored file per folder, so the same block parser reads both kinds of
// download.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "translator/core/notify.h"

namespace norv {

// Every USB data file starts with a 32-byte header that the container does not carry.
constexpr uint32_t kUsbFileHeaderBytes = 32;
// Header word at offset 16 that marks a chunked ("EXTH") file; its chunk-area length is at 24.
constexpr uint32_t kExthMarker = 0x45585448;
constexpr uint32_t kUsbCopyBlock = 0x10000;

// A directory holding files named "Overall" and "Slog" (names compared without case).
bool IsUsbDownloadFolder(const std::filesystem::path& path);

// The file name that a data kind of a measurement folder uses; empty for unknown kinds.
const char* UsbKindName(int kind);

struct UsbFileEntry {
  uint32_t reserved = 0;
  std::filesystem::path path;
  int64_t bytes = 0;  // file size less its 32-byte header
};

struct UsbFolderListing {
  std::vector<UsbFileEntry> files;  // in collection order
  int64_t total = 0;                // sum of the entries' byte counts
  int32_t soundRecordingCount = 0;  // the number that ended the SRec<n> walk, less one
};

// Collects a folder's data files in the order they go into the container: OverAll, SLog,
// VMsg, THist, Excd, Meas, ExcdTH, SRec, then SRec/SRec1, SRec/SRec2, ...
UsbFolderListing ListUsbFiles(const std::filesystem::path& folder);
int64_t UsbFolderSize(const std::filesystem::path& folder);

// Searches forward from the current position, 4 bytes at a time, for a 20-byte chunk header
// of the given type whose length is nonzero and within the file. On a find the file stands
// just behind that header. The file is read in large windows; after each window goOn (when
// given) hears the bytes passed so far and may stop the search (which then finds nothing).
bool FindChunkOfType(platform::ByteStream& f, int32_t type,
                     const std::function<bool(uint64_t scanned)>& goOn = {});

// Converts the folders into a header-form container at `out` (written under a temporary
// name and renamed when complete). 1 when the container was written and at least one folder
// held data; 0 when no folder is given, the output cannot be created, no folder held data or
// the notify window cancelled. A folder with a data file that opens but cannot be read to its
// end keeps nothing (its size entry is 0, like a folder without data); the others go on.
// `error` (when given) gets the system's error number when the
// output could not be created or written (a full disk, a folder that takes no files), else 0.
int ConvertUsbFoldersToContainer(const std::vector<std::filesystem::path>& folders,
                                 const std::filesystem::path& out, const NotifyTarget& notify,
                                 int* error = nullptr);

}  // namespace norv
