#pragma once
// A scan's findings kept in a file, so that they can be looked at and
// recovered from again without scanning the drive: the source's identity,
// the mode, the notes, every found file and folder with what it needs to be
// read again (MFT record numbers, an old volume's geometry and the places
// of its records, a carved file's sectors and pieces, the FAT folders met in
// free space). The file is an SQLite database, written in one transaction.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/ScanSession.h"
#include "scan/ScanCheckpoint.h"

// The note a scan saved before it ended is listed with.
extern const std::string kUnfinishedScanNote;

// False in a build without SQLite: saving and loading are refused.
bool CanSaveScans();

class CFolderTree;

// True, with the reason, when a scan file at path would be written to the
// drive being scanned, or over the image being scanned.
bool IsRefusedScanFile(const ScanSession& session, const std::string& path, std::string* error);

// Writes the session's findings to path, replacing what a file there holds
// (through a file beside it renamed over it). False with the reason. Once
// the results' tree is built, its folders stand for the session's.
bool SaveScan(ScanSession& session, const std::string& path, std::string* error, const CFolderTree* tree = nullptr);

// Reads findings saved from the drive the session has open: the drive must
// be the one they were saved from (its size and the digests of its first and
// last MiB), and is opened again through its file system without a scan.
// False with the reason, the session left without results.
bool LoadScan(ScanSession& session, const std::string& path, std::string* error);

// Opens the drive the scan in path was saved from (an image is registered
// again, with the same partition) and loads the scan into the session.
// False with the reason.
bool OpenSavedScan(ScanSession& session, const std::string& path, std::string* error);

struct SourceIdentity;

// Saves a scan while it runs, at the points the signature scan could go on
// from, every few seconds (less often when a save takes long): a scan cut
// off by a crash or a lost drive leaves its last point in path.
class CScanSaver : public IScanCheckpoints {
 public:
  CScanSaver(const ScanSession& session, std::string path, double everySeconds = 5.0);
  bool Due() override;
  void Take(const ScanCheckpoint& at, const std::vector<std::unique_ptr<CBaseFile>>& carved,
            const ScanResults& results) override;
  // Why the last save failed; empty when it did not.
  const std::string& Error() const { return m_error; }
  uint32_t Saved() const { return m_saved; }

 private:
  const ScanSession& m_session;
  std::string m_path;
  double m_every;
  std::chrono::steady_clock::time_point m_last;
  double m_lastWrite = 0;
  std::shared_ptr<SourceIdentity> m_identity;
  std::string m_error;
  uint32_t m_saved = 0;
};

// Where the desktop program saves a scan as it runs; empty when the system
// names no folder for the program's own files.
std::string ScanAutosavePath();

// How far the scan saved part-way in path had got, and what it had found,
// when it was a scan of the drive the session has open, in the session's
// mode; none when there is nothing there to go on with.
struct ResumableScan {
  double done = 0;      // of the free space, where it goes on from
  uint64_t files = 0;   // found before that point, which going on keeps
};
std::optional<ResumableScan> ResumableScanProgress(const ScanSession& session, const std::string& path);

// Reads the point a scan saved part-way can go on from, for the drive the
// session has open, into session.resume: the next scan of the session goes
// on from there, in the mode saved. False with the reason.
bool PrepareResume(ScanSession& session, const std::string& path, std::string* error);
