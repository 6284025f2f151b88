#pragma once
// The scan state the whole program shares: the drive the user chose, and
// the scan's results.

#include <mutex>
#include <string>
#include <vector>

#include "scan/ScanResults.h"

struct ScanSession : ScanResults {
  char selectedDrive = 0;
  // Held by whatever reads the scanned volume after the scan (previews,
  // recoveries, the check of every file's condition): the readers share
  // their record buffers and the failing-sector count.
  std::mutex readLock;
  // The map of the copy an image was made by (GNU ddrescue's format): what
  // it calls unread is read as unreadable. Empty: IMAGE.map, when there is one.
  std::string rescueMapPath;
  // The file these findings were opened from or last saved to; empty while
  // they are kept nowhere but in memory.
  std::string savedScanPath;
};

// The map an image's copy left beside it: IMAGE.map.
std::string RescueMapBeside(const std::string& imagePath);

// The one session of the program run.
ScanSession& TheSession();

// Opens the selected drive as the device the scan reads, an image through
// the map of its copy when it has one. False with the system's reason when
// it cannot be opened.
bool OpenSelectedDrive(ScanSession& session, std::string* error);


// How many files the scan has found, of every kind.
size_t FoundFileCount(const ScanSession& session);
