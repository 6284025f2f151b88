/*
 * Turns the FAT folders a scan loaded into result directories and rows, and answers each row's
 * questions by mapping the row back to its folder entry. ListFatFolders walks the root tree first,
 * then each found folder that TopFoundFolders says stands on its own, through one CFatLister. The
 * lister numbers directories upward from kFatDirectoryIdBase. It gives each file row an id equal
 * to its index in the state's listedFiles, which is what EntryOf relies on. Saved scans keep only
 * the first clusters of found folders, which FoundFolderClusters reads back.
 */
#include "scan/fat32/FatRows.h"

#include <unordered_set>

#include "fat32/Folder.h"
#include "filetypes/CarvedFormats.h"
#include "scan/fat32/FatScan.h"

namespace {

// Folders' directory ids, apart from the MFT's record numbers and an old
// NTFS volume's ids.
constexpr uint64_t kFatDirectoryIdBase = 0x40000000;
// Deeper chains are not followed; no file system nests folders this deep.
constexpr int kMaxFolderDepth = 1024;

// Every folder below the given ones, themselves included, each once.
std::unordered_set<CFolderEntry*> FoldersBelow(std::vector<CFolderEntry*> pending, bool includeStarts) {
  // seen stops cycles: a folder reached twice is expanded once. A start lands in the result only
  // when includeStarts is set or another start holds it; with starts A and B, where A holds B, the
  // false case yields B and all below it, but not A.
  std::unordered_set<CFolderEntry*> seen;
  std::unordered_set<CFolderEntry*> below;
  while (!pending.empty()) {
    CFolderEntry* folder = pending.back();
    pending.pop_back();
    if (!seen.insert(folder).second) continue;
    for (CFolderEntry* sub : folder->SubFolders()) {
      below.insert(sub);
      pending.push_back(sub);
    }
  }
  if (includeStarts) below.insert(seen.begin(), seen.end());
  return below;
}

CFileEntry* EntryOf(const ScanResults& results, const FoundFile& file) {
  const FatScanState* fat = StateIfAny<FatScanState>(results);
  // Ids past the listed entries give null, as does a listed entry that is not a CFileEntry.
  if (fat == nullptr || file.id >= fat->listedFiles.size()) return nullptr;
  return dynamic_cast<CFileEntry*>(fat->listedFiles[file.id]);
}

class CFatLister {
 public:
  explicit CFatLister(ScanResults& results) : m_results(results), m_listed(StateOf<FatScanState>(results).listedFiles) {}

  // A folder's files as rows of the directory id, and its subfolders below it.
  void ListFolder(const CFolderEntry& folder, uint64_t id, std::vector<const CFolderEntry*>& path) {
    for (const auto& entry : folder.Files()) {
      FoundFile file;
      // The row's id is its entry's index in m_listed, so EntryOf can find the entry again from
      // the id alone.
      file.id = m_listed.size();
      file.parentRef = id;
      file.name = entry->GetName();
      file.size = entry->GetFileSize();
      file.kind = FoundKind::Fat;
      m_listed.push_back(entry.get());
      m_results.foundFiles.push_back(std::move(file));
    }
    // Past this depth the folder's own files are still listed, but its subfolders are not entered.
    if (path.size() > kMaxFolderDepth) return;
    for (CFolderEntry* sub : folder.SubFolders()) {
      // Subfolders without content get neither a directory nor rows.
      if (!sub->HasContent()) continue;
      // An adopted folder can lead back to one above it: each folder once per path.
      if (std::find(path.begin(), path.end(), sub) != path.end()) continue;
      const uint64_t subId = AddDirectory(*sub, id);
      path.push_back(sub);
      ListFolder(*sub, subId, path);
      path.pop_back();
    }
  }

  uint64_t AddDirectory(const CFolderEntry& folder, uint64_t parent) {
    // One lister serves a whole listing, so ids run 0x40000000, 0x40000001, and so on, without
    // repeats.
    const uint64_t id = kFatDirectoryIdBase + m_next++;
    DirectoryInfo& directory = m_results.directories[id];
    directory = DirectoryInfo{1, parent, folder.GetName(), 1};
    if (folder.FirstLetterGuessed()) directory.storedName = folder.NameAsStored();
    directory.relisted = 1;
    return id;
  }

 private:
  ScanResults& m_results;
  std::vector<CDelFile*>& m_listed;
  uint64_t m_next = 0;
};

}  // namespace

