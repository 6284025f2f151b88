/*
 * Reads files that Windows compressed through WOF. ReadWofReparsePoint checks the reparse value
 * field by field and yields the format. CWofStream then serves the file's bytes from the
 * WofCompressedData stream, one chunk at a time. ChunkBounds finds a chunk through the offset
 * table at the stream's start. LoadChunk reads the chunk and, unless it is stored raw,
 * decompresses it with wimlib into m_chunk. That buffer is kept, so further reads in the same
 * chunk reuse it. A read that fails leaves its reason in m_readError.
 */
#include "ntfs/WofStream.h"

#include <algorithm>
#include <cstring>

#ifdef MAROVI_HAVE_WIMLIB
#include <wimlib.h>
#endif

namespace {
// Reparse point value offsets: the reparse header, then WOF_EXTERNAL_INFO,
// then the file provider's information.
constexpr size_t kReparseTag = 0x00;
constexpr size_t kWofVersion = 0x08;
constexpr size_t kWofProvider = 0x0C;
constexpr size_t kFileProviderVersion = 0x10;
constexpr size_t kFileProviderFormat = 0x14;
constexpr size_t kWofReparseSize = 0x18;
constexpr uint32_t kWofProviderFile = 2;

// The fallback return covers values outside the enum, which a cast from a raw format could
// produce.
uint32_t ChunkSizeOf(WofFormat format) {
  switch (format) {
    case WofFormat::Xpress4K: return 4096;
    case WofFormat::Xpress8K: return 8192;
    case WofFormat::Xpress16K: return 16384;
    case WofFormat::Lzx: return 32768;
  }
  return 4096;
}
}  // namespace

std::optional<WofFormat> ReadWofReparsePoint(ByteSpan value, DecodeError* error) {
  // A value that is not WOF returns none without touching *error, which is how it differs from a
  // WOF value that is rejected.
  if (value.size() < 4 || LE32(value, kReparseTag) != kReparseTagWof) return std::nullopt;
  const std::string structure = "WOF reparse point";
  if (value.size() < kWofReparseSize) {
    *error = {structure, 0x04, "length", HexValue(value.size()), "at least " + HexValue(kWofReparseSize)};
    return std::nullopt;
  }
  if (LE32(value, kWofVersion) != 1) {
    *error = {structure, kWofVersion, "WOF version", HexValue(LE32(value, kWofVersion)), "0x1"};
    return std::nullopt;
  }
  // Provider 1 is WIMBoot: the bytes lie in a WIM file elsewhere on the disk.
  if (LE32(value, kWofProvider) != kWofProviderFile) {
    *error = {structure, kWofProvider, "provider", HexValue(LE32(value, kWofProvider)), "0x2 (the file provider)"};
    return std::nullopt;
  }
  if (LE32(value, kFileProviderVersion) != 1) {
    *error = {structure, kFileProviderVersion, "file provider version", HexValue(LE32(value, kFileProviderVersion)),
              "0x1"};
    return std::nullopt;
  }
  const uint32_t format = LE32(value, kFileProviderFormat);
  if (format > 3) {
    *error = {structure, kFileProviderFormat, "format", HexValue(format), "0 to 3 (XPRESS4K, LZX, XPRESS8K, XPRESS16K)"};
    return std::nullopt;
  }
  // Values 0 to 3 are the enum's own values, so the cast maps them directly.
  return static_cast<WofFormat>(format);
}

const char* WofFormatName(WofFormat format) {
  switch (format) {
    case WofFormat::Xpress4K: return "XPRESS4K";
    case WofFormat::Xpress8K: return "XPRESS8K";
    case WofFormat::Xpress16K: return "XPRESS16K";
    case WofFormat::Lzx: return "LZX";
  }
  return "?";
}

// wimlib's decompressor for one format and chunk size.
class CWofDecompressor {
 public:
#ifdef MAROVI_HAVE_WIMLIB
  // The three XPRESS formats share one decompressor type and differ only in chunk size. If
  // creation fails, the pointer stays null and every Decompress returns false.
  CWofDecompressor(WofFormat format, uint32_t chunkSize) {
    const wimlib_compression_type type =
        format == WofFormat::Lzx ? WIMLIB_COMPRESSION_TYPE_LZX : WIMLIB_COMPRESSION_TYPE_XPRESS;
    if (wimlib_create_decompressor(type, chunkSize, &m_decompressor) != 0) m_decompressor = nullptr;
  }
  ~CWofDecompressor() { wimlib_free_decompressor(m_decompressor); }
  bool Decompress(ByteSpan in, std::span<uint8_t> out) {
    return m_decompressor != nullptr && wimlib_decompress(in.data(), in.size(), out.data(), out.size(), m_decompressor) == 0;
  }

 private:
  wimlib_decompressor* m_decompressor = nullptr;
#else
  CWofDecompressor(WofFormat, uint32_t) {}
  bool Decompress(ByteSpan, std::span<uint8_t>) { return false; }
#endif
};

bool CanDecompressWof() {
#ifdef MAROVI_HAVE_WIMLIB
  return true;
#else
  return false;
#endif
}

