/*
 * Keeps the free-space state that piece joiners use to rebuild files cut into pieces. It tracks
 * which units of the volume are free, which sector runs already belong to a file (m_claimed,
 * sorted by first sector), and which claimed runs were taken only on a guess, with their owner.
 * JoinPieces drives it in three passes. Files found whole claim their runs first, broken ones are
 * then tried at each alignment, and last those that a guessed run blocks are joined by taking
 * guesses, with the owners redone around them. Reads go through the volume access: a file's
 * sectors and free ones after it, free space in overlapping chunks, and windows of free stretches.
 */
#include "filetypes/PieceSearch.h"

#include <algorithm>

#include "filetypes/CarvedFormats.h"
#include "volume/VolumeAccess.h"

// sectorsPerUnit is raised to at least 1 so that the divisions by it below cannot divide by zero.
// The alignment starts at one unit, and m_unitBase is the first unit's sector.
CPieceSearch::CPieceSearch(CVolumeAccess& access, uint64_t firstUnit, uint64_t endUnit, uint32_t sectorsPerUnit)
    : m_access(access),
      m_firstUnit(firstUnit),
      m_endUnit(endUnit),
      m_sectorsPerUnit(std::max<uint32_t>(sectorsPerUnit, 1)),
      m_alignSectors(m_sectorsPerUnit),
      m_bytesPerSector(access.GetSectorSize()),
      m_unitBase(access.ClusterToSector(firstUnit)) {}

// With a base of 1000 and an alignment of 8, sector 1016 is a boundary and 1012 is not. Sectors
// before the base never are.
bool CPieceSearch::IsPieceBoundary(uint64_t sector) const {
  return sector >= m_unitBase && (sector - m_unitBase) % m_alignSectors == 0;
}

// With a base of 1000, 8 sectors per unit and firstUnit 2, sector 1017 maps to unit 2 + 17/8 = 4.
// Sectors before the base or at or past m_endUnit are never free.
bool CPieceSearch::IsFreeSector(uint64_t sector) {
  if (sector < m_unitBase) return false;
  const uint64_t unit = m_firstUnit + (sector - m_unitBase) / m_sectorsPerUnit;
  return unit < m_endUnit && !m_access.IsClusterUsed(unit);
}

bool CPieceSearch::IsClaimed(uint64_t sector) const {
  // upper_bound finds the first run starting after the sector, and only the run before it is
  // tested. With run {100, 5}, sector 104 is claimed and 105 is not.
  auto it = std::upper_bound(m_claimed.begin(), m_claimed.end(), sector,
                             [](uint64_t s, const SectorRun& run) { return s < run.first; });
  if (it == m_claimed.begin()) return false;
  --it;
  return sector - it->first < it->count;
}

// Each run goes after all runs starting at or before its first sector, so m_claimed stays sorted.
// An equal run is added again as a separate entry.
void CPieceSearch::Claim(const std::vector<SectorRun>& runs) {
  for (const SectorRun& run : runs) {
    auto at = std::upper_bound(m_claimed.begin(), m_claimed.end(), run.first,
                               [](uint64_t s, const SectorRun& r) { return s < r.first; });
    m_claimed.insert(at, run);
  }
}

// A claimed sector counts as free only while guesses are taken and a guessed run holds it. Its
// owner is then recorded once in m_taken.
bool CPieceSearch::IsFreeUnclaimed(uint64_t sector) {
  if (!IsFreeSector(sector)) return false;
  if (!IsClaimed(sector)) return true;
  if (!m_takeGuesses) return false;
  for (const auto& [run, owner] : m_guessed) {
    if (sector < run.first || sector - run.first >= run.count) continue;
    if (std::find(m_taken.begin(), m_taken.end(), owner) == m_taken.end()) m_taken.push_back(owner);
    return true;
  }
  return false;
}

void CPieceSearch::NoteGuessed(const CBaseFile* file, const std::vector<SectorRun>& runs) {
  for (const SectorRun& run : runs) m_guessed.emplace_back(run, file);
}

void CPieceSearch::ForgetGuessed(const CBaseFile* file) {
  // Removes every guessed run noted for the file.
  std::erase_if(m_guessed, [&](const auto& guessed) { return guessed.second == file; });
}

// Only an entry with the same first sector and count is removed, one for each run given. A run
// that differs leaves the claims as they were.
void CPieceSearch::Unclaim(const std::vector<SectorRun>& runs) {
  for (const SectorRun& run : runs) {
    const auto same = std::find_if(m_claimed.begin(), m_claimed.end(), [&](const SectorRun& claimed) {
      return claimed.first == run.first && claimed.count == run.count;
    });
    if (same != m_claimed.end()) m_claimed.erase(same);
  }
}

