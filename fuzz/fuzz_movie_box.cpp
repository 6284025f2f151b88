// A movie box as a camera's video leaves it in free space, possibly put
// together from another file's bytes: its chunk and sample tables are read
// for where the video's NAL units and the audio's frames start, and its
// boxes for whether they nest, without reading past its end or trusting a
// count it gives.
#include <cstdint>
#include <vector>

#include "filetypes/IsoItems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is the box's body; its header says its true size.
  std::vector<uint8_t> box{0, 0, 0, 0, 'm', 'o', 'o', 'v'};
  box.insert(box.end(), data, data + size);
  const uint32_t total = static_cast<uint32_t>(box.size());
  for (int i = 0; i < 4; ++i) box[i] = static_cast<uint8_t>(total >> (24 - 8 * i));
  (void)BoxesNest(box);
  const std::vector<ItemExtent> chunks = ReadVideoChunks(box);
  const std::vector<uint64_t> frames = ReadAudioFrames(box);
  // The units of the chunks walked over the box's own bytes, as a carver would.
  CUnitWalk walk(chunks);
  uint64_t offset = 0;
  size_t need = 0;
  for (int steps = 0; steps < 4096 && walk.Next(&offset, &need); ++steps) {
    if (offset >= box.size() || need > box.size() - offset) {
      walk.Skip();
      continue;
    }
    if (!walk.Check(ByteSpan(box.data() + offset, need))) break;
  }
  (void)frames;
  return 0;
}
