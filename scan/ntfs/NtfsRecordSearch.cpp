#include "scan/ntfs/NtfsRecordSearch.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "ntfs/FileRecord.h"
#include "ntfs/NTFSVolume.h"
#include "platform/Diagnostics.h"
#include "platform/PartitionDevice.h"
#include "platform/Reason.h"
#include "scan/ntfs/NtfsScan.h"

namespace {

constexpr uint32_t kFileSignature = 0x454C4946;  // "FILE"
// The update sequence protects the last two bytes of every 512; records start on such a boundary.
constexpr uint32_t kStride = 512;

constexpr uint32_t kMftRecord = 0;
constexpr uint32_t kMirrorRecord = 1;
constexpr uint32_t kBootRecord = 7;
constexpr uint32_t kFirstUserRecord = 16;
constexpr uint32_t kBootFileBytes = 8192;
constexpr uint32_t kMaxClusterSize = 2u << 20;
// Each found record's place is kept until the files are listed (its bytes
// are read again then): a bound on that memory.
constexpr size_t kMaxFoundRecords = 1u << 24;
// Old volumes' ids hold their index in 7 bits.
constexpr size_t kMaxOldVolumes = 64;

struct FoundRecord {
  uint64_t at = 0;  // byte of the scanned volume
  uint32_t number = 0;
  uint32_t size = 0;
};

struct OldVolume {
  NtfsLayout layout;
  uint64_t start = 0;  // byte of the scanned volume where the old one begins
  bool fromRecordZero = false;
  std::vector<size_t> records;
  std::set<uint32_t> numbers;
};

// Where record `number` lies by an MFT's runs, in clusters of clusterSize
// from byte `start`; nullopt when the runs do not map it.
std::optional<uint64_t> RecordPlace(const std::vector<tagDataRun_Entry>& runs, uint64_t clusterSize, uint64_t start,
                                    uint64_t number, uint32_t recordSize) {
  uint64_t byte = 0;
  if (__builtin_mul_overflow(number, uint64_t{recordSize}, &byte)) return std::nullopt;
  const uint64_t vcn = byte / clusterSize;
  for (const tagDataRun_Entry& run : runs) {
    if (vcn < run.startVCN || vcn - run.startVCN >= run.clusters || run.lcn < 0) continue;
    uint64_t at = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(run.lcn) + (vcn - run.startVCN), clusterSize, &at) ||
        __builtin_add_overflow(at, start, &at) || __builtin_add_overflow(at, byte % clusterSize, &at)) {
      return std::nullopt;
    }
    return at;
  }
  return std::nullopt;
}

uint64_t DeviceSize(CDevice& device) {
  DiskGeometry geometry;
  return device.GetGeometry(&geometry) ? geometry.diskSize : 0;
}

// The MFT's clusters past its data size are the volume's and never read by
// the walk; after a quick format they hold the old MFT's records there.
constexpr uint64_t kMaxMftSlack = 64u << 20;

class CNtfsRecordSearch : public IStructureSearch {
 public:
  explicit CNtfsRecordSearch(ScanResults& results) : m_results(results) {
    ReadMftSlack();
    m_slackRecords = m_records.size();
  }

  // The records the scan met (the MFT's slack is read again when a scan goes on).
  std::vector<uint64_t> MetBefore(uint64_t at) const override {
    std::vector<uint64_t> met;
    for (size_t i = m_slackRecords; i < m_records.size(); ++i) {
      const FoundRecord& r = m_records[i];
      if (r.at < at) met.insert(met.end(), {r.at, uint64_t{r.number} << 32 | r.size});
    }
    return met;
  }

  void GoOnFrom(const std::vector<uint64_t>& met) override {
    for (size_t i = 0; i + 1 < met.size(); i += 2) {
      if (m_records.size() >= kMaxFoundRecords) {
        m_full = true;
        return;
      }
      const auto size = static_cast<uint32_t>(met[i + 1]);
      // A saved scan is a file like any other: a record size no volume has is left out.
      if (size < 256 || size > 65536) continue;
      m_records.push_back(FoundRecord{met[i], static_cast<uint32_t>(met[i + 1] >> 32), size});
    }
  }

