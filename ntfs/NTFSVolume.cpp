/*
 * Opens an NTFS volume from a device. It reads the 512-byte boot sector for sector, cluster and
 * record sizes and the MFT and mirror offsets. It then reads $Volume (record 3) to require version
 * 3.0 or later, and $MFT (record 0) to get the MFT's data stream. Either system record may come
 * from $MFTMirr when the main copy fails its check. Later records are read through that stream,
 * either from a cached window (ReadMFTRecord) or straight from the device (ReadMFTRecordDirect).
 * The layout constructor takes the geometry as given, and FindNtfsBootCopy searches the device's
 * end for a backup boot sector.
 */
#include "ntfs/NTFSVolume.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ntfs/FileRecord.h"
#include "platform/ByteOrder.h"
#include "platform/Reason.h"

namespace {
// Boot sector offsets.
constexpr size_t kOemId = 0x03;
constexpr size_t kBytesPerSector = 0x0B;
constexpr size_t kSectorsPerCluster = 0x0D;
constexpr size_t kTotalSectors = 0x28;
constexpr size_t kMftCluster = 0x30;
constexpr size_t kMftMirrCluster = 0x38;
// This byte and the next are signed and decoded by DecodeRecordSize.
constexpr size_t kClustersPerFileRecord = 0x40;
constexpr size_t kClustersPerIndexBlock = 0x44;
constexpr uint32_t kBootSectorSize = 512;

// Bounds that no real volume exceeds; a boot sector outside them is garbage.
constexpr uint32_t kMaxClusterSize = 2u << 20;
constexpr uint32_t kMaxFileRecordSize = 64u << 10;

constexpr uint64_t kVolumeRecord = 3;
constexpr uint64_t kMftRecord = 0;

// n > 0: n clusters; n <= 0: 2 to the power -n bytes. 0 when out of range.
uint32_t DecodeRecordSize(int8_t n, uint32_t clusterSize) {
  // For example, 1 with 4096-byte clusters gives 4096, and -10 gives 1 << 10 = 1024. A value of 0
  // gives 1 byte, which the caller rejects; -128 gives 0.
  if (n > 0) return static_cast<uint32_t>(n) * clusterSize;
  const int shift = -static_cast<int>(n);
  return shift < 31 ? 1u << shift : 0;
}

// v & (v - 1) clears the lowest set bit, leaving 0 only for a single bit.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace

CNTFSVolume::CNTFSVolume(std::shared_ptr<CDevice> device) : m_device(std::move(device)) { Open(); }

// Reads no boot sector or MFT. The mirror offset UINT64_MAX disables mirror fallback, the index
// block size is fixed at 4096, and readiness needs a device and a nonzero sectors-per-cluster.
CNTFSVolume::CNTFSVolume(std::shared_ptr<CDevice> device, const NtfsLayout& layout)
    : m_device(std::move(device)),
      m_bytesPerSector(layout.bytesPerSector),
      m_clusterSize(layout.clusterSize),
      m_totalSectors(layout.totalSectors),
      m_sectorsPerCluster(layout.bytesPerSector == 0 ? 0 : layout.clusterSize / layout.bytesPerSector),
      m_fileRecordSize(layout.recordSize),
      m_indexBlockSize(4096),
      m_mftOffset(layout.mftOffset),
      m_mftMirrOffset(UINT64_MAX),
      m_ready(m_device != nullptr && m_sectorsPerCluster != 0) {}

CNTFSVolume::~CNTFSVolume() = default;

// Keeps the reason for the caller and reports it; always returns false.
bool CNTFSVolume::Reject(DecodeError error) {
  m_openError = error.AsReason();
  ReportRejected(error);
  return false;
}

// An unreadable or invalid boot sector drops the device. A failed version check keeps it with
// m_ready unset. The order matters: the MFT record is loaded only after $Volume passes.
void CNTFSVolume::Open() {
  if (!m_device) {
    m_openError = Said(ReasonCode::NoDevice);
    return;
  }
  uint8_t boot[kBootSectorSize];
  if (!ReadExactly(*m_device, 0, boot, kBootSectorSize)) {
    m_openError = Said(ReasonCode::BootSectorUnreadable, {m_device->LastErrorText()});
    m_device.reset();
    return;
  }
  if (!DecodeBootSector(boot)) {
    m_device.reset();
    return;
  }
  if (!CheckVersion()) return;
  LoadMFTRecord();
  if (m_mftData == nullptr) {
    // Without the MFT's data no record from 16 up can be read.
    m_ready = false;
    return;
  }
  // Primes the window at the MFT's start; its result is ignored because ReadMFTRecord refills on a
  // miss.
  FillCache(0);
}

bool CNTFSVolume::DecodeBootSector(const uint8_t* bootBytes) {
  const ByteSpan boot(bootBytes, kBootSectorSize);
  auto reject = [&](size_t offset, const char* field, uint64_t found, const char* expected) {
    return Reject(DecodeError{"NTFS boot sector", offset, field, HexValue(found), expected});
  };
  if (std::memcmp(bootBytes + kOemId, "NTFS    ", 8) != 0) {
    return reject(kOemId, "OEM name", LE64(boot, kOemId), "\"NTFS    \"");
  }
  m_bytesPerSector = LE16(boot, kBytesPerSector);
  m_sectorsPerCluster = LE8(boot, kSectorsPerCluster);
  m_totalSectors = LE64(boot, kTotalSectors);
  if (!IsPowerOfTwo(m_bytesPerSector) || m_bytesPerSector < 256) {
    return reject(kBytesPerSector, "bytes per sector", m_bytesPerSector, "a power of two from 256");
  }
  if (m_sectorsPerCluster == 0) return reject(kSectorsPerCluster, "sectors per cluster", 0, "at least 1");
  // For example, 512 * 8 gives 4096. Sectors of 32768 bytes times 255 would exceed the 2 MiB bound
  // checked next.
  m_clusterSize = static_cast<uint32_t>(m_bytesPerSector) * m_sectorsPerCluster;
  if (m_clusterSize > kMaxClusterSize) {
    return reject(kSectorsPerCluster, "sectors per cluster", m_sectorsPerCluster, "clusters of at most 2 MiB");
  }
  m_fileRecordSize = DecodeRecordSize(static_cast<int8_t>(LE8(boot, kClustersPerFileRecord)), m_clusterSize);
  m_indexBlockSize = DecodeRecordSize(static_cast<int8_t>(LE8(boot, kClustersPerIndexBlock)), m_clusterSize);
  if (m_fileRecordSize < 256 || m_fileRecordSize > kMaxFileRecordSize) {
    return reject(kClustersPerFileRecord, "clusters per file record", LE8(boot, kClustersPerFileRecord),
                  "file records of 256 bytes to 64 KiB");
  }
  // The MFT's byte offset is cluster times cluster size; a product past 64 bits is rejected.
  if (__builtin_mul_overflow(LE64(boot, kMftCluster), static_cast<uint64_t>(m_clusterSize), &m_mftOffset)) {
    return reject(kMftCluster, "MFT cluster", LE64(boot, kMftCluster), "a cluster on a 64-bit device");
  }
  // A mirror past what can be addressed is simply never read.
  if (__builtin_mul_overflow(LE64(boot, kMftMirrCluster), static_cast<uint64_t>(m_clusterSize), &m_mftMirrOffset)) {
    m_mftMirrOffset = UINT64_MAX;
  }
  return true;
}

namespace {
constexpr size_t kBootSignature = 0x1FE;
constexpr uint64_t kBackupSearched = 16u << 20;
constexpr uint32_t kBackupChunk = 1u << 20;

// A copy of a boot sector at byte `at` of the device: its own fields must put it in the volume's last sector.
bool HoldsNtfsBackup(ByteSpan sector, uint64_t at) {
  if (std::memcmp(sector.data() + kOemId, "NTFS    ", 8) != 0 || LE16(sector, kBootSignature) != 0xAA55) return false;
  const uint16_t bytesPerSector = LE16(sector, kBytesPerSector);
  if (!IsPowerOfTwo(bytesPerSector) || bytesPerSector < 256 || bytesPerSector > 4096 || at % bytesPerSector != 0) {
    return false;
  }
  return LE8(sector, kSectorsPerCluster) != 0 && LE64(sector, kTotalSectors) == at / bytesPerSector;
}
}  // namespace

// Scans the last 16 MiB downward in 1 MiB chunks, sector by sector, and returns the highest match.
// That match is read again at its own sector size. Any failed read ends the search with nothing.
std::optional<BootCopy> FindNtfsBootCopy(CDevice& device) {
  DiskGeometry geometry;
  if (!device.GetGeometry(&geometry) || geometry.diskSize < kBootSectorSize) return std::nullopt;
  // For example, a 1,000,000,100-byte disk gives an end of 1,000,000,000.
  const uint64_t end = geometry.diskSize / kBootSectorSize * kBootSectorSize;
  const uint64_t floor = end > kBackupSearched ? end - kBackupSearched : 0;
  std::vector<uint8_t> chunk(kBackupChunk);
  for (uint64_t top = end; top > floor;) {
    const uint64_t from = std::max(floor, top > kBackupChunk ? top - kBackupChunk : 0);
    const uint32_t length = static_cast<uint32_t>(top - from);
    if (!ReadExactly(device, from, chunk.data(), length)) return std::nullopt;
    for (uint64_t at = top - kBootSectorSize; at >= from; at -= kBootSectorSize) {
      const ByteSpan sector(chunk.data() + (at - from), kBootSectorSize);
      if (HoldsNtfsBackup(sector, at)) {
        BootCopy copy{at, std::vector<uint8_t>(LE16(sector, kBytesPerSector)), {}};
        if (!ReadExactly(device, at, copy.bytes.data(), static_cast<uint32_t>(copy.bytes.size()))) return std::nullopt;
        return copy;
      }
      // When from is 0, at would wrap below it, so the loop ends here.
      if (at < from + kBootSectorSize) break;
    }
    top = from;
  }
  return std::nullopt;
}

// The check runs on whichever copy is read and may set volume state. On a double failure, the main
// copy's fault is reported.
bool CNTFSVolume::ReadSystemRecord(CFileRecord& record, uint64_t n,
                                   const std::function<DecodeError(CFileRecord&)>& check) {
  const DecodeError fault = record.ReadRecord(n) ? check(record) : record.GetLastError();
  if (fault.empty()) return true;
  if (m_mftMirrOffset != UINT64_MAX && record.ReadMirrorRecord(n) && check(record).empty()) {
    m_notes.push_back(Said(ReasonCode::MirrorRecordUsed, {std::to_string(n), fault.AsReason()}));
    return true;
  }
  return Reject(fault);
}

bool CNTFSVolume::CheckVersion() {
  CFileRecord volumeRecord(this);
  volumeRecord.SetAttrMask(kMaskVolume);
  const auto check = [this](CFileRecord& record) -> DecodeError {
    // The parse result is ignored; a missing attribute shows as an empty list 6. kMaskVolume 0x63
    // selects 0x10, 0x20, 0x60 and 0x70.
    record.ParseAttrs();
    CSList<CAttrBase>& infos = record.GetAttrList(6);
    if (infos.IsEmpty()) return DecodeError{"$Volume (MFT record 3)", 0, "$VOLUME_INFORMATION", "none", "one"};
    m_version = static_cast<CAttr_VolInfo*>(infos.At(0))->GetVersion();
    if (m_version < 0x0300) {
      return DecodeError{"$VOLUME_INFORMATION", 0x08, "NTFS version", HexValue(m_version), "3.0 (0x300) or later"};
    }
    return {};
  };
  if (!ReadSystemRecord(volumeRecord, kVolumeRecord, check)) return false;
  // m_ready is set only after the version passes; Open clears it again when the MFT data is
  // missing.
  m_ready = true;
  return true;
}

// The volume keeps this record because m_mftData points into it, to a list entry or its merged
// stream. It must outlive m_mftData and never be re-read.
void CNTFSVolume::LoadMFTRecord() {
  m_mftRecord = std::make_unique<CFileRecord>(this);
  m_mftRecord->SetAttrMask(kMaskData);
  const auto check = [](CFileRecord& record) -> DecodeError {
    record.ParseAttrs();
    // The MFT's own data may continue in further extents through its attribute list.
    CAttrBase* data = record.FindUnnamedData();
    if (data == nullptr) return DecodeError{"$MFT (MFT record 0)", 0, "$DATA", "none", "the MFT's data stream"};
    if (!data->IsDataRunOK()) {
      const DecodeError& runs = static_cast<CAttrNonResident*>(data)->GetRunListError();
      return runs.empty() ? DecodeError{"$MFT (MFT record 0)", 0, "$DATA run list", "unusable", "usable"} : runs;
    }
    return {};
  };
  // On failure m_mftData stays unset, which Open checks.
  if (ReadSystemRecord(*m_mftRecord, kMftRecord, check)) m_mftData = m_mftRecord->FindUnnamedData();
}

bool CNTFSVolume::FillCache(uint64_t position) {
  // Only what the MFT's runs map can be read into the window.
  const uint64_t dataSize = m_mftData->GetReadableSize();
  // Emptied first, so a failed fill leaves no window.
  m_cacheLength = 0;
  if (position >= dataSize) return false;
  uint64_t length = std::min<uint64_t>(kCacheSize, dataSize - position);
  // The MFT cannot be larger than the device it lies on, whatever its size field says.
  DiskGeometry geometry;
  if (m_device->GetGeometry(&geometry)) length = std::min(length, geometry.diskSize);
  if (length < m_fileRecordSize) return false;
  // The buffer only grows.
  if (m_cache.size() < length) m_cache.resize(length);
  uint32_t got = 0;
  m_cacheStart = position;
  // A failed read keeps only what arrived, so no stale record is handed out.
  m_mftData->ReadData(position, m_cache.data(), static_cast<uint32_t>(length), &got);
  m_cacheLength = got;
  // True only for a full read; a partial one still sets the length to what arrived.
  return got == length;
}

// For example, record 100 with 1024-byte records lies at byte 102,400 and needs 1024 readable
// bytes from there.
bool CNTFSVolume::RecordPosition(uint64_t recordNumber, uint64_t* position) const {
  if (m_mftData == nullptr) return false;
  if (__builtin_mul_overflow(recordNumber, static_cast<uint64_t>(m_fileRecordSize), position)) {
    return false;
  }
  const uint64_t dataSize = m_mftData->GetReadableSize();
  // Subtracting avoids the wrap that position + size could cause.
  return *position < dataSize && dataSize - *position >= m_fileRecordSize;
}

bool CNTFSVolume::ReadMFTRecord(uint64_t recordNumber, uint8_t* out) {
  uint64_t position = 0;
  if (!RecordPosition(recordNumber, &position)) return false;
  // Written as a difference so the end test cannot wrap.
  const bool inWindow = position >= m_cacheStart &&
                        position - m_cacheStart + m_fileRecordSize <= m_cacheLength;
  if (!inWindow) {
    // A miss refills starting at this record, so the records after it are then served from the
    // window.
    FillCache(position);
    if (m_cacheLength < m_fileRecordSize) return false;
  }
  std::memcpy(out, m_cache.data() + (position - m_cacheStart), m_fileRecordSize);
  return true;
}

// Bypasses and leaves the window untouched; fails unless every byte of the record arrives.
bool CNTFSVolume::ReadMFTRecordDirect(uint64_t recordNumber, uint8_t* out) {
  uint64_t position = 0;
  uint32_t got = 0;
  return RecordPosition(recordNumber, &position) &&
         m_mftData->ReadData(position, out, m_fileRecordSize, &got) && got == m_fileRecordSize;
}
