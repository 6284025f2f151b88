#pragma once
// The file systems the scan can read, in one table. Which entry a volume
// belongs to is decided once, from its first sector; that decision chooses
// the volume access (and so the free-space map), the lister of deleted files
// and folders, and the result source the results window shows.

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "platform/ByteOrder.h"
#include "platform/Device.h"
#include "scan/ScanProgress.h"
#include "scan/ScanResults.h"
#include "scan/StructureSearch.h"
#include "volume/BootCopy.h"
#include "volume/DelFile.h"

class CDelFile;

// A table a file system keeps in a saved scan: its name and columns (after
// the row number), and its rows of numbers.
struct SavedTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<uint64_t>> rows;
};

// A volume opened for the scan by its file system's entry.
class CVolumeScan {
 public:
  virtual ~CVolumeScan() = default;
  // The whole scan the mode asks for: deleted files and folders, free space.
  virtual void Run(IScanProgress& dialog, ScanResults& results) = 0;
  // Only the search of free space for files by their signatures.
  virtual void CarveFreeSpace(IScanProgress& dialog, ScanResults& results) = 0;
  // The result source when the volume itself tells it (FAT12 or FAT16 behind
  // one name); -1 leaves the entry's.
  virtual int32_t ResultSource() const { return -1; }
  // The objects that read the volume again, for what an earlier scan found
  // and saved: nothing is searched. savedTables: what its file system kept
  // of its own in the saved scan (FAT: the folders met in free space).
  virtual void Reopen(ScanResults& results, const std::vector<SavedTable>& savedTables) = 0;
};

// Which clusters of a volume are in use now, as its file system keeps it.
struct ClusterAllocation {
  std::function<bool(uint64_t cluster)> used;  // in use, or past the volume, or unreadable
  uint64_t clusterCount = 0;
  uint64_t clusterSize = 0;  // bytes; 0 when the volume access's
};

// A volume's sector and cluster sizes.
struct VolumeGeometry {
  uint32_t sectorSize = 0;
  uint64_t clusterSize = 0;
};

// What the list shows of a found file that its row does not hold.
struct RowFacts {
  std::string storedName;        // the name its entry holds, where the name shown was partly guessed
  bool firstLetterLost = false;  // its name's first letter was lost (a search matches whatever it was)
  std::string timeText;          // its time as its file system keeps it; empty to show the row's
  std::string isoTime;
  uint64_t number = 0;           // the number the list shows for it (a first cluster)
  int otherImage = -1;           // its icon when its name is of no known kind; -1 for the list's own
};

// A fact reports give of a found file beyond its name, size and time.
struct ReportField {
  const char* name;
  std::string value;
  bool number = false;  // written as a number, not as text
};

