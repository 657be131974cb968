// The class object of norvcomm: creates Cnorvcomm objects (no aggregation) and counts server
// locks for the unload test.
#include <atomic>
#include <new>

#include "commserver/server/norvcomm.h"

namespace norv {
namespace {

std::atomic<long> g_locks{0};

class NorvcommFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The class object lives as long as the module; its references keep the module locked.
  ULONG AddRef() override { return static_cast<ULONG>(++g_locks); }
  ULONG Release() override { return static_cast<ULONG>(--g_locks); }
  HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new (std::nothrow) Cnorvcomm();
    if (!obj) return E_OUTOFMEMORY;
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();  // the query's reference is the caller's
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) ++g_locks;
    else --g_locks;
    return S_OK;
  }
};

}  // namespace

IClassFactory* NorvcommClassFactory() {
  static NorvcommFactory factory;
  return &factory;
}

long ServerLocks() { return g_locks.load(); }

}  // namespace norv
