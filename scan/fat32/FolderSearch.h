#pragma once
// FAT and exFAT directory clusters met in free space, loaded as found folders.

#include <memory>

#include "scan/StructureSearch.h"

// FAT12/16/32: a cluster that starts with its '.' and '..' entries.
std::unique_ptr<IStructureSearch> MakeFatFolderSearch(ScanResults& results, CVolumeAccess& access);
// exFAT: a cluster that starts with a whole entry set whose checksum holds.
std::unique_ptr<IStructureSearch> MakeExFatFolderSearch(ScanResults& results, CVolumeAccess& access);
