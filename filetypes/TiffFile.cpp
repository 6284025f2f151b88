/*
 * Sizes a TIFF or a TIFF-based camera RAW by walking its structure, and also carves Fujifilm RAF
 * files and picks among the TIFF entry's analysers. TryCreate reads the header and queues the
 * first directory in m_pending, a map keyed by file offset. ExamineSector then reads each queued
 * item once its sector arrives. ReadDirectory widens m_extent, queues sub-directories, out-of-line
 * arrays and the next directory, and collects strip or tile offsets and counts into a Pair that
 * FinishPair resolves. The file ends once nothing is pending, every pair is resolved and some
 * image was seen. A RAF's end comes from its header alone, and its landmarks are checked as their
 * sectors pass.
 */
#include "filetypes/TiffFile.h"

#include "filetypes/CrwFile.h"
#include "filetypes/X3fFile.h"
#include "filetypes/WalkedFile.h"

#include <algorithm>
#include <cstring>

namespace {

// A BigTIFF is bounded as a carved file; a classic one by its 32-bit offsets.
constexpr uint64_t kMaxBigTiffSize = 1ull << 36;
constexpr uint16_t kClassic = 42;
constexpr uint16_t kBigTiff = 43;
// Caps against damaged or false structures; kMaxItems counts only offsets that pass Expect's range
// checks, because the short-circuit skips the increment otherwise.
constexpr uint32_t kMaxDirectoryEntries = 4096;
constexpr uint32_t kMaxArrayEntries = 1u << 20;
constexpr uint32_t kMaxItems = 100000;
constexpr int kMaxDepth = 32;

constexpr uint16_t kTagCompression = 0x0103;
constexpr uint16_t kTagPhotometric = 0x0106;
constexpr uint16_t kTagMake = 0x010F;
constexpr uint16_t kTagStripOffsets = 0x0111;
constexpr uint16_t kTagStripByteCounts = 0x0117;
constexpr uint16_t kTagTileOffsets = 0x0144;
constexpr uint16_t kTagTileByteCounts = 0x0145;
constexpr uint16_t kTagSubDirectories = 0x014A;
constexpr uint16_t kTagThumbnailOffset = 0x0201;
constexpr uint16_t kTagThumbnailLength = 0x0202;
constexpr uint16_t kTagExifDirectory = 0x8769;
constexpr uint16_t kTagGpsDirectory = 0x8825;
constexpr uint16_t kTagInteropDirectory = 0xA005;
constexpr uint16_t kTagDngVersion = 0xC612;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd = 13;
constexpr uint16_t kTypeLong8 = 16;
constexpr uint16_t kTypeIfd8 = 18;
constexpr uint16_t kMaxType = 18;

// Bytes per value of a TIFF field type, as the TIFF and BigTIFF standards size them: 3 (SHORT) is
// 2 and 5 (RATIONAL) is 8. Any type not listed, such as 14 or 15, counts as one byte.
uint32_t UnitSize(uint32_t type) {
  switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 1;
  }
}

// Sensor data, not a picture: a colour filter array or linear raw, or a
// maker's own raw compression (Nikon, Sony, Panasonic, Kodak).
bool IsRawPhotometric(uint64_t value) { return value == 32803 || value == 34892; }
bool IsRawCompression(uint64_t value) {
  return value == 34713 || value == 32767 || value == 32769 || value == 32770 || value == 34316 || value == 65000;
}

// The maker's RAW extension, by the Make tag's first letters.
const char* ExtensionOfMake(const char* make, size_t length) {
  static constexpr struct {
    const char* make;
    const char* extension;
  } kMakers[] = {{"NIKON", "nef"}, {"SONY", "arw"}, {"OLYMPUS", "orf"},
                 {"OM Digital", "orf"}, {"PENTAX", "pef"}, {"RICOH", "pef"}, {"SAMSUNG", "srw"}};
  // A prefix match that is tried in table order and stops at the first hit: "NIKON CORPORATION"
  // matches "NIKON" and gives "nef". No match gives "", so the file stays a plain TIFF.
  for (const auto& m : kMakers) {
    const size_t n = std::strlen(m.make);
    if (length >= n && std::memcmp(make, m.make, n) == 0) return m.extension;
  }
  return "";
}

}  // namespace

