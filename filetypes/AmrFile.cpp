#include "filetypes/AmrFile.h"

#include <cstring>
#include <string_view>

namespace {
constexpr std::string_view kNarrowMagic = "#!AMR\n";
constexpr std::string_view kWideMagic = "#!AMR-WB\n";
constexpr uint64_t kMaxAmrSize = 1ull << 30;
// The frame header: padding bit 7 and bits 1-0 zero, the frame type in bits
// 6-3, the quality bit 2 (set in every frame a recorder keeps: a frame
// without it, or a byte of zeros, is taken for the file's end).
constexpr uint8_t kPaddingBits = 0x83;
constexpr uint8_t kQualityBit = 0x04;
// Each frame type's length with its header byte; 0 for the reserved types.
constexpr uint8_t kNarrowLengths[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
constexpr uint8_t kWideLengths[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1};

bool StartsWith(ByteSpan data, std::string_view text) {
  return data.size() >= text.size() && std::memcmp(data.data(), text.data(), text.size()) == 0;
}
}  // namespace

std::unique_ptr<CBaseFile> CAmrFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  const bool wide = StartsWith(data, kWideMagic);
  if (!wide && !StartsWith(data, kNarrowMagic)) return nullptr;
  return std::unique_ptr<CBaseFile>(new CAmrFile(sector, access, wide, (wide ? kWideMagic : kNarrowMagic).size()));
}

CAmrFile::CAmrFile(uint64_t sector, CVolumeAccess* access, bool wideband, uint64_t magic)
    : CWalkedFile(sector, access, magic, kMaxAmrSize), m_wideband(wideband) {}

CWalkedFile::Step CAmrFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  const Step ended = m_frames != 0 ? Step::End : Step::Reject;
  if (offset >= RunEnd()) return ended;
  uint8_t header = 0;
  if (!view.Read(rel, 1, &header)) return Step::Wait;
  const uint8_t length = (m_wideband ? kWideLengths : kNarrowLengths)[(header >> 3) & 0x0F];
  if ((header & kPaddingBits) != 0 || (header & kQualityBit) == 0 || length == 0 || offset + length > RunEnd()) {
    return ended;
  }
  ++m_frames;
  *next = offset + length;
  return Step::Next;
}
