#include "fat32/FatLayoutGuess.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/Reason.h"

namespace {

constexpr uint32_t kSector = 512;
// The FATs lie at the volume's start: a FAT32 card of 32 GiB has two of 4
// MiB; a FAT16 FAT is at most 128 KiB, after a few reserved sectors.
constexpr uint64_t kSearchedFat32 = 64u << 20;
constexpr uint64_t kSearchedFat16 = 2u << 20;
// The first FAT follows the reserved sectors, at most 65535 of them.
constexpr uint64_t kFirstFatWithin = 65535ull * 512;
constexpr uint32_t kChunk = 1u << 20;
constexpr uint32_t kMaxClusterBytes = 64u << 10;
constexpr uint32_t kRootRegionRead = 64u << 10;
// The root directory's entry counts mkfs.fat and Windows give FAT12 and FAT16.
constexpr std::array<uint32_t, 5> kRootEntryCounts{512, 224, 112, 240, 1024};

// Directory entry fields.
constexpr size_t kEntrySize = 32;
constexpr size_t kEntryAttributes = 0x0B;
constexpr size_t kEntryClusterHigh = 0x14;
constexpr size_t kEntryClusterLow = 0x1A;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;

// Boot sector fields written.
constexpr size_t kJump = 0x00;
constexpr size_t kOemName = 0x03;
constexpr size_t kBytesPerSector = 0x0B;
constexpr size_t kSectorsPerCluster = 0x0D;
constexpr size_t kReservedSectors = 0x0E;
constexpr size_t kNumberOfFats = 0x10;
constexpr size_t kRootEntryCount = 0x11;
constexpr size_t kMedia = 0x15;
constexpr size_t kSectorsPerFat16 = 0x16;
constexpr size_t kTotalSectors32 = 0x20;
constexpr size_t kSectorsPerFat32 = 0x24;
constexpr size_t kRootCluster = 0x2C;
constexpr size_t kFsInfoSector = 0x30;
constexpr size_t kFat16Signature = 0x26;
constexpr size_t kFat16TypeName = 0x36;
constexpr size_t kFat32Signature = 0x42;
constexpr size_t kFat32TypeName = 0x52;
constexpr size_t kBootSignature = 0x1FE;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A FAT's first sector: the media byte, then entry 1 all ones (FAT32 keeps its top 4 bits 0).
bool StartsAFat(ByteSpan sector, uint32_t fatBits) {
  if (sector.size() < 8 || sector[0] < 0xF0 || sector[1] != 0xFF || sector[2] != 0xFF) return false;
  if (fatBits == 32) return sector[3] == 0x0F && sector[4] == 0xFF && sector[5] == 0xFF && sector[6] == 0xFF;
  // FAT16's entry 1 is FF FF; FAT12 packs entry 1 into the next byte and a half.
  return sector[3] != 0x0F || sector[4] != 0xFF;
}

struct FatPair {
  uint64_t first = 0;  // sector of the first FAT: the reserved sectors
  uint64_t size = 0;   // sectors of one FAT
  uint8_t media = 0xF8;
};

// The first FAT and the next sector that starts the same way with the same
// bytes: its copy.
std::optional<FatPair> FindFats(CDevice& device, uint32_t fatBits, uint64_t deviceSize) {
  const uint64_t end = std::min(fatBits == 32 ? kSearchedFat32 : kSearchedFat16, deviceSize) / kSector * kSector;
  std::vector<uint8_t> chunk(kChunk);
  std::vector<uint8_t> first;
  FatPair pair;
  for (uint64_t at = 0; at < end; at += kChunk) {
    if (first.empty() && at > kFirstFatWithin) return std::nullopt;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kChunk, end - at));
    // A hole of a sparse image holds no FAT.
    if (device.NextDataAt(at) >= at + want) continue;
    if (!ReadExactly(device, at, chunk.data(), want)) return std::nullopt;
    for (uint32_t off = at == 0 ? kSector : 0; off + kSector <= want; off += kSector) {
      const ByteSpan sector(chunk.data() + off, kSector);
      if (!StartsAFat(sector, fatBits)) continue;
      if (first.empty()) {
        first.assign(sector.begin(), sector.end());
        pair.first = (at + off) / kSector;
        pair.media = sector[0];
      } else if (std::equal(first.begin(), first.end(), sector.begin())) {
        pair.size = (at + off) / kSector - pair.first;
        return pair;
      }
    }
  }
  return std::nullopt;
}

// The folders an entry region names: each folder entry's cluster.
std::vector<uint32_t> FolderClusters(ByteSpan entries, uint32_t fatBits) {
  std::vector<uint32_t> clusters;
  for (size_t at = 0; at + kEntrySize <= entries.size(); at += kEntrySize) {
    const ByteSpan e = entries.subspan(at, kEntrySize);
    if (e[0] == 0) break;
    if (e[0] == '.' || LE8(e, kEntryAttributes) == kAttrLongName || !(LE8(e, kEntryAttributes) & kAttrDirectory)) continue;
    const uint32_t high = fatBits == 32 ? LE16(e, kEntryClusterHigh) : 0;
    const uint32_t cluster = (high << 16) | LE16(e, kEntryClusterLow);
    if (cluster >= 2) clusters.push_back(cluster);
  }
  return clusters;
}