bool CPieceSearch::ReadFile(CBaseFile& file, std::vector<uint8_t>* out) {
  std::vector<SectorRun> runs;
  if (!ReadFileAndAfter(file, 0, &runs, out)) return false;
  // The bytes are read in whole sectors, so they are trimmed to the file's exact length.
  out->resize(static_cast<size_t>(file.GetLength(m_bytesPerSector)));
  return true;
}

bool CPieceSearch::ReadFileAndAfter(CBaseFile& file, uint64_t most, std::vector<SectorRun>* runs,
                                    std::vector<uint8_t>* out) {
  if (m_bytesPerSector == 0) return false;
  const uint64_t length = file.GetLength(m_bytesPerSector);
  if (length == 0 || length > kMaxFileBytes) return false;
  *runs = file.Runs();
  // Rounds up to whole sectors: a length of 1000 with 512-byte sectors gives 2 sectors and 1024
  // bytes.
  const uint64_t sectors = (length + m_bytesPerSector - 1) / m_bytesPerSector;
  out->assign(static_cast<size_t>(sectors * m_bytesPerSector), 0);
  if (!file.ReadFileSectors(0, sectors, out->data(), m_bytesPerSector)) return false;
  const uint64_t next = runs->back().first + runs->back().count;
  uint64_t after = 0;
  while (after < most / m_bytesPerSector && IsFreeSector(next + after) && !IsClaimed(next + after)) ++after;
  // At most `most` bytes, rounded down to whole sectors, of free unclaimed sectors directly after
  // the last run are added. With most = 4096 and 512-byte sectors, that is up to 8.
  if (after == 0) return true;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(after * m_bytesPerSector));
  // If the extra sectors cannot be read they are dropped, and the file's own bytes still count as
  // read.
  if (!m_access.ReadSectors(next, next + after - 1, out->data() + at)) {
    out->resize(at);
    return true;
  }
  // On success the last run grows to cover the extra sectors.
  runs->back().count += after;
  return true;
}

void CPieceSearch::ReadFreeSpace(uint64_t from, const std::function<void(uint64_t, ByteSpan)>& visit) {
  if (m_bytesPerSector == 0) return;
  constexpr uint64_t kChunkBytes = 4u << 20;
  // A chunk is about 4 MiB but at least one unit plus one sector, so consecutive chunks can
  // overlap and still advance.
  const uint64_t chunkSectors = std::max<uint64_t>(kChunkBytes / m_bytesPerSector, m_sectorsPerUnit + 1);
  std::vector<uint8_t> buffer;
  // Scanning starts at the unit holding `from`, so earlier sectors of that unit are read too.
  const uint64_t firstUnit = from <= m_unitBase ? m_firstUnit : m_firstUnit + (from - m_unitBase) / m_sectorsPerUnit;
  uint64_t runStart = 0, runCount = 0;
  const auto flush = [&] {
    // With a run of 10 sectors and chunks of 4, the reads cover sectors 0–3, 3–6 and 6–9. A chunk
    // that fails to read is skipped without a visit.
    for (uint64_t at = runStart; runCount != 0 && at < runStart + runCount;) {
      const uint64_t count = std::min(chunkSectors, runStart + runCount - at);
      buffer.resize(static_cast<size_t>(count * m_bytesPerSector));
      if (m_access.ReadSectors(at, at + count - 1, buffer.data())) visit(at, buffer);
      // The next chunk takes up the last sector again, for what starts across the two.
      at += count > 1 && at + count < runStart + runCount ? count - 1 : count;
    }
    runCount = 0;
  };
  // Consecutive free units gather into one run, which is read out at each used unit and after the
  // last unit.
  for (uint64_t unit = firstUnit; unit < m_endUnit; ++unit) {
    if (m_access.IsClusterUsed(unit)) {
      flush();
      continue;
    }
    const uint64_t sector = m_unitBase + (unit - m_firstUnit) * m_sectorsPerUnit;
    if (runCount == 0) runStart = sector;
    runCount += m_sectorsPerUnit;
  }
  flush();
}

bool CPieceSearch::ReadSectors(uint64_t first, uint64_t count, uint8_t* out) {
  // A zero count reads nothing, because first + count - 1 would fall before first.
  return count != 0 && m_access.ReadSectors(first, first + count - 1, out);
}

