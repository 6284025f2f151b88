#pragma once
// AIFF and AIFF-C sound: an IFF form ("FORM", its size big-endian, "AIFF" or
// "AIFC") whose chunks are walked to the size the form gives; a form whose
// chunks do not add up to it, or that holds no COMM chunk, is no sound.

#include <memory>

#include "filetypes/WalkedFile.h"

class CAiffFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_common ? kTypeAiff : -1; }

 private:
  CAiffFile(uint64_t sector, CVolumeAccess* access, uint64_t formEnd);
  uint64_t m_formEnd;
  bool m_common = false;
};
