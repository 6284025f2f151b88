#include "app/SavedScan.h"

#include "platform/FileOutput.h"

std::string ScanAutosavePath() {
  const std::string folder = UserDataFolder();
  return folder.empty() ? std::string() : folder + kPathSeparator + "last-scan.scan";
}

const char* const kUnfinishedScanNote =
    "The scan was saved before it ended: the files it had found by then are listed";

#ifdef MAROVI_HAVE_SQLITE

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "app/FolderTree.h"
#include "fat32/Folder.h"
#include "filetypes/PieceSearch.h"
#include "filetypes/RestoredFile.h"
#include "ntfs/FileRecord.h"
#include "ntfs/NTFSVolume.h"
#include "platform/Drives.h"
#include "filetypes/CarvedFormats.h"
#include "platform/FileDigest.h"
#include "platform/ImageOutput.h"
#include "platform/PartitionDevice.h"
#include "scan/FileSystems.h"
#include "scan/SignatureScan.h"
#include "volume/VolumeAccess.h"

// What tells a drive from another: its size and the digests of its ends.
struct SourceIdentity {
  uint64_t size = 0;
  std::string head;
  std::string tail;
};

namespace {

// The layout of the tables; a file of another version is refused.
constexpr int kFormatVersion = 2;
constexpr uint32_t kIdentityBytes = 1u << 20;

constexpr const char* kSchema = R"sql(
CREATE TABLE scan(key TEXT PRIMARY KEY, value);
CREATE TABLE notes(n INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE directories(id INTEGER PRIMARY KEY, deleted INTEGER, parent INTEGER, name TEXT);
CREATE TABLE files(n INTEGER PRIMARY KEY, id INTEGER, parent INTEGER, name TEXT, time INTEGER, utc INTEGER,
                   size INTEGER, kind INTEGER, stream INTEGER, former INTEGER, walked INTEGER);
CREATE TABLE carved(n INTEGER PRIMARY KEY, type INTEGER, first INTEGER, last INTEGER, lastByte INTEGER,
                    extension TEXT, established INTEGER, guessed INTEGER, pieces BLOB, checked INTEGER,
                    verdict INTEGER, why TEXT);
CREATE TABLE former_volumes(n INTEGER PRIMARY KEY, bytesPerSector INTEGER, clusterSize INTEGER,
                            recordSize INTEGER, mftOffset INTEGER, totalSectors INTEGER, start INTEGER);
CREATE TABLE former_records(n INTEGER PRIMARY KEY, volume INTEGER, at INTEGER);
CREATE TABLE walked(n INTEGER PRIMARY KEY, size INTEGER, firstRun INTEGER, runCount INTEGER, verdict INTEGER,
                    why INTEGER, scanned INTEGER, scannedVerdict INTEGER, scannedWhy INTEGER);
CREATE TABLE walked_runs(n INTEGER PRIMARY KEY, lcn INTEGER, clusters INTEGER, startVCN INTEGER, lastVCN INTEGER);
CREATE TABLE walked_texts(n INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE found_folders(n INTEGER PRIMARY KEY, cluster INTEGER);
CREATE TABLE structures_met(n INTEGER PRIMARY KEY, search INTEGER, at INTEGER, value INTEGER);
)sql";

struct DatabaseClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;

// One prepared statement: values bound in order, rows stepped through.
class CStatement {
 public:
  CStatement(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) m_statement.reset(statement);
  }
  bool Ok() const { return m_statement != nullptr; }
  CStatement& Bind(uint64_t value) {
    sqlite3_bind_int64(m_statement.get(), ++m_bound, static_cast<sqlite3_int64>(value));
    return *this;
  }
  CStatement& Bind(const std::string& text) {
    sqlite3_bind_text(m_statement.get(), ++m_bound, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  CStatement& BindBlob(const void* data, size_t size) {
    sqlite3_bind_blob64(m_statement.get(), ++m_bound, data, size, SQLITE_TRANSIENT);
    return *this;
  }
  // Runs a statement that returns no row, ready to be bound again.
  bool Run() {
    const int result = sqlite3_step(m_statement.get());
    sqlite3_reset(m_statement.get());
    m_bound = 0;
    return result == SQLITE_DONE;
  }
  bool Next() { return sqlite3_step(m_statement.get()) == SQLITE_ROW; }
  uint64_t Integer(int column) const {
    return static_cast<uint64_t>(sqlite3_column_int64(m_statement.get(), column));
  }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement.get(), column))) : std::string();
  }
  ByteSpan Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_statement.get(), column));
    return data ? ByteSpan(data, static_cast<size_t>(sqlite3_column_bytes(m_statement.get(), column))) : ByteSpan();
  }

 private:
  std::unique_ptr<sqlite3_stmt, StatementFinalize> m_statement;
  int m_bound = 0;
};

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// The drive's size and the digests of its first and last MiB: a different
// disk, or the same one changed at either end, is told apart.
bool IdentityOf(CDevice& device, SourceIdentity* identity, std::string* error) {
  DiskGeometry geometry;
  if (!device.GetGeometry(&geometry) || geometry.diskSize == 0) {
    *error = "the size of the drive cannot be read";
    return false;
  }
  identity->size = geometry.diskSize;
  const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kIdentityBytes, geometry.diskSize));
  std::vector<uint8_t> bytes(length);
  if (!ReadExactly(device, 0, bytes.data(), length)) {
    *error = "the first MiB of the drive cannot be read";
    return false;
  }
  identity->head = Sha256OfBytes(bytes.data(), bytes.size());
  if (!ReadExactly(device, geometry.diskSize - length, bytes.data(), length)) {
    *error = "the last MiB of the drive cannot be read";
    return false;
  }
  identity->tail = Sha256OfBytes(bytes.data(), bytes.size());
  return true;
}

