#pragma once
// Writes a scan's findings into a scan file's tables.

#include <memory>
#include <string>
#include <vector>

#include "app/ScanFileLayout.h"
#include "app/ScanSession.h"
#include "app/SqliteStatement.h"
#include "scan/ScanCheckpoint.h"

class CBaseFile;
class CFolderTree;

// A scan's findings, whole or as the signature scan stood at a checkpoint
// (its carved files then still the scan's own, not yet in the session's list).
class CScanWriter {
 public:
  CScanWriter(sqlite3* db, const ScanSession& session, const CFolderTree* tree)
      : m_db(db), m_session(session), m_tree(tree), m_carved(session.carvedFiles) {}
  CScanWriter(sqlite3* db, const ScanSession& session, const ScanCheckpoint& checkpoint, const std::vector<std::unique_ptr<CBaseFile>>& carved)
      : m_db(db), m_session(session), m_tree(nullptr), m_checkpoint(&checkpoint), m_carved(carved) {}

  bool Write(const SourceIdentity& identity, std::string* error);

 private:
  bool WriteScan(const SourceIdentity& identity);
  bool WriteCheckpoint();
  bool WriteNotes();
  bool WriteDirectories();
  bool WriteFiles();
  static bool WriteFile(CStatement& put, size_t n, const FoundFile& f);
  bool WriteCarved();
  // What each file system keeps of its own, in tables it names.
  bool WriteFileSystemTables();
  bool WriteWalked();

  sqlite3* m_db;
  const ScanSession& m_session;
  const CFolderTree* m_tree;
  const ScanCheckpoint* m_checkpoint = nullptr;
  const std::vector<std::unique_ptr<CBaseFile>>& m_carved;
};
