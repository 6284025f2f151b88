#pragma once

#include <memory>

#include "filetypes/WalkedFile.h"

// RIFF files by their form type: WebP pictures and AVI videos, the latter
// with the OpenDML RIFF-AVIX parts that follow the first. The chunks of each
// form are walked to its size: a stale header (a file's first cluster left
// among old bytes) claims a size its chunks do not fill.
class CRiffFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_type; }

 private:
  CRiffFile(uint64_t sector, CVolumeAccess* access, int32_t type, uint64_t maxSize)
      : CWalkedFile(sector, access, 0, maxSize), m_type(type) {}
  int32_t m_type;
  uint64_t m_formEnd = 0;  // the end of the form being walked
};
