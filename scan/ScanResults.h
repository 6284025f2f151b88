#pragma once
// What a scan reads and what it finds: the device and the user's mode going
// in, the objects that read the scanned volume again and every found file
// coming out.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ntfs/DataRuns.h"
#include "platform/Device.h"
#include "volume/ResilientDevice.h"

class CVolumeAccess;
class CBaseFile;
struct FileSystemEntry;
class IScanCheckpoints;
struct ScanResume;

enum RecoveryMode : int32_t { ModeNone = 0, ModeDeletedFiles = 1, ModeUniversal = 2 };
enum ResultSource : int32_t {
  SourceNtfs = 0,
  SourceFat32 = 1,
  SourceOther = 2,
  SourceFat16 = 3,
  SourceFat12 = 4,
  SourceExfat = 5,
};
// What reads a found file again: the carver's record, or the file system
// that listed it (its entry in the table of file systems names the kind).
enum class FoundKind : uint8_t { Ntfs, Carved, Fat };

// Reserved directory ids.
constexpr uint64_t kRootDirectoryId = 5;
constexpr uint64_t kPlaceholderParentId = 0;
constexpr uint64_t kTypeFoldersParentId = 0xFFFFFFFF;

// The small fields last and together: a volume lists a million of these.
struct FoundFile {
  uint64_t id = 0;         // MFT record number, or the index of the carved file
  uint64_t parentRef = 0;  // parent reference, or the carved file's type code
  std::string name;        // UTF-8, as stored on disk
  uint64_t time = 0;       // FILETIME, local time
  uint64_t size = 0;
  uint64_t utcTime = 0;  // FILETIME, UTC, given to the recovered file
  // What its file system needs beyond the id to read it again (an NTFS
  // record found outside the MFT): 1 + an index in a table of its own; 0 for none.
  uint32_t locator = 0;
  // What the MFT walk read of its data: 1 + its index in walkedData; 0 for none.
  uint32_t walked = 0;
  // A named data stream of an NTFS file: the length of its name, which ends
  // the row's name, "file:stream"; 0 for the file's own data.
  uint16_t streamLength = 0;
  uint8_t checked = 0;
  FoundKind kind = FoundKind::Ntfs;
};

// What the MFT walk read of a deleted file's own data, so that its
// condition needs no second read of its record: where its clusters are, or,
// for data the record holds, the check of that content.
struct WalkedData {
  uint64_t size = 0;
  uint32_t firstRun = 0;  // in walkedRuns
  uint16_t runCount = 0;
  uint8_t verdict = 0;  // of resident content: a FormatVerdict; kNotResident for data in clusters
  uint8_t why = 0;      // of resident content: an index in walkedTexts
  // Data in clusters the signature scan read as free space: checked then,
  // with its verdict and why in these.
  bool checkedWhileScanned = false;
  uint8_t scannedVerdict = 0;
  uint8_t scannedWhy = 0;
  static constexpr uint8_t kNotResident = 0xFF;
  bool Resident() const { return verdict != kNotResident; }
};

// The name a found file is written under: a stream's "file[stream]", since
// ':' is refused by FAT, exFAT and most other targets.
std::string NameToWrite(const FoundFile& file);
// The name of the NTFS stream a found file is; empty for a file's own data.
std::string StreamName(const FoundFile& file);

struct DirectoryInfo {
  DirectoryInfo() = default;
  DirectoryInfo(uint8_t deleted, uint64_t parentRef, std::string name, uint8_t onPath)
      : deleted(deleted), parentRef(parentRef), name(std::move(name)), onPath(onPath) {}
  uint8_t deleted = 0;
  uint64_t parentRef = 0;
  std::string name;
  uint8_t onPath = 0;
  // The name its entry holds, where name was partly guessed; empty otherwise.
  std::string storedName;
  // Listed again by its file system whenever the volume is read again (a
  // saved scan opened), so not saved.
  uint8_t relisted = 0;
};

