/*
 * Lists what an NTFS volume's MFT still knows and serves the scan's table entry for NTFS. Run
 * moves the opened volume into the results' NtfsScanState, walks the records from 16 to list every
 * directory and every deleted file with its named streams, then links each file's folders to the
 * root and drops the folders no file reaches. In universal mode it also searches free space, with
 * the cluster bitmap read from record 6 telling free clusters from used ones. The other functions
 * turn a found row back into a readable file, using the current volume's record prototype when the
 * row's locator is 0, or a former volume's record found by the record search when the locator is a
 * 1-based index into formerRecords. Former volumes and their records are saved as two tables and
 * rebuilt in the same order, so that saved indices still match.
 */
#include "scan/ntfs/NtfsScan.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "filetypes/FormatCheck.h"
#include "ntfs/FileRecord.h"
#include "ntfs/NTFSDelFile.h"
#include "ntfs/NTFSVolume.h"
#include "scan/ntfs/NtfsRecordSearch.h"
#include "ntfs/WofStream.h"
#include "platform/Diagnostics.h"
#include "platform/PartitionDevice.h"
#include "platform/Reason.h"
#include "platform/Text.h"
#include "scan/SignatureScan.h"
#include "ntfs/NTFSVolumeAccess.h"

namespace {

// The MFT record whose unnamed data is read as the volume's cluster bitmap.
constexpr uint64_t kBitmapRecord = 6;
// Bitmap bytes read per call, the size of the page IsUsed caches, and the slack allowed over the
// size the clusters need.
constexpr uint32_t kBitmapChunk = 65536;

// A deleted file's own data as the walk read it, unless it is kept in a way
// only its record can tell again (compressed, encrypted, compacted by Windows).
void KeepWalkedData(CFileRecord& record, ScanResults& session, FoundFile& file) {
  // walkedRuns is indexed by the uint32 firstRun, so the shared run list must stay within that
  // range.
  constexpr size_t kMaxWalkedRuns = UINT32_MAX;
  // A file in more pieces, or a check of a kind never seen, is read again through its record.
  constexpr size_t kMaxRunsOfOne = UINT16_MAX;
  // Encrypted data and reparse points return without keeping anything: the bytes the record maps
  // are then not the file's plain content.
  CAttrBase* data = record.FindUnnamedData();
  if (data == nullptr || (record.GetFileAttributes() & kFileEncrypted) || (data->GetAttrFlags() & kAttrFlagEncrypted) ||
      !record.GetReparsePoint().empty()) {
    return;
  }
  WalkedData walked;
  walked.size = data->GetDataSize();
  // Nonresident data keeps only its runs, appended to the session's shared list; firstRun and
  // runCount locate them there. The kMaxRunsOfOne test keeps the uint16 cast of the count
  // lossless.
  if (const auto* stream = dynamic_cast<const CAttrNonResident*>(data)) {
    if (stream->IsCompressed() || stream->GetRuns().size() > kMaxRunsOfOne ||
        session.walkedRuns.size() + stream->GetRuns().size() > kMaxWalkedRuns) {
      return;
    }
    walked.verdict = WalkedData::kNotResident;
    walked.firstRun = static_cast<uint32_t>(session.walkedRuns.size());
    walked.runCount = static_cast<uint16_t>(stream->GetRuns().size());
    session.walkedRuns.insert(session.walkedRuns.end(), stream->GetRuns().begin(), stream->GetRuns().end());
  } else {
    // Data held in the record is read now, while the record is at hand.
    std::vector<uint8_t> content(static_cast<size_t>(std::min<uint64_t>(walked.size, record.GetBuffer().size())));
    uint32_t got = 0;
    // A short read keeps nothing, so a partial copy is never checked as if it were the whole file.
    if (!data->ReadData(0, content.data(), static_cast<uint32_t>(content.size()), &got) || got != content.size()) return;
    const FormatCheck check = CheckFileFormat(ByteSpan(content));
    // The check's reason text is stored as a small index; when no index is available, nothing is
    // kept for the file.
    const std::optional<uint8_t> why = WalkedTextIndex(session, check.why);
    if (!why) return;
    walked.verdict = static_cast<uint8_t>(check.verdict);
    walked.why = *why;
  }
  session.walkedData.push_back(walked);
  // walked is 1-based, so 0 still means that no walked data was kept.
  file.walked = static_cast<uint32_t>(session.walkedData.size());
}

}  // namespace

