/*
 * Holds the table of file systems the scan can read and makes the one decision of how a volume is
 * opened. FileSystemTable lists entries registered at run time first, newest first, then the
 * built-in ones, and each lookup walks it in that order, so the first match wins. OpenVolumeScan
 * probes the first sector and opens the volume through the matching entry. Failing that, it tries
 * a backup or inferred boot sector, and at last reads the volume raw, adding notes to the results
 * as it goes.
 */
#include "scan/FileSystems.h"

#include <algorithm>
#include <array>

#include "platform/BootSector.h"
#include "platform/Diagnostics.h"
#include "platform/OverlaidDevice.h"
#include "platform/Reason.h"
#include "scan/fat32/FatScan.h"
#include "scan/ntfs/NtfsScan.h"
#include "scan/SignatureScan.h"
#include "volume/RawVolumeAccess.h"

namespace {

// One sector is asked for; a device may return fewer bytes, and the recognisers see only the count
// got.
constexpr uint32_t kProbeBytes = 512;

// Each file system's entry is defined with its code, in its own folder.
const std::array<const FileSystemEntry*, 4> kFileSystems{&kNtfsFileSystem, &kFat32FileSystem, &kFatFileSystem,
                                                         &kExFatFileSystem};

// File systems added while the program runs (a test's), asked first.
std::vector<const FileSystemEntry*>& AddedFileSystems() {
  // A function-local static, so it is ready even for a registration made while other statics are
  // being built.
  static std::vector<const FileSystemEntry*> added;
  return added;
}

const FileSystemEntry* FindEntry(const std::string& name) {
  for (const FileSystemEntry* entry : FileSystemTable()) {
    if (name == entry->name) return entry;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<CVolumeScan> OpenRawScan(std::shared_ptr<CDevice> device) {
  return MakeFreeSpaceScan(std::make_unique<CRawVolumeAccess>(std::move(device)));
}

std::vector<const FileSystemEntry*> FileSystemTable() {
  std::vector<const FileSystemEntry*> table = AddedFileSystems();
  table.insert(table.end(), kFileSystems.begin(), kFileSystems.end());
  return table;
}

CFileSystemRegistration::CFileSystemRegistration(const FileSystemEntry& entry) : m_entry(&entry) {
  // Inserted at the front, so the newest registration is asked before earlier ones and before the
  // built-in entries.
  AddedFileSystems().insert(AddedFileSystems().begin(), m_entry);
}

CFileSystemRegistration::~CFileSystemRegistration() { std::erase(AddedFileSystems(), m_entry); }

std::vector<const FileSystemEntry*> FileSystemsKeepingTables() {
  std::vector<const FileSystemEntry*> keeping;
  for (const FileSystemEntry* entry : FileSystemTable()) {
    if (entry->savedTables == nullptr) continue;
    // Entries that share one savedTables function count once, the first in table order, so a saved
    // scan writes each set of tables a single time.
    const bool seen = std::any_of(keeping.begin(), keeping.end(),
                                  [&](const FileSystemEntry* kept) { return kept->savedTables == entry->savedTables; });
    if (!seen) keeping.push_back(entry);
  }
  return keeping;
}

const FileSystemEntry* FileSystemOfFoundKind(FoundKind kind) {
  // Asked once for every row a list shows or a search reads: no table is built for it.
  const auto reads = [kind](const FileSystemEntry& entry) { return entry.recoverable != nullptr && entry.foundKind == kind; };
  // Same order as FileSystemTable, so an added entry for a kind is found before a built-in entry
  // for the same kind.
  for (const FileSystemEntry* entry : AddedFileSystems()) {
    if (reads(*entry)) return entry;
  }
  for (const FileSystemEntry* entry : kFileSystems) {
    if (reads(*entry)) return entry;
  }
  return nullptr;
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

std::vector<StructureSearchMaker> RawVolumeSearches() {
  std::vector<StructureSearchMaker> makers;
  for (const FileSystemEntry* entry : FileSystemTable()) {
    // Function pointers are compared, so entries that share one search add it only once.
    if (!entry->searchedOnRawVolumes || entry->searchStructures == nullptr ||
        std::find(makers.begin(), makers.end(), entry->searchStructures) != makers.end()) {
      continue;
    }
    makers.push_back(entry->searchStructures);
  }
  return makers;
}

std::string ProbeFileSystem(CDevice& device, std::string* why) {
  uint8_t sector[kProbeBytes];
  uint32_t got = 0;
  // A failed read gives an empty name with the reason; a short read goes on with the bytes got.
  if (!device.ReadAt(0, sector, kProbeBytes, &got)) {
    if (why) *why = Said(ReasonCode::FirstSectorUnreadable, {device.LastErrorText()});
    return "";
  }
  // Entries with a recogniser of their own are asked first, in table order; only if none claims
  // the sector does FileSystemOfBootSector name it from the sector itself.
  for (const FileSystemEntry* entry : FileSystemTable()) {
    if (entry->recognises != nullptr && entry->recognises(ByteSpan(sector, got))) return entry->name;
  }
  return FileSystemOfBootSector(sector, got);
}

std::string BootCopyFileSystem(CDevice& device) {
  for (const FileSystemEntry* entry : FileSystemTable()) {
    if (entry->findBootCopy != nullptr && entry->findBootCopy(device)) return entry->name;
  }
  return {};
}

// A volume whose first sectors name no file system, or one that cannot be
// opened: the first backup boot sector found that opens it is read in their
// place; failing every backup, a boot sector made from the volume's other
// structures.
std::unique_ptr<CVolumeScan> OpenThroughBootCopy(ScanResults& results, const std::string& name, const std::string& why) {
  // The search looks at sectors that may well be unreadable: it is no read of the scan's to retry or count.
  CDevice& searched = results.reader ? results.reader->Underlying() : *results.device;
  // Every entry's backup boot sector is tried before any entry's inferred one, so a real backup is
  // always preferred to a rebuilt sector.
  for (auto find : {&FileSystemEntry::findBootCopy, &FileSystemEntry::inferBootSector}) {
    for (const FileSystemEntry* entry : FileSystemTable()) {
      if (entry->*find == nullptr) continue;
      std::optional<BootCopy> copy = (entry->*find)(searched);
      if (!copy) continue;
      const uint64_t at = copy->offset;
      const std::string inferred = copy->inferred;
      auto overlaid = std::make_shared<COverlaidDevice>(results.device, std::move(copy->bytes));
      std::string unused;
      std::unique_ptr<CVolumeScan> scan = entry->open(overlaid, &unused);
      // A sector that is found but does not open the volume is passed over, and the search goes on
      // with the next entry; the reason for that open failing is not kept.
      if (!scan) continue;
      results.fileSystem = entry->name;
      results.fileSystemEntry = entry;
      results.resultSource = scan->ResultSource() >= 0 ? scan->ResultSource() : entry->resultSource;
      const std::string damage =
          name.empty() ? Said(ReasonCode::BootSectorNamesNothing) : Said(ReasonCode::BootSectorUnusable, {why});
      // An empty inferred text marks a true backup, noted with its offset; otherwise the note says
      // how the geometry was worked out.
      if (inferred.empty()) {
        results.notes.push_back(Said(ReasonCode::ReadThroughBackupBoot, {entry->name, damage, std::to_string(at)}));
      } else {
        results.notes.push_back(Said(ReasonCode::GeometryFromStructures, {entry->name, damage, inferred}));
      }
      DiagnosticPrintf("%s\n", ReasonForLog(results.notes.back()).c_str());
      return scan;
    }
  }
  return nullptr;
}

std::unique_ptr<CVolumeScan> OpenVolumeScan(ScanResults& results) {
  std::string why;
  const std::string name = ProbeFileSystem(*results.device, &why);
  // Set to the probed name even when the volume is later opened through a backup, which overwrites
  // it, or read raw.
  results.fileSystem = name;
  const FileSystemEntry* entry = FindEntry(name);
  if (entry != nullptr) {
    if (std::unique_ptr<CVolumeScan> scan = entry->open(results.device, &why)) {
      results.fileSystemEntry = entry;
      // A scan that tells its own source, as FAT12 or FAT16 behind one entry does, overrides the
      // entry's; a negative value keeps the entry's.
      results.resultSource = scan->ResultSource() >= 0 ? scan->ResultSource() : entry->resultSource;
      return scan;
    }
  }
  // Reached when no entry matched or the matching entry failed to open; why carries that failure's
  // reason into the backup's note.
  if (std::unique_ptr<CVolumeScan> scan = OpenThroughBootCopy(results, name, why)) return scan;
  // The note gives why the volume is read raw: a listed file system that would not open, a name no
  // entry lists, an unreadable first sector, or no name at all.
  if (entry != nullptr) {
    results.notes.push_back(Said(ReasonCode::VolumeReadRaw, {name, why}));
  } else if (!name.empty()) {
    results.notes.push_back(Said(ReasonCode::VolumeNotListed, {name}));
  } else if (!why.empty()) {
    results.notes.push_back(Said(ReasonCode::NoFileSystemBecause, {why}));
  } else {
    results.notes.push_back(Said(ReasonCode::NoFileSystem));
  }
  // Every note in the results is logged here, including any added before this call.
  for (const std::string& note : results.notes) DiagnosticPrintf("%s\n", ReasonForLog(note).c_str());
  results.resultSource = SourceOther;
  return OpenRawScan(results.device);
}
