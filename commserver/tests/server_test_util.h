// Helpers of the server tests: VARIANTs and SAFEARRAYs that clean up after themselves, and a
// notify window that records what the server sends it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commserver/server/inorvcomm.h"
#include "platform/com.h"
#include "platform/dynload.h"
#include "platform/text.h"
#include "platform/window.h"
#include "translator/core/translator_app.h"

namespace servertest {

struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  static VARIANT I4(int32_t n) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = n;
    return x;
  }
  std::string Text() const {
    return v.vt == VT_BSTR && v.bstrVal ? platform::ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)))
                                        : std::string("<no text>");
  }
};

// A VT_BSTR VARIANT that owns its text.
struct Text {
  VARIANT v;
  explicit Text(const std::string& s) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(platform::FromUtf8(s));
  }
  ~Text() { VariantClear(&v); }
};

// A VT_ARRAY VARIANT of `count` elements of type `vt`.
struct Array {
  VARIANT v;
  Array(VARTYPE vt, uint32_t count) {
    VariantInit(&v);
    v.vt = VT_ARRAY | vt;
    v.parray = SafeArrayCreateVector(vt, 0, count);
  }
  Array(std::initializer_list<uint32_t> words) : Array(VT_UI4, static_cast<uint32_t>(words.size())) {
    std::memcpy(v.parray->pvData, words.begin(), 4 * words.size());
  }
  ~Array() { VariantClear(&v); }
  uint8_t* data() { return static_cast<uint8_t*>(v.parray->pvData); }
  std::vector<uint8_t> bytes() const {
    auto* p = static_cast<uint8_t*>(v.parray->pvData);
    return std::vector<uint8_t>(p, p + size_t(v.parray->cbElements) * v.parray->rgsabound[0].cElements);
  }
  uint32_t word(size_t i) const {
    uint32_t w;
    std::memcpy(&w, static_cast<uint8_t*>(v.parray->pvData) + 4 * i, 4);
    return w;
  }
};

// Records every message; answers "go on" until told otherwise.
struct NotifyWindow : WindowTarget {
  struct Msg {
    uint32_t msg;
    uintptr_t w;
    intptr_t l;
  };
  std::mutex mu;
  std::vector<Msg> log;
  int cancelAfterProgress = -1;  // answer 0 to the n-th progress message (from 1)
  std::function<void(intptr_t)> onProgress;  // runs on each progress message
  intptr_t send(uint32_t msg, uintptr_t w, intptr_t l) override {
    if (msg == norv::kMsgProgress && onProgress) onProgress(l);
    std::lock_guard g(mu);
    log.push_back({msg, w, l});
    if (msg == norv::kMsgProgress && cancelAfterProgress > 0) {
      int n = 0;
      for (auto& m : log) n += m.msg == norv::kMsgProgress;
      if (n >= cancelAfterProgress) return 0;
    }
    return 1;
  }
  std::vector<Msg> Progress() {
    std::lock_guard g(mu);
    std::vector<Msg> out;
    for (auto& m : log)
      if (m.msg == norv::kMsgProgress) out.push_back(m);
    return out;
  }
  VARIANT Handle() {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_UI8;
    x.ullVal = reinterpret_cast<uintptr_t>(static_cast<WindowTarget*>(this));
    return x;
  }
};

inline BSTR Bstr(const std::string& s) { return SysAllocString(platform::FromUtf8(s)); }

// A server object from the module loaded in `lib`, made through its class factory as an outside
// caller makes it; null (with the test failed) when that does not work.
inline norv::Inorvcomm* CreateServer(platform::Library& lib) {
  using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
  auto getClassObject = lib.Get<GetClassObjectFn>("DllGetClassObject");
  EXPECT_TRUE(getClassObject);
  if (!getClassObject) return nullptr;
  IClassFactory* factory = nullptr;
  EXPECT_EQ(getClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  if (!factory) return nullptr;
  norv::Inorvcomm* comm = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&comm)), S_OK);
  factory->Release();
  return comm;
}

// The main road of a download: the instrument's file list (count, then 28 bytes per file with
// the name first and the size at 16) must name `names` in order; then every listed file goes
// into the container `out`, one DownloadBinaryData each. Returns the listed sizes.
inline std::vector<uint32_t> ListAndDownload(norv::Inorvcomm* comm, const std::vector<std::string>& names,
                                             const std::string& out) {
  const uint32_t count = static_cast<uint32_t>(names.size());
  Array list(VT_UI1, 8 + 28 * count);
  EXPECT_EQ(comm->GetFilenames(0, 0, &list.v), S_OK);
  EXPECT_EQ(list.word(1), count);
  std::vector<uint32_t> sizes;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = list.data() + 8 + 28 * i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry)), names[i]);
    uint32_t size;
    std::memcpy(&size, entry + 16, 4);
    sizes.push_back(size);
  }
  Array idx(VT_UI4, count), len(VT_UI4, count);
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(idx.data() + 4 * i, &i, 4);
    std::memcpy(len.data() + 4 * i, &sizes[i], 4);
  }
  BSTR name = Bstr(out);
  for (uint32_t i = 0; i < count; ++i)
    EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &len.v, static_cast<int32_t>(i)), S_OK) << i;
  SysFreeString(name);
  return sizes;
}

// The end of the main road: each stored file of the downloaded container translates into a
// Q47 record whose identifier is the one the simulator's file carried.
inline void ExpectTranslatedIdentifiers(const std::string& container, const std::vector<std::string>& identifiers) {
  for (size_t k = 0; k < identifiers.size(); ++k) {
    SCOPED_TRACE(identifiers[k]);
    norv::CNorvTranslatorApp app;
    ASSERT_TRUE(app.dataFile.Open(container));
    norv::ContainerIndex index;
    ASSERT_TRUE(index.Read(app.dataFile, 1));
    ASSERT_EQ(norv::TranslateStoredFile(app, index, static_cast<int>(k) + 1), 1);
    ASSERT_TRUE(app.record);
    EXPECT_EQ(app.record->ModelText(), u"Q47");
    EXPECT_EQ(app.record->headerTexts[CNorvRecord::kTextIdentifier], platform::FromUtf8(identifiers[k]));
  }
}

}  // namespace servertest
