#pragma once
// A signature scan saved part-way, and gone on with later: it stops only at
// the end of a run where no file is open, so the files found before that
// point, what the structure searches had met and where to go on are all the
// scan needs to end as an uninterrupted one would.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filetypes/BaseFile.h"
#include "scan/ScanResults.h"

struct ScanCheckpoint {
  uint64_t nextUnit = 0;    // the first unit not yet scanned
  uint64_t nextSector = 0;  // its first sector: files found before it start before it
  uint64_t nextByte = 0;    // its first byte on the volume
  uint64_t endUnit = 0;     // the unit the scan ends before
  // Each structure search's own account of what it met, in their order.
  std::vector<std::vector<uint64_t>> structuresMet;
  uint64_t unreadableSectors = 0;  // met by the signature scan before the point
};

// Takes the checkpoints a scan reaches; the scan asks before it gathers one.
class IScanCheckpoints {
 public:
  virtual ~IScanCheckpoints() = default;
  // True when a checkpoint should be taken now (enough time since the last).
  virtual bool Due() = 0;
  // The most sectors a run between two points may hold; 0 for the scan's own runs.
  virtual uint32_t MaxRunSectors() const { return 0; }
  // carved: the files found so far, in the order found; results hold the
  // rest of what the scan found (the walk's files, the conditions checked).
  virtual void Take(const ScanCheckpoint& at, const std::vector<std::unique_ptr<CBaseFile>>& carved,
                    const ScanResults& results) = 0;
};

// What a scan goes on from: read back from a checkpoint.
struct ScanResume {
  ScanCheckpoint at;
  std::vector<std::unique_ptr<CBaseFile>> carved;  // read again through the scan's own volume
  // The checks made of the walk's files while scanned, and their texts.
  std::vector<WalkedData> walked;
  std::vector<std::string> walkedTexts;
};
