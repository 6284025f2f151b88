#pragma once
// Canon's older RAW files (.crw): a CIFF header, then one heap of values to
// the end, whose table of records stands at the heap's end and whose last
// four bytes say where that table begins. Nothing gives the heap's length:
// its end is the first place where those four bytes lead to a table that
// ends just there, every record's value inside the heap before it. Canon's
// software may append its recipe data (a "CANON OPTIONAL DATA" block) after.

#include <memory>

#include "filetypes/BaseFile.h"

class CCrwFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  const char* Extension() const override { return "crw"; }

 private:
  CCrwFile(uint64_t sector, CVolumeAccess* access, bool big, uint32_t heapStart)
      : CBaseFile(sector, access), m_big(big), m_heapStart(heapStart), m_position(heapStart) {}
  // True when the heap can end at offset end: the four bytes before it lead
  // to a table of records that ends just there.
  bool HeapEndsAt(const SectorView& view, uint64_t base, uint64_t end) const;
  // Where the file ends after a heap ending at heapEnd; 0 when the bytes
  // that say so are not in memory yet.
  uint64_t EndAfterHeap(const SectorView& view, uint64_t base, uint64_t heapEnd, uint64_t runEnd) const;

  bool m_big;
  uint32_t m_heapStart;
  uint64_t m_position;  // the next place the heap may end
  uint64_t m_heapEnd = 0;
};
