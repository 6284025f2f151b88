#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/Reason.h"
#include "platform/posix/PosixDevice.h"

namespace {

// A disk that spins is read by one stream; a solid-state one, and an image
// file (most often on one, or in the page cache, where the copy is the cost),
// by two. The kernel says which a block device is; a partition asks its disk.
uint32_t ReadsAtOnceFor(const struct stat& st) {
  if (!S_ISBLK(st.st_mode)) return 2;
  const std::string dir = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
    std::ifstream in(dir + queue);
    int rotational = 1;
    if (in >> rotational) return rotational == 0 ? 2 : 1;
  }
  return 1;
}

}  // namespace

std::unique_ptr<CPosixDevice> CPosixDevice::Open(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = ErrnoReason(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    if (error) *error = ErrnoReason(errno);
    ::close(fd);
    return nullptr;
  }
  if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
    if (error) *error = Said(ReasonCode::NotDeviceOrFile);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<CPosixDevice>(new CPosixDevice(fd, S_ISBLK(st.st_mode), ReadsAtOnceFor(st)));
}

CPosixDevice::~CPosixDevice() { ::close(m_fd); }

bool CPosixDevice::Seek(uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    m_lastError = EINVAL;
    return false;
  }
  m_position = offset;
  return true;
}

bool CPosixDevice::Read(void* buffer, uint32_t length, uint32_t* got) {
  if (!ReadAt(m_position, buffer, length, got)) return false;
  m_position += *got;
  return true;
}

bool CPosixDevice::ReadAt(uint64_t offset, void* buffer, uint32_t length, uint32_t* got) {
  *got = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    m_lastError = EINVAL;
    return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  while (*got < length) {
    const ssize_t n = ::pread(m_fd, out + *got, length - *got, static_cast<off_t>(offset + *got));
    if (n < 0) {
      if (errno == EINTR) continue;
      m_lastError = errno;
      return false;
    }
    if (n == 0) break;  // end of the device
    *got += static_cast<uint32_t>(n);
  }
  return true;
}

uint64_t CPosixDevice::NextDataAt(uint64_t offset) {
  if (m_isBlockDevice || offset > static_cast<uint64_t>(INT64_MAX)) return offset;
  // Only the answer is used: every read is positioned, so moving the file offset changes nothing.
  const off_t data = ::lseek(m_fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return std::max<uint64_t>(offset, static_cast<uint64_t>(data));
  // ENXIO: no data from offset to the end. Any other failure (a file system
  // that cannot tell) leaves every byte to be read.
  if (errno != ENXIO) return offset;
  struct stat st {};
  return ::fstat(m_fd, &st) == 0 ? std::max<uint64_t>(offset, static_cast<uint64_t>(st.st_size)) : offset;
}

bool CPosixDevice::GetGeometry(DiskGeometry* geometry) {
  if (m_isBlockDevice) {
    int sectorSize = 0;
    uint64_t size = 0;
    if (::ioctl(m_fd, BLKSSZGET, &sectorSize) != 0 || ::ioctl(m_fd, BLKGETSIZE64, &size) != 0) {
      m_lastError = errno;
      return false;
    }
    geometry->bytesPerSector = static_cast<uint32_t>(sectorSize);
    geometry->diskSize = size;
    return true;
  }
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) {
    m_lastError = errno;
    return false;
  }
  geometry->bytesPerSector = 512;
  geometry->diskSize = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string CPosixDevice::LastErrorText() const { return ErrnoReason(m_lastError.load()); }
