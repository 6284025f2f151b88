#pragma once
// ID3v2 tags: before MP3 audio, and where taggers put them, before FLAC and
// ADTS streams too.

#include <cstdint>

#include "platform/ByteOrder.h"

inline constexpr uint32_t kId3HeaderSize = 10;
// Versions 2.2 to 2.4, with a size whose bytes keep their top bit clear.
bool IsId3v2Header(const uint8_t* h);
// A size stored seven bits to a byte.
uint32_t Syncsafe(const uint8_t* p);
// The length of the ID3v2 tag (footer included) the data opens with; 0 when
// it opens with none.
uint64_t Id3v2TagLength(ByteSpan data);
