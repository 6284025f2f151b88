/*
 * Follows a FLAC stream, optionally behind an ID3v2 tag, from its STREAMINFO through its metadata
 * blocks to the audio frames. Each frame's bytes are fed one at a time into a running CRC-16 kept
 * in m_crc. A frame boundary is accepted where that CRC is zero and a next header with the
 * expected frame or sample number begins there. The file ends when the samples counted reach
 * STREAMINFO's total, or, if the total is 0, where no valid next header follows. m_position,
 * m_frameStart, m_frames and m_samples carry this walk from one ExamineSector call to the next.
 */
#include "filetypes/FlacFile.h"

#include <array>
#include <cstring>

#include "filetypes/Id3Tag.h"

namespace {

// FLAC frames without a size bound in STREAMINFO are followed this far.
constexpr uint32_t kMaxFlacFrame = 1u << 20;
constexpr uint32_t kMaxFlacMetadata = 16u << 20;
constexpr uint8_t kLastFlacBlockType = 6;
constexpr uint32_t kStreamInfoSize = 34;
constexpr uint32_t kMinFlacFrame = 8;    // header, one subframe byte, CRC-16
constexpr uint32_t kMaxFlacHeader = 16;

// CRC-8 (x^8 + x^2 + x + 1) of a FLAC frame header and CRC-16 (x^16 + x^15 +
// x^2 + 1) of a whole frame, both from zero, most significant bit first.
uint8_t Crc8(const uint8_t* p, size_t n) {
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// The table is built once, on the first call. A whole frame run through this CRC, its own trailing
// CRC-16 included, leaves zero, which is the test ExamineSector uses for a frame's end.
uint16_t Crc16Step(uint16_t crc, uint8_t byte) {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint16_t r = static_cast<uint16_t>(i << 8);
      for (int k = 0; k < 8; ++k) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x8005 : r << 1);
      t[i] = r;
    }
    return t;
  }();
  return static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
}

}  // namespace

std::unique_ptr<CBaseFile> CFlacFile::TryCreate(ByteSpan whole, uint64_t sector, uint32_t, CVolumeAccess* access) {
  const uint64_t tag = Id3v2TagLength(whole);
  // The tag's length must leave at least one byte of stream behind it.
  if (tag >= whole.size()) return nullptr;
  const ByteSpan data = whole.subspan(static_cast<size_t>(tag));
  // "fLaC", then STREAMINFO first, of its fixed size.
  if (!Fits(data, 0, 8 + kStreamInfoSize) || std::memcmp(data.data(), "fLaC", 4) != 0 || (data[4] & 0x7F) != 0 ||
      (BE32(data.data() + 4) & 0xFFFFFF) != kStreamInfoSize) {
    return nullptr;
  }
  const ByteSpan info = data.subspan(8, kStreamInfoSize);
  // Frames of fewer than 16 samples, or a sample rate of zero, mean this is no stream. The rate is
  // the top 20 bits of the four bytes at offset 10.
  const uint32_t minBlock = static_cast<uint32_t>(info[0]) << 8 | info[1];
  const uint32_t maxBlock = static_cast<uint32_t>(info[2]) << 8 | info[3];
  const uint32_t sampleRate = BE32(info.data() + 10) >> 12;
  if (minBlock < 16 || maxBlock < minBlock || sampleRate == 0) return nullptr;
  std::unique_ptr<CFlacFile> file(new CFlacFile(sector, access, info));
  // Offsets count from the carved file's start, tag included. The first metadata header follows
  // the four bytes of "fLaC".
  file->m_metadataNext = tag + 4;
  return file;
}

CFlacFile::CFlacFile(uint64_t sector, CVolumeAccess* access, ByteSpan info)
    : CBaseFile(sector, access),
      m_minFrame(BE32(info.data() + 4) >> 8),
      m_maxFrame(BE32(info.data() + 6) & 0xFFFFFF),
      m_totalSamples(BE64(info.data() + 10) & 0xFFFFFFFFFull) {
  // A maximum frame size of 0, or one above the 1 MiB bound, is replaced by that bound.
  if (m_maxFrame == 0 || m_maxFrame > kMaxFlacFrame) m_maxFrame = kMaxFlacFrame;
}

