// One instrument request as the facade hands it to its worker: the access kind, the code and
// index, the value in or out, and for file transfers the file indices, sizes and output name.
// RunCommRequest makes the server calls that a request stands for; it runs on the worker.
#pragma once
#include <cstdint>

#include "commserver/server/inorvcomm.h"
#include "platform/com.h"
#include "platform/text.h"

namespace comm {

enum CommRequestKind : int32_t {
  REQ_GET_CONTROL = 1,
  REQ_SET_CONTROL = 2,
  REQ_OPERATION = 3,
  REQ_GET_SYSTEM_INFO = 4,
  REQ_GET_DATA = 5,
  REQ_DOWNLOAD_BINARY = 6,
  REQ_DOWNLOAD_ZMODEM = 7,
  REQ_BEGIN_TRANSACTION = 8,
  REQ_END_TRANSACTION = 9,
  REQ_GET_FILENAMES = 10,
};

// Results of the facade itself (besides the server's own HRESULTs).
// A request refused because another one of the facade is in flight on this thread, or a
// download holds the facade: no server call was made; callers skip and try again later.
constexpr HRESULT kCommBusy = static_cast<HRESULT>(0x800700AAu);
// No worker thread could be started.
constexpr HRESULT kCommNoWorker = static_cast<HRESULT>(0x80035011u);
// The server did not answer within the request's deadline; its worker was left to end alone.
constexpr HRESULT kCommDeadline = static_cast<HRESULT>(0x800705B4u);
// The user cancelled an open or a drop that then was left to end alone.
constexpr HRESULT kCommUserCancelled = static_cast<HRESULT>(0x800704C7u);
// The instrument answered with an error (the link is fine).
constexpr HRESULT kCommInstrumentError = static_cast<HRESULT>(0x80035015u);
constexpr HRESULT kCommRemoteExists = static_cast<HRESULT>(0x8003500Bu);
constexpr HRESULT kCommCancelledOnInstrument = static_cast<HRESULT>(0x80035019u);
// A file's transfer failed (E_FAILEDDOWNLOAD).
constexpr HRESULT kCommTransferFailed = static_cast<HRESULT>(0x8003500Eu);

// Operation and information codes the facade treats specially.
constexpr int32_t kOpOpen = 0x30001;
constexpr int32_t kOpOpenWait = 0x30006;
constexpr int32_t kOpDrop = 0x30002;
constexpr int32_t kOpRemoteFlag = 0x30005;
constexpr int32_t kCtlProgressWindow = 0x40001;
constexpr int32_t kCtlClearProgressWindow = 0x40002;
constexpr int32_t kInfoLinkType = 0x20011;

// Wait-window and progress messages.
constexpr uint32_t WM_QUERY_CANCEL = 0x401;
constexpr uint32_t WM_SET_PROGRESS_POS = 0x402;

// Packs four characters big-endian: 'LK01' -> 0x4C4B3031.
constexpr int32_t Tag(const char (&t)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                              (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3])));
}

// The block a worker runs. It owns copies of everything it touches (the value, the download
// arrays), so a worker that is left behind past its deadline never writes into the caller.
struct CommRequest {
  norv::Inorvcomm* comm = nullptr;
  bool connected = false;
  CommRequestKind kind = REQ_GET_CONTROL;
  int32_t code = 0;
  int32_t index = 0;
  int32_t fileIndex = 0;
  uint32_t mask = 0;
  VARIANT value{};
  VARIANT sizes{};
  CString fileName;
  // After a failed download: why its file on this computer could not be written (the system's
  // words, e.g. "No space left on device"); empty when the failure was not the file's.
  CString fileFailure;
};

// True for the operation codes that kind 3 passes to the server; `withValue` tells which call.
bool IsPassedOperation(int32_t code, bool* withValue);
// The channel handed to GetSystemInfo for an information code and the request's index.
int32_t SystemInfoChannel(int32_t infoId, int32_t index);
// Makes the server calls of one request. `called` tells whether the server was reached at all
// (a request the facade refuses by itself never costs the link).
HRESULT RunCommRequest(CommRequest& r, bool* called);

}  // namespace comm
