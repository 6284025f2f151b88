/*
 * Holds sector and cluster arithmetic shared by volume readers: a bounds-checked whole-sector
 * read, a clamp of a volume's cluster count to what the device holds, and the step past sparse
 * holes that DataClusterFrom uses.
 */
#include <cstdio>

#include "platform/Diagnostics.h"
#include "volume/RawVolumeAccess.h"

bool ReadDeviceSectors(CDevice& device, uint32_t bytesPerSector, uint64_t first, uint64_t last, uint8_t* buffer) {
  if (last < first || bytesPerSector == 0) return false;
  const uint64_t count = last - first + 1;
  uint64_t bytes = 0;
  uint64_t offset = 0;
  // The byte count must fit ReadAt's 32-bit length and the offset must fit a signed 64-bit value.
  // 2^23 sectors of 512 bytes (4 GiB) is refused.
  if (__builtin_mul_overflow(count, bytesPerSector, &bytes) || bytes > UINT32_MAX ||
      __builtin_mul_overflow(first, bytesPerSector, &offset) || offset > static_cast<uint64_t>(INT64_MAX)) {
    DiagnosticPrintf("Failed accessing sector number %llu - beyond what a device can address\n",
                     static_cast<unsigned long long>(first));
    return false;
  }
  uint32_t got = 0;
  if (!device.ReadAt(offset, buffer, static_cast<uint32_t>(bytes), &got)) {
    DiagnosticPrintf("Error reading from the device, Code: 0x%X\n", device.LastError());
    return false;
  }
  // A short read is a failure: its caller uses none of the buffer.
  return got == bytes;
}

uint64_t ClustersTheDeviceHolds(CDevice& device, uint64_t clusterCount, uint32_t bytesPerSector,
                                uint64_t firstClusterSector, uint32_t sectorsPerCluster) {
  DiskGeometry disk;
  // When the geometry is unknown or a size is zero, the volume's own count is kept.
  if (bytesPerSector == 0 || sectorsPerCluster == 0 || !device.GetGeometry(&disk)) return clusterCount;
  const uint64_t sectors = disk.diskSize / bytesPerSector;
  // A 1,000,000-byte disk of 512-byte sectors has 1953 sectors. With clusters from sector 33 and 8
  // sectors each, it holds (1953 - 33) / 8 = 240.
  const uint64_t held = sectors > firstClusterSector ? (sectors - firstClusterSector) / sectorsPerCluster : 0;
  if (held >= clusterCount) return clusterCount;
  DiagnosticPrintf("The device holds %llu of the volume's %llu clusters\n", static_cast<unsigned long long>(held),
                   static_cast<unsigned long long>(clusterCount));
  return held;
}

uint64_t CVolumeAccess::DataClusterOn(CDevice& device, uint64_t cluster) {
  const uint64_t at = SectorToVolumeOffset(ClusterToSector(cluster));
  const uint64_t data = device.NextDataAt(at);
  const uint32_t size = GetClusterSize();
  // No hole ahead, or no cluster size: the cluster stands.
  if (data <= at || size == 0) return cluster;
  // The cluster that holds the data's first byte: a partial cluster is read.
  const uint64_t skipped = (data - at) / size;
  // Saturates instead of wrapping past UINT64_MAX.
  return skipped > UINT64_MAX - cluster ? UINT64_MAX : cluster + skipped;
}
