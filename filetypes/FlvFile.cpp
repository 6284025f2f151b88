#include "filetypes/FlvFile.h"

#include <cstring>

namespace {
constexpr uint64_t kTagHeader = 11;    // type, data size, timestamp, its extension, stream id
constexpr uint64_t kBackPointer = 4;   // the size of the tag before
constexpr uint64_t kMaxFlvSize = 1ull << 40;

// Audio, video and script data; the filter bit of encrypted streams allowed.
bool IsTagType(uint8_t type) {
  const uint8_t kind = type & 0x1F;
  return (type & 0xC0) == 0 && (kind == 8 || kind == 9 || kind == 18);
}

uint32_t BE24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]; }
}  // namespace

std::unique_ptr<CBaseFile> CFlvFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  // "FLV", version 1, flags with only the audio and video bits, a header of at least 9 bytes.
  if (!Fits(data, 0, 13) || std::memcmp(data.data(), "FLV\x01", 4) != 0 || (data[4] & 0xFA) != 0) return nullptr;
  const uint32_t headerSize = BE32(data.data() + 5);
  if (headerSize < 9 || headerSize > 1024) return nullptr;
  // The first back-pointer, before any tag, is zero.
  if (Fits(data, headerSize, 4) && BE32(data.data() + headerSize) != 0) return nullptr;
  return std::unique_ptr<CBaseFile>(new CFlvFile(sector, access, uint64_t{headerSize} + kBackPointer, kMaxFlvSize));
}

CWalkedFile::Step CFlvFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  // A tag whose header lies past the free space ends the file where its last tag did.
  if (offset + kTagHeader > RunEnd()) return m_tags > 0 ? Step::End : Step::Reject;
  uint8_t tag[kTagHeader];
  if (!view.Read(rel, sizeof tag, tag)) return Step::Wait;
  const uint32_t dataSize = BE24(tag + 1);
  if (!IsTagType(tag[0]) || BE24(tag + 8) != 0) return m_tags > 0 ? Step::End : Step::Reject;
  const uint64_t after = offset + kTagHeader + dataSize;
  // The tag is the file's only when the size after it says so.
  if (after + kBackPointer > RunEnd()) return m_tags > 0 ? Step::End : Step::Reject;
  uint8_t back[kBackPointer];
  if (!view.Read(rel + static_cast<int64_t>(kTagHeader + dataSize), sizeof back, back)) return Step::Wait;
  if (BE32(back) != kTagHeader + dataSize) return m_tags > 0 ? Step::End : Step::Reject;
  ++m_tags;
  *next = after + kBackPointer;
  return Step::Next;
}