std::unique_ptr<CBaseFile> CTiffFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  // Sixteen bytes cover a BigTIFF header: byte order, magic, offset size, reserved word and an
  // 8-byte first offset.
  if (!Fits(data, 0, 16)) return nullptr;
  const bool little = data[0] == 'I' && data[1] == 'I';
  const bool big = data[0] == 'M' && data[1] == 'M';
  if (!little && !big) return nullptr;
  // The file object that knows the byte order does not exist yet, so a big-endian magic is
  // assembled by hand here.
  const uint16_t magic = little ? LE16(data, 2) : static_cast<uint16_t>(data[2] << 8 | data[3]);
  // Olympus writes its own magic in place of 42, Panasonic 0x55.
  const bool olympus = magic == 0x4F52 || magic == 0x5352;
  const bool panasonic = little && magic == 0x0055;
  const bool bigTiff = magic == kBigTiff;
  if (magic != kClassic && !olympus && !panasonic && !bigTiff) return nullptr;
  const char* extension = olympus     ? "orf"
                          : panasonic ? "rw2"
                          : (little && data[8] == 'C' && data[9] == 'R') ? "cr2"
                                                                          : "";
  // The object is built before the header is fully checked so that its Read16/32/64 already use
  // the file's byte order.
  std::unique_ptr<CTiffFile> file(new CTiffFile(sector, access, big, bigTiff, extension));
  uint64_t first = 0;
  if (bigTiff) {
    // The offsets' size (8) and a reserved 0 follow the magic.
    if (file->Read16(data.data() + 4) != 8 || file->Read16(data.data() + 6) != 0) return nullptr;
    first = file->Read64(data.data() + 8);
    file->m_maxSize = kMaxBigTiffSize;
    file->m_extent = 16;
  } else {
    first = file->Read32(data.data() + 4);
  }
  // A first directory inside the 8-byte header rejects the candidate outright. Expect would only
  // mark it broken.
  if (first < 8) return nullptr;
  // Depth 0 is the main directory; only there do the DNG and Make tags set the extension.
  file->Expect(first, Item{ItemKind::Directory, 0, 0, 0, 0});
  return file;
}

uint32_t CTiffFile::Read16(const uint8_t* p) const { return Ordered16(p, m_bigEndian); }
uint32_t CTiffFile::Read32(const uint8_t* p) const { return Ordered32(p, m_bigEndian); }
uint64_t CTiffFile::Read64(const uint8_t* p) const { return Ordered64(p, m_bigEndian); }

uint64_t CTiffFile::ReadValue(const uint8_t* p, uint16_t type) const {
  switch (type) {
    case kTypeShort: return Read16(p);
    case kTypeLong8:
    case kTypeIfd8: return Read64(p);
    default: return Read32(p);
  }
}

// Testing each part against m_maxSize first keeps the sum from wrapping: both are at most 2^36, so
// the sum fits. Example: offset 0xFFFFFFF0 with length 0x20 passes here, but the sum 0x100000010
// exceeds 2^32 and marks a classic TIFF broken.
void CTiffFile::Extend(uint64_t offset, uint64_t length) {
  // Either one past the largest file this can be says it is no part of one.
  if (offset > m_maxSize || length > m_maxSize) {
    m_broken = true;
    return;
  }
  Extend(offset + length);
}

void CTiffFile::Extend(uint64_t end) {
  if (end > m_maxSize) {
    m_broken = true;
    return;
  }
  // m_extent only grows; the end is the furthest byte anything reached.
  m_extent = std::max(m_extent, end);
}

void CTiffFile::Expect(uint64_t offset, Item item) {
  if (offset < 8 || offset >= m_maxSize || ++m_items > kMaxItems) {
    m_broken = true;
    return;
  }
  // emplace keeps an item already queued at the same offset, so two pointers to one directory
  // queue it once. A chain that loops back after the item is read is bounded by kMaxDepth and
  // kMaxItems.
  m_pending.emplace(offset, item);
}

