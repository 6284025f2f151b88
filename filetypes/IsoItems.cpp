#include "filetypes/IsoItems.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "filetypes/WalkedFile.h"

namespace {
constexpr size_t kBoxHeader = 8;
constexpr size_t kFullBoxHeader = 12;  // header, version and flags
// Items, extents and chunks past these are not read: no file has so many.
constexpr uint32_t kMaxItems = 1u << 16;
constexpr size_t kMaxExtents = 1u << 20;
// The most a unit's check reads: an AV1 OBU header of its extension byte and
// an 8-byte LEB128 size; an AVC or HEVC unit's length and its first header byte.
constexpr size_t kUnitHeaderBytes = 10;
// No NAL unit of a chunk whose size is not known is larger.
constexpr uint64_t kMaxUnknownUnit = 64u << 20;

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

bool IsType(ByteSpan s, const char* type) { return Fits(s, 4, 4) && std::memcmp(s.data() + 4, type, 4) == 0; }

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

// The first child of the type, or an empty span.
ByteSpan Child(ByteSpan box, size_t skip, const char* type) {
  ByteSpan found;
  ForEachChild(box, skip, [&](ByteSpan child) {
    if (found.empty() && IsType(child, type)) found = child;
  });
  return found;
}

ItemCoding CodingOf(const uint8_t* type) {
  if (std::memcmp(type, "hvc1", 4) == 0 || std::memcmp(type, "hev1", 4) == 0 || std::memcmp(type, "avc1", 4) == 0 ||
      std::memcmp(type, "avc3", 4) == 0) {
    return ItemCoding::NalUnits;
  }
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
    if (!IsType(infe, "infe") || !Fits(infe, 0, kFullBoxHeader) || types.size() >= kMaxItems) return;
    const uint8_t version = infe[kBoxHeader];
    if (version < 2) return;
    const size_t typeAt = kFullBoxHeader + (version == 2 ? 4 : 6);  // past the ID and protection index
    if (Fits(infe, typeAt, 4)) {
      Reader r(infe, kFullBoxHeader);
      types[static_cast<uint32_t>(r.Take(version == 2 ? 2 : 4))] = CodingOf(infe.data() + typeAt);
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
    const ItemCoding coding = type == types.end() ? ItemCoding::Other : type->second;
    std::vector<ItemExtent> item;
    for (uint64_t e = 0; e < extents && r.Ok(); ++e) {
      r.Take(indexSize);
      const uint64_t offset = r.Take(offsetSize), length = r.Take(lengthSize);
      // Only data in this file at a file offset; an offset that wraps is damage.
      if (method != 0 || reference != 0 || base + offset < base) continue;
      item.push_back({base + offset, length, coding});
    }
    // An item in several extents has units that cross them: only where it
    // starts is checked.
    if (item.empty() || out->size() >= kMaxExtents) continue;
    ItemExtent first = item.front();
    if (item.size() > 1) first.length = 0;
    out->push_back(first);
  }
  if (!r.Ok()) out->clear();
}

// The NAL units' length field of a sample entry's AVC or HEVC configuration,
// in bytes; 0 when it names none.
size_t NalLengthSize(ByteSpan entry) {
  // A visual sample entry's fields take 78 bytes after its header.
  constexpr size_t kVisualEntryFields = kBoxHeader + 78;
  const ByteSpan avcC = Child(entry, kVisualEntryFields, "avcC");
  if (Fits(avcC, kBoxHeader + 4, 1)) return (avcC[kBoxHeader + 4] & 3) + 1;
  const ByteSpan hvcC = Child(entry, kVisualEntryFields, "hvcC");
  if (Fits(hvcC, kBoxHeader + 21, 1)) return (hvcC[kBoxHeader + 21] & 3) + 1;
  return 0;
}

// A track's chunks and samples as its tables place them: each chunk's
// offset (stco or co64); with the samples of each chunk (stsc) and their
// sizes (stsz), each chunk's length and where each sample starts, empty
// when those tables do not decode or do not agree.
struct TrackSamples {
  std::vector<uint64_t> chunkOffsets;
  std::vector<uint64_t> chunkLengths;
  std::vector<uint64_t> sampleStarts;
};

TrackSamples ReadTrackSamples(ByteSpan stbl) {
  TrackSamples track;
  const ByteSpan stco = Child(stbl, kBoxHeader, "stco");
  const ByteSpan table = !stco.empty() ? stco : Child(stbl, kBoxHeader, "co64");
  Reader offsets(table, kFullBoxHeader);
  const uint64_t chunks = offsets.Take(4);
  for (uint64_t i = 0; i < chunks && offsets.Ok() && track.chunkOffsets.size() < kMaxExtents; ++i) {
    const uint64_t offset = offsets.Take(!stco.empty() ? 4 : 8);
    if (offsets.Ok()) track.chunkOffsets.push_back(offset);
  }
  Reader sizes(Child(stbl, kBoxHeader, "stsz"), kFullBoxHeader);
  const uint64_t fixed = sizes.Take(4), samples = sizes.Take(4);
  Reader runs(Child(stbl, kBoxHeader, "stsc"), kFullBoxHeader);
  const uint64_t entries = runs.Take(4);
  if (!sizes.Ok() || !runs.Ok() || samples > kMaxExtents || entries == 0 || entries > kMaxExtents) return track;
  std::vector<std::pair<uint64_t, uint64_t>> firstChunks;  // first chunk (1-based), samples in each
  for (uint64_t i = 0; i < entries && runs.Ok(); ++i) {
    const uint64_t first = runs.Take(4), perChunk = runs.Take(4);
    runs.Take(4);
    if (first == 0 || (!firstChunks.empty() && first <= firstChunks.back().first)) return track;
    firstChunks.emplace_back(first, perChunk);
  }
  if (!runs.Ok()) return track;
  std::vector<uint64_t> lengths, starts;
  size_t entry = 0;
  for (size_t chunk = 0; chunk < track.chunkOffsets.size(); ++chunk) {
    while (entry + 1 < firstChunks.size() && firstChunks[entry + 1].first <= chunk + 1) ++entry;
    const uint64_t perChunk = chunk + 1 >= firstChunks[entry].first ? firstChunks[entry].second : 0;
    if (perChunk > samples - starts.size()) return track;
    uint64_t at = track.chunkOffsets[chunk], length = 0;
    for (uint64_t n = 0; n < perChunk; ++n) {
      const uint64_t size = fixed != 0 ? fixed : sizes.Take(4);
      if (!sizes.Ok() || at + size < at) return track;
      starts.push_back(at);
      at += size;
      length += size;
    }
    lengths.push_back(length);
  }
  if (starts.size() != samples) return track;
  track.chunkLengths = std::move(lengths);
  track.sampleStarts = std::move(starts);
  return track;
}

// The chunks of one track when it is video coded as AVC or HEVC, with their
// lengths where the sample tables give them.
void ReadTrackChunks(ByteSpan trak, std::vector<ItemExtent>* out) {
  const ByteSpan mdia = Child(trak, kBoxHeader, "mdia");
  const ByteSpan hdlr = Child(mdia, kBoxHeader, "hdlr");
  if (!Fits(hdlr, 16, 4) || std::memcmp(hdlr.data() + 16, "vide", 4) != 0) return;
  const ByteSpan stbl = Child(Child(mdia, kBoxHeader, "minf"), kBoxHeader, "stbl");
  const ByteSpan stsd = Child(stbl, kBoxHeader, "stsd");
  // The first sample entry, past the description box's entry count.
  if (!Fits(stsd, kFullBoxHeader + 4 + 4, 4) || CodingOf(stsd.data() + kFullBoxHeader + 4 + 4) != ItemCoding::NalUnits) {
    return;
  }
  ByteSpan first;
  ForEachChild(stsd, kFullBoxHeader + 4, [&](ByteSpan e) {
    if (first.empty()) first = e;
  });
  // Units behind lengths of another size than 4 bytes are not followed.
  const size_t lengthSize = NalLengthSize(first);
  const ItemCoding coding = lengthSize == 4 || lengthSize == 0 ? ItemCoding::NalUnits : ItemCoding::Other;
  const TrackSamples track = ReadTrackSamples(stbl);
  const bool hevc = first.size() >= 8 && (std::memcmp(first.data() + 4, "hvc1", 4) == 0 || std::memcmp(first.data() + 4, "hev1", 4) == 0);
  for (size_t i = 0; i < track.chunkOffsets.size() && out->size() < kMaxExtents; ++i) {
    const uint64_t offset = track.chunkOffsets[i];
    const uint64_t length = i < track.chunkLengths.size() ? track.chunkLengths[i] : 0;
    // A chunk of no samples holds nothing to check.
    if (!track.chunkLengths.empty() && length == 0) continue;
    if (offset + length >= offset) out->push_back({offset, length, coding, hevc});
  }
}

bool ReadLeb128(ByteSpan b, size_t at, uint64_t* value, size_t* length) {
  *value = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (!Fits(b, at + i, 1)) return false;
    *value |= static_cast<uint64_t>(b[at + i] & 0x7F) << (7 * i);
    if (!(b[at + i] & 0x80)) {
      *length = i + 1;
      return true;
    }
  }
  return false;
}

