#pragma once
// A deleted short entry keeps its name but for the first character, where
// the deleted marker now stands. Cameras write short names only, so a
// card's deleted photos would all read "#MG_0001.JPG"; the letter is often
// plain from the folder's other entries or from the camera's naming rule.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The 11 bytes of a short name: 8 of the name, 3 of the extension, padded with spaces.
using ShortNameBytes = std::array<uint8_t, 11>;

// An entry of the same folder whose first character is known: a live one,
// or a deleted one whose long name gives it.
struct KnownShortName {
  ShortNameBytes name{};
  uint8_t first = 0;
};

// The first character of a deleted short name, where the folder's other
// names or the naming rule of cameras (DCF: IMG_0001, DSC_0001, DCIM ...)
// leave one answer; none where they leave several or none.
std::optional<char> GuessLostFirstLetter(const ShortNameBytes& lost, bool isFolder,
                                         const std::vector<KnownShortName>& siblings);
