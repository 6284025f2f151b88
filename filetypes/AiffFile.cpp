/*
 * Recognizes an AIFF or AIFF-C form from its first 20 bytes, then walks its chunks from byte 12
 * until one ends exactly at the form's end. TryCreate sets that end from the form's size; StepAt
 * notes each COMM chunk along the way.
 */
#include "filetypes/AiffFile.h"

#include <cstring>

namespace {
constexpr uint64_t kFormHeader = 12;  // "FORM", size, form type
constexpr uint64_t kChunkHeader = 8;  // id, size

bool IsChunkId(const uint8_t* id) {
  for (int i = 0; i < 4; ++i) {
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  }
  return true;
}
}  // namespace

std::unique_ptr<CBaseFile> CAiffFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, kFormHeader + kChunkHeader) || std::memcmp(data.data(), "FORM", 4) != 0) return nullptr;
  const uint8_t* type = data.data() + 8;
  if (std::memcmp(type, "AIFF", 4) != 0 && std::memcmp(type, "AIFC", 4) != 0) return nullptr;
  const uint32_t size = BE32(data.data() + 4);
  if (size < 4 + kChunkHeader || !IsChunkId(data.data() + kFormHeader)) return nullptr;
  // The form's size counts from byte 8, and an odd size gets a pad byte: size 4097 gives an end at
  // 4106.
  const uint64_t formEnd = 8 + uint64_t{size} + (size & 1);
  return std::unique_ptr<CBaseFile>(new CAiffFile(sector, access, formEnd));
}

CAiffFile::CAiffFile(uint64_t sector, CVolumeAccess* access, uint64_t formEnd)
    : CWalkedFile(sector, access, kFormHeader, formEnd), m_formEnd(formEnd) {}

CWalkedFile::Step CAiffFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  if (offset == m_formEnd) {
    *next = m_formEnd;
    return Step::End;
  }
  uint8_t header[kChunkHeader];
  // A header that would cross the form's end means the chunks do not add up to the form's size.
  if (offset + kChunkHeader > m_formEnd) return Step::Reject;
  if (!view.Read(rel, sizeof header, header)) return Step::Wait;
  if (!IsChunkId(header)) return Step::Reject;
  if (std::memcmp(header, "COMM", 4) == 0) m_common = true;
  const uint32_t size = BE32(header + 4);
  // Chunks are padded to an even length.
  const uint64_t after = offset + kChunkHeader + size + (size & 1);
  // A chunk ending exactly at the form's end leads to the End step on the next call.
  if (after > m_formEnd) return Step::Reject;
  *next = after;
  return Step::Next;
}