void SortByOffset(std::vector<ItemExtent>* extents) {
  std::sort(extents->begin(), extents->end(), [](const ItemExtent& a, const ItemExtent& b) { return a.offset < b.offset; });
}
}  // namespace

std::vector<ItemExtent> ReadItemExtents(ByteSpan meta) {
  std::vector<ItemExtent> extents;
  if (!IsType(meta, "meta") || !Fits(meta, 0, kFullBoxHeader)) return extents;
  const ByteSpan iloc = Child(meta, kFullBoxHeader, "iloc");
  if (!iloc.empty()) ReadLocations(iloc, ReadItemTypes(Child(meta, kFullBoxHeader, "iinf")), &extents);
  SortByOffset(&extents);
  return extents;
}

std::vector<uint64_t> ReadAudioFrames(ByteSpan moov) {
  std::vector<uint64_t> frames;
  if (!IsType(moov, "moov")) return frames;
  ForEachChild(moov, kBoxHeader, [&](ByteSpan trak) {
    if (!IsType(trak, "trak")) return;
    const ByteSpan mdia = Child(trak, kBoxHeader, "mdia");
    const ByteSpan hdlr = Child(mdia, kBoxHeader, "hdlr");
    if (!Fits(hdlr, 16, 4) || std::memcmp(hdlr.data() + 16, "soun", 4) != 0) return;
    const ByteSpan stbl = Child(Child(mdia, kBoxHeader, "minf"), kBoxHeader, "stbl");
    if (Child(Child(stbl, kBoxHeader, "stsd"), kFullBoxHeader + 4, "mp4a").empty()) return;
    const std::vector<uint64_t> starts = ReadTrackSamples(stbl).sampleStarts;
    frames.insert(frames.end(), starts.begin(), starts.end());
  });
  std::sort(frames.begin(), frames.end());
  return frames;
}