// With former 0 (the current volume's walk), in-use files are skipped and only deleted files and
// all directories are listed. For a former volume every file is listed, and former is its 1-based
// place in formerRecords. Directory keys and parent keys carry idBase, so one old volume's folders
// never collide with another's.
void ListNtfsRecord(CFileRecord& record, uint64_t n, ScanResults& session, uint64_t idBase, uint32_t former) {
  const uint16_t flags = record.GetRecordFlags();
  const bool isDirectory = flags & kRecordIsDirectory;
  if (former == 0 && (flags & kRecordInUse) && !isDirectory) return;
  if (!record.ParseAttrs()) {
    ReportRejected(record.GetLastError());
    return;
  }
  // The file system's own files under $Extend ($UsnJrnl, $ObjId ...) are no user's.
  constexpr uint32_t kExtendRecord = 11;
  // Record 11 is taken as the parent of the file system's own files, which are skipped on old
  // volumes.
  if (former != 0 && Low32(record.GetParentRef()) == kExtendRecord) return;
  std::u16string name;
  // A record with no file name is not listed.
  if (record.GetFileName(&name) == 0) return;
  const std::string utf8 = Utf16ToUtf8(name.data(), name.size());
  // For a former volume the parent number is masked to kFormerNumberMask before idBase is ORed in;
  // for the current volume all 32 low bits are kept.
  const uint64_t parent = idBase | (Low32(record.GetParentRef()) & (idBase == 0 ? UINT32_MAX : kFormerNumberMask));
  if (isDirectory) {
    // The first field is 1 for a deleted directory and 0 for one still in use.
    session.directories[idBase | n] = DirectoryInfo{static_cast<uint8_t>((flags & kRecordInUse) ? 0 : 1), parent, utf8, 0};
    return;
  }
  FoundFile file;
  file.id = n;
  file.parentRef = parent;
  file.name = utf8;
  file.time = record.GetFileTime();
  file.utcTime = record.GetFileTimeUtc();
  file.size = record.GetFileSize();
  // When the record states a size of zero, the unnamed data's own size is used instead.
  if (file.size == 0) {
    if (CAttrBase* data = record.FindUnnamedData()) file.size = data->GetDataSize();
  }
  file.kind = FoundKind::Ntfs;
  file.locator = former;
  if (former == 0) KeepWalkedData(record, session, file);
  // An index is kept, not a reference: each push_back in the stream loop may move foundFiles.
  const size_t host = session.foundFiles.size();
  session.foundFiles.push_back(std::move(file));
  // Each named stream (a browser's Zone.Identifier, a program's own) is a file of its own beside it.
  for (const std::string& stream : record.StreamNames()) {
    // Windows' compressed copy of the file's own bytes, read through the file.
    if (stream == kWofStreamName && !record.GetReparsePoint().empty()) continue;
    // A stream row copies the host's fields and parent. A nonzero streamLength marks it as a
    // stream, and walked is reset because the walked data describes only the unnamed stream.
    FoundFile streamFile = session.foundFiles[host];
    streamFile.name = utf8 + ":" + stream;
    // Names of streams are at most 255 UTF-16 units.
    streamFile.streamLength = static_cast<uint16_t>(std::min<size_t>(stream.size(), UINT16_MAX));
    streamFile.walked = 0;
    const CAttrBase* data = record.FindData(stream);
    streamFile.size = data != nullptr ? data->GetDataSize() : 0;
    session.foundFiles.push_back(std::move(streamFile));
  }
}

