// Cnorvcomm: one connection to one instrument behind the Inorvcomm interface. It owns at most
// one link, remembers what it learned of the instrument (identity, firmware, a mirror of the
// three setting blocks) and turns each interface call into requests of the instrument's
// command protocol. Apartment-threaded: the caller runs one request at a time.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commserver/link/base_comm.h"
#include "commserver/server/control_tags.h"
#include "commserver/server/inorvcomm.h"
#include "platform/file.h"
#include "platform/window.h"

namespace norv {

class CInternetComm;

enum enumConnectMode : int32_t {
  CONNECT_NONE = 0,
  CONNECT_USB = 1,
  CONNECT_RS232 = 2,
  CONNECT_MODEM = 3,
  CONNECT_TCPIP = 4,
  CONNECT_TAPI = 5,
  CONNECT_IPSBC = 6,
};

// The thread's last error (the per-thread value callers read after a failure).
void SetThreadLastError(uint32_t code);
uint32_t GetThreadLastError();

class Cnorvcomm final : public Inorvcomm {
 public:
  Cnorvcomm();
  ~Cnorvcomm();
  Cnorvcomm(const Cnorvcomm&) = delete;
  Cnorvcomm& operator=(const Cnorvcomm&) = delete;

  // IUnknown
  HRESULT QueryInterface(const IID& riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IDispatch
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(const IID& riid, char16_t** names, UINT cNames, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, const IID& riid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;
  // Inorvcomm
  HRESULT SetControl(LONG CtrlID, VARIANT CtrlVal, LONG GroupId) override;
  HRESULT GetControl(LONG CtrlID, LONG GroupId, VARIANT* CtrlVal) override;
  HRESULT SetOperation(LONG OperID) override;
  HRESULT SetOperationVal(LONG OperID, VARIANT OperVal) override;
  HRESULT GetSystemInfo(LONG InfoID, LONG Channel, VARIANT* InfoVal) override;
  HRESULT GetData(LONG GroupId, LONG ChannelID, VARIANT* DataVal) override;
  HRESULT RawWrite(unsigned char* p_pbCmd, LONG p_lCmdLen, LONG* p_plAck) override;
  HRESULT RawRead(unsigned char* p_pbData, LONG p_lMaxLen) override;
  HRESULT GetLastErrorText(VARIANT* p_ErrorMessage, LONG p_lErrorCode) override;
  HRESULT ReadControlTEDS(unsigned char p_byGroup, unsigned char p_byTag, VARIANT* pv) override;
  HRESULT DownloadBinaryData(BSTR bstrOutputFilename, VARIANT* pvFileIndices, VARIANT* pvFileSizes,
                             INT nIndex) override;
  HRESULT DownloadDataZModem(BSTR bstrOutputFilename, VARIANT* pvFileIndices, VARIANT* pvFileSizes,
                             INT nIndex, ULONG dwMask) override;
  HRESULT BeginTransaction() override;
  HRESULT EndTransaction() override;
  HRESULT GetFilenames(LONG nGroupID, LONG nChannelID, VARIANT* pvarDataVal) override;

  // Objects alive in the process (the module may unload when none is).
  static long LiveObjects();

 private:
  // ---- command exchange ----
  // The open network link, or null on any other kind of link.
  CInternetComm* Net() const;
  // A request and its reply through the network link's exchange (command 18): the reply body
  // from its start, at most `size` bytes; the copied count, or -1.
  int NetExchange(const uint8_t* request, int length, void* reply, int size);
  bool ExchangeCommand(const uint8_t* request, int length, int32_t* status);
  bool ExchangeShort(uint8_t code, uint8_t p1, uint8_t p2, int32_t* status);
  bool WriteShort(uint8_t code, uint8_t p1, uint8_t p2);  // RawWrite with a zero acknowledgement
  int ReadControlRaw(uint32_t tag, int group, int selector, uint8_t* buffer, int size);
  int ReadReply(uint8_t* buffer, int size, bool raw);
  HRESULT ReadRawReply(unsigned char* data, LONG maxLen);  // RawRead after its argument checks
  bool ReadLinkBytes(void* buffer, int length, int timeoutMs, int* got);
  bool WriteControlThreePhase(uint32_t tag, int selector, int32_t value, int32_t* status);
  bool IsRomMode();
  bool IsCancelled();
  bool WaitForReady(int seconds);
  // Short request `code` (0, 0) and its reply from the body's start into `reply`: the count
  // of reply bytes there, or -1.
  int IdentityReply(uint8_t code, uint8_t* reply, int size);
  HRESULT ReadFirmwareVersion();
  HRESULT ReadSystemBlock();
  bool EnsureIdentity();
  HRESULT ResultOfStatus(bool ok, int32_t status) const;
  void StoreError(int32_t code);
  int ReplyTimeout() const;
  bool IsSerialMode() const;
  HRESULT Operation(LONG OperID);
  HRESULT OperationWithValue(LONG OperID, const VARIANT& value);
  HRESULT WriteRomBlock(const VARIANT& value);
  HRESULT WriteSystemBlock(int32_t value);
  HRESULT NetworkOperation(LONG OperID, const VARIANT& value);

  // ---- controls and mirror ----
  HRESULT WriteControl(uint32_t tag, const VARIANT& value, int group);
  HRESULT ReadControl(uint32_t tag, int group, VARIANT* value);
  void ReloadMirror();
  bool AnswerFromMirror(uint32_t tag, int group, VARIANT* value);
  std::vector<uint8_t>& MirrorBlock(int block);

  // ---- system information and data groups ----
  HRESULT SystemInfoRequest(LONG InfoID, LONG Channel, VARIANT* InfoVal);
  bool ReadArrayReply(VARIANT* value);
  HRESULT BlockTransferIntoArray(int channel, int blockLength, bool check, VARIANT* value);
  bool ReadStartReply();

  // ---- connection ----
  HRESULT Connect(LONG OperID, const VARIANT& value);
  bool ParseConnectionString(const std::string& text);
  void DropLink();
  void ResetMembers();
  bool ReadStatusWords();
  HRESULT FailUnanswered();

  // ---- downloads ----
  bool SelectInstrumentFile(int32_t index);
  bool DownloadFileBlocks(platform::File& out, int32_t fileIndex, uint32_t size);
  bool DownloadOverNetwork(platform::File& out, int32_t fileIndex, uint32_t size, int blockLength);
  bool PrepareZModem(uint32_t* mask, int32_t* count);
  void BlockParameters(int* blockLength, bool* check) const;
  bool SendProgress(uintptr_t wParam, intptr_t lParam);
  // A write to the download's files failed with the system's error `code`: kept for
  // GetLastErrorText, so that a full disk is not taken for a broken link.
  void NoteFileFailure(int code);
  void ForgetFileFailure();

  std::atomic<ULONG> refs_{1};

  // Members, in the order of the object's data.
  HWND notify_ = nullptr;
  std::unique_ptr<CBaseComm> link_;
  int32_t mode_ = CONNECT_NONE;
  bool connected_ = false;
  bool identityKnown_ = false;
  bool firmwareRead_ = false;
  bool systemBlockRead_ = false;
  bool waitAfterConnect_ = true;
  bool mirrorMode_ = true;
  bool mirrorStale_ = true;
  bool purgeBeforeWrite_ = true;
  float firmwareVersion_ = 0.f;
  int32_t usbDevice_ = 0;
  int32_t waitTimeout_ = 300;
  int32_t lastReplySize_ = 0;
  int32_t lastError_ = 0;
  // Why the last connect failed, as the link told it (with kErrConnectFailed).
  std::u16string connectFailure_;
  // Why the last download's file could not be written, in the system's words (with
  // kErrFileFailed); empty when its failure was not the file's.
  std::u16string fileFailure_;
  int32_t lastReadStatus_ = 0;
  bool statusReceived_ = false;  // the last exchange got as far as the instrument's status
  // Since the connect began, a reply came that no request can have (a length out of range, a
  // length word or body that did not arrive whole): the peer is not an instrument in step.
  bool unanswered_ = false;
  std::string modelName_, serialNumber_, infoText_;
  std::string firmwareText_, secondVersionText_;
  std::vector<uint8_t> systemBlock_;
  std::vector<uint8_t> settings_, preferences_, third_;
  std::array<uint32_t, 16> statusWords_{};

};

// The class object the module hands out for CLSID_norvcomm.
IClassFactory* NorvcommClassFactory();
// Server locks taken with IClassFactory::LockServer.
long ServerLocks();

}  // namespace norv
