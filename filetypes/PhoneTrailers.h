#pragma once
// What phones append to a picture: the items a motion photo's XMP lists in
// its container directory (Google's and Android's motion photos, Ultra HDR's
// gain map: the video, each item's length, the padding after the primary
// image), the older MicroVideoOffset, and Samsung's trailer of data blocks
// closed by its SEFH directory and "SEFT".

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ByteOrder.h"

enum class AppendedKind : uint8_t { Jpeg, IsoMedia, Other };

struct AppendedItem {
  uint64_t length;
  AppendedKind kind;
};

// The items after the primary image, in order, and the padding before the first.
struct AppendedLayout {
  uint64_t padding = 0;
  std::vector<AppendedItem> items;
};

// From the text of a picture's XMP packet; none when it lists nothing appended.
std::optional<AppendedLayout> ReadAppendedItems(std::string_view xmp);

// A Samsung trailer starting at the first of the bytes: its length, where
// its directory is found among them and every block it lists lies after
// that start, the earliest exactly at it; none otherwise.
std::optional<uint64_t> SamsungTrailerLength(ByteSpan from);
