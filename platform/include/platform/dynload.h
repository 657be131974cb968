// Dynamic loading of shared libraries (RAII), and the folder a library was loaded from.
#pragma once
#include <filesystem>
#include <string>

namespace platform {

class Library {
 public:
  Library() = default;
  explicit Library(const std::filesystem::path& path) { Load(path); }
  ~Library() { Unload(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Library& operator=(Library&& o) noexcept;

  bool Load(const std::filesystem::path& path);  // false with Error() set
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  template <typename F>
  F Get(const char* name) const { return reinterpret_cast<F>(Symbol(name)); }
  const std::string& Error() const { return error_; }
  // Keeps the library loaded for the life of the process (no unload on destruction).
  void* Release() { void* h = handle_; handle_ = nullptr; return h; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// Folder of the shared object (or program) that contains `address`.
std::filesystem::path ModuleFolderOf(const void* address);
// Folder of the running program.
std::filesystem::path ProgramFolder();

}  // namespace platform
