#pragma once
// A deleted short entry keeps its name but for the first character, where
// the deleted marker now stands. Cameras write short names only, so a
// card's deleted photos would all read "#MG_0001.JPG"; the letter is often
// plain from the folder's other entries or from the camera's naming rule.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

// The 11 bytes of a short name: 8 of the name, 3 of the extension, padded with spaces.
using ShortNameBytes = std::array<uint8_t, 11>;

// The first characters of a folder's names that are known (live entries,
// and deleted ones whose long name gives it), looked up by the characters
// after the first: a deleted name's lost one is the letter that the names
// sharing most of the rest with it agree on. Each name is added and looked
// up in constant time, so a folder of 65,536 entries costs no more than a scan of it.
class CKnownFirstLetters {
 public:
  void Add(const ShortNameBytes& name, uint8_t first);
  // The first character of a deleted short name, where the folder's other
  // names or the naming rule of cameras (DCF: IMG_0001, DSC_0001, DCIM ...)
  // leave one answer; none where they leave several or none.
  std::optional<char> Guess(const ShortNameBytes& lost, bool isFolder) const;

  // Fewer shared characters than this after the lost one say nothing of it.
  static constexpr size_t kLeastSharedCharacters = 3;

 private:
  // By how many characters after the first are shared (3 to 7): the letter
  // the names sharing them start with, or kSeveral where they disagree.
  static constexpr uint8_t kSeveral = 0xFF;
  std::array<std::unordered_map<std::string, uint8_t>, 8 - kLeastSharedCharacters> m_bySharedLength;
};
