/*
 * Reads a saved scan file back into a ScanSession or a ScanResume. Single values come from the
 * key-value scan table, where an absent key reads as empty or 0. Lists come from the other tables,
 * each read in order of its n column. ReadFindings fills the session and stops at the first table
 * that fails a check. ReadResume gathers what a part-way scan needs to go on. Checks on kinds,
 * pieces, row counts and run ranges turn a damaged or foreign file into a reason instead of bad
 * results.
 */
#include "app/ScanReader.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "app/FolderTree.h"
#include "filetypes/PieceSearch.h"
#include "filetypes/RestoredFile.h"
#include "platform/Drives.h"
#include "filetypes/CarvedFormats.h"
#include "platform/FileDigest.h"
#include "platform/ImageOutput.h"
#include "platform/Reason.h"
#include "scan/FileSystems.h"
#include "scan/SignatureScan.h"
#include "volume/VolumeAccess.h"

CScanReader::CScanReader(sqlite3* db, ScanSession& session) : m_db(db), m_session(session) {}

// nullopt when the key is absent or the query fails; unlike Number, this tells an absent key from
// a stored 0.
std::optional<std::string> CScanReader::Value(const char* key) {
  CStatement get(m_db, "SELECT value FROM scan WHERE key = ?");
  if (!get.Ok() || !get.Bind(std::string(key)).Next()) return std::nullopt;
  return get.Text(0);
}

// 0 both when the key is absent and when it holds 0, so a caller that must tell the two apart uses
// Value.
uint64_t CScanReader::Number(const char* key) {
  CStatement get(m_db, "SELECT value FROM scan WHERE key = ?");
  return get.Ok() && get.Bind(std::string(key)).Next() ? get.Integer(0) : 0;
}

// Called on empty results, the file system's savedTables gives only the table names and columns;
// the rows are then read from the file in n order, each column as an integer. With no entry, or no
// savedTables, there are no tables.
std::vector<SavedTable> CScanReader::TablesOf(const FileSystemEntry* system) {
  if (system == nullptr || system->savedTables == nullptr) return {};
  // The tables' names and columns, as the file system writes them.
  std::vector<SavedTable> tables = system->savedTables(ScanResults());
  for (SavedTable& table : tables) {
    std::string columns;
    for (const std::string& column : table.columns) columns += (columns.empty() ? "" : ", ") + column;
    CStatement rows(m_db, ("SELECT " + columns + " FROM " + table.name + " ORDER BY n").c_str());
    while (rows.Ok() && rows.Next()) {
      std::vector<uint64_t>& row = table.rows.emplace_back();
      for (size_t c = 0; c < table.columns.size(); ++c) row.push_back(rows.Integer(static_cast<int>(c)));
    }
  }
  return tables;
}

// Notes and directories cannot fail. The other readers run in this order and stop at the first
// failure, leaving what was read so far in the session.
bool CScanReader::ReadFindings(std::string* error) {
  ReadNotes();
  ReadDirectories();
  return ReadFiles(error) && ReadCarved(error) && ReadFileSystemTables(error) &&
         ReadWalked(&m_session.walkedData, &m_session.walkedRuns, &m_session.walkedTexts, error);
}

void CScanReader::ReadNotes() {
  CStatement rows(m_db, "SELECT text FROM notes ORDER BY n");
  while (rows.Ok() && rows.Next()) m_session.notes.push_back(rows.Text(0));
}

void CScanReader::ReadDirectories() {
  CStatement rows(m_db, "SELECT id, deleted, parent, name FROM directories");
  while (rows.Ok() && rows.Next()) {
    // A repeated id keeps the last row read.
    m_session.directories[rows.Integer(0)] =
        DirectoryInfo{static_cast<uint8_t>(rows.Integer(1)), rows.Integer(2), rows.Text(3), 0};
  }
}

