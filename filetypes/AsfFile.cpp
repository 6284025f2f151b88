#include "filetypes/AsfFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kObjectHeader = 24;  // GUID, 64-bit size
constexpr uint64_t kMaxAsfSize = 1ull << 40;
// The header object of a file far larger than this is read no further.
constexpr uint64_t kMaxHeaderRead = 1u << 20;

// GUIDs as they lie on disk.
constexpr uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kSimpleIndexObject[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                            0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
constexpr uint8_t kIndexObject[16] = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                      0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
constexpr uint8_t kMediaObjectIndexObject[16] = {0xF8, 0x03, 0xB1, 0xFE, 0xAD, 0x12, 0x64, 0x4C,
                                                 0x84, 0x0F, 0x2A, 0x1D, 0x2F, 0x7A, 0xD4, 0x8C};
constexpr uint8_t kTimecodeIndexObject[16] = {0xD0, 0x3F, 0xB7, 0x3C, 0x4A, 0x0C, 0x03, 0x48,
                                              0x95, 0x3D, 0xED, 0xF7, 0xB6, 0x22, 0x8F, 0x0C};
constexpr uint8_t kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kStreamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kAudioMedia[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr uint8_t kVideoMedia[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
// The file properties' file size, flags and packet sizes, from the object's start.
constexpr size_t kFileSizeAt = 40;
constexpr size_t kFlagsAt = 88;
constexpr size_t kMinPacketAt = 92;
constexpr size_t kMaxPacketAt = 96;
// The data object's packet count, and its size before the first packet.
constexpr size_t kDataPacketsAt = 40;
constexpr size_t kDataHeaderSize = 50;
// A data packet: error correction flags when their top bit is set (the data's
// length in the low bits, its length type, which must be 0, above), then the
// payload parsing information: length type flags (top bit clear) and
// property flags, whose replicated data and stream number length types must
// be 01 (a byte each).
constexpr uint8_t kErrorCorrectionPresent = 0x80;
constexpr uint8_t kErrorCorrectionLengthType = 0x60;
constexpr uint8_t kErrorCorrectionLength = 0x0F;
constexpr uint8_t kPropertyFlagsMask = 0xC3;
constexpr uint8_t kPropertyFlags = 0x41;
constexpr uint32_t kBroadcastFlag = 0x01;
// The stream properties' stream type, from the object's start.
constexpr size_t kStreamTypeAt = 24;

bool Is(const uint8_t* p, const uint8_t* guid) { return std::memcmp(p, guid, 16) == 0; }

bool IsTopLevel(const uint8_t* guid) {
  return Is(guid, kDataObject) || Is(guid, kSimpleIndexObject) || Is(guid, kIndexObject) ||
         Is(guid, kMediaObjectIndexObject) || Is(guid, kTimecodeIndexObject);
}
}  // namespace

std::unique_ptr<CBaseFile> CAsfFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 30) || !Is(data.data(), kHeaderObject)) return nullptr;
  const uint64_t size = LE64(data, 16);
  // The header object holds its object count and two reserved bytes, the second 2.
  if (size < 30 || size > kMaxAsfSize || data[29] != 0x02) return nullptr;
  return std::unique_ptr<CBaseFile>(new CAsfFile(sector, access, 0, kMaxAsfSize));
}

