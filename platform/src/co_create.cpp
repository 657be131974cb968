// CoCreateInstance over the platform registry: CLSID\{...}\InprocServer32 names the library
// that DllRegisterServer wrote; it is loaded (and kept loaded, as the original platform does
// until the process ends) and asked for its class factory.
#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

#include "platform/com.h"
#include "platform/dynload.h"
#include "platform/registry.h"

namespace {
using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

// Held across lookup, load and insert, so two threads asking for one library cannot both load it
// and overwrite each other's entry.
std::mutex g_loadedMutex;
std::unordered_map<std::string, void*>& Loaded() {
  static std::unordered_map<std::string, void*> loaded;
  return loaded;
}
}  // namespace

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t clsctx, const IID& riid, void** ppv) {
  // The out pointer is cleared before any other check, so every later failure leaves the caller
  // with null.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  auto path = platform::Registry::GetString(platform::Hive::ClassesRoot,
                                            "CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  std::string file = platform::ToUtf8(*path);

  void* handle = nullptr;
  {
    std::lock_guard lock(g_loadedMutex);
    auto it = Loaded().find(file);
    if (it != Loaded().end()) {
      handle = it->second;
    } else {
      platform::Library lib;
      if (!lib.Load(file)) return REGDB_E_CLASSNOTREG;
      // Takes the handle out of lib, which is about to go out of scope; from here the map keeps it
      // and nothing in this function closes it.
      handle = lib.Release();
      Loaded()[file] = handle;
    }
  }
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  if (!getClassObject) return REGDB_E_CLASSNOTREG;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A failing code is passed on unchanged, while success without a factory becomes
  // CLASS_E_CLASSNOTAVAILABLE.
  if (FAILED(hr) || !factory) return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
  hr = factory->CreateInstance(outer, riid, ppv);
  // The factory serves this one creation, so its reference is dropped whether or not
  // CreateInstance succeeded.
  factory->Release();
  return hr;
}
