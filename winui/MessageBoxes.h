#pragma once
// The Windows program's message boxes: one OK button, the application's name
// as caption unless another is given. Tests take the boxes instead of a user.

#include <windows.h>

#include <functional>
#include <string>

void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption = std::string());

// While set, boxes go to the hook (caption, text, both UTF-8) and nothing is shown.
using MessageBoxHook = std::function<void(const std::string& caption, const std::string& text)>;
void SetMessageBoxHook(MessageBoxHook hook);
