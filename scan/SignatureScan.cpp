#include "scan/SignatureScan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "filetypes/CarvedFormats.h"
#include "filetypes/FormatCheck.h"
#include "filetypes/PieceSearch.h"
#include "platform/Diagnostics.h"
#include "platform/Reason.h"
#include "scan/RunPrefetcher.h"
#include "scan/ScanCheckpoint.h"
#include "volume/VolumeAccess.h"

SignatureScanner::SignatureScanner(CVolumeAccess& access, ScanResults& session,
                                   std::vector<std::unique_ptr<IStructureSearch>> searches)
    : m_access(access),
      m_session(session),
      m_searches(std::move(searches)),
      m_unitCount(access.GetClusterCount()),
      m_endUnit(access.GetFirstCluster() + access.GetClusterCount()),
      m_unitSize(access.GetClusterSize()),
      m_sectorSize(access.GetSectorSize()),
      m_holder(access.GetSectorSize(), &access) {
  if (session.device) m_readsAtOnce = session.device->ReadsAtOnce();
  if (m_sectorSize == 0 || m_unitSize < m_sectorSize || m_unitSize % m_sectorSize != 0) return;
  m_sectorsPerUnit = m_unitSize / m_sectorSize;
  uint32_t runSectors = kRunSectors;
  if (session.checkpoints != nullptr && session.checkpoints->MaxRunSectors() != 0) {
    runSectors = std::min(runSectors, session.checkpoints->MaxRunSectors());
  }
  m_unitsPerRun = runSectors / m_sectorsPerUnit;
  if (m_unitsPerRun == 0) return;
  // A run never holds more than the volume: a small one needs small buffers.
  const uint64_t volumeBytes = m_unitCount * m_unitSize;
  m_runBufferSize = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(m_unitsPerRun) * m_unitSize,
                                                           std::max<uint64_t>(volumeBytes, m_unitSize)));
}

bool SignatureScanner::IsUsable(std::string* error) const {
  if (m_sectorsPerUnit != 0 && m_unitsPerRun != 0) return true;
  if (error) {
    *error = "the volume reports " + std::to_string(m_sectorSize) + "-byte sectors and " +
             std::to_string(m_unitSize) + "-byte units, which cannot be scanned";
  }
  return false;
}

void SignatureScanner::ProgressStep(IScanProgress& dialog, uint64_t unit) {
  if ((unit & 0x7FF) != 0) return;
  ShowProgress(dialog, unit);
}

// The bar and the percentage always say the same.
void SignatureScanner::ShowProgress(IScanProgress& dialog, uint64_t unit) { dialog.SetProgress(unit, m_endUnit); }

void SignatureScanner::IndexWalkedFiles() {
  constexpr uint64_t kMaxChecked = 64ull << 20;
  for (size_t i = 0; i < m_session.walkedData.size(); ++i) {
    const WalkedData& walked = m_session.walkedData[i];
    if (walked.Resident() || walked.runCount != 1 || walked.size == 0 || walked.size > kMaxChecked) continue;
    const tagDataRun_Entry& run = m_session.walkedRuns[walked.firstRun];
    if (run.lcn < 0 || run.startVCN != 0 || run.clusters > (walked.size + m_unitSize - 1) / m_unitSize + 1) continue;
    m_walkedByCluster.emplace_back(static_cast<uint64_t>(run.lcn), static_cast<uint32_t>(i));
  }
  std::sort(m_walkedByCluster.begin(), m_walkedByCluster.end());
}