// A scan's findings, whole or as the signature scan stood at a checkpoint
// (its carved files then still the scan's own, not yet in the session's list).
class CScanWriter {
 public:
  CScanWriter(sqlite3* db, const ScanSession& session, const CFolderTree* tree)
      : m_db(db), m_session(session), m_tree(tree), m_carved(session.carvedFiles) {}
  CScanWriter(sqlite3* db, const ScanSession& session, const ScanCheckpoint& checkpoint,
              const std::vector<std::unique_ptr<CBaseFile>>& carved)
      : m_db(db), m_session(session), m_tree(nullptr), m_checkpoint(&checkpoint), m_carved(carved) {}

  bool Write(const SourceIdentity& identity, std::string* error) {
    if (!Exec(m_db, kSchema, error)) return false;
    const bool written = WriteScan(identity) && WriteNotes() && WriteDirectories() && WriteFiles() && WriteCarved() &&
                         WriteFormer() && WriteWalked() && WriteFoundFolders() && WriteCheckpoint();
    if (!written) *error = sqlite3_errmsg(m_db);
    return written;
  }

 private:
  bool WriteScan(const SourceIdentity& identity) {
    CStatement put(m_db, "INSERT INTO scan VALUES (?, ?)");
    auto value = [&](const char* key, auto v) { return put.Ok() && put.Bind(std::string(key)).Bind(v).Run(); };
    // Where the drive was, so that the scan can be opened with nothing else to go on.
    DriveInfo drive;
    const bool known = FindDrive(m_session.selectedDrive, &drive);
    return value("version", uint64_t{kFormatVersion}) && value("size", identity.size) &&
           value("device", known ? drive.devicePath : std::string()) &&
           value("partition", static_cast<uint64_t>(static_cast<int64_t>(known ? drive.partition : -1))) &&
           value("image", uint64_t{known && drive.isImage}) &&
           value("head", identity.head) && value("tail", identity.tail) &&
           value("mode", static_cast<uint64_t>(m_session.recoveryMode)) &&
           value("fileSystem", m_session.fileSystem) &&
           value("unreadableSectors", m_session.unreadableSectors) &&
           value("freeSpaceSearched", uint64_t{m_session.freeSpaceSearched}) &&
           value("placeholderCount", uint64_t{m_session.placeholderCount}) &&
           value("complete", uint64_t{m_checkpoint == nullptr && !m_session.scanInterrupted});
  }
  bool WriteCheckpoint() {
    if (m_checkpoint == nullptr) return true;
    CStatement put(m_db, "INSERT INTO scan VALUES (?, ?)");
    auto value = [&](const char* key, uint64_t v) { return put.Ok() && put.Bind(std::string(key)).Bind(v).Run(); };
    const ScanCheckpoint& at = *m_checkpoint;
    if (!value("resumeUnit", at.nextUnit) || !value("resumeSector", at.nextSector) || !value("resumeByte", at.nextByte) ||
        !value("endUnit", at.endUnit) || !value("scanUnreadable", at.unreadableSectors)) {
      return false;
    }
    CStatement met(m_db, "INSERT INTO structures_met(search, at, value) VALUES (?, ?, ?)");
    for (size_t search = 0; search < at.structuresMet.size(); ++search) {
      const std::vector<uint64_t>& pairs = at.structuresMet[search];
      for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (!met.Ok() || !met.Bind(uint64_t{search}).Bind(pairs[i]).Bind(pairs[i + 1]).Run()) return false;
      }
    }
    return true;
  }
  bool WriteNotes() {
    CStatement put(m_db, "INSERT INTO notes(text) VALUES (?)");
    for (const std::string& note : m_session.notes) {
      if (!put.Ok() || !put.Bind(note).Run()) return false;
    }
    return true;
  }
  bool WriteDirectories() {
    CStatement put(m_db, "INSERT INTO directories VALUES (?, ?, ?, ?)");
    std::map<uint64_t, DirectoryInfo> directories = m_tree != nullptr ? m_tree->Directories() : m_session.directories;
    // The type folders of the files a checkpoint found, as the end of the scan makes them.
    if (m_checkpoint != nullptr) {
      for (const auto& file : m_carved) {
        if (FindCarvedKind(file->typeCode) == nullptr || directories.count(file->typeCode) != 0) continue;
        directories[file->typeCode] = SignatureScanner::CarvedTypeFolder(file->typeCode);
      }
    }
    for (const auto& [id, dir] : directories) {
      if (!put.Ok() || !put.Bind(id).Bind(uint64_t{dir.deleted}).Bind(dir.parentRef).Bind(dir.name).Run()) return false;
    }
    return true;
  }
  bool WriteFiles() {
    CStatement put(m_db, "INSERT INTO files VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    size_t n = 0;
    for (const FoundFile& f : m_session.foundFiles) {
      if (!WriteFile(put, n++, f)) return false;
    }
    if (m_checkpoint == nullptr) return true;
    const uint32_t sectorSize = m_session.volumeAccess ? m_session.volumeAccess->GetSectorSize() : 512;
    for (size_t id = 0; id < m_carved.size(); ++id) {
      const CBaseFile& file = *m_carved[id];
      if (FindCarvedKind(file.typeCode) == nullptr) continue;
      if (!WriteFile(put, n++, SignatureScanner::CarvedFoundFile(file, id, sectorSize))) return false;
    }
    return true;
  }
  static bool WriteFile(CStatement& put, size_t n, const FoundFile& f) {
    return put.Ok() && put.Bind(uint64_t{n})
                           .Bind(f.id)
                           .Bind(f.parentRef)
                           .Bind(f.name)
                           .Bind(f.time)
                           .Bind(f.utcTime)
                           .Bind(f.size)
                           .Bind(static_cast<uint64_t>(f.kind))
                           .Bind(uint64_t{f.streamLength})
                           .Bind(uint64_t{f.formerRecord})
                           .Bind(uint64_t{f.walked})
                           .Run();
  }
  bool WriteCarved() {
    CStatement put(m_db, "INSERT INTO carved VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (size_t n = 0; n < m_carved.size(); ++n) {
      const CBaseFile& file = *m_carved[n];
      const std::optional<FormatCheck>& check = file.checkedWhileScanned;
      std::vector<uint64_t> pieces;
      for (const SectorRun& run : file.pieces) {
        pieces.push_back(run.first);
        pieces.push_back(run.count);
      }
      if (!put.Ok() || !put.Bind(uint64_t{n})
                            .Bind(static_cast<uint64_t>(file.typeCode))
                            .Bind(file.firstSector)
                            .Bind(file.lastSector)
                            .Bind(uint64_t{file.lastByteIndex})
                            .Bind(std::string(file.Extension()))
                            .Bind(uint64_t{file.EndEstablished()})
                            .Bind(uint64_t{file.EndGuessed()})
                            .BindBlob(pieces.data(), pieces.size() * sizeof(uint64_t))
                            .Bind(uint64_t{check.has_value()})
                            .Bind(static_cast<uint64_t>(check ? check->verdict : FormatVerdict::NoCheck))
                            .Bind(check ? check->why : std::string())
                            .Run()) {
        return false;
      }
    }
    return true;
  }
  bool WriteFormer() {
    CStatement volumes(m_db, "INSERT INTO former_volumes VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (size_t n = 0; n < m_session.formerVolumes.size(); ++n) {
      const FormerVolume& former = m_session.formerVolumes[n];
      const CNTFSVolume& v = *former.volume;
      if (!volumes.Ok() || !volumes.Bind(uint64_t{n})
                                .Bind(uint64_t{v.GetBytesPerSector()})
                                .Bind(uint64_t{v.GetBytesPerCluster()})
                                .Bind(uint64_t{v.GetFileRecordSize()})
                                .Bind(v.GetMFTOffset())
                                .Bind(v.GetTotalSectors())
                                .Bind(former.start)
                                .Run()) {
        return false;
      }
    }
    CStatement records(m_db, "INSERT INTO former_records VALUES (?, ?, ?)");
    for (size_t n = 0; n < m_session.formerRecords.size(); ++n) {
      const FormerRecord& r = m_session.formerRecords[n];
      if (!records.Ok() || !records.Bind(uint64_t{n}).Bind(uint64_t{r.volume}).Bind(r.at).Run()) return false;
    }
    return true;
  }
  bool WriteWalked() {
    CStatement data(m_db, "INSERT INTO walked VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (size_t n = 0; n < m_session.walkedData.size(); ++n) {
      const WalkedData& w = m_session.walkedData[n];
      if (!data.Ok() || !data.Bind(uint64_t{n}).Bind(w.size).Bind(uint64_t{w.firstRun}).Bind(uint64_t{w.runCount})
                             .Bind(uint64_t{w.verdict}).Bind(uint64_t{w.why}).Bind(uint64_t{w.checkedWhileScanned})
                             .Bind(uint64_t{w.scannedVerdict}).Bind(uint64_t{w.scannedWhy}).Run()) {
        return false;
      }
    }
    CStatement runs(m_db, "INSERT INTO walked_runs VALUES (?, ?, ?, ?, ?)");
    for (size_t n = 0; n < m_session.walkedRuns.size(); ++n) {
      const tagDataRun_Entry& r = m_session.walkedRuns[n];
      if (!runs.Ok() || !runs.Bind(uint64_t{n}).Bind(static_cast<uint64_t>(r.lcn)).Bind(r.clusters).Bind(r.startVCN)
                             .Bind(r.lastVCN).Run()) {
        return false;
      }
    }
    CStatement texts(m_db, "INSERT INTO walked_texts VALUES (?, ?)");
    for (size_t n = 0; n < m_session.walkedTexts.size(); ++n) {
      if (!texts.Ok() || !texts.Bind(uint64_t{n}).Bind(m_session.walkedTexts[n]).Run()) return false;
    }
    return true;
  }
  bool WriteFoundFolders() {
    CStatement put(m_db, "INSERT INTO found_folders(cluster) VALUES (?)");
    for (const auto& folder : m_session.foundFolders) {
      if (!put.Ok() || !put.Bind(uint64_t{folder->GetFirstCluster()}).Run()) return false;
    }
    return true;
  }

  sqlite3* m_db;
  const ScanSession& m_session;
  const CFolderTree* m_tree;
  const ScanCheckpoint* m_checkpoint = nullptr;
  const std::vector<std::unique_ptr<CBaseFile>>& m_carved;
};

