// What the translation manager does with libNorvTranslator.so, without any window: the
// container's size table, one record through the library's walk, the names of records that
// failed, the family of a model and the conversion of USB download folders. The caller gives
// the window that receives the library's progress (any WindowTarget; null for none).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"
#include "platform/window.h"

class CNorvRecord;
struct NorvHeaderEx;

namespace translate {

constexpr uint32_t WM_TRANSLATE_NOTIFY = 0x83FF;
// The text of a failed record whose identifier is not a plain file name.
constexpr int IDS_NOT_AVAILABLE = 485;

// The container's size table: false for a file that is not a container or whose count cannot
// be read, is below 1 or gives a table longer than the file (as the library refuses it);
// reading stops at the first short read.
bool ReadRecordTable(const CString& path, std::vector<uint32_t>& sizes);
// The same over an open stream whose container version is known (version 1: behind a 12-byte
// header; 0: from byte 0).
bool ReadRecordTable(platform::ByteStream& file, unsigned version, std::vector<uint32_t>& sizes);

// Record `number` (from 1) of the container into `record`. False when the library could not
// load it (`record`'s identifier text then names it for the user: the header's identifier, or
// "N/A"), or when the walk was stopped before its end (`stopped` says so).
bool TranslateRecord(const CString& path, int number, CNorvRecord& record,
                     const std::function<bool()>& stopped = {});

// The name of a record that failed: the header's UTF-16 identifier when its narrow form is
// letters, digits, "_" and "." only and the identifier is not empty; otherwise "N/A".
CString FailedRecordName(const NorvHeaderEx& header);

// "Vyx SE" 2, beginning with "Vyx" 1, beginning with "Q47" 3, else 0.
int32_t FamilyOfModel(const CString& model);

// A recording of the record lacks its audio (it arrived without samples, or they could not
// be kept).
bool HasRecordingErrors(const CNorvRecord& record);

// The library's progress and "go on?" messages go to `window` until the guard goes.
class NotifyWindowScope {
 public:
  explicit NotifyWindowScope(HWND window);
  ~NotifyWindowScope();
  NotifyWindowScope(const NotifyWindowScope&) = delete;
  NotifyWindowScope& operator=(const NotifyWindowScope&) = delete;
};

// The listed USB download files (folders) into one container at outFile; false when none is
// given or the library failed (also when the notify window stopped it). `error` (when given)
// gets the system's error number when the container could not be created or written, else 0.
bool ConvertUsbFiles(const std::vector<CString>& files, const CString& outFile, int* error = nullptr);

}  // namespace translate
