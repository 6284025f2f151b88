// LZNT1 decompression of one compression unit: the input is the unit's
// clusters as they lie on the disk, any bytes at all.
#include <cstdint>
#include <vector>

#include "ntfs/Lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Units of 16 clusters of 4 KiB, as Windows writes them, and a small one.
  for (size_t unit : {size_t{65536}, size_t{4096}}) {
    std::vector<uint8_t> out(unit, 0xEE);
    DecodeError error;
    const bool ok = DecompressLznt1(ByteSpan(data, size), out, &error);
    if (ok != error.empty()) __builtin_trap();
  }
  return 0;
}
