#include "app/ScanFileLayout.h"

#include <algorithm>
#include <vector>

#include "platform/Device.h"
#include "platform/FileDigest.h"

bool IdentityOf(CDevice& device, SourceIdentity* identity, std::string* error) {
  DiskGeometry geometry;
  if (!device.GetGeometry(&geometry) || geometry.diskSize == 0) {
    *error = "the size of the drive cannot be read";
    return false;
  }
  identity->size = geometry.diskSize;
  const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kIdentityBytes, geometry.diskSize));
  std::vector<uint8_t> bytes(length);
  if (!ReadExactly(device, 0, bytes.data(), length)) {
    *error = "the first MiB of the drive cannot be read";
    return false;
  }
  identity->head = Sha256OfBytes(bytes.data(), bytes.size());
  if (!ReadExactly(device, geometry.diskSize - length, bytes.data(), length)) {
    *error = "the last MiB of the drive cannot be read";
    return false;
  }
  identity->tail = Sha256OfBytes(bytes.data(), bytes.size());
  return true;
}