CFlacFile::Header CFlacFile::ReadFrameHeader(const SectorView& view, uint64_t base, uint64_t offset,
                                             uint64_t frame, uint64_t sample, uint32_t* samples) const {
  uint8_t h[kMaxFlacHeader];
  const int64_t rel = static_cast<int64_t>(offset) - static_cast<int64_t>(base);
  if (!view.Read(rel, 4, h)) return Header::NotInMemory;
  if (h[0] != 0xFF || (h[1] & 0xFE) != 0xF8) return Header::Invalid;
  const bool variable = h[1] & 1;
  const uint32_t blockCode = h[2] >> 4, rateCode = h[2] & 0xF, channels = h[3] >> 4, depth = (h[3] >> 1) & 7;
  // Reserved or invalid codes reject the header. Every frame after the first must also use the
  // first frame's blocking strategy.
  if (blockCode == 0 || rateCode == 15 || channels > 10 || depth == 3 || (h[3] & 1)) return Header::Invalid;
  if (frame > 0 && variable != m_variableBlocks) return Header::Invalid;
  // The frame or sample number, coded as UTF-8 is, up to 36 bits.
  uint32_t extra = 0;
  if (!view.Read(rel + 4, 1, h + 4)) return Header::NotInMemory;
  // The count of leading one bits gives the coded number's length. For example, 0xC4 has two, so
  // one continuation byte follows and the number starts as 0xC4 & 0x1F = 4. A single leading one
  // marks a continuation byte and is invalid.
  for (uint8_t lead = h[4]; lead & 0x80; lead = static_cast<uint8_t>(lead << 1)) ++extra;
  if (extra == 1 || extra > 7) return Header::Invalid;
  if (extra > 0) --extra;
  const uint32_t sizeBytes = blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
  const uint32_t rateBytes = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
  // At most 5 + 6 + 2 + 2 = 15 bytes, plus the CRC-8 byte, fit the 16-byte buffer.
  const uint32_t length = 5 + extra + sizeBytes + rateBytes;
  if (!view.Read(rel, length + 1, h)) return Header::NotInMemory;
  if (Crc8(h, length) != h[length]) return Header::Invalid;
  uint64_t number = extra == 0 ? h[4] : h[4] & (0x3F >> extra);
  for (uint32_t i = 0; i < extra; ++i) {
    if ((h[5 + i] & 0xC0) != 0x80) return Header::Invalid;
    number = number << 6 | (h[5 + i] & 0x3F);
  }
  if (number != (variable ? sample : frame)) return Header::Invalid;
  const uint8_t* size = h + 5 + extra;
  // Block codes map to sample counts, for example code 3 to 1152, code 12 to 4096, and code 6 to
  // its extra byte plus 1.
  if (blockCode == 1) *samples = 192;
  else if (blockCode <= 5) *samples = 576u << (blockCode - 2);
  else if (blockCode == 6) *samples = size[0] + 1u;
  else if (blockCode == 7) *samples = (static_cast<uint32_t>(size[0]) << 8 | size[1]) + 1u;
  else *samples = 256u << (blockCode - 8);
  return Header::Valid;
}

int32_t CFlacFile::WalkMetadata(const SectorView& view, uint64_t base) {
  while (!m_metadataDone) {
    uint8_t h[4];
    // If the next block header is not in memory, 0 is returned and the walk resumes here on a
    // later call.
    if (!view.Read(static_cast<int64_t>(m_metadataNext) - static_cast<int64_t>(base), 4, h)) return 0;
    // Types past PICTURE (6) are reserved, 127 invalid: no writer makes them.
    if ((h[0] & 0x7F) > kLastFlacBlockType) return -1;
    // The low 24 bits are the block's length. The top bit of its first byte marks the last block,
    // after which the frames start with the CRC reset.
    m_metadataNext += 4 + (BE32(h) & 0xFFFFFF);
    if (m_metadataNext > kMaxFlacMetadata) return -1;
    if (h[0] & 0x80) {
      m_metadataDone = true;
      m_frameStart = m_position = m_metadataNext;
      m_crc = 0;
    }
  }
  return 0;
}

// Each frame ends where the CRC-16 of its bytes comes to zero and the next
// frame's header, of the next number, begins; the last one where the samples
// reach STREAMINFO's total.
int32_t CFlacFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                                 uint64_t runLimitSector) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const uint64_t end = base + bytesPerSector;
  const uint64_t runEnd = RunEndOffset(sector, bytesPerSector, runLimitSector);
  if (!m_inFrames) {
    if (WalkMetadata(view, base) < 0) return -1;
    if (!m_metadataDone) return 0;
    // The first frame's header, read when it has come; until it is found, the
    // sectors before it are not held.
    uint8_t sync[2];
    // The blocking-strategy bit is taken from the first frame itself, since ReadFrameHeader
    // compares it only for later frames.
    if (!view.Read(static_cast<int64_t>(m_frameStart) - static_cast<int64_t>(base), 2, sync)) return 0;
    m_variableBlocks = sync[1] & 1;
    const Header first = ReadFrameHeader(view, base, m_frameStart, 0, 0, &m_frameSamples);
    if (first == Header::Invalid) return -1;
    if (first == Header::NotInMemory) return 0;
    m_inFrames = true;
  }
  const ByteSpan bytes = view.Sector(bytesPerSector);
  while (m_position < end) {
    const uint64_t length = m_position - m_frameStart;
    // A zero CRC can also occur inside a frame. With a known total, an invalid next header there
    // is passed over and the bytes go on being summed.
    if (m_crc == 0 && length >= std::max<uint32_t>(m_minFrame, kMinFlacFrame)) {
      const uint64_t samples = m_samples + m_frameSamples;
      if (m_totalSamples != 0 && samples >= m_totalSamples) {
        EndAt(m_position, bytesPerSector);
        return kTypeFlac;
      }
      uint32_t nextSamples = 0;
      const Header next = ReadFrameHeader(view, base, m_position, m_frames + 1, samples, &nextSamples);
      if (next == Header::Valid) {
        ++m_frames;
        m_samples = samples;
        m_frameStart = m_position;
        m_frameSamples = nextSamples;
      } else if (next == Header::NotInMemory && m_position + kMaxFlacHeader <= runEnd) {
        return 0;  // the header comes with the next run
      } else if (m_totalSamples == 0) {
        EndAt(m_position, bytesPerSector);
        return kTypeFlac;
      }
    }
    // A frame grown beyond the maximum frame size, or a stream beyond kMaxAudioSize, rejects the
    // file.
    if (length > m_maxFrame || m_position > kMaxAudioSize) return -1;
    uint8_t byte = 0;
    // Bytes of the current sector are read directly; a position outside it is read through the
    // view.
    if (m_position >= base && m_position - base < bytes.size()) {
      byte = bytes[static_cast<size_t>(m_position - base)];
    } else if (!view.Read(static_cast<int64_t>(m_position) - static_cast<int64_t>(base), 1, &byte)) {
      return 0;
    }
    // The CRC restarts from zero at each frame's first byte.
    m_crc = Crc16Step(m_position == m_frameStart ? 0 : m_crc, byte);
    ++m_position;
  }
  return 0;
}
