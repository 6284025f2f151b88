#pragma once
// Sigma's RAW files (.x3f): the "FOVb" header, the sections, then a section
// directory ("SECd") of every section's offset and length, and last the four
// bytes that say where that directory begins. Its end is the first place
// where those four bytes lead to a directory that ends just there, every
// section it lists lying before it.

#include <memory>

#include "filetypes/IndexAtEndFile.h"

class CX3fFile : public CIndexAtEndFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  const char* Extension() const override { return "x3f"; }

 private:
  CX3fFile(uint64_t sector, CVolumeAccess* access, uint64_t firstEnd, uint64_t maxSize)
      : CIndexAtEndFile(sector, access, firstEnd, maxSize) {}
  // The section directory, every section it lists before it.
  bool IndexEndsAt(const SectorView& view, uint64_t base, uint64_t end) const override;
};
