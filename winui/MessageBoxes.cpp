#include "winui/MessageBoxes.h"

#include "platform/Text.h"

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

std::wstring WideOf(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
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
