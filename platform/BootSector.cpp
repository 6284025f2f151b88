/*
 * Recognises a boot sector's file system by the name it carries at a fixed offset. It computes the
 * byte span the sector declares: exFAT stores a sector shift and a sector count, NTFS a 64-bit
 * total plus its trailing backup sector, and FAT a 16-bit or 32-bit total. Every size is checked
 * before it is multiplied.
 */
#include "platform/BootSector.h"

#include <cstring>

#include "platform/ByteOrder.h"

namespace {
constexpr size_t kOemName = 3;           // NTFS and exFAT name themselves here
constexpr size_t kFat32TypeName = 0x52;  // "FAT32   "
constexpr size_t kFatTypeName = 0x36;    // "FAT12   ", "FAT16   ", "FAT     "

bool NameAt(const uint8_t* sector, size_t length, size_t offset, const char* name) {
  const size_t n = std::strlen(name);
  return sector != nullptr && offset + n <= length && std::memcmp(sector + offset, name, n) == 0;
}
}  // namespace

uint64_t VolumeSizeOfBootSector(const uint8_t* sector, size_t length) {
  constexpr size_t kSignature = 0x1FE;
  constexpr size_t kBytesPerSector = 0x0B;
  constexpr size_t kTotalSectors16 = 0x13;
  constexpr size_t kTotalSectors32 = 0x20;
  constexpr size_t kNtfsTotalSectors = 0x28;
  constexpr size_t kExFatVolumeLength = 0x48;
  constexpr size_t kExFatSectorShift = 0x6C;
  if (sector == nullptr || length < 512) return 0;
  const ByteSpan boot(sector, length);
  if (LE16(boot, kSignature) != 0xAA55) return 0;
  const std::string fileSystem = FileSystemOfBootSector(sector, length);
  if (fileSystem == "exFAT") {
    const uint64_t shift = LE8(boot, kExFatSectorShift);
    const uint64_t sectors = LE64(boot, kExFatVolumeLength);
    // The shift must be 9 to 12, that is 512 to 4096-byte sectors. Shift 9 with 1000 sectors gives
    // 512000 bytes.
    return shift < 9 || shift > 12 || sectors > (UINT64_MAX >> 12) ? 0 : sectors << shift;
  }
  const uint64_t bytesPerSector = LE16(boot, kBytesPerSector);
  // The sector size must be a power of two from 512 to 4096. A value such as 1536 fails the x & (x
  // - 1) test.
  if (bytesPerSector < 512 || bytesPerSector > 4096 || (bytesPerSector & (bytesPerSector - 1)) != 0) return 0;
  uint64_t sectors = 0;
  if (fileSystem == "NTFS") {
    sectors = LE64(boot, kNtfsTotalSectors) + 1;  // the backup boot sector follows
  } else if (!fileSystem.empty()) {
    sectors = LE16(boot, kTotalSectors16);
    // A 16-bit count of zero means the volume is too big for it, and the 32-bit field holds the
    // total.
    if (sectors == 0) sectors = LE32(boot, kTotalSectors32);
  }
  // A product that would overflow is reported as 0, the same as an unrecognised sector.
  return sectors > UINT64_MAX / bytesPerSector ? 0 : sectors * bytesPerSector;
}

std::string FileSystemOfBootSector(const uint8_t* sector, size_t length) {
  if (NameAt(sector, length, kOemName, "NTFS    ")) return "NTFS";
  if (NameAt(sector, length, kOemName, "EXFAT   ")) return "exFAT";
  if (NameAt(sector, length, kFat32TypeName, "FAT32   ")) return "FAT32";
  // Only the prefix is compared, so "FAT12" and "FAT16" names also match. FAT32 is tested first
  // because it keeps its name at a different offset.
  if (NameAt(sector, length, kFatTypeName, "FAT")) return "FAT";
  return "";
}
