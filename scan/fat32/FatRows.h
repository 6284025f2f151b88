#pragma once
// FAT12/16/32 and exFAT in the results: the folders a scan loaded (the
// volume's tree from its root, and folders met in free space) listed as
// directories and rows, each file's row read again through its entry.

#include <vector>

#include "scan/FileSystems.h"

class CFolderEntry;

// Lists the session's FAT folders; run again whenever the folders are
// loaded again (a saved scan opened), so its rows and directories are not saved.
void ListFatFolders(ScanResults& results);

// The folders met in free space that stand on their own: those no folder of
// the tree or of another found folder holds.
std::vector<CFolderEntry*> TopFoundFolders(const ScanResults& results);

std::shared_ptr<CDelFile> MakeFatRecoverable(const ScanResults& results, const FoundFile& file);
RowFacts FatRowFacts(const ScanResults& results, const FoundFile& file);
std::vector<ReportField> FatReportFields(const ScanResults& results, const FoundFile& file);
uint64_t FatFirstSector(const ScanResults& results, const FoundFile& file);
std::string FatReportKind(const ScanResults& results);
// The clusters of the folders met in free space, kept in a saved scan and
// loaded again when it is opened.
std::vector<SavedTable> FatSavedTables(const ScanResults& results);
bool RestoreFatTables(ScanResults& results, const std::vector<SavedTable>& tables, std::string* error);
std::vector<uint32_t> FoundFolderClusters(const std::vector<SavedTable>& savedTables);