class CScanReader {
 public:
  CScanReader(sqlite3* db, ScanSession& session) : m_db(db), m_session(session) {}

  std::optional<std::string> Value(const char* key) {
    CStatement get(m_db, "SELECT value FROM scan WHERE key = ?");
    if (!get.Ok() || !get.Bind(std::string(key)).Next()) return std::nullopt;
    return get.Text(0);
  }
  uint64_t Number(const char* key) {
    CStatement get(m_db, "SELECT value FROM scan WHERE key = ?");
    return get.Ok() && get.Bind(std::string(key)).Next() ? get.Integer(0) : 0;
  }
  std::vector<uint32_t> FoundFolderClusters() {
    std::vector<uint32_t> clusters;
    CStatement rows(m_db, "SELECT cluster FROM found_folders ORDER BY n");
    while (rows.Ok() && rows.Next()) clusters.push_back(static_cast<uint32_t>(rows.Integer(0)));
    return clusters;
  }

  bool ReadFindings(std::string* error) {
    ReadNotes();
    ReadDirectories();
    return ReadFiles(error) && ReadCarved(error) && ReadFormer(error) &&
           ReadWalked(&m_session.walkedData, &m_session.walkedRuns, &m_session.walkedTexts, error);
  }

 private:
  void ReadNotes() {
    CStatement rows(m_db, "SELECT text FROM notes ORDER BY n");
    while (rows.Ok() && rows.Next()) m_session.notes.push_back(rows.Text(0));
  }
  void ReadDirectories() {
    CStatement rows(m_db, "SELECT id, deleted, parent, name FROM directories");
    while (rows.Ok() && rows.Next()) {
      m_session.directories[rows.Integer(0)] =
          DirectoryInfo{static_cast<uint8_t>(rows.Integer(1)), rows.Integer(2), rows.Text(3), 0};
    }
  }
  bool ReadFiles(std::string* error) {
    CStatement rows(m_db, "SELECT id, parent, name, time, utc, size, kind, stream, former, walked FROM files ORDER BY n");
    while (rows.Ok() && rows.Next()) {
      FoundFile f;
      f.id = rows.Integer(0);
      f.parentRef = rows.Integer(1);
      f.name = rows.Text(2);
      f.time = rows.Integer(3);
      f.utcTime = rows.Integer(4);
      f.size = rows.Integer(5);
      const uint64_t kind = rows.Integer(6);
      if (kind > static_cast<uint64_t>(FoundKind::Fat32)) {
        *error = "file " + std::to_string(m_session.foundFiles.size()) + " is of no known kind (" + std::to_string(kind) + ")";
        return false;
      }
      f.kind = static_cast<FoundKind>(kind);
      f.streamLength = static_cast<uint16_t>(rows.Integer(7));
      f.formerRecord = static_cast<uint32_t>(rows.Integer(8));
      f.walked = static_cast<uint32_t>(rows.Integer(9));
      m_session.foundFiles.push_back(std::move(f));
    }
    return true;
  }
  bool ReadCarved(std::string* error) {
    CVolumeAccess* access = m_session.volumeAccess.get();
    if (access == nullptr && Count("carved") != 0) {
      *error = "carved files were saved, but the drive has no reader for them";
      return false;
    }
    return ReadCarvedFiles(access, UINT64_MAX, &m_session.carvedFiles, error);
  }