namespace {

// Walks the MFT from record 16, collecting every directory and every deleted file.
void WalkMFT(IScanProgress& dialog, ScanResults& session) {
  NtfsScanState& ntfs = StateOf<NtfsScanState>(session);
  CNTFSVolume& volume = *ntfs.volume;
  // Records past what the MFT's runs map, or past the device, cannot be read:
  // a damaged size field must not send the walk through billions of them.
  uint64_t mftBytes = volume.GetMFTDataAttr()->GetReadableSize();
  DiskGeometry geometry;
  if (volume.GetDeviceHandle()->GetGeometry(&geometry)) mftBytes = std::min(mftBytes, geometry.diskSize);
  const uint64_t recordCount = mftBytes / volume.GetFileRecordSize();
  dialog.SetPhase(ScanPhase::ReadingRecords);

  ntfs.recordPrototype = std::make_unique<CFileRecord>(&volume);
  CFileRecord record(*ntfs.recordPrototype);
  record.SetAttrMask(kMaskScan);

  uint64_t lastShown = 0;
  // Records below 16 are skipped. The walk also stops when the user cancels or the device is given
  // up.
  for (uint64_t n = 16; n < recordCount && !dialog.IsCancelled() && !DeviceGivenUp(session); ++n) {
    // Progress is reported only when the thousandth changes: with 1,000,000 records that is once
    // every 1000 records.
    const uint64_t perMille = (n + 1) * 1000 / recordCount;
    if (perMille != lastShown) {
      lastShown = perMille;
      dialog.SetProgress(n + 1, recordCount);
    }
    if (!record.ReadRecord(n)) {
      // A failed read with no error text is passed over without a report.
      if (!record.GetLastError().empty()) ReportRejected(record.GetLastError());
      continue;
    }
    ListNtfsRecord(record, n, session, 0, 0);
  }
}

// Removes every directory that EnsureDirectoryPath did not mark, so it must run after all paths
// are ensured.
void PruneDirectories(ScanResults& session) {
  for (auto it = session.directories.begin(); it != session.directories.end();) {
    it = it->second.onPath ? std::next(it) : session.directories.erase(it);
  }
}

}  // namespace

// Reads the whole bitmap into memory 64 KiB at a time. On any failure it returns an empty vector,
// and a failed chunk read sets why.
std::vector<uint8_t> ReadVolumeBitmap(CNTFSVolume& volume, std::string* why) {
  CNtfsBitmapPages pages(volume, why);
  if (!pages.Holds()) return {};
  std::vector<uint8_t> bitmap(pages.ByteCount(), 0);
  for (uint64_t offset = 0; offset < bitmap.size(); offset += kBitmapChunk) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kBitmapChunk, bitmap.size() - offset));
    if (!pages.Read(offset, bitmap.data() + offset, want)) {
      *why = "its data cannot be read at byte " + std::to_string(offset);
      return {};
    }
  }
  return bitmap;
}

// On any failure m_data stays null, so Read fails and IsUsed reports each cluster as used.
CNtfsBitmapPages::CNtfsBitmapPages(CNTFSVolume& volume, std::string* why)
    : m_record(std::make_unique<CFileRecord>(&volume)) {
  m_record->SetAttrMask(kMaskData);
  if (!m_record->ReadRecord(kBitmapRecord) || !m_record->ParseAttrs()) {
    *why = m_record->GetLastError().empty() ? Said(ReasonCode::RecordUnreadable) : m_record->GetLastError().AsReason();
    return;
  }
  CAttrBase* data = m_record->FindUnnamedData();
  if (data == nullptr) {
    *why = Said(ReasonCode::RecordHoldsNoData);
    return;
  }
  m_size = data->GetDataSize();
  // One bit per cluster: a bitmap larger than the volume's clusters need is damaged.
  const uint64_t clusters = volume.GetTotalSectors() / volume.GetSectorsPerCluster();
  DiskGeometry geometry;
  if (m_size > clusters / 8 + kBitmapChunk ||
      (volume.GetDeviceHandle()->GetGeometry(&geometry) && m_size > geometry.diskSize)) {
    *why = "its size " + std::to_string(m_size) + " is more than " + std::to_string(clusters) + " clusters need";
    return;
  }
  m_data = data;
}

