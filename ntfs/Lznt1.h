#pragma once
// LZNT1, the compression of NTFS compressed streams: a compression unit's
// clusters hold chunks of at most 4 KiB of output each, a two-byte header
// before each, stored as they are or as flag bytes and literal or copy tokens.

#include <cstdint>
#include <span>

#include "platform/ByteOrder.h"
#include "volume/DecodeError.h"

// Decompresses the chunks in input into output, which the unit fills: a
// chunk that gives less than 4 KiB, and the unit past the last chunk, read
// as zeros; once the unit is full, what follows is padding. False, with
// where and what in *error, when a chunk is damaged: a header or token past
// the input, a copy reaching before the chunk's start or past its 4 KiB.
bool DecompressLznt1(ByteSpan input, std::span<uint8_t> output, DecodeError* error);

constexpr uint32_t kLznt1ChunkSize = 4096;
