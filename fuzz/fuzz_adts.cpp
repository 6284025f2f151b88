// The ADTS analyser alone, every input behind its signature.
#include "FuzzCarvedFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzCarvedFormat("ADTS", data, size);
}
