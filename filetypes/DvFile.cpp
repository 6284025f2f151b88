#include "filetypes/DvFile.h"

namespace {
constexpr uint64_t kSequenceSize = 150 * 80;
constexpr uint64_t kMaxDvSize = 1ull << 40;
// A block's identifier: section type in bits 7-5 of its first byte (0 the
// header, 1 subcode), then 1 and the sequence number 1111 of a DV tape; the
// DIF sequence number in bits 7-4 of the second, the channel in bit 3, 111
// below; the block's number in its section third.
constexpr uint8_t kHeaderId = 0x1F;
constexpr uint8_t kSubcodeId = 0x3F;
constexpr uint8_t kReservedBits = 0x07;
// The header block's fourth byte: 50 Hz systems set its top bit, the rest are ones.
constexpr uint8_t kFiftyHertz = 0x80;
constexpr uint8_t kHeaderOnes = 0x3F;

bool IsSequenceStart(const uint8_t* b, uint32_t dseq) {
  return b[0] == kHeaderId && (b[1] & 0x07) == kReservedBits && (b[1] >> 4) == dseq && b[2] == 0 &&
         (b[3] & 0x7F) == kHeaderOnes && b[80] == kSubcodeId && (b[81] & 0xF7) == ((dseq << 4) | kReservedBits) &&
         b[82] == 0;
}
}  // namespace

std::unique_ptr<CBaseFile> CDvFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 83) || !IsSequenceStart(data.data(), 0) || (data[1] & 0x08) != 0) return nullptr;
  return std::unique_ptr<CBaseFile>(new CDvFile(sector, access, (data[3] & kFiftyHertz) ? 12 : 10));
}

CDvFile::CDvFile(uint64_t sector, CVolumeAccess* access, uint32_t perFrame)
    : CWalkedFile(sector, access, 0, kMaxDvSize), m_perFrame(perFrame) {}

CWalkedFile::Step CDvFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  const Step ended = m_sequences >= m_perFrame ? Step::End : Step::Reject;
  if (offset + 83 > RunEnd()) return ended;
  uint8_t b[83];
  if (!view.Read(rel, sizeof b, b)) return Step::Wait;
  // Sequences count up through a frame's channel; a second channel (50 Mbps)
  // counts again with its channel bit set.
  const uint32_t dseq = static_cast<uint32_t>(m_sequences % m_perFrame);
  if (!IsSequenceStart(b, dseq)) {
    // A file ends with a whole frame: what follows a frame's last sequence is another file's.
    if (dseq != 0) return Step::Reject;
    return ended;
  }
  ++m_sequences;
  *next = offset + kSequenceSize;
  return Step::Next;
}
