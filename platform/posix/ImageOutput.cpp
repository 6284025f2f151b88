/*
 * Writes raw image output at chosen offsets, and provides small file helpers. ReplaceTextFile
 * writes the text to path.new, syncs it and renames it over path, so the path holds either the old
 * text or the new text in full. ReadTextFile reads a whole file as binary. IsSameFile compares
 * device and inode, so two different spellings of one file match.
 */
#include "platform/ImageOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Reason.h"

namespace {

class CPosixImageOutput : public CImageOutput {
 public:
  explicit CPosixImageOutput(int fd) : m_fd(fd) {}
  ~CPosixImageOutput() override { ::close(m_fd); }

  bool WriteAt(uint64_t offset, const void* data, uint32_t length) override {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < length) {
      // pwrite writes at an absolute offset without moving the descriptor's position, so writes
      // may come in any order of offsets. A zero-byte write is recorded as ENOSPC.
      const ssize_t n = ::pwrite(m_fd, p + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_error = n < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<uint32_t>(n);
    }
    return true;
  }
  bool SetSize(uint64_t size) override {
    struct stat st {};
    // SetSize only ever grows the file. A file already at least size long keeps its length, so
    // data past size is not cut off.
    if (::fstat(m_fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size) return true;
    if (::ftruncate(m_fd, static_cast<off_t>(size)) == 0) return true;
    m_error = errno;
    return false;
  }
  bool Flush() override {
    if (::fsync(m_fd) == 0) return true;
    m_error = errno;
    return false;
  }
  std::string LastErrorText() const override { return ErrnoReason(m_error); }

 private:
  int m_fd;
  int m_error = 0;
};

}  // namespace

std::unique_ptr<CImageOutput> CImageOutput::Open(const std::string& path, std::string* error) {
  // There is no O_TRUNC, so an existing file's contents are kept. O_NOFOLLOW refuses a link at the
  // final name, and the fstat below refuses anything that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = ErrnoReason(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error) *error = "it is not a regular file";
    return nullptr;
  }
  return std::make_unique<CPosixImageOutput>(fd);
}

bool ReplaceTextFile(const std::string& path, const std::string& text, std::string* error) {
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = ErrnoReason(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte or failed write ends the loop early, so done stays short and written is false.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = done == text.size() && ::fsync(fd) == 0;
  // errno is saved before close can change it.
  const int writeError = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // The reported errno is the write's when writing or syncing failed, and the rename's
    // otherwise. The temporary file is removed in either case.
    if (error) *error = ErrnoReason(written ? errno : writeError);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadTextFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *text = content.str();
  // An empty file counts as success, with empty text.
  return !in.bad();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}
