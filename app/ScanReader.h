#pragma once
// Reads a scan file's tables back into a session.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ScanFileLayout.h"
#include "app/ScanSession.h"
#include "app/SqliteStatement.h"
#include "scan/FileSystems.h"
#include "scan/ScanCheckpoint.h"

class CBaseFile;
class CVolumeAccess;

class CScanReader {
 public:
  CScanReader(sqlite3* db, ScanSession& session);

  std::optional<std::string> Value(const char* key);
  uint64_t Number(const char* key);
  // What a file system kept of its own in the scan, for it to take back; none
  // for none.
  std::vector<SavedTable> TablesOf(const FileSystemEntry* system);

  bool ReadFindings(std::string* error);

 private:
  void ReadNotes();
  void ReadDirectories();
  bool ReadFiles(std::string* error);
  bool ReadCarved(std::string* error);

 public:
  // The carved files that start before a sector, read through access.
  bool ReadCarvedFiles(CVolumeAccess* access, uint64_t beforeSector, std::vector<std::unique_ptr<CBaseFile>>* files, std::string* error);

  uint64_t Count(const char* table);

  // What a scan saved part-way goes on from; false with the reason when the
  // file holds no such point.
  bool ReadResume(ScanResume* resume, std::string* error);

 private:
  // What each file system kept of its own, given back to it.
  bool ReadFileSystemTables(std::string* error);
  bool ReadWalked(std::vector<WalkedData>* walked, std::vector<tagDataRun_Entry>* walkedRuns, std::vector<std::string>* walkedTexts, std::string* error);

  sqlite3* m_db;
  ScanSession& m_session;
};
