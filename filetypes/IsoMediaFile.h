#pragma once
// ISO base media files (MP4, MOV, 3GP, M4A, HEIC, AVIF, CR3) by their top-level boxes.

#include <memory>
#include <vector>

#include "filetypes/IsoItems.h"
#include "filetypes/WalkedFile.h"

class CIsoMediaFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  // The kind a major brand names; 0 for a brand no known kind has.
  static int32_t KindOfBrand(const uint8_t* brand);
  // A picture's items and a movie's video chunks are checked where each
  // starts, as their sectors arrive: a header whose data was overwritten is
  // no file.
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  bool EndEstablished() const override { return !m_toEndOfSpace && CWalkedFile::EndEstablished(); }
  bool EndGuessed() const override { return m_toEndOfSpace; }
  ReasonCode GuessedEnd() const override { return ReasonCode::LastBoxToEnd; }

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override;
  // A video whose media data was met is kept when its structure breaks: its
  // pieces are looked for once the scan has read the free space.
  bool KeptWhenCut() const override;

 private:
  CIsoMediaFile(uint64_t sector, CVolumeAccess* access, int32_t type)
      : CWalkedFile(sector, access, 0, kMaxSize), m_type(type) {}
  static constexpr uint64_t kMaxSize = 1ull << 40;
  // False when a unit of coded data that reached this sector is none.
  bool UnitsHold(const SectorView& view, uint64_t base, uint64_t end);
  // False when the movie's AAC frames that start in this sector are none.
  bool AudioHolds(const SectorView& view, uint64_t base, uint64_t end);
  // The coded data a meta or moov box places, read when the box lies in memory.
  void ReadCodedData(const SectorView& view, int64_t rel, uint64_t size, bool meta);
  int32_t m_type;
  CUnitWalk m_units{{}};
  std::vector<uint64_t> m_audioFrames;  // where the movie's AAC frames start, when its moov came first
  bool m_movie = false;  // moov, or a picture's meta
  bool m_data = false;   // mdat
  bool m_toEndOfSpace = false;  // an mdat of size 0, taken to the end of the free space
  bool m_movieBroken = false;   // a moov box read whole whose boxes do not nest
  uint64_t m_lastEnd = 0;
};
