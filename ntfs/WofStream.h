#pragma once
// Files compressed by Windows 10/11 ("compact /exe", the WOF file provider):
// a reparse point names the format, the unnamed stream is sparse, and the
// stream WofCompressedData holds a table of chunk offsets, then the chunks,
// each XPRESS or LZX compressed, or stored where that saved nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ntfs/Attributes.h"

// The compression a WOF reparse point names.
enum class WofFormat : uint32_t { Xpress4K = 0, Lzx = 1, Xpress8K = 2, Xpress16K = 3 };

constexpr uint32_t kReparseTagWof = 0x80000017;
constexpr const char* kWofStreamName = "WofCompressedData";

// The format a reparse point's value names; none when it is not a WOF file
// provider's, with what was found in *error when it is WOF but not one we read.
std::optional<WofFormat> ReadWofReparsePoint(ByteSpan value, DecodeError* error);
// "XPRESS4K", "LZX" ...
const char* WofFormatName(WofFormat format);
// Whether this build can decompress WOF chunks (wimlib is optional).
bool CanDecompressWof();

class CWofDecompressor;

// The file's bytes, read chunk by chunk through the compressed stream.
class CWofStream : public CAttrBase {
 public:
  // unnamed: the header of the sparse unnamed stream, whose size is the
  // file's; compressed: the WofCompressedData stream.
  CWofStream(ByteSpan unnamed, uint64_t size, CAttrBase& compressed, WofFormat format, CFileRecord* owner);
  ~CWofStream() override;

  bool IsDataRunOK() const override { return true; }
  uint64_t GetDataSize(uint64_t* allocatedSize = nullptr) const override;
  bool ReadData(uint64_t offset, uint8_t* buffer, uint32_t length, uint32_t* got) override;
  // The stream that holds the chunks.
  CAttrBase& Compressed() { return m_compressed; }

 private:
  bool LoadChunk(uint64_t chunk);
  // Where a chunk starts and ends in the compressed stream, past the table.
  bool ChunkBounds(uint64_t chunk, uint64_t* start, uint64_t* end);
  bool ReadCompressed(uint64_t offset, uint8_t* buffer, uint64_t length);

  CAttrBase& m_compressed;
  WofFormat m_format;
  uint64_t m_size;
  uint32_t m_chunkSize;
  uint64_t m_chunks;
  uint32_t m_entrySize;
  std::unique_ptr<CWofDecompressor> m_decompressor;
  std::vector<uint8_t> m_chunk;
  std::vector<uint8_t> m_packed;
  uint64_t m_loaded = UINT64_MAX;
};
