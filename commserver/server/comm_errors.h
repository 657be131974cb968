// The HRESULTs that Inorvcomm answers besides S_OK, E_FAIL and E_INVALIDARG.
#pragma once
#include "platform/com.h"

namespace norv {

constexpr HRESULT kCommCancelled = static_cast<HRESULT>(0x8003500Au);     // reply length -996
constexpr HRESULT kCommLinkRefused = static_cast<HRESULT>(0x8003500Bu);   // link kind not allowed
constexpr HRESULT kCommCreateFile = static_cast<HRESULT>(0x8003500Cu);    // container not created
constexpr HRESULT kCommOpenFile = static_cast<HRESULT>(0x8003500Du);      // container not opened
constexpr HRESULT kCommTransfer = static_cast<HRESULT>(0x8003500Eu);      // transfer failed
constexpr HRESULT kCommSelectFile = static_cast<HRESULT>(0x8003500Fu);    // file not selectable
constexpr HRESULT kCommBadArrays = static_cast<HRESULT>(0x80035010u);     // arrays unreadable
constexpr HRESULT kCommIndexRange = static_cast<HRESULT>(0x80035012u);    // index / firmware
constexpr HRESULT kCommNotArray = static_cast<HRESULT>(0x80035013u);      // argument not an array
constexpr HRESULT kCommArgument = static_cast<HRESULT>(0x80035014u);      // missing / wrong link
constexpr HRESULT kCommStatus = static_cast<HRESULT>(0x80035015u);        // instrument said no
constexpr HRESULT kCommNoFolder = static_cast<HRESULT>(0x80035016u);      // output folder missing
constexpr HRESULT kCommSendFailed = static_cast<HRESULT>(0x80035017u);    // request not sent
constexpr HRESULT kCommRomMode = static_cast<HRESULT>(0x8003501Au);       // boot loader running

// Instrument status codes.
constexpr uint32_t kInstrCrcError = 0xFFFF0001u;
constexpr uint32_t kInstrInvalidRequest = 0xFFFF0002u;
constexpr uint32_t kInstrDataModified = 0xFFFF0003u;
constexpr uint32_t kInstrBusy = 0xFFFF0010u;
constexpr uint32_t kInstrRebooted = 0xFFFF0011u;

// Reply length word of a transfer the user cancelled on the instrument.
constexpr int32_t kReplyCancelled = -996;
// Last error while not connected.
constexpr int32_t kErrNotConnected = -2;
// Last error after a connect that failed; its text is the link's reason.
constexpr uint32_t kErrConnectFailed = 0xE0100101u;
// Last error when a request could not be built.
constexpr uint32_t kErrOutOfMemory = 0xE0100100u;
// Last error after a download whose file on this computer could not be written (a full disk);
// its text is the system's reason.
constexpr uint32_t kErrFileFailed = 0xE0100102u;

}  // namespace norv