std::vector<CFolderEntry*> TopFoundFolders(const ScanResults& results) {
  const FatScanState* fat = StateIfAny<FatScanState>(results);
  if (fat == nullptr) return {};
  std::vector<CFolderEntry*> all;
  for (const auto& folder : fat->foundFolders) all.push_back(folder.get());
  std::vector<CFolderEntry*> starts = all;
  if (fat->rootFolder) starts.push_back(fat->rootFolder.get());
  // Starts count as adopted only when another start or the tree holds them.
  const std::unordered_set<CFolderEntry*> adopted = FoldersBelow(starts, false);
  std::vector<CFolderEntry*> top;
  for (CFolderEntry* folder : all) {
    if (adopted.count(folder) == 0) top.push_back(folder);
  }
  // Adopted folders reachable from neither the tree nor a folder that stands on its own stand on their own.
  std::vector<CFolderEntry*> roots = top;
  if (fat->rootFolder) roots.push_back(fat->rootFolder.get());
  const std::unordered_set<CFolderEntry*> shown = FoldersBelow(roots, true);
  std::vector<CFolderEntry*> result;
  for (CFolderEntry* folder : all) {
    // For example, found folders A and B that each hold the other are both adopted and top is
    // empty; neither is reachable from the root, so both are returned and listed on their own.
    if (adopted.count(folder) == 0 || shown.count(folder) == 0) result.push_back(folder);
  }
  return result;
}

void ListFatFolders(ScanResults& results) {
  FatScanState& fat = StateOf<FatScanState>(results);
  // Every search of the scan ends in here: the folders are listed once.
  if (fat.listed) return;
  fat.listed = true;
  CFatLister lister(results);
  std::vector<const CFolderEntry*> path;
  if (fat.rootFolder) {
    path.push_back(fat.rootFolder.get());
    // The root starts the path, so a subfolder that leads back to it is skipped.
    lister.ListFolder(*fat.rootFolder, kRootDirectoryId, path);
    path.clear();
  }
  for (CFolderEntry* folder : TopFoundFolders(results)) {
    // Standalone found folders hang under the placeholder parent, each with its own path, so one
    // folder's chain does not block another's.
    const uint64_t id = lister.AddDirectory(*folder, kPlaceholderParentId);
    path.push_back(folder);
    lister.ListFolder(*folder, id, path);
    path.clear();
  }
}

std::shared_ptr<CDelFile> MakeFatRecoverable(const ScanResults& results, const FoundFile& file) {
  // The folders own their entries; the row only refers to one.
  CFileEntry* entry = EntryOf(results, file);
  // The aliasing constructor with an empty owner shares no ownership. The pointer is only usable
  // while the scan state's folders live.
  return entry ? std::shared_ptr<CDelFile>(std::shared_ptr<CDelFile>(), entry) : nullptr;
}

RowFacts FatRowFacts(const ScanResults& results, const FoundFile& file) {
  RowFacts facts;
  if (const CFileEntry* entry = EntryOf(results, file)) {
    if (entry->FirstLetterGuessed()) facts.storedName = entry->NameAsStored();
    facts.firstLetterLost = entry->FirstLetterLost();
    facts.timeText = entry->TimeText();
    facts.isoTime = entry->IsoTime();
    facts.number = entry->GetFirstCluster();
    facts.otherImage = kImageFatFile;
  }
  return facts;
}

std::vector<ReportField> FatReportFields(const ScanResults& results, const FoundFile& file) {
  const CFileEntry* entry = EntryOf(results, file);
  if (entry == nullptr) return {};
  return {{"firstCluster", std::to_string(entry->GetFirstCluster()), true}};
}

uint64_t FatFirstSector(const ScanResults& results, const FoundFile& file) {
  const CFileEntry* entry = EntryOf(results, file);
  return entry ? entry->FirstDataSector() : 0;
}

std::string FatReportKind(const ScanResults& results) { return ResultSourceName(results.resultSource); }

namespace {
constexpr const char* kFoundFoldersTable = "found_folders";
}  // namespace

std::vector<SavedTable> FatSavedTables(const ScanResults& results) {
  SavedTable table{kFoundFoldersTable, {"cluster"}, {}};
  const FatScanState* fat = StateIfAny<FatScanState>(results);
  // Without FAT state, one empty table is still returned, so the table is always present.
  if (fat == nullptr) return {table};
  for (const auto& folder : fat->foundFolders) table.rows.push_back({folder->GetFirstCluster()});
  return {table};
}

// The volume's scan takes them when it reads the volume again.
bool RestoreFatTables(ScanResults&, const std::vector<SavedTable>&, std::string*) { return true; }

std::vector<uint32_t> FoundFolderClusters(const std::vector<SavedTable>& savedTables) {
  std::vector<uint32_t> clusters;
  for (const SavedTable& table : savedTables) {
    if (table.name != kFoundFoldersTable) continue;
    for (const std::vector<uint64_t>& row : table.rows) {
      // Empty rows and values beyond 32 bits are dropped, since FAT clusters are 32-bit.
      if (!row.empty() && row[0] <= UINT32_MAX) clusters.push_back(static_cast<uint32_t>(row[0]));
    }
  }
  return clusters;
}
