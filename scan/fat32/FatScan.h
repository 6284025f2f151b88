#pragma once
// FAT12/16/32 and exFAT in the scan: the folder tree from the root with its
// deleted entries, free space from the FAT or the allocation bitmap, and
// directory clusters met there loaded as found folders.

#include <memory>
#include <string>
#include <vector>

#include "fat32/Folder.h"
#include "platform/Device.h"
#include "scan/FileSystems.h"

class CDelFile;
class CVolumeAccess;

// What FAT and exFAT keep of a scan to read its files again. Members go in
// reverse order: the rows' files and the loader before the folders.
struct FatScanState : FileSystemState {
  FatScanState();
  ~FatScanState() override;
  std::unique_ptr<CRootFolder> rootFolder;
  // Directory clusters found in free space, loaded as folders of their own.
  FoundFolderList foundFolders;
  std::vector<uint32_t> directoryClusters;
  // Loads the tree and the folders met in free space over the scanned volume,
  // so that a folder met there is adopted by the tree, not loaded twice.
  std::unique_ptr<CFolderLoader> loader;
  // Each row's file by the row's id, owned by the folders.
  std::vector<CDelFile*> listedFiles;
  bool listed = false;
};

// The loader of the scan's folders, made over access when first asked for.
CFolderLoader& FatFolderLoader(ScanResults& results, CVolumeAccess& access);

// The entries in the table of file systems: FAT32; FAT12 and FAT16, which
// share a name in the boot sector; exFAT.
extern const FileSystemEntry kFat32FileSystem;
extern const FileSystemEntry kFatFileSystem;
extern const FileSystemEntry kExFatFileSystem;

std::unique_ptr<CVolumeScan> OpenFat32Scan(std::shared_ptr<CDevice> device, std::string* why);
std::unique_ptr<CVolumeScan> OpenExFatScan(std::shared_ptr<CDevice> device, std::string* why);
