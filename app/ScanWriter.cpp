/*
 * Writes one scan file: the schema first, then each table in a fixed order, each insert through a
 * reused prepared statement. A writer made with a checkpoint saves a scan still running: its
 * carved files come from the scanner's own list, it adds their type folders and found-file rows,
 * and it records where the scan stopped. Without one, the carved list is the session's, and the
 * folder tree, when given, supplies the directories. The first step that fails ends the write.
 */
#include "app/ScanWriter.h"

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
#include "scan/FileSystems.h"
#include "scan/SignatureScan.h"
#include "volume/VolumeAccess.h"

bool CScanWriter::Write(const SourceIdentity& identity, std::string* error) {
  if (!Exec(m_db, kSchema, error)) return false;
  // The && chain stops at the first step that fails. SQLite's last error on the connection then
  // becomes the reason, while a failing schema keeps Exec's own message.
  const bool written = WriteScan(identity) && WriteNotes() && WriteDirectories() && WriteFiles() && WriteCarved() &&
                       WriteFileSystemTables() && WriteWalked() && WriteCheckpoint();
  if (!written) *error = sqlite3_errmsg(m_db);
  return written;
}

bool CScanWriter::WriteScan(const SourceIdentity& identity) {
  CStatement put(m_db, "INSERT INTO scan VALUES (?, ?)");
  auto value = [&](const char* key, auto v) { return put.Ok() && put.Bind(std::string(key)).Bind(v).Run(); };
  // Where the drive was, so that the scan can be opened with nothing else to go on.
  DriveInfo drive;
  const bool known = FindDrive(m_session.selectedDrive, &drive);
  // Partition -1 goes through uint64_t as 2^64-1 and back to int64 in Bind, so the stored integer
  // reads -1. "complete" is 1 only for a final write of a scan that ran to its end.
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

bool CScanWriter::WriteCheckpoint() {
  // Only a writer made with a checkpoint saves a resume point, under its own keys in the same
  // key-value scan table.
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
    // Each search's list holds flat (at, value) pairs. {10, 3, 20, 5} gives the rows (search, 10,
    // 3) and (search, 20, 5), and an unpaired last value is not written.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (!met.Ok() || !met.Bind(uint64_t{search}).Bind(pairs[i]).Bind(pairs[i + 1]).Run()) return false;
    }
  }
  return true;
}

bool CScanWriter::WriteNotes() {
  CStatement put(m_db, "INSERT INTO notes(text) VALUES (?)");
  for (const std::string& note : m_session.notes) {
    if (!put.Ok() || !put.Bind(note).Run()) return false;
  }
  return true;
}

bool CScanWriter::WriteDirectories() {
  CStatement put(m_db, "INSERT INTO directories VALUES (?, ?, ?, ?)");
  // A copy, so that checkpoint folders can be added without touching the tree or the session.
  std::map<uint64_t, DirectoryInfo> directories = m_tree != nullptr ? m_tree->Directories() : m_session.directories;
  // The type folders of the files a checkpoint found, as the end of the scan makes them.
  if (m_checkpoint != nullptr) {
    for (const auto& file : m_carved) {
      // Only kinds the carver knows get a folder, and a folder already under that id is kept.
      if (FindCarvedKind(file->typeCode) == nullptr || directories.count(file->typeCode) != 0) continue;
      directories[file->typeCode] = SignatureScanner::CarvedTypeFolder(file->typeCode);
    }
  }
  for (const auto& [id, dir] : directories) {
    // Its file system lists it again when the scan is opened.
    if (dir.relisted) continue;
    if (!put.Ok() || !put.Bind(id).Bind(uint64_t{dir.deleted}).Bind(dir.parentRef).Bind(dir.name).Run()) return false;
  }
  return true;
}

