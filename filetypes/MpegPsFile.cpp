#include "filetypes/MpegPsFile.h"

namespace {
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint64_t kMaxMpegSize = 1ull << 40;
// A pack header's bytes read at once: its fixed part and the stuffing length.
constexpr size_t kPackRead = 14;

bool IsStartCode(const uint8_t* b) { return b[0] == 0 && b[1] == 0 && b[2] == 1; }

bool IsMpeg2Pack(const uint8_t* b) { return (b[4] & 0xC0) == 0x40; }

// The 33-bit base of a pack's system clock reference, MPEG-1 or MPEG-2.
uint64_t ClockOf(const uint8_t* b) {
  if (IsMpeg2Pack(b)) {
    return (uint64_t{b[4] & 0x38u} << 27) | (uint64_t{b[4] & 0x03u} << 28) | (uint64_t{b[5]} << 20) |
           (uint64_t{b[6] & 0xF8u} << 12) | (uint64_t{b[6] & 0x03u} << 13) | (uint64_t{b[7]} << 5) | (b[8] >> 3);
  }
  return (uint64_t{b[4] & 0x0Eu} << 29) | (uint64_t{b[5]} << 22) | (uint64_t{b[6] & 0xFEu} << 14) |
         (uint64_t{b[7]} << 7) | (b[8] >> 1);
}
}  // namespace

uint32_t MpegPackHeaderLength(const uint8_t* b) {
  if (!IsStartCode(b) || b[3] != kPackStart) return 0;
  // MPEG-2: '01' then the marker bits of the SCR; the stuffing length in the last byte.
  if ((b[4] & 0xC4) == 0x44 && (b[6] & 0x04) && (b[8] & 0x04) && (b[9] & 0x01) && (b[12] & 0x03) == 0x03) {
    return 14 + (b[13] & 0x07);
  }
  // MPEG-1: '0010' and its marker bits.
  if ((b[4] & 0xF1) == 0x21 && (b[6] & 0x01) && (b[8] & 0x01) && (b[9] & 0x80) && (b[11] & 0x01)) return 12;
  return 0;
}

std::unique_ptr<CBaseFile> CMpegPsFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, kPackRead) || MpegPackHeaderLength(data.data()) == 0) return nullptr;
  return std::unique_ptr<CBaseFile>(new CMpegPsFile(sector, access, 0, kMaxMpegSize));
}

CWalkedFile::Step CMpegPsFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  const Step ended = Enough() ? Step::End : Step::Reject;
  if (offset + 4 > RunEnd()) return ended;
  uint8_t b[kPackRead];
  if (!view.Read(rel, 4, b)) return Step::Wait;
  if (!IsStartCode(b)) return ended;
  if (b[3] == kProgramEnd) {
    *next = offset + 4;
    return Enough() ? Step::End : Step::Reject;
  }
  if (b[3] == kPackStart) {
    if (offset + kPackRead > RunEnd()) return ended;
    if (!view.Read(rel, kPackRead, b)) return Step::Wait;
    const uint32_t length = MpegPackHeaderLength(b);
    if (length == 0) return ended;
    // Another stream starts here: packs of the other MPEG, or a clock that goes back.
    const uint64_t clock = ClockOf(b);
    if (m_packs > 0 && (IsMpeg2Pack(b) != m_mpeg2 || clock < m_clock)) return ended;
    m_mpeg2 = IsMpeg2Pack(b);
    m_clock = clock;
    ++m_packs;
    *next = offset + length;
    return Step::Next;
  }
  // The system header and PES packets: a length after the stream id. Only
  // within a pack; the stream ids below the system header's are no packets.
  if (m_packs == 0 || b[3] < kSystemHeader || offset + 6 > RunEnd()) return ended;
  if (!view.Read(rel, 6, b)) return Step::Wait;
  ++m_packets;
  *next = offset + 6 + BE16(b + 4);
  return Step::Next;
}
