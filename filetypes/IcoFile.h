#pragma once

#include "filetypes/BaseFile.h"

// A Windows icon or cursor: a directory of images, each by offset and size,
// every image a PNG or a DIB header; the file ends after the last image.
// Its signature is four bytes that zeros and counters often hold, so every
// image the directory names must start as one where it says.
class CIcoFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView&, uint32_t, uint64_t) override {
    return sector >= lastSector ? kTypeIco : 0;
  }
  const char* Extension() const override { return m_cursor ? "cur" : ""; }
  // Its images' pixels may hold any bytes: the sectors up to its end are its own.
  bool HoldsSector(uint64_t sector, uint32_t) const override { return sector <= lastSector; }

 private:
  CIcoFile(uint64_t sector, CVolumeAccess* access, bool cursor) : CBaseFile(sector, access), m_cursor(cursor) {}
  bool m_cursor;
};
