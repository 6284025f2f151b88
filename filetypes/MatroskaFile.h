/*
 * Matroska and WebM files walked element by element. TryCreate checks the EBML header's document
 * type before constructing, and StepAt then walks the Segment, counting clusters and noting
 * whether its size is known; TypeAtEnd and KeptWhenCut read that state.
 */
#pragma once
// Matroska and WebM videos by their EBML elements.

#include <memory>

#include "filetypes/WalkedFile.h"

class CMatroskaFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  // A Segment of unknown size without a cluster gives -1.
  int32_t TypeAtEnd() const override { return m_clusters > 0 || m_sizedSegment ? m_type : -1; }
  // Cut off among its clusters, it plays to there.
  bool KeptWhenCut() const override { return m_clusters > 0; }

 private:
  CMatroskaFile(uint64_t sector, CVolumeAccess* access, int32_t type, uint64_t segmentStart)
      : CWalkedFile(sector, access, segmentStart, kMaxSize), m_type(type) {}
  static constexpr uint64_t kMaxSize = 1ull << 40;
  int32_t m_type;
  bool m_inSegment = false;
  bool m_sizedSegment = false;
  uint64_t m_segmentEnd = 0;
  uint32_t m_clusters = 0;
};
