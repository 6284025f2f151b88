/*
 * Saves a scan session's findings to an SQLite file and reads them back, either to show the
 * results again or to go on with a scan that stopped part-way. Every write goes through
 * WriteScanFile, which builds the file beside its target in one transaction and renames it into
 * place. SaveScan writes once, and CScanSaver writes again at the checkpoints the signature scan
 * offers. Before using a file, the readers check its version and that the open drive's size and
 * end digests match what was saved. LoadScan then rebuilds the results, PrepareResume fills
 * session.resume, and OpenSavedScan finds and opens the saved drive before loading. In a build
 * without SQLite, the functions refuse with a reason or report nothing to do.
 */
#include "app/SavedScan.h"

#include "platform/FileOutput.h"

// Empty when the system gives no user data folder, so a caller can tell there is nowhere to
// autosave; otherwise the fixed file name sits directly in that folder.
std::string ScanAutosavePath() {
  const std::string folder = UserDataFolder();
  return folder.empty() ? std::string() : folder + kPathSeparator + "last-scan.scan";
}

// Defined outside the SQLite branch, so the note exists in both builds; LoadScan adds it to the
// notes of a scan saved before it ended.
const std::string kUnfinishedScanNote = Said(ReasonCode::ScanSavedPartWay);

#ifdef MAROVI_HAVE_SQLITE

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "app/FolderTree.h"
#include "app/ScanReader.h"
#include "app/ScanWriter.h"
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

// In this branch saving is always possible; the other branch returns false.
bool CanSaveScans() { return true; }

namespace {

// Writes a scan file beside path and renames it over path: a crash while
// writing leaves the file there was, whole.
template <typename Write>
bool WriteScanFile(const std::string& path, std::string* error, Write write) {
  // A temporary file left by an earlier failed write is removed first, so the database is created
  // fresh instead of being opened with old contents.
  const std::string temporary = path + ".new";
  std::remove(temporary.c_str());
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(temporary.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database db(raw);
  // sqlite3_open_v2 can fail and still hand back a handle that carries the error message; memory
  // is named as the cause only when no handle came back at all.
  if (opened != SQLITE_OK) {
    *error = Said(ReasonCode::CannotCreate, {temporary, db ? sqlite3_errmsg(db.get()) : "out of memory"});
    return false;
  }
  // Durable before the rename, so that a power cut cannot leave a file renamed but empty.
  const bool written = Exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; BEGIN", error) &&
                       write(db.get()) && Exec(db.get(), "COMMIT", error);
  // The database is closed before the rename, so all writing has finished and the handle is
  // released before the file is moved over path.
  db.reset();
  // The file is only put in place whole: a crash while writing leaves the old one.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // A failed write has already set its own reason through Exec or the writer; only a failed
    // rename is reported here, with the system's errno.
    if (written) *error = Said(ReasonCode::CannotPutInPlace, {path, ErrnoReason(errno)});
    // The temporary file is removed on either failure, so path keeps its old contents and the next
    // attempt starts clean.
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The saved scan's source must be the drive the session has open.
bool IsSavedSource(CScanReader& reader, CDevice& device, const std::string& path, std::string* error) {
  // A file of another version is refused before anything else is read from it; a missing version
  // key reads as 0 and fails the same way.
  if (reader.Number("version") != kFormatVersion) {
    *error = Said(ReasonCode::NoScanFileOfThisVersion, {path});
    return false;
  }
  SourceIdentity identity;
  // The identity is worked out again from the device now, by reading its first and last MiB, and
  // compared with the size and digests stored at saving; a missing head or tail key never matches.
  if (!IdentityOf(device, &identity, error)) return false;
  if (identity.size != reader.Number("size") || identity.head != reader.Value("head") ||
      identity.tail != reader.Value("tail")) {
    *error = Said(ReasonCode::ScanFromAnotherDrive, {path});
    return false;
  }
  return true;
}

// Opened read-only, so a missing path fails here instead of creating a file; on failure the reason
// is set and a null database is returned.
Database OpenToRead(const std::string& path, std::string* error) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) {
    *error = Said(ReasonCode::CannotOpen, {path, db ? sqlite3_errmsg(db.get()) : "out of memory"});
    db.reset();
  }
  return db;
}

}  // namespace

