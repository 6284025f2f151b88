#pragma once
// 7z archives, by the length their signature header vouches for.

#include <memory>

#include "filetypes/HeaderLengthFile.h"

class C7zFile : public CHeaderLengthFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 private:
  C7zFile(uint64_t sector, CVolumeAccess* access, uint64_t length) : CHeaderLengthFile(sector, access, length, kType7z) {}
};
