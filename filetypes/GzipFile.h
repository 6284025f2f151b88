#pragma once
// GZIP members inflated by zlib to the end of their deflate stream, checked
// against their trailer.

#include <zlib.h>
#include <memory>
#include <vector>

#include "filetypes/BaseFile.h"

class CGzipFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  ~CGzipFile() override;
  CGzipFile(const CGzipFile&) = delete;
  CGzipFile& operator=(const CGzipFile&) = delete;
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  // A deflate stream that still inflates is the file's own data.
  bool HoldsSector(uint64_t, uint32_t) const override { return !m_inflated; }

 private:
  CGzipFile(uint64_t sector, CVolumeAccess* access, uint32_t headerLength);
  int32_t CheckTrailer(const SectorView& view, uint64_t base, uint32_t bytesPerSector);

  z_stream m_stream{};
  bool m_ready = false;
  bool m_inflated = false;  // the deflate stream has ended
  uint64_t m_consumed;      // bytes of the file fed to zlib so far, header included
  uint32_t m_crc = 0;
  uint64_t m_size = 0;      // inflated bytes
  std::vector<uint8_t> m_inflatedChunk;  // where zlib writes what it inflates, checked, then dropped
};
