#pragma once
// A video's first picture with what it is (its length, size and coding), and
// a HEIF picture (HEIC, AVIF), decoded in memory for the preview, through
// FFmpeg's libraries and libheif where the build has them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

// Pixels as 8-bit RGB, row after row.
struct DecodedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
};

struct MediaPreview {
  std::optional<DecodedPicture> picture;
  // What it is, for the user: "时长 0:06  640×360  h264"; empty when not known.
  std::string about;
  // Why there is no picture, as a reason; empty when there is one.
  std::string why;
};

MediaPreview PreviewVideo(ByteSpan content);
MediaPreview PreviewHeif(ByteSpan content);
// Whether this build decodes videos.
bool DecodesVideo();
// Whether this build decodes HEIF pictures itself; without it the desktop
// program's own decoder is asked (Windows' WIC).
bool DecodesHeif();
