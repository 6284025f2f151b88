/*
 * Opens an exFAT volume from its first sector, checking the geometry fields before anything else
 * is read. It then finds the allocation bitmap in the root directory and keeps it in memory to
 * answer which clusters are used. Sector numbers run from the device's start, and clusters are
 * numbered from 2 at the cluster heap. Chains are followed by reading single FAT entries from the
 * device, one link at a time. A failed open leaves m_openError set and the bitmap unread, so every
 * cluster then counts as free.
 */
#include "fat32/ExFatVolumeAccess.h"

#include <cstring>
#include <unordered_set>

#include "platform/Diagnostics.h"

namespace {
// Boot sector offsets.
constexpr size_t kFatOffset = 0x50;
constexpr size_t kClusterHeapOffset = 0x58;
constexpr size_t kClusterCount = 0x5C;
constexpr size_t kRootCluster = 0x60;
constexpr size_t kBytesPerSectorShift = 0x6C;
constexpr size_t kSectorsPerClusterShift = 0x6D;
constexpr uint32_t kBootSectorBytes = 512;
// exFAT allows clusters of up to 32 MiB.
constexpr uint32_t kMaxClusterShift = 25;
// The boot sector's cluster count is capped here, so the highest valid cluster, 0xFFFFFFF6, stays
// below kBadCluster.
constexpr uint64_t kMaxClusters = 0xFFFFFFF5;

// Directory entry: the allocation bitmap's.
constexpr uint8_t kBitmapEntry = 0x81;
constexpr size_t kEntryFirstCluster = 20;
constexpr size_t kEntryDataLength = 24;
constexpr size_t kEntrySize = 32;
// The root directory is searched this far for the bitmap's entry.
constexpr uint64_t kMaxRootBytes = 1u << 20;
}  // namespace

CExFatVolumeAccess::CExFatVolumeAccess(std::shared_ptr<CDevice> device) : m_device(std::move(device)) {
  uint8_t boot[kBootSectorBytes] = {};
  uint32_t got = 0;
  // A short read fails the same way a read error does, and got is what the rejection reports.
  if (!m_device->ReadAt(0, boot, kBootSectorBytes, &got) || got < kBootSectorBytes) {
    m_openError = DecodeError{"exFAT boot sector", 0, "bytes read", std::to_string(got), "512"};
  } else {
    DecodeBootSector(ByteSpan(boot, kBootSectorBytes));
  }
  // DecodeBootSector sets m_openError when it rejects a field, so this one test covers both a
  // failed read and bad fields; LoadBitmap never runs with a zero cluster size.
  if (!m_openError.empty()) {
    ReportRejected(m_openError);
    return;
  }
  DiagnosticPrintf("exFAT: sector size is %u bytes, cluster size %u bytes, %llu clusters\n", m_bytesPerSector,
                   m_bytesPerCluster, static_cast<unsigned long long>(m_clusterCount));
  LoadBitmap();
}

uint32_t ExFatBootChecksum(ByteSpan sectors) {
  constexpr size_t kVolumeFlags = 106;
  constexpr size_t kPercentInUse = 112;
  uint32_t sum = 0;
  for (size_t i = 0; i < sectors.size(); ++i) {
    if (i == kVolumeFlags || i == kVolumeFlags + 1 || i == kPercentInUse) continue;
    // Rotate the sum right by one bit, then add the byte: a sum of 3 becomes 0x80000000 + 1 + the
    // byte.
    sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + sectors[i];
  }
  return sum;
}

std::optional<BootCopy> FindExFatBootCopy(CDevice& device) {
  constexpr uint64_t kBackupRegion = 12;
  constexpr uint32_t kRegionSectors = 12;
  constexpr uint32_t kChecksummed = 11;
  // The backup region's byte offset depends on the sector size, so each allowed size is tried; at
  // 512-byte sectors the region starts at byte 6144 and spans 6144 bytes.
  for (uint8_t shift = 9; shift <= 12; ++shift) {
    const uint32_t sectorSize = 1u << shift;
    std::vector<uint8_t> region(kRegionSectors * sectorSize);
    if (!ReadExactly(device, kBackupRegion * sectorSize, region.data(), static_cast<uint32_t>(region.size()))) continue;
    const ByteSpan bytes(region);
    if (std::memcmp(region.data() + 3, "EXFAT   ", 8) != 0 || LE8(bytes, kBytesPerSectorShift) != shift) continue;
    const uint32_t sum = ExFatBootChecksum(bytes.subspan(0, kChecksummed * sectorSize));
    bool holds = true;
    // The twelfth sector must hold the checksum repeated in every 4-byte word; at 512-byte
    // sectors, the words from 5632 to 6140 are compared.
    for (uint32_t at = kChecksummed * sectorSize; at < region.size() && holds; at += 4) holds = LE32(bytes, at) == sum;
    if (holds) return BootCopy{kBackupRegion * sectorSize, std::move(region), {}};
  }
  return std::nullopt;
}