// A deleted file whose clusters the scan reads as free space is checked
// from the scan's buffer: its condition needs no second read of it.
void SignatureScanner::CheckWalkedFiles(uint64_t first, uint64_t last, ByteSpan run) {
  auto it = std::lower_bound(m_walkedByCluster.begin(), m_walkedByCluster.end(), std::make_pair(first, uint32_t{0}));
  for (; it != m_walkedByCluster.end() && it->first <= last; ++it) {
    WalkedData& walked = m_session.walkedData[it->second];
    const uint64_t offset = (it->first - first) * m_unitSize;
    if (walked.size > run.size() - offset) continue;
    const FormatCheck check = CheckFileFormat(run.subspan(static_cast<size_t>(offset), static_cast<size_t>(walked.size)));
    const std::optional<uint8_t> why = WalkedTextIndex(m_session, check.why);
    if (!why) continue;
    walked.checkedWhileScanned = true;
    walked.scannedVerdict = static_cast<uint8_t>(check.verdict);
    walked.scannedWhy = *why;
  }
}

void SignatureScanner::Run(IScanProgress& dialog) {
  const auto start = std::chrono::steady_clock::now();
  IndexWalkedFiles();
  m_unreadableAtStart = m_session.reader ? m_session.reader->UnreadableCount() : 0;
  uint64_t unit = GoOnFromSaved(std::max<uint64_t>(m_access.GetFirstCluster(), 1));
  m_cleanUnit = unit;
  while (unit < m_endUnit && m_access.IsClusterUsed(unit)) ++unit;
  if (unit < m_endUnit && !dialog.IsCancelled()) {
    // The next run is read while this one is scanned; sectors are still
    // offered in order, and the cancel flag is polled once per run. A hole
    // of a sparse image is not read at all.
    CRunPrefetcher prefetcher(m_access, m_runBufferSize, m_readsAtOnce);
    bool hole = false;
    uint64_t last = FindRunEnd(dialog, unit, &hole);
    if (!hole) prefetcher.Start(unit, last);
    for (bool haveRun = true; haveRun;) {
      bool read = false;
      const uint8_t* data = hole ? nullptr : prefetcher.Wait(&read);
      const uint64_t next = SkipUsedUnits(dialog, last);
      const bool haveNext = next < m_endUnit && !dialog.IsCancelled() && !DeviceGivenUp(m_session);
      bool nextHole = false;
      const uint64_t nextLast = haveNext ? FindRunEnd(dialog, next, &nextHole) : 0;
      if (haveNext && !nextHole) prefetcher.Start(next, nextLast);
      if (hole) {
        ProcessHole(dialog, unit, last);
      } else {
        ProcessRun(dialog, unit, last, data, read);
      }
      if (!m_holder.HasPending()) ReachedCleanPoint(last + 1, !haveNext);
      haveRun = haveNext;
      unit = next;
      last = nextLast;
      hole = nextHole;
    }
  }
  // A scan that stops short leaves where it could go on from, before the
  // file still open is cut off: that one is found whole when it goes on.
  m_session.scanInterrupted = dialog.IsCancelled() || DeviceGivenUp(m_session);
  if (m_session.scanInterrupted && m_session.checkpoints != nullptr) {
    m_session.checkpoints->Take(CheckpointAt(m_cleanUnit), m_holder.completed, m_session);
  }
  m_holder.CutPending();
  JoinBrokenFiles(dialog);
  for (auto& file : m_holder.completed) AddCarvedFile(std::move(file));
  m_holder.completed.clear();
  for (auto& search : m_searches) search->Finish(m_session);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  DiagnosticPrintf("The run time is:%llds!\n", static_cast<long long>(seconds.count()));
  if (dialog.IsCancelled()) dialog.OnStopped();
  m_foundCount = 0;
}

// A hole reads as zeros, and no file starts in zeros: they are offered only
// while a file found before it goes on into them, as a read of them would;
// the rest is passed over unread.
void SignatureScanner::ProcessHole(IScanProgress& dialog, uint64_t first, uint64_t last) {
  uint64_t unit = first;
  while (unit <= last && m_holder.HasPending() && !dialog.IsCancelled()) {
    if (m_zeros.empty()) m_zeros.assign(m_runBufferSize, 0);
    const uint64_t chunkLast = std::min(last, unit + m_unitsPerRun - 1);
    ProcessRun(dialog, unit, chunkLast, m_zeros.data(), true);
    unit = chunkLast + 1;
  }
  m_previousRunEnd = last;
  ShowProgress(dialog, last);
}

