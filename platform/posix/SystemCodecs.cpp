#include "platform/SystemCodecs.h"

// Linux has no system-wide picture decoders: the build's libraries decode.
bool HasSystemPictureCodecs() { return false; }

SystemDecode DecodeWithSystemCodecs(ByteSpan) {
  SystemDecode result;
  result.error = "this system has no picture decoders of its own";
  return result;
}

SystemPicture DecodePictureToShow(ByteSpan, uint64_t) { return {}; }
