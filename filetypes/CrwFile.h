#pragma once
// Canon's older RAW files (.crw): a CIFF header, then one heap of values to
// the end, whose table of records stands at the heap's end and whose last
// four bytes say where that table begins. Nothing gives the heap's length:
// its end is the first place where those four bytes lead to a table that
// ends just there, every record's value inside the heap before it. Canon's
// software may append its recipe data (a "CANON OPTIONAL DATA" block) after.

#include <memory>

#include "filetypes/IndexAtEndFile.h"

class CCrwFile : public CIndexAtEndFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  const char* Extension() const override { return "crw"; }

 private:
  CCrwFile(uint64_t sector, CVolumeAccess* access, bool big, uint32_t heapStart, uint64_t firstEnd, uint64_t maxSize)
      : CIndexAtEndFile(sector, access, firstEnd, maxSize), m_big(big), m_heapStart(heapStart) {}
  // The heap's table of records, every value it keeps in the heap before it.
  bool IndexEndsAt(const SectorView& view, uint64_t base, uint64_t end) const override;
  // Where the file ends after a heap ending at heapEnd; 0 when the bytes
  // that say so are not in memory yet.
  uint64_t EndAfterHeap(const SectorView& view, uint64_t base, uint64_t heapEnd, uint64_t runEnd) const;

  bool m_big;
  uint32_t m_heapStart;
  uint64_t m_heapEnd = 0;
};
