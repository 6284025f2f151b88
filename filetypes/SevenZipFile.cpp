#include "filetypes/SevenZipFile.h"

#include <zlib.h>
#include <cstring>

// 7z: the signature header gives where the archive's header lies and its size,
// its own CRC over those fields.
std::unique_ptr<CBaseFile> C7zFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 32) || !Is(data.data(), "7z\xBC\xAF\x27\x1C")) return nullptr;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), data.data() + 12, 20);
  if (crc != LE32(data, 8)) return nullptr;
  const uint64_t offset = LE64(data, 12);
  const uint64_t size = LE64(data, 20);
  if (size == 0 || offset > (1ull << 40) || size > (1ull << 32)) return nullptr;
  return std::unique_ptr<CBaseFile>(new C7zFile(sector, access, 32 + offset + size));
}
