#include "app/ScanSession.h"

#include <filesystem>
#include <optional>

#include "platform/ImageOutput.h"
#include "platform/Reason.h"
#include "volume/MappedImageDevice.h"

#include <algorithm>
#include <unordered_set>

#include "app/FolderTree.h"
#include "fat32/Folder.h"
#include "platform/Drives.h"

ScanSession& TheSession() {
  static ScanSession session;
  return session;
}

std::string RescueMapBeside(const std::string& imagePath) { return imagePath + ".map"; }

namespace {

// An image whose copy left a map is read through it; a map that cannot be
// used stops the scan rather than let unread sectors pass for data.
bool UseRescueMap(ScanSession& session, const DriveInfo& drive, std::string* error) {
  const bool given = !session.rescueMapPath.empty();
  if (!drive.isImage || (!given && !drive.container.empty())) return true;
  const std::string path = given ? session.rescueMapPath : RescueMapBeside(drive.devicePath);
  std::string text;
  if (!ReadTextFile(path, &text)) {
    if (!given) return true;
    *error = Said(ReasonCode::MapUnreadable, {path});
    return false;
  }
  std::error_code failed;
  const uint64_t imageSize = std::filesystem::file_size(std::filesystem::u8path(drive.devicePath), failed);
  if (failed) {
    *error = Said(ReasonCode::ImageSizeForMapUnreadable, {drive.devicePath, failed.message()});
    return false;
  }
  std::string why;
  std::optional<CRescueMap> map = CRescueMap::Parse(text, imageSize, &why);
  if (!map) {
    *error = Said(ReasonCode::MapUnusable, {path, why});
    return false;
  }
  const uint64_t unread = map->Size() - map->BytesIn(kFinished);
  session.device = std::make_shared<CMappedImageDevice>(session.device, std::move(*map), drive.partition >= 0 ? drive.offset : 0);
  // A copy that read everything makes the map a detail; one with holes is what the user must know.
  (unread == 0 ? session.details : session.notes)
      .push_back(Said(ReasonCode::MapOfCopyUsed, {path, std::to_string(unread)}));
  return true;
}

}  // namespace

bool OpenSelectedDrive(ScanSession& session, std::string* error) {
  session.device = OpenDrive(session.selectedDrive, error);
  session.volumeLabel = std::string(1, session.selectedDrive);
  if (session.device == nullptr) return false;
  // What the disk's partition table said of this drive (a partition cut short,
  // a damaged table) belongs with the results, as the scan's own notes do.
  DriveInfo drive;
  if (!FindDrive(session.selectedDrive, &drive)) return true;
  if (!drive.note.empty() && std::find(session.notes.begin(), session.notes.end(), drive.note) == session.notes.end()) {
    session.notes.push_back(drive.note);
  }
  if (!UseRescueMap(session, drive, error)) {
    session.device.reset();
    return false;
  }
  return true;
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
