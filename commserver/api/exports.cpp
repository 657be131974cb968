// The exports of libNorvServer.so, in their order: DllCanUnloadNow, DllGetClassObject,
// DllInstall, DllRegisterServer, DllUnregisterServer. Everything else stays hidden.
#include <dlfcn.h>

#include <string>

#include "commserver/server/registration.h"
#include "platform/types.h"

namespace {

// The full path of this library, for InprocServer32.
std::string ModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname) return info.dli_fname;
  return {};
}

}  // namespace

CORVANE_EXPORT HRESULT DllCanUnloadNow() { return norv::ServerCanUnloadNow(); }

CORVANE_EXPORT HRESULT DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
  return norv::ServerGetClassObject(rclsid, riid, ppv);
}

CORVANE_EXPORT HRESULT DllInstall(BOOL bInstall, const WCHAR* cmdLine) {
  return norv::ServerInstall(bInstall, cmdLine, ModulePath());
}

CORVANE_EXPORT HRESULT DllRegisterServer() { return norv::RegisterServer(ModulePath(), false); }

CORVANE_EXPORT HRESULT DllUnregisterServer() { return norv::UnregisterServer(false); }
