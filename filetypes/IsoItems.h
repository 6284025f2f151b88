#pragma once
// The items a HEIF picture (HEIC, AVIF) keeps in its media data, read from
// its top-level meta box: where each lies (iloc) and what it is (iinf), so
// that each can be checked where it starts as its sectors arrive.

#include <cstdint>
#include <vector>

#include "platform/ByteOrder.h"

enum class ItemCoding : uint8_t { Hevc, Av1, Jpeg, Other };

struct ItemExtent {
  uint64_t offset;  // in the file
  uint64_t length;  // 0: to the end of the file
  ItemCoding coding;
};

// The extents of the items stored in the file itself, by offset; empty when
// the meta box (the whole box, its header included) names none or does not
// decode.
std::vector<ItemExtent> ReadItemExtents(ByteSpan meta);
// True when the first bytes of an item's extent begin data of its coding:
// an HEVC NAL unit behind its 4-byte length, an AV1 OBU header, a JPEG's SOI.
bool StartsAsItem(ByteSpan bytes, const ItemExtent& extent);
// How many bytes StartsAsItem reads.
constexpr size_t kItemStartBytes = 6;