  bool TakeUnit(uint64_t /*unit*/, ByteSpan unitData, uint32_t unitSize, uint64_t at) override {
    bool startsWithRecord = false;
    const size_t end = std::min<size_t>(unitSize, unitData.size());
    for (size_t offset = 0; offset + kStride <= end; offset += kStride) {
      if (unitData[offset] != 'F' || LE32(unitData, offset) != kFileSignature) continue;
      const uint32_t size = TakeRecord(unitData.subspan(offset), at + offset);
      if (size == 0) continue;
      startsWithRecord = startsWithRecord || offset == 0;
      offset += size - kStride;
    }
    return startsWithRecord;
  }

  void Finish(ScanResults& results) override {
    if (m_records.empty()) return;
    DropCurrentMftRecords(results);
    // In disk order, so that a record is found at its place by a binary search.
    std::sort(m_records.begin(), m_records.end(),
              [](const FoundRecord& a, const FoundRecord& b) { return a.at < b.at; });
    std::vector<OldVolume> volumes = GroupByMft(results);
    for (size_t v = 0; v < volumes.size() && v < kMaxOldVolumes; ++v) ListVolume(results, volumes[v]);
    if (volumes.size() > kMaxOldVolumes) {
      results.notes.push_back(Said(ReasonCode::FormerGroupsLeftOut,
                                   {std::to_string(volumes.size() - kMaxOldVolumes), std::to_string(kMaxOldVolumes)}));
    }
    if (m_full) {
      results.notes.push_back(Said(ReasonCode::FormerRecordsLeftOut, {std::to_string(kMaxFoundRecords)}));
    }
    m_records.clear();
  }

 private:
  // The record at `at`, read again from the volume where it runs past the bytes at hand.
  uint32_t TakeRecord(ByteSpan data, uint64_t at) {
    const uint32_t stated = StatedRecordSize(data);
    if (stated == 0) return 0;
    ByteSpan bytes = data;
    std::vector<uint8_t> read;
    if (data.size() < stated) {
      read.resize(stated);
      if (!ReadExactly(*m_results.device, at, read.data(), stated)) return 0;
      bytes = read;
    }
    const uint32_t size = FileRecordAt(bytes);
    if (size == 0) return 0;
    if (m_records.size() >= kMaxFoundRecords) {
      m_full = true;
      return size;
    }
    m_records.push_back(FoundRecord{at, StoredRecordNumber(bytes), size});
    return size;
  }

  void ReadMftSlack() {
    const CNTFSVolume* current = NtfsVolumeOf(m_results);
    const auto* mft = current != nullptr ? dynamic_cast<const CAttrNonResident*>(current->GetMFTDataAttr()) : nullptr;
    if (mft == nullptr || current->GetFileRecordSize() == 0) return;
    const uint32_t size = current->GetFileRecordSize();
    uint64_t allocated = 0;
    const uint64_t used = mft->GetDataSize(&allocated);
    std::vector<uint8_t> bytes(size);
    const uint64_t last = std::min(allocated, used + kMaxMftSlack) / size;
    for (uint64_t n = (used + size - 1) / size; n < last; ++n) {
      const std::optional<uint64_t> place = RecordPlace(mft->GetRuns(), current->GetBytesPerCluster(), 0, n, size);
      if (!place || !ReadExactly(*m_results.device, *place, bytes.data(), size)) continue;
      TakeRecord(bytes, *place);
    }
  }

  // The records of the MFT the volume reads, and of its mirror, are listed by its walk.
  void DropCurrentMftRecords(const ScanResults& results) {
    const CNTFSVolume* current = NtfsVolumeOf(results);
    if (current == nullptr) return;
    const auto* mft = dynamic_cast<const CAttrNonResident*>(current->GetMFTDataAttr());
    const uint32_t size = current->GetFileRecordSize();
    const uint64_t walked = mft != nullptr ? mft->GetReadableSize() / std::max<uint32_t>(size, 1) : 0;
    std::erase_if(m_records, [&](const FoundRecord& record) {
      if (record.number < 4 && current->GetMFTMirrOffset() != UINT64_MAX &&
          record.at == current->GetMFTMirrOffset() + uint64_t{record.number} * size) {
        return true;
      }
      if (mft == nullptr || record.number >= walked) return false;
      const std::optional<uint64_t> place = RecordPlace(mft->GetRuns(), current->GetBytesPerCluster(), 0, record.number, size);
      return place && *place == record.at;
    });
  }

