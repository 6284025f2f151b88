#pragma once
// GIF pictures: the header and screen, then extensions and images, to the trailer.

#include <memory>

#include "filetypes/WalkedFile.h"

class CGifFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_images > 0 ? kTypeGif : -1; }
  // Once a whole picture was walked, a GIF that breaks off is kept with it.
  bool KeptWhenCut() const override { return m_images > 0 && !m_inSubBlocks; }

 private:
  using CWalkedFile::CWalkedFile;
  bool m_inSubBlocks = false;  // the next byte is a sub-block's size
  uint32_t m_images = 0;
};
