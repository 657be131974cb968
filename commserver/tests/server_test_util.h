// Helpers of the server tests: VARIANTs and SAFEARRAYs that clean up after themselves, and a
// notify window that records what the server sends it.
#pragma once
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commserver/server/inorvcomm.h"
#include "platform/com.h"
#include "platform/text.h"
#include "platform/window.h"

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

}  // namespace servertest
