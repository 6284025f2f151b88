#include "filetypes/CrwFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "filetypes/WalkedFile.h"

namespace {
// The CIFF header: byte order, its own length, then the signature.
constexpr size_t kCiffLength = 2;
constexpr size_t kCiffSignature = 6;
constexpr std::string_view kHeapSignature = "HEAPCCDR";
constexpr uint32_t kMaxHeaderLength = 256;
// A record: tag, then length and offset of a value in the heap (or eight
// bytes of value in the record itself, as its tag's top bits say).
constexpr uint32_t kRecordSize = 10;
constexpr uint16_t kStorageMask = 0xC000;
constexpr uint16_t kValueInHeap = 0x0000;
constexpr uint64_t kMaxCrwSize = 256ull << 20;
// Canon's recipe data after the heap: a header naming it, its length, and a
// 64-byte footer that names it again.
constexpr std::string_view kRecipeName{"CANON OPTIONAL DATA\0", 20};
constexpr uint64_t kRecipeHeader = 28;
constexpr uint64_t kRecipeFooter = 64;
constexpr uint64_t kMaxRecipe = 16u << 20;

uint32_t Read32(const uint8_t* p, bool big) { return Ordered32(p, big); }
uint32_t Read16(const uint8_t* p, bool big) { return Ordered16(p, big); }
}  // namespace

std::unique_ptr<CBaseFile> CCrwFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, kCiffSignature + kHeapSignature.size())) return nullptr;
  const bool big = data[0] == 'M';
  if (!(data[0] == data[1] && (data[0] == 'I' || big))) return nullptr;
  if (std::memcmp(data.data() + kCiffSignature, kHeapSignature.data(), kHeapSignature.size()) != 0) return nullptr;
  const uint32_t headerLength = Read32(data.data() + kCiffLength, big);
  if (headerLength < kCiffSignature + kHeapSignature.size() || headerLength > kMaxHeaderLength) return nullptr;
  // The smallest heap: a table of one record and the pointer to it.
  const uint64_t firstEnd = uint64_t{headerLength} + 2 + kRecordSize + 4;
  return std::unique_ptr<CBaseFile>(new CCrwFile(sector, access, big, headerLength, firstEnd, kMaxCrwSize));
}

bool CCrwFile::IndexEndsAt(const SectorView& view, uint64_t base, uint64_t end) const {
  uint8_t bytes[4];
  if (!view.Read(static_cast<int64_t>(end - 4) - static_cast<int64_t>(base), 4, bytes)) return false;
  const uint64_t table = m_heapStart + uint64_t{Read32(bytes, m_big)};
  if (table + 2 + 4 > end) return false;
  if (!view.Read(static_cast<int64_t>(table) - static_cast<int64_t>(base), 2, bytes)) return false;
  const uint32_t count = Read16(bytes, m_big);
  if (count == 0 || table + 2 + uint64_t{count} * kRecordSize + 4 != end) return false;
  // Every value the records keep in the heap lies before the table.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[kRecordSize];
    const uint64_t at = table + 2 + uint64_t{i} * kRecordSize;
    if (!view.Read(static_cast<int64_t>(at) - static_cast<int64_t>(base), kRecordSize, record)) return false;
    if ((Read16(record, m_big) & kStorageMask) != kValueInHeap) continue;
    const uint64_t length = Read32(record + 2, m_big);
    const uint64_t offset = Read32(record + 6, m_big);
    if (m_heapStart + offset + length > table) return false;
  }
  return true;
}

uint64_t CCrwFile::EndAfterHeap(const SectorView& view, uint64_t base, uint64_t heapEnd, uint64_t runEnd) const {
  uint8_t header[kRecipeHeader];
  const int64_t rel = static_cast<int64_t>(heapEnd) - static_cast<int64_t>(base);
  if (!view.Read(rel, sizeof header, header)) return heapEnd + kRecipeHeader > runEnd ? heapEnd : 0;
  if (std::memcmp(header, kRecipeName.data(), kRecipeName.size()) != 0) return heapEnd;
  const uint64_t length = BE32(header + 24);
  const uint64_t end = heapEnd + kRecipeHeader + length + kRecipeFooter;
  if (length > kMaxRecipe) return heapEnd;
  uint8_t footer[20];
  if (!view.Read(static_cast<int64_t>(end - kRecipeFooter) - static_cast<int64_t>(base), sizeof footer, footer)) {
    return end > runEnd ? heapEnd : 0;
  }
  return std::memcmp(footer, kRecipeName.data(), kRecipeName.size()) == 0 ? end : heapEnd;
}

int32_t CCrwFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                                uint64_t runLimitSector) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const uint64_t runEnd = RunEndOffset(sector, bytesPerSector, runLimitSector);
  if (m_heapEnd == 0) {
    const int64_t heapEnd = FindIndexEnd(sector, view, bytesPerSector);
    if (heapEnd <= 0) return static_cast<int32_t>(heapEnd);
    m_heapEnd = static_cast<uint64_t>(heapEnd);
  }
  const uint64_t end = EndAfterHeap(view, base, m_heapEnd, runEnd);
  if (end == 0) return 0;
  EndAt(end, bytesPerSector);
  return kTypeRaw;
}
