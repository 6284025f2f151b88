#pragma once
// The operating system's own picture decoders, where it has them (Windows'
// imaging component): what a build without a decoding library of its own
// for a format checks pictures with. Decoding is from memory only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

struct SystemDecode {
  bool decoded = false;
  std::string error;  // why not, when it was not
  uint32_t width = 0, height = 0;
};

// Whether this system has picture decoders to ask.
bool HasSystemPictureCodecs();
// Every pixel of the picture's first frame decoded, as a check that its data holds together.
SystemDecode DecodeWithSystemCodecs(ByteSpan picture);

// A picture to show: 32-bit BGRA rows, top down, upright as its EXIF
// orientation says, transparency laid over white.
struct SystemPicture {
  std::vector<uint8_t> pixels;  // empty when it could not be decoded
  uint32_t width = 0, height = 0;
};
SystemPicture DecodePictureToShow(ByteSpan picture, uint64_t maxPixels);
