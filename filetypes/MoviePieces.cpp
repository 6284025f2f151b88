// MP4, MOV and 3GP videos in pieces. Cameras write two or more files at once
// (a video with its low-resolution copy, front and rear cameras), so their
// clusters interleave, and most write the movie box, the index of every
// chunk, last. The movie box is looked for where the media data must end: at
// that very place of a unit of free space. Its chunk tables then say where
// each NAL unit of the video starts and how long it is, and each unit of the
// file is the one where those units run on exactly; where they break, the
// unit of free space they run on in is the file's next piece.

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

#include "filetypes/CarvedFormats.h"
#include "filetypes/IsoItems.h"
#include "filetypes/PieceSearch.h"
#include "filetypes/WalkedFile.h"

namespace {

constexpr uint64_t kBoxHeader = 8;
constexpr uint64_t kMaxMovieBox = 64ull << 20;
// What is read of a file's first piece for its boxes before the media data.
constexpr uint64_t kMaxHeadBytes = 1ull << 20;
// How far past the file's start its movie box, and past a break its next
// piece, are looked for.
constexpr uint64_t kMaxMovieWindow = 4ull << 30;
constexpr uint64_t kPieceWindow = 64ull << 20;
constexpr size_t kMaxMovieCandidates = 8;
// Pieces of the media data; the movie box may lie in two more of its own.
constexpr int kMaxVideoPieces = CPieceSearch::kMaxJoinedPieces - 2;
// Bounds of the search for one file: units whose bytes are tested, and units read.
constexpr uint64_t kMaxCandidateTests = 1u << 20;
constexpr uint64_t kMaxUnitsRead = 32768;
// The most units a file is followed through: what is kept of it at each
// break grows with them.
constexpr uint64_t kMaxUnits = 1u << 19;
// What a NAL unit's check reads: its length and its header (two bytes in HEVC).
constexpr size_t kNalCheckBytes = 6;

bool IsName(const uint8_t* p, const char* name) { return std::memcmp(p, name, 4) == 0; }

// The key of the index of movie boxes a search keeps for all its videos.
constexpr char kMovieBoxesKey = 0;

bool IsVideoType(int32_t type) {
  return type == kTypeMp4 || type == kTypeMov || type == kType3gp || type == kType3g2 || type == kTypeM4v;
}

// Where a file's boxes put its media data and its movie box.
struct MovieHead {
  uint64_t mdatPayload = 0;
  uint64_t mdatEnd = 0;
  std::vector<uint8_t> moov;  // when the movie box comes before the media data
};

// A NAL unit's header as its coding defines it: the forbidden bit clear; for
// AVC a type of the standard's with the reference flag it must have; for
// HEVC (two bytes) a type of the standard's, layer 0 and a temporal id.
bool IsNalHeader(const uint8_t* header, uint64_t length, bool hevc) {
  if ((header[0] & 0x80) != 0) return false;
  if (hevc) {
    const uint8_t type = (header[0] >> 1) & 0x3F;
    if (length < 2) return false;
    return type <= 40 && (header[0] & 1) == 0 && (header[1] >> 3) == 0 && (header[1] & 7) != 0;
  }
  const uint8_t type = header[0] & 0x1F;
  const bool referenced = (header[0] & 0x60) != 0;
  if (type == 0 || type > 21 || (type >= 16 && type <= 18)) return false;
  if (type == 5 && !referenced) return false;
  if ((type == 6 || (type >= 9 && type <= 12)) && referenced) return false;
  return true;
}

// The video's NAL units, one after another through each chunk of known length.
class CNalChain {
 public:
  explicit CNalChain(std::vector<ItemExtent> extents) : m_extents(std::move(extents)) { Settle(); }
  bool Done() const { return m_index >= m_extents.size(); }
  uint64_t At() const { return m_at; }
  // Checks the NAL unit at At() from its first bytes and steps past it.
  bool Check(const uint8_t* bytes) {
    const ItemExtent& extent = m_extents[m_index];
    const uint64_t end = extent.offset + extent.length;
    const uint64_t length = BE32(bytes);
    if (length < 1 || m_at + 4 + length > end || !IsNalHeader(bytes + 4, length, extent.hevc)) return false;
    m_at += 4 + length;
    if (m_at == end) {
      ++m_index;
      Settle();
    }
    return true;
  }