void CTiffFile::FinishPair(uint32_t pair) {
  const auto found = m_pairs.find(pair);
  if (found == m_pairs.end()) return;
  Pair& p = found->second;
  // Whichever half arrives first waits here; the pair resolves when the second half comes.
  if (!p.haveOffsets || !p.haveCounts) return;
  // Strips follow one another and never overlap: a count that runs past the
  // next strip's start is false (a damaged file), and only the strips' own
  // bytes are the file's.
  const size_t n = std::min(p.offsets.size(), p.counts.size());
  for (size_t i = 0; i < n; ++i) {
    uint64_t count = p.counts[i];
    // Example: offsets {1000, 3000} and counts {5000, 400}. The first count is cut to 2000, so the
    // strips extend the file to 3000 and then 3400, not 6000.
    if (i + 1 < n && p.offsets[i + 1] > p.offsets[i]) count = std::min(count, p.offsets[i + 1] - p.offsets[i]);
    Extend(p.offsets[i], count);
  }
  m_hasImage = m_hasImage || !p.offsets.empty();
  // Removing the pair tells ExamineSector that no strip list is still half read.
  m_pairs.erase(pair);
}

bool CTiffFile::ReadDirectory(const SectorView& view, int64_t rel, uint64_t offset, int depth, bool* waiting) {
  uint8_t count[8];
  // Assigning inside the return sets *waiting and returns true, so the caller keeps the item
  // queued instead of rejecting the file.
  if (!view.Read(rel, CountSize(), count)) return *waiting = true;
  const uint64_t entries = m_bigTiff ? Read64(count) : Read16(count);
  // A directory of no entries ends the chain where it stands.
  if (entries == 0) {
    Extend(offset + CountSize() + WordSize());
    return true;
  }
  if (entries > kMaxDirectoryEntries) return false;
  const size_t inlineBytes = WordSize();
  // A directory is its count, its entries and a next-directory word. A classic one of 10 entries
  // takes 2 + 120 + 4 = 126 bytes, and a BigTIFF one 8 + 200 + 8.
  std::vector<uint8_t> directory(CountSize() + EntrySize() * entries + WordSize());
  if (!view.Read(rel, directory.size(), directory.data())) return *waiting = true;
  Extend(offset + directory.size());
  // Strip or tile offsets and their byte counts, inline or as arrays.
  const uint32_t pair = m_nextPair++;
  for (uint64_t e = 0; e < entries; ++e) {
    const uint8_t* entry = directory.data() + CountSize() + EntrySize() * e;
    // Tag and type take 4 bytes and the count a word, so the field sits 8 bytes into a classic
    // entry and 12 into a BigTIFF one.
    const uint8_t* field = entry + 4 + WordSize();  // the value, or the offset of the values
    const uint16_t tag = static_cast<uint16_t>(Read16(entry));
    const uint16_t type = static_cast<uint16_t>(Read16(entry + 2));
    const uint64_t n = ReadWord(entry + 4);
    const uint64_t value = ReadWord(field);
    if (type == 0 || type > kMaxType) return false;
    if (n > m_maxSize) return false;
    const uint64_t size = static_cast<uint64_t>(UnitSize(type)) * n;
    // Values wider than the field live elsewhere. In a classic file, three LONGs take 12 bytes,
    // more than 4, so the bytes at value count toward the end.
    if (size > inlineBytes) Extend(value, size);
    switch (tag) {
      case kTagStripOffsets:
      case kTagTileOffsets:
      case kTagStripByteCounts:
      case kTagTileByteCounts: {
        const bool offsets = tag == kTagStripOffsets || tag == kTagTileOffsets;
        if ((type != kTypeShort && type != kTypeLong && type != kTypeLong8) || n == 0 || n > kMaxArrayEntries) {
          return false;
        }
        Pair& p = m_pairs[pair];
        // Values that fit the field are stored in it, for example two SHORT offsets in a classic
        // file's 4 bytes.
        if (size <= inlineBytes) {
          for (uint64_t i = 0; i < n; ++i) (offsets ? p.offsets : p.counts).push_back(ReadValue(field + i * UnitSize(type), type));
          (offsets ? p.haveOffsets : p.haveCounts) = true;
        } else {
          Expect(value, Item{offsets ? ItemKind::Offsets : ItemKind::Counts, static_cast<uint32_t>(n), type, pair, depth});
        }
        break;
      }
      case kTagSubDirectories:
      case kTagExifDirectory:
      case kTagGpsDirectory:
      case kTagInteropDirectory:
        if (depth >= kMaxDepth) break;
        if (n == 1) {
          // An inline value fills only its type's size of the field.
          Expect(ReadValue(field, type), Item{ItemKind::Directory, 0, 0, 0, depth + 1});
        } else if ((type == kTypeLong || type == kTypeIfd || type == kTypeLong8 || type == kTypeIfd8) && n <= 64) {
          uint8_t list[64 * 8];
          const size_t unit = UnitSize(type);
          // An out-of-line list is found by moving from this directory's position by the distance
          // between the list's offset and the directory's.
          const int64_t at = size <= inlineBytes ? rel + static_cast<int64_t>(field - directory.data())
                                                 : static_cast<int64_t>(value) - static_cast<int64_t>(offset) + rel;
          // An unreadable list is skipped rather than waited for; its directories are never
          // queued.
          if (!view.Read(at, unit * n, list)) break;
          for (uint64_t i = 0; i < n; ++i) {
            Expect(ReadValue(list + unit * i, type), Item{ItemKind::Directory, 0, 0, 0, depth + 1});
          }
        }
        break;
      case kTagThumbnailOffset:
        // The length entry is looked up anywhere in the directory, so the two tags may come in any
        // order.
        for (uint64_t k = 0; k < entries; ++k) {
          const uint8_t* other = directory.data() + CountSize() + EntrySize() * k;
          if (Read16(other) == kTagThumbnailLength) {
            const uint8_t* length = other + 4 + WordSize();
            Extend(ReadValue(field, type), ReadValue(length, static_cast<uint16_t>(Read16(other + 2))));
            m_hasImage = true;
          }
        }
        break;
      case kTagDngVersion:
        // Set whatever the Make says: if DNGVersion comes first, Make is skipped below. If Make
        // comes first, its extension is only kept aside and is applied at the end only while
        // m_extension is empty, so DNG still wins.
        if (depth == 0) m_extension = "dng";
        break;
      case kTagMake:
        if (depth == 0 && *m_extension == '\0' && n > 1 && n <= 64) {
          // Zero-filled so that a Make shorter than 64 bytes compares against zeros; n is at most
          // 64, the buffer's size.
          char make[64] = {};
          const int64_t at = size <= inlineBytes ? rel + static_cast<int64_t>(field - directory.data())
                                                 : static_cast<int64_t>(value) - static_cast<int64_t>(offset) + rel;
          if (view.Read(at, n, reinterpret_cast<uint8_t*>(make))) m_makeExtension = ExtensionOfMake(make, n);
        }
        break;
      case kTagPhotometric:
        // Photometric and compression are checked at every depth, so sensor data in any
        // sub-directory makes the file a RAW.
        if (n == 1 && IsRawPhotometric(ReadValue(field, type))) m_rawData = true;
        break;
      case kTagCompression:
        if (n == 1 && IsRawCompression(ReadValue(field, type))) m_rawData = true;
        break;
      default:
        break;
    }
  }
  // Inline pairs resolve here; pairs with an array queued stay open until ReadArray fills them.
  FinishPair(pair);
  const uint64_t following = ReadWord(directory.data() + CountSize() + EntrySize() * entries);
  // The next directory is queued one level deeper, so a long or looping chain also stops at
  // kMaxDepth.
  if (following != 0 && depth < kMaxDepth) Expect(following, Item{ItemKind::Directory, 0, 0, 0, depth + 1});
  return true;
}