bool CScanReader::ReadFiles(std::string* error) {
  CStatement rows(m_db, "SELECT id, parent, name, time, utc, size, kind, stream, former, walked FROM files ORDER BY n");
  while (rows.Ok() && rows.Next()) {
    FoundFile f;
    f.id = rows.Integer(0);
    f.parentRef = rows.Integer(1);
    f.name = rows.Text(2);
    f.time = rows.Integer(3);
    f.utcTime = rows.Integer(4);
    f.size = rows.Integer(5);
    // The kind is checked before the cast to FoundKind. A refused row is named by the number of
    // files read before it, which is its zero-based position.
    const uint64_t kind = rows.Integer(6);
    // A kind no file system lists, or no longer: its files could not be read again.
    if (kind > UINT8_MAX || (static_cast<FoundKind>(kind) != FoundKind::Carved &&
                             FileSystemOfFoundKind(static_cast<FoundKind>(kind)) == nullptr)) {
      *error = Said(ReasonCode::SavedFileOfUnknownKind, {std::to_string(m_session.foundFiles.size()), std::to_string(kind)});
      return false;
    }
    f.kind = static_cast<FoundKind>(kind);
    f.streamLength = static_cast<uint16_t>(rows.Integer(7));
    f.locator = static_cast<uint32_t>(rows.Integer(8));
    f.walked = static_cast<uint32_t>(rows.Integer(9));
    m_session.foundFiles.push_back(std::move(f));
  }
  return true;
}

bool CScanReader::ReadCarved(std::string* error) {
  CVolumeAccess* access = m_session.volumeAccess.get();
  // Carved files are read through the volume access. Without one, a file holding carved rows is
  // refused, while an empty carved table still passes with a null access.
  if (access == nullptr && Count("carved") != 0) {
    *error = Said(ReasonCode::SavedCarvedWithoutReader);
    return false;
  }
  return ReadCarvedFiles(access, UINT64_MAX, &m_session.carvedFiles, error);
}

bool CScanReader::ReadCarvedFiles(CVolumeAccess* access, uint64_t beforeSector, std::vector<std::unique_ptr<CBaseFile>>* files, std::string* error) {
  CStatement rows(m_db, "SELECT type, first, last, lastByte, extension, established, guessed, pieces, checked, "
                        "verdict, why FROM carved ORDER BY n");
  while (rows.Ok() && rows.Next()) {
    // Rows that start at or past beforeSector are skipped; for a resume, this keeps only files
    // found before the checkpoint's sector.
    if (rows.Integer(1) >= beforeSector) continue;
    auto file = std::make_unique<CRestoredFile>(rows.Integer(1), access, rows.Text(4),
                                                RestoredEnd{rows.Integer(5) != 0, rows.Integer(6) != 0});
    file->typeCode = static_cast<int32_t>(rows.Integer(0));
    file->lastSector = rows.Integer(2);
    file->lastByteIndex = static_cast<uint32_t>(rows.Integer(3));
    const ByteSpan pieces = rows.Blob(7);
    // The blob holds 16-byte pairs, a first sector and then a count, each read with LE64; trailing
    // bytes short of a pair are ignored. A 32-byte blob gives two pieces.
    for (size_t at = 0; at + 2 * sizeof(uint64_t) <= pieces.size(); at += 2 * sizeof(uint64_t)) {
      const SectorRun run{LE64(pieces, at), LE64(pieces, at + sizeof(uint64_t))};
      // The piece search joins a few pieces at most, each of some sectors.
      if (run.count == 0 || run.first > UINT64_MAX - run.count ||
          file->pieces.size() >= static_cast<size_t>(CPieceSearch::kMaxJoinedPieces)) {
        *error = Said(ReasonCode::SavedPiecesUnknown, {std::to_string(file->firstSector)});
        return false;
      }
      file->pieces.push_back(run);
    }
    // A carved file whose last sector comes before its first is refused.
    if (file->lastSector < file->firstSector) {
      *error = Said(ReasonCode::SavedCarvedEndsBeforeStart, {std::to_string(file->firstSector)});
      return false;
    }
    const uint64_t verdict = rows.Integer(9);
    // The check made during the scan is restored only when one was made and its verdict lies
    // within FormatVerdict up to NoCheck; any other verdict is dropped, not refused.
    if (rows.Integer(8) != 0 && verdict <= static_cast<uint64_t>(FormatVerdict::NoCheck)) {
      file->checkedWhileScanned = FormatCheck{static_cast<FormatVerdict>(verdict), rows.Text(10)};
    }
    files->push_back(std::move(file));
  }
  return true;
}