struct FileSystemEntry {
  const char* name = nullptr;  // as the boot sector names it, and Windows too: "NTFS", "FAT32"
  int32_t resultSource = SourceOther;
  // Whether a volume's first sector is one of its own; null where the name
  // the boot sector gives ("NTFS", "FAT32") decides.
  bool (*recognises)(ByteSpan firstSector) = nullptr;
  // Opens the volume for the scan; null, with the reason, when its own
  // metadata cannot be used.
  std::unique_ptr<CVolumeScan> (*open)(std::shared_ptr<CDevice> device, std::string* why) = nullptr;
  // The backup of its boot sector, for a volume whose first sectors are
  // damaged; null for a file system that keeps none.
  std::optional<BootCopy> (*findBootCopy)(CDevice& device) = nullptr;
  // A boot sector made from the volume's other structures, for a volume
  // with no usable boot sector and no backup; null where none is made.
  std::optional<BootCopy> (*inferBootSector)(CDevice& device) = nullptr;
  // Its structures met in free space: folders, records.
  StructureSearchMaker searchStructures = nullptr;
  // Whether they are looked for on a volume of no file system known, too.
  bool searchedOnRawVolumes = false;
  // The kind of the found files it lists as rows, and how one is read again:
  // null where its files are listed another way.
  FoundKind foundKind = FoundKind::Carved;
  std::shared_ptr<CDelFile> (*recoverable)(const ScanResults& results, const FoundFile& file) = nullptr;
  // What reports say of one of those files beyond its name, size and time;
  // null for nothing more.
  std::vector<ReportField> (*reportFields)(const ScanResults& results, const FoundFile& file) = nullptr;
  // The sector of the volume where one of those files' content starts, as
  // the scan read it, so that its carved copy is known for one; 0 when not
  // known. Null where none is known.
  uint64_t (*firstSector)(const ScanResults& results, const FoundFile& file) = nullptr;
  // The volume's allocation as it is now, for the files' conditions, where
  // its own structures keep it apart from the volume access (read as needed
  // and kept by the function); none when it cannot be read, null where the
  // volume access keeps it.
  std::optional<ClusterAllocation> (*allocation)(const ScanResults& results) = nullptr;
  // What the list shows of one of its rows beyond the row; null for nothing more.
  RowFacts (*rowFacts)(const ScanResults& results, const FoundFile& file) = nullptr;
  // How reports name the kind of its files ("ntfs", "fat16").
  std::string (*reportKind)(const ScanResults& results) = nullptr;
  // Whether its rows are listed again from the volume when a saved scan is
  // opened (its folders are read again), rather than saved.
  bool relistsWhenReopened = false;
  // Where the data its scan read of a file lies (walked), so that the file's
  // condition needs no second read of its record; null where its scan reads none.
  ContentLayout (*walkedLayout)(const ScanResults& results, const WalkedData& walked) = nullptr;
  // The volume's sector and cluster sizes as its own structures give them,
  // for reports; null where the volume access's are the volume's.
  std::optional<VolumeGeometry> (*geometry)(const ScanResults& results) = nullptr;
  // What it keeps in a saved scan beyond rows and directories (an old
  // volume found by its records), every table even when empty; and how it
  // takes those tables back, false with the reason when they cannot be.
  // Null where it keeps nothing more.
  std::vector<SavedTable> (*savedTables)(const ScanResults& results) = nullptr;
  bool (*restoreTables)(ScanResults& results, const std::vector<SavedTable>& tables, std::string* error) = nullptr;
};

// The file systems that keep tables of their own in a saved scan, each once.
std::vector<const FileSystemEntry*> FileSystemsKeepingTables();

// Adds a file system to the table, ahead of the program's own, for as long
// as the object lives: how a test brings a file system of its own.
class CFileSystemRegistration {
 public:
  explicit CFileSystemRegistration(const FileSystemEntry& entry);
  ~CFileSystemRegistration();
  CFileSystemRegistration(const CFileSystemRegistration&) = delete;
  CFileSystemRegistration& operator=(const CFileSystemRegistration&) = delete;

 private:
  const FileSystemEntry* m_entry;
};

// The entry whose rows are found files of this kind; null for carved files
// and for a kind no entry lists.
const FileSystemEntry* FileSystemOfFoundKind(FoundKind kind);

// The structure searches of a volume read raw: those of every file system
// whose structures can be told without its geometry, each once.
std::vector<StructureSearchMaker> RawVolumeSearches();

std::vector<const FileSystemEntry*> FileSystemTable();

// How the results were read, as reports name it: "ntfs", "fat32", "fat16",
// "fat12", "exfat", or "other" for a volume carved sector by sector.
const char* ResultSourceName(int32_t source);

// The file system named by the device's first sector; empty when none is
// known, with the reason in *why when that sector cannot be read.
std::string ProbeFileSystem(CDevice& device, std::string* why);

// The file system whose backup boot sector the device keeps, for a volume
// whose own first sector names none (Windows calls it RAW); empty when none
// is found. Reads only where each file system keeps its backup.
std::string BootCopyFileSystem(CDevice& device);

// The one decision: recognises the results' device and opens it through its
// entry, or as a raw volume when no entry can read it. Sets fileSystem and
// resultSource, and notes what was found and why a volume is read raw.
std::unique_ptr<CVolumeScan> OpenVolumeScan(ScanResults& results);

// Opens a volume with no file system that can be read: every sector is free.
std::unique_ptr<CVolumeScan> OpenRawScan(std::shared_ptr<CDevice> device);
