#pragma once
// UTF-8, which the models speak, to and from the wide text of Win32 calls.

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
