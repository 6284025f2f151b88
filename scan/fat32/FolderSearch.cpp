#include "scan/fat32/FolderSearch.h"

#include <algorithm>

#include "fat32/Entry.h"
#include "fat32/ExFat.h"
#include "fat32/Folder.h"
#include "scan/fat32/FatRows.h"
#include "scan/fat32/FatScan.h"
#include "volume/VolumeAccess.h"

namespace {

// A directory cluster met in free space, unless the tree or an earlier one
// holds it, is loaded as a folder of its own and kept when it has content.
template <typename Folder>
void LoadFoundFolder(ScanResults& results, CFolderLoader& loader, uint32_t unit, ByteSpan data) {
  FatScanState& fat = StateOf<FatScanState>(results);
  std::vector<uint32_t>& known = fat.directoryClusters;
  if (std::find(known.begin(), known.end(), unit) != known.end() || loader.loaded.count(unit) != 0) return;
  known.push_back(unit);
  const uint32_t number = static_cast<uint32_t>(fat.foundFolders.size()) + 1;
  auto folder = std::make_unique<Folder>(data, unit, number);
  if (folder->Load(loader)) fat.foundFolders.push_back(std::move(folder));
}

// The folder clusters a search met, in the order met: a scan that goes on
// offers them again first, so that the folders are numbered as before.
class CFolderSearch : public IStructureSearch {
 public:
  CFolderSearch(ScanResults& results, CVolumeAccess& access)
      : m_results(results), m_loader(FatFolderLoader(results, access)) {}

  // The folders loaded, the tree's and those met, become rows.
  void Finish(ScanResults& results) override { ListFatFolders(results); }

  std::vector<uint64_t> MetBefore(uint64_t at) const override {
    std::vector<uint64_t> met;
    for (const auto& [place, unit] : m_met) {
      if (place < at) met.insert(met.end(), {place, unit});
    }
    return met;
  }

  void GoOnFrom(const std::vector<uint64_t>& met) override {
    CVolumeAccess* access = m_loader.access;
    if (access == nullptr) return;
    const uint32_t size = access->GetClusterSize();
    std::vector<uint8_t> cluster(size);
    for (size_t i = 0; i + 1 < met.size(); i += 2) {
      if (size == 0 || met[i + 1] > UINT32_MAX || !access->ReadClusters(met[i + 1], met[i + 1], cluster.data())) continue;
      TakeUnit(met[i + 1], cluster, size, met[i]);
    }
  }

 protected:
  void Met(uint64_t at, uint64_t unit) { m_met.emplace_back(at, unit); }

  ScanResults& m_results;
  CFolderLoader& m_loader;

 private:
  std::vector<std::pair<uint64_t, uint64_t>> m_met;
};

class CFatFolderSearch : public CFolderSearch {
 public:
  using CFolderSearch::CFolderSearch;

  bool TakeUnit(uint64_t unit64, ByteSpan unitData, uint32_t unitSize, uint64_t at) override {
    // A directory cluster starts with its '.' entry: the one-byte test that
    // turns away almost every other unit. A '.' entry holds a 32-bit cluster.
    const ByteSpan data = unitData.first(std::min<size_t>(unitSize, unitData.size()));
    if (data.size() < 2 * kDirEntrySize || data[0] != '.' || unit64 > UINT32_MAX) return false;
    const uint32_t unit = static_cast<uint32_t>(unit64);
    const ByteSpan dot = data.subspan(0, kDirEntrySize);
    const ByteSpan dotDot = data.subspan(kDirEntrySize, kDirEntrySize);
    if (!IsDotEntry(dot) || !IsDotEntry(dotDot)) return false;
    if (EntryFirstCluster(dot) != unit || !HasDotEntryShape(dot) || LE8(dot, fatentry::kReserved) != 0) return false;
    if (!HasDotEntryShape(dotDot) || LE8(dotDot, fatentry::kReserved) != 0) return false;
    LoadFoundFolder<CRawFolder>(m_results, m_loader, unit, data);
    Met(at, unit);
    return true;
  }
};

// exFAT folders have no '.' entry: a free cluster that starts with a whole
// entry set whose checksum holds is taken for one.
class CExFatFolderSearch : public CFolderSearch {
 public:
  using CFolderSearch::CFolderSearch;

  bool TakeUnit(uint64_t unit, ByteSpan unitData, uint32_t unitSize, uint64_t at) override {
    const ByteSpan data = unitData.first(std::min<size_t>(unitSize, unitData.size()));
    if (unit > UINT32_MAX || !CExFatFoundFolder::StartsWithEntrySet(data)) return false;
    LoadFoundFolder<CExFatFoundFolder>(m_results, m_loader, static_cast<uint32_t>(unit), data);
    Met(at, unit);
    return true;
  }
};

}  // namespace

std::unique_ptr<IStructureSearch> MakeFatFolderSearch(ScanResults& results, CVolumeAccess& access) {
  return std::make_unique<CFatFolderSearch>(results, access);
}

std::unique_ptr<IStructureSearch> MakeExFatFolderSearch(ScanResults& results, CVolumeAccess& access) {
  return std::make_unique<CExFatFolderSearch>(results, access);
}
