#include "filetypes/GifFile.h"

#include <cstring>

// GIF: the header and screen descriptor with its colour table, then
// extensions and images, each followed by data sub-blocks, to the trailer.
std::unique_ptr<CBaseFile> CGifFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 13) || !(Is(data.data(), "GIF87a") || Is(data.data(), "GIF89a"))) return nullptr;
  if (LE16(data, 6) == 0 || LE16(data, 8) == 0) return nullptr;
  const uint8_t flags = data[10];
  const uint64_t table = (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
  return std::unique_ptr<CBaseFile>(new CGifFile(sector, access, 13 + table, kMaxPictureSize));
}

CWalkedFile::Step CGifFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  uint8_t b[10];
  if (m_inSubBlocks) {
    if (!view.Read(rel, 1, b)) return Step::Wait;
    if (b[0] == 0) m_inSubBlocks = false;
    *next = offset + 1 + b[0];
    return Step::Next;
  }
  if (!view.Read(rel, 1, b)) return Step::Wait;
  switch (b[0]) {
    case 0x21:  // extension: label, then sub-blocks
      if (!view.Read(rel, 2, b)) return Step::Wait;
      m_inSubBlocks = true;
      *next = offset + 2;
      return Step::Next;
    case 0x2C: {  // image descriptor, local colour table, LZW code size, sub-blocks
      if (!view.Read(rel, 10, b)) return Step::Wait;
      const uint64_t table = (b[9] & 0x80) ? 3u << ((b[9] & 7) + 1) : 0;
      m_inSubBlocks = true;
      ++m_images;
      *next = offset + 10 + table + 1;
      return Step::Next;
    }
    case 0x3B:  // trailer
      *next = offset + 1;
      return Step::End;
    default:
      return Step::Reject;
  }
}
