#pragma once
// MXF (.mxf), as broadcast and professional cameras write it: KLV triplets
// (a 16-byte SMPTE key, a BER length, the value) from the header partition
// pack, walked to the random index pack that ends the file, or, without
// one, to the first bytes that are no key after the footer partition.

#include <memory>

#include "filetypes/WalkedFile.h"

class CMxfFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_footerSeen ? kTypeMxf : -1; }
  // Cut off among its essence, it plays to there.
  bool KeptWhenCut() const override { return m_triplets > 2; }

 private:
  using CWalkedFile::CWalkedFile;
  bool m_footerSeen = false;
  uint64_t m_triplets = 0;
};