 public:
  // The carved files that start before a sector, read through access.
  bool ReadCarvedFiles(CVolumeAccess* access, uint64_t beforeSector, std::vector<std::unique_ptr<CBaseFile>>* files,
                       std::string* error) {
    CStatement rows(m_db, "SELECT type, first, last, lastByte, extension, established, guessed, pieces, checked, "
                          "verdict, why FROM carved ORDER BY n");
    while (rows.Ok() && rows.Next()) {
      if (rows.Integer(1) >= beforeSector) continue;
      auto file = std::make_unique<CRestoredFile>(rows.Integer(1), access, rows.Text(4),
                                                  RestoredEnd{rows.Integer(5) != 0, rows.Integer(6) != 0});
      file->typeCode = static_cast<int32_t>(rows.Integer(0));
      file->lastSector = rows.Integer(2);
      file->lastByteIndex = static_cast<uint32_t>(rows.Integer(3));
      const ByteSpan pieces = rows.Blob(7);
      for (size_t at = 0; at + 2 * sizeof(uint64_t) <= pieces.size(); at += 2 * sizeof(uint64_t)) {
        const SectorRun run{LE64(pieces, at), LE64(pieces, at + sizeof(uint64_t))};
        // The piece search joins a few pieces at most, each of some sectors.
        if (run.count == 0 || run.first > UINT64_MAX - run.count || file->pieces.size() >= static_cast<size_t>(CPieceSearch::kMaxPieces)) {
          *error = "a carved file's pieces are not ones a scan finds (sector " + std::to_string(file->firstSector) + ")";
          return false;
        }
        file->pieces.push_back(run);
      }
      if (file->lastSector < file->firstSector) {
        *error = "a carved file ends before it starts (sector " + std::to_string(file->firstSector) + ")";
        return false;
      }
      const uint64_t verdict = rows.Integer(9);
      if (rows.Integer(8) != 0 && verdict <= static_cast<uint64_t>(FormatVerdict::NoCheck)) {
        file->checkedWhileScanned = FormatCheck{static_cast<FormatVerdict>(verdict), rows.Text(10)};
      }
      files->push_back(std::move(file));
    }
    return true;
  }

