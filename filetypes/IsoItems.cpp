#include "filetypes/IsoItems.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
constexpr size_t kBoxHeader = 8;
constexpr size_t kFullBoxHeader = 12;  // header, version and flags
// Items and extents past these are not read: no picture has so many.
constexpr uint32_t kMaxItems = 1u << 16;
constexpr size_t kMaxExtents = 1u << 16;

// A big-endian reader over a span that stops, and stays stopped, at its end.
class Reader {
 public:
  explicit Reader(ByteSpan s, size_t at = 0) : m_s(s), m_at(at) {}
  uint64_t Take(size_t n) {
    if (n > 8 || !Fits(m_s, m_at, n)) {
      m_ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | m_s[m_at + i];
    m_at += n;
    return v;
  }
  bool Ok() const { return m_ok; }

 private:
  ByteSpan m_s;
  size_t m_at;
  bool m_ok = true;
};

bool IsType(ByteSpan s, size_t at, const char* type) { return Fits(s, at + 4, 4) && std::memcmp(s.data() + at + 4, type, 4) == 0; }

// The children of a box whose own fields take skip bytes after its header.
template <typename Visit>
void ForEachChild(ByteSpan box, size_t skip, Visit visit) {
  for (size_t at = skip; Fits(box, at, kBoxHeader);) {
    const uint64_t size = BE32(box.data() + at);
    if (size < kBoxHeader || size > box.size() - at) return;
    visit(box.subspan(at, static_cast<size_t>(size)));
    at += static_cast<size_t>(size);
  }
}

ItemCoding CodingOf(const uint8_t* type) {
  if (std::memcmp(type, "hvc1", 4) == 0) return ItemCoding::Hevc;
  if (std::memcmp(type, "av01", 4) == 0) return ItemCoding::Av1;
  if (std::memcmp(type, "jpeg", 4) == 0) return ItemCoding::Jpeg;
  return ItemCoding::Other;
}

// Item types by ID, from the item info entries of version 2 and 3.
std::map<uint32_t, ItemCoding> ReadItemTypes(ByteSpan iinf) {
  std::map<uint32_t, ItemCoding> types;
  if (!Fits(iinf, 0, kFullBoxHeader)) return types;
  const size_t skip = kFullBoxHeader + (iinf[kBoxHeader] == 0 ? 2 : 4);
  ForEachChild(iinf, skip, [&](ByteSpan infe) {
    if (!IsType(infe, 0, "infe") || !Fits(infe, 0, kFullBoxHeader) || types.size() >= kMaxItems) return;
    const uint8_t version = infe[kBoxHeader];
    if (version < 2) return;
    Reader r(infe, kFullBoxHeader);
    const uint32_t id = static_cast<uint32_t>(r.Take(version == 2 ? 2 : 4));
    r.Take(2);  // protection index
    if (r.Ok() && Fits(infe, kFullBoxHeader + (version == 2 ? 4 : 6), 4)) {
      types[id] = CodingOf(infe.data() + kFullBoxHeader + (version == 2 ? 4 : 6));
    }
  });
  return types;
}

void ReadLocations(ByteSpan iloc, const std::map<uint32_t, ItemCoding>& types, std::vector<ItemExtent>* out) {
  if (!Fits(iloc, 0, kFullBoxHeader)) return;
  const uint8_t version = iloc[kBoxHeader];
  if (version > 2) return;
  Reader r(iloc, kFullBoxHeader);
  const uint64_t sizes = r.Take(2);
  const size_t offsetSize = (sizes >> 12) & 0xF, lengthSize = (sizes >> 8) & 0xF, baseSize = (sizes >> 4) & 0xF;
  const size_t indexSize = version == 0 ? 0 : sizes & 0xF;
  const uint64_t items = r.Take(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < items && i < kMaxItems && r.Ok(); ++i) {
    const uint32_t id = static_cast<uint32_t>(r.Take(version < 2 ? 2 : 4));
    const uint64_t method = version == 0 ? 0 : r.Take(2) & 0xF;
    const uint64_t reference = r.Take(2);
    const uint64_t base = r.Take(baseSize);
    const uint64_t extents = r.Take(2);
    const auto type = types.find(id);
    for (uint64_t e = 0; e < extents && r.Ok(); ++e) {
      r.Take(indexSize);
      const uint64_t offset = r.Take(offsetSize), length = r.Take(lengthSize);
      // Only data in this file at a file offset; an offset that wraps is damage.
      if (method != 0 || reference != 0 || base + offset < base || out->size() >= kMaxExtents) continue;
      out->push_back({base + offset, length, type == types.end() ? ItemCoding::Other : type->second});
    }
  }
  if (!r.Ok()) out->clear();
}
}  // namespace

std::vector<ItemExtent> ReadItemExtents(ByteSpan meta) {
  std::vector<ItemExtent> extents;
  if (!IsType(meta, 0, "meta") || !Fits(meta, 0, kFullBoxHeader)) return extents;
  std::map<uint32_t, ItemCoding> types;
  ByteSpan iloc;
  ForEachChild(meta, kFullBoxHeader, [&](ByteSpan child) {
    if (IsType(child, 0, "iinf")) types = ReadItemTypes(child);
    if (IsType(child, 0, "iloc")) iloc = child;
  });
  if (!iloc.empty()) ReadLocations(iloc, types, &extents);
  std::sort(extents.begin(), extents.end(), [](const ItemExtent& a, const ItemExtent& b) { return a.offset < b.offset; });
  return extents;
}

bool StartsAsItem(ByteSpan b, const ItemExtent& extent) {
  switch (extent.coding) {
    case ItemCoding::Hevc: {
      // A NAL unit of at least its 2-byte header within the extent, its forbidden bit clear.
      if (!Fits(b, 0, 6)) return false;
      const uint64_t length = BE32(b.data());
      return length >= 2 && (extent.length == 0 || length + 4 <= extent.length) && (b[4] & 0x80) == 0;
    }
    case ItemCoding::Av1: {
      // An OBU header: forbidden and reserved bits clear, a type the format defines.
      if (!Fits(b, 0, 1)) return false;
      const uint8_t type = (b[0] >> 3) & 0xF;
      return (b[0] & 0x81) == 0 && ((type >= 1 && type <= 8) || type == 15);
    }
    case ItemCoding::Jpeg:
      return Fits(b, 0, 3) && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
    case ItemCoding::Other:
      return true;
  }
  return true;
}