// What a file system keeps of a scan to read its rows again (its volume's
// objects, its folders): a kind of its own, reached only through its code.
struct FileSystemState {
  virtual ~FileSystemState();
};

struct ScanResults {
  ScanResults();
  virtual ~ScanResults();
  ScanResults(const ScanResults&) = delete;
  ScanResults& operator=(const ScanResults&) = delete;
  // Back to no scan at all, for another one; what was read through the
  // volume goes before the volume.
  void Clear();

  // Going in: the device to scan, the name the user knows it by (for the
  // progress titles) and the mode.
  std::shared_ptr<CDevice> device;
  std::string volumeLabel;
  int32_t recoveryMode = ModeNone;
  // Where the signature scan reports the points it could go on from; none when unset.
  IScanCheckpoints* checkpoints = nullptr;
  // A scan saved part-way to go on with, consumed by the signature scan.
  std::unique_ptr<ScanResume> resume;
  // Set when the signature scan ended before the end of the free space.
  bool scanInterrupted = false;

  // Coming out. fileSystem is the one the first sector names ("NTFS",
  // "FAT32", "exFAT"), empty when none; resultSource says how it was read.
  std::string fileSystem;
  int32_t resultSource = SourceNtfs;
  // The table entry the volume was opened through; null for a volume read raw.
  const FileSystemEntry* fileSystemEntry = nullptr;
  std::unique_ptr<CVolumeAccess> volumeAccess;
  // At most one of each file system's: a volume read raw may hold an old
  // NTFS volume's records and FAT folders both.
  std::vector<std::unique_ptr<FileSystemState>> fileSystemStates;
  std::map<uint64_t, DirectoryInfo> directories;
  std::vector<FoundFile> foundFiles;
  std::vector<WalkedData> walkedData;
  std::vector<tagDataRun_Entry> walkedRuns;
  std::vector<std::string> walkedTexts;
  uint32_t placeholderCount = 0;
  // Completed carved files; a carved FoundFile's id is its index here.
  std::vector<std::unique_ptr<CBaseFile>> carvedFiles;
  // The device as the scan and every later read see it: failing sectors as
  // zeros, counted. Set by the scan from device.
  std::shared_ptr<CResilientDevice> reader;
  // Whether the scan searched free space for files by their signatures.
  bool freeSpaceSearched = false;
  // Sectors the scan could not read.
  uint64_t unreadableSectors = 0;
  // Of those, the ones a scan saved part-way met before it was gone on with.
  uint64_t unreadableCarried = 0;
  // Why the scan could not read the drive; empty when it could.
  std::string sourceError;
  // What the user should know of how the volume was read: the file system
  // found, metadata that could not be used and what was done instead.
  std::vector<std::string> notes;
  // How it was read, for whoever looks closer (an old volume's geometry):
  // not said beside the notes, shown on request.
  std::vector<std::string> details;
};

// A file system's own state in the results, made when first asked for.
template <class State>
State& StateOf(ScanResults& results) {
  for (const auto& state : results.fileSystemStates) {
    if (auto* own = dynamic_cast<State*>(state.get())) return *own;
  }
  results.fileSystemStates.push_back(std::make_unique<State>());
  return static_cast<State&>(*results.fileSystemStates.back());
}

// Null when the file system kept nothing of this scan.
template <class State>
const State* StateIfAny(const ScanResults& results) {
  for (const auto& state : results.fileSystemStates) {
    if (const auto* own = dynamic_cast<const State*>(state.get())) return own;
  }
  return nullptr;
}

inline uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }

// The index in walkedTexts of a check's reason, added when new; none once
// the byte-sized index has no room left (the file is then checked again later).
std::optional<uint8_t> WalkedTextIndex(ScanResults& results, const std::string& why);

// True once the device has failed so many sectors in a row that the scan stops.
inline bool DeviceGivenUp(const ScanResults& results) { return results.reader && results.reader->IsDead(); }
