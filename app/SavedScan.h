#pragma once
// A scan's findings kept in a file, so that they can be looked at and
// recovered from again without scanning the drive: the source's identity,
// the mode, the notes, every found file and folder with what it needs to be
// read again (MFT record numbers, an old volume's geometry and the places
// of its records, a carved file's sectors and pieces, the FAT folders met in
// free space). The file is an SQLite database, written in one transaction.

#include <string>

#include "app/ScanSession.h"

// False in a build without SQLite: saving and loading are refused.
bool CanSaveScans();

class CFolderTree;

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