 private:
  // To the next extent whose units can be followed.
  void Settle() {
    while (m_index < m_extents.size() &&
           (m_extents[m_index].coding != ItemCoding::NalUnits || m_extents[m_index].length < 5)) {
      ++m_index;
    }
    if (m_index < m_extents.size()) m_at = m_extents[m_index].offset;
  }
  std::vector<ItemExtent> m_extents;
  size_t m_index = 0;
  uint64_t m_at = 0;
};

class CMovieJoin {
 public:
  CMovieJoin(CBaseFile& file, CPieceSearch& search)
      : m_file(file), m_search(search), m_bps(search.BytesPerSector()), m_unitSectors(search.AlignSectors()) {
    uint64_t boundary = file.firstSector;
    while (!search.IsPieceBoundary(boundary) && boundary - file.firstSector < m_unitSectors) ++boundary;
    m_firstUnitSectors = boundary > file.firstSector ? boundary - file.firstSector : m_unitSectors;
  }

  bool Join() {
    if (m_bps == 0 || !IsVideoType(m_file.typeCode)) return false;
    const std::optional<MovieHead> head = ReadHead();
    if (!head) return false;
    if (!head->moov.empty()) return JoinWithMovie(*head, head->moov, head->mdatEnd, {});
    // The movie box after the media data: wherever a unit of free space holds it at its place.
    for (uint64_t sector : MovieBoxCandidates(head->mdatEnd)) {
      std::vector<uint8_t> moov;
      std::vector<uint64_t> units;
      if (!ReadMovieBox(sector, head->mdatEnd, &moov, &units)) continue;
      if (JoinWithMovie(*head, moov, head->mdatEnd + moov.size(), units)) return true;
    }
    return false;
  }

 private:
  uint64_t UnitOf(uint64_t offset) const {
    const uint64_t first = m_firstUnitSectors * m_bps;
    return offset < first ? 0 : 1 + (offset - first) / (uint64_t{m_unitSectors} * m_bps);
  }
  uint64_t UnitStart(uint64_t unit) const {
    return unit == 0 ? 0 : (m_firstUnitSectors + (unit - 1) * m_unitSectors) * m_bps;
  }
  uint64_t UnitSectors(uint64_t unit) const { return unit == 0 ? m_firstUnitSectors : m_unitSectors; }

  // A unit of free space no whole file holds and this file does not use yet.
  bool Available(uint64_t sector, uint64_t sectors) {
    for (uint64_t s = sector; s < sector + sectors; ++s) {
      if (!m_search.IsFreeUnclaimed(s)) return false;
    }
    return m_used.count(sector) == 0;
  }

