/*
 * Writes recovered output to Windows files and folders. New files are created exclusively and
 * written through CWin32OutputFile, folders are made one level at a time, and Win32 failure codes
 * are turned into text by SystemErrorText and into a WriteFault kind by FaultOf. A caller creates
 * a file with CreateSystemOutputFile, calls Write as often as needed, then calls Close. After a
 * false return it reads LastErrorText or LastFault, which describe only the most recent failing
 * call. Paths arrive as UTF-8 and are widened before each wide-character call.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/Reason.h"
#include "platform/Drives.h"
#include "platform/FileOutput.h"
#include "platform/win32/WinText.h"

const char kPathSeparator = '\\';
const size_t kMaxFileNameLength = 255;

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which older headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// Groups Win32 error codes into the few fault kinds a caller acts on; any code not listed,
// including 0 when nothing has failed, becomes WriteFault::Other.
WriteFault FaultOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return WriteFault::Exists;
    case ERROR_FILENAME_EXCED_RANGE: return WriteFault::NameTooLong;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: return WriteFault::TargetFull;
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_READY:
    case ERROR_WRITE_FAULT:
    case ERROR_CRC:
    case ERROR_DEV_NOT_EXIST: return WriteFault::TargetFailing;
    default: return WriteFault::Other;
  }
}

class CWin32OutputFile : public COutputFile {
 public:
  explicit CWin32OutputFile(HANDLE handle) : m_handle(handle) {}
  ~CWin32OutputFile() override {
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  }
  // Loops because WriteFile may write fewer bytes than asked. A call that succeeds but writes
  // nothing is taken as a full disk, so the loop cannot spin forever. A length of 0 returns true
  // without any WriteFile call.
  bool Write(const void* data, uint32_t length) override {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < length) {
      DWORD n = 0;
      if (!WriteFile(m_handle, p + done, length - done, &n, nullptr)) {
        m_lastError = GetLastError();
        return false;
      }
      if (n == 0) {
        m_lastError = ERROR_DISK_FULL;
        return false;
      }
      done += n;
    }
    return true;
  }
  // Flushes before closing so that a failure to reach the disk is reported here rather than lost.
  // The handle is marked invalid even when a step fails, so the destructor never closes it again
  // and a second Close returns false. When both steps fail, m_lastError keeps the close error.
  bool Close() override {
    if (m_handle == INVALID_HANDLE_VALUE) return false;
    const BOOL flushed = FlushFileBuffers(m_handle);
    if (!flushed) m_lastError = GetLastError();
    const BOOL closed = CloseHandle(m_handle);
    if (!closed) m_lastError = GetLastError();
    m_handle = INVALID_HANDLE_VALUE;
    return flushed && closed;
  }
  std::string LastErrorText() const override { return SystemErrorText(m_lastError); }
  WriteFault LastFault() const override { return FaultOf(m_lastError); }

 private:
  HANDLE m_handle;
  // 0 until a call fails; later successes leave it unchanged, so it always describes the most
  // recent failure.
  DWORD m_lastError = 0;
};

// Directories of a path from the top down, without the drive or share itself.
std::vector<std::string> Ancestors(const std::string& path) {
  std::vector<std::string> out;
  for (size_t i = 0; i < path.size(); ++i) {
    // A separator adds a prefix only when it follows a name character, so the separator after a
    // drive colon and doubled separators add nothing; e.g. "C:\a\b" gives "C:\a", then the whole
    // path "C:\a\b" is pushed last.
    if ((path[i] == '\\' || path[i] == '/') && i > 0 && path[i - 1] != ':' && path[i - 1] != '\\' &&
        path[i - 1] != '/') {
      out.push_back(path.substr(0, i));
    }
  }
  out.push_back(path);
  return out;
}
}  // namespace

std::unique_ptr<COutputFile> CreateSystemOutputFile(const std::string& path, std::string* error, WriteFault* fault) {
  // CREATE_NEW never opens what exists, a link included.
  HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Each of error and fault is optional; with no sharing and CREATE_NEW, an existing name fails
  // and FaultOf maps it to WriteFault::Exists.
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD reason = GetLastError();
    if (error) *error = SystemErrorText(reason);
    if (fault) *fault = FaultOf(reason);
    return nullptr;
  }
  return std::make_unique<CWin32OutputFile>(handle);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  // A missing path and a plain file both give false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolder(const std::string& path, std::string* error, WriteFault* fault) {
  if (CreateDirectoryW(Widen(path).c_str(), nullptr)) return true;
  const DWORD reason = GetLastError();
  // Attributes are read after the failure to tell an existing real folder, which counts as
  // success, from a file or a link that holds the name.
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  // A junction or link to a folder is not reused: what is written must land where the user looks.
  if (reason == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return true;
  }
  // An existing name that is no plain folder gets the program's own NotAFolder text, while fault
  // still reports Exists.
  if (error) *error = reason == ERROR_ALREADY_EXISTS ? Said(ReasonCode::NotAFolder) : SystemErrorText(reason);
  if (fault) *fault = FaultOf(reason);
  return false;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != FALSE; }

// Walks from the top level down and skips levels that already exist; the first level that cannot
// be made stops the walk, and the levels already made stay in place.
bool CreateFolderTree(const std::string& path, std::string* error) {
  for (const std::string& folder : Ancestors(path)) {
    if (FolderExists(folder)) continue;
    if (!CreateFolder(folder, error)) return false;
  }
  return true;
}

bool SetFileModificationTime(const std::string& path, uint64_t utcFileTime) {
  HANDLE handle = CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME written;
  // utcFileTime is a FILETIME count split into its low and high 32-bit halves. Only the last-write
  // time is set; creation and access times are passed as null and left as they are.
  written.dwLowDateTime = static_cast<DWORD>(utcFileTime);
  written.dwHighDateTime = static_cast<DWORD>(utcFileTime >> 32);
  const BOOL ok = SetFileTime(handle, nullptr, nullptr, &written);
  CloseHandle(handle);
  return ok != FALSE;
}

bool IsPathOnDrive(const std::string& path, char letter, std::string* sharedDisk) {
  DriveInfo drive;
  // An image file is read, never mounted by us: a folder cannot lie on it.
  if (FindDrive(letter, &drive) && drive.isImage) return false;
  wchar_t full[MAX_PATH * 4];
  // An empty path is resolved as the current folder. Only the first character of the full path is
  // compared with the letter, ignoring case. If GetFullPathNameW fails, the first character of the
  // path as given is used instead.
  const DWORD length = GetFullPathNameW(Widen(path.empty() ? "." : path).c_str(), MAX_PATH * 4, full, nullptr);
  const wchar_t first = length ? full[0] : (path.empty() ? 0 : static_cast<wchar_t>(path[0]));
  if (first == 0 || towupper(first) != towupper(static_cast<wchar_t>(letter))) return false;
  // On a match the letter is given as passed, e.g. letter 'e' gives "e:".
  if (sharedDisk) *sharedDisk = std::string(1, letter) + ":";
  return true;
}

std::string UserDataFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  // An unset or empty variable gives an empty string, so callers must handle having no folder;
  // otherwise a fixed subfolder of it is returned.
  if (local == nullptr || local[0] == L'\0') return std::string();
  return Narrow(local) + "\\Marovi";
}
