/*
 * Opens a FAT12, FAT16 or FAT32 volume from its first sector and loads one whole FAT copy into
 * memory, with every entry widened to FAT32's values. The type is told apart first by whether the
 * 16-bit FAT size is set, then by the cluster count. Used clusters, chain links and chain sizes
 * are all answered from that in-memory table, so later reads only fetch data. Sector numbers given
 * to ReadAt, ReadSectors and ClusterToSector count from the end of the reserved sectors, which
 * ReadAt adds back. When no FAT copy can be read, the table stays empty and every cluster counts
 * as free.
 */
#include "fat32/FAT32VolumeAccess.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/Diagnostics.h"
#include "platform/ByteOrder.h"
#include "volume/ResilientDevice.h"

namespace {
// Boot sector offsets.
constexpr size_t kBytesPerSector = 0x0B;
constexpr size_t kSectorsPerCluster = 0x0D;
constexpr size_t kReservedSectors = 0x0E;
constexpr size_t kNumberOfFats = 0x10;
constexpr size_t kRootEntryCount = 0x11;
constexpr size_t kTotalSectors16 = 0x13;
constexpr size_t kSectorsPerFat16 = 0x16;
constexpr size_t kTotalSectors32 = 0x20;
constexpr size_t kSectorsPerFat = 0x24;
constexpr size_t kRootCluster = 0x2C;
constexpr uint32_t kBootSectorBytes = 512;
// FAT32 entries are 28 bits; the top four are reserved.
constexpr uint32_t kEntryMask = 0x0FFFFFFF;
// Cluster numbers then stay below 0x0FFFFFF7, the bad-cluster value.
constexpr uint64_t kMaxClusters = 0x0FFFFFF5;
// FAT12 and FAT16 by their cluster counts, as Linux tells them apart.
constexpr uint64_t kMaxFat12Clusters = 4084;
constexpr uint64_t kMaxFat16Clusters = 65524;
constexpr uint32_t kMaxClusterBytes = 2u << 20;
// The number of links after which a directory chain being measured counts as a cycle.
constexpr uint32_t kMaxDirectoryClusters = 65536;

// v & (v - 1) clears the lowest set bit, so only a single bit leaves 0: 8 & 7 is 0, while 6 & 5 is
// 4.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace

CFAT32VolumeAccess::CFAT32VolumeAccess(std::shared_ptr<CDevice> device) : m_device(std::move(device)) {
  uint8_t boot[kBootSectorBytes] = {};
  uint32_t got = 0;
  // Each failure reports and returns at once, so LoadFat runs only after the geometry is accepted.
  if (!m_device->ReadAt(0, boot, kBootSectorBytes, &got) || got < kBootSectorBytes) {
    m_openError = DecodeError{"FAT boot sector", 0, "bytes read", std::to_string(got), "512"};
    ReportRejected(m_openError);
    return;
  }
  if (!DecodeBootSector(ByteSpan(boot, kBootSectorBytes))) {
    ReportRejected(m_openError);
    return;
  }
  DiagnosticPrintf("FAT%u: sector size is %u bytes, cluster size %u bytes, %llu clusters\n", m_fatBits,
                   m_bytesPerSector, m_bytesPerCluster, static_cast<unsigned long long>(m_clusterCount));
  LoadFat();
}

std::optional<BootCopy> FindFat32BootCopy(CDevice& device) {
  constexpr uint64_t kBackupSector = 6;
  constexpr size_t kBytesPerSectorField = 0x0B;
  constexpr size_t kBackupSectorField = 0x32;
  constexpr size_t kFat32Name = 0x52;
  constexpr size_t kSignature = 0x1FE;
  for (uint32_t sectorSize = 512; sectorSize <= 4096; sectorSize *= 2) {
    std::vector<uint8_t> sector(sectorSize);
    if (!ReadExactly(device, kBackupSector * sectorSize, sector.data(), sectorSize)) continue;
    const ByteSpan copy(sector);
    if (std::memcmp(sector.data() + kFat32Name, "FAT32   ", 8) == 0 && LE16(copy, kSignature) == 0xAA55 &&
        LE16(copy, kBytesPerSectorField) == sectorSize && LE16(copy, kBackupSectorField) == kBackupSector) {
      return BootCopy{kBackupSector * sectorSize, std::move(sector), {}};
    }
  }
  return std::nullopt;
}

bool CFAT32VolumeAccess::DecodeBootSector(ByteSpan boot) {
  auto reject = [&](size_t offset, const char* field, uint64_t found, std::string expected) {
    m_openError = DecodeError{"FAT boot sector", offset, field, HexValue(found), std::move(expected)};
    return false;
  };
  m_bytesPerSector = LE16(boot, kBytesPerSector);
  if (m_bytesPerSector < 512 || m_bytesPerSector > 4096 || !IsPowerOfTwo(m_bytesPerSector)) {
    return reject(kBytesPerSector, "bytes per sector", m_bytesPerSector, "512, 1024, 2048 or 4096");
  }
  m_sectorsPerCluster = LE8(boot, kSectorsPerCluster);
  // An 8-bit field that is a power of two lies between 1 and 128, and 0 fails IsPowerOfTwo.
  if (!IsPowerOfTwo(m_sectorsPerCluster)) {
    return reject(kSectorsPerCluster, "sectors per cluster", m_sectorsPerCluster, "1 to 128");
  }
  m_bytesPerCluster = m_bytesPerSector * m_sectorsPerCluster;
  if (m_bytesPerCluster > kMaxClusterBytes) {
    return reject(kSectorsPerCluster, "sectors per cluster", m_sectorsPerCluster, "clusters of at most 2 MiB");
  }
  m_reservedSectors = LE16(boot, kReservedSectors);
  if (m_reservedSectors == 0) return reject(kReservedSectors, "reserved sectors", 0, "at least 1");
  m_fatCount = LE8(boot, kNumberOfFats);
  if (m_fatCount == 0) return reject(kNumberOfFats, "number of FATs", 0, "at least 1");
  // FAT12 and FAT16 give their FAT's size in a 16-bit field and keep the
  // root directory in a fixed region after the FATs; FAT32 leaves that field 0.
  const uint16_t sectorsPerFat16 = LE16(boot, kSectorsPerFat16);
  // A nonzero 16-bit size wins even when the 32-bit field is also set.
  m_sectorsPerFat = sectorsPerFat16 != 0 ? sectorsPerFat16 : LE32(boot, kSectorsPerFat);
  if (m_sectorsPerFat == 0) return reject(kSectorsPerFat, "sectors per FAT", 0, "at least 1");
  if (sectorsPerFat16 != 0) {
    const uint32_t rootBytes = static_cast<uint32_t>(LE16(boot, kRootEntryCount)) * 32;
    // Rounded up to whole sectors: 512 entries of 32 bytes at 512-byte sectors fill 32 sectors.
    m_rootDirSectors = (rootBytes + m_bytesPerSector - 1) / m_bytesPerSector;
    if (m_rootDirSectors == 0) return reject(kRootEntryCount, "root directory entries", 0, "at least 1");
  } else {
    m_rootCluster = LE32(boot, kRootCluster);
  }
  const uint64_t totalSectors = LE16(boot, kTotalSectors16) != 0 ? LE16(boot, kTotalSectors16)
                                                                  : LE32(boot, kTotalSectors32);
  // Reserved sectors, every FAT copy and the fixed root all come before cluster 2.
  const uint64_t dataStart = m_reservedSectors + static_cast<uint64_t>(m_fatCount) * m_sectorsPerFat + m_rootDirSectors;
  if (totalSectors <= dataStart) {
    return reject(kTotalSectors32, "total sectors", totalSectors,
                  "more than the " + std::to_string(dataStart) + " sectors before the data area");
  }
  const uint64_t dataClusters = (totalSectors - dataStart) / m_sectorsPerCluster;
  // A volume with a 16-bit FAT size and 20000 data clusters is FAT16; 4084 or fewer clusters make
  // it FAT12.
  m_fatBits = sectorsPerFat16 == 0 ? 32 : dataClusters > kMaxFat12Clusters ? 16 : 12;
  const uint64_t maxClusters = m_fatBits == 32 ? kMaxClusters : m_fatBits == 16 ? kMaxFat16Clusters : kMaxFat12Clusters;
  // The clusters the volume holds, as many as its FAT can map, and as many as the device holds.
  const uint64_t fatEntries = static_cast<uint64_t>(m_sectorsPerFat) * m_bytesPerSector * 8 / m_fatBits;
  m_clusterCount = std::min({dataClusters, fatEntries > 2 ? fatEntries - 2 : 0, maxClusters});
  // dataStart is passed counted from the volume's start, reserved sectors included, unlike the
  // numbers ClusterToSector gives.
  m_clusterCount = ClustersTheDeviceHolds(*m_device, m_clusterCount, m_bytesPerSector, dataStart, m_sectorsPerCluster);
  return true;
}

void CFAT32VolumeAccess::LoadFat() {
  // Entries 0 and 1 are reserved; the entry of cluster c is at c * 4, c * 2 or c * 3 / 2.
  const uint64_t bytes = ((m_clusterCount + 2) * m_fatBits + 7) / 8;
  std::vector<uint8_t> raw(bytes), copyBytes(bytes);
  // On a failing drive a copy read with sectors taken as zeros is whole only
  // in part: the next copy is tried, and the first is kept if none is whole.
  auto* resilient = dynamic_cast<CResilientDevice*>(m_device.get());
  bool whole = false;
  for (uint32_t copy = 0; copy < m_fatCount && !whole; ++copy) {
    // The copies lie back to back from the end of the reserved sectors, which ReadAt adds.
    const uint64_t fatSector = static_cast<uint64_t>(copy) * m_sectorsPerFat;
    DiagnosticPrintf("Reading FAT %u...\n", copy + 1);
    const uint64_t unreadableBefore = resilient ? resilient->UnreadableCount() : 0;
    if (!ReadAt(fatSector, bytes, copyBytes.data())) continue;
    // Without a resilient device, any successful read counts as whole; with one, a copy is whole
    // only if no sector was newly taken as zeros while reading it.
    whole = !resilient || resilient->UnreadableCount() == unreadableBefore;
    // raw keeps the first readable copy until a whole one replaces it, and the loop stops at that
    // whole copy.
    if (whole || !m_fatReadable) raw.swap(copyBytes);
    m_fatReadable = true;
  }
  if (!m_fatReadable) {
    DiagnosticPrintf("No copy of the FAT can be read: every cluster counts as free\n");
    return;
  }
  m_fatDamaged = !whole;
  // Entries 0 and 1 are decoded too, so m_fat is indexed directly by cluster number.
  m_fat.resize(m_clusterCount + 2);
  for (size_t i = 0; i < m_fat.size(); ++i) m_fat[i] = DecodeFatEntry(raw, i);
}

// FAT12 and FAT16 entries are widened so that one set of values serves: their
// end-of-chain and bad-cluster values become FAT32's.
uint32_t CFAT32VolumeAccess::DecodeFatEntry(ByteSpan fat, uint64_t cluster) const {
  uint32_t entry = 0;
  uint32_t top = 0;
  switch (m_fatBits) {
    case 12: {
      // Two 12-bit entries share three bytes: cluster 3's entry is the top 12 bits of the 16-bit
      // word at byte 4, and cluster 2's is the low 12 bits of the word at byte 3.
      const uint16_t pair = LE16(fat, cluster * 3 / 2);
      entry = (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
      top = 0x0FF7;
      break;
    }
    case 16:
      entry = LE16(fat, cluster * 2);
      top = 0xFFF7;
      break;
    default:
      return LE32(fat, cluster * 4) & kEntryMask;
  }
  // Values from top upward keep their distance from it: FAT16's 0xFFF7 becomes 0x0FFFFFF7, and
  // 0xFFFF becomes 0x0FFFFFFF.
  return entry >= top ? 0x0FFFFFF7u + (entry - top) : entry;
}

uint64_t CFAT32VolumeAccess::CountUntilRepeat(uint32_t first) const {
  std::unordered_set<uint32_t> seen;
  // The loop only fills seen, stopping at a number outside the volume or at the first cluster met
  // twice, so the count is the distinct clusters before any cycle closes.
  for (uint32_t q = first; IsValidCluster(q) && seen.insert(q).second; q = GetFatEntry(q)) {
  }
  return seen.size();
}

uint32_t CFAT32VolumeAccess::GetFatEntry(uint64_t cluster) const {
  // m_fat is empty when no copy was read, so every lookup then returns kEndOfChain.
  return IsValidCluster(cluster) && cluster < m_fat.size() ? m_fat[cluster] : kEndOfChain;
}

bool CFAT32VolumeAccess::IsClusterUsed(uint64_t cluster) {
  if (!m_fatReadable) return false;
  // Any nonzero entry counts as used, whether it is a link, an end of chain or a bad cluster.
  return GetFatEntry(cluster) != 0;
}

uint64_t CFAT32VolumeAccess::ClusterToSector(uint64_t cluster) {
  // The result is relative to the end of the reserved sectors, as ReadAt expects, so the reserved
  // sectors are not added here.
  return static_cast<uint64_t>(m_fatCount) * m_sectorsPerFat + m_rootDirSectors +
         static_cast<uint64_t>(m_sectorsPerCluster) * (cluster - 2);
}

bool CFAT32VolumeAccess::ReadFixedRoot(std::vector<uint8_t>* data) {
  if (m_rootDirSectors == 0) return false;
  data->assign(static_cast<size_t>(m_rootDirSectors) * m_bytesPerSector, 0);
  // The fixed root lies right after the last FAT copy; FAT32 volumes have no fixed root sectors
  // and get false.
  return ReadAt(static_cast<uint64_t>(m_fatCount) * m_sectorsPerFat, data->size(), data->data());
}

uint32_t CFAT32VolumeAccess::GetRootCluster() const { return m_rootCluster; }

bool CFAT32VolumeAccess::ReadAt(uint64_t sector, uint64_t bytes, uint8_t* buffer) {
  if (bytes > UINT32_MAX || m_bytesPerSector == 0) return false;
  uint64_t offset = 0;
  // Both the add and the multiply are checked for overflow, and the offset must fit a signed
  // 64-bit position.
  if (__builtin_add_overflow(sector, m_reservedSectors, &offset) ||
      __builtin_mul_overflow(offset, m_bytesPerSector, &offset) || offset > static_cast<uint64_t>(INT64_MAX)) {
    DiagnosticPrintf("Failed accessing sector number %llu - beyond what a device can address\n",
                     static_cast<unsigned long long>(sector));
    return false;
  }
  uint32_t got = 0;
  return m_device->ReadAt(offset, buffer, static_cast<uint32_t>(bytes), &got) && got == bytes;
}

bool CFAT32VolumeAccess::ReadSectors(uint64_t first, uint64_t last, uint8_t* buffer) {
  if (last < first) return false;
  return ReadAt(first, (last - first + 1) * m_bytesPerSector, buffer);
}

bool CFAT32VolumeAccess::ReadClusters(uint64_t first, uint64_t last, uint8_t* buffer) {
  if (last < first || !IsValidCluster(first) || !IsValidCluster(last)) return false;
  return ReadAt(ClusterToSector(first), (last - first + 1) * m_bytesPerCluster, buffer);
}

bool CFAT32VolumeAccess::ReadCluster(uint64_t cluster, uint8_t* buffer) { return ReadClusters(cluster, cluster, buffer); }

bool CFAT32VolumeAccess::ReadClusterChain(uint32_t first, uint8_t* buffer, uint32_t* size) {
  // A null buffer asks only for the chain's size in *size; a later call with a buffer reads at
  // most that many bytes.
  if (buffer == nullptr) {
    uint64_t links = 0;
    uint32_t q = first;
    if (!IsEndOfChain(q)) {
      for (;;) {
        // A cluster number of 0 at any step gives a size of exactly one cluster, whatever was
        // counted before it.
        if (q == 0) {
          *size = m_bytesPerCluster;
          return true;
        }
        if (!IsValidCluster(q)) break;
        // Chains measured here are directories, which never pass 65536
        // clusters: a longer one most likely runs in a cycle, and holds the
        // clusters up to the first one met again.
        if (links > std::min<uint64_t>(m_clusterCount, kMaxDirectoryClusters)) {
          links = CountUntilRepeat(first);
          break;
        }
        q = GetFatEntry(q);
        ++links;
        if (IsEndOfChain(q)) break;
      }
    }
    // A three-cluster chain of 4096-byte clusters measures 12288 bytes; a size past 32 bits is
    // given as 0.
    const uint64_t bytes = links * m_bytesPerCluster;
    *size = bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
    return true;
  }
  if (m_bytesPerCluster == 0) return false;
  // The measured size bounds the walk, whatever the chain does while it is read.
  const uint32_t clusters = *size / m_bytesPerCluster;
  uint32_t q = first;
  // Reading stops with true at the end of the chain or at a number outside the volume, leaving the
  // rest of the buffer as it was; only a failed read returns false.
  for (uint32_t i = 0; i < clusters && !IsEndOfChain(q); ++i) {
    if (!IsValidCluster(q)) return true;
    if (!ReadCluster(q, buffer + static_cast<size_t>(i) * m_bytesPerCluster)) return false;
    q = GetFatEntry(q);
  }
  return true;
}
