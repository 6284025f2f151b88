/*
 * Recognizes the ID3v2 tag an audio stream opens with and measures it from its 10-byte header.
 */
#include "filetypes/Id3Tag.h"

#include <cstring>

bool IsId3v2Header(const uint8_t* h) {
  const bool sizeOk = (h[6] | h[7] | h[8] | h[9]) < 0x80;
  return std::memcmp(h, "ID3", 3) == 0 && h[3] >= 2 && h[3] <= 4 && h[4] != 0xFF && sizeOk;
}

uint32_t Syncsafe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 21 | static_cast<uint32_t>(p[1]) << 14 | static_cast<uint32_t>(p[2]) << 7 | p[3];
}

uint64_t Id3v2TagLength(ByteSpan data) {
  if (!Fits(data, 0, kId3HeaderSize) || !IsId3v2Header(data.data())) return 0;
  // The stored size leaves out the header, and flag 0x10 adds a 10-byte footer: size bytes 00 00
  // 02 01 give 10 + 257, plus 10.
  return kId3HeaderSize + uint64_t{Syncsafe(data.data() + 6)} + ((data[5] & 0x10) ? kId3HeaderSize : 0);
}
