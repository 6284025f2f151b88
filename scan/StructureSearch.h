#pragma once
// What a file system knows of its own structures when it meets them in free
// space: a FAT volume's folders, an NTFS volume's records. Each unit is
// offered to them before the carvers see it; each file system's table entry
// brings its own.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ByteOrder.h"
#include "scan/ScanResults.h"

class CVolumeAccess;

class IStructureSearch {
 public:
  virtual ~IStructureSearch() = default;
  // unitData is the unit's bytes and what follows it in the same read, up to
  // the run's end; at is the unit's byte on the volume. True when the unit is
  // such a structure: no file's data, and no carved file runs on through it.
  virtual bool TakeUnit(uint64_t unit, ByteSpan unitData, uint32_t unitSize, uint64_t at) = 0;
  // Once the free space has been read: what was found goes into the results.
  virtual void Finish(ScanResults& /*results*/) {}
  // What it has met before a byte of the volume, for a scan saved part-way,
  // as pairs of a place (a byte of the volume) and what was met there.
  virtual std::vector<uint64_t> MetBefore(uint64_t /*at*/) const { return {}; }
  // Takes up again what MetBefore gave, before the scan goes on.
  virtual void GoOnFrom(const std::vector<uint64_t>& /*met*/) {}
};

// access reads the scanned volume: a search may read its structures further.
using StructureSearchMaker = std::unique_ptr<IStructureSearch> (*)(ScanResults& results, CVolumeAccess& access);