bool CTiffFile::ReadArray(const SectorView& view, int64_t rel, const Item& item, bool* waiting) {
  const uint32_t unit = UnitSize(item.type);
  // At most 2^20 values of 8 bytes, so this buffer stays within 8 MiB.
  std::vector<uint8_t> bytes(static_cast<size_t>(unit) * item.count);
  if (!view.Read(rel, bytes.size(), bytes.data())) return *waiting = true;
  Pair& p = m_pairs[item.pair];
  std::vector<uint64_t>& values = item.kind == ItemKind::Offsets ? p.offsets : p.counts;
  for (uint32_t i = 0; i < item.count; ++i) values.push_back(ReadValue(bytes.data() + unit * i, item.type));
  (item.kind == ItemKind::Offsets ? p.haveOffsets : p.haveCounts) = true;
  FinishPair(item.pair);
  return true;
}

void CTiffFile::TakePadding(const SectorView& view, uint64_t sector, uint32_t bytesPerSector) {
  // Example: an extent of 1001 gives a pad of 3. If bytes 1001 to 1003 are zeros, the file ends at
  // 1004; otherwise the end stays at 1001.
  const size_t pad = static_cast<size_t>((4 - m_extent % 4) % 4);
  uint8_t bytes[4] = {};
  const int64_t rel = static_cast<int64_t>(m_extent) - static_cast<int64_t>(SectorBase(sector, bytesPerSector));
  if (pad == 0 || !view.Read(rel, pad, bytes)) return;
  if (std::all_of(bytes, bytes + pad, [](uint8_t b) { return b == 0; })) EndAt(m_extent + pad, bytesPerSector);
}

