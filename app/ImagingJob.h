#pragma once
// One copy of a drive to an image file, as the command line and the desktop
// program start it: the source opened, the image and its map checked
// against the drive being copied, the map of an earlier run read, then the
// copy run and its map saved as it goes.

#include <functional>
#include <memory>
#include <string>

#include "app/DriveImager.h"
#include "platform/Device.h"
#include "platform/ImageOutput.h"
#include "volume/RescueMap.h"

struct ImagingRequest {
  char letter = 0;          // the drive; for an image or disk given by path, the drive it was registered as
  std::string sourcePath;   // the whole disk or image to copy; empty: the drive's own device
  std::string imagePath;
  std::string mapPath;      // empty: IMAGE.map
};

class CImagingJob {
 public:
  // False with the reason when the copy cannot start: a source that cannot
  // be opened, an image or map on the drive being copied, an image already
  // there that no map describes, a map that is not for this source.
  bool Prepare(const ImagingRequest& request, std::string* error);
  ImagingOutcome Run(const std::function<bool()>& stop, const std::function<void(const ImagingProgress&)>& progress);
  const CRescueMap& Map() const { return m_map; }
  const std::string& ImagePath() const { return m_imagePath; }
  const std::string& MapPath() const { return m_mapPath; }
  // Why the run ended in a failure, or why it stopped.
  const std::string& Error() const { return m_error; }

 private:
  std::shared_ptr<CDevice> m_source;
  std::unique_ptr<CImageOutput> m_image;
  CRescueMap m_map{0};
  uint32_t m_sectorSize = 512;
  std::string m_imagePath;
  std::string m_mapPath;
  std::string m_error;
};