// Files whose structure broke before their end are looked for in pieces in
// the free space after them, at the volume's cluster boundaries; on a volume
// of no known file system at 4 KiB, then at every sector.
void SignatureScanner::JoinBrokenFiles(IScanProgress& dialog) {
  const auto stop = [&] { return dialog.IsCancelled() || DeviceGivenUp(m_session); };
  std::vector<uint32_t> alignments{m_sectorsPerUnit};
  if (m_sectorsPerUnit == 1 && m_sectorSize < kRawPieceAlignment) {
    alignments.insert(alignments.begin(), kRawPieceAlignment / m_sectorSize);
  }
  CPieceSearch search(m_access, m_access.GetFirstCluster(), m_endUnit, m_sectorsPerUnit);
  JoinPieces(m_holder.completed, search, alignments, stop);
}

uint64_t SignatureScanner::FindRunEnd(IScanProgress& dialog, uint64_t unit, bool* hole) {
  const uint64_t data = std::min(m_access.DataClusterFrom(unit), m_endUnit);
  *hole = data > unit;
  // A hole's run goes on to its end, or to the first unit in use, however far.
  if (*hole) return m_access.NextUsedCluster(unit, data) - 1;
  for (uint32_t n = 0;;) {
    ProgressStep(dialog, unit);
    if (m_access.IsClusterUsed(unit)) return unit - 1;
    if (unit == m_endUnit - 1) return unit;
    ++n;
    ++unit;
    if (n == m_unitsPerRun) return unit - 1;
  }
}

uint64_t SignatureScanner::SkipUsedUnits(IScanProgress& dialog, uint64_t last) {
  uint64_t unit = last + 1;
  if (unit >= m_endUnit || !m_access.IsClusterUsed(unit)) return unit;
  while (unit < m_endUnit) {
    ProgressStep(dialog, unit);
    ++unit;
    if (unit == m_endUnit || !m_access.IsClusterUsed(unit)) break;
  }
  return unit;
}

void SignatureScanner::ProcessRun(IScanProgress& dialog, uint64_t first, uint64_t last, const uint8_t* data,
                                  bool read) {
  const size_t bytes = static_cast<size_t>(last - first + 1) * m_unitSize;
  // A run that cannot be read is skipped, and a file is not followed across it.
  if (!read) {
    m_holder.BeginRun({}, false);
    m_previousRunEnd = last;
    m_holder.runLimitSector = 0;
    return;
  }
  m_holder.runLimitSector = m_access.ClusterToSector(last);
  const ByteSpan run(data, bytes);
  CheckWalkedFiles(first, last, run);
  m_holder.BeginRun(run, first == m_previousRunEnd + 1);
  m_previousRunEnd = last;
  const uint64_t firstSector = m_access.ClusterToSector(first);
  for (uint64_t k = 0; k <= last - first; ++k) {
    if (IsStructure(first + k, run.subspan(static_cast<size_t>(k) * m_unitSize))) {
      m_holder.CutPending();
      continue;
    }
    for (uint32_t j = 0; j < m_sectorsPerUnit; ++j) {
      const uint64_t s = k * m_sectorsPerUnit + j;
      const size_t before = m_holder.completed.size();
      if (m_holder.Offer(static_cast<size_t>(s) * m_sectorSize, firstSector + s)) {
        for (size_t i = before; i < m_holder.completed.size(); ++i) CheckWhileInMemory(*m_holder.completed[i], run, firstSector);
        ++m_foundCount;
        dialog.SetFound(m_foundCount);
      }
    }
  }
  m_holder.EndRun();
}

