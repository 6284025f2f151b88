#include "ntfs/Lznt1.h"

#include <algorithm>
#include <cstring>

namespace {

// Chunk header: the stored length less 3 in its low 12 bits, a signature of
// 3 in the next three, and whether the chunk is compressed in the top bit.
constexpr uint16_t kLengthMask = 0x0FFF;
constexpr uint16_t kCompressedFlag = 0x8000;
constexpr uint32_t kHeaderSize = 2;
constexpr uint32_t kMinMatch = 3;

DecodeError Fault(uint64_t offset, const char* field, uint64_t found, const std::string& expected) {
  return {"LZNT1 chunk", offset, field, HexValue(found), expected};
}

// A copy token's split between offset and length moves with how much of the
// chunk has been written: the offset takes as few bits as can reach its start.
void SplitToken(uint16_t token, uint32_t written, uint32_t* back, uint32_t* length) {
  uint32_t lengthBits = 12;
  for (uint32_t n = written - 1; n >= 0x10; n >>= 1) --lengthBits;
  *length = (token & ((1u << lengthBits) - 1)) + kMinMatch;
  *back = (static_cast<uint32_t>(token) >> lengthBits) + 1;
}

// One compressed chunk's data into out; *written how much it gave.
bool DecompressChunk(ByteSpan data, uint64_t at, std::span<uint8_t> out, uint32_t* written, DecodeError* error) {
  uint32_t pos = 0;
  size_t in = 0;
  while (in < data.size()) {
    const uint8_t flags = data[in++];
    for (int bit = 0; bit < 8 && in < data.size(); ++bit) {
      if (pos >= out.size()) {
        *error = Fault(at + in, "output", pos, "at most " + std::to_string(out.size()) + " bytes");
        return false;
      }
      if ((flags & (1u << bit)) == 0) {
        out[pos++] = data[in++];
        continue;
      }
      if (in + 2 > data.size()) {
        *error = Fault(at + in, "copy token", data.size() - in, "2 bytes within the chunk");
        return false;
      }
      if (pos == 0) {
        *error = Fault(at + in, "copy token", LE16(data, in), "a literal first");
        return false;
      }
      uint32_t back = 0, length = 0;
      SplitToken(LE16(data, in), pos, &back, &length);
      if (back > pos) {
        *error = Fault(at + in, "copy offset", back, "at most the " + std::to_string(pos) + " bytes written");
        return false;
      }
      if (length > out.size() - pos) {
        *error = Fault(at + in, "copy length", length, "at most " + std::to_string(out.size() - pos));
        return false;
      }
      // Byte by byte: a copy may overlap what it writes.
      for (uint32_t i = 0; i < length; ++i, ++pos) out[pos] = out[pos - back];
      in += 2;
    }
  }
  *written = pos;
  return true;
}

}  // namespace

bool DecompressLznt1(ByteSpan input, std::span<uint8_t> output, DecodeError* error) {
  std::fill(output.begin(), output.end(), 0);
  size_t in = 0;
  size_t out = 0;
  while (in + kHeaderSize <= input.size() && out < output.size()) {
    const uint16_t header = LE16(input, in);
    if (header == 0) return true;  // the end of the unit's chunks
    const uint32_t stored = (header & kLengthMask) + 1;
    if (stored > input.size() - in - kHeaderSize) {
      *error = Fault(in, "length", stored, "at most the " + std::to_string(input.size() - in - kHeaderSize) + " bytes left");
      return false;
    }
    const ByteSpan data = input.subspan(in + kHeaderSize, stored);
    const std::span<uint8_t> room = output.subspan(out, std::min<size_t>(kLznt1ChunkSize, output.size() - out));
    if (header & kCompressedFlag) {
      uint32_t written = 0;
      if (!DecompressChunk(data, in + kHeaderSize, room, &written, error)) return false;
    } else {
      if (stored > room.size()) {
        *error = Fault(in, "stored length", stored, "at most " + std::to_string(room.size()));
        return false;
      }
      std::memcpy(room.data(), data.data(), stored);
    }
    // A chunk that gave less than 4 KiB ends in zeros, already there.
    out += room.size();
    in += kHeaderSize + stored;
  }
  return true;
}
