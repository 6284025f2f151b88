#include "filetypes/IsoMediaFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {
// A brand is four letters, digits or spaces.
bool IsBrandName(const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    const bool ok = (p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z') || (p[i] >= '0' && p[i] <= '9') || p[i] == ' ';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

// ISO base media: top-level boxes from ftyp, whose major brand names the kind.
int32_t CIsoMediaFile::KindOfBrand(const uint8_t* brand) {
  static constexpr struct {
    const char* brand;
    int32_t type;
  } kBrands[] = {
      {"qt  ", kTypeMov}, {"isom", kTypeMp4}, {"iso2", kTypeMp4}, {"iso4", kTypeMp4}, {"iso5", kTypeMp4},
      {"iso6", kTypeMp4}, {"mp41", kTypeMp4}, {"mp42", kTypeMp4}, {"avc1", kTypeMp4}, {"dash", kTypeMp4},
      {"MSNV", kTypeMp4}, {"M4V ", kTypeM4v}, {"M4VH", kTypeM4v}, {"M4VP", kTypeM4v}, {"3gp4", kType3gp},
      {"3gp5", kType3gp}, {"3gp6", kType3gp}, {"3gp7", kType3gp}, {"3gp8", kType3gp}, {"3gp9", kType3gp},
      {"3gs7", kType3gp}, {"3g2a", kType3g2}, {"3g2b", kType3g2}, {"3g2c", kType3g2}, {"heic", kTypeHeic},
      {"heix", kTypeHeic}, {"heim", kTypeHeic}, {"heis", kTypeHeic}, {"hevc", kTypeHeic}, {"hevx", kTypeHeic},
      {"mif1", kTypeHeic}, {"msf1", kTypeHeic}, {"avif", kTypeAvif}, {"avis", kTypeAvif}, {"M4A ", kTypeM4a},
      {"M4B ", kTypeM4a}, {"crx ", kTypeCr3},
  };
  for (const auto& b : kBrands) {
    if (std::memcmp(brand, b.brand, 4) == 0) return b.type;
  }
  return 0;
}

namespace {
// Box names as writers make them: lower-case letters, digits and spaces.
bool IsBoxName(const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    if (!((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= '0' && p[i] <= '9') || p[i] == ' ')) return false;
  }
  return p[0] != ' ';
}
}  // namespace

std::unique_ptr<CBaseFile> CIsoMediaFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 16)) return nullptr;
  // QuickTime before ftyp: the movie first (its header among the first boxes
  // inside it), or a wide box before the media data.
  if (Is(data.data() + 4, "moov")) {
    const uint8_t* child = data.data() + 12;
    const bool movie = Is(child, "mvhd") || Is(child, "cmov") || Is(child, "prfl") || Is(child, "iods");
    if (BE32(data.data()) < 16 || !movie) return nullptr;
    return std::unique_ptr<CBaseFile>(new CIsoMediaFile(sector, access, kTypeMov));
  }
  if (Is(data.data() + 4, "wide")) {
    if (BE32(data.data()) != 8 || !Is(data.data() + 12, "mdat")) return nullptr;
    return std::unique_ptr<CBaseFile>(new CIsoMediaFile(sector, access, kTypeMov));
  }
  if (!Is(data.data() + 4, "ftyp")) return nullptr;
  const uint32_t size = BE32(data.data());
  if (size < 16 || size > 4096 || size % 4 != 0) return nullptr;
  // The kind from the major brand, else from the first compatible brand that
  // names one; a maker's own brand (Sony's XAVC, Casio's caqv ...) on a
  // well-formed ftyp is still a movie of the base format.
  int32_t type = KindOfBrand(data.data() + 8);
  // A low-overhead picture (brand mif3) names its coding where the minor version stands.
  if (Is(data.data() + 8, "mif3")) type = KindOfBrand(data.data() + 12) == kTypeAvif ? kTypeAvif : kTypeHeic;
  for (uint32_t at = 16; type == 0 && at + 4 <= size && Fits(data, at, 4); at += 4) type = KindOfBrand(data.data() + at);
  if (type == 0 && IsBrandName(data.data() + 8)) type = kTypeMp4;
  if (type == 0) return nullptr;
  return std::unique_ptr<CBaseFile>(new CIsoMediaFile(sector, access, type));
}

int32_t CIsoMediaFile::TypeAtEnd() const {
  if (!CWalkedFile::EndEstablished()) return KeptWhenCut() ? m_type : -1;
  return m_movie && m_data ? m_type : -1;
}

bool CIsoMediaFile::KeptWhenCut() const {
  const bool video = m_type == kTypeMp4 || m_type == kTypeMov || m_type == kType3gp || m_type == kType3g2 || m_type == kTypeM4v;
  return video && m_data && !m_toEndOfSpace;
}

namespace {
// A picture's meta box or a movie's moov box larger than this is not read for
// where its coded data lies.
constexpr uint64_t kMaxMetaRead = 16u << 20;
}  // namespace

