#include "platform/uihook.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

#include "platform/text.h"

namespace platform {

}  // namespace platform

// The process's one hook. Every library carries its own copy of this file; the program exports
// its slot (linked with --export-dynamic-symbol), so a library loaded at run time reaches the
// hook the program installed instead of an empty copy of its own.
extern "C" {
__attribute__((visibility("default"))) std::atomic<platform::UiHook*> corvane_ui_hook_slot{nullptr};
}

namespace platform {
namespace {
std::atomic<UiHook*>& Slot() {
  static std::atomic<UiHook*>* const slot = [] {
    void* found = dlsym(RTLD_DEFAULT, "corvane_ui_hook_slot");
    return found ? static_cast<std::atomic<UiHook*>*>(found) : &corvane_ui_hook_slot;
  }();
  return *slot;
}
}  // namespace

void SetUiHook(UiHook* hook) { Slot().store(hook); }
UiHook* GetUiHook() { return Slot().load(); }

int HarmlessAnswer(unsigned type) {
  switch (type & 0xF) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

int ShowMessage(std::u16string_view text, std::u16string_view caption, unsigned type) {
  if (UiHook* h = GetUiHook()) return h->MessageBox(text, caption, type);
  std::fprintf(stderr, "%s%s%s\n", ToUtf8(caption).c_str(), caption.empty() ? "" : ": ", ToUtf8(text).c_str());
  return HarmlessAnswer(type);
}

std::unique_ptr<ProgressUi> CreateProgress(std::u16string_view title) {
  if (UiHook* h = GetUiHook()) return h->CreateProgress(title);
  return nullptr;
}

std::unique_ptr<ProgressUi> CreateCancellableProgress(std::u16string_view title) {
  if (UiHook* h = GetUiHook()) return h->CreateCancellableProgress(title);
  return nullptr;
}

std::u16string ChooseOpenFile(std::u16string_view title, std::u16string_view filter) {
  if (UiHook* h = GetUiHook()) return h->ChooseOpenFile(title, filter);
  return {};
}

}  // namespace platform