bool CExFatVolumeAccess::DecodeBootSector(ByteSpan boot) {
  auto reject = [&](size_t offset, const char* field, uint64_t found, std::string expected) {
    m_openError = DecodeError{"exFAT boot sector", offset, field, HexValue(found), std::move(expected)};
    return false;
  };
  const uint8_t sectorShift = LE8(boot, kBytesPerSectorShift);
  if (sectorShift < 9 || sectorShift > 12) return reject(kBytesPerSectorShift, "bytes per sector shift", sectorShift, "9 to 12");
  const uint8_t clusterShift = LE8(boot, kSectorsPerClusterShift);
  // The cluster size is 2 to the power of both shifts added together, so a sum of at most 25 keeps
  // it within 32 MiB; shifts of 9 and 16 give exactly 32 MiB.
  if (sectorShift + clusterShift > kMaxClusterShift) {
    return reject(kSectorsPerClusterShift, "sectors per cluster shift", clusterShift, "clusters of at most 32 MiB");
  }
  m_bytesPerSector = 1u << sectorShift;
  m_sectorsPerCluster = 1u << clusterShift;
  m_bytesPerCluster = m_bytesPerSector << clusterShift;
  m_fatOffset = LE32(boot, kFatOffset);
  if (m_fatOffset == 0) return reject(kFatOffset, "FAT offset", 0, "at least 1");
  m_clusterHeapOffset = LE32(boot, kClusterHeapOffset);
  if (m_clusterHeapOffset <= m_fatOffset) {
    return reject(kClusterHeapOffset, "cluster heap offset", m_clusterHeapOffset, "past the FAT");
  }
  m_clusterCount = std::min<uint64_t>(LE32(boot, kClusterCount), kMaxClusters);
  m_rootCluster = LE32(boot, kRootCluster);
  // The root is checked against the boot sector's count, before that count is cut to what the
  // device holds below.
  if (!IsValidCluster(m_rootCluster)) {
    return reject(kRootCluster, "root directory cluster", m_rootCluster, "2 to " + std::to_string(m_clusterCount + 1));
  }
  m_clusterCount =
      ClustersTheDeviceHolds(*m_device, m_clusterCount, m_bytesPerSector, m_clusterHeapOffset, m_sectorsPerCluster);
  return true;
}

void CExFatVolumeAccess::LoadBitmap() {
  std::vector<uint8_t> root;
  // The root directory is followed through the FAT, never read as contiguous, and at most 1 MiB of
  // it is searched.
  if (!ReadChain(m_rootCluster, false, kMaxRootBytes, &root)) return;
  for (size_t at = 0; at + kEntrySize <= root.size(); at += kEntrySize) {
    const ByteSpan entry = ByteSpan(root).subspan(at, kEntrySize);
    if (LE8(entry, 0) == 0x00) break;
    if (LE8(entry, 0) != kBitmapEntry) continue;
    const uint32_t first = LE32(entry, kEntryFirstCluster);
    const uint64_t length = LE64(entry, kEntryDataLength);
    // One bit per cluster, rounded up: 1000 clusters need 125 bytes.
    const uint64_t needed = (m_clusterCount + 7) / 8;
    if (!IsValidCluster(first) || length < needed) {
      ReportRejected(DecodeError{"exFAT allocation bitmap entry", at, "data length", std::to_string(length),
                                 "at least " + std::to_string(needed) + " bytes in a cluster of the volume"});
      return;
    }
    // The bitmap counts as readable only when the whole needed length arrived, which keeps
    // IsClusterUsed's byte index for any valid cluster inside m_bitmap.
    if (ReadChain(first, true, needed, &m_bitmap) && m_bitmap.size() >= needed) m_bitmapReadable = true;
    // The second bitmap of a TexFAT volume is never the one in use here.
    return;
  }
  DiagnosticPrintf("No allocation bitmap in the root directory: every cluster counts as free\n");
}

