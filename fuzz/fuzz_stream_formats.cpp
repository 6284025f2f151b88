// The analysers of the stream and form formats (AIFF, FLV, MPEG program and
// transport streams, ADTS, ASF, AMR, DV, MXF), of icons, Outlook's folders
// and text, each alone: the first byte chooses which,
// and the input follows that format's signature so that it reaches it.
#include "FuzzCarvedFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::string_view kFormats[] = {"AIFF", "FLV", "MPEG program stream", "MPEG transport stream",
                                                  "ADTS", "ASF", "ICO", "AMR", "DV", "MXF", "PST", "Text"};
  if (size < 2) return 0;
  return FuzzCarvedFormat(kFormats[data[0] % std::size(kFormats)], data + 1, size - 1);
}
