#include "app/ScanSession.h"

#include <filesystem>
#include <optional>

#include "platform/ImageOutput.h"
#include "platform/Reason.h"
#include "volume/MappedImageDevice.h"

#include <algorithm>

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

size_t FoundFileCount(const ScanSession& session) { return session.foundFiles.size(); }