bool IsAacFrameStart(uint8_t first) {
  const uint8_t element = first >> 5, tag = (first >> 1) & 0xF;
  // A channel element (single, pair, low-frequency) of the first instance, or fill.
  return ((element == 0 || element == 1 || element == 3) && tag == 0) || element == 6;
}

std::vector<ItemExtent> ReadVideoChunks(ByteSpan moov) {
  std::vector<ItemExtent> chunks;
  if (!IsType(moov, "moov")) return chunks;
  ForEachChild(moov, kBoxHeader, [&](ByteSpan child) {
    if (IsType(child, "trak")) ReadTrackChunks(child, &chunks);
  });
  SortByOffset(&chunks);
  return chunks;
}

bool BoxesNest(ByteSpan box, int depth) {
  static constexpr const char* kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "mvex"};
  if (box.size() < kBoxHeader || BE32(box.data()) != box.size()) return false;
  const bool container = std::any_of(std::begin(kContainers), std::end(kContainers),
                                     [&](const char* name) { return std::memcmp(box.data() + 4, name, 4) == 0; });
  if (!container) return true;
  if (depth > 8) return false;
  size_t at = kBoxHeader;
  while (at < box.size()) {
    // QuickTime may close a container with zeros (a 32-bit terminator).
    if (std::all_of(box.begin() + static_cast<std::ptrdiff_t>(at), box.end(), [](uint8_t b) { return b == 0; })) return true;
    if (box.size() - at < kBoxHeader) return false;
    uint64_t size = BE32(box.data() + at);
    if (size == 0) size = box.size() - at;  // to the container's end
    if (size == 1 && box.size() - at >= 16) size = BE64(box.data() + at + 8);
    if (size < kBoxHeader || size > box.size() - at) return false;
    for (size_t i = 4; i < 8; ++i) {
      const uint8_t c = box[at + i];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == 0xA9)) return false;
    }
    if (!BoxesNest(box.subspan(at, static_cast<size_t>(size)), depth + 1)) return false;
    at += static_cast<size_t>(size);
  }
  return true;
}