  uint64_t Count(const char* table) {
    CStatement count(m_db, (std::string("SELECT count(*) FROM ") + table).c_str());
    return count.Ok() && count.Next() ? count.Integer(0) : 0;
  }

  // What a scan saved part-way goes on from; false with the reason when the
  // file holds no such point.
  bool ReadResume(ScanResume* resume, std::string* error) {
    if (Number("complete") != 0) {
      *error = "the scan it holds ran to its end: there is nothing to go on with";
      return false;
    }
    if (!Value("resumeUnit")) {
      *error = "the scan it holds was stopped before a point to go on from was kept";
      return false;
    }
    ScanCheckpoint& at = resume->at;
    at.nextUnit = Number("resumeUnit");
    at.nextSector = Number("resumeSector");
    at.nextByte = Number("resumeByte");
    at.endUnit = Number("endUnit");
    at.unreadableSectors = Number("scanUnreadable");
    CStatement met(m_db, "SELECT search, at, value FROM structures_met ORDER BY n");
    constexpr uint64_t kMaxSearches = 16;
    // As many as a scan keeps: an NTFS record search stops at 16,777,216 records.
    constexpr uint64_t kMaxMet = 1u << 25;
    for (uint64_t rows = 0; met.Ok() && met.Next(); ++rows) {
      if (rows == kMaxMet) {
        *error = "it holds more than " + std::to_string(kMaxMet) + " structures met, more than a scan keeps";
        return false;
      }
      const uint64_t search = met.Integer(0);
      if (search >= kMaxSearches) continue;
      if (at.structuresMet.size() <= search) at.structuresMet.resize(search + 1);
      at.structuresMet[search].insert(at.structuresMet[search].end(), {met.Integer(1), met.Integer(2)});
    }
    std::vector<tagDataRun_Entry> runs;
    if (!ReadWalked(&resume->walked, &runs, &resume->walkedTexts, error)) return false;
    return ReadCarvedFiles(nullptr, at.nextSector, &resume->carved, error);
  }

