#pragma once
// MPEG transport streams: 188-byte packets, each from the sync byte 0x47,
// and the 192-byte packets of camcorders' and Blu-ray's M2TS, a 4-byte
// arrival time before each. The file ends before the first packet whose
// sync byte is missing.

#include <memory>

#include "filetypes/WalkedFile.h"

class CMpegTsFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_packets >= kMinPackets ? (m_packet == 192 ? kTypeM2ts : kTypeTs) : -1; }
  bool KeptWhenCut() const override { return m_packets >= kMinPackets; }

 private:
  CMpegTsFile(uint64_t sector, CVolumeAccess* access, uint32_t packet);
  static constexpr uint64_t kMinPackets = 8;
  uint32_t m_packet;  // 188 or 192
  uint64_t m_packets = 0;
};