// Returns 0 while items are pending or the end lies past both this sector and the run limit, -1
// when the structure fails, and the type code once the end is fixed.
int32_t CTiffFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                                 uint64_t runLimitSector) {
  if (m_ended) {
    if (sector < lastSector) return 0;
    TakePadding(view, sector, bytesPerSector);
    return TypeCode();
  }
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const uint64_t end = base + bytesPerSector;
  // The map is ordered by offset, so every item that starts before this sector's end is taken in
  // file order. This includes items that point backwards.
  while (!m_pending.empty() && m_pending.begin()->first < end && !m_broken) {
    const auto [offset, item] = *m_pending.begin();
    const int64_t rel = static_cast<int64_t>(offset) - static_cast<int64_t>(base);
    bool waiting = false;
    const bool read = item.kind == ItemKind::Directory ? ReadDirectory(view, rel, offset, item.depth, &waiting)
                                                       : ReadArray(view, rel, item, &waiting);
    if (waiting) {
      // Bytes behind what memory still holds are gone; bytes ahead arrive with the next run.
      if (rel < 0) {
        m_pending.erase(m_pending.begin());
        continue;
      }
      return 0;
    }
    if (!read) return -1;
    // Erased by key, because the directory just read may have queued an item at a lower offset
    // that now heads the map.
    m_pending.erase(offset);
  }
  if (m_broken) return -1;
  if (!m_pending.empty()) return 0;
  // A TIFF without any strip, tile or thumbnail, or one whose strip arrays never arrived, is not
  // taken.
  if (!m_hasImage || !m_pairs.empty()) return -1;
  m_ended = true;
  // A maker's TIFF is its RAW only when it holds sensor data: a scan or an
  // edited picture keeps the camera's Make.
  if (*m_extension == '\0' && m_rawData) m_extension = m_makeExtension;
  EndAt(m_extent, bytesPerSector);
  // The padding check needs the sector that holds lastSector, so it waits when that lies beyond
  // this run.
  if (lastSector > std::max(sector, runLimitSector)) return 0;
  TakePadding(view, sector, bytesPerSector);
  return TypeCode();
}

namespace {
constexpr char kRafMagic[] = "FUJIFILMCCD-RAW ";
// Offsets and lengths in the RAF header.
constexpr size_t kRafJpeg = 84;
constexpr size_t kRafCfaHeader = 92;
constexpr size_t kRafCfa = 100;
constexpr size_t kRafHeaderSize = 108;
constexpr uint64_t kMaxRafSize = 1ull << 31;

}  // namespace

