#pragma once
// Outlook's personal and offline folders (.pst, .ost), ANSI or Unicode: the
// header's root gives the file's end. Its allocation map pages lie at fixed
// places, the first 17 KiB in and then every 248 KiB; each must be one
// where it lies (its trailer says so twice) before the file holds the
// sectors up to it, so that a stale header hides nothing after it.

#include "filetypes/BaseFile.h"

class CPstFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) override;
  const char* Extension() const override { return m_offline ? "ost" : ""; }
  bool HoldsSector(uint64_t sector, uint32_t bytesPerSector) const override;

 private:
  CPstFile(uint64_t sector, CVolumeAccess* access, bool unicode, bool offline, uint64_t end)
      : CBaseFile(sector, access), m_unicode(unicode), m_offline(offline), m_end(end) {}
  bool m_unicode;
  bool m_offline;
  uint64_t m_end;
  uint64_t m_nextMap;  // the allocation map page to check next
};
