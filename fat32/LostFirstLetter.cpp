#include "fat32/LostFirstLetter.h"

#include <cstring>

namespace {
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool AllDigits(const ShortNameBytes& name, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (!IsDigit(name[i])) return false;
  }
  return true;
}

// Characters 1 to length of a name, where none is padding: the key two names
// sharing them both have.
std::optional<std::string> SharedKey(const ShortNameBytes& name, size_t length) {
  std::string key(reinterpret_cast<const char*>(name.data()) + 1, length);
  if (key.find(' ') != std::string::npos) return std::nullopt;
  return key;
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

void CKnownFirstLetters::Add(const ShortNameBytes& name, uint8_t first) {
  for (size_t length = kLeastSharedCharacters; length < 8; ++length) {
    const std::optional<std::string> key = SharedKey(name, length);
    if (!key) return;
    auto [at, added] = m_bySharedLength[length - kLeastSharedCharacters].emplace(*key, first);
    if (!added && at->second != first) at->second = kSeveral;
  }
}

std::optional<char> CKnownFirstLetters::Guess(const ShortNameBytes& lost, bool isFolder) const {
  // The names sharing most with it decide; where those disagree, nothing does.
  for (size_t length = 7; length >= kLeastSharedCharacters; --length) {
    const std::optional<std::string> key = SharedKey(lost, length);
    if (!key) continue;
    const auto& names = m_bySharedLength[length - kLeastSharedCharacters];
    const auto found = names.find(*key);
    if (found == names.end()) continue;
    if (found->second == kSeveral) return std::nullopt;
    return static_cast<char>(found->second);
  }
  return FromCameraNames(lost, isFolder);
}
