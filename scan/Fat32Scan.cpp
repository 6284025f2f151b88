#include "scan/Fat32Scan.h"

#include "platform/Reason.h"
#include "scan/SignatureScan.h"
#include "volume/FAT32VolumeAccess.h"

std::unique_ptr<CVolumeScan> OpenFat32Scan(std::shared_ptr<CDevice> device, std::string* why) {
  auto access = std::make_unique<CFAT32VolumeAccess>(std::move(device));
  if (!access->GetOpenError().empty()) {
    *why = access->GetOpenError().AsReason();
    return nullptr;
  }
  // Folders and free space are read together: folders met in free space are
  // adopted by the tree, and the tree's clusters are not loaded twice.
  CFAT32VolumeAccess* fat = access.get();
  std::vector<std::string> notes;
  if (!fat->IsFatReadable()) {
    // Without a FAT, free clusters cannot be told from used ones, nor folders followed.
    notes.push_back(Said(ReasonCode::NoFatCopyReadable));
  } else if (fat->IsFatDamaged()) {
    notes.push_back(Said(ReasonCode::FatCopiesPartlyUnreadable));
  }
  // FAT12 and FAT16 share an entry: the cluster count tells them apart.
  const int32_t source = fat->FatBits() == 12 ? SourceFat12 : fat->FatBits() == 16 ? SourceFat16 : SourceFat32;
  return MakeFreeSpaceScan(std::move(access), fat, std::move(notes), nullptr, source);
}
