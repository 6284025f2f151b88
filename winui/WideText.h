#pragma once
// UTF-8, which the models speak, to and from the wide text of Win32 calls;
// and the system's dialogs that ask for a file or a folder, in those terms.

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
// The path the user chose in the system's save dialog, offered name first; empty when cancelled.
std::string ChooseFileToSave(HWND owner, const wchar_t* title, const std::string& offered, const wchar_t* filter);
// The folder chosen in the system's folder dialog, starting at start; empty when cancelled.
std::string ChooseFolder(HWND owner, const wchar_t* title, const std::string& start);
// Opens a folder in the system's file manager; false when nothing could.
bool OpenFolderWindow(const std::string& folder);
