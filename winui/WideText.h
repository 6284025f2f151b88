#pragma once
// UTF-8, which the models speak, to and from the wide text of Win32 calls;
// and the system's dialog that asks for a file to open, in those terms.

#include <windows.h>

#include <string>

#include "platform/Text.h"

inline std::wstring WideOf(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

inline std::string Utf8Of(const wchar_t* text) {
  const std::wstring wide(text);
  return Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide.c_str()), wide.size());
}

// The file the user chose in the system's open dialog, UTF-8; empty when
// cancelled. filter holds pairs of caption and patterns, each ending in '\0'.
std::string ChooseFileToOpen(HWND owner, const wchar_t* title, const wchar_t* filter);
