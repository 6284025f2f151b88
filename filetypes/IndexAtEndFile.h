#pragma once
// A file whose length nothing at its start gives, but whose last four bytes
// lead back to an index (a table, a directory) that ends just before them:
// its end is the first place where such four bytes stand. Canon's CRW and
// Sigma's X3F end so.

#include "filetypes/BaseFile.h"

class CIndexAtEndFile : public CBaseFile {
 protected:
  CIndexAtEndFile(uint64_t sector, CVolumeAccess* access, uint64_t firstEnd, uint64_t maxSize)
      : CBaseFile(sector, access), m_position(firstEnd), m_maxSize(maxSize) {}
  // True when the file can end at offset end: the four bytes before it lead
  // to an index that ends just there, all it lists before it.
  virtual bool IndexEndsAt(const SectorView& view, uint64_t base, uint64_t end) const = 0;
  // Looks for the end through this sector: the end, 0 when it is not there
  // yet, -1 when none was found within the largest file of the kind.
  int64_t FindIndexEnd(uint64_t sector, const SectorView& view, uint32_t bytesPerSector);

 private:
  uint64_t m_position;  // the next place the file may end
  uint64_t m_maxSize;
};
