/*
 * Converts between the program's UTF-8 strings and the wide strings that Windows calls take, and
 * turns Win32 error codes into text for the user. Common codes use the program's own worded
 * reasons; the others fall back to the system's message with the number appended.
 */
#include "platform/win32/WinText.h"

#include <optional>

#include "platform/Reason.h"
#include "platform/Text.h"

std::wstring Widen(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  // Each UTF-16 unit is copied into a wchar_t, which is 16 bits on Windows, so no unit changes.
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const std::wstring& wide) {
  const std::u16string text(wide.begin(), wide.end());
  return Utf16ToUtf8(text.data(), text.size());
}

namespace {

// The faults a user meets most, said in the program's own words.
std::optional<ReasonCode> KnownSystemError(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ReasonCode::NoSpace;
    case ERROR_ACCESS_DENIED: return ReasonCode::PermissionDenied;
    case ERROR_WRITE_PROTECT: return ReasonCode::ReadOnlyFileSystem;
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return ReasonCode::InputOutputError;
    case ERROR_FILENAME_EXCED_RANGE: return ReasonCode::NameTooLong;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ReasonCode::FileExists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ReasonCode::NoSuchFile;
    default: return std::nullopt;
  }
}

}  // namespace

std::string SystemErrorText(DWORD code) {
  if (const std::optional<ReasonCode> known = KnownSystemError(code)) return Said(*known);
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The buffer the system allocated is freed with LocalFree, as FORMAT_MESSAGE_ALLOCATE_BUFFER
  // requires, even when the length is 0.
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  const std::string number = "error " + std::to_string(code);
  // Gives "message (error N)", or just "error N" when the system has no message or only whitespace
  // for the code.
  return text.empty() ? number : Narrow(text) + " (" + number + ")";
}
