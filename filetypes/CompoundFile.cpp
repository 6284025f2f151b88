/*
 * Recognises compound files by their header, then follows them through free space as sectors
 * arrive in order. The header's table-sector list and the DIFAT chain fill m_fatPending and
 * m_difatChain. ExamineSector reads each pending sector from memory once it has arrived, which
 * fills m_fat and raises m_lastUsed, and copies the directory chain as far as m_fat allows. Once
 * every table sector is read, the file ends just after m_lastUsed, and at the last sector the
 * root's stream names give the type code. Compound sector i lies at byte (i + 1) * sector size,
 * behind the header sector.
 */
#include "filetypes/CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr uint8_t kCompoundSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kMajorVersion = 0x1A;
constexpr size_t kByteOrder = 0x1C;
constexpr size_t kSectorShift = 0x1E;
constexpr size_t kMiniSectorShift = 0x20;
constexpr size_t kDirectorySectors = 0x28;
constexpr size_t kFatSectorCount = 0x2C;
constexpr size_t kFirstDirectory = 0x30;
constexpr size_t kFirstDifat = 0x44;
constexpr size_t kDifatCount = 0x48;
constexpr size_t kHeaderDifat = 0x4C;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kDifatSectorMark = 0xFFFFFFFC;  // the lowest of the marks: DIFAT, table, chain end, free
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
// A table of this many entries covers a 4 GiB file of 512-byte sectors.
constexpr uint64_t kMaxTableEntries = 1ull << 23;
constexpr size_t kEntrySize = 128;
constexpr size_t kEntryNameLength = 0x40;
constexpr size_t kEntryLeft = 0x44;
constexpr size_t kEntryRight = 0x48;
constexpr size_t kEntryChild = 0x4C;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr size_t kMaxDirectoryBytes = 4u << 20;

}  // namespace

// The header is checked against itself only. Any sector it names must fall within the entries its
// table sectors can map; with 512-byte sectors and one table sector, that is sector indices 0 to
// 127.
std::unique_ptr<CBaseFile> CCompoundFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 512) || std::memcmp(data.data(), kCompoundSignature, sizeof kCompoundSignature) != 0) {
    return nullptr;
  }
  const uint16_t major = LE16(data, kMajorVersion);
  const uint16_t shift = LE16(data, kSectorShift);
  if (LE16(data, kByteOrder) != 0xFFFE || LE16(data, kMiniSectorShift) != 6) return nullptr;
  // Only two pairings are accepted: version 3 with 512-byte sectors, and version 4 with 4096-byte
  // sectors.
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return nullptr;
  if (major == 3 && LE32(data, kDirectorySectors) != 0) return nullptr;
  const uint32_t fatSectors = LE32(data, kFatSectorCount);
  const uint64_t entriesPerSector = (1u << shift) / 4;
  if (fatSectors == 0 || fatSectors * entriesPerSector > kMaxTableEntries) return nullptr;
  const uint32_t difatSectors = LE32(data, kDifatCount);
  // The header lists 109 table sectors itself, so DIFAT sectors are counted exactly when there are
  // more than 109.
  if ((difatSectors == 0) != (fatSectors <= kHeaderDifatEntries)) return nullptr;
  // Every sector the header names lies within what the table maps.
  const uint64_t mapped = fatSectors * entriesPerSector;
  if (difatSectors != 0 && LE32(data, kFirstDifat) >= mapped) return nullptr;
  if (LE32(data, kFirstDirectory) >= mapped) return nullptr;
  // The header's table of table sectors: as many as it counts, then free entries.
  for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
    const uint32_t entry = LE32(data, kHeaderDifat + 4 * i);
    // Entries up to the count must name mapped sectors; every entry after them must hold the free
    // mark.
    if (i < fatSectors ? entry >= mapped : entry != kFreeSector) return nullptr;
  }
  return std::unique_ptr<CBaseFile>(new CCompoundFile(sector, access, data));
}

// The header's table sectors are queued at positions 0 onward. The first directory sector is the
// first one to copy, and no predecessor is waiting for its successor.
CCompoundFile::CCompoundFile(uint64_t sector, CVolumeAccess* access, ByteSpan header)
    : CBaseFile(sector, access),
      m_sectorSize(1u << LE16(header, kSectorShift)),
      m_fatSectors(LE32(header, kFatSectorCount)),
      m_difatSectors(LE32(header, kDifatCount)),
      m_firstDirectory(LE32(header, kFirstDirectory)),
      m_directoryNext(m_firstDirectory),
      m_directoryLast(kFreeSector) {
  for (uint32_t i = 0; i < std::min(m_fatSectors, kHeaderDifatEntries); ++i) {
    NoteFatSector(LE32(header, kHeaderDifat + 4 * i));
  }
  if (m_difatSectors != 0) m_difatChain.insert(LE32(header, kFirstDifat));
}