// A file that has just ended is checked while the run holds all of it, so
// that its condition needs no second read of the disk.
void SignatureScanner::CheckWhileInMemory(CBaseFile& file, ByteSpan run, uint64_t runFirstSector) const {
  // As much as the condition's check reads: a larger file is not checked at all.
  constexpr uint64_t kMaxChecked = 64ull << 20;
  if (!file.pieces.empty() || file.firstSector < runFirstSector) return;
  const uint64_t length = file.GetLength(m_sectorSize);
  const uint64_t offset = (file.firstSector - runFirstSector) * m_sectorSize;
  if (length > kMaxChecked || offset > run.size() || length > run.size() - offset) return;
  file.checkedWhileScanned = file.CheckFound(run.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
}

bool SignatureScanner::IsStructure(uint64_t unit, ByteSpan fromUnit) {
  if (m_searches.empty()) return false;
  const uint64_t at = m_access.SectorToVolumeOffset(m_access.ClusterToSector(unit));
  bool taken = false;
  for (auto& search : m_searches) taken = search->TakeUnit(unit, fromUnit, m_unitSize, at) || taken;
  return taken;
}

FoundFile SignatureScanner::CarvedFoundFile(const CBaseFile& file, uint64_t id, uint32_t sectorSize) {
  FoundFile found;
  found.id = id;
  found.parentRef = static_cast<uint64_t>(file.typeCode);
  found.name = CarvedFileName(file.typeCode, file.firstSector, file.Extension());
  found.size = file.GetLength(sectorSize);
  found.kind = FoundKind::Carved;
  return found;
}

DirectoryInfo SignatureScanner::CarvedTypeFolder(int32_t typeCode) {
  return DirectoryInfo{0, kTypeFoldersParentId, TypeFolderName(typeCode), 1};
}

void SignatureScanner::AddCarvedFile(std::unique_ptr<CBaseFile> file) {
  const int32_t type = file->typeCode;
  if (FindCarvedKind(type) == nullptr) return;
  if (m_session.directories.count(type) == 0) m_session.directories[type] = CarvedTypeFolder(type);
  m_session.foundFiles.push_back(CarvedFoundFile(*file, m_session.carvedFiles.size(), m_sectorSize));
  m_session.carvedFiles.push_back(std::move(file));
}

ScanCheckpoint SignatureScanner::CheckpointAt(uint64_t nextUnit) const {
  ScanCheckpoint at;
  at.nextUnit = nextUnit;
  at.nextSector = m_access.ClusterToSector(nextUnit);
  at.nextByte = m_access.SectorToVolumeOffset(at.nextSector);
  at.endUnit = m_endUnit;
  for (const auto& search : m_searches) at.structuresMet.push_back(search->MetBefore(at.nextByte));
  const uint64_t unreadable = m_session.reader ? m_session.reader->UnreadableCount() : 0;
  at.unreadableSectors = m_session.unreadableCarried + (unreadable - std::min(unreadable, m_unreadableAtStart));
  return at;
}

void SignatureScanner::ReachedCleanPoint(uint64_t nextUnit, bool last) {
  m_cleanUnit = nextUnit;
  // The end of the scan is saved whole once the files are put together.
  if (last || m_session.checkpoints == nullptr || !m_session.checkpoints->Due()) return;
  m_session.checkpoints->Take(CheckpointAt(nextUnit), m_holder.completed, m_session);
}

uint64_t SignatureScanner::GoOnFromSaved(uint64_t firstUnit) {
  if (!m_session.resume) return firstUnit;
  const std::unique_ptr<ScanResume> resume = std::move(m_session.resume);
  const ScanCheckpoint& at = resume->at;
  if (at.endUnit != m_endUnit || at.nextUnit < firstUnit || at.nextUnit > m_endUnit ||
      at.structuresMet.size() > m_searches.size()) {
    m_session.notes.push_back(Said(ReasonCode::SavedScanMisfits));
    return firstUnit;
  }
  for (auto& file : resume->carved) {
    file->SetAccess(&m_access);
    m_holder.completed.push_back(std::move(file));
  }
  m_foundCount = static_cast<uint32_t>(m_holder.completed.size());
  for (size_t i = 0; i < at.structuresMet.size(); ++i) m_searches[i]->GoOnFrom(at.structuresMet[i]);
  // The walk is made again as it was: its files' checks made while scanned are taken back.
  std::vector<std::string>& texts = m_session.walkedTexts;
  const bool sameWalk = resume->walked.size() == m_session.walkedData.size() && resume->walkedTexts.size() >= texts.size() &&
                        std::equal(texts.begin(), texts.end(), resume->walkedTexts.begin());
  if (sameWalk) {
    texts = resume->walkedTexts;
    for (size_t i = 0; i < resume->walked.size(); ++i) {
      const WalkedData& saved = resume->walked[i];
      if (!saved.checkedWhileScanned || saved.scannedWhy >= texts.size()) continue;
      WalkedData& walked = m_session.walkedData[i];
      walked.checkedWhileScanned = true;
      walked.scannedVerdict = saved.scannedVerdict;
      walked.scannedWhy = saved.scannedWhy;
    }
  }
  m_session.unreadableCarried = at.unreadableSectors;
  m_previousRunEnd = at.nextUnit - 1;
  return at.nextUnit;
}

namespace {

// Every sector of a volume whose file system is not known.
class CFreeSpaceScan : public CVolumeScan {
 public:
  CFreeSpaceScan(std::unique_ptr<CVolumeAccess> access, std::vector<std::string> notes)
      : m_access(std::move(access)), m_notes(std::move(notes)) {}

  void Run(IScanProgress& dialog, ScanResults& results) override { CarveFreeSpace(dialog, results); }

  void Reopen(ScanResults& results, const std::vector<SavedTable>& /*savedTables*/) override {
    results.volumeAccess = std::move(m_access);
  }

  void CarveFreeSpace(IScanProgress& dialog, ScanResults& results) override {
    SearchFreeSpace(dialog, results, std::move(m_access), m_notes);
  }

 private:
  std::unique_ptr<CVolumeAccess> m_access;
  std::vector<std::string> m_notes;
};

std::vector<std::unique_ptr<IStructureSearch>> StructureSearches(ScanResults& results, CVolumeAccess& access) {
  std::vector<std::unique_ptr<IStructureSearch>> searches;
  if (results.fileSystemEntry != nullptr) {
    searches.push_back(results.fileSystemEntry->searchStructures(results, access));
  } else {
    for (StructureSearchMaker make : RawVolumeSearches()) searches.push_back(make(results, access));
  }
  return searches;
}

}  // namespace

std::unique_ptr<CVolumeScan> MakeFreeSpaceScan(std::unique_ptr<CVolumeAccess> access, std::vector<std::string> notes) {
  return std::make_unique<CFreeSpaceScan>(std::move(access), std::move(notes));
}

void SearchFreeSpace(IScanProgress& dialog, ScanResults& results, std::unique_ptr<CVolumeAccess> access,
                     const std::vector<std::string>& notes, const std::function<void(CVolumeAccess&)>& beforeRun) {
  dialog.SetPhase(ScanPhase::Preparing);
  dialog.SetPhase(ScanPhase::SearchingFreeSpace);
  results.notes.insert(results.notes.end(), notes.begin(), notes.end());
  CVolumeAccess& held = *access;
  results.volumeAccess = std::move(access);
  ScanFreeSpace(dialog, results, held, beforeRun ? [&] { beforeRun(held); } : std::function<void()>());
}

void ScanFreeSpace(IScanProgress& dialog, ScanResults& results, CVolumeAccess& access,
                   const std::function<void()>& beforeRun) {
  results.freeSpaceSearched = true;
  SignatureScanner scanner(access, results, StructureSearches(results, access));
  std::string error;
  if (!scanner.IsUsable(&error)) {
    results.sourceError = error;
    return;
  }
  if (beforeRun) beforeRun();
  scanner.Run(dialog);
}
