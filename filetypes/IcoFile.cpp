#include "filetypes/IcoFile.h"

#include <algorithm>
#include <cstring>

namespace {
// The directory: reserved (0), type (1 icon, 2 cursor), image count, then
// an entry of 16 bytes for each image.
constexpr size_t kIcoType = 2;
constexpr size_t kIcoCount = 4;
constexpr size_t kIcoHeaderSize = 6;
constexpr size_t kIcoEntrySize = 16;
// In an entry: a reserved byte, then the image's size and offset.
constexpr size_t kIcoEntryReserved = 3;
constexpr size_t kIcoEntrySizeAt = 8;
constexpr size_t kIcoEntryOffsetAt = 12;
// A DIB header inside an icon: its size, width, height (twice the image's, the mask below it), planes.
constexpr uint32_t kIcoDibHeaderSize = 40;
constexpr size_t kIcoDibPlanes = 12;
constexpr uint32_t kIcoMaxImages = 256;
constexpr uint64_t kMaxIcoSize = 64u << 20;

bool StartsAsImage(ByteSpan image) {
  if (image.size() >= 8 && std::memcmp(image.data(), "\x89PNG\r\n\x1A\n", 8) == 0) return true;
  return Fits(image, 0, kIcoDibPlanes + 2) && LE32(image, 0) == kIcoDibHeaderSize && LE16(image, kIcoDibPlanes) <= 1;
}
}  // namespace

std::unique_ptr<CBaseFile> CIcoFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                               CVolumeAccess* access) {
  if (!Fits(data, 0, kIcoHeaderSize) || LE16(data, 0) != 0) return nullptr;
  const uint16_t type = LE16(data, kIcoType);
  const uint32_t count = LE16(data, kIcoCount);
  if ((type != 1 && type != 2) || count == 0 || count > kIcoMaxImages) return nullptr;
  const uint64_t directoryEnd = kIcoHeaderSize + uint64_t{count} * kIcoEntrySize;
  if (!Fits(data, 0, static_cast<size_t>(directoryEnd))) return nullptr;
  uint64_t end = directoryEnd;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = kIcoHeaderSize + size_t{i} * kIcoEntrySize;
    const uint64_t size = LE32(data, entry + kIcoEntrySizeAt), offset = LE32(data, entry + kIcoEntryOffsetAt);
    if (data[entry + kIcoEntryReserved] != 0 || size == 0 || offset < directoryEnd || offset + size > kMaxIcoSize) {
      return nullptr;
    }
    // Each image must start as one; one past what memory holds cannot be told.
    if (offset < data.size() && !StartsAsImage(data.subspan(static_cast<size_t>(offset)))) return nullptr;
    end = std::max(end, offset + size);
  }
  std::unique_ptr<CIcoFile> file(new CIcoFile(sector, access, type == 2));
  file->EndAt(end, bytesPerSector);
  return file;
}