// Nothing is refused when the selected drive cannot be found. A path is refused when it, or the
// temporary path.new that WriteScanFile writes first, is the drive's device or image itself, or
// when it lies on that drive; disk names which one for the reason.
bool IsRefusedScanFile(const ScanSession& session, const std::string& path, std::string* error) {
  DriveInfo drive;
  if (!FindDrive(session.selectedDrive, &drive)) return false;
  std::string disk;
  if (IsSameFile(path, drive.devicePath) || IsSameFile(path + ".new", drive.devicePath)) {
    disk = drive.devicePath;
  } else if (!IsPathOnDrive(path, session.selectedDrive, &disk)) {
    return false;
  }
  *error = Said(ReasonCode::SaveOnScannedDrive, {path, disk});
  return true;
}

bool SaveScan(ScanSession& session, const std::string& path, std::string* error, const CFolderTree* tree) {
  if (IsRefusedScanFile(session, path, error)) return false;
  SourceIdentity identity;
  if (!session.device || !IdentityOf(*session.device, &identity, error)) {
    // IdentityOf sets its own reason, so only a missing device needs one here.
    if (!session.device) *error = Said(ReasonCode::NoDriveOpen);
    return false;
  }
  // The refusal and identity checks are done before the lock is taken; session.readLock is then
  // held for the whole write, while the writer reads the session and tree.
  std::lock_guard<std::mutex> lock(session.readLock);
  return WriteScanFile(path, error, [&](sqlite3* db) { return CScanWriter(db, session, tree).Write(identity, error); });
}

// m_last starts at construction, so the first save is due only after everySeconds of scanning.
CScanSaver::CScanSaver(const ScanSession& session, std::string path, double everySeconds)
    : m_session(session), m_path(std::move(path)), m_every(everySeconds), m_last(std::chrono::steady_clock::now()) {}

bool CScanSaver::Due() {
  // With m_every at 5 and a last save that took 3 s, the next save is due after max(5, 30) = 30 s;
  // before any save m_lastWrite is 0 and m_every alone applies.
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_last).count();
  // A large scan takes long to write: never more than a tenth of the time goes to saving.
  return since >= std::max(m_every, 10 * m_lastWrite);
}

// The identity is worked out on the first checkpoint and kept in m_identity, so the drive's ends
// are read only once. If the file is refused or the identity cannot be read, the reason goes to
// m_error and nothing is written; m_last is not moved, so Due stays true and the next checkpoint
// tries again.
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
    // m_saved counts only successful saves, and a success clears the reason of any earlier
    // failure.
    ++m_saved;
    m_error.clear();
  } else {
    m_error = error;
  }
  // Timed even when the save failed, so a slow failing write also spaces out the next attempt; the
  // first timing includes the identity read.
  m_last = std::chrono::steady_clock::now();
  m_lastWrite = std::chrono::duration<double>(m_last - start).count();
}

// Every reason the file cannot be resumed gives nothing rather than an error: no path, no open
// drive, a file that will not open, a finished scan, no checkpoint, another mode, or another drive
// or version.
std::optional<ResumableScan> ResumableScanProgress(const ScanSession& session, const std::string& path) {
  std::string error;
  if (path.empty() || !session.device) return std::nullopt;
  // Opened read-only, a missing file is an error, never a new empty database.
  Database db = OpenToRead(path, &error);
  if (!db) return std::nullopt;
  // The reader is given a scratch session, so looking at the file leaves the caller's session
  // untouched.
  ScanSession scratch;
  CScanReader reader(db.get(), scratch);
  if (reader.Number("complete") != 0 || !reader.Value("resumeUnit") ||
      reader.Number("mode") != static_cast<uint64_t>(session.recoveryMode) ||
      !IsSavedSource(reader, *session.device, path, &error)) {
    return std::nullopt;
  }
  const uint64_t end = reader.Number("endUnit");
  ResumableScan scan;
  // done is the checkpoint's unit over the end unit, capped at 1: a resumeUnit of 250 with an
  // endUnit of 1000 gives 0.25, and an endUnit of 0 gives 0 instead of dividing by zero.
  scan.done = end == 0 ? 0.0 : std::min(1.0, static_cast<double>(reader.Number("resumeUnit")) / static_cast<double>(end));
  CStatement count(db.get(), "SELECT COUNT(*) FROM files");
  // files stays 0 when the count query fails.
  if (count.Ok() && count.Next()) scan.files = count.Integer(0);
  return scan;
}

