#include "filetypes/PngFile.h"

#include <zlib.h>

#include <cstring>

namespace {
// A PNG chunk's CRC is checked when the chunk is in memory; larger chunks are
// followed by their length alone.
constexpr uint32_t kMaxCheckedChunk = 16u << 20;

bool IsLetters(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const bool letter = (p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z');
    if (!letter) return false;
  }
  return true;
}
}  // namespace

// PNG: the signature, then chunks of length, type, data and CRC, to IEND.
std::unique_ptr<CBaseFile> CPngFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 16) || !Is(data.data(), "\x89PNG\r\n\x1a\n") || !Is(data.data() + 12, "IHDR")) return nullptr;
  if (BE32(data.data() + 8) != 13) return nullptr;
  return std::unique_ptr<CBaseFile>(new CPngFile(sector, access, 8, kMaxPictureSize));
}

CWalkedFile::Step CPngFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  uint8_t header[8];
  if (!view.Read(rel, sizeof header, header)) return Step::Wait;
  const uint32_t length = BE32(header);
  if (length > 0x7FFFFFFF || !IsLetters(header + 4, 4)) return Step::Reject;
  if (Is(header + 4, "IEND")) {
    // The end chunk holds no data: a length there is damage, not more file.
    *next = offset + 12;
    // Some writers end a file twice: a second end chunk, whole, at once after
    // the first is the file's own.
    static constexpr uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    uint8_t again[sizeof kEnd];
    if (view.Read(rel + 12, sizeof again, again) && std::memcmp(again, kEnd, sizeof kEnd) == 0) *next += sizeof kEnd;
    return Step::End;
  }
  const ByteSpan chunk = view.From(rel + 4);  // type, data and CRC, where the run holds them
  if (length <= kMaxCheckedChunk && chunk.size() >= length + 8u) {
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk.data(), length + 4u);
    // A chunk damaged in place still leads to the next one: the file goes on
    // (its check will say it is damaged). Where no chunk follows, its bytes
    // are not all its own: it was cut there.
    uint8_t after[8];
    const bool followed = view.Read(rel + 12 + length, sizeof after, after) && BE32(after) <= 0x7FFFFFFF &&
                          IsLetters(after + 4, 4);
    if (crc != BE32(chunk.data() + length + 4) && !followed) return Step::Reject;
  }
  *next = offset + 12 + length;
  return Step::Next;
}