CFreeStretches CPieceSearch::StretchesAfter(uint64_t sector) {
  std::vector<SectorRun> runs;
  if (m_bytesPerSector == 0) return CFreeStretches(*this, runs);
  const uint64_t windowSectors = kWindowBytes / m_bytesPerSector;
  uint64_t first = 0, count = 0;
  // Collects the maximal runs of free, unclaimed sectors within kWindowBytes after the sector.
  for (uint64_t s = sector; s < sector + windowSectors; ++s) {
    if (IsFreeSector(s) && !IsClaimed(s)) {
      if (count == 0) first = s;
      ++count;
      continue;
    }
    if (count != 0) runs.push_back({first, count});
    count = 0;
    // Past the volume's end nothing more is free.
    if (s >= m_unitBase && m_firstUnit + (s - m_unitBase) / m_sectorsPerUnit >= m_endUnit) break;
  }
  if (count != 0) runs.push_back({first, count});
  return CFreeStretches(*this, std::move(runs));
}

std::vector<uint8_t> CPieceSearch::ReadStretch(const SectorRun& run) {
  std::vector<uint8_t> bytes(static_cast<size_t>(run.count * m_bytesPerSector));
  // An unreadable stretch holds no piece that could be checked.
  if (!m_access.ReadSectors(run.first, run.first + run.count - 1, bytes.data())) bytes.clear();
  return bytes;
}

// The stretch at m_index is read only when reached. Past the last run nothing is loaded.
void CFreeStretches::Iterator::Load() {
  if (m_index >= m_owner->m_runs.size()) return;
  const SectorRun& run = m_owner->m_runs[m_index];
  m_stretch = FreeStretch{run.first, m_owner->m_search.ReadStretch(run)};
}

uint64_t SectorAtOffset(const std::vector<SectorRun>& runs, uint64_t offset, uint32_t bytesPerSector) {
  // With runs {100, 4} and {200, 4} and 512-byte sectors, offset 3000 gives index 5, then 5 - 4 =
  // 1, so sector 201. Past all runs the count goes on after the last one, and no runs gives 0.
  uint64_t index = offset / bytesPerSector;
  for (const SectorRun& run : runs) {
    if (index < run.count) return run.first + index;
    index -= run.count;
  }
  return runs.empty() ? 0 : runs.back().first + runs.back().count + index;
}

std::vector<SectorRun> RunsUpTo(const std::vector<SectorRun>& runs, uint64_t offset, uint32_t bytesPerSector) {
  // Keeps only whole sectors. Offset 3000 with 512-byte sectors gives 5 sectors: {100, 4} and
  // {200, 1}.
  uint64_t sectors = offset / bytesPerSector;
  std::vector<SectorRun> kept;
  for (const SectorRun& run : runs) {
    if (sectors == 0) break;
    kept.push_back({run.first, std::min(run.count, sectors)});
    sectors -= kept.back().count;
  }
  return kept;
}

// The file offset at which the last run begins. Runs {100, 4} and {200, 4} give 4 × 512 = 2048.
uint64_t LastRunStart(const std::vector<SectorRun>& runs, uint32_t bytesPerSector) {
  uint64_t sectors = 0;
  for (size_t i = 0; i + 1 < runs.size(); ++i) sectors += runs[i].count;
  return sectors * bytesPerSector;
}

void JoinPieces(std::vector<std::unique_ptr<CBaseFile>>& files, CPieceSearch& search,
                const std::vector<uint32_t>& alignments, const std::function<bool()>& stop) {
  std::vector<CBaseFile*> broken;
  // Files found whole first: their sectors are no other file's pieces.
  for (const auto& file : files) {
    const PieceJoiner* joiner = FindPieceJoiner(file->typeCode);
    // A file with no joiner claims its runs only when its end is established.
    if (joiner == nullptr) {
      if (file->EndEstablished()) search.Claim(file->Runs());
      continue;
    }
    if (stop()) return;
    // A file whose whole content passed its check while the scan held it is whole, with no read.
    const bool checkedWhole = file->checkedWhileScanned && file->checkedWhileScanned->verdict == FormatVerdict::Passed;
    if (checkedWhole || joiner->isWhole(*file, search)) {
      search.Claim(file->Runs());
    } else {
      broken.push_back(file.get());
    }
  }
  // Each alignment in turn for the files still broken; whole ones are not
  // looked at again.
  std::vector<CBaseFile*> joined;
  for (const uint32_t align : alignments) {
    search.SetAlignment(align);
    for (CBaseFile*& file : broken) {
      if (file == nullptr) continue;
      if (stop()) return;
      search.StartFile();
      // A join counts only when the file's end is established then. A joined file's slot is set to
      // null so that later alignments skip it.
      if (FindPieceJoiner(file->typeCode)->join(*file, search) && file->EndEstablished()) {
        search.Claim(file->Runs());
        joined.push_back(file);
        file = nullptr;
      }
    }
  }
  // A file still broken may need a unit a file joined before it holds only
  // on a guess (its partner's, where a camera wrote two at once).
  if (!alignments.empty()) search.SetAlignment(alignments.front());
  for (CBaseFile*& file : broken) {
    if (file == nullptr || !search.HoldsGuesses() || !FindPieceJoiner(file->typeCode)->guesses) continue;
    if (stop()) return;
    if (JoinTakingGuesses(*file, search, joined)) file = nullptr;
  }
  // Drops the other files that start inside the runs of a file joined here.
  DropFilesInsideJoined(files, joined);
}