// A table sector is recorded by its sector, with its position in the table. m_lastUsed counts the
// table sector itself, so the file is held at least as far as its own tables.
void CCompoundFile::NoteFatSector(uint32_t sector) {
  m_fatPending.emplace(sector, m_fatNamed++);
  m_fatDone.push_back(false);
  m_lastUsed = std::max<uint64_t>(m_lastUsed, sector);
}

bool CCompoundFile::HoldsSector(uint64_t sector, uint32_t bytesPerSector) const {
  // For example, with 512-byte sectors and m_lastUsed 20, the file needs (20 + 2) * 512 = 11264
  // bytes: the header plus sectors 0 to 20. A sector is held only if this whole length fits in the
  // free run.
  const uint64_t needed = m_end != 0 ? m_end : (m_lastUsed + 2) * m_sectorSize;
  return SectorBase(sector, bytesPerSector) < needed && needed <= m_runEnd;
}

bool CCompoundFile::ReadAllocationSector(ByteSpan bytes, uint64_t position) {
  const uint32_t perSector = m_sectorSize / 4;
  const uint64_t mapped = static_cast<uint64_t>(m_fatSectors) * perSector;
  // Every entry names a sector the table maps, or is one of the marks; a
  // table sector overwritten by other data is no table.
  for (uint32_t i = 0; i < perSector; ++i) {
    const uint32_t entry = LE32(bytes, 4 * i);
    // Every entry is checked before any is stored, so a rejected sector leaves m_fat untouched.
    // Entries from `mapped` up to just below kDifatSectorMark are refused.
    if (entry >= mapped && entry < kDifatSectorMark) return false;
  }
  for (uint32_t i = 0; i < perSector; ++i) {
    const uint32_t entry = LE32(bytes, 4 * i);
    const uint64_t index = position * perSector + i;
    // The table grows with the sectors read, not with what a header claims.
    if (m_fat.size() <= index) m_fat.resize(static_cast<size_t>(position + 1) * perSector, kFreeSector);
    m_fat[static_cast<size_t>(index)] = entry;
    // Only entries that are in use move the file's end. A free entry past the last used one does
    // not.
    if (entry != kFreeSector) m_lastUsed = std::max(m_lastUsed, index);
  }
  m_fatDone[static_cast<size_t>(position)] = true;
  ++m_fatRead;
  return true;
}

void CCompoundFile::ReadDifatSector(ByteSpan bytes) {
  // The last four bytes of a DIFAT sector link to the next DIFAT sector, so one fewer entry names
  // table sectors. Naming stops once the header's count is reached.
  const uint32_t perSector = m_sectorSize / 4 - 1;
  for (uint32_t i = 0; i < perSector && m_fatNamed < m_fatSectors; ++i) {
    const uint32_t sector = LE32(bytes, 4 * i);
    if (sector <= kMaxRegularSector) NoteFatSector(sector);
  }
  ++m_difatRead;
  const uint32_t next = LE32(bytes, 4 * perSector);
  // The chain is followed only while fewer DIFAT sectors have been read than the header counts. A
  // mark for the end of the chain stops it too.
  if (m_difatRead < m_difatSectors && next <= kMaxRegularSector) {
    m_difatChain.insert(next);
    m_lastUsed = std::max<uint64_t>(m_lastUsed, next);
  }
}

bool CCompoundFile::ReadSector(uint64_t index, const SectorView& view, uint64_t base, std::vector<uint8_t>* out) const {
  out->resize(m_sectorSize);
  // Base is the byte offset of the sector being examined, so a negative offset reaches back to
  // sectors already in memory.
  const uint64_t offset = (index + 1) * m_sectorSize;
  return view.Read(static_cast<int64_t>(offset) - static_cast<int64_t>(base), m_sectorSize, out->data());
}

bool CCompoundFile::ReadTableSectors(const SectorView& view, uint64_t base, uint64_t end) {
  std::vector<uint8_t> bytes;
  // A compound sector has arrived when its last byte lies before `end`, the end of the current
  // sector.
  const auto arrived = [&](uint64_t index) { return (index + 2) * m_sectorSize <= end; };
  // Each is read once its sector has come; a DIFAT sector may name table
  // sectors that lie behind it, read back from memory.
  for (;;) {
    // The set and multimap are ordered, so begin() is the lowest waiting sector. If it has not
    // arrived, no later one has. DIFAT sectors are handled first, because they can add table
    // sectors to the queue.
    if (!m_difatChain.empty() && arrived(*m_difatChain.begin())) {
      if (!ReadSector(*m_difatChain.begin(), view, base, &bytes)) return false;
      m_difatChain.erase(m_difatChain.begin());
      ReadDifatSector(bytes);
    } else if (!m_fatPending.empty() && arrived(m_fatPending.begin()->first)) {
      const auto [sector, position] = *m_fatPending.begin();
      m_fatPending.erase(m_fatPending.begin());
      if (!ReadSector(sector, view, base, &bytes) || !ReadAllocationSector(bytes, position)) return false;
    } else {
      return true;
    }
  }
}