bool CNtfsBitmapPages::Read(uint64_t offset, uint8_t* out, uint32_t want) {
  uint32_t got = 0;
  return m_data != nullptr && m_data->ReadData(offset, out, want, &got) && got == want;
}

CNtfsBitmapPages::~CNtfsBitmapPages() = default;

// Clusters past the bitmap, or on a page that cannot be read, count as used, so they are never
// carved as free. Cluster 1,000,000 is byte 125,000, which lies on the page starting at 65,536:
// bit 0 of page byte 59,464.
bool CNtfsBitmapPages::IsUsed(uint64_t cluster) {
  const uint64_t byte = cluster / 8;
  if (m_data == nullptr || byte >= m_size) return true;
  const uint64_t start = byte / kBitmapChunk * kBitmapChunk;
  if (start != m_pageStart) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kBitmapChunk, m_size - start));
    m_page.assign(want, 0);
    // The page is marked as invalid before the read, so a failed read leaves nothing cached that
    // would answer a later call.
    m_pageStart = UINT64_MAX;
    if (!Read(start, m_page.data(), want)) return true;
    m_pageStart = start;
  }
  return (m_page[byte - start] >> (cluster % 8)) & 1;
}

namespace {

// The scan owns the opened volume until Run or Reopen moves it into the results' state. m_view
// keeps pointing at the same object afterwards.
class CNtfsScan : public CVolumeScan {
 public:
  explicit CNtfsScan(std::unique_ptr<CNTFSVolume> volume) : m_volume(std::move(volume)), m_view(m_volume.get()) {}

  // The MFT walk first: it takes seconds where carving a large disk takes
  // hours, so a scan cancelled while carving keeps every file with its name.
  void Run(IScanProgress& dialog, ScanResults& results) override {
    // Notes raised while the volume was opened come first in the results.
    for (const std::string& note : m_volume->GetNotes()) results.notes.push_back(note);
    StateOf<NtfsScanState>(results).volume = std::move(m_volume);
    WalkMFT(dialog, results);
    // A walk cut off lists only what it read: the results must say so.
    if (dialog.IsCancelled() || DeviceGivenUp(results)) results.scanInterrupted = true;
    for (size_t i = 0; i < results.foundFiles.size(); ++i) {
      EnsureDirectoryPath(results, results.foundFiles[i].parentRef);
    }
    PruneDirectories(results);
    // Free space is searched only in universal mode.
    if (results.recoveryMode == ModeUniversal) CarveFreeSpace(dialog, results);
  }

  void CarveFreeSpace(IScanProgress& dialog, ScanResults& results) override {
    dialog.SetPhase(ScanPhase::Preparing);
    std::string why;
    std::vector<uint8_t> bitmap = ReadVolumeBitmap(*m_view, &why);
    if (bitmap.empty()) {
      // Free clusters cannot be told from used ones: every cluster is searched.
      results.notes.push_back(Said(ReasonCode::NtfsBitmapUnreadable, {why}));
      DiagnosticPrintf("%s\n", ReasonForLog(results.notes.back()).c_str());
    }
    dialog.SetPhase(ScanPhase::SearchingFreeSpace);
    const NtfsGeometry geometry{m_view->GetBytesPerSector(), m_view->GetSectorsPerCluster(),
                                m_view->GetTotalSectors()};
    auto access = std::make_unique<CNTFSVolumeAccess>(m_view->GetDeviceHandle(), geometry, std::move(bitmap));
    CNTFSVolumeAccess* ntfs = access.get();
    // The results own the access before the search starts, and the raw pointer stays valid because
    // the object itself never moves.
    results.volumeAccess = std::move(access);
    ScanFreeSpace(dialog, results, *ntfs);
    ntfs->ReleaseBitmap();
  }

