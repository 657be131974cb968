#include "platform/uihook.h"

#include <atomic>
#include <cstdio>

#include "platform/text.h"

namespace platform {

namespace {
std::atomic<UiHook*> g_hook{nullptr};
}

void SetUiHook(UiHook* hook) { g_hook.store(hook); }
UiHook* GetUiHook() { return g_hook.load(); }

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

}  // namespace platform
