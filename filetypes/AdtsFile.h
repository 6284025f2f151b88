#pragma once
// Raw AAC in ADTS frames (.aac): each frame a header with the sync word, the
// frame's length and its sampling rate, walked to the first bytes that are
// no frame of the same stream; behind an ID3v2 tag when a tagger put one.

#include <memory>

#include "filetypes/WalkedFile.h"

class CAdtsFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_frames >= kMinFrames ? kTypeAac : -1; }
  bool KeptWhenCut() const override { return m_frames >= kMinFrames; }

 private:
  CAdtsFile(uint64_t sector, CVolumeAccess* access, const uint8_t* first, uint64_t start);
  static constexpr uint64_t kMinFrames = 4;
  uint8_t m_stream[3];  // what every frame of the stream shares: version, profile, rate, channels
  uint64_t m_frames = 0;
};

// The length of the ADTS frame whose header is at b (7 or 9 bytes); 0 when it is none.
uint32_t AdtsFrameLength(const uint8_t* b);