 private:
  bool ReadFormer(std::string* error) {
    CStatement volumes(m_db, "SELECT bytesPerSector, clusterSize, recordSize, mftOffset, totalSectors, start "
                             "FROM former_volumes ORDER BY n");
    DiskGeometry geometry;
    m_session.device->GetGeometry(&geometry);
    while (volumes.Ok() && volumes.Next()) {
      NtfsLayout layout;
      layout.bytesPerSector = static_cast<uint16_t>(volumes.Integer(0));
      layout.clusterSize = static_cast<uint32_t>(volumes.Integer(1));
      layout.recordSize = static_cast<uint32_t>(volumes.Integer(2));
      layout.mftOffset = volumes.Integer(3);
      layout.totalSectors = volumes.Integer(4);
      const uint64_t start = volumes.Integer(5);
      if (layout.bytesPerSector == 0 || layout.clusterSize < layout.bytesPerSector || layout.recordSize == 0 ||
          start >= geometry.diskSize) {
        *error = "an old volume's geometry is not one a volume can have";
        return false;
      }
      std::shared_ptr<CDevice> device = m_session.device;
      if (start != 0) device = std::make_shared<CPartitionDevice>(device, start, geometry.diskSize - start);
      FormerVolume former;
      former.start = start;
      former.volume = std::make_unique<CNTFSVolume>(device, layout);
      former.prototype = std::make_unique<CFileRecord>(former.volume.get());
      m_session.formerVolumes.push_back(std::move(former));
    }
    CStatement records(m_db, "SELECT volume, at FROM former_records ORDER BY n");
    while (records.Ok() && records.Next()) {
      m_session.formerRecords.push_back(FormerRecord{static_cast<uint32_t>(records.Integer(0)), records.Integer(1)});
    }
    return true;
  }
  bool ReadWalked(std::vector<WalkedData>* walked, std::vector<tagDataRun_Entry>* walkedRuns,
                  std::vector<std::string>* walkedTexts, std::string* error) {
    CStatement texts(m_db, "SELECT text FROM walked_texts ORDER BY n");
    while (texts.Ok() && texts.Next()) walkedTexts->push_back(texts.Text(0));
    CStatement runs(m_db, "SELECT lcn, clusters, startVCN, lastVCN FROM walked_runs ORDER BY n");
    while (runs.Ok() && runs.Next()) {
      walkedRuns->push_back({static_cast<int64_t>(runs.Integer(0)), runs.Integer(1), runs.Integer(2), runs.Integer(3)});
    }
    CStatement data(m_db, "SELECT size, firstRun, runCount, verdict, why, scanned, scannedVerdict, scannedWhy "
                          "FROM walked ORDER BY n");
    while (data.Ok() && data.Next()) {
      WalkedData w;
      w.size = data.Integer(0);
      w.firstRun = static_cast<uint32_t>(data.Integer(1));
      w.runCount = static_cast<uint16_t>(data.Integer(2));
      w.verdict = static_cast<uint8_t>(data.Integer(3));
      w.why = static_cast<uint8_t>(data.Integer(4));
      w.checkedWhileScanned = data.Integer(5) != 0;
      w.scannedVerdict = static_cast<uint8_t>(data.Integer(6));
      w.scannedWhy = static_cast<uint8_t>(data.Integer(7));
      if (uint64_t{w.firstRun} + w.runCount > walkedRuns->size()) {
        *error = "a file's runs lie past the runs saved";
        return false;
      }
      walked->push_back(w);
    }
    return true;
  }

  sqlite3* m_db;
  ScanSession& m_session;
};

}  // namespace

bool CanSaveScans() { return true; }

