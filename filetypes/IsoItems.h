#pragma once
// Where an ISO base media file keeps its coded data, read from its boxes so
// that each piece can be checked where it starts as its sectors arrive: a
// HEIF picture's items (HEIC, AVIF), from its top-level meta box (iloc and
// iinf), and a movie's video chunks, from its moov box (stco or co64 of
// each video track coded as AVC or HEVC).

#include <cstdint>
#include <vector>

#include "platform/ByteOrder.h"

// NAL units behind 4-byte lengths (AVC, HEVC), AV1 OBUs, or a JPEG.
enum class ItemCoding : uint8_t { NalUnits, Av1, Jpeg, Other };

struct ItemExtent {
  uint64_t offset;  // in the file
  uint64_t length;  // 0: not known (to the end of the file, or a chunk)
  ItemCoding coding;
  bool hevc = false;  // NAL units of HEVC's two-byte header, else AVC's one
};

// The extents of the items stored in the file itself, by offset; empty when
// the meta box (the whole box, its header included) names none or does not
// decode.
std::vector<ItemExtent> ReadItemExtents(ByteSpan meta);
// The first byte of every chunk of the movie's AVC and HEVC video tracks, by
// offset; empty when the moov box (the whole box) has none or does not decode.
std::vector<ItemExtent> ReadVideoChunks(ByteSpan moov);

// The boxes of a movie box (the whole box) tile each container exactly,
// down through the tracks' sample tables: one put together from another
// file's bytes does not.
bool BoxesNest(ByteSpan box, int depth = 0);

// Where each frame of the movie's AAC audio tracks starts, by offset; empty
// when the moov box (the whole box) has none or does not decode.
std::vector<uint64_t> ReadAudioFrames(ByteSpan moov);
// An AAC frame's first byte as encoders write it: a channel element of the
// first instance, or fill. A weak test, for telling bytes of the audio apart
// from other bytes over many frames.
bool IsAacFrameStart(uint8_t first);

// Follows the coded units of extents one after another: each unit's header
// is checked where it starts and leads to the next, to the extent's end.
class CUnitWalk {
 public:
  explicit CUnitWalk(std::vector<ItemExtent> extents);
  bool Empty() const { return m_extents.empty(); }
  // The bytes the next check reads start here, this many; none when done.
  bool Next(uint64_t* offset, size_t* need) const;
  // Checks the unit whose first bytes these are and steps past it; false
  // when they begin no unit of the extent's coding.
  bool Check(ByteSpan bytes);
  // Steps past a unit whose bytes are no longer in memory: the rest of its
  // extent is taken on trust.
  void Skip();

 private:
  std::vector<ItemExtent> m_extents;  // by offset
  size_t m_index = 0;
  uint64_t m_at = 0;  // the next unit's start in the current extent
};