  // Rebuilds the state of a saved scan without walking again: a fresh record prototype over the
  // volume, and an access with an empty bitmap.
  void Reopen(ScanResults& results, const std::vector<SavedTable>& /*savedTables*/) override {
    NtfsScanState& ntfs = StateOf<NtfsScanState>(results);
    ntfs.volume = std::move(m_volume);
    ntfs.recordPrototype = std::make_unique<CFileRecord>(m_view);
    // Carved files read their sectors through the volume's reader; the bitmap is not needed for that.
    const NtfsGeometry geometry{m_view->GetBytesPerSector(), m_view->GetSectorsPerCluster(),
                                m_view->GetTotalSectors()};
    results.volumeAccess = std::make_unique<CNTFSVolumeAccess>(m_view->GetDeviceHandle(), geometry, std::vector<uint8_t>());
  }

 private:
  std::unique_ptr<CNTFSVolume> m_volume;  // until the results own it
  CNTFSVolume* m_view;                    // the volume, wherever it is owned
};

}  // namespace

// Follows the parent chain up from parentRef and marks each directory on the way, stopping at the
// root, at a directory already marked, or at a missing one, which it creates as a placeholder
// named dir plus a running count.
void EnsureDirectoryPath(ScanResults& session, uint64_t parentRef) {
  // Each step marks one entry, so the walk ends after at most one lap of any cycle.
  std::vector<uint64_t> marked;
  for (;;) {
    const uint64_t key = Low32(parentRef);
    if (key == kRootDirectoryId) return;
    auto it = session.directories.find(key);
    if (it == session.directories.end()) {
      ++session.placeholderCount;
      // A lost folder of a volume from before a format stays among that volume's files.
      const uint64_t former = key & ~uint64_t{kFormerNumberMask};
      const uint64_t parent = former != 0 && session.directories.count(former | kRootDirectoryId) != 0
                                  ? (former | kRootDirectoryId)
                                  : kPlaceholderParentId;
      session.directories[key] = DirectoryInfo{0, parent, "dir" + std::to_string(session.placeholderCount), 1};
      return;
    }
    // A directory marked by an earlier walk already has its chain linked. Only one marked during
    // this walk means a cycle, as with A to B to A: A and B are marked, A comes up again, and its
    // parent becomes the placeholder parent.
    if (it->second.onPath) {
      // A chain that comes back to a directory marked by this very walk is a
      // cycle that never reaches the root: hang it under the found files, so
      // that its files are shown.
      if (std::find(marked.begin(), marked.end(), key) != marked.end()) it->second.parentRef = kPlaceholderParentId;
      return;
    }
    it->second.onPath = 1;
    marked.push_back(key);
    parentRef = it->second.parentRef;
  }
}


// Returns nullptr and sets why when the volume cannot be read, preferring the volume's own open
// error.
std::unique_ptr<CVolumeScan> OpenNtfsScan(std::shared_ptr<CDevice> device, std::string* why) {
  auto volume = std::make_unique<CNTFSVolume>(std::move(device));
  if (!volume->IsVolumeOK()) {
    *why = volume->GetOpenError().empty() ? Said(ReasonCode::MftUnreadable) : volume->GetOpenError();
    return nullptr;
  }
  return std::make_unique<CNtfsScan>(std::move(volume));
}

FormerVolume::FormerVolume() = default;
FormerVolume::FormerVolume(FormerVolume&&) noexcept = default;
// The prototype is reset here, ahead of the members' own order, because it refers to the volume.
FormerVolume::~FormerVolume() {
  // Records refer to the volume: released first.
  prototype.reset();
}

NtfsScanState::NtfsScanState() = default;
NtfsScanState::~NtfsScanState() = default;

const CNTFSVolume* NtfsVolumeOf(const ScanResults& results) {
  const NtfsScanState* ntfs = StateIfAny<NtfsScanState>(results);
  return ntfs != nullptr ? ntfs->volume.get() : nullptr;
}

// Returns nullptr when the row's locator or volume index lies outside what the state holds. A
// former record is read again at its saved byte on the old volume's device.
std::shared_ptr<CDelFile> MakeNtfsRecoverable(const ScanResults& results, const FoundFile& file) {
  const NtfsScanState* ntfs = StateIfAny<NtfsScanState>(results);
  if (ntfs == nullptr) return nullptr;
  if (file.locator == 0) {
    if (ntfs->recordPrototype == nullptr) return nullptr;
    return std::make_shared<CNTFSDelFile>(Low32(file.id), ntfs->recordPrototype.get(), StreamName(file));
  }
  if (file.locator > ntfs->formerRecords.size()) return nullptr;
  const FormerRecord& former = ntfs->formerRecords[file.locator - 1];
  if (former.volume >= ntfs->formerVolumes.size()) return nullptr;
  return std::make_shared<CNTFSDelFile>(Low32(file.id), ntfs->formerVolumes[former.volume].prototype.get(),
                                        StreamName(file), former.at);
}

