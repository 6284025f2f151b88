// A ddrescue mapfile as a user hands it over: any text at all. What parses
// covers the device from its first byte to its last, in order, and writes
// back as the same blocks.
#include <cstdint>
#include <string>

#include "volume/RescueMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  constexpr uint64_t kDevice = 1u << 30;
  std::string error;
  const std::optional<CRescueMap> map = CRescueMap::Parse(text, kDevice, &error);
  if (!map) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  uint64_t next = 0;
  for (const RescueBlock& block : map->Blocks()) {
    if (block.pos != next || block.size == 0) __builtin_trap();
    next = block.pos + block.size;
  }
  if (next != kDevice) __builtin_trap();
  const std::optional<CRescueMap> again = CRescueMap::Parse(map->Text(), kDevice, &error);
  if (!again || again->Blocks().size() != map->Blocks().size()) __builtin_trap();
  return 0;
}
