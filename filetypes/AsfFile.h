#pragma once
// Advanced Systems Format (WMV, WMA, ASF): the header object with its file
// properties, then the data object and the indexes, each a GUID and a 64-bit
// size. The data object's packets, of one size, are walked and checked;
// then the file properties give the file's size unless it was being
// broadcast; then the top-level objects are walked to the first that is none.
// A video stream makes it WMV, audio alone WMA.

#include <memory>

#include "filetypes/WalkedFile.h"

class CAsfFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_dataSeen ? m_type : -1; }
  // Cut off among its packets, it plays to there.
  bool KeptWhenCut() const override { return m_packetsSeen != 0; }

 private:
  using CWalkedFile::CWalkedFile;
  // Reads the header object's own objects: the file's size and its streams.
  Step ReadHeader(const SectorView& view, int64_t rel, uint64_t size);
  // Checks the data packet at offset and steps to the next.
  Step StepPacket(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next);

  int32_t m_type = kTypeAsf;
  uint64_t m_fileSize = 0;  // from the file properties; 0 when not given
  uint32_t m_packetSize = 0;  // when every packet has one size
  uint64_t m_packetsLeft = 0;
  uint64_t m_packetsSeen = 0;
  uint64_t m_dataEnd = 0;
  bool m_dataSeen = false;
};
