/*
 * Recognises a GZIP member by its header and follows it across sectors, feeding each sector's
 * bytes to one raw zlib inflate stream while carrying the CRC-32 and inflated size along. Only the
 * sector holding the next unfed byte advances it. Once the stream ends, the 8-byte trailer after
 * it is compared, and the file ends just past it.
 */
#include "filetypes/GzipFile.h"

#include <cstring>

namespace {

constexpr uint8_t kGzipHeaderCrc = 0x02;
constexpr uint8_t kGzipExtra = 0x04;
constexpr uint8_t kGzipName = 0x08;
constexpr uint8_t kGzipComment = 0x10;
// Bounds the name and comment scans, so a long run of nonzero bytes cannot make the header
// unbounded.
constexpr size_t kMaxGzipHeader = 64 * 1024;
constexpr uint32_t kInflateChunk = 64 * 1024;

// Where a GZIP member's header ends: past the optional extra field, name,
// comment and header CRC its flags announce; 0 when it does not end in data.
size_t GzipHeaderLength(ByteSpan data) {
  const uint8_t flags = data[3];
  size_t at = 10;
  if (flags & kGzipExtra) {
    if (!Fits(data, at, 2)) return 0;
    // E.g. an extra length of 6 moves at from 10 to 18.
    at += 2 + LE16(data, at);
  }
  for (uint8_t field : {kGzipName, kGzipComment}) {
    if (!(flags & field)) continue;
    while (at < data.size() && at < kMaxGzipHeader && data[at] != 0) ++at;
    if (at >= data.size() || at >= kMaxGzipHeader) return 0;
    ++at;
  }
  if (flags & kGzipHeaderCrc) at += 2;
  return at <= data.size() && at <= kMaxGzipHeader ? at : 0;
}

}  // namespace

std::unique_ptr<CBaseFile> CGzipFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  // 18 bytes is a 10-byte header plus the 8-byte trailer, the least a member can be; method 8 is
  // deflate, and the top three flag bits are reserved.
  if (!Fits(data, 0, 18) || data[0] != 0x1F || data[1] != 0x8B || data[2] != 0x08 || (data[3] & 0xE0) != 0) {
    return nullptr;
  }
  const size_t header = GzipHeaderLength(data);
  if (header == 0) return nullptr;
  std::unique_ptr<CGzipFile> file(new CGzipFile(sector, access, static_cast<uint32_t>(header)));
  // When zlib could not be set up, no file is returned, and the destructor skips inflateEnd
  // because m_ready is false.
  if (!file->m_ready) return nullptr;
  return file;
}

CGzipFile::CGzipFile(uint64_t sector, CVolumeAccess* access, uint32_t headerLength)
    : CBaseFile(sector, access), m_consumed(headerLength) {
  // Raw inflate, since the header is skipped by hand and the trailer is checked here, not by zlib.
  m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
}

CGzipFile::~CGzipFile() {
  if (m_ready) inflateEnd(&m_stream);
}

int32_t CGzipFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  if (m_inflated) return CheckTrailer(view, base, bytesPerSector);
  const ByteSpan bytes = view.Sector(bytesPerSector);
  // A sector before or past the next unfed byte returns 0 and leaves zlib's state untouched.
  if (m_consumed < base || m_consumed - base >= bytes.size()) return 0;
  const size_t skip = static_cast<size_t>(m_consumed - base);
  m_stream.next_in = const_cast<Bytef*>(bytes.data() + skip);
  m_stream.avail_in = static_cast<uInt>(bytes.size() - skip);
  std::vector<uint8_t>& out = m_inflatedChunk;
  out.resize(kInflateChunk);
  while (m_stream.avail_in > 0) {
    m_stream.next_out = out.data();
    m_stream.avail_out = kInflateChunk;
    const int result = inflate(&m_stream, Z_NO_FLUSH);
    const uInt produced = kInflateChunk - m_stream.avail_out;
    m_crc = static_cast<uint32_t>(crc32(m_crc, out.data(), produced));
    m_size += produced;
    if (result == Z_STREAM_END) {
      m_inflated = true;
      break;
    }
    // Any other zlib error means these bytes do not continue the stream, so the file is rejected.
    if (result != Z_OK && result != Z_BUF_ERROR) return -1;
    // With no output made, zlib needs more input than this sector holds, so the next sector
    // continues the stream.
    if (result == Z_BUF_ERROR && produced == 0) break;
  }
  // Bytes after the stream's end stay in avail_in, so m_consumed then points at the trailer; e.g.
  // base 4096, a 512-byte sector and 100 left over give 4508.
  m_consumed = base + bytes.size() - m_stream.avail_in;
  return m_inflated ? CheckTrailer(view, base, bytesPerSector) : 0;
}

// The member's CRC-32 and size modulo 2^32 follow the deflate stream.
int32_t CGzipFile::CheckTrailer(const SectorView& view, uint64_t base, uint32_t bytesPerSector) {
  uint8_t trailer[8];
  // The trailer may run into the next sector; if it cannot be read yet, this returns 0, and
  // because m_inflated is set, the next call retries it.
  if (!view.Read(static_cast<int64_t>(m_consumed) - static_cast<int64_t>(base), 8, trailer)) return 0;
  const ByteSpan t(trailer, 8);
  // The size field holds the size modulo 2^32; e.g. a 5 GiB member stores 1 GiB.
  if (LE32(t, 0) != m_crc || LE32(t, 4) != static_cast<uint32_t>(m_size)) return -1;
  EndAt(m_consumed + 8, bytesPerSector);
  return kTypeGzip;
}