// 0 when the count cannot be taken, as for a missing table.
uint64_t CScanReader::Count(const char* table) {
  CStatement count(m_db, (std::string("SELECT count(*) FROM ") + table).c_str());
  return count.Ok() && count.Next() ? count.Integer(0) : 0;
}

bool CScanReader::ReadResume(ScanResume* resume, std::string* error) {
  // A finished scan, or one saved without a checkpoint, has nothing to go on from. resumeUnit is
  // tested through Value, so a checkpoint at unit 0 still counts.
  if (Number("complete") != 0) {
    *error = Said(ReasonCode::SavedScanEnded);
    return false;
  }
  if (!Value("resumeUnit")) {
    *error = Said(ReasonCode::SavedScanWithoutCheckpoint);
    return false;
  }
  ScanCheckpoint& at = resume->at;
  at.nextUnit = Number("resumeUnit");
  at.nextSector = Number("resumeSector");
  at.nextByte = Number("resumeByte");
  at.endUnit = Number("endUnit");
  at.unreadableSectors = Number("scanUnreadable");
  CStatement met(m_db, "SELECT search, at, value FROM structures_met ORDER BY n");
  // Search numbers of 16 or more are skipped. Each kept row's at and value go to the list of its
  // search, and the outer list grows to fit.
  constexpr uint64_t kMaxSearches = 16;
  // As many as a scan keeps: an NTFS record search stops at 16,777,216 records.
  constexpr uint64_t kMaxMet = 1u << 25;
  for (uint64_t rows = 0; met.Ok() && met.Next(); ++rows) {
    // The file is refused once it holds more rows than kMaxMet, so reading it stays bounded.
    if (rows == kMaxMet) {
      *error = Said(ReasonCode::SavedTooManyStructures, {std::to_string(kMaxMet)});
      return false;
    }
    const uint64_t search = met.Integer(0);
    if (search >= kMaxSearches) continue;
    if (at.structuresMet.size() <= search) at.structuresMet.resize(search + 1);
    at.structuresMet[search].insert(at.structuresMet[search].end(), {met.Integer(1), met.Integer(2)});
  }
  std::vector<tagDataRun_Entry> runs;
  // The walked rows are checked against their own runs, which are read into a local list. Then
  // only the carved files before the checkpoint's sector are read, with no volume access.
  if (!ReadWalked(&resume->walked, &runs, &resume->walkedTexts, error)) return false;
  return ReadCarvedFiles(nullptr, at.nextSector, &resume->carved, error);
}

bool CScanReader::ReadFileSystemTables(std::string* error) {
  // Each file system that keeps tables restores them from the rows TablesOf reads for it, and the
  // first failure stops the rest.
  for (const FileSystemEntry* system : FileSystemsKeepingTables()) {
    if (!system->restoreTables(m_session, TablesOf(system), error)) return false;
  }
  return true;
}

// Texts are read first, then runs, then walked rows, so every walked row's run range can be
// checked against the runs already read.
bool CScanReader::ReadWalked(std::vector<WalkedData>* walked, std::vector<tagDataRun_Entry>* walkedRuns, std::vector<std::string>* walkedTexts, std::string* error) {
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
    // The sum is taken in 64 bits, so a large firstRun cannot wrap. A firstRun of 10 with a
    // runCount of 5 needs at least 15 runs, so a file with 12 is refused.
    if (uint64_t{w.firstRun} + w.runCount > walkedRuns->size()) {
      *error = Said(ReasonCode::SavedRunsMissing);
      return false;
    }
    walked->push_back(w);
  }
  return true;
}
