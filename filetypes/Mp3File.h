#pragma once
// MP3: MPEG audio frames walked by their headers between the tags before and
// after them (ID3v2, APE, Lyrics3, ID3v1).

#include <memory>

#include "filetypes/WalkedFile.h"

// One MPEG audio frame header.
struct MpegFrame {
  uint32_t version = 0;  // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
  uint32_t layer = 0;    // 1: layer III, 2: II, 3: I
  uint32_t sampleRate = 0;
  uint32_t length = 0;   // bytes, header included
  bool mono = false;
};
// Decodes the header in the four bytes; false when they are none.
bool ReadMpegFrame(const uint8_t* b, MpegFrame* frame);

class CMp3File : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return kTypeMp3; }

 private:
  enum class Stage { Id3, Padding, Frames, Tags };
  CMp3File(uint64_t sector, CVolumeAccess* access, Stage stage);
  Step StepFrame(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next);
  Step StepTag(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next);
  uint64_t ApeTagWithoutHeaderEnd(const SectorView& view, int64_t rel, uint64_t offset) const;
  uint64_t Lyrics3End(const SectorView& view, int64_t rel, uint64_t offset) const;
  // Reads the frame count of a Xing or Info header in the first frame.
  Step ReadXing(const SectorView& view, int64_t rel, const MpegFrame& frame);

  Stage m_stage;
  MpegFrame m_first;
  uint64_t m_frames = 0;
  uint64_t m_xingFrames = 0;  // frames after the Xing frame, when it counts them
};
