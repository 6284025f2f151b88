#pragma once
// FLAC: its metadata blocks, then its frames, each ended where its CRC-16
// holds and the next frame's header begins.

#include <memory>

#include "filetypes/WalkedFile.h"

class CFlacFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  // Inside a frame that is being followed, the bytes are the stream's.
  bool HoldsSector(uint64_t, uint32_t) const override { return m_inFrames; }

 private:
  CFlacFile(uint64_t sector, CVolumeAccess* access, ByteSpan streamInfo);
  enum class Header { Valid, Invalid, NotInMemory };
  // Reads the header at offset of the frame numbered frame, starting at
  // sample; its block size in *samples.
  Header ReadFrameHeader(const SectorView& view, uint64_t base, uint64_t offset, uint64_t frame, uint64_t sample,
                         uint32_t* samples) const;
  // Walks the metadata blocks that are in memory; -1 when one is none.
  int32_t WalkMetadata(const SectorView& view, uint64_t base);

  uint32_t m_minFrame;
  uint32_t m_maxFrame;
  uint64_t m_totalSamples;   // 0: unknown
  bool m_variableBlocks = false;
  bool m_metadataDone = false;
  bool m_inFrames = false;  // the first frame's header was found
  uint64_t m_metadataNext = 4;
  uint64_t m_frameStart = 0;
  uint32_t m_frameSamples = 0;
  uint64_t m_frames = 0;
  uint64_t m_samples = 0;     // before the current frame
  uint64_t m_position = 0;    // next byte to run through the frame's CRC
  uint16_t m_crc = 0;
};