// How many of the folders lie where this cluster size puts them: their
// cluster starts with a '.' entry naming it.
int FoldersInPlace(CDevice& device, const std::vector<uint32_t>& folders, uint64_t dataStart, uint32_t clusterBytes,
                   uint32_t fatBits) {
  int count = 0;
  uint8_t dot[kEntrySize];
  for (uint32_t cluster : folders) {
    uint64_t at = 0;
    if (__builtin_mul_overflow(uint64_t{cluster - 2}, uint64_t{clusterBytes}, &at) ||
        __builtin_add_overflow(at, dataStart, &at) || !ReadExactly(device, at, dot, kEntrySize)) {
      continue;
    }
    const ByteSpan e(dot, kEntrySize);
    const uint32_t high = fatBits == 32 ? LE16(e, kEntryClusterHigh) : 0;
    if (std::memcmp(dot, ".          ", 11) == 0 && (LE8(e, kEntryAttributes) & kAttrDirectory) &&
        ((high << 16) | LE16(e, kEntryClusterLow)) == cluster) {
      ++count;
    }
  }
  return count;
}

struct Layout {
  uint32_t clusterBytes = 0;
  uint32_t rootEntries = 0;
  int agreeing = 0;
};

// The cluster size (and FAT12/16's root size) under which the most folders lie in place.
Layout BestLayout(CDevice& device, const FatPair& fats, uint32_t fatBits) {
  const uint64_t afterFats = (fats.first + 2 * fats.size) * kSector;
  std::vector<uint8_t> root(kRootRegionRead);
  uint32_t got = 0;
  if (!device.ReadAt(afterFats, root.data(), kRootRegionRead, &got)) return {};
  Layout best;
  const std::vector<uint32_t> rootCounts =
      fatBits == 32 ? std::vector<uint32_t>{0} : std::vector<uint32_t>(kRootEntryCounts.begin(), kRootEntryCounts.end());
  for (uint32_t rootEntries : rootCounts) {
    const uint64_t rootBytes = uint64_t{rootEntries} * kEntrySize;
    // FAT32's root is cluster 2, at the data area's start; the first cluster's worth is read.
    const ByteSpan region(root.data(), std::min<size_t>(got, fatBits == 32 ? kSector * 8 : rootBytes));
    const std::vector<uint32_t> folders = FolderClusters(region, fatBits);
    for (uint32_t clusterBytes = kSector; clusterBytes <= kMaxClusterBytes; clusterBytes *= 2) {
      const int agreeing = FoldersInPlace(device, folders, afterFats + rootBytes, clusterBytes, fatBits);
      if (agreeing > best.agreeing) best = Layout{clusterBytes, rootEntries, agreeing};
    }
  }
  return best;
}

}  // namespace

std::optional<BootCopy> InferFatBootSector(CDevice& device, uint32_t fatBits) {
  DiskGeometry geometry;
  if (!device.GetGeometry(&geometry) || geometry.diskSize < 64 * kSector) return std::nullopt;
  const std::optional<FatPair> fats = FindFats(device, fatBits, geometry.diskSize);
  if (!fats || fats->size == 0 || fats->first > 0xFFFF || (fatBits != 32 && fats->size > 0xFFFF)) return std::nullopt;
  const Layout layout = BestLayout(device, *fats, fatBits);
  if (layout.agreeing == 0) return std::nullopt;
  std::vector<uint8_t> boot(kSector, 0);
  boot[kJump] = 0xEB;
  boot[kJump + 1] = 0x58;
  boot[kJump + 2] = 0x90;
  std::memcpy(boot.data() + kOemName, "MSWIN4.1", 8);
  Put16(boot, kBytesPerSector, kSector);
  boot[kSectorsPerCluster] = static_cast<uint8_t>(layout.clusterBytes / kSector);
  Put16(boot, kReservedSectors, static_cast<uint32_t>(fats->first));
  boot[kNumberOfFats] = 2;
  Put16(boot, kRootEntryCount, layout.rootEntries);
  boot[kMedia] = fats->media;
  Put32(boot, kTotalSectors32, static_cast<uint32_t>(std::min<uint64_t>(geometry.diskSize / kSector, UINT32_MAX)));
  if (fatBits == 32) {
    Put32(boot, kSectorsPerFat32, static_cast<uint32_t>(fats->size));
    Put32(boot, kRootCluster, 2);
    Put16(boot, kFsInfoSector, 1);
    boot[kFat32Signature] = 0x29;
    std::memcpy(boot.data() + kFat32TypeName, "FAT32   ", 8);
  } else {
    Put16(boot, kSectorsPerFat16, static_cast<uint32_t>(fats->size));
    boot[kFat16Signature] = 0x29;
    std::memcpy(boot.data() + kFat16TypeName, "FAT     ", 8);
  }
  Put16(boot, kBootSignature, 0xAA55);
  const std::string fatSize = std::to_string(fats->size), reserved = std::to_string(fats->first);
  const std::string clusterBytes = std::to_string(layout.clusterBytes), agreeing = std::to_string(layout.agreeing);
  std::string how = fatBits == 32 ? Said(ReasonCode::FatGeometryInferred, {fatSize, reserved, clusterBytes, agreeing})
                                  : Said(ReasonCode::FatGeometryInferredWithRoot,
                                         {fatSize, reserved, clusterBytes, std::to_string(layout.rootEntries), agreeing});
  return BootCopy{0, std::move(boot), std::move(how)};
}
