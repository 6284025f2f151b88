#pragma once
// The file system a volume's first sector names, as Windows names it.

#include <cstddef>
#include <cstdint>
#include <string>

// "NTFS", "exFAT", "FAT32", "FAT" or empty.
std::string FileSystemOfBootSector(const uint8_t* sector, size_t length);

// The bytes a volume spans by its boot sector's own fields (NTFS: its total
// sectors and the backup after them; FAT: its total sectors; exFAT: its
// volume length); 0 when the sector is no boot sector of those or its
// fields cannot be so (no signature, a sector size that is none).
uint64_t VolumeSizeOfBootSector(const uint8_t* sector, size_t length);