bool CExFatVolumeAccess::IsClusterUsed(uint64_t cluster) {
  if (!m_bitmapReadable || !IsValidCluster(cluster)) return false;
  // Bit 0 of byte 0 is cluster 2, so cluster 13 is bit 11, which is byte 1, bit 3.
  const uint64_t bit = cluster - 2;
  return (m_bitmap[bit / 8] >> (bit % 8)) & 1;
}

uint64_t CExFatVolumeAccess::ClusterToSector(uint64_t cluster) {
  // With the heap at sector 2048 and 8 sectors per cluster, cluster 5 starts at sector 2048 + 8 *
  // 3 = 2072.
  return m_clusterHeapOffset + static_cast<uint64_t>(m_sectorsPerCluster) * (cluster - 2);
}

bool CExFatVolumeAccess::ReadBytes(uint64_t offset, uint64_t bytes, uint8_t* buffer) {
  // The device reads at most a 32-bit count, and an offset above INT64_MAX is refused; a short
  // read counts as a failure.
  if (bytes > UINT32_MAX || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  uint32_t got = 0;
  return m_device->ReadAt(offset, buffer, static_cast<uint32_t>(bytes), &got) && got == bytes;
}

bool CExFatVolumeAccess::ReadSectors(uint64_t first, uint64_t last, uint8_t* buffer) {
  uint64_t offset = 0;
  // first * m_bytesPerSector is checked for overflow, and the count is inclusive: sectors 10 to 11
  // at 512 bytes read 1024 bytes from offset 5120.
  if (last < first || m_bytesPerSector == 0 || __builtin_mul_overflow(first, m_bytesPerSector, &offset)) return false;
  return ReadBytes(offset, (last - first + 1) * m_bytesPerSector, buffer);
}

bool CExFatVolumeAccess::ReadClusters(uint64_t first, uint64_t last, uint8_t* buffer) {
  if (last < first || !IsValidCluster(first) || !IsValidCluster(last)) return false;
  // The last sector read is the final one of cluster last, so the last cluster is read in full.
  return ReadSectors(ClusterToSector(first), ClusterToSector(last) + m_sectorsPerCluster - 1, buffer);
}

uint32_t CExFatVolumeAccess::GetFatEntry(uint64_t cluster) {
  if (!IsValidCluster(cluster)) return kEndOfChain;
  uint8_t entry[4] = {};
  // Entries are four bytes, indexed from 0 at the FAT's first sector: with the FAT at sector 128
  // and 512-byte sectors, cluster 5's entry is at byte 65536 + 20.
  const uint64_t offset = m_fatOffset * m_bytesPerSector + cluster * 4;
  // A failed read ends the chain instead of reporting an error.
  if (!ReadBytes(offset, 4, entry)) return kEndOfChain;
  return LE32(ByteSpan(entry, 4), 0);
}

bool CExFatVolumeAccess::ReadChain(uint32_t first, bool contiguous, uint64_t maxBytes, std::vector<uint8_t>* data) {
  data->clear();
  if (m_bytesPerCluster == 0) return false;
  std::unordered_set<uint64_t> seen;
  std::vector<uint8_t> cluster(m_bytesPerCluster);
  uint64_t c = first;
  // The walk ends at maxBytes, at a number outside the volume, or at a cluster seen before, so a
  // cycle cannot loop forever.
  while (data->size() < maxBytes && IsValidCluster(c) && seen.insert(c).second) {
    if (!ReadClusters(c, c, cluster.data())) return false;
    // The last cluster is trimmed to fit maxBytes: with 4096-byte clusters and maxBytes of 5000,
    // the walk takes 4096 bytes, then 904.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(m_bytesPerCluster, maxBytes - data->size()));
    data->insert(data->end(), cluster.begin(), cluster.begin() + n);
    c = contiguous ? c + 1 : GetFatEntry(c);
  }
  return !data->empty();
}
