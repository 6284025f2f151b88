#pragma once
// A FAT volume with no usable boot sector and no backup of it (FAT12 and
// FAT16 keep none; a FAT32 one can lose both): its geometry read from what
// it still has, its two FAT copies near its start (where the first begins
// are the reserved sectors, the distance between them the FAT's size) and
// its folders (a folder entry names a cluster, which must start with that
// folder's '.' entry: the cluster size that makes it so). A boot sector
// made from them stands in for the lost one.

#include <optional>

#include "platform/Device.h"
#include "volume/BootCopy.h"

// fatBits 32 looks for a FAT32 volume, 16 for FAT12 or FAT16. The copy's
// offset is 0 and its `inferred` says what the geometry was taken from.
std::optional<BootCopy> InferFatBootSector(CDevice& device, uint32_t fatBits);
inline std::optional<BootCopy> InferFat32BootSector(CDevice& device) { return InferFatBootSector(device, 32); }
inline std::optional<BootCopy> InferFat16BootSector(CDevice& device) { return InferFatBootSector(device, 16); }
