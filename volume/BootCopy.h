#pragma once
// The backup of a volume's boot sector (or boot region) that its file system
// keeps elsewhere on the volume, for when the first sectors are damaged.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Device.h"

struct BootCopy {
  uint64_t offset = 0;         // where the copy lies on the volume
  std::vector<uint8_t> bytes;  // what stands in for the volume's first bytes
  // Empty for a copy the file system made; for a boot sector made from the
  // volume's other structures, what its geometry was taken from.
  std::string inferred;
};