CWalkedFile::Step CAsfFile::ReadHeader(const SectorView& view, int64_t rel, uint64_t size) {
  // A header past this size is not read for its details: the objects after it still end the file.
  if (size > kMaxHeaderRead) return Step::Next;
  if (!view.Holds(rel, size)) return Step::Wait;
  std::vector<uint8_t> header(size);
  view.Read(rel, size, header.data());
  const ByteSpan all(header);
  const uint32_t count = LE32(all, 24);
  size_t at = 30;
  bool video = false, audio = false;
  for (uint32_t i = 0; i < count && Fits(all, at, kObjectHeader); ++i) {
    const uint64_t length = LE64(all, at + 16);
    if (length < kObjectHeader || length > size - at) return Step::Reject;
    const uint8_t* object = header.data() + at;
    if (Is(object, kFileProperties) && Fits(all, at + kFlagsAt, 4)) {
      const bool broadcast = (LE32(all, at + kFlagsAt) & kBroadcastFlag) != 0;
      if (!broadcast) m_fileSize = LE64(all, at + kFileSizeAt);
      if (Fits(all, at + kMaxPacketAt, 4) && LE32(all, at + kMinPacketAt) == LE32(all, at + kMaxPacketAt)) {
        m_packetSize = LE32(all, at + kMinPacketAt);
      }
    }
    if (Is(object, kStreamProperties) && Fits(all, at + kStreamTypeAt, 16)) {
      video = video || Is(object + kStreamTypeAt, kVideoMedia);
      audio = audio || Is(object + kStreamTypeAt, kAudioMedia);
    }
    at += length;
  }
  m_type = video ? kTypeWmv : audio ? kTypeWma : kTypeAsf;
  return Step::Next;
}

CWalkedFile::Step CAsfFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  if (offset == 0) {
    uint8_t h[kObjectHeader];
    if (!view.Read(rel, sizeof h, h)) return Step::Wait;
    const uint64_t size = LE64(ByteSpan(h, sizeof h), 16);
    const Step read = ReadHeader(view, rel, size);
    if (read != Step::Next) return read;
    *next = size;
    return Step::Next;
  }
  if (m_packetsLeft != 0) return StepPacket(view, rel, offset, next);
  // The size the file properties give is the file's, once its data object is there.
  if (m_fileSize != 0 && m_dataSeen) {
    if (m_fileSize < offset) return Step::Reject;
    *next = m_fileSize;
    return Step::End;
  }
  if (offset + kObjectHeader > RunEnd()) return m_dataSeen ? Step::End : Step::Reject;
  uint8_t h[kObjectHeader];
  if (!view.Read(rel, sizeof h, h)) return Step::Wait;
  if (!IsTopLevel(h)) return m_dataSeen ? Step::End : Step::Reject;
  const uint64_t size = LE64(ByteSpan(h, sizeof h), 16);
  if (size < kObjectHeader) return Step::Reject;
  *next = offset + size;
  if (Is(h, kDataObject) && !m_dataSeen) {
    m_dataSeen = true;
    // Packets of one size are walked one by one: a header whose data was
    // overwritten ends where its packets do, not at the size it states.
    uint8_t count[8];
    if (m_packetSize != 0 && size >= kDataHeaderSize && view.Read(rel + kDataPacketsAt, sizeof count, count)) {
      m_packetsLeft = std::min(LE64(ByteSpan(count, sizeof count), 0), (size - kDataHeaderSize) / m_packetSize);
      m_dataEnd = offset + size;
      if (m_packetsLeft != 0) *next = offset + kDataHeaderSize;
    }
  }
  return Step::Next;
}

CWalkedFile::Step CAsfFile::StepPacket(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  uint8_t b[2 + kErrorCorrectionLength + 1];
  if (!view.Read(rel, 1, b)) return Step::Wait;
  size_t flags = 0;
  if (b[0] & kErrorCorrectionPresent) {
    if ((b[0] & kErrorCorrectionLengthType) != 0 || (b[0] & kErrorCorrectionLength) == 0) return Step::Reject;
    flags = 1 + (b[0] & kErrorCorrectionLength);
  }
  if (!view.Read(rel, flags + 2, b)) return Step::Wait;
  if ((b[flags] & kErrorCorrectionPresent) != 0 || (b[flags + 1] & kPropertyFlagsMask) != kPropertyFlags) {
    return Step::Reject;
  }
  ++m_packetsSeen;
  *next = --m_packetsLeft != 0 ? offset + m_packetSize : m_dataEnd;
  return Step::Next;
}
