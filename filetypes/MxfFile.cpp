/*
 * Recognises MXF by a header partition pack at the file's start, then walks its KLV triplets, one
 * for each StepAt call. Each call reads the 16-byte key and the BER length, checks that the key
 * opens with the SMPTE label, and sets *next past the value. A footer partition pack makes an end
 * acceptable, and a random index pack ends the file at once. At bytes that are no key, a bad
 * length or the run's end, the file ends if a footer was seen and is rejected otherwise.
 */
#include "filetypes/MxfFile.h"

#include <cstring>

namespace {
constexpr uint64_t kMaxMxfSize = 1ull << 40;
constexpr size_t kKeySize = 16;
// Every SMPTE key starts so.
constexpr uint8_t kSmpteLabel[4] = {0x06, 0x0E, 0x2B, 0x34};
// A partition pack's key to its 13th byte; the 14th says which partition.
constexpr uint8_t kPartitionPack[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
constexpr uint8_t kHeaderPartition = 0x02;
constexpr uint8_t kFooterPartition = 0x04;
constexpr uint8_t kRandomIndexPack = 0x11;
// A BER length: the byte itself below 0x80, else the count of big-endian bytes after it.
constexpr size_t kMaxLengthBytes = 8;

bool IsPartitionPack(const uint8_t* key, uint8_t kind) {
  return std::memcmp(key, kPartitionPack, sizeof kPartitionPack) == 0 && key[13] == kind;
}
}  // namespace

std::unique_ptr<CBaseFile> CMxfFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, kKeySize + 1) || !IsPartitionPack(data.data(), kHeaderPartition)) return nullptr;
  return std::unique_ptr<CBaseFile>(new CMxfFile(sector, access, 0, kMaxMxfSize));
}

CWalkedFile::Step CMxfFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  const Step ended = m_footerSeen ? Step::End : Step::Reject;
  // The key and the first length byte must lie within the run. A triplet cut there ends or rejects
  // the walk.
  if (offset + kKeySize + 1 > RunEnd()) return ended;
  uint8_t b[kKeySize + 1 + kMaxLengthBytes];
  if (!view.Read(rel, kKeySize + 1, b)) return Step::Wait;
  if (std::memcmp(b, kSmpteLabel, sizeof kSmpteLabel) != 0) return ended;
  // Short form: 0x2A gives a length of 42 in one byte. Long form: 0x83 followed by 01 00 00 gives
  // count 3, length 65536 and lengthBytes 4.
  uint64_t length = b[kKeySize];
  size_t lengthBytes = 1;
  if (length & 0x80) {
    const size_t count = length & 0x7F;
    if (count == 0 || count > kMaxLengthBytes) return ended;
    // Reads again, this time with the length bytes that follow the first.
    if (!view.Read(rel, kKeySize + 1 + count, b)) return Step::Wait;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = length << 8 | b[kKeySize + 1 + i];
    lengthBytes += count;
  }
  // A length beyond the largest file taken marks the bytes as no triplet.
  if (length > kMaxMxfSize) return ended;
  ++m_triplets;
  *next = offset + kKeySize + lengthBytes + length;
  if (IsPartitionPack(b, kFooterPartition)) m_footerSeen = true;
  // *next is already past this triplet, so the file ends just after it.
  if (IsPartitionPack(b, kRandomIndexPack)) {
    m_footerSeen = true;
    return Step::End;
  }
  return Step::Next;
}
