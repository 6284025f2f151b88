/*
 * Opens an exFAT volume for a free-space scan that starts from its root folder, or gives the
 * reason it cannot be opened. An unreadable allocation bitmap does not stop the scan; it goes
 * ahead with a note saying so.
 */
#include "scan/ExFatScan.h"

#include "fat32/ExFat.h"
#include "platform/Reason.h"
#include "scan/SignatureScan.h"
#include "volume/ExFatVolumeAccess.h"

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
  return MakeFreeSpaceScan(std::move(access), nullptr, std::move(notes), std::move(root), SourceExfat);
}
