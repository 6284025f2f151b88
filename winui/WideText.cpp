/*
 * Wraps the system's open, save and folder dialogs and the shell's open verb so that callers deal
 * only in UTF-8 paths. The open and save dialogs share AskForFile, which differs between them only
 * in its flags and the call it makes. Every path buffer holds kPathRoom wide characters, and
 * cancelling any dialog gives an empty string.
 */
#include "winui/WideText.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

namespace {
// Room for a long path, which the program's manifest allows.
constexpr DWORD kPathRoom = 32768;

// The start argument is the wide folder path that ChooseFolder put in lParam; when it is 0 the
// browser opens where it would by default.
int CALLBACK StartFolderBrowser(HWND dialog, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED && start != 0) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

// The system's dialog for a file to open or to save, the path chosen or empty.
std::string AskForFile(HWND owner, const wchar_t* title, const wchar_t* filter, const std::string& offered, bool save) {
  // The buffer starts zeroed. The offered name is copied in, at most kPathRoom-1 characters, so a
  // terminator always follows it. The dialog shows it as the first name and writes the chosen path
  // over it.
  std::vector<wchar_t> path(kPathRoom, L'\0');
  const std::wstring name = WideOf(offered);
  name.copy(path.data(), std::min<size_t>(name.size(), kPathRoom - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kPathRoom;
  dialog.lpstrTitle = title;
  // No question of replacing: what is written never replaces a file, it takes the next free name.
  dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR | (save ? OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST);
  // The call returns zero both on cancel and on failure, and either one gives an empty string.
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  return chosen ? Utf8Of(path.data()) : std::string();
}
}  // namespace

std::string ChooseFileToOpen(HWND owner, const wchar_t* title, const wchar_t* filter) {
  return AskForFile(owner, title, filter, std::string(), false);
}

std::string ChooseFileToSave(HWND owner, const wchar_t* title, const std::string& offered, const wchar_t* filter) {
  return AskForFile(owner, title, filter, offered, true);
}

std::string ChooseFolder(HWND owner, const wchar_t* title, const std::string& start) {
  const std::wstring startWide = WideOf(start);
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.lpszTitle = title;
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  browse.lpfn = &StartFolderBrowser;
  // startWide outlives SHBrowseForFolderW because both live in this function, so the callback's
  // pointer stays valid.
  browse.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(startWide.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return {};
  std::vector<wchar_t> path(kPathRoom, L'\0');
  // The item list is freed whether or not it names a folder of the file system; a folder outside
  // the file system gives an empty string.
  const bool named = SHGetPathFromIDListEx(chosen, path.data(), kPathRoom, GPFIDL_DEFAULT);
  CoTaskMemFree(chosen);
  return named ? Utf8Of(path.data()) : std::string();
}

bool OpenFolderWindow(const std::string& folder) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", WideOf(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32.
  return result > 32;
}