  bool ReadBytes(uint64_t sector, uint64_t offset, size_t n, uint8_t* out) {
    const uint64_t first = sector + offset / m_bps;
    const uint64_t count = (offset % m_bps + n + m_bps - 1) / m_bps;
    std::vector<uint8_t> buffer(static_cast<size_t>(count * m_bps));
    if (!m_search.ReadSectors(first, count, buffer.data())) return false;
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset % m_bps), n, out);
    return true;
  }

  std::optional<MovieHead> ReadHead() {
    std::vector<uint8_t> bytes(static_cast<size_t>(kMaxHeadBytes));
    // The first piece as the scan left it: at least the unit the file starts in.
    const uint64_t sectors = std::min<uint64_t>(kMaxHeadBytes / m_bps, m_file.lastSector - m_file.firstSector + 1);
    if (!m_search.ReadSectors(m_file.firstSector, sectors, bytes.data())) return std::nullopt;
    bytes.resize(static_cast<size_t>(sectors * m_bps));
    MovieHead head;
    for (uint64_t at = 0; at + kBoxHeader <= bytes.size();) {
      uint64_t size = BE32(bytes.data() + at);
      uint64_t header = kBoxHeader;
      if (size == 1) {
        if (at + 16 > bytes.size()) return std::nullopt;
        size = BE64(bytes.data() + at + 8);
        header = 16;
      }
      if (size < header || at + size < at) return std::nullopt;
      if (IsName(bytes.data() + at + 4, "mdat")) {
        head.mdatPayload = at + header;
        head.mdatEnd = at + size;
        return head.mdatEnd > head.mdatPayload ? std::optional<MovieHead>(std::move(head)) : std::nullopt;
      }
      if (IsName(bytes.data() + at + 4, "moov")) {
        // A movie box before the media data lies in the file's first piece.
        if (size > kMaxMovieBox || at + size > bytes.size()) return std::nullopt;
        head.moov.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
      }
      at += size;
    }
    return std::nullopt;
  }

  // The units of free space after the file's start holding "moov" and its
  // header's "mvhd" where the media data ends within a unit, nearest first:
  // from the index of every movie box in the free space, read once.
  std::vector<uint64_t> MovieBoxCandidates(uint64_t mdatEnd) {
    std::vector<uint64_t> found;
    const uint64_t unit = UnitOf(mdatEnd);
    if (unit == 0) return found;
    const uint64_t within = mdatEnd - UnitStart(unit);
    const uint64_t first = m_file.firstSector + m_firstUnitSectors;
    // As far as four times the media data: a camera writes two or three files at once.
    const uint64_t window = (mdatEnd > kMaxMovieWindow / 4 ? kMaxMovieWindow : std::min(kMaxMovieWindow, 4 * mdatEnd + kPieceWindow)) / m_bps;
    const std::vector<uint64_t>& boxes = MovieBoxes();
    for (auto box = std::lower_bound(boxes.begin(), boxes.end(), first * m_bps);
         box != boxes.end() && *box < (m_file.firstSector + window) * m_bps && found.size() < kMaxMovieCandidates; ++box) {
      if (*box < within || (*box - within) % m_bps != 0) continue;
      const uint64_t sector = (*box - within) / m_bps;
      if (m_search.IsPieceBoundary(sector) && m_search.IsFreeUnclaimed(sector)) found.push_back(sector);
    }
    return found;
  }

  // Every movie box in the free space, as the byte it starts at: a box
  // header, "mvhd" first inside it, of a size a movie box has.
  const std::vector<uint64_t>& MovieBoxes() {
    std::shared_ptr<void>& state = m_search.JoinerState(&kMovieBoxesKey);
    if (!state) {
      auto boxes = std::make_shared<std::vector<uint64_t>>();
      m_search.ReadFreeSpace(0, [&](uint64_t firstSector, ByteSpan bytes) {
        for (const uint8_t* at = bytes.data(); at < bytes.data() + bytes.size(); ++at) {
          at = static_cast<const uint8_t*>(std::memchr(at, 'm', static_cast<size_t>(bytes.data() + bytes.size() - at)));
          if (at == nullptr) break;
          const size_t name = static_cast<size_t>(at - bytes.data());
          if (name < 4 || !Fits(bytes, name + 8, 4) || !IsName(at, "moov") || !IsName(at + 8, "mvhd")) continue;
          const uint64_t size = BE32(bytes.data() + name - 4);
          if (size < 16 || size > kMaxMovieBox) continue;
          boxes->push_back(firstSector * m_bps + name - 4);
        }
      });
      std::sort(boxes->begin(), boxes->end());
      boxes->erase(std::unique(boxes->begin(), boxes->end()), boxes->end());
      state = boxes;
    }
    return *std::static_pointer_cast<std::vector<uint64_t>>(state);
  }

  // The movie box from the unit it starts in: in the units after it, or,
  // where its boxes do not nest there, with its rest in a piece of its own.
  // units become the first sector of each unit it lies in.
  bool ReadMovieBox(uint64_t sector, uint64_t mdatEnd, std::vector<uint8_t>* moov, std::vector<uint64_t>* units) {
    const uint64_t first = UnitOf(mdatEnd);
    const uint64_t within = mdatEnd - UnitStart(first);
    uint8_t header[4];
    if (!ReadBytes(sector, within, 4, header)) return false;
    const uint64_t size = BE32(header);
    const uint64_t count = UnitOf(mdatEnd + size - 1) - first + 1;
    units->clear();
    for (uint64_t u = 0; u < count; ++u) units->push_back(sector + u * m_unitSectors);
    if (ReadUnits(*units, within, size, moov) && BoxesNest(*moov)) return true;
    // One break inside the box: its rest where the boxes nest again.
    for (uint64_t cut = 1; cut < count; ++cut) {
      const uint64_t from = (*units)[cut - 1] + m_unitSectors;
      for (uint64_t start = from; start < from + kPieceWindow / m_bps; ++start) {
        if (!m_search.IsPieceBoundary(start)) continue;
        if (++m_tests > kMaxCandidateTests || m_unitsRead > kMaxUnitsRead) return false;
        std::vector<uint64_t> trial(units->begin(), units->begin() + static_cast<std::ptrdiff_t>(cut));
        for (uint64_t u = cut; u < count; ++u) trial.push_back(start + (u - cut) * m_unitSectors);
        if (!Available(start, (count - cut) * m_unitSectors)) continue;
        ++m_unitsRead;
        if (ReadUnits(trial, within, size, moov) && BoxesNest(*moov)) {
          *units = std::move(trial);
          return true;
        }
      }
    }
    return false;
  }

  // size bytes from within the first of units, read through them in turn.
  bool ReadUnits(const std::vector<uint64_t>& units, uint64_t within, uint64_t size, std::vector<uint8_t>* out) {
    out->assign(static_cast<size_t>(size), 0);
    const uint64_t unitBytes = uint64_t{m_unitSectors} * m_bps;
    for (uint64_t done = 0, u = 0; done < size; ++u) {
      if (u >= units.size() || !Available(units[u], m_unitSectors)) return false;
      const uint64_t offset = u == 0 ? within : 0;
      const uint64_t take = std::min(size - done, unitBytes - offset);
      if (!ReadBytes(units[u], offset, static_cast<size_t>(take), out->data() + done)) return false;
      done += take;
    }
    return true;
  }

  // The file's unit holding offset, read through the units mapped so far.
  bool ReadMapped(uint64_t offset, size_t n, uint8_t* out) {
    for (size_t done = 0; done < n;) {
      const uint64_t unit = UnitOf(offset + done);
      if (unit >= m_map.size() || m_map[unit] == kUnmapped) return false;
      const uint64_t within = offset + done - UnitStart(unit);
      const size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, UnitSectors(unit) * m_bps - within));
      if (!ReadBytes(m_map[unit], within, take, out + done)) return false;
      done += take;
    }
    return true;
  }

  void Map(uint64_t unit, uint64_t sector, std::vector<uint64_t>* mapped = nullptr) {
    if (m_map.size() <= unit) m_map.resize(static_cast<size_t>(unit + 1), kUnmapped);
    m_map[unit] = sector;
    m_used.insert(sector);
    if (mapped) mapped->push_back(unit);
  }
  bool Mapped(uint64_t unit) const { return unit < m_map.size() && m_map[unit] != kUnmapped; }
  void Unmap(const std::vector<uint64_t>& units) {
    for (uint64_t unit : units) {
      m_used.erase(m_map[unit]);
      m_guessed.erase(unit);
      m_map[unit] = kUnmapped;
    }
  }
  uint64_t ContinuationOf(uint64_t unit) const { return m_map[unit] + UnitSectors(unit); }

  // Maps every unit up to unit where the piece before it goes on; false
  // where free space does not let it.
  bool MapOnward(uint64_t unit, std::vector<uint64_t>* mapped) {
    for (uint64_t u = 1; u <= unit; ++u) {
      if (Mapped(u)) continue;
      const uint64_t at = ContinuationOf(u - 1);
      if (!Available(at, UnitSectors(u))) return false;
      Map(u, at, mapped);
    }
    return true;
  }

  // What the movie's audio says of a unit of the file lying at sector: +1
  // for each AAC frame starting in it whose first byte is one, -1 for each
  // that is not. Other bytes than the audio's fail most frames.
  int AudioEvidence(uint64_t unit, uint64_t sector) {
    const uint64_t start = UnitStart(unit), end = start + UnitSectors(unit) * m_bps;
    auto frame = std::lower_bound(m_audio.begin(), m_audio.end(), start);
    if (frame == m_audio.end() || *frame >= end) return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(end - start));
    if (!m_search.ReadSectors(sector, UnitSectors(unit), bytes.data())) return 0;
    int evidence = 0;
    for (; frame != m_audio.end() && *frame < end; ++frame) evidence += IsAacFrameStart(bytes[*frame - start]) ? 1 : -1;
    return evidence;
  }

  // Maps the units after last up to unit, whose first sector is sector: the
  // piece of last goes on over some, and the piece that holds unit reaches
  // back over the rest. Where the two meet no NAL unit starts; the audio
  // chooses, else the piece before goes on as far as it can. False when
  // they cannot meet.
  bool Bridge(uint64_t last, uint64_t unit, uint64_t sector, std::vector<uint64_t>* mapped) {
    const uint64_t gap = unit - last - 1;
    std::optional<uint64_t> best;
    int bestEvidence = 0;
    for (uint64_t keep = gap + 1; keep-- > 0;) {
      std::vector<uint64_t> trial;
      const bool holds = BridgeWith(last, unit, sector, keep, &trial);
      int evidence = 0;
      for (uint64_t u : trial) evidence += holds && !m_audio.empty() ? AudioEvidence(u, m_map[u]) : 0;
      Unmap(trial);
      if (holds && (!best || evidence > bestEvidence)) {
        best = keep;
        bestEvidence = evidence;
      }
      if (holds && m_audio.empty()) break;
    }
    if (!best) return false;
    std::vector<uint64_t> trial;
    BridgeWith(last, unit, sector, *best, &trial);
    mapped->insert(mapped->end(), trial.begin(), trial.end());
    m_guessed.insert(trial.begin(), trial.end());
    return true;
  }

  // The bridge with keep units in the piece before.
  bool BridgeWith(uint64_t last, uint64_t unit, uint64_t sector, uint64_t keep, std::vector<uint64_t>* trial) {
    for (uint64_t u = last + 1; u <= last + keep; ++u) {
      const uint64_t next = ContinuationOf(u - 1);
      if (!Available(next, UnitSectors(u))) return false;
      Map(u, next, trial);
    }
    for (uint64_t v = last + keep + 1; v < unit; ++v) {
      const uint64_t back = (unit - v) * m_unitSectors;
      if (back > sector || !Available(sector - back, UnitSectors(v))) return false;
      Map(v, sector - back, trial);
    }
    return true;
  }

  // The units after the last NAL unit, to the file's end (a movie box that
  // came first): where the piece before goes on unless the audio says its
  // bytes are none of the movie's, then the unit of free space after it
  // whose bytes the audio's frames start in.
  bool MapTail(uint64_t lastUnit) {
    for (uint64_t u = 1; u <= lastUnit; ++u) {
      if (Mapped(u)) continue;
      const uint64_t next = ContinuationOf(u - 1);
      if (Available(next, UnitSectors(u)) && (m_audio.empty() || AudioEvidence(u, next) >= 0)) {
        Map(u, next);
        continue;
      }
      bool found = false;
      for (uint64_t sector = next; !found && sector < next + kPieceWindow / m_bps; ++sector) {
        if (!m_search.IsPieceBoundary(sector)) continue;
        if (++m_tests > kMaxCandidateTests || m_unitsRead > kMaxUnitsRead) return false;
        if (!Available(sector, UnitSectors(u))) continue;
        ++m_unitsRead;
        if (AudioEvidence(u, sector) <= 0) continue;
        Map(u, sector);
        m_guessed.insert(u);
        found = true;
      }
      if (!found) return false;
    }
    return true;
  }

  // Checks the chain's next NAL unit through the units as mapped, mapping
  // those it reaches where the piece before goes on.
  bool CheckNext(CNalChain& chain, std::vector<uint64_t>* mapped) {
    const uint64_t at = chain.At();
    uint8_t bytes[kNalCheckBytes];
    if (!MapOnward(UnitOf(at + kNalCheckBytes - 1), mapped) || !ReadMapped(at, kNalCheckBytes, bytes) ||
        !chain.Check(bytes)) {
      return false;
    }
    // A check that runs into the next unit reads too little of it to vouch for it.
    m_lastRead = UnitOf(at);
    return true;
  }

  // Where the chain broke, and what the search for the piece after it has
  // tried: a piece taken on the units it could check may prove wrong later,
  // and the search goes back to try the next.
  struct Break {
    CNalChain chain;
    std::vector<uint64_t> map;
    std::set<uint64_t> guessed;
    uint64_t lastVerified;
    uint64_t next;  // the next sector to try, 0 before the first
  };

  void Restore(const Break& at, CNalChain* chain) {
    *chain = at.chain;
    m_map = at.map;
    m_used.clear();
    for (uint64_t sector : m_map) {
      if (sector != kUnmapped) m_used.insert(sector);
    }
    m_guessed = at.guessed;
    m_lastVerified = at.lastVerified;
  }

  // The chain broke in the unit it reads next: after the last unit checked
  // (units mapped on a guess after it dropped), the units of free space from
  // at->next on are tried for it; one is taken where the chain runs on in
  // it, each of its NAL units in that unit checked.
  bool TryNextPiece(Break* at, CNalChain* chain) {
    Restore(*at, chain);
    const uint64_t offset = chain->At();
    // The unit the check broke in: where it starts, or, when that unit was
    // checked already, the one its last bytes lie in.
    const uint64_t firstUnit = UnitOf(offset);
    const uint64_t unit = firstUnit > m_lastVerified ? firstUnit : UnitOf(offset + kNalCheckBytes - 1);
    if (unit <= m_lastVerified || unit >= m_fixedFrom) return false;
    uint8_t bytes[kNalCheckBytes];
    const size_t before = static_cast<size_t>(unit > firstUnit ? UnitStart(unit) - offset : 0);
    if (before > 0 && !ReadMapped(offset, before, bytes)) return false;
    const uint64_t within = offset + before - UnitStart(unit);
    const uint64_t last = m_lastVerified;
    const uint64_t from = std::max(at->next, ContinuationOf(last) + (unit - last - 1) * m_unitSectors);
    for (uint64_t sector = from; sector < from + kPieceWindow / m_bps; ++sector) {
      if (!m_search.IsPieceBoundary(sector)) continue;
      if (++m_tests > kMaxCandidateTests || m_unitsRead > kMaxUnitsRead) return false;
      if (!Available(sector, m_unitSectors)) continue;
      ++m_unitsRead;
      CNalChain trial = *chain;
      if (!ReadBytes(sector, within, kNalCheckBytes - before, bytes + before) || !trial.Check(bytes)) continue;
      std::vector<uint64_t> mapped;
      bool holds = Bridge(last, unit, sector, &mapped);
      if (holds) Map(unit, sector, &mapped);
      // The rest of the unit's NAL units: no piece ends inside a unit.
      while (holds && !trial.Done() && UnitOf(trial.At() + kNalCheckBytes - 1) == unit) holds = CheckNext(trial, &mapped);
      if (holds) {
        *chain = trial;
        m_lastVerified = unit;
        at->next = sector + 1;
        return true;
      }
      Unmap(mapped);
    }
    return false;
  }

  // movieUnits: the sectors of the movie box's units when it follows the
  // media data; none when it came first.
  bool JoinWithMovie(const MovieHead& head, const std::vector<uint8_t>& moov, uint64_t length,
                     const std::vector<uint64_t>& movieUnits) {
    const bool movieLast = !movieUnits.empty();
    std::vector<ItemExtent> chunks = ReadVideoChunks(moov);
    if (chunks.empty()) return false;
    for (const ItemExtent& chunk : chunks) {
      // Every chunk in this file's media data, or the box is another file's.
      if (chunk.length == 0 || chunk.offset < head.mdatPayload || chunk.offset + chunk.length > head.mdatEnd) return false;
    }
    if (UnitOf(length - 1) > kMaxUnits) return false;
    m_map.clear();
    m_used.clear();
    m_guessed.clear();
    m_audio = ReadAudioFrames(moov);
    m_lastVerified = 0;
    m_fixedFrom = UINT64_MAX;
    Map(0, m_file.firstSector);
    const uint64_t lastUnit = UnitOf(length - 1);
    if (movieLast) {
      m_fixedFrom = UnitOf(head.mdatEnd);
      if (m_fixedFrom == 0 || m_fixedFrom + movieUnits.size() != lastUnit + 1) return false;
      for (uint64_t u = m_fixedFrom; u <= lastUnit; ++u) Map(u, movieUnits[u - m_fixedFrom]);
    }
    CNalChain chain(std::move(chunks));
    std::vector<Break> breaks;
    while (!chain.Done()) {
      if (CheckNext(chain, nullptr)) {
        m_lastVerified = std::max(m_lastVerified, std::min(m_lastRead, m_fixedFrom - 1));
        continue;
      }
      // Units after the last one checked were mapped on a guess: the break lies among them.
      std::vector<uint64_t> guessed;
      for (uint64_t u = m_lastVerified + 1; u < m_map.size() && u < m_fixedFrom; ++u) {
        if (Mapped(u)) guessed.push_back(u);
      }
      Unmap(guessed);
      breaks.push_back(Break{chain, m_map, m_guessed, m_lastVerified, 0});
      while (breaks.size() > static_cast<size_t>(kMaxVideoPieces) || !TryNextPiece(&breaks.back(), &chain)) {
        breaks.pop_back();
        if (breaks.empty() || m_tests > kMaxCandidateTests) return false;
      }
    }
    // The units after the last NAL unit's: audio, up to the movie box, or to the file's end.
    std::vector<uint64_t> mapped;
    if (movieLast) {
      uint64_t last = m_fixedFrom - 1;
      while (!Mapped(last)) --last;
      if (last + 1 < m_fixedFrom && !Bridge(last, m_fixedFrom, movieUnits.front(), &mapped)) return false;
    } else if (!MapTail(lastUnit)) {
      return false;
    }
    std::vector<SectorRun> runs;
    for (uint64_t u = 0; u <= lastUnit; ++u) {
      if (!Mapped(u)) return false;
      if (!runs.empty() && runs.back().first + runs.back().count == m_map[u]) {
        runs.back().count += UnitSectors(u);
      } else {
        runs.push_back({m_map[u], UnitSectors(u)});
      }
    }
    if (static_cast<int>(runs.size()) > CPieceSearch::kMaxJoinedPieces) return false;
    std::vector<SectorRun> guessed;
    for (uint64_t u : m_guessed) guessed.push_back({m_map[u], UnitSectors(u)});
    m_search.NoteGuessed(&m_file, guessed);
    m_file.SetPieces(std::move(runs), length, m_bps);
    m_file.EndFound();
    return true;
  }

  static constexpr uint64_t kUnmapped = UINT64_MAX;
  CBaseFile& m_file;
  CPieceSearch& m_search;
  uint32_t m_bps;
  uint32_t m_unitSectors;
  uint64_t m_firstUnitSectors = 0;
  std::vector<uint64_t> m_map;  // the first sector of each unit of the file
  std::set<uint64_t> m_used;
  std::set<uint64_t> m_guessed;  // units mapped between two pieces, no check of theirs read
  std::vector<uint64_t> m_audio;  // where each AAC frame starts
  uint64_t m_lastVerified = 0;  // the last unit a check read, and every one before it
  uint64_t m_lastRead = 0;      // the last unit the latest check read
  uint64_t m_fixedFrom = UINT64_MAX;  // the movie box's first unit: mapped before the walk
  uint64_t m_tests = 0;
  uint64_t m_unitsRead = 0;
};

bool IsMovieWhole(CBaseFile& file, CPieceSearch&) { return !IsVideoType(file.typeCode) || file.EndEstablished(); }

bool JoinMovie(CBaseFile& file, CPieceSearch& search) { return CMovieJoin(file, search).Join(); }

}  // namespace

const PieceJoiner kMovieJoiner{&IsMovieWhole, &JoinMovie, true};