std::vector<ReportField> NtfsReportFields(const ScanResults&, const FoundFile& file) {
  // Stream rows also report the stream name and the name the file is written under.
  std::vector<ReportField> fields{{"record", std::to_string(file.id), true}};
  if (file.streamLength != 0) {
    fields.push_back({"stream", StreamName(file)});
    fields.push_back({"writtenAs", NameToWrite(file)});
  }
  return fields;
}

// Returns 0, meaning unknown, unless the row is the current volume's unnamed data with walked runs
// whose first run begins at VCN 0 with a nonnegative LCN.
uint64_t NtfsFirstSector(const ScanResults& results, const FoundFile& file) {
  if (results.volumeAccess == nullptr || file.locator != 0 || file.streamLength != 0 || file.walked == 0 ||
      file.walked > results.walkedData.size()) {
    return 0;
  }
  const WalkedData& walked = results.walkedData[file.walked - 1];
  if (walked.Resident() || walked.runCount == 0 || walked.firstRun >= results.walkedRuns.size()) return 0;
  const tagDataRun_Entry& run = results.walkedRuns[walked.firstRun];
  if (run.lcn < 0 || run.startVCN != 0) return 0;
  return results.volumeAccess->ClusterToSector(static_cast<uint64_t>(run.lcn));
}

std::optional<ClusterAllocation> NtfsAllocation(const ScanResults& results) {
  const NtfsScanState* ntfs = StateIfAny<NtfsScanState>(results);
  if (ntfs == nullptr || !ntfs->volume) return std::nullopt;
  std::string why;
  auto bitmap = std::make_shared<CNtfsBitmapPages>(*ntfs->volume, &why);
  if (!bitmap->Holds()) return std::nullopt;
  // The lambda holds the shared bitmap, so the pages and their cached page live as long as the
  // allocation object does.
  return ClusterAllocation{[bitmap](uint64_t cluster) { return bitmap->IsUsed(cluster); }, bitmap->ClusterCount(),
                           ntfs->volume->GetBytesPerCluster()};
}

std::string NtfsReportKind(const ScanResults&) { return "ntfs"; }

ContentLayout NtfsWalkedLayout(const ScanResults& results, const WalkedData& walked) {
  const CNTFSVolume* volume = NtfsVolumeOf(results);
  // The bounds are tested as firstRun > size and runCount > size - firstRun, so the sum is never
  // formed and cannot overflow.
  if (volume == nullptr || walked.firstRun > results.walkedRuns.size() ||
      walked.runCount > results.walkedRuns.size() - walked.firstRun) {
    return {};
  }
  const std::span<const tagDataRun_Entry> runs(results.walkedRuns.data() + walked.firstRun, walked.runCount);
  return LayoutOfRuns(runs, walked.size, volume->GetBytesPerCluster(), 1, false);
}

std::optional<VolumeGeometry> NtfsVolumeGeometry(const ScanResults& results) {
  if (NtfsVolumeOf(results) == nullptr) return std::nullopt;
  const CNTFSVolume& volume = *NtfsVolumeOf(results);
  // The cluster size is bytes per sector times sectors per cluster: 512 × 8 gives 4096.
  return VolumeGeometry{volume.GetBytesPerSector(), static_cast<uint64_t>(volume.GetBytesPerSector()) * volume.GetSectorsPerCluster()};
}

namespace {
constexpr size_t kFormerVolumesTable = 0;
constexpr size_t kFormerRecordsTable = 1;
}  // namespace

