#pragma once
// AMR speech in its storage format (.amr, .awb): the magic line, then frames,
// each a header byte naming its frame type, and so its length; walked to the
// first byte that is no frame header. Narrow- and wideband.

#include <memory>

#include "filetypes/WalkedFile.h"

class CAmrFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  const char* Extension() const override { return m_wideband ? "awb" : ""; }

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_frames != 0 ? kTypeAmr : -1; }

 private:
  CAmrFile(uint64_t sector, CVolumeAccess* access, bool wideband, uint64_t magic);
  bool m_wideband;
  uint64_t m_frames = 0;
};