namespace {

// Writes a scan file beside path and renames it over path: a crash while
// writing leaves the file there was, whole.
template <typename Write>
bool WriteScanFile(const std::string& path, std::string* error, Write write) {
  const std::string temporary = path + ".new";
  std::remove(temporary.c_str());
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(temporary.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) {
    *error = "cannot create " + temporary + ": " + (db ? sqlite3_errmsg(db.get()) : "out of memory");
    return false;
  }
  // Durable before the rename, so that a power cut cannot leave a file renamed but empty.
  const bool written = Exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; BEGIN", error) &&
                       write(db.get()) && Exec(db.get(), "COMMIT", error);
  db.reset();
  // The file is only put in place whole: a crash while writing leaves the old one.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    if (written) *error = "cannot put " + path + " in place: " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The saved scan's source must be the drive the session has open.
bool IsSavedSource(CScanReader& reader, CDevice& device, const std::string& path, std::string* error) {
  if (reader.Number("version") != kFormatVersion) {
    *error = path + " is no scan file of this program, or of another version";
    return false;
  }
  SourceIdentity identity;
  if (!IdentityOf(device, &identity, error)) return false;
  if (identity.size != reader.Number("size") || identity.head != reader.Value("head") ||
      identity.tail != reader.Value("tail")) {
    *error = "the scan in " + path + " was saved from another drive, or the drive has changed since (its size or "
             "the bytes at its start or end differ)";
    return false;
  }
  return true;
}

Database OpenToRead(const std::string& path, std::string* error) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) {
    *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db.get()) : "out of memory");
    db.reset();
  }
  return db;
}

}  // namespace

bool IsRefusedScanFile(const ScanSession& session, const std::string& path, std::string* error) {
  DriveInfo drive;
  if (!FindDrive(session.selectedDrive, &drive)) return false;
  std::string disk;
  if (IsSameFile(path, drive.devicePath) || IsSameFile(path + ".new", drive.devicePath)) {
    disk = drive.devicePath;
  } else if (!IsPathOnDrive(path, session.selectedDrive, &disk)) {
    return false;
  }
  *error = path + " lies on the drive being scanned (" + disk + "): choose a place on another drive";
  return true;
}

bool SaveScan(ScanSession& session, const std::string& path, std::string* error, const CFolderTree* tree) {
  if (IsRefusedScanFile(session, path, error)) return false;
  SourceIdentity identity;
  if (!session.device || !IdentityOf(*session.device, &identity, error)) {
    if (!session.device) *error = "no drive is open";
    return false;
  }
  std::lock_guard<std::mutex> lock(session.readLock);
  return WriteScanFile(path, error, [&](sqlite3* db) { return CScanWriter(db, session, tree).Write(identity, error); });
}

CScanSaver::CScanSaver(const ScanSession& session, std::string path, double everySeconds)
    : m_session(session), m_path(std::move(path)), m_every(everySeconds), m_last(std::chrono::steady_clock::now()) {}

bool CScanSaver::Due() {
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_last).count();
  // A large scan takes long to write: never more than a tenth of the time goes to saving.
  return since >= std::max(m_every, 10 * m_lastWrite);
}

void CScanSaver::Take(const ScanCheckpoint& at, const std::vector<std::unique_ptr<CBaseFile>>& carved,
                      const ScanResults& /*results*/) {
  const auto start = std::chrono::steady_clock::now();
  if (!m_identity) {
    if (IsRefusedScanFile(m_session, m_path, &m_error)) return;
    auto identity = std::make_shared<SourceIdentity>();
    if (!m_session.device || !IdentityOf(*m_session.device, identity.get(), &m_error)) return;
    m_identity = identity;
  }
  std::string error;
  if (WriteScanFile(m_path, &error, [&](sqlite3* db) {
        return CScanWriter(db, m_session, at, carved).Write(*m_identity, &error);
      })) {
    ++m_saved;
    m_error.clear();
  } else {
    m_error = error;
  }
  m_last = std::chrono::steady_clock::now();
  m_lastWrite = std::chrono::duration<double>(m_last - start).count();
}

std::optional<ResumableScan> ResumableScanProgress(const ScanSession& session, const std::string& path) {
  std::string error;
  if (path.empty() || !session.device) return std::nullopt;
  // Opened read-only, a missing file is an error, never a new empty database.
  Database db = OpenToRead(path, &error);
  if (!db) return std::nullopt;
  ScanSession scratch;
  CScanReader reader(db.get(), scratch);
  if (reader.Number("complete") != 0 || !reader.Value("resumeUnit") ||
      reader.Number("mode") != static_cast<uint64_t>(session.recoveryMode) ||
      !IsSavedSource(reader, *session.device, path, &error)) {
    return std::nullopt;
  }
  const uint64_t end = reader.Number("endUnit");
  ResumableScan scan;
  scan.done = end == 0 ? 0.0 : std::min(1.0, static_cast<double>(reader.Number("resumeUnit")) / static_cast<double>(end));
  CStatement count(db.get(), "SELECT COUNT(*) FROM files");
  if (count.Ok() && count.Next()) scan.files = count.Integer(0);
  return scan;
}