std::unique_ptr<CBaseFile> CRafFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                               CVolumeAccess* access) {
  // The magic is compared without its terminating NUL: 16 bytes.
  if (!Fits(data, 0, kRafHeaderSize) || std::memcmp(data.data(), kRafMagic, sizeof kRafMagic - 1) != 0) return nullptr;
  uint64_t end = kRafHeaderSize;
  // JPEG, CFA header and CFA data each give a 32-bit offset and length at 84, 92 and 100. Example:
  // a JPEG at 148 of length 50000 gives an end of at least 50148.
  for (const size_t field : {kRafJpeg, kRafCfaHeader, kRafCfa}) {
    const uint64_t offset = BE32(data.data() + field), length = BE32(data.data() + field + 4);
    if (length == 0) continue;
    if (offset < kRafHeaderSize) return nullptr;
    // Both parts are 32-bit, so their sum cannot wrap a 64-bit end.
    end = std::max(end, offset + length);
  }
  // The embedded JPEG is always there.
  if (BE32(data.data() + kRafJpeg + 4) == 0 || end > kMaxRafSize) return nullptr;
  std::unique_ptr<CRafFile> file(new CRafFile(sector, access));
  // Only the JPEG and the CFA header become landmarks; the CFA data counts only toward the end.
  file->m_landmarks.push_back({BE32(data.data() + kRafJpeg), false, BE32(data.data() + kRafJpeg + 4)});
  if (const uint32_t length = BE32(data.data() + kRafCfaHeader + 4); length != 0) {
    file->m_landmarks.push_back({BE32(data.data() + kRafCfaHeader), true, length});
  }
  // Sorted so that ExamineSector can check landmarks in the order their sectors arrive.
  std::sort(file->m_landmarks.begin(), file->m_landmarks.end(),
            [](const Landmark& a, const Landmark& b) { return a.offset < b.offset; });
  file->m_end = end;
  file->EndAt(end, bytesPerSector);
  return file;
}

namespace {
// The bytes a landmark's check reads: a JPEG's SOI and next marker; a CFA
// header's record count and first record's tag and size.
constexpr size_t kRafLandmarkBytes = 8;
}  // namespace

bool CRafFile::Verify(const Landmark& mark, const SectorView& view, int64_t rel) const {
  uint8_t b[kRafLandmarkBytes];
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kRafLandmarkBytes, mark.length));
  // Bytes no longer in memory were in a sector that was not checked; the
  // structure is taken on trust rather than dropped.
  if (!view.Read(rel, n, b)) return true;
  // The embedded JPEG must begin with the bytes FF D8 FF.
  if (!mark.cfaHeader) return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
  if (n < kRafLandmarkBytes) return false;
  const uint32_t records = BE32(b);
  const uint64_t firstSize = BE16(b + 6);
  // Example: a CFA header of length 100 claiming 30 records needs 120 bytes and fails. A first
  // record sized 95 also fails, since 8 + 95 > 100.
  return records != 0 && uint64_t{records} * 4 <= mark.length && 8 + firstSize <= mark.length;
}

int32_t CRafFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  while (m_checked < m_landmarks.size()) {
    const Landmark& mark = m_landmarks[m_checked];
    const uint64_t need = std::min<uint64_t>(kRafLandmarkBytes, mark.length);
    // A landmark is checked only once all of its first bytes, up to 8, lie before this sector's
    // end.
    if (mark.offset + need > base + bytesPerSector) break;
    if (!Verify(mark, view, static_cast<int64_t>(mark.offset) - static_cast<int64_t>(base))) return -1;
    ++m_checked;
  }
  return sector >= lastSector ? kTypeRaw : 0;
}

bool CRafFile::HoldsSector(uint64_t sector, uint32_t bytesPerSector) const {
  // Example: landmarks at 148 and 60000 with only the first checked hold only sectors that start
  // before 60000; with both checked, the file holds everything up to m_end.
  const uint64_t vouched = m_checked < m_landmarks.size() ? m_landmarks[m_checked].offset : m_end;
  return SectorBase(sector, bytesPerSector) < vouched;
}

std::unique_ptr<CBaseFile> CreateTiffOrCameraRaw(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                           CVolumeAccess* access) {
  if (data.size() >= 4 && std::memcmp(data.data(), "FUJI", 4) == 0) {
    return CRafFile::TryCreate(data, sector, bytesPerSector, access);
  }
  // A CRW's signature stands at offset 6, after its byte order and header length.
  if (data.size() >= 14 && std::memcmp(data.data() + 6, "HEAPCCDR", 8) == 0) {
    return CCrwFile::TryCreate(data, sector, bytesPerSector, access);
  }
  if (data.size() >= 4 && std::memcmp(data.data(), "FOVb", 4) == 0) {
    return CX3fFile::TryCreate(data, sector, bytesPerSector, access);
  }
  return CTiffFile::TryCreate(data, sector, bytesPerSector, access);
}
