#include "fat32/LostFirstLetter.h"

#include <cstring>

namespace {
// Fewer shared characters than this after the lost one say nothing of it.
constexpr size_t kLeastSharedCharacters = 3;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool AllDigits(const ShortNameBytes& name, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (!IsDigit(name[i])) return false;
  }
  return true;
}

// Characters 1 to 7 that two names share from the start.
size_t SharedAfterFirst(const ShortNameBytes& a, const ShortNameBytes& b) {
  size_t n = 1;
  while (n < 8 && a[n] == b[n] && a[n] != ' ') ++n;
  return n - 1;
}

std::optional<char> FromSiblings(const ShortNameBytes& lost, const std::vector<KnownShortName>& siblings) {
  size_t best = 0;
  std::optional<char> letter;
  bool disagree = false;
  for (const KnownShortName& sibling : siblings) {
    const size_t shared = SharedAfterFirst(lost, sibling.name);
    if (shared < kLeastSharedCharacters || shared < best) continue;
    const char first = static_cast<char>(sibling.first);
    if (shared > best) {
      best = shared;
      letter = first;
      disagree = false;
    } else if (letter != first) {
      disagree = true;
    }
  }
  return disagree ? std::nullopt : letter;
}

// The file names cameras give (DCF's four free characters, then the number),
// those whose first character no other common prefix shares once it is lost.
struct CameraPrefix {
  const char* prefix;  // the first characters of the name
  size_t digitsFrom;   // the file number starts here and runs to the 8th character
};
constexpr CameraPrefix kCameraPrefixes[] = {
    {"IMG_", 4}, {"DSC_", 4}, {"DSCN", 4}, {"DSCF", 4}, {"DSC0", 3}, {"MVI_", 4}, {"GOPR", 4},
    {"SAM_", 4}, {"DJI_", 4}, {"PICT", 4}, {"CIMG", 4}, {"IMGP", 4}, {"MAH0", 3},
};
// Folders of a camera's card that are named the same on every make.
constexpr const char* kCameraFolders[] = {"DCIM       ", "MISC       "};

std::optional<char> FromCameraNames(const ShortNameBytes& lost, bool isFolder) {
  if (isFolder) {
    for (const char* folder : kCameraFolders) {
      if (std::memcmp(lost.data() + 1, folder + 1, 10) == 0) return folder[0];
    }
    return std::nullopt;
  }
  for (const CameraPrefix& camera : kCameraPrefixes) {
    const size_t length = std::strlen(camera.prefix);
    if (std::memcmp(lost.data() + 1, camera.prefix + 1, std::min(length, camera.digitsFrom) - 1) != 0) continue;
    if (AllDigits(lost, camera.digitsFrom, 8)) return camera.prefix[0];
  }
  return std::nullopt;
}
}  // namespace

std::optional<char> GuessLostFirstLetter(const ShortNameBytes& lost, bool isFolder,
                                         const std::vector<KnownShortName>& siblings) {
  if (std::optional<char> letter = FromSiblings(lost, siblings)) return letter;
  return FromCameraNames(lost, isFolder);
}
