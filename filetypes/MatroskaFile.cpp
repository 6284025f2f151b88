#include "filetypes/MatroskaFile.h"

#include <cstring>
#include <string_view>

namespace {

// A Matroska variable-length integer: its length from the first byte's
// leading zeros; with the marker bit kept for an element ID.
bool ReadVint(const SectorView& view, int64_t rel, bool keepMarker, uint64_t* value, uint32_t* length,
              bool* unknown) {
  uint8_t bytes[8];
  if (!view.Read(rel, 1, bytes)) return false;
  uint32_t n = 1;
  while (n <= 8 && !(bytes[0] & (0x80 >> (n - 1)))) ++n;
  if (n > 8) {
    *length = 0;
    return true;
  }
  if (!view.Read(rel, n, bytes)) return false;
  uint64_t v = keepMarker ? bytes[0] : (bytes[0] & ((0x80 >> (n - 1)) - 1));
  bool allOnes = v == static_cast<uint64_t>((0x80 >> (n - 1)) - 1);
  for (uint32_t i = 1; i < n; ++i) {
    v = v << 8 | bytes[i];
    allOnes = allOnes && bytes[i] == 0xFF;
  }
  *value = v;
  *length = n;
  if (unknown) *unknown = !keepMarker && allOnes;
  return true;
}

constexpr uint64_t kEbmlId = 0x1A45DFA3;
constexpr uint64_t kSegmentId = 0x18538067;
constexpr uint64_t kClusterId = 0x1F43B675;
constexpr uint64_t kDocTypeId = 0x4282;
// What a Segment holds at its top level.
constexpr uint64_t kSegmentChildren[] = {0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1C53BB6B, kClusterId, 0x1043A770,
                                         0x1254C367, 0x1941A469, 0xEC, 0xBF};

}  // namespace

// Matroska and WebM: the EBML header naming the document type, then the
// Segment, of the size it gives, or, when that is unknown, of its children.
std::unique_ptr<CBaseFile> CMatroskaFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 8) || BE32(data.data()) != kEbmlId) return nullptr;
  SectorView view{{}, data, 0};
  uint64_t headerSize = 0;
  uint32_t n = 0;
  bool unknown = false;
  if (!ReadVint(view, 4, false, &headerSize, &n, &unknown) || n == 0 || unknown || headerSize > 256) return nullptr;
  const uint64_t headerEnd = 4 + n + headerSize;
  if (headerEnd > data.size()) return nullptr;
  int32_t type = 0;
  for (uint64_t at = 4 + n; at < headerEnd;) {
    uint64_t id = 0, size = 0;
    uint32_t idLength = 0, sizeLength = 0;
    if (!ReadVint(view, static_cast<int64_t>(at), true, &id, &idLength, nullptr) || idLength == 0) return nullptr;
    if (!ReadVint(view, static_cast<int64_t>(at + idLength), false, &size, &sizeLength, nullptr) || sizeLength == 0) {
      return nullptr;
    }
    const uint64_t body = at + idLength + sizeLength;
    if (body + size > headerEnd) return nullptr;
    if (id == kDocTypeId) {
      const std::string_view docType(reinterpret_cast<const char*>(data.data() + body), size);
      if (docType.rfind("matroska", 0) == 0) type = kTypeMkv;
      if (docType.rfind("webm", 0) == 0) type = kTypeWebm;
    }
    at = body + size;
  }
  if (type == 0) return nullptr;
  return std::unique_ptr<CBaseFile>(new CMatroskaFile(sector, access, type, headerEnd));
}

CWalkedFile::Step CMatroskaFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  if (m_sizedSegment && offset == m_segmentEnd) {
    *next = offset;
    return Step::End;
  }
  uint64_t id = 0, size = 0;
  uint32_t idLength = 0, sizeLength = 0;
  bool unknown = false;
  if (!ReadVint(view, rel, true, &id, &idLength, nullptr)) {
    // The data ends here: a Segment of unknown size may end with it; one of
    // known size has more to come.
    return m_inSegment && m_clusters > 0 && !m_sizedSegment ? (*next = offset, Step::End) : Step::Wait;
  }
  // Bytes that are no element end a Segment of unknown size, after its clusters.
  const auto notAnElement = [&] {
    return m_inSegment && m_clusters > 0 && !m_sizedSegment ? (*next = offset, Step::End) : Step::Reject;
  };
  if (idLength == 0) return notAnElement();
  if (!ReadVint(view, rel + idLength, false, &size, &sizeLength, &unknown)) return Step::Wait;
  if (sizeLength == 0) return notAnElement();
  const uint64_t body = offset + idLength + sizeLength;
  if (!m_inSegment) {
    if (id != kSegmentId) return Step::Reject;
    // A Segment of known size is walked too, to its end: a header whose
    // clusters were overwritten is cut where they stop.
    m_sizedSegment = !unknown;
    m_segmentEnd = body + size;
    m_inSegment = true;
    *next = body;
    return Step::Next;
  }
  bool child = false;
  for (uint64_t known : kSegmentChildren) child = child || id == known;
  if (m_sizedSegment) {
    if (!child || (!unknown && body + size > m_segmentEnd)) return Step::Reject;
    if (id == kClusterId) ++m_clusters;
    // A cluster of unknown size, as a live recording leaves, runs to the Segment's end.
    *next = unknown ? m_segmentEnd : body + size;
    return Step::Next;
  }
  if (!child || unknown) {
    // The first element no Segment holds ends a Segment of unknown size.
    *next = offset;
    return m_clusters > 0 ? Step::End : Step::Reject;
  }
  if (id == kClusterId) ++m_clusters;
  *next = body + size;
  return Step::Next;
}
