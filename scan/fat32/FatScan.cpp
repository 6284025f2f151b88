#include "scan/fat32/FatScan.h"

#include "fat32/ExFat.h"
#include "platform/Reason.h"
#include "fat32/FatLayoutGuess.h"
#include "scan/fat32/FatRows.h"
#include "scan/fat32/FolderSearch.h"
#include "scan/SignatureScan.h"
#include "fat32/ExFatVolumeAccess.h"
#include "fat32/FAT32VolumeAccess.h"

FatScanState::FatScanState() = default;
FatScanState::~FatScanState() = default;

CFolderLoader& FatFolderLoader(ScanResults& results, CVolumeAccess& access) {
  FatScanState& fat = StateOf<FatScanState>(results);
  if (fat.loader == nullptr) {
    // FAT12/16/32's own reader follows cluster chains; exFAT and a raw volume read clusters in a row.
    fat.loader = std::make_unique<CFolderLoader>(&access, dynamic_cast<CFAT32VolumeAccess*>(&access), &fat.foundFolders,
                                                 &fat.directoryClusters);
  }
  return *fat.loader;
}

namespace {

// The tree from the root: FAT12/16/32's from the root cluster the boot
// sector names, exFAT's from the root the scan opened.
void LoadFolderTree(ScanResults& results, CVolumeAccess& access, std::unique_ptr<CRootFolder> root) {
  CFolderLoader& loader = FatFolderLoader(results, access);
  FatScanState& state = StateOf<FatScanState>(results);
  if (CFAT32VolumeAccess* fat = loader.fat) {
    state.rootFolder = std::make_unique<CRootFolder>(fat->GetRootCluster());
    if (!fat->HasFixedRoot()) loader.loaded.insert(fat->GetRootCluster());
    state.rootFolder->Load(loader);
    if (!fat->HasFixedRoot()) state.directoryClusters.push_back(fat->GetRootCluster());
  } else if (root != nullptr) {
    state.rootFolder = std::move(root);
    state.rootFolder->Load(loader);
  }
}

// Folders and free space are read together: folders met in free space are
// adopted by the tree, and the tree's clusters are not loaded twice.
class CFatVolumeScan : public CVolumeScan {
 public:
  CFatVolumeScan(std::unique_ptr<CVolumeAccess> access, std::vector<std::string> notes, std::unique_ptr<CRootFolder> root,
                 int32_t resultSource)
      : m_access(std::move(access)), m_notes(std::move(notes)), m_root(std::move(root)), m_resultSource(resultSource) {}

  void Run(IScanProgress& dialog, ScanResults& results) override { CarveFreeSpace(dialog, results); }

  int32_t ResultSource() const override { return m_resultSource; }

  void CarveFreeSpace(IScanProgress& dialog, ScanResults& results) override {
    SearchFreeSpace(dialog, results, std::move(m_access), m_notes,
                    [&](CVolumeAccess& access) { LoadFolderTree(results, access, std::move(m_root)); });
  }

  // The tree read again, and each folder met in free space offered again as the scan met it.
  void Reopen(ScanResults& results, const std::vector<SavedTable>& savedTables) override {
    CVolumeAccess& access = *m_access;
    results.volumeAccess = std::move(m_access);
    LoadFolderTree(results, access, std::move(m_root));
    const std::vector<uint32_t> clusters = FoundFolderClusters(savedTables);
    if (!clusters.empty() && results.fileSystemEntry != nullptr) {
      std::vector<uint64_t> met;
      for (uint32_t unit : clusters) met.insert(met.end(), {access.SectorToVolumeOffset(access.ClusterToSector(unit)), unit});
      results.fileSystemEntry->searchStructures(results, access)->GoOnFrom(met);
    }
    ListFatFolders(results);
  }

 private:
  std::unique_ptr<CVolumeAccess> m_access;
  std::vector<std::string> m_notes;
  std::unique_ptr<CRootFolder> m_root;
  int32_t m_resultSource;
};

}  // namespace

std::unique_ptr<CVolumeScan> OpenFat32Scan(std::shared_ptr<CDevice> device, std::string* why) {
  auto access = std::make_unique<CFAT32VolumeAccess>(std::move(device));
  if (!access->GetOpenError().empty()) {
    *why = access->GetOpenError().AsReason();
    return nullptr;
  }
  std::vector<std::string> notes;
  if (!access->IsFatReadable()) {
    // Without a FAT, free clusters cannot be told from used ones, nor folders followed.
    notes.push_back(Said(ReasonCode::NoFatCopyReadable));
  } else if (access->IsFatDamaged()) {
    notes.push_back(Said(ReasonCode::FatCopiesPartlyUnreadable));
  }
  // FAT12 and FAT16 share an entry: the cluster count tells them apart.
  const int32_t source = access->FatBits() == 12 ? SourceFat12 : access->FatBits() == 16 ? SourceFat16 : SourceFat32;
  return std::make_unique<CFatVolumeScan>(std::move(access), std::move(notes), nullptr, source);
}

std::unique_ptr<CVolumeScan> OpenExFatScan(std::shared_ptr<CDevice> device, std::string* why) {
  auto access = std::make_unique<CExFatVolumeAccess>(std::move(device));
  if (!access->GetOpenError().empty()) {
    *why = access->GetOpenError().AsReason();
    return nullptr;
  }
  std::vector<std::string> notes;
  if (!access->IsBitmapReadable()) {
    // Without the bitmap, free clusters cannot be told from used ones.
    notes.push_back(Said(ReasonCode::AllocationBitmapUnreadable));
  }
  auto root = std::make_unique<CExFatRoot>(access->GetRootCluster());
  return std::make_unique<CFatVolumeScan>(std::move(access), std::move(notes), std::move(root), SourceExfat);
}

namespace {
// What FAT12/16/32 and exFAT bring alike: their rows, read again through
// their folders, their reports and the clusters of the folders met in free
// space a saved scan keeps.
constexpr FileSystemEntry FatFamily(FileSystemEntry entry) {
  entry.foundKind = FoundKind::Fat;
  entry.recoverable = &MakeFatRecoverable;
  entry.reportFields = &FatReportFields;
  entry.firstSector = &FatFirstSector;
  entry.rowFacts = &FatRowFacts;
  entry.reportKind = &FatReportKind;
  entry.relistsWhenReopened = true;
  entry.savedTables = &FatSavedTables;
  entry.restoreTables = &RestoreFatTables;
  return entry;
}
}  // namespace

const FileSystemEntry kFat32FileSystem = FatFamily({
    .name = "FAT32",
    .resultSource = SourceFat32,
    .open = &OpenFat32Scan,
    .findBootCopy = &FindFat32BootCopy,
    .inferBootSector = &InferFat32BootSector,
    .searchStructures = &MakeFatFolderSearch,
    .searchedOnRawVolumes = true,
});

// FAT12 or FAT16, as the volume's cluster count says
const FileSystemEntry kFatFileSystem = FatFamily({
    .name = "FAT",
    .resultSource = SourceFat16,
    .open = &OpenFat32Scan,
    .inferBootSector = &InferFat16BootSector,
    .searchStructures = &MakeFatFolderSearch,
    .searchedOnRawVolumes = true,
});

const FileSystemEntry kExFatFileSystem = FatFamily({
    .name = "exFAT",
    .resultSource = SourceExfat,
    .open = &OpenExFatScan,
    .findBootCopy = &FindExFatBootCopy,
    .searchStructures = &MakeExFatFolderSearch,
    // An exFAT entry set names clusters by the volume's numbering: not without it.
    .searchedOnRawVolumes = false,
});
