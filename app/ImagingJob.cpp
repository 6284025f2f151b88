/*
 * Prepare opens the source, either a given path or the drive's device. It then refuses to go on if
 * the image or map would land on that source, if the size cannot be read, if an existing map does
 * not parse for this size, or if an image exists with no map. Only after all these checks is the
 * image output opened. Run must follow a successful Prepare: it hands source, image, map and
 * sector size to CDriveImager and saves the map text through a callback that replaces the map file
 * each time.
 */
#include "app/ImagingJob.h"

#include <filesystem>
#include <optional>

#include "app/ScanSession.h"
#include "platform/Drives.h"
#include "platform/FileOutput.h"
#include "platform/Reason.h"
#include "platform/SystemDrives.h"

bool CImagingJob::Prepare(const ImagingRequest& request, std::string* error) {
  m_imagePath = request.imagePath;
  // Without a map path, the map goes beside the image.
  m_mapPath = request.mapPath.empty() ? RescueMapBeside(request.imagePath) : request.mapPath;
  std::string sourcePath = request.sourcePath;
  std::string why;
  if (!sourcePath.empty()) {
    m_source = system_drives::OpenPath(sourcePath, &why);
  } else {
    DriveInfo drive;
    // The device path is looked up only so the targets can be compared against it below; an
    // unknown drive leaves it empty and relies on the drive check.
    if (FindDrive(request.letter, &drive)) sourcePath = drive.devicePath;
    m_source = OpenDrive(request.letter, &why);
  }
  if (m_source == nullptr) {
    *error = Said(ReasonCode::DriveCannotBeOpened, {why});
    return false;
  }
  // Nothing is written to the drive being copied.
  for (const std::string& target : {m_imagePath, m_mapPath}) {
    std::string disk;
    // A letter of 0 skips the drive check, leaving only the same-file comparison.
    if (IsSameFile(target, sourcePath) || (request.letter != 0 && IsPathOnDrive(target, request.letter, &disk))) {
      *error = disk.empty() ? Said(ReasonCode::ImageOnSource, {target}) : Said(ReasonCode::ImageOnSourceDisk, {target, disk});
      return false;
    }
  }
  DiskGeometry geometry;
  if (!m_source->GetGeometry(&geometry) || geometry.diskSize == 0) {
    *error = Said(ReasonCode::DriveSizeUnreadableBecause, {m_source->LastErrorText()});
    return false;
  }
  // A reported sector size of 0 keeps the default of 512.
  if (geometry.bytesPerSector != 0) m_sectorSize = geometry.bytesPerSector;
  std::string text;
  if (ReadTextFile(m_mapPath, &text)) {
    // An existing map resumes an earlier run; Parse is given this disk's size, and a map it
    // rejects stops the copy.
    std::optional<CRescueMap> map = CRescueMap::Parse(text, geometry.diskSize, &why);
    if (!map) {
      *error = Said(ReasonCode::MapUnusable, {m_mapPath, why});
      return false;
    }
    m_map = std::move(*map);
  } else {
    // An image already there with no map: what it holds is not known, and it is not ours to overwrite.
    std::error_code failed;
    // An error while checking counts as the image existing, so a location that cannot be examined
    // is never overwritten.
    if (std::filesystem::exists(std::filesystem::u8path(m_imagePath), failed) || failed) {
      *error = Said(ReasonCode::ImageExistsWithoutMap, {m_imagePath, m_mapPath});
      return false;
    }
    m_map = CRescueMap(geometry.diskSize);
  }
  m_image = CImageOutput::Open(m_imagePath, &why);
  if (m_image == nullptr) {
    *error = Said(ReasonCode::ImageNotWritable, {m_imagePath, why});
    return false;
  }
  return true;
}

ImagingOutcome CImagingJob::Run(const std::function<bool()>& stop,
                                const std::function<void(const ImagingProgress&)>& progress) {
  CDriveImager imager(*m_source, *m_image, m_map, m_sectorSize);
  std::string saveError;
  const ImagingOutcome outcome = imager.Run(stop, progress, [&](const CRescueMap& map) {
    return ReplaceTextFile(m_mapPath, map.Text(), &saveError);
  });
  m_error = imager.Error();
  // The generic map-not-saved message is replaced with one carrying the file error the callback
  // recorded.
  if (!saveError.empty() && m_error == Said(ReasonCode::MapNotSaved)) m_error = Said(ReasonCode::MapNotSavedBecause, {saveError});
  return outcome;
}