  uint32_t SizeOf(const FoundRecord& record) const { return record.size; }

  // Record 0 of an old MFT maps every record of it by its runs: the old
  // volume's clusters and where it began follow from where record 0 lies.
  std::vector<OldVolume> GroupByMft(const ScanResults& results) {
    std::vector<OldVolume> volumes;
    std::vector<bool> taken(m_records.size(), false);
    // Each record 0 tried costs a pass over every record: a disk of copies of one must not cost billions.
    size_t tried = 0;
    for (size_t i = 0; i < m_records.size() && tried < kMaxOldVolumes; ++i) {
      if (m_records[i].number != kMftRecord || taken[i]) continue;
      ++tried;
      std::optional<OldVolume> volume = VolumeOfRecordZero(results, i);
      if (!volume) continue;
      for (size_t j = 0; j < m_records.size(); ++j) {
        const FoundRecord& record = m_records[j];
        if (taken[j] || SizeOf(record) != volume->layout.recordSize || volume->numbers.count(record.number)) continue;
        const std::optional<uint64_t> place = RecordPlace(m_mftRuns, volume->layout.clusterSize, volume->start,
                                                          record.number, volume->layout.recordSize);
        if (!place || *place != record.at) continue;
        taken[j] = true;
        volume->records.push_back(j);
        volume->numbers.insert(record.number);
      }
      volumes.push_back(std::move(*volume));
    }
    GroupTheRest(results, taken, volumes);
    return volumes;
  }