bool CScanWriter::WriteFiles() {
  CStatement put(m_db, "INSERT INTO files VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // n numbers the rows across both loops, so checkpoint carved rows follow the session's files:
  // with 5 files written, the first carved row is 5.
  size_t n = 0;
  for (const FoundFile& f : m_session.foundFiles) {
    const FileSystemEntry* system = f.kind == FoundKind::Carved ? nullptr : FileSystemOfFoundKind(f.kind);
    // A file system that lists its files again on reopening has them left out here.
    if (system != nullptr && system->relistsWhenReopened) continue;
    if (!WriteFile(put, n++, f)) return false;
  }
  if (m_checkpoint == nullptr) return true;
  // Without a volume reader, the sector size is taken as 512.
  const uint32_t sectorSize = m_session.volumeAccess ? m_session.volumeAccess->GetSectorSize() : 512;
  for (size_t id = 0; id < m_carved.size(); ++id) {
    const CBaseFile& file = *m_carved[id];
    if (FindCarvedKind(file.typeCode) == nullptr) continue;
    // The carved file's index in m_carved is passed as its id, the same n that WriteCarved gives
    // its row.
    if (!WriteFile(put, n++, SignatureScanner::CarvedFoundFile(file, id, sectorSize))) return false;
  }
  return true;
}

bool CScanWriter::WriteFile(CStatement& put, size_t n, const FoundFile& f) {
  // Eleven values are bound in the order of the files table's eleven columns. Run resets the
  // statement and the bind counter for the next file.
  return put.Ok() && put.Bind(uint64_t{n})
                         .Bind(f.id)
                         .Bind(f.parentRef)
                         .Bind(f.name)
                         .Bind(f.time)
                         .Bind(f.utcTime)
                         .Bind(f.size)
                         .Bind(static_cast<uint64_t>(f.kind))
                         .Bind(uint64_t{f.streamLength})
                         .Bind(uint64_t{f.locator})
                         .Bind(uint64_t{f.walked})
                         .Run();
}

bool CScanWriter::WriteCarved() {
  CStatement put(m_db, "INSERT INTO carved VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (size_t n = 0; n < m_carved.size(); ++n) {
    const CBaseFile& file = *m_carved[n];
    const std::optional<FormatCheck>& check = file.checkedWhileScanned;
    // Pieces flatten into first,count pairs stored as the raw bytes of a uint64_t array: two runs
    // make four values, a 32-byte blob in the machine's byte order.
    std::vector<uint64_t> pieces;
    for (const SectorRun& run : file.pieces) {
      pieces.push_back(run.first);
      pieces.push_back(run.count);
    }
    // A file never checked while scanned stores 0, NoCheck and an empty reason.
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

bool CScanWriter::WriteFileSystemTables() {
  for (const FileSystemEntry* system : FileSystemsKeepingTables()) {
    for (const SavedTable& table : system->savedTables(m_session)) {
      // Each table is created here, with n INTEGER PRIMARY KEY and one INTEGER column per name the
      // system gives.
      std::string columns = "n INTEGER PRIMARY KEY", marks = "?";
      for (const std::string& column : table.columns) {
        columns += ", " + column + " INTEGER";
        marks += ", ?";
      }
      std::string error;
      // On failure the local message is dropped, leaving SQLite's connection error for Write to
      // report.
      if (!Exec(m_db, ("CREATE TABLE " + table.name + "(" + columns + ")").c_str(), &error)) return false;
      CStatement put(m_db, ("INSERT INTO " + table.name + " VALUES (" + marks + ")").c_str());
      for (size_t n = 0; n < table.rows.size(); ++n) {
        if (!put.Ok()) return false;
        put.Bind(uint64_t{n});
        // A row shorter than the columns is padded with 0, and cells beyond them are not written:
        // columns {a, b} and row {7} store (n, 7, 0).
        for (size_t c = 0; c < table.columns.size(); ++c) put.Bind(c < table.rows[n].size() ? table.rows[n][c] : 0);
        if (!put.Run()) return false;
      }
    }
  }
  return true;
}

bool CScanWriter::WriteWalked() {
  // The three walked tables key each row by its position in the session's vector.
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
    // The cast round-trips through Bind's int64, so the stored number equals lcn.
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

