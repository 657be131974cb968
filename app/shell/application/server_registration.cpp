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

namespace {
// Where start-up keeps the file it registered.
constexpr const char* kSection = "Settings";
constexpr const char* kRegisteredAtStart = "RegisteredServer";
}  // namespace

std::string ServerFileRegisteredAtStart() {
  return platform::ToUtf8(platform::Profile::GetString(kSection, kRegisteredAtStart, u""));
}

bool ServerNeedsRegistering(const std::filesystem::path& registered, const std::filesystem::path& registeredAtStart,
                            const std::filesystem::path& beside) {
  std::error_code ec;
  if (registered.empty() || !std::filesystem::is_regular_file(registered, ec)) return true;
  // Start-up's own registration, of the server beside another copy of the program: it follows
  // the program that starts now. Without a server beside this copy the old one stays.
  if (registeredAtStart.empty() || registered != registeredAtStart) return false;
  if (!std::filesystem::is_regular_file(beside, ec)) return false;
  return !std::filesystem::equivalent(registered, beside, ec);
}

ServerRegistration EnsureServerRegistered(const std::filesystem::path& programFolder) {
  std::error_code ec;
  const std::string registered = RegisteredServerFile();
  const std::filesystem::path beside = programFolder / "libNorvServer.so";
  if (!ServerNeedsRegistering(registered, ServerFileRegisteredAtStart(), beside)) return ServerRegistration::Kept;
  if (!std::filesystem::is_regular_file(beside, ec)) return ServerRegistration::NotFound;
  // Kept first, so that a start that ends half-way still leaves the registration it wrote
  // recognised as start-up's own.
  platform::Profile::WriteString(kSection, kRegisteredAtStart, platform::FromUtf8(beside.string()));
  // The server writes its own keys, with the path it was loaded from; the library stays
  // loaded, as the class is created from it later anyway.
  platform::Library server;
  if (!server.Load(beside)) return ServerRegistration::Failed;
  using RegisterFn = HRESULT (*)();
  auto registerServer = server.Get<RegisterFn>("DllRegisterServer");
  if (!registerServer || FAILED(registerServer())) return ServerRegistration::Failed;
  server.Release();
  // The path as the server wrote it, so that the next start compares like with like.
  if (const std::string written = RegisteredServerFile(); written != beside.string())
    platform::Profile::WriteString(kSection, kRegisteredAtStart, platform::FromUtf8(written));
  return ServerRegistration::Registered;
}

}  // namespace shell
