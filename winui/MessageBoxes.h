#pragma once
// The Windows program's message boxes: one OK button, the application's name
// as caption unless another is given; questions with buttons of their own
// captions. Tests take the boxes instead of a user.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption = std::string());
// A box with the buttons given, the first the default and the last what
// Escape or closing chooses: the index of the one chosen.
size_t AskWithButtons(HWND owner, const std::string& text, const std::vector<std::string>& buttons,
                      const std::string& caption = std::string());
// A box with OK (or okCaption) and one more button; true when the user chose
// the other button. With keepByDefault, the other button comes first and is
// what Enter and Escape choose.
bool ShowMessageBoxWithButton(HWND owner, const std::string& text, const std::string& buttonCaption,
                              const std::string& okCaption = std::string(), const std::string& caption = std::string(),
                              bool keepByDefault = false);
bool AskYesNo(HWND owner, const std::string& text);

// While set, boxes go to the hook (caption, text, both UTF-8) and nothing is shown.
using MessageBoxHook = std::function<void(const std::string& caption, const std::string& text)>;
void SetMessageBoxHook(MessageBoxHook hook);
// The button a question answers with while the hook is set (0 unless told).
void SetMessageBoxHookChoice(size_t button);
