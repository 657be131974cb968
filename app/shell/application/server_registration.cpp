#include "shell/application/server_registration.h"

#include "commserver/server/inorvcomm.h"
#include "platform/com.h"
#include "platform/dynload.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace shell {

std::string RegisteredServerFile() {
  const auto path = platform::Registry::GetString(platform::Hive::ClassesRoot,
                                                  "CLSID\\" + GuidToString(norv::CLSID_norvcomm) + "\\InprocServer32", "");
  return path ? platform::ToUtf8(*path) : std::string();
}

ServerRegistration EnsureServerRegistered(const std::filesystem::path& programFolder) {
  std::error_code ec;
  const std::string registered = RegisteredServerFile();
  if (!registered.empty() && std::filesystem::is_regular_file(registered, ec)) return ServerRegistration::Kept;
  const std::filesystem::path beside = programFolder / "libNorvServer.so";
  if (!std::filesystem::is_regular_file(beside, ec)) return ServerRegistration::NotFound;
  // The server writes its own keys, with the path it was loaded from; the library stays
  // loaded, as the class is created from it later anyway.
  platform::Library server;
  if (!server.Load(beside)) return ServerRegistration::Failed;
  using RegisterFn = HRESULT (*)();
  auto registerServer = server.Get<RegisterFn>("DllRegisterServer");
  if (!registerServer || FAILED(registerServer())) return ServerRegistration::Failed;
  server.Release();
  return ServerRegistration::Registered;
}

}  // namespace shell