void CCompoundFile::ReadDirectory(const SectorView& view, uint64_t base, uint64_t end) {
  const uint32_t perSector = m_sectorSize / 4;
  std::vector<uint8_t> bytes;
  while (m_directory.size() < kMaxDirectoryBytes) {
    if (m_directoryNext == kFreeSector) {
      // The successor is known once the table sector that maps it is read.
      const uint32_t last = m_directoryLast;
      // The successor of the last copied sector is taken only once the table sector that maps it
      // (position last / perSector) has been read. If not, the copy waits for a later call.
      if (last == kFreeSector || last / perSector >= m_fatDone.size() || !m_fatDone[last / perSector]) return;
      m_directoryLast = kFreeSector;
      if (m_fat[last] > kMaxRegularSector) return;  // the chain's end
      m_directoryNext = m_fat[last];
    }
    // The chain's next sector has not arrived yet, so the copy resumes on a later call.
    if ((m_directoryNext + 2ull) * m_sectorSize > end) return;
    if (!m_directorySectors.insert(m_directoryNext).second) return;  // a chain that loops
    if (!ReadSector(m_directoryNext, view, base, &bytes)) return;
    m_directory.insert(m_directory.end(), bytes.begin(), bytes.end());
    m_directoryLast = m_directoryNext;
    m_directoryNext = kFreeSector;
  }
}

// Entry 0 is the root. Only its direct children are walked, through the left and right sibling
// links. `seen` stops loops, and ids beyond the copied entries are skipped.
int32_t CCompoundFile::KindFromDirectory() const {
  const ByteSpan all(m_directory);
  const size_t count = m_directory.size() / kEntrySize;
  bool word = false, workbook = false, powerPoint = false, message = false;
  // The root's children form a tree of siblings under its child entry.
  std::vector<uint32_t> stack;
  std::vector<bool> seen(count, false);
  if (count > 0) stack.push_back(LE32(all, kEntryChild));
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    if (id == kNoEntry || id >= count || seen[id]) continue;
    seen[id] = true;
    const ByteSpan entry = all.subspan(static_cast<size_t>(id) * kEntrySize, kEntrySize);
    // The name length is given in bytes of UTF-16 and includes the terminator. It is capped at the
    // 64-byte name field, and characters outside ASCII become '?'.
    const size_t nameBytes = std::min<size_t>(LE16(entry, kEntryNameLength), kEntryNameLength);
    std::string name;
    for (size_t i = 0; i + 1 < nameBytes; i += 2) {
      const uint16_t unit = LE16(entry, i);
      if (unit == 0) break;
      name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    word = word || name == "WordDocument";
    workbook = workbook || name == "Workbook" || name == "Book";
    powerPoint = powerPoint || name == "PowerPoint Document";
    message = message || name.rfind("__substg1.0_", 0) == 0;
    stack.push_back(LE32(entry, kEntryLeft));
    stack.push_back(LE32(entry, kEntryRight));
  }
  // When several names match, a message wins over a Word document, which wins over a presentation,
  // which wins over a workbook.
  if (message) return kTypeMsg;
  if (word) return kTypeDoc;
  if (powerPoint) return kTypePpt;
  if (workbook) return kTypeXls;
  return kTypeOle;
}

// Returns -1 to reject, 0 to go on, or a type code.
int32_t CCompoundFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                                     uint64_t runLimitSector) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  m_runEnd = RunEndOffset(sector, bytesPerSector, runLimitSector);
  // After the end is fixed, the tables are no longer read, but the directory copy continues each
  // sector.
  if (m_end == 0 && !ReadTableSectors(view, base, base + bytesPerSector)) return -1;
  ReadDirectory(view, base, base + bytesPerSector);
  if (m_end == 0) {
    // While table sectors are still missing, the file is rejected only once the scan passes every
    // byte the table could map. With 512-byte sectors and one table sector, that is 128 * 512 =
    // 65536 bytes.
    if (m_fatRead < m_fatSectors || !m_difatChain.empty()) {
      // Table sectors never seen: no such file.
      return base > static_cast<uint64_t>(m_fatSectors) * (m_sectorSize / 4) * m_sectorSize ? -1 : 0;
    }
    m_end = (m_lastUsed + 2) * m_sectorSize;
    // A first directory sector that no used entry reaches means this is no file.
    if (m_firstDirectory > m_lastUsed) return -1;
    EndAt(m_end, bytesPerSector);
  }
  // No type code is reported until the sector reaches lastSector; the kind then comes from
  // whatever directory has been copied.
  return sector >= lastSector ? KindFromDirectory() : 0;
}
