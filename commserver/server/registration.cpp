/*
 * Writes and removes the registry entries through which COM finds this in-process server, and
 * answers the module's entry points for class objects, unloading and installation. Registering and
 * unregistering build their key paths through the same helper, so both need the same perUser
 * choice to reach the same entries. ServerInstall takes that choice from its command line and
 * rolls back a registration that failed.
 */
#include "commserver/server/registration.h"

#include "commserver/server/inorvcomm.h"
#include "commserver/server/norvcomm.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace norv {
namespace {

using platform::Hive;
using platform::Registry;

constexpr const char16_t* kClassName = u"norvcomm Class";
constexpr const char* kProgId = "norvserver.norvcomm.1";
constexpr const char* kIndependentProgId = "norvserver.norvcomm";

// One relative key serves both scopes: "AppID" becomes Software\Classes\AppID for a single user
// and stays "AppID" under the classes root.
struct Root {
  Hive hive;
  std::string prefix;
  std::string Key(const std::string& k) const { return prefix + k; }
};
Root RootFor(bool perUser) {
  return perUser ? Root{Hive::CurrentUser, "Software\\Classes\\"} : Root{Hive::ClassesRoot, ""};
}

std::u16string U(const std::string& s) { return platform::FromUtf8(s); }

}  // namespace

HRESULT RegisterServer(const std::string& modulePath, bool perUser) {
  const Root r = RootFor(perUser);
  const std::string appId = GuidToString(APPID_NorvServer);
  const std::string clsid = GuidToString(CLSID_norvcomm);
  const std::string libId = GuidToString(LIBID_NorvServerLib);
  const std::string iid = GuidToString(IID_Inorvcomm);
  const std::string cls = r.Key("CLSID\\" + clsid);
  bool ok = true;
  // Application id.
  ok &= Registry::SetString(r.hive, r.Key("AppID\\" + appId), "", u"norvserver");
  ok &= Registry::SetString(r.hive, r.Key("AppID\\norvserver.DLL"), "AppID", U(appId));
  // The &= operator does not short-circuit, so a failed write does not stop the ones after it.
  // This is the one early exit, taken before any class key is touched.
  if (!ok) return SELFREG_E_CLASS;
  // ProgIDs.
  ok &= Registry::SetString(r.hive, r.Key(kProgId), "", kClassName);
  ok &= Registry::SetString(r.hive, r.Key(std::string(kProgId) + "\\CLSID"), "", U(clsid));
  ok &= Registry::SetString(r.hive, r.Key(kIndependentProgId), "", kClassName);
  ok &= Registry::SetString(r.hive, r.Key(std::string(kIndependentProgId) + "\\CLSID"), "", U(clsid));
  ok &= Registry::SetString(r.hive, r.Key(std::string(kIndependentProgId) + "\\CurVer"), "", U(kProgId));
  // The class key is replaced whole.
  Registry::DeleteKey(r.hive, cls);
  // The result of the deletion above is not counted, so a class key that was absent beforehand
  // cannot fail the registration.
  ok &= Registry::SetString(r.hive, cls, "", kClassName);
  ok &= Registry::SetString(r.hive, cls, "AppID", U(appId));
  ok &= Registry::SetString(r.hive, cls + "\\ProgID", "", U(kProgId));
  ok &= Registry::SetString(r.hive, cls + "\\VersionIndependentProgID", "", U(kIndependentProgId));
  ok &= Registry::CreateKey(r.hive, cls + "\\Programmable");
  ok &= Registry::SetString(r.hive, cls + "\\InprocServer32", "", U(modulePath));
  // Apartment makes COM run the object's calls on the single-threaded apartment that created it,
  // which fits Cnorvcomm's rule of one request at a time.
  ok &= Registry::SetString(r.hive, cls + "\\InprocServer32", "ThreadingModel", u"Apartment");
  ok &= Registry::SetString(r.hive, cls + "\\TypeLib", "", U(libId));
  // Type library and interface.
  const std::string lib = r.Key("TypeLib\\" + libId + "\\1.0");
  ok &= Registry::SetString(r.hive, lib, "", u"NorvServer 1.0 Type Library");
  // The subkey 0 is the neutral locale, and below it the platform name leads to the library's
  // path.
  ok &= Registry::SetString(r.hive, lib + "\\0\\linux64", "", U(modulePath));
  ok &= Registry::SetString(r.hive, lib + "\\FLAGS", "", u"0");
  const std::string itf = r.Key("Interface\\" + iid);
  ok &= Registry::SetString(r.hive, itf, "", u"Inorvcomm");
  ok &= Registry::SetString(r.hive, itf + "\\TypeLib", "", U(libId));
  ok &= Registry::SetString(r.hive, itf + "\\TypeLib", "Version", u"1.0");
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServer(bool perUser) {
  const Root r = RootFor(perUser);
  // Each deletion is tried even when an earlier one failed; one failure is enough for the error
  // result.
  bool ok = true;
  // Class, ProgIDs, interface and type library first; the CLSID key itself stays.
  ok &= Registry::DeleteKey(r.hive, r.Key("CLSID\\" + GuidToString(CLSID_norvcomm)));
  ok &= Registry::DeleteKey(r.hive, r.Key(kProgId));
  ok &= Registry::DeleteKey(r.hive, r.Key(kIndependentProgId));
  ok &= Registry::DeleteKey(r.hive, r.Key("Interface\\" + GuidToString(IID_Inorvcomm)));
  ok &= Registry::DeleteKey(r.hive, r.Key("TypeLib\\" + GuidToString(LIBID_NorvServerLib)));
  // Then the application id; the AppID key itself stays.
  ok &= Registry::DeleteKey(r.hive, r.Key("AppID\\" + GuidToString(APPID_NorvServer)));
  ok &= Registry::DeleteKey(r.hive, r.Key("AppID\\norvserver.DLL"));
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ServerGetClassObject(const CLSID& clsid, const IID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsid == CLSID_norvcomm)) return CLASS_E_CLASSNOTAVAILABLE;
  return NorvcommClassFactory()->QueryInterface(iid, ppv);
}

HRESULT ServerCanUnloadNow() {
  // A live object or a LockServer lock still needs the module's code in memory, so both counts
  // must be zero.
  return Cnorvcomm::LiveObjects() == 0 && ServerLocks() == 0 ? S_OK : S_FALSE;
}

HRESULT ServerInstall(BOOL install, const WCHAR* cmdLine, const std::string& modulePath) {
  // Only the exact word "user", in any letter case, selects the per-user scope; a null or
  // different command line means the classes root.
  bool perUser = cmdLine && platform::EqualsNoCase(std::u16string_view(cmdLine), u"user");
  if (!install) return UnregisterServer(perUser);
  HRESULT hr = RegisterServer(modulePath, perUser);
  // Partial entries are removed, but the caller still gets the registration's own error.
  if (FAILED(hr)) UnregisterServer(perUser);
  return hr;
}

}  // namespace norv
