#pragma once
// MPEG program streams (MPG, DVD VOB): packs, each a pack header (MPEG-1 or
// MPEG-2) followed by a system header and PES packets by their lengths, to
// the program end code, or to where the next bytes are no start code or
// start another stream (packs of the other MPEG, a clock that goes back).

#include <memory>

#include "filetypes/WalkedFile.h"

class CMpegPsFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return Enough() ? kTypeMpg : -1; }
  bool KeptWhenCut() const override { return Enough(); }

 private:
  using CWalkedFile::CWalkedFile;
  // Two packs, or one holding a chain of packets (a writer may put every
  // packet in the first pack): no start codes among old bytes chain so.
  bool Enough() const { return m_packs >= 2 || (m_packs == 1 && m_packets >= kMinPacketsInOnePack); }
  static constexpr uint64_t kMinPacketsInOnePack = 4;
  uint64_t m_packs = 0;
  uint64_t m_packets = 0;
  bool m_mpeg2 = false;
  uint64_t m_clock = 0;  // the last pack's system clock reference
};

// The length of the pack header at b (14 bytes and its stuffing for MPEG-2,
// 12 for MPEG-1); 0 when the bytes are none.
uint32_t MpegPackHeaderLength(const uint8_t* b);
