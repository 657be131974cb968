/*
 * Wraps dlopen, dlsym and dlclose in an object holding at most one handle, and finds the folder of
 * a code address or of the running program. Loading or move-assigning first closes the handle held
 * before, so symbols taken through it must not be used afterwards.
 */
#include "platform/dynload.h"

#include <dlfcn.h>
#include <unistd.h>

namespace platform {

Library& Library::operator=(Library&& o) noexcept {
  if (this != &o) {
    Unload();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

bool Library::Load(const std::filesystem::path& path) {
  Unload();
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror also clears the pending message, so it is read once and kept.
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load library";
    return false;
  }
  error_.clear();
  return true;
}

void Library::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* Library::Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

std::filesystem::path ModuleFolderOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
    std::error_code ec;
    auto p = std::filesystem::canonical(info.dli_fname, ec);
    // If the path cannot be resolved, the loader's own spelling of it is used.
    if (!ec) return p.parent_path();
    return std::filesystem::path(info.dli_fname).parent_path();
  }
  return ProgramFolder();
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : p.parent_path();
}

}  // namespace platform
