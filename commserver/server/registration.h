// Registration of the server in the platform registry: the application id (AppID), the class
// with its ProgIDs and in-process server path, the interface and the type library.
#pragma once
#include <string>

#include "platform/com.h"

namespace norv {

// perUser: under HKEY_CURRENT_USER\Software\Classes instead of HKEY_CLASSES_ROOT.
HRESULT RegisterServer(const std::string& modulePath, bool perUser);
HRESULT UnregisterServer(bool perUser);

// The server's module entry points (the library's exports forward here).
HRESULT ServerGetClassObject(const CLSID& clsid, const IID& iid, void** ppv);
HRESULT ServerCanUnloadNow();
HRESULT ServerInstall(BOOL install, const WCHAR* cmdLine, const std::string& modulePath);

}  // namespace norv
