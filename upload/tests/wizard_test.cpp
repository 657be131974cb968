// The wizard against a stand-in for the server's interface: what reaches the instrument and
// what the user reads when the image cannot be matched to the instrument.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/uihook.h"
#include "upload/core/firmware_image.h"
#include "upload/core/wizard.h"

namespace {

// An instrument that answers its ROM-mode and firmware reads but not its model read (its
// identity block could not be read), and records every operation it is sent. Operations
// succeed, so a wizard that goes on programs it to the end.
class NoModelComm final : public norv::Inorvcomm {
 public:
  std::vector<LONG> operations;
  bool rom = false;

  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, char16_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT SetControl(LONG, VARIANT, LONG) override { return E_FAIL; }
  HRESULT GetControl(LONG, LONG, VARIANT*) override { return E_FAIL; }
  HRESULT SetOperation(LONG op) override {
    operations.push_back(op);
    if (op == upload::kOpEnterRomMode) rom = true;
    if (op == upload::kOpFinishRom) rom = false;
    return S_OK;
  }
  HRESULT SetOperationVal(LONG op, VARIANT) override {
    operations.push_back(op);
    return S_OK;
  }
  HRESULT GetSystemInfo(LONG id, LONG, VARIANT* v) override {
    if (id == upload::kInfoRomMode) {
      v->vt = VT_UI4;
      v->ulVal = rom ? 1 : 0;
      return S_OK;
    }
    if (id == upload::kInfoFirmwareText) {
      v->vt = VT_BSTR;
      v->bstrVal = SysAllocString(u"2.299");
      return S_OK;
    }
    if (id == upload::kInfoStatusWords && v->vt == (VT_ARRAY | VT_UI4) && v->parray) {
      void* data = nullptr;
      if (FAILED(SafeArrayAccessData(v->parray, &data))) return E_FAIL;
      auto* w = static_cast<uint32_t*>(data);
      w[0] = 0, w[1] = 0x80000, w[2] = 0x80;  // ready
      SafeArrayUnaccessData(v->parray);
      return S_OK;
    }
    return E_FAIL;  // the model (0x20001) among them
  }
  HRESULT GetData(LONG, LONG, VARIANT*) override { return E_FAIL; }
  HRESULT RawWrite(unsigned char*, LONG, LONG*) override { return E_FAIL; }
  HRESULT RawRead(unsigned char*, LONG) override { return E_FAIL; }
  HRESULT GetLastErrorText(VARIANT*, LONG) override { return E_FAIL; }
  HRESULT ReadControlTEDS(unsigned char, unsigned char, VARIANT*) override { return E_FAIL; }
  HRESULT DownloadBinaryData(BSTR, VARIANT*, VARIANT*, INT) override { return E_FAIL; }
  HRESULT DownloadDataZModem(BSTR, VARIANT*, VARIANT*, INT, ULONG) override { return E_FAIL; }
  HRESULT BeginTransaction() override { return S_OK; }
  HRESULT EndTransaction() override { return S_OK; }
  HRESULT GetFilenames(LONG, LONG, VARIANT*) override { return E_FAIL; }
};

// The user: chooses `file`, reads every message and answers Yes to the question.
class User final : public platform::UiHook {
 public:
  explicit User(std::string file) : file_(std::move(file)) { platform::SetUiHook(this); }
  ~User() override { platform::SetUiHook(nullptr); }
  std::vector<std::string> read;

  int MessageBox(std::u16string_view text, std::u16string_view, unsigned type) override {
    read.push_back(platform::ToUtf8(text));
    return (type & 0xF) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
  }
  std::unique_ptr<platform::ProgressUi> CreateProgress(std::u16string_view) override { return nullptr; }
  std::u16string ChooseOpenFile(std::u16string_view, std::u16string_view) override {
    return platform::FromUtf8(file_);
  }

 private:
  std::string file_;
};

// Over either link, an instrument that is not in ROM mode but whose model cannot be read may
// be of any family: the image cannot be matched to it, so it is refused before the instrument
// is switched to its boot loader or sent anything.
TEST(UpgradeWizard, RefusesAnImageWhenTheInstrumentsModelIsUnknown) {
  const std::vector<uint8_t> program(3000, 0x5A);
  const std::vector<uint8_t> image = upload::MakeImage("Vyx", 2, 3, 5, program);
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "wizard-test-vyx.nvfw";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  for (int link : {upload::kLinkUsb, upload::kLinkNetwork}) {
    NoModelComm comm;
    User user(path.string());
    EXPECT_EQ(upload::RunWizard(&comm, link), -1) << "link " << link;
    EXPECT_TRUE(comm.operations.empty()) << "link " << link << ": " << comm.operations.size() << " operations";
    ASSERT_EQ(user.read.size(), 1u) << "link " << link;
    EXPECT_NE(user.read[0].find("model"), std::string::npos) << user.read[0];
    EXPECT_NE(user.read[0].find("The instrument was not changed."), std::string::npos) << user.read[0];
  }
  std::filesystem::remove(path);
}

}  // namespace
