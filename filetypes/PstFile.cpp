#include "filetypes/PstFile.h"

#include <cstring>

namespace {
// The header: its magic, the client's ("SM" folders, "SO" offline), the
// format's version (14 and 15 ANSI, 23 Unicode), then the root's end-of-file
// offset and the sentinel byte, at places that differ by version.
constexpr size_t kPstClient = 8;
constexpr size_t kPstVersion = 10;
constexpr size_t kAnsiFileEof = 168;
constexpr size_t kAnsiSentinel = 460;
constexpr size_t kUnicodeFileEof = 184;
constexpr size_t kUnicodeSentinel = 512;
constexpr uint8_t kSentinel = 0x80;
// Allocation map pages: 512 bytes, the first at 0x4400, one every 0x3E000
// bytes; the page type, twice, opens the trailer in its last 16 (Unicode)
// or 12 (ANSI) bytes.
constexpr uint64_t kPageSize = 512;
constexpr uint64_t kFirstMap = 0x4400;
constexpr uint64_t kMapInterval = 0x3E000;
constexpr uint8_t kMapPageType = 0x84;
constexpr uint64_t kMaxPstSize = 1ull << 40;
}  // namespace

std::unique_ptr<CBaseFile> CPstFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                               CVolumeAccess* access) {
  if (!Fits(data, 0, kUnicodeSentinel + 1) || std::memcmp(data.data(), "!BDN", 4) != 0) return nullptr;
  const bool offline = data[kPstClient] == 'S' && data[kPstClient + 1] == 'O';
  if (data[kPstClient] != 'S' || (data[kPstClient + 1] != 'M' && !offline)) return nullptr;
  const uint16_t version = LE16(data, kPstVersion);
  const bool unicode = version == 23;
  if (!unicode && version != 14 && version != 15) return nullptr;
  if (data[unicode ? kUnicodeSentinel : kAnsiSentinel] != kSentinel) return nullptr;
  const uint64_t end = unicode ? LE64(data, kUnicodeFileEof) : LE32(data, kAnsiFileEof);
  // Every file has its first allocation map; its pages fill it to its end.
  if (end < kFirstMap + kPageSize || end > kMaxPstSize || end % kPageSize != 0) return nullptr;
  std::unique_ptr<CPstFile> file(new CPstFile(sector, access, unicode, offline, end));
  file->m_nextMap = kFirstMap;
  file->EndAt(end, bytesPerSector);
  return file;
}

int32_t CPstFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  while (m_nextMap + kPageSize <= m_end && m_nextMap + kPageSize <= base + bytesPerSector) {
    const uint64_t trailer = m_nextMap + kPageSize - (m_unicode ? 16 : 12);
    uint8_t type[2];
    // A page no longer in memory lay in a sector not checked: taken on trust.
    if (view.Read(static_cast<int64_t>(trailer) - static_cast<int64_t>(base), sizeof type, type) &&
        (type[0] != kMapPageType || type[1] != kMapPageType)) {
      return -1;
    }
    m_nextMap += kMapInterval;
  }
  return sector >= lastSector ? kTypePst : 0;
}

bool CPstFile::HoldsSector(uint64_t sector, uint32_t bytesPerSector) const {
  const uint64_t vouched = m_nextMap + kPageSize <= m_end ? m_nextMap : m_end;
  return SectorBase(sector, bytesPerSector) < vouched;
}
