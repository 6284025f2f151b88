/*
 * Writes a file at any offset for a disk image, and replaces, reads and compares whole files by
 * path. CImageOutput::Open creates or reopens the file. WriteAt then places each block at its own
 * offset, SetSize only ever grows the file, and Flush pushes it to disk, with the last Win32
 * failure kept for LastErrorText. The text helpers stand alone, and each opens and closes its own
 * handle.
 */
#include <windows.h>

#include "platform/ImageOutput.h"
#include "platform/win32/WinText.h"

namespace {

class CWin32ImageOutput : public CImageOutput {
 public:
  explicit CWin32ImageOutput(HANDLE file) : m_file(file) {}
  ~CWin32ImageOutput() override { CloseHandle(m_file); }

  // The position travels in an OVERLAPPED for each call, so writes need no shared file pointer and
  // blocks may arrive in any order. The loop moves past short writes, and a write of zero bytes
  // fails the call.
  bool WriteAt(uint64_t offset, const void* data, uint32_t length) override {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < length) {
      OVERLAPPED at{};
      const uint64_t position = offset + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      DWORD written = 0;
      if (!WriteFile(m_file, p + done, length - done, &written, &at) || written == 0) {
        m_error = GetLastError();
        return false;
      }
      done += written;
    }
    return true;
  }
  bool SetSize(uint64_t size) override {
    LARGE_INTEGER current{};
    // A file already at least size bytes is left alone, so an image never shrinks. If its size
    // cannot be read, extending is tried anyway.
    if (GetFileSizeEx(m_file, &current) && static_cast<uint64_t>(current.QuadPart) >= size) return true;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // The pointer is moved to size and the end of file is set there, which grows the file to
    // exactly size bytes.
    if (SetFilePointerEx(m_file, end, nullptr, FILE_BEGIN) && SetEndOfFile(m_file)) return true;
    m_error = GetLastError();
    return false;
  }
  bool Flush() override {
    if (FlushFileBuffers(m_file)) return true;
    m_error = GetLastError();
    return false;
  }
  std::string LastErrorText() const override { return SystemErrorText(m_error); }

 private:
  HANDLE m_file;
  DWORD m_error = 0;
};

}  // namespace

std::unique_ptr<CImageOutput> CImageOutput::Open(const std::string& path, std::string* error) {
  // OPEN_ALWAYS opens an existing file with its contents kept rather than truncated; other handles
  // may read it while it is written.
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = SystemErrorText(GetLastError());
    return nullptr;
  }
  return std::make_unique<CWin32ImageOutput>(file);
}

bool ReplaceTextFile(const std::string& path, const std::string& text, std::string* error) {
  // The text goes to the path with ".new" appended, is flushed, then moved over the target, so the
  // target holds either its old content or the whole new text.
  const std::wstring temporary = Widen(path + ".new");
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = SystemErrorText(GetLastError());
    return false;
  }
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (!ok || !MoveFileExW(temporary.c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The error is read before DeleteFileW so that it describes the failing step; the target is
    // not touched on failure.
    if (error) *error = SystemErrorText(GetLastError());
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadTextFile(const std::string& path, std::string* text) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Cleared only once the open succeeds, so a missing file leaves the caller's text as it was; a
  // read error leaves what was read before it.
  text->clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) text->append(buffer, got);
  CloseHandle(file);
  return ok;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 with backup semantics lets folders and files held open by others be identified; a
    // path that cannot be opened gives false.
    const HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, info);
    CloseHandle(file);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  // Two paths name the same file when the volume serial and the 64-bit file index both match,
  // which holds across different spellings and hard links.
  return identify(a, &first) && identify(b, &second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}
