/*
 * Walks a JPEG from its start-of-image marker. It steps over segments by their big-endian lengths
 * and, after a start-of-scan segment, through entropy-coded bytes to the next marker that is
 * neither a stuffed zero nor a restart. The result is empty at the end marker; otherwise it is a
 * Said message with a reason, a hex offset and sometimes the bytes found.
 */
#include "filetypes/JpegMarkers.h"

#include <cstdio>

#include "filetypes/WalkedFile.h"
#include "platform/Reason.h"

namespace {
constexpr uint8_t kWalkMarker = 0xFF;
constexpr uint8_t kWalkStartOfImage = 0xD8;
constexpr uint8_t kWalkEndOfImage = 0xD9;
constexpr uint8_t kWalkStartOfScan = 0xDA;

bool IsRestartMarker(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Markers that may follow a scan: another scan and the tables, restart
// interval, line count, comments and application data it may need; the end.
bool MayFollowAScan(uint8_t marker) {
  return marker == kWalkEndOfImage || marker == kWalkStartOfScan || marker == 0xC4 || marker == 0xCC || marker == 0xDB ||
         marker == 0xDC || marker == 0xDD || marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF);
}

std::string HexOf(uint64_t value, int digits) {
  char text[24];
  // Zero-padded to digits: HexOf(0xFFD8, 4) gives 0xFFD8, and HexOf(5, 1) gives 0x5.
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string WalkFault(ReasonCode code, uint64_t at, const std::string& found = {}) {
  return found.empty() ? Said(code, {HexOf(at, 1)}) : Said(code, {HexOf(at, 1), found});
}
}  // namespace

std::string JpegStructureFault(ByteSpan jpeg) {
  const size_t size = jpeg.size();
  if (size < 4 || jpeg[0] != kWalkMarker || jpeg[1] != kWalkStartOfImage) {
    // With fewer than two bytes there is nothing to show, so the fault is a cut-off.
    return size >= 2 ? WalkFault(ReasonCode::JpegStartFault, 0, HexOf(BE16(jpeg.data()), 4)) : WalkFault(ReasonCode::JpegCutOff, 0);
  }
  size_t at = 2;
  bool inScan = false;
  // Each turn moves on by at least a byte: the walk ends with the data.
  while (at < size) {
    if (inScan) {
      if (jpeg[at] != kWalkMarker) {
        ++at;
        continue;
      }
      size_t next = at + 1;
      while (next < size && jpeg[next] == kWalkMarker) ++next;  // fill bytes
      if (next >= size) break;
      const uint8_t code = jpeg[next];
      // FF00 is a stuffed data byte and restarts keep the scan going; both are stepped past.
      if (code == 0x00 || IsRestartMarker(code)) {
        at = next + 1;
        continue;
      }
      if (!MayFollowAScan(code)) {
        return WalkFault(ReasonCode::JpegStrayMarker, at, HexOf(0xFF00u | code, 4));
      }
      inScan = false;
      // Goes back to the last FF before the code, so the marker walk skips any fill and reads the
      // same code.
      at = next - 1;
      continue;
    }
    if (jpeg[at] != kWalkMarker) return WalkFault(ReasonCode::JpegNoMarker, at, HexOf(jpeg[at], 2));
    size_t code = at + 1;
    while (code < size && jpeg[code] == kWalkMarker) ++code;
    if (code >= size) break;
    const uint8_t marker = jpeg[code];
    if (marker == kWalkEndOfImage) return {};
    if (marker == 0x01 || IsRestartMarker(marker)) {
      at = code + 1;
      continue;
    }
    if (!Fits(jpeg, code + 1, 2)) break;
    const uint32_t length = BE16(jpeg.data() + code + 1);
    // The length counts its own two bytes; below 2 the walk could not move on.
    if (length < 2) return WalkFault(ReasonCode::JpegShortSegment, code + 1, std::to_string(length));
    if (code + 1 + length > size) break;
    // For FF E0 00 10 at offset 2: code is 3, length is 16, and the next marker is at 20.
    at = code + 1 + length;
    inScan = marker == kWalkStartOfScan;
  }
  return WalkFault(ReasonCode::JpegCutOff, size);
}
