#include "app/SavedScan.h"

#ifdef MAROVI_HAVE_SQLITE

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>

#include "app/FolderTree.h"
#include "fat32/Folder.h"
#include "filetypes/RestoredFile.h"
#include "ntfs/FileRecord.h"
#include "ntfs/NTFSVolume.h"
#include "platform/Drives.h"
#include "platform/FileDigest.h"
#include "platform/ImageOutput.h"
#include "platform/PartitionDevice.h"
#include "scan/FileSystems.h"
#include "volume/VolumeAccess.h"

namespace {

// The layout of the tables; a file of another version is refused.
constexpr int kFormatVersion = 1;
constexpr uint32_t kIdentityBytes = 1u << 20;

constexpr const char* kSchema = R"sql(
CREATE TABLE scan(key TEXT PRIMARY KEY, value);
CREATE TABLE notes(n INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE directories(id INTEGER PRIMARY KEY, deleted INTEGER, parent INTEGER, name TEXT);
CREATE TABLE files(n INTEGER PRIMARY KEY, id INTEGER, parent INTEGER, name TEXT, time INTEGER, utc INTEGER,
                   size INTEGER, kind INTEGER, stream INTEGER, former INTEGER, walked INTEGER);
CREATE TABLE carved(n INTEGER PRIMARY KEY, type INTEGER, first INTEGER, last INTEGER, lastByte INTEGER,
                    extension TEXT, established INTEGER, guessed INTEGER, pieces BLOB);
CREATE TABLE former_volumes(n INTEGER PRIMARY KEY, bytesPerSector INTEGER, clusterSize INTEGER,
                            recordSize INTEGER, mftOffset INTEGER, totalSectors INTEGER, start INTEGER);
CREATE TABLE former_records(n INTEGER PRIMARY KEY, volume INTEGER, at INTEGER);
CREATE TABLE walked(n INTEGER PRIMARY KEY, size INTEGER, firstRun INTEGER, runCount INTEGER, verdict INTEGER,
                    why INTEGER);
CREATE TABLE walked_runs(n INTEGER PRIMARY KEY, lcn INTEGER, clusters INTEGER, startVCN INTEGER, lastVCN INTEGER);
CREATE TABLE walked_texts(n INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE found_folders(n INTEGER PRIMARY KEY, cluster INTEGER);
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

struct SourceIdentity {
  uint64_t size = 0;
  std::string head;
  std::string tail;
};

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

class CScanWriter {
 public:
  CScanWriter(sqlite3* db, ScanSession& session, const CFolderTree* tree)
      : m_db(db), m_session(session), m_tree(tree) {}

  bool Write(const SourceIdentity& identity, std::string* error) {
    if (!Exec(m_db, kSchema, error)) return false;
    const bool written = WriteScan(identity) && WriteNotes() && WriteDirectories() && WriteFiles() && WriteCarved() &&
                         WriteFormer() && WriteWalked() && WriteFoundFolders();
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
           value("placeholderCount", uint64_t{m_session.placeholderCount});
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
    const std::map<uint64_t, DirectoryInfo> fromTree =
        m_tree != nullptr ? m_tree->Directories() : std::map<uint64_t, DirectoryInfo>();
    for (const auto& [id, dir] : m_tree != nullptr ? fromTree : m_session.directories) {
      if (!put.Ok() || !put.Bind(id).Bind(uint64_t{dir.deleted}).Bind(dir.parentRef).Bind(dir.name).Run()) return false;
    }
    return true;
  }
  bool WriteFiles() {
    CStatement put(m_db, "INSERT INTO files VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (size_t n = 0; n < m_session.foundFiles.size(); ++n) {
      const FoundFile& f = m_session.foundFiles[n];
      if (!put.Ok() || !put.Bind(uint64_t{n})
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
                            .Run()) {
        return false;
      }
    }
    return true;
  }
  bool WriteCarved() {
    CStatement put(m_db, "INSERT INTO carved VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (size_t n = 0; n < m_session.carvedFiles.size(); ++n) {
      const CBaseFile& file = *m_session.carvedFiles[n];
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
    CStatement data(m_db, "INSERT INTO walked VALUES (?, ?, ?, ?, ?, ?)");
    for (size_t n = 0; n < m_session.walkedData.size(); ++n) {
      const WalkedData& w = m_session.walkedData[n];
      if (!data.Ok() || !data.Bind(uint64_t{n}).Bind(w.size).Bind(uint64_t{w.firstRun}).Bind(uint64_t{w.runCount})
                             .Bind(uint64_t{w.verdict}).Bind(uint64_t{w.why}).Run()) {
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
  ScanSession& m_session;
  const CFolderTree* m_tree;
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
    if (!ReadFiles(error) || !ReadCarved(error) || !ReadFormer(error) || !ReadWalked(error)) return false;
    return true;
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
    CStatement rows(m_db, "SELECT type, first, last, lastByte, extension, established, guessed, pieces FROM carved ORDER BY n");
    CVolumeAccess* access = m_session.volumeAccess.get();
    while (rows.Ok() && rows.Next()) {
      if (access == nullptr) {
        *error = "carved files were saved, but the drive has no reader for them";
        return false;
      }
      auto file = std::make_unique<CRestoredFile>(rows.Integer(1), access, rows.Text(4),
                                                  RestoredEnd{rows.Integer(5) != 0, rows.Integer(6) != 0});
      file->typeCode = static_cast<int32_t>(rows.Integer(0));
      file->lastSector = rows.Integer(2);
      file->lastByteIndex = static_cast<uint32_t>(rows.Integer(3));
      const ByteSpan pieces = rows.Blob(7);
      for (size_t at = 0; at + 2 * sizeof(uint64_t) <= pieces.size(); at += 2 * sizeof(uint64_t)) {
        file->pieces.push_back({LE64(pieces, at), LE64(pieces, at + sizeof(uint64_t))});
      }
      if (file->lastSector < file->firstSector) {
        *error = "a carved file ends before it starts (sector " + std::to_string(file->firstSector) + ")";
        return false;
      }
      m_session.carvedFiles.push_back(std::move(file));
    }
    return true;
  }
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
  bool ReadWalked(std::string* error) {
    CStatement texts(m_db, "SELECT text FROM walked_texts ORDER BY n");
    while (texts.Ok() && texts.Next()) m_session.walkedTexts.push_back(texts.Text(0));
    CStatement runs(m_db, "SELECT lcn, clusters, startVCN, lastVCN FROM walked_runs ORDER BY n");
    while (runs.Ok() && runs.Next()) {
      m_session.walkedRuns.push_back({static_cast<int64_t>(runs.Integer(0)), runs.Integer(1), runs.Integer(2), runs.Integer(3)});
    }
    CStatement data(m_db, "SELECT size, firstRun, runCount, verdict, why FROM walked ORDER BY n");
    while (data.Ok() && data.Next()) {
      WalkedData w;
      w.size = data.Integer(0);
      w.firstRun = static_cast<uint32_t>(data.Integer(1));
      w.runCount = static_cast<uint16_t>(data.Integer(2));
      w.verdict = static_cast<uint8_t>(data.Integer(3));
      w.why = static_cast<uint8_t>(data.Integer(4));
      if (uint64_t{w.firstRun} + w.runCount > m_session.walkedRuns.size()) {
        *error = "a file's runs lie past the runs saved";
        return false;
      }
      m_session.walkedData.push_back(w);
    }
    return true;
  }

  sqlite3* m_db;
  ScanSession& m_session;
};

}  // namespace

bool CanSaveScans() { return true; }

bool SaveScan(ScanSession& session, const std::string& path, std::string* error, const CFolderTree* tree) {
  SourceIdentity identity;
  if (!session.device || !IdentityOf(*session.device, &identity, error)) {
    if (!session.device) *error = "no drive is open";
    return false;
  }
  const std::string temporary = path + ".new";
  std::remove(temporary.c_str());
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(temporary.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) {
    *error = "cannot create " + temporary + ": " + (db ? sqlite3_errmsg(db.get()) : "out of memory");
    return false;
  }
  std::lock_guard<std::mutex> lock(session.readLock);
  const bool written = Exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", error) &&
                       CScanWriter(db.get(), session, tree).Write(identity, error) && Exec(db.get(), "COMMIT", error);
  db.reset();
  // The file is only put in place whole: a crash while writing leaves the old one.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    if (written) *error = "cannot put " + path + " in place: " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool LoadScan(ScanSession& session, const std::string& path, std::string* error) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) {
    *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db.get()) : "out of memory");
    return false;
  }
  CScanReader reader(db.get(), session);
  if (reader.Number("version") != kFormatVersion) {
    *error = path + " is no scan file of this program, or of another version";
    return false;
  }
  SourceIdentity identity;
  if (!IdentityOf(*session.device, &identity, error)) return false;
  if (identity.size != reader.Number("size") || identity.head != reader.Value("head") ||
      identity.tail != reader.Value("tail")) {
    *error = "the scan in " + path + " was saved from another drive, or the drive has changed since (its size or "
             "the bytes at its start or end differ)";
    return false;
  }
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
