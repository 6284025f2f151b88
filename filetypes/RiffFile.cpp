#include "filetypes/RiffFile.h"

#include <cstring>

// RIFF: a form of the size its header gives; AVI's OpenDML parts follow as
// RIFF forms of type AVIX.
std::unique_ptr<CBaseFile> CRiffFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 24) || !Is(data.data(), "RIFF") || LE32(data, 4) < 16) return nullptr;
  const uint8_t* form = data.data() + 8;
  if (Is(form, "WEBP") && (Is(form + 4, "VP8 ") || Is(form + 4, "VP8L") || Is(form + 4, "VP8X"))) {
    return std::unique_ptr<CBaseFile>(new CRiffFile(sector, access, kTypeWebp, kMaxPictureSize));
  }
  // Recorders put a broadcast extension or padding before the format chunk.
  const bool waveChunk = Is(form + 4, "fmt ") || Is(form + 4, "bext") || Is(form + 4, "JUNK") || Is(form + 4, "LIST");
  if (Is(form, "WAVE") && waveChunk) {
    return std::unique_ptr<CBaseFile>(new CRiffFile(sector, access, kTypeWav, kMaxPictureSize));
  }
  if (Is(form, "AVI ") && Is(form + 4, "LIST") && Is(form + 12, "hdrl")) {
    return std::unique_ptr<CBaseFile>(new CRiffFile(sector, access, kTypeAvi, 1ull << 40));
  }
  return nullptr;
}

CWalkedFile::Step CRiffFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  uint8_t header[12];
  const bool read = view.Read(rel, sizeof header, header);
  if (offset == 0) {
    if (!read) return Step::Wait;
    const uint64_t size = LE32(ByteSpan(header, 12), 4);
    m_formEnd = 8 + size + (size & 1);
    *next = 12;
    return Step::Next;
  }
  if (offset < m_formEnd) {
    // A chunk of the form: its id, and a size within the form.
    if (!view.Read(rel, 8, header)) return Step::Wait;
    // Printable, though some writers end an id with NULs ("XMP\0").
    for (int i = 0; i < 4; ++i) {
      const bool printable = header[i] >= 0x20 && header[i] <= 0x7E;
      if (!printable && (i == 0 || header[i] != 0)) return Step::Reject;
    }
    const uint64_t unpadded = offset + 8 + LE32(ByteSpan(header, 8), 4);
    if (unpadded > m_formEnd) return Step::Reject;
    // Chunks are padded to an even length; a form may end without the last pad byte.
    *next = std::min(unpadded + (unpadded & 1), m_formEnd);
    return Step::Next;
  }
  // What follows the form is another file's, unless it is an AVI's next part;
  // bytes past the run cannot tell, and the file ends where it was known to.
  if (m_type == kTypeAvi && read && Is(header, "RIFF") && Is(header + 8, "AVIX")) {
    const uint64_t size = LE32(ByteSpan(header, 12), 4);
    m_formEnd = offset + 8 + size + (size & 1);
    *next = offset + 12;
    return Step::Next;
  }
  *next = offset;
  return Step::End;
}
