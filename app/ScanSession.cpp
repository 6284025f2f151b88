#include "app/ScanSession.h"

#include <algorithm>
#include <unordered_set>

#include "app/FolderTree.h"
#include "fat32/Folder.h"
#include "platform/Drives.h"

ScanSession& TheSession() {
  static ScanSession session;
  return session;
}

bool OpenSelectedDrive(ScanSession& session, std::string* error) {
  session.device = OpenDrive(session.selectedDrive, error);
  session.volumeLabel = std::string(1, session.selectedDrive);
  if (session.device == nullptr) return false;
  // What the disk's partition table said of this drive (a partition cut short,
  // a damaged table) belongs with the results, as the scan's own notes do.
  DriveInfo drive;
  if (FindDrive(session.selectedDrive, &drive) && !drive.note.empty() &&
      std::find(session.notes.begin(), session.notes.end(), drive.note) == session.notes.end()) {
    session.notes.push_back(drive.note);
  }
  return true;
}

const char* ResultSourceName(int32_t source) {
  switch (source) {
    case SourceNtfs: return "ntfs";
    case SourceFat32: return "fat32";
    case SourceFat16: return "fat16";
    case SourceFat12: return "fat12";
    case SourceExfat: return "exfat";
    default: return "other";
  }
}

namespace {
// Every folder below the given ones, themselves included, each once.
std::unordered_set<CFolderEntry*> FoldersBelow(std::vector<CFolderEntry*> pending, bool includeStarts) {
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
}  // namespace

std::vector<CFolderEntry*> TopFoundFolders(const ScanSession& session) {
  std::vector<CFolderEntry*> all;
  for (const auto& folder : session.foundFolders) all.push_back(folder.get());
  std::vector<CFolderEntry*> starts = all;
  if (session.rootFolder) starts.push_back(session.rootFolder.get());
  const std::unordered_set<CFolderEntry*> adopted = FoldersBelow(starts, false);
  std::vector<CFolderEntry*> top;
  for (CFolderEntry* folder : all) {
    if (adopted.count(folder) == 0) top.push_back(folder);
  }
  // Adopted folders reachable from neither the tree nor a folder that stands on its own stand on their own.
  std::vector<CFolderEntry*> roots = top;
  if (session.rootFolder) roots.push_back(session.rootFolder.get());
  const std::unordered_set<CFolderEntry*> shown = FoldersBelow(roots, true);
  std::vector<CFolderEntry*> result;
  for (CFolderEntry* folder : all) {
    if (adopted.count(folder) == 0 || shown.count(folder) == 0) result.push_back(folder);
  }
  return result;
}

size_t FoundFileCount(const ScanSession& session) {
  size_t count = session.foundFiles.size();
  std::vector<std::pair<const CFolderEntry*, int>> pending;
  if (session.rootFolder) pending.push_back({session.rootFolder.get(), 0});
  for (CFolderEntry* folder : TopFoundFolders(session)) pending.push_back({folder, 0});
  // Folders nest no deeper than the tree shows them.
  constexpr int kMaxDepth = CFolderTree::kMaxDepth;
  while (!pending.empty()) {
    auto [folder, depth] = pending.back();
    pending.pop_back();
    count += folder->Files().size();
    if (depth >= kMaxDepth) continue;
    for (const CFolderEntry* sub : folder->SubFolders()) pending.push_back({sub, depth + 1});
  }
  return count;
}
