#pragma once
// NTFS in the scan: deleted files through the MFT with their folder paths,
// free space from the volume bitmap.

#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "scan/FileSystems.h"

class CNTFSVolume;
class CFileRecord;
class CAttrBase;

// An NTFS volume known only from records found outside the MFT the scan
// reads: the old one under a quick format, or one whose boot sectors are gone.
struct FormerVolume {
  FormerVolume();
  FormerVolume(FormerVolume&&) noexcept;
  ~FormerVolume();
  std::unique_ptr<CNTFSVolume> volume;
  // Records made from it read their data through the old geometry.
  std::unique_ptr<CFileRecord> prototype;
  uint64_t start = 0;  // byte of the scanned volume where it begins
};

// Where a found file's old record lies, and the volume it is read through.
struct FormerRecord {
  uint32_t volume = 0;  // index in formerVolumes
  uint64_t at = 0;      // byte of that volume's device
};

// What NTFS keeps of a scan to read its files again. Members go in reverse
// order: records before the volumes they refer to.
struct NtfsScanState : FileSystemState {
  NtfsScanState();
  ~NtfsScanState() override;
  std::unique_ptr<CNTFSVolume> volume;
  std::unique_ptr<CFileRecord> recordPrototype;
  // Records found outside the MFT: their volumes, and the files' records
  // (a found file's locator is 1 + its index in formerRecords).
  std::vector<FormerVolume> formerVolumes;
  std::vector<FormerRecord> formerRecords;
};

// The volume a scan read, null when it read none.
const CNTFSVolume* NtfsVolumeOf(const ScanResults& results);

// The volume bitmap of an NTFS volume, whole; empty, with the reason, when it cannot be read.
std::vector<uint8_t> ReadVolumeBitmap(CNTFSVolume& volume, std::string* why);

// The volume bitmap read a page at a time, as clusters are asked about: a
// volume of terabytes has a bitmap of tens of MiB, and a check of a few
// files needs a few pages of it.
class CNtfsBitmapPages {
 public:
  // Empty (Holds false), with the reason, when the bitmap cannot be opened.
  CNtfsBitmapPages(CNTFSVolume& volume, std::string* why);
  ~CNtfsBitmapPages();
  bool Holds() const { return m_data != nullptr; }
  uint64_t ClusterCount() const { return m_size * 8; }
  uint64_t ByteCount() const { return m_size; }
  // In use, or past the bitmap, or on a page that cannot be read.
  bool IsUsed(uint64_t cluster);
  // want bytes of the bitmap from offset into out; false when they cannot all be read.
  bool Read(uint64_t offset, uint8_t* out, uint32_t want);

 private:
  std::unique_ptr<CFileRecord> m_record;
  CAttrBase* m_data = nullptr;
  uint64_t m_size = 0;
  uint64_t m_pageStart = UINT64_MAX;
  std::vector<uint8_t> m_page;
};

// NTFS's entry in the table of file systems.
extern const FileSystemEntry kNtfsFileSystem;

std::unique_ptr<CVolumeScan> OpenNtfsScan(std::shared_ptr<CDevice> device, std::string* why);

// A found file of an NTFS record read again: through the volume's MFT, or
// through the old volume whose record it was found in.
std::shared_ptr<CDelFile> MakeNtfsRecoverable(const ScanResults& results, const FoundFile& file);
// Its record's number, and a named stream's name with the name it is written under.
std::vector<ReportField> NtfsReportFields(const ScanResults& results, const FoundFile& file);
// Where the walk read a deleted file's own data to start: its first run's
// first cluster, as a sector of the volume; 0 when it did not read one.
uint64_t NtfsFirstSector(const ScanResults& results, const FoundFile& file);
// The volume bitmap, read a page at a time as clusters are asked about.
std::optional<ClusterAllocation> NtfsAllocation(const ScanResults& results);
std::string NtfsReportKind(const ScanResults& results);
// Where the MFT walk's runs put a deleted file's data, in the volume's clusters.
ContentLayout NtfsWalkedLayout(const ScanResults& results, const WalkedData& walked);
std::optional<VolumeGeometry> NtfsVolumeGeometry(const ScanResults& results);
// The old volumes found by their records, and where each found file's record lies.
std::vector<SavedTable> NtfsSavedTables(const ScanResults& results);
bool RestoreNtfsTables(ScanResults& results, const std::vector<SavedTable>& tables, std::string* error);

// The ids of files and folders of records found outside the MFT: this bit,
// the old volume's index from bit 24 and the record number below it.
constexpr uint64_t kFormerIdBase = 0x80000000;
constexpr uint32_t kFormerNumberMask = 0xFFFFFF;

// Lists one record read: a directory into the directories, a file not in
// use (or any file, for a record found outside the MFT) into the found
// files, each named stream beside it. idBase sets the ids of an old
// volume's records apart; former is 1 + the index of their bytes.
void ListNtfsRecord(CFileRecord& record, uint64_t n, ScanResults& results, uint64_t idBase, uint32_t former);

// Marks the directories on the path of one parent reference, making a
// placeholder where the chain meets a directory that is gone.
void EnsureDirectoryPath(ScanResults& results, uint64_t parentRef);
