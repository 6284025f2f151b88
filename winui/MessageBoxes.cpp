#include "winui/MessageBoxes.h"

#include "winui/WideText.h"

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption) {
  const std::string title = caption.empty() ? "Marovi" : caption;
  if (Hook()) {
    Hook()(title, text);
    return;
  }
  MessageBoxW(owner, WideOf(text).c_str(), WideOf(title).c_str(), MB_OK);
}