bool PrepareResume(ScanSession& session, const std::string& path, std::string* error) {
  Database db = OpenToRead(path, error);
  if (!db) return false;
  CScanReader reader(db.get(), session);
  if (!session.device || !IsSavedSource(reader, *session.device, path, error)) {
    if (!session.device) *error = "no drive is open";
    return false;
  }
  auto resume = std::make_unique<ScanResume>();
  if (!reader.ReadResume(resume.get(), error)) {
    *error = path + ": " + *error;
    return false;
  }
  session.recoveryMode = static_cast<int32_t>(reader.Number("mode"));
  session.resume = std::move(resume);
  return true;
}

bool LoadScan(ScanSession& session, const std::string& path, std::string* error) {
  Database db = OpenToRead(path, error);
  if (!db) return false;
  CScanReader reader(db.get(), session);
  if (!IsSavedSource(reader, *session.device, path, error)) return false;
  session.recoveryMode = static_cast<int32_t>(reader.Number("mode"));
  session.reader = std::make_shared<CResilientDevice>(session.device);
  session.device = session.reader;
  std::unique_ptr<CVolumeScan> scan = OpenVolumeScan(session);
  session.notes.clear();
  scan->Reopen(session, reader.FoundFolderClusters());
  session.unreadableSectors = reader.Number("unreadableSectors");
  session.freeSpaceSearched = reader.Number("freeSpaceSearched") != 0;
  session.placeholderCount = static_cast<uint32_t>(reader.Number("placeholderCount"));
  if (!reader.ReadFindings(error)) {
    *error = path + ": " + *error;
    session.Clear();
    return false;
  }
  if (reader.Number("complete") == 0) {
    session.scanInterrupted = true;
    session.notes.push_back(kUnfinishedScanNote);
  }
  session.savedScanPath = path;
  return true;
}

bool OpenSavedScan(ScanSession& session, const std::string& path, std::string* error) {
  std::string device;
  int partition = -1;
  bool image = false;
  {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Database db(raw);
    CScanReader reader(db.get(), session);
    if (opened != SQLITE_OK || reader.Number("version") != kFormatVersion) {
      *error = path + " is no scan file of this program, or of another version";
      return false;
    }
    device = reader.Value("device").value_or("");
    partition = static_cast<int>(static_cast<int64_t>(reader.Number("partition")));
    image = reader.Number("image") != 0;
  }
  char letter = 0;
  if (image) {
    std::vector<char> letters;
    if (!RegisterImage(device, error, nullptr, &letters)) return false;
    for (char l : letters) {
      DriveInfo drive;
      if (FindDrive(l, &drive) && drive.partition == partition) letter = l;
    }
  } else {
    for (const DriveInfo& drive : ListDrives()) {
      if (drive.devicePath == device && drive.partition == partition) letter = drive.letter;
    }
  }
  if (letter == 0) {
    *error = "the drive the scan was saved from (" + device + ") is not here";
    return false;
  }
  session.selectedDrive = letter;
  return OpenSelectedDrive(session, error) && LoadScan(session, path, error);
}

#else

bool CanSaveScans() { return false; }

bool IsRefusedScanFile(const ScanSession&, const std::string&, std::string*) { return false; }

std::optional<ResumableScan> ResumableScanProgress(const ScanSession&, const std::string&) { return std::nullopt; }

CScanSaver::CScanSaver(const ScanSession& session, std::string path, double everySeconds)
    : m_session(session), m_path(std::move(path)), m_every(everySeconds) {}
bool CScanSaver::Due() { return false; }
void CScanSaver::Take(const ScanCheckpoint&, const std::vector<std::unique_ptr<CBaseFile>>&, const ScanResults&) {}

bool PrepareResume(ScanSession&, const std::string&, std::string* error) {
  *error = "this build cannot open saved scans: it was made without SQLite";
  return false;
}

bool OpenSavedScan(ScanSession&, const std::string&, std::string* error) {
  *error = "this build cannot open saved scans: it was made without SQLite";
  return false;
}

bool SaveScan(ScanSession&, const std::string&, std::string* error, const CFolderTree*) {
  *error = "this build cannot save scans: it was made without SQLite";
  return false;
}

bool LoadScan(ScanSession&, const std::string&, std::string* error) {
  *error = "this build cannot open saved scans: it was made without SQLite";
  return false;
}

#endif
