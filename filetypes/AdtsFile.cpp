#include "filetypes/AdtsFile.h"

#include "filetypes/Id3Tag.h"

namespace {
constexpr size_t kHeader = 7;
constexpr uint64_t kMaxAacSize = 1ull << 32;

// The fields every frame of one stream repeats: the MPEG version, layer,
// profile, sampling rate index and channel configuration.
void StreamOf(const uint8_t* b, uint8_t* out) {
  out[0] = b[1] & 0xFE;  // sync's end, ID, layer (whether a CRC follows left out)
  out[1] = b[2] & 0xFD;  // profile, sampling rate, channels' high bit (private bit left out)
  out[2] = b[3] & 0xC0;  // channels' low bits
}

bool SameStream(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
}  // namespace

uint32_t AdtsFrameLength(const uint8_t* b) {
  // Twelve sync bits, then the layer, always 00.
  if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return 0;
  // Sampling rate indices past 12 are reserved; profile and channels are free.
  if (((b[2] >> 2) & 0x0F) > 12) return 0;
  const uint32_t length = (static_cast<uint32_t>(b[3] & 0x03) << 11) | (static_cast<uint32_t>(b[4]) << 3) | (b[5] >> 5);
  const uint32_t header = (b[1] & 0x01) ? 7 : 9;  // without, or with, a CRC
  return length > header ? length : 0;
}

std::unique_ptr<CBaseFile> CAdtsFile::TryCreate(ByteSpan whole, uint64_t sector, uint32_t, CVolumeAccess* access) {
  const uint64_t tag = Id3v2TagLength(whole);
  if (tag >= whole.size()) return nullptr;
  const ByteSpan data = whole.subspan(static_cast<size_t>(tag));
  if (!Fits(data, 0, kHeader)) return nullptr;
  // The next frames, where they lie in the run, must be the same stream's:
  // two bytes of a sync word are common, a chain of frames is not.
  uint8_t stream[3];
  StreamOf(data.data(), stream);
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (!Fits(data, at, kHeader)) break;
    uint8_t shared[3];
    StreamOf(data.data() + at, shared);
    const uint32_t length = AdtsFrameLength(data.data() + at);
    if (length == 0 || !SameStream(stream, shared)) return nullptr;
    at += length;
  }
  return std::unique_ptr<CBaseFile>(new CAdtsFile(sector, access, data.data(), tag));
}

CAdtsFile::CAdtsFile(uint64_t sector, CVolumeAccess* access, const uint8_t* first, uint64_t start)
    : CWalkedFile(sector, access, start, kMaxAacSize) {
  StreamOf(first, m_stream);
}

CWalkedFile::Step CAdtsFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  const Step ended = m_frames >= kMinFrames ? Step::End : Step::Reject;
  if (offset + kHeader > RunEnd()) return ended;
  uint8_t b[kHeader];
  if (!view.Read(rel, sizeof b, b)) return Step::Wait;
  uint8_t shared[3];
  StreamOf(b, shared);
  const uint32_t length = AdtsFrameLength(b);
  if (length == 0 || !SameStream(m_stream, shared) || offset + length > RunEnd()) return ended;
  ++m_frames;
  *next = offset + length;
  return Step::Next;
}
