// Inorvcomm: the dual interface of the communication server's one class, as callers see it
// through the vtable (IUnknown, IDispatch, then the 15 methods in this order), and the
// identifiers of the class, interface, type library and application.
#pragma once
#include "platform/com.h"

namespace norv {

// {FB2454F0-B63E-4C3D-9E1A-DC52F1D2ADC1}
inline constexpr CLSID CLSID_norvcomm = {0xFB2454F0, 0xB63E, 0x4C3D, {0x9E, 0x1A, 0xDC, 0x52, 0xF1, 0xD2, 0xAD, 0xC1}};
// {D775C513-D0C3-4910-A022-44A696E9C95E}
inline constexpr IID IID_Inorvcomm = {0xD775C513, 0xD0C3, 0x4910, {0xA0, 0x22, 0x44, 0xA6, 0x96, 0xE9, 0xC9, 0x5E}};
// {C56C0DA6-B36A-4A83-AD5E-FE75AD7B9658}, version 1.0
inline constexpr GUID LIBID_NorvServerLib = {0xC56C0DA6, 0xB36A, 0x4A83, {0xAD, 0x5E, 0xFE, 0x75, 0xAD, 0x7B, 0x96, 0x58}};
// {336D0B57-693C-472C-AE8F-ADD6C712CA06}
inline constexpr GUID APPID_NorvServer = {0x336D0B57, 0x693C, 0x472C, {0xAE, 0x8F, 0xAD, 0xD6, 0xC7, 0x12, 0xCA, 0x06}};

struct Inorvcomm : IDispatch {
  virtual HRESULT SetControl(LONG CtrlID, VARIANT CtrlVal, LONG GroupId) = 0;
  virtual HRESULT GetControl(LONG CtrlID, LONG GroupId, VARIANT* CtrlVal) = 0;
  virtual HRESULT SetOperation(LONG OperID) = 0;
  virtual HRESULT SetOperationVal(LONG OperID, VARIANT OperVal) = 0;
  virtual HRESULT GetSystemInfo(LONG InfoID, LONG Channel, VARIANT* InfoVal) = 0;
  virtual HRESULT GetData(LONG GroupId, LONG ChannelID, VARIANT* DataVal) = 0;
  virtual HRESULT RawWrite(unsigned char* p_pbCmd, LONG p_lCmdLen, LONG* p_plAck) = 0;
  virtual HRESULT RawRead(unsigned char* p_pbData, LONG p_lMaxLen) = 0;
  virtual HRESULT GetLastErrorText(VARIANT* p_ErrorMessage, LONG p_lErrorCode) = 0;
  virtual HRESULT ReadControlTEDS(unsigned char p_byGroup, unsigned char p_byTag, VARIANT* pv) = 0;
  virtual HRESULT DownloadBinaryData(BSTR bstrOutputFilename, VARIANT* pvFileIndices,
                                     VARIANT* pvFileSizes, INT nIndex) = 0;
  virtual HRESULT DownloadDataZModem(BSTR bstrOutputFilename, VARIANT* pvFileIndices,
                                     VARIANT* pvFileSizes, INT nIndex, ULONG dwMask) = 0;
  virtual HRESULT BeginTransaction() = 0;
  virtual HRESULT EndTransaction() = 0;
  virtual HRESULT GetFilenames(LONG nGroupID, LONG nChannelID, VARIANT* pvarDataVal) = 0;
};

// Special identifiers of SetControl / GetControl / SetOperationVal / GetSystemInfo.
enum : LONG {
  kCtlNotifyWindow = 0x40001,
  kCtlClearNotify = 0x40002,
  kCtlMirrorMode = 0x20A06,
  kCtlSystemWord = 0x20009,
  kOpConnect = 0x30001,
  kOpDisconnect = 0x30002,
  kOpRomBlock = 0x30003,
  kOpRemoteFlag = 0x30005,
  kOpConnectWait = 0x30006,
};

// Notify-window messages: "go on?" (0 cancels) and bytes transferred.
constexpr uint32_t kMsgQueryContinue = 0x401;
constexpr uint32_t kMsgProgress = 0x402;

}  // namespace norv