namespace {
// Where a file lies, to be put back when a join is undone.
struct FilePlace {
  uint64_t firstSector;
  std::vector<SectorRun> pieces;
  uint64_t lastSector;
  uint32_t lastByteIndex;
};

FilePlace PlaceOf(const CBaseFile& file) { return {file.firstSector, file.pieces, file.lastSector, file.lastByteIndex}; }

void PutBack(CBaseFile& file, const FilePlace& place) {
  file.firstSector = place.firstSector;
  file.pieces = place.pieces;
  file.lastSector = place.lastSector;
  file.lastByteIndex = place.lastByteIndex;
}
}  // namespace

// The file's place is saved so that a failed attempt can restore it. The join then runs with
// guesses taken, and records whose guessed sectors it used.
bool JoinTakingGuesses(CBaseFile& file, CPieceSearch& search, std::vector<CBaseFile*>& joined) {
  const PieceJoiner* joiner = FindPieceJoiner(file.typeCode);
  const FilePlace before = PlaceOf(file);
  search.StartFile();
  search.TakeGuesses(true);
  const bool holds = joiner->join(file, search) && file.EndEstablished();
  const std::vector<const CBaseFile*> owners = search.GuessesTaken();
  search.TakeGuesses(false);
  if (!holds) return false;
  // This file's runs are claimed before its owners are joined again, so they are kept out of those
  // sectors.
  search.Claim(file.Runs());
  // Each file whose guess was taken is joined again around this one's units.
  std::vector<std::pair<CBaseFile*, FilePlace>> redone;
  bool all = true;
  for (const CBaseFile* owner : owners) {
    const auto found = std::find(joined.begin(), joined.end(), owner);
    // Only owners already joined in this search are redone. Their old claims and guesses are
    // dropped before they are joined again.
    if (found == joined.end()) continue;
    CBaseFile& other = **found;
    redone.emplace_back(&other, PlaceOf(other));
    search.Unclaim(other.Runs());
    search.ForgetGuessed(&other);
    search.StartFile();
    if (!FindPieceJoiner(other.typeCode)->join(other, search)) {
      all = false;
      break;
    }
    search.Claim(other.Runs());
  }
  if (all) {
    joined.push_back(&file);
    return true;
  }
  // Undone: every file as it was.
  search.Unclaim(file.Runs());
  for (auto& [other, place] : redone) {
    search.Unclaim(other->Runs());
    PutBack(*other, place);
    search.Claim(other->Runs());
  }
  PutBack(file, before);
  file.EndLost();
  return false;
}

void DropFilesInsideJoined(std::vector<std::unique_ptr<CBaseFile>>& files, const std::vector<CBaseFile*>& joined) {
  std::vector<SectorRun> runs;
  for (const CBaseFile* file : joined) {
    for (const SectorRun& run : file->Runs()) runs.push_back(run);
  }
  if (runs.empty()) return;
  // A run of {100, 50} drops a file starting at sector 120. The joined files themselves are always
  // kept.
  const auto inside = [&](const std::unique_ptr<CBaseFile>& file) {
    if (std::find(joined.begin(), joined.end(), file.get()) != joined.end()) return false;
    return std::any_of(runs.begin(), runs.end(), [&](const SectorRun& run) {
      return file->firstSector >= run.first && file->firstSector - run.first < run.count;
    });
  };
  files.erase(std::remove_if(files.begin(), files.end(), inside), files.end());
}
