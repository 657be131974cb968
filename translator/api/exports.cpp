// The 19 exports of libNorvTranslator.so, in the order of the export table. Each one guards
// the one translation of the process: a call that arrives while another call is still running
// (from the notify window's handler, or from a second thread) does nothing and gives its
// failure result, and no exception ever leaves the library.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/types.h"
#include "translator/api/norv_translator.h"
#include "translator/api/sections.h"
#include "translator/api/translation.h"
#include "translator/core/binary_container.h"
#include "translator/core/usb_folder.h"

namespace {

using norv::CNorvTranslatorApp;

std::atomic<bool> g_busy{false};

// Holds the translation for the length of one call.
class Exclusive {
 public:
  Exclusive() : owned_(!g_busy.exchange(true)) {}
  ~Exclusive() {
    if (owned_) g_busy.store(false);
  }
  Exclusive(const Exclusive&) = delete;
  Exclusive& operator=(const Exclusive&) = delete;
  explicit operator bool() const { return owned_; }

 private:
  bool owned_;
};

CNorvTranslatorApp& App() { return CNorvTranslatorApp::Instance(); }

std::filesystem::path PathOf(const char* utf8) { return utf8 ? std::filesystem::path(utf8) : std::filesystem::path(); }

template <typename F>
auto Guarded(decltype(std::declval<F>()()) failure, F&& f) -> decltype(f()) {
  Exclusive hold;
  if (!hold) return failure;
  try {
    return f();
  } catch (...) {
    return failure;
  }
}

}  // namespace

CORVANE_EXPORT int StartNorvTranslation(const char* path, int fileNumber) {
  return Guarded(0, [&] {
    CNorvTranslatorApp& app = App();
    try {
      return norv::api::StartTranslation(app, PathOf(path), fileNumber);
    } catch (...) {
      app.DeleteRecord();
      throw;
    }
  });
}

// The stand-in for a stored file that does not exist has a header of zeros.
CORVANE_EXPORT int GetNorvHeader(NorvHeader* out) {
  return Guarded(1, [&] {
    if (out && App().recordIsStandIn) std::memset(out, 0, sizeof *out);
    else if (out && App().record) norv::api::FillHeader(*App().record, reinterpret_cast<uint8_t*>(out));
    return 1;
  });
}

CORVANE_EXPORT int GetNorvHeaderEx(NorvHeaderEx* out) {
  return Guarded(1, [&] {
    if (out && App().recordIsStandIn) std::memset(out, 0, sizeof *out);
    else if (out && App().record) norv::api::FillHeaderEx(*App().record, reinterpret_cast<uint8_t*>(out));
    return 1;
  });
}

CORVANE_EXPORT int GetNextNorvRecord(void* section, unsigned sectionNumber) {
  return Guarded(0, [&] { return norv::api::NextSection(App(), static_cast<uint8_t*>(section), sectionNumber, true); });
}

CORVANE_EXPORT int GetNextNorvRecordEx(void* section, unsigned sectionNumber) {
  return Guarded(0, [&] { return norv::api::NextSection(App(), static_cast<uint8_t*>(section), sectionNumber, false); });
}

CORVANE_EXPORT void EndNorvTranslation(void) {
  Guarded(0, [&] {
    norv::api::EndTranslation(App());
    return 0;
  });
}

CORVANE_EXPORT void GetBulkCounts(unsigned counts[6]) {
  Guarded(0, [&] {
    if (counts) norv::api::BulkCounts(App(), counts);
    return 0;
  });
}

CORVANE_EXPORT void GetBulkCountsEx(unsigned counts[6]) { GetBulkCounts(counts); }

CORVANE_EXPORT int GetBulkData(void* request) {
  return Guarded(0, [&] { return norv::api::BulkData(App(), static_cast<const uint8_t*>(request), true); });
}

CORVANE_EXPORT int GetBulkDataEx(void* request) {
  return Guarded(0, [&] { return norv::api::BulkData(App(), static_cast<const uint8_t*>(request), false); });
}

CORVANE_EXPORT int GetHVFileType(const char* path, unsigned* version) {
  try {
    return norv::GetHVFileType(PathOf(path), version);
  } catch (...) {
    return norv::kNorvFileUnknown;
  }
}

namespace {
int ConvertFolders(const char** folders, int count, const char* outPath, int* error) {
  try {
    if (!folders || count < 1 || !outPath) return 0;
    std::vector<std::filesystem::path> list;
    for (int i = 0; i < count; ++i)
      if (folders[i]) list.push_back(PathOf(folders[i]));
    return norv::ConvertUsbFoldersToContainer(list, PathOf(outPath), App().Notify(), error);
  } catch (...) {
    return 0;
  }
}
}  // namespace

CORVANE_EXPORT int ConvertUsbFileToBinFile(const char** folders, int count, const char* outPath) {
  // A failure leaves the system's reason in errno, as a failed system call does: the caller can
  // name it without another export. Set last, once everything of the call is gone.
  int error = 0;
  const int result = ConvertFolders(folders, count, outPath, &error);
  if (!result) errno = error;
  return result;
}

CORVANE_EXPORT void SetNotifyWnd(NorvWindow window, uint32_t message) {
  // Two plain fields: safe even from inside a notification, so a closing window can leave.
  App().notifyWindow = window;
  App().notifyMessage = message;
}

CORVANE_EXPORT int GetTotalRecords(const char* path) {
  try {
    return norv::api::TotalRecords(PathOf(path));
  } catch (...) {
    return 0;
  }
}

CORVANE_EXPORT int GetBinaryValue(int id, unsigned char* buf, int bufLen, unsigned index) {
  return Guarded(0, [&] { return norv::api::BinaryValue(App(), id, buf, bufLen, index); });
}

CORVANE_EXPORT int GetStringValue(int id, char16_t* buf, int bufLen) {
  return Guarded(0, [&] {
    if (App().record) norv::api::HeaderText(*App().record, id, buf, bufLen);
    return 0;
  });
}

CORVANE_EXPORT int GetIntValue(int id, int* out) {
  return Guarded(0, [&] { return norv::api::IntValue(App(), id, out); });
}

CORVANE_EXPORT int GetFloatValue(void) { return 0; }

CORVANE_EXPORT unsigned GetInstrumentMode(void) {
  // What is left of a stored file that failed to parse was measured in no known mode.
  return Guarded(0xFFFFFFFFu, [&] {
    return App().record && !App().recordParseFailed ? unsigned(App().record->recordType) : 0xFFFFFFFFu;
  });
}
