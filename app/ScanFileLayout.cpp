/*
 * Works out a drive's identity for a scan file: its size, and digests of its first and last bytes,
 * up to kIdentityBytes at each end, each read whole or failing with a reason.
 */
#include "app/ScanFileLayout.h"

#include <algorithm>
#include <vector>

#include "platform/Device.h"
#include "platform/FileDigest.h"
#include "platform/Reason.h"

bool IdentityOf(CDevice& device, SourceIdentity* identity, std::string* error) {
  DiskGeometry geometry;
  if (!device.GetGeometry(&geometry) || geometry.diskSize == 0) {
    *error = Said(ReasonCode::DriveSizeUnreadable);
    return false;
  }
  identity->size = geometry.diskSize;
  // A drive smaller than kIdentityBytes is read entirely from both ends, so head and tail then
  // cover the same bytes.
  const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kIdentityBytes, geometry.diskSize));
  std::vector<uint8_t> bytes(length);
  if (!ReadExactly(device, 0, bytes.data(), length)) {
    *error = Said(ReasonCode::DriveStartUnreadable);
    return false;
  }
  identity->head = Sha256OfBytes(bytes.data(), bytes.size());
  if (!ReadExactly(device, geometry.diskSize - length, bytes.data(), length)) {
    *error = Said(ReasonCode::DriveEndUnreadable);
    return false;
  }
  identity->tail = Sha256OfBytes(bytes.data(), bytes.size());
  return true;
}
