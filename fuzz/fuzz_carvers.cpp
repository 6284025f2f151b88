// The candidate holder with every analyser over random run buffers; the input
// is split into two touching runs, so that records straddling them are read
// through the carried end of the first.
#include "FuzzCarvedFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  OfferInTwoRuns(std::vector<uint8_t>(data + 1, data + size), (data[0] % 8) * 512u);
  return 0;
}