bool PrepareResume(ScanSession& session, const std::string& path, std::string* error) {
  Database db = OpenToRead(path, error);
  if (!db) return false;
  CScanReader reader(db.get(), session);
  if (!session.device || !IsSavedSource(reader, *session.device, path, error)) {
    if (!session.device) *error = Said(ReasonCode::NoDriveOpen);
    return false;
  }
  // The resume is read into a fresh object and moved into the session, with the saved mode, only
  // once all of it has been read, so a failure leaves the session as it was.
  auto resume = std::make_unique<ScanResume>();
  // The reader's reason is prefixed with the path of the file it came from.
  if (!reader.ReadResume(resume.get(), error)) {
    *error = Said(ReasonCode::OfPath, {path, *error});
    return false;
  }
  session.recoveryMode = static_cast<int32_t>(reader.Number("mode"));
  session.resume = std::move(resume);
  return true;
}

// The order matters. The saved mode is set before OpenVolumeScan, and the device is wrapped in
// CResilientDevice, which then becomes session.device. Notes are cleared before Reopen rebuilds
// the volume from the saved file system tables, and ReadFindings then adds the saved notes,
// directories, files and carved files.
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
  scan->Reopen(session, reader.TablesOf(session.fileSystemEntry));
  session.unreadableSectors = reader.Number("unreadableSectors");
  session.freeSpaceSearched = reader.Number("freeSpaceSearched") != 0;
  session.placeholderCount = static_cast<uint32_t>(reader.Number("placeholderCount"));
  if (!reader.ReadFindings(error)) {
    *error = Said(ReasonCode::OfPath, {path, *error});
    // A failure part-way clears the session, so no half-read results are left behind.
    session.Clear();
    return false;
  }
  // A file saved before its scan ended is marked as interrupted and carries the unfinished-scan
  // note.
  if (reader.Number("complete") == 0) {
    session.scanInterrupted = true;
    session.notes.push_back(kUnfinishedScanNote);
  }
  session.savedScanPath = path;
  return true;
}

// The file is read in its own block, so the database is closed again before the drive is opened
// and LoadScan opens the file anew.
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
      *error = Said(ReasonCode::NoScanFileOfThisVersion, {path});
      return false;
    }
    device = reader.Value("device").value_or("");
    // Number returns the stored integer as unsigned; casting it through int64 gives back a
    // negative partition such as -1.
    partition = static_cast<int>(static_cast<int64_t>(reader.Number("partition")));
    image = reader.Number("image") != 0;
  }
  char letter = 0;
  if (image) {
    std::vector<char> letters;
    // An image is registered again, and of the drive letters it gets, the one with the saved
    // partition is taken; if several match, the last one wins.
    if (!RegisterImage(device, error, nullptr, &letters)) return false;
    for (char l : letters) {
      DriveInfo drive;
      if (FindDrive(l, &drive) && drive.partition == partition) letter = l;
    }
  } else {
    // A physical drive is found among the present drives by its device path and partition.
    for (const DriveInfo& drive : ListDrives()) {
      if (drive.devicePath == device && drive.partition == partition) letter = drive.letter;
    }
  }
  if (letter == 0) {
    *error = Said(ReasonCode::SavedDriveMissing, {device});
    return false;
  }
  session.selectedDrive = letter;
  // OpenSelectedDrive runs first, so that LoadScan finds session.device open on the matching
  // drive.
  return OpenSelectedDrive(session, error) && LoadScan(session, path, error);
}

#else

bool CanSaveScans() { return false; }

// Nothing is refused, since nothing can be written.
bool IsRefusedScanFile(const ScanSession&, const std::string&, std::string*) { return false; }

std::optional<ResumableScan> ResumableScanProgress(const ScanSession&, const std::string&) { return std::nullopt; }

CScanSaver::CScanSaver(const ScanSession& session, std::string path, double everySeconds)
    : m_session(session), m_path(std::move(path)), m_every(everySeconds) {}
// Due always returns false, so this saver never reports a save as due.
bool CScanSaver::Due() { return false; }
void CScanSaver::Take(const ScanCheckpoint&, const std::vector<std::unique_ptr<CBaseFile>>&, const ScanResults&) {}

bool PrepareResume(ScanSession&, const std::string&, std::string* error) {
  *error = Said(ReasonCode::NoSqliteToOpen);
  return false;
}

bool OpenSavedScan(ScanSession&, const std::string&, std::string* error) {
  *error = Said(ReasonCode::NoSqliteToOpen);
  return false;
}

bool SaveScan(ScanSession&, const std::string&, std::string* error, const CFolderTree*) {
  *error = Said(ReasonCode::NoSqliteToSave);
  return false;
}

bool LoadScan(ScanSession&, const std::string&, std::string* error) {
  *error = Said(ReasonCode::NoSqliteToOpen);
  return false;
}

#endif