// The chunk count rounds up: a 10000-byte file in 4096-byte chunks has 2 full chunks plus 1
// partial chunk.
CWofStream::CWofStream(ByteSpan unnamed, uint64_t size, CAttrBase& compressed, WofFormat format, CFileRecord* owner)
    : CAttrBase(unnamed, owner),
      m_compressed(compressed),
      m_format(format),
      m_size(size),
      m_chunkSize(ChunkSizeOf(format)),
      m_chunks(size / m_chunkSize + (size % m_chunkSize != 0)),
      // Offsets of 4 bytes up to 4 GiB of file, as Windows writes them.
      m_entrySize(size <= UINT32_MAX ? 4 : 8),
      m_decompressor(std::make_unique<CWofDecompressor>(format, m_chunkSize)) {}

CWofStream::~CWofStream() = default;

uint64_t CWofStream::GetDataSize(uint64_t* allocatedSize) const {
  if (allocatedSize) *allocatedSize = m_compressed.GetDataSize();
  return m_size;
}

bool CWofStream::ReadCompressed(uint64_t offset, uint8_t* buffer, uint64_t length) {
  uint64_t done = 0;
  while (done < length) {
    // The reads go in pieces of at most 1 MiB because ReadData takes a 32-bit length. Any short
    // piece fails the whole read.
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(length - done, 1u << 20));
    uint32_t got = 0;
    if (!m_compressed.ReadData(offset + done, buffer + done, want, &got) || got != want) return false;
    done += want;
  }
  return true;
}

bool CWofStream::ChunkBounds(uint64_t chunk, uint64_t* start, uint64_t* end) {
  // The table has one entry for each chunk except the first, since chunk 0 starts right after the
  // table. With 3 chunks and 4-byte entries, the table is 8 bytes.
  const uint64_t table = (m_chunks - 1) * m_entrySize;
  const uint64_t stored = m_compressed.GetDataSize();
  if (table > stored) {
    m_readError = {"WofCompressedData", 0, "chunk table", HexValue(table) + " bytes",
                   "within the stream's " + HexValue(stored) + " bytes"};
    return false;
  }
  const auto entry = [&](uint64_t index, uint64_t* value) {
    uint8_t bytes[8] = {};
    if (!ReadCompressed(index * m_entrySize, bytes, m_entrySize)) return false;
    *value = m_entrySize == 4 ? LE32(ByteSpan(bytes, 4), 0) : LE64(ByteSpan(bytes, 8), 0);
    return true;
  };
  // Entries are offsets past the table. Entry k-1 gives chunk k's start, and entry k its end. For
  // the last chunk, the end is the stream's end. With 5000 bytes stored and an 8-byte table, a
  // last chunk whose entry reads 2900 spans bytes 2908 to 5000.
  uint64_t from = 0, to = stored - table;
  if ((chunk > 0 && !entry(chunk - 1, &from)) || (chunk + 1 < m_chunks && !entry(chunk, &to))) return false;
  if (from > to || to > stored - table || to - from > m_chunkSize) {
    m_readError = {"WofCompressedData chunk " + std::to_string(chunk), chunk * m_entrySize, "offsets",
                   HexValue(from) + " to " + HexValue(to),
                   "a chunk of at most " + HexValue(m_chunkSize) + " bytes within " + HexValue(stored - table)};
    return false;
  }
  *start = table + from;
  *end = table + to;
  return true;
}

bool CWofStream::LoadChunk(uint64_t chunk) {
  if (chunk == m_loaded) return true;
  // Nothing counts as loaded until the new chunk is complete, so a failure never leaves m_chunk
  // half-overwritten while still marked valid.
  m_loaded = UINT64_MAX;
  // Only the last chunk can be short: a 10000-byte file's chunk 2 expects 10000 - 8192 = 1808
  // bytes.
  const uint64_t expected = std::min<uint64_t>(m_chunkSize, m_size - chunk * m_chunkSize);
  uint64_t start = 0, end = 0;
  if (!ChunkBounds(chunk, &start, &end)) return false;
  m_chunk.resize(expected);
  // A chunk that would not compress is stored as it is.
  if (end - start == expected) {
    if (!ReadCompressed(start, m_chunk.data(), expected)) return false;
  } else {
    m_packed.resize(end - start);
    if (!ReadCompressed(start, m_packed.data(), m_packed.size())) return false;
    if (!m_decompressor->Decompress(ByteSpan(m_packed), m_chunk)) {
      m_readError = {std::string("WofCompressedData chunk ") + std::to_string(chunk) + " at byte " +
                         std::to_string(chunk * m_chunkSize),
                     start, WofFormatName(m_format), HexValue(end - start) + " bytes",
                     "that decompress to " + HexValue(expected)};
      return false;
    }
  }
  m_loaded = chunk;
  return true;
}

bool CWofStream::ReadData(uint64_t offset, uint8_t* buffer, uint32_t length, uint32_t* got) {
  *got = 0;
  // The error is cleared on each call, so it describes only this read.
  m_readError = {};
  if (length == 0) return true;
  // An offset equal to the size passes this check. It is then clamped to length 0 and returns true
  // with *got 0.
  if (offset > m_size) return false;
  length = static_cast<uint32_t>(std::min<uint64_t>(length, m_size - offset));
  uint32_t done = 0;
  while (done < length) {
    const uint64_t at = offset + done;
    if (!LoadChunk(at / m_chunkSize)) return false;
    const uint64_t within = at % m_chunkSize;
    // A copy stops at the chunk's end, and the next pass loads the following chunk.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length - done, m_chunk.size() - within));
    std::memcpy(buffer + done, m_chunk.data() + within, n);
    done += n;
    *got = done;
  }
  return true;
}
