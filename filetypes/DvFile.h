#pragma once
// Raw DV from a camcorder (.dv): frames of DIF sequences, each sequence 150
// blocks of 80 bytes opening with a header block, then subcode blocks. The
// sequences are walked by their block identifiers, numbered in turn within
// each frame (10 a frame at 525 lines, 12 at 625), to the first that is none.

#include <memory>

#include "filetypes/WalkedFile.h"

class CDvFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_sequences >= m_perFrame ? kTypeDv : -1; }
  // Cut off within a frame, it plays to there.
  bool KeptWhenCut() const override { return m_sequences >= m_perFrame; }

 private:
  CDvFile(uint64_t sector, CVolumeAccess* access, uint32_t perFrame);
  uint32_t m_perFrame;  // DIF sequences in a frame's channel
  uint64_t m_sequences = 0;
};
