// A minimal in-process server for the CoCreateInstance tests.
#include <atomic>

#include "platform/com.h"

namespace {
const CLSID kClsid = {0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};

struct Thing final : IUnknown {
  std::atomic<ULONG> refs{1};
  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG r = --refs;
    // r is a local copy because refs is gone once the object has deleted itself.
    if (r == 0) delete this;
    return r;
  }
};

struct Factory : IClassFactory {
  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object, so its counts are fixed numbers and no Release destroys it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    Thing* t = new Thing;
    HRESULT hr = t->QueryInterface(riid, ppv);
    // Drops the reference that new Thing started with. After a successful query the count goes 1,
    // 2, 1 and the caller holds the only reference; after E_NOINTERFACE it goes 1, 0 and the Thing
    // is deleted here.
    t->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;
}  // namespace

CORVANE_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** ppv) {
  if (!(clsid == kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}
