#include "filetypes/PhoneTrailers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxItems = 16;
// No item a phone appends (a video of a few seconds) is larger.
constexpr uint64_t kMaxItemLength = 1ull << 30;

// The value of an XMP property in the text, written as an attribute
// (name="value") or as an element (<name>value</name>); empty when absent.
std::string_view PropertyValue(std::string_view text, std::string_view name) {
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const size_t after = at + name.size();
    if (after >= text.size()) break;
    if (text[after] == '=' && after + 1 < text.size() && (text[after + 1] == '"' || text[after + 1] == '\'')) {
      const size_t end = text.find(text[after + 1], after + 2);
      if (end != std::string_view::npos) return text.substr(after + 2, end - after - 2);
    }
    if (text[after] == '>' && at > 0 && text[at - 1] == '<') {
      const size_t end = text.find('<', after + 1);
      if (end != std::string_view::npos) return text.substr(after + 1, end - after - 1);
    }
  }
  return {};
}

std::optional<uint64_t> Number(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\n')) value.remove_prefix(1);
  uint64_t n = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (error != std::errc() || end == value.data()) return std::nullopt;
  return n;
}

AppendedKind KindOfMime(std::string_view mime) {
  if (mime == "image/jpeg") return AppendedKind::Jpeg;
  if (mime == "video/mp4" || mime == "video/quicktime" || mime == "image/heic" || mime == "image/avif") {
    return AppendedKind::IsoMedia;
  }
  return AppendedKind::Other;
}

}  // namespace

std::optional<AppendedLayout> ReadAppendedItems(std::string_view xmp) {
  AppendedLayout layout;
  const size_t directory = xmp.find("Container:Directory");
  if (directory != std::string_view::npos) {
    // Each item opens with its Container:Item element; a closing tag opens none.
    std::vector<size_t> starts;
    for (size_t at = xmp.find("Container:Item", directory); at != std::string_view::npos;
         at = xmp.find("Container:Item", at + 1)) {
      if (at > 0 && xmp[at - 1] == '/') continue;
      starts.push_back(at);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
      const size_t end = i + 1 < starts.size() ? starts[i + 1] : xmp.size();
      const std::string_view item = xmp.substr(starts[i], end - starts[i]);
      const std::string_view semantic = PropertyValue(item, "Item:Semantic");
      if (i == 0 || semantic == "Primary") {
        // The primary image is the picture itself; only its padding counts.
        if (const auto padding = Number(PropertyValue(item, "Item:Padding"))) layout.padding = *padding;
        continue;
      }
      const std::optional<uint64_t> length = Number(PropertyValue(item, "Item:Length"));
      if (!length || *length == 0 || *length > kMaxItemLength || layout.items.size() >= kMaxItems) return std::nullopt;
      layout.items.push_back({*length, KindOfMime(PropertyValue(item, "Item:Mime"))});
    }
    if (!layout.items.empty()) return layout;
  }
  // Older motion photos give only the video's length, counted from the file's end.
  const std::optional<uint64_t> video = Number(PropertyValue(xmp, "GCamera:MicroVideoOffset"));
  if (video && *video > 0 && *video <= kMaxItemLength) {
    layout.padding = 0;
    layout.items = {{*video, AppendedKind::IsoMedia}};
    return layout;
  }
  return std::nullopt;
}

std::optional<uint64_t> SamsungTrailerLength(ByteSpan from) {
  // A data block opens with two zero bytes, its type and the length of its name.
  if (from.size() < 8 || from[0] != 0 || from[1] != 0 || LE32(from, 4) == 0 || LE32(from, 4) > 256) return std::nullopt;
  constexpr std::string_view kDirectory = "SEFH";
  const auto found = std::search(from.begin(), from.end(), kDirectory.begin(), kDirectory.end());
  if (found == from.end()) return std::nullopt;
  const size_t directory = static_cast<size_t>(found - from.begin());
  // "SEFH", its version, the count of blocks, 12 bytes for each.
  if (!Fits(from, directory, 12)) return std::nullopt;
  const uint32_t count = LE32(from, directory + 8);
  if (count == 0 || count > 256) return std::nullopt;
  const uint64_t directoryLength = 12 + 12ull * count;
  // Its length and "SEFT" close it.
  if (!Fits(from, directory, directoryLength + 8)) return std::nullopt;
  const size_t close = directory + static_cast<size_t>(directoryLength);
  if (LE32(from, close) != directoryLength || std::memcmp(from.data() + close + 4, "SEFT", 4) != 0) return std::nullopt;
  uint64_t earliest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = directory + 12 + 12 * i;
    // Each block lies before the directory, so many bytes back from it.
    const uint64_t back = LE32(from, entry + 4), length = LE32(from, entry + 8);
    if (back == 0 || back > directory || length > back) return std::nullopt;
    earliest = std::max(earliest, back);
  }
  // The earliest block starts where the picture ended.
  if (earliest != directory) return std::nullopt;
  return close + 8;
}