CUnitWalk::CUnitWalk(std::vector<ItemExtent> extents) : m_extents(std::move(extents)) {
  if (!m_extents.empty()) m_at = m_extents[0].offset;
}

bool CUnitWalk::Next(uint64_t* offset, size_t* need) const {
  if (m_index >= m_extents.size()) return false;
  const ItemExtent& e = m_extents[m_index];
  *offset = m_at;
  *need = e.length != 0 ? static_cast<size_t>(std::min<uint64_t>(kUnitHeaderBytes, e.offset + e.length - m_at))
                        : kUnitHeaderBytes;
  return true;
}

void CUnitWalk::Skip() {
  if (++m_index < m_extents.size()) m_at = m_extents[m_index].offset;
}

bool CUnitWalk::Check(ByteSpan b) {
  const ItemExtent& e = m_extents[m_index];
  const uint64_t end = e.length != 0 ? e.offset + e.length : 0;
  uint64_t unit = 0;  // the unit's whole length; 0 when only its start is checked
  switch (e.coding) {
    case ItemCoding::NalUnits: {
      // A NAL unit of at least its header, its forbidden bit clear.
      if (!Fits(b, 0, 5)) return false;
      const uint64_t length = BE32(b.data());
      if (length < 1 || (b[4] & 0x80) != 0 || (end == 0 && length > kMaxUnknownUnit)) return false;
      unit = 4 + length;
      break;
    }
    case ItemCoding::Av1: {
      // An OBU header: forbidden and reserved bits clear, a type the format
      // defines, and its size, which every OBU of an item carries.
      if (!Fits(b, 0, 1)) return false;
      const uint8_t type = (b[0] >> 3) & 0xF;
      if ((b[0] & 0x81) != 0 || !((type >= 1 && type <= 8) || type == 15) || !(b[0] & 0x02)) return false;
      const size_t header = (b[0] & 0x04) ? 2 : 1;
      uint64_t size = 0;
      size_t sizeBytes = 0;
      if (!ReadLeb128(b, header, &size, &sizeBytes)) return false;
      unit = header + sizeBytes + size;
      break;
    }
    case ItemCoding::Jpeg:
      if (!(Fits(b, 0, 3) && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)) return false;
      break;
    case ItemCoding::Other:
      break;
  }
  // The units of an extent of known length end exactly at its end; of one
  // not known, or of another coding, only the first is checked.
  if (unit == 0 || end == 0) {
    Skip();
    return true;
  }
  if (m_at + unit > end) return false;
  m_at += unit;
  if (m_at == end) Skip();
  return true;
}