  // Records no record 0 maps: grouped by the MFT start their number and
  // place give, and groups joined where their numbers never clash (the
  // pieces of one fragmented MFT), the largest first.
  void GroupTheRest(const ScanResults& results, const std::vector<bool>& taken, std::vector<OldVolume>& volumes) {
    std::map<std::pair<uint64_t, uint32_t>, std::vector<size_t>> groups;
    for (size_t j = 0; j < m_records.size(); ++j) {
      const FoundRecord& record = m_records[j];
      // The system records of a volume no record 0 maps tell nothing of its files.
      if (taken[j] || record.number < kFirstUserRecord) continue;
      const uint64_t offset = uint64_t{record.number} * SizeOf(record);
      if (offset > record.at) continue;
      groups[{record.at - offset, SizeOf(record)}].push_back(j);
    }
    std::vector<std::pair<std::pair<uint64_t, uint32_t>, std::vector<size_t>>> ordered(groups.begin(), groups.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    const CNTFSVolume* current = NtfsVolumeOf(results);
    for (auto& [key, members] : ordered) {
      OldVolume* home = nullptr;
      for (OldVolume& volume : volumes) {
        if (volume.layout.recordSize != key.second) continue;
        const bool clash = std::any_of(members.begin(), members.end(),
                                       [&](size_t j) { return volume.numbers.count(m_records[j].number) != 0; });
        if (!clash) {
          home = &volume;
          break;
        }
      }
      if (home == nullptr) {
        OldVolume fresh;
        fresh.layout.clusterSize = current != nullptr ? current->GetBytesPerCluster() : 4096;
        fresh.layout.bytesPerSector = current != nullptr ? current->GetBytesPerSector() : 512;
        fresh.layout.recordSize = key.second;
        fresh.layout.mftOffset = key.first;
        volumes.push_back(std::move(fresh));
        home = &volumes.back();
      }
      for (size_t j : members) {
        home->records.push_back(j);
        home->numbers.insert(m_records[j].number);
      }
    }
  }

  // The runs of a record's unnamed data, read through a volume of any
  // cluster size (runs count clusters, whatever their size).
  std::vector<tagDataRun_Entry> DataRuns(const FoundRecord& found) {
    NtfsLayout layout;
    layout.recordSize = SizeOf(found);
    CNTFSVolume scratch(m_results.device, layout);
    CFileRecord record(&scratch);
    record.SetAttrMask(kMaskData);
    if (!record.ReadRecordAt(found.at, found.number) || !record.ParseAttrs()) return {};
    const auto* data = dynamic_cast<const CAttrNonResident*>(record.FindUnnamedData());
    return data != nullptr ? data->GetRuns() : std::vector<tagDataRun_Entry>{};
  }

  const FoundRecord* FindRecord(uint64_t at, uint32_t number) const {
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), at,
                                     [](const FoundRecord& record, uint64_t place) { return record.at < place; });
    return it != m_records.end() && it->at == at && it->number == number ? &*it : nullptr;
  }

  // A record 0 at byte p0 whose first run starts at cluster c0 puts its
  // volume's start at p0 - c0 * clusterSize for each cluster size. The size
  // taken is the one under which the volume's own records agree: $MFTMirr's
  // run leads to a copy of record 0, $Boot's covers the 8 KiB boot file from
  // cluster 0; else the one that starts where the scanned volume does.
  std::optional<OldVolume> VolumeOfRecordZero(const ScanResults& results, size_t index) {
    const FoundRecord& zero = m_records[index];
    std::vector<tagDataRun_Entry> runs = DataRuns(zero);
    if (runs.empty() || runs.front().lcn <= 0 || runs.front().startVCN != 0) return std::nullopt;
    const uint32_t recordSize = SizeOf(zero);
    const FoundRecord* mirror = FindRecord(zero.at + recordSize, kMirrorRecord);
    const FoundRecord* boot = FindRecord(zero.at + uint64_t{kBootRecord} * recordSize, kBootRecord);
    const std::vector<tagDataRun_Entry> mirrorRuns = mirror ? DataRuns(*mirror) : std::vector<tagDataRun_Entry>{};
    const std::vector<tagDataRun_Entry> bootRuns = boot ? DataRuns(*boot) : std::vector<tagDataRun_Entry>{};
    const CNTFSVolume* current = NtfsVolumeOf(results);
    const uint32_t preferred = current != nullptr ? current->GetBytesPerCluster() : 4096;
    std::optional<std::tuple<int, bool, bool>> best;
    uint32_t bestSize = 0;
    for (uint32_t clusterSize = kStride; clusterSize <= kMaxClusterSize; clusterSize *= 2) {
      uint64_t before = 0;
      if (clusterSize < recordSize && recordSize % clusterSize != 0) continue;
      if (__builtin_mul_overflow(static_cast<uint64_t>(runs.front().lcn), uint64_t{clusterSize}, &before) ||
          before > zero.at || (zero.at - before) % kStride != 0) {
        continue;
      }
      const uint64_t start = zero.at - before;
      int agree = 0;
      if (!mirrorRuns.empty() && mirrorRuns.front().lcn > 0 && MirrorHoldsRecordZero(mirrorRuns, clusterSize, start, recordSize)) {
        agree += 2;
      }
      if (!bootRuns.empty() && bootRuns.front().lcn == 0 &&
          bootRuns.front().clusters == (kBootFileBytes + clusterSize - 1) / clusterSize) {
        agree += 1;
      }
      const std::tuple<int, bool, bool> score{agree, start == 0, clusterSize == preferred};
      if (!best || score > *best) {
        best = score;
        bestSize = clusterSize;
      }
    }
    if (!best) return std::nullopt;
    OldVolume volume;
    volume.fromRecordZero = true;
    volume.layout.clusterSize = bestSize;
    volume.layout.bytesPerSector = static_cast<uint16_t>(std::min<uint32_t>(bestSize, kStride));
    volume.layout.recordSize = recordSize;
    volume.start = zero.at - static_cast<uint64_t>(runs.front().lcn) * bestSize;
    volume.layout.mftOffset = static_cast<uint64_t>(runs.front().lcn) * bestSize;
    m_mftRuns = std::move(runs);
    return volume;
  }

  bool MirrorHoldsRecordZero(const std::vector<tagDataRun_Entry>& mirrorRuns, uint64_t clusterSize, uint64_t start,
                             uint32_t recordSize) {
    uint64_t at = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(mirrorRuns.front().lcn), clusterSize, &at) ||
        __builtin_add_overflow(at, start, &at)) {
      return false;
    }
    std::vector<uint8_t> bytes(recordSize);
    if (!ReadExactly(*m_results.device, at, bytes.data(), recordSize)) return false;
    return FileRecordAt(bytes) == recordSize && StoredRecordNumber(bytes) == kMftRecord;
  }

  std::string RootName(const ScanResults& results) const {
    const std::string name = NtfsVolumeOf(results) != nullptr ? "格式化前的文件" : "NTFS记录中的文件";
    return m_listed == 0 ? name : name + " " + std::to_string(m_listed + 1);
  }

  void ListVolume(ScanResults& results, OldVolume& volume) {
    std::shared_ptr<CDevice> device = results.device;
    const uint64_t deviceSize = DeviceSize(*device);
    if (volume.start >= deviceSize) return;
    if (volume.start != 0) device = std::make_shared<CPartitionDevice>(device, volume.start, deviceSize - volume.start);
    volume.layout.totalSectors = (deviceSize - volume.start) / volume.layout.bytesPerSector;
    FormerVolume former;
    former.start = volume.start;
    former.volume = std::make_unique<CNTFSVolume>(device, volume.layout);
    former.prototype = std::make_unique<CFileRecord>(former.volume.get());
    NtfsScanState& ntfs = StateOf<NtfsScanState>(results);
    const uint32_t index = static_cast<uint32_t>(ntfs.formerVolumes.size());
    const uint64_t idBase = kFormerIdBase | (uint64_t{index} << 24);
    CFileRecord record(*former.prototype);
    record.SetAttrMask(kMaskScan);
    ntfs.formerVolumes.push_back(std::move(former));

    std::sort(volume.records.begin(), volume.records.end(),
              [&](size_t a, size_t b) { return m_records[a].number < m_records[b].number; });
    const size_t before = results.foundFiles.size();
    for (size_t j : volume.records) {
      const FoundRecord& found = m_records[j];
      if (found.number < kFirstUserRecord || found.number > kFormerNumberMask) continue;
      // Read again, as the old volume's device has it: the place is kept, and the file read back from there.
      const uint64_t at = found.at - volume.start;
      if (!record.ReadRecordAt(at, found.number)) continue;
      const size_t files = results.foundFiles.size();
      ntfs.formerRecords.push_back(FormerRecord{index, at});
      ListNtfsRecord(record, found.number, results, idBase, static_cast<uint32_t>(ntfs.formerRecords.size()));
      // Only a file is read back from its record: a folder's place is not kept.
      if (results.foundFiles.size() == files) ntfs.formerRecords.pop_back();
    }
    const size_t listed = results.foundFiles.size() - before;
    if (listed == 0) {
      std::erase_if(results.directories, [&](const auto& entry) { return (entry.first & ~uint64_t{kFormerNumberMask}) == idBase; });
      return;
    }
    const std::string rootName = RootName(results);
    results.directories[idBase | kRootDirectoryId] = DirectoryInfo{0, kRootDirectoryId, rootName, 0};
    for (size_t i = before; i < results.foundFiles.size(); ++i) EnsureDirectoryPath(results, results.foundFiles[i].parentRef);
    std::erase_if(results.directories, [&](const auto& entry) {
      return (entry.first & ~uint64_t{kFormerNumberMask}) == idBase && !entry.second.onPath;
    });
    ++m_listed;
    // What the user needs in the note; the old geometry is a detail.
    const std::string what = Said(NtfsVolumeOf(results) != nullptr ? ReasonCode::FileSystemBeforeFormat
                                                                 : ReasonCode::VolumeWithoutBootSectors);
    results.notes.push_back(Said(ReasonCode::FormerFilesListed, {std::to_string(listed), what, rootName}));
    results.details.push_back(Said(ReasonCode::FormerVolumeGeometry,
                                   {rootName, std::to_string(volume.layout.clusterSize),
                                    std::to_string(volume.start + volume.layout.mftOffset)}));
    DiagnosticPrintf("%s (%s)\n", ReasonForLog(results.notes.back()).c_str(), ReasonForLog(results.details.back()).c_str());
  }

  ScanResults& m_results;
  std::vector<FoundRecord> m_records;
  std::vector<tagDataRun_Entry> m_mftRuns;  // of the record 0 last grouped
  bool m_full = false;
  size_t m_slackRecords = 0;
  size_t m_listed = 0;
};

}  // namespace

std::unique_ptr<IStructureSearch> MakeNtfsRecordSearch(ScanResults& results, CVolumeAccess& /*access*/) {
  return std::make_unique<CNtfsRecordSearch>(results);
}