void CIsoMediaFile::ReadCodedData(const SectorView& view, int64_t rel, uint64_t size, bool meta) {
  // A box across the end of the run is not waited for: its data goes unchecked.
  if (size > kMaxMetaRead || !view.Holds(rel, size)) return;
  std::vector<uint8_t> box(size);
  view.Read(rel, size, box.data());
  // A movie box after the media data whose boxes do not nest runs into
  // another file's bytes: the rest of it lies in a piece of its own.
  if (!meta && m_data && KeptWhenCut() && !BoxesNest(box)) m_movieBroken = true;
  m_units = CUnitWalk(meta ? ReadItemExtents(box) : ReadVideoChunks(box));
  if (!meta) m_audioFrames = ReadAudioFrames(box);
}

bool CIsoMediaFile::AudioHolds(const SectorView& view, uint64_t base, uint64_t end) {
  // Frames are checked where at least two start in the sector: not one of
  // them an AAC frame's start is another file's bytes.
  auto frame = std::lower_bound(m_audioFrames.begin(), m_audioFrames.end(), base);
  int starts = 0, passed = 0;
  for (; frame != m_audioFrames.end() && *frame < end; ++frame) {
    uint8_t first = 0;
    if (!view.Read(static_cast<int64_t>(*frame) - static_cast<int64_t>(base), 1, &first)) continue;
    ++starts;
    passed += IsAacFrameStart(first) ? 1 : 0;
  }
  return starts < 2 || passed > 0;
}

bool CIsoMediaFile::UnitsHold(const SectorView& view, uint64_t base, uint64_t end) {
  uint64_t offset = 0;
  size_t need = 0;
  while (m_units.Next(&offset, &need) && offset + need <= end) {
    uint8_t bytes[16];
    // Bytes no longer in memory lay in a sector not checked: taken on trust.
    if (!view.Read(static_cast<int64_t>(offset) - static_cast<int64_t>(base), need, bytes)) {
      m_units.Skip();
    } else if (!m_units.Check(ByteSpan(bytes, need))) {
      return false;
    }
  }
  return true;
}

int32_t CIsoMediaFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                                     uint64_t runLimitSector) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const int32_t result = CWalkedFile::ExamineSector(sector, view, bytesPerSector, runLimitSector);
  if (result == -1) return -1;
  if (UnitsHold(view, base, base + bytesPerSector) && AudioHolds(view, base, base + bytesPerSector)) return result;
  // Another file's data where the video's next unit should start: the video
  // goes on in a piece of its own, unless it is no video at all.
  return CutBefore(sector, bytesPerSector);
}

CWalkedFile::Step CIsoMediaFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  static constexpr std::string_view kTopLevel[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta",
                                                   "pdin", "moof", "mfra", "sidx", "styp", "ssix", "prft", "emsg",
                                                   "pnot", "junk", "mini"};
  uint8_t header[16];
  if (!view.Read(rel, 8, header)) {
    // Past the run: a whole movie ends where its last box did.
    return m_movie && m_data && offset == m_lastEnd ? (*next = offset, Step::End) : Step::Wait;
  }
  bool known = false;
  for (std::string_view box : kTopLevel) known = known || Is(header + 4, box);
  // A file type box past the first box starts another file (the next video
  // a camera wrote right after this one's media data).
  if (offset != 0 && Is(header + 4, "ftyp")) known = false;
  uint64_t size = BE32(header);
  // A maker's own box after a whole movie (Samsung's "sefd") is the file's
  // when it looks like one and ends within the free space read.
  const bool makers = m_movie && m_data && IsBoxName(header + 4) && size >= 8 && offset + size <= RunEnd();
  if (!known && !makers) {
    // The media data ran into another file's bytes before the movie box came:
    // a camera's video, its clusters between another file's.
    if (m_data && !m_movie && KeptWhenCut()) return Step::Reject;
    *next = offset;
    return Step::End;
  }
  if (size == 1) {
    if (!view.Read(rel, 16, header)) return Step::Wait;
    size = BE64(header + 8);
    if (size < 16) return Step::Reject;
  } else if (size == 0) {
    // The last box, to the end of the file: as far as the free space it lies in goes.
    if (!Is(header + 4, "mdat") || !m_movie) return Step::Reject;
    m_data = true;
    m_toEndOfSpace = true;
    *next = RunEnd() > offset + 8 ? RunEnd() : 0;
    return Step::End;
  } else if (size < 8) {
    return Step::Reject;
  }
  if (Is(header + 4, "moov") || Is(header + 4, "meta")) m_movie = true;
  if ((Is(header + 4, "meta") || Is(header + 4, "moov")) && m_units.Empty()) {
    ReadCodedData(view, rel, size, Is(header + 4, "meta"));
    if (m_movieBroken) {
      m_movie = false;
      return Step::Reject;
    }
  }
  if (Is(header + 4, "mdat") || Is(header + 4, "moof")) m_data = true;
  // A low-overhead picture's one box holds its description and its coded data.
  if (Is(header + 4, "mini")) m_movie = m_data = true;
  *next = offset + size;
  m_lastEnd = *next;
  return Step::Next;
}