// The column order is the row layout RestoreNtfsTables reads by index, and the former_records
// volume column indexes the former_volumes rows in this order.
std::vector<SavedTable> NtfsSavedTables(const ScanResults& results) {
  std::vector<SavedTable> tables{
      {"former_volumes", {"bytesPerSector", "clusterSize", "recordSize", "mftOffset", "totalSectors", "start"}, {}},
      {"former_records", {"volume", "at"}, {}}};
  const NtfsScanState* ntfs = StateIfAny<NtfsScanState>(results);
  if (ntfs == nullptr) return tables;
  for (const FormerVolume& former : ntfs->formerVolumes) {
    const CNTFSVolume& v = *former.volume;
    tables[kFormerVolumesTable].rows.push_back({v.GetBytesPerSector(), v.GetBytesPerCluster(), v.GetFileRecordSize(),
                                                v.GetMFTOffset(), v.GetTotalSectors(), former.start});
  }
  for (const FormerRecord& record : ntfs->formerRecords) tables[kFormerRecordsTable].rows.push_back({record.volume, record.at});
  return tables;
}

bool RestoreNtfsTables(ScanResults& results, const std::vector<SavedTable>& tables, std::string* error) {
  // With fewer than two tables there is nothing to restore, and that counts as success.
  if (tables.size() <= kFormerRecordsTable) return true;
  DiskGeometry geometry;
  results.device->GetGeometry(&geometry);
  NtfsScanState& ntfs = StateOf<NtfsScanState>(results);
  for (const std::vector<uint64_t>& row : tables[kFormerVolumesTable].rows) {
    // Rows shorter than six values are skipped. A row with impossible geometry, such as a cluster
    // smaller than a sector, fails the whole restore.
    if (row.size() < 6) continue;
    NtfsLayout layout;
    layout.bytesPerSector = static_cast<uint16_t>(row[0]);
    layout.clusterSize = static_cast<uint32_t>(row[1]);
    layout.recordSize = static_cast<uint32_t>(row[2]);
    layout.mftOffset = row[3];
    layout.totalSectors = row[4];
    const uint64_t start = row[5];
    if (layout.bytesPerSector == 0 || layout.clusterSize < layout.bytesPerSector || layout.recordSize == 0 ||
        start >= geometry.diskSize) {
      *error = Said(ReasonCode::SavedGeometryImpossible);
      return false;
    }
    std::shared_ptr<CDevice> device = results.device;
    if (start != 0) device = std::make_shared<CPartitionDevice>(device, start, geometry.diskSize - start);
    FormerVolume former;
    former.start = start;
    former.volume = std::make_unique<CNTFSVolume>(device, layout);
    former.prototype = std::make_unique<CFileRecord>(former.volume.get());
    ntfs.formerVolumes.push_back(std::move(former));
  }
  for (const std::vector<uint64_t>& row : tables[kFormerRecordsTable].rows) {
    // Volume indices are not checked here; MakeNtfsRecoverable checks them when a file is opened.
    if (row.size() >= 2) ntfs.formerRecords.push_back(FormerRecord{static_cast<uint32_t>(row[0]), row[1]});
  }
  return true;
}

// Both the open path and the record search are set here, so an NTFS volume can be read from its
// boot sector or pieced together from records met during the scan.
const FileSystemEntry kNtfsFileSystem{
    .name = "NTFS",
    .resultSource = SourceNtfs,
    .open = &OpenNtfsScan,
    .findBootCopy = &FindNtfsBootCopy,
    .searchStructures = &MakeNtfsRecordSearch,
    // An NTFS volume with no boot sector left is found from its records in the scan itself.
    .searchedOnRawVolumes = true,
    .foundKind = FoundKind::Ntfs,
    .recoverable = &MakeNtfsRecoverable,
    .reportFields = &NtfsReportFields,
    .firstSector = &NtfsFirstSector,
    .allocation = &NtfsAllocation,
    .reportKind = &NtfsReportKind,
    .walkedLayout = &NtfsWalkedLayout,
    .geometry = &NtfsVolumeGeometry,
    .savedTables = &NtfsSavedTables,
    .restoreTables = &RestoreNtfsTables,
};
