#include "filetypes/MpegTsFile.h"

namespace {
constexpr uint8_t kSync = 0x47;
constexpr uint64_t kMaxTsSize = 1ull << 40;
// Packets checked before a start is believed: a 'G' in text is common, three
// at the packet's distance with sound headers are not.
constexpr uint32_t kPacketsChecked = 3;

// A packet header: sync byte, no transport error, and an adaptation field
// control other than the reserved 00.
bool IsPacket(const uint8_t* p) { return p[0] == kSync && (p[1] & 0x80) == 0 && (p[3] & 0x30) != 0; }

bool PacketsAt(ByteSpan data, uint32_t packet, uint32_t syncAt) {
  for (uint32_t i = 0; i < kPacketsChecked; ++i) {
    const size_t at = static_cast<size_t>(i) * packet + syncAt;
    if (!Fits(data, at, 4) || !IsPacket(data.data() + at)) return false;
  }
  return true;
}
}  // namespace

std::unique_ptr<CBaseFile> CMpegTsFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (PacketsAt(data, 188, 0)) return std::unique_ptr<CBaseFile>(new CMpegTsFile(sector, access, 188));
  if (PacketsAt(data, 192, 4)) return std::unique_ptr<CBaseFile>(new CMpegTsFile(sector, access, 192));
  return nullptr;
}

CMpegTsFile::CMpegTsFile(uint64_t sector, CVolumeAccess* access, uint32_t packet)
    : CWalkedFile(sector, access, 0, kMaxTsSize), m_packet(packet) {}

CWalkedFile::Step CMpegTsFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  const Step ended = m_packets >= kMinPackets ? Step::End : Step::Reject;
  if (offset + m_packet > RunEnd()) return ended;
  uint8_t header[4];
  if (!view.Read(rel + (m_packet - 188), sizeof header, header)) return Step::Wait;
  if (!IsPacket(header)) return ended;
  ++m_packets;
  *next = offset + m_packet;
  return Step::Next;
}
