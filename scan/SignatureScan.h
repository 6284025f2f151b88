#pragma once
// The signature scan: free units read in runs, every unit offered to the
// file system's structure searches and to the candidate holder.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/ScanCheckpoint.h"
#include "scan/ScanResults.h"
#include "filetypes/BaseFile.h"
#include "scan/FileSystems.h"
#include "scan/ScanProgress.h"

class CVolumeAccess;

class SignatureScanner {
 public:
  // The searches are offered each unit before the carvers, and told when the scan ends.
  SignatureScanner(CVolumeAccess& access, ScanResults& session, std::vector<std::unique_ptr<IStructureSearch>> searches);
  // False when the reader's geometry cannot be scanned; the reason in *error.
  bool IsUsable(std::string* error) const;
  void Run(IScanProgress& dialog);
  // A file found by its signature as the results list it.
  static FoundFile CarvedFoundFile(const CBaseFile& file, uint64_t id, uint32_t sectorSize);
  // The folder of a carved kind under "按类型分类的文件".
  static DirectoryInfo CarvedTypeFolder(int32_t typeCode);

  static constexpr uint32_t kRunSectors = 40000;
  // Where pieces are looked for on a volume whose units are sectors, first.
  static constexpr uint32_t kRawPieceAlignment = 4096;

 private:
  void JoinBrokenFiles(IScanProgress& dialog);
  // The last unit of the run from unit: free units, read together, or a hole of the image (*hole).
  uint64_t FindRunEnd(IScanProgress& dialog, uint64_t unit, bool* hole);
  void ProcessHole(IScanProgress& dialog, uint64_t first, uint64_t last);
  uint64_t SkipUsedUnits(IScanProgress& dialog, uint64_t last);
  void ProcessRun(IScanProgress& dialog, uint64_t first, uint64_t last, const uint8_t* data, bool read);
  // fromUnit: the unit's bytes and the rest of the run after it.
  bool IsStructure(uint64_t unit, ByteSpan fromUnit);
  void CheckWhileInMemory(CBaseFile& file, ByteSpan run, uint64_t runFirstSector) const;
  // Deleted files the MFT walk found whose one run of clusters the scan reads as free space.
  void IndexWalkedFiles();
  void CheckWalkedFiles(uint64_t first, uint64_t last, ByteSpan run);
  void AddCarvedFile(std::unique_ptr<CBaseFile> file);
  // Takes up a scan saved part-way: where it goes on, and what it had found.
  uint64_t GoOnFromSaved(uint64_t firstUnit);
  // Past a run that leaves no file open: a point the scan could go on from.
  void ReachedCleanPoint(uint64_t nextUnit, bool last);
  ScanCheckpoint CheckpointAt(uint64_t nextUnit) const;
  void ProgressStep(IScanProgress& dialog, uint64_t unit);
  void ShowProgress(IScanProgress& dialog, uint64_t unit);

  CVolumeAccess& m_access;
  ScanResults& m_session;
  std::vector<std::unique_ptr<IStructureSearch>> m_searches;
  uint64_t m_unitCount;
  // Units are numbered from the access's first cluster; the scan ends before m_endUnit.
  uint64_t m_endUnit;
  uint32_t m_unitSize;
  uint32_t m_sectorSize;
  uint32_t m_sectorsPerUnit = 0;
  uint32_t m_unitsPerRun = 0;
  size_t m_runBufferSize = 0;
  uint32_t m_readsAtOnce = 1;
  uint64_t m_unreadableAtStart = 0;
  uint64_t m_cleanUnit = 0;  // the last point no file was open at, 0 before the first
  uint64_t m_previousRunEnd = 1;
  uint32_t m_foundCount = 0;
  CandidateHolder m_holder;
  std::vector<std::pair<uint64_t, uint32_t>> m_walkedByCluster;  // first cluster, index in walkedData
  std::vector<uint8_t> m_zeros;  // a run of a hole, offered to a file that goes on into it
};

// Carves the free space the access maps, each unit offered first to the
// searches for the volume's file system's structures (every file system's
// searched on raw volumes, on a volume read raw). beforeRun, once the
// volume's geometry is known to be scannable: a file system's own reading
// that must come before its structures are met in free space.
void ScanFreeSpace(IScanProgress& dialog, ScanResults& results, CVolumeAccess& access,
                   const std::function<void()>& beforeRun = nullptr);
// The search of free space a volume's scan ends with: the notes of how the
// volume is read go into the results, which then own the access.
void SearchFreeSpace(IScanProgress& dialog, ScanResults& results, std::unique_ptr<CVolumeAccess> access,
                     const std::vector<std::string>& notes,
                     const std::function<void(CVolumeAccess& access)>& beforeRun = nullptr);
// The scan of a volume read raw: every sector. The notes say how the volume
// is read, for the results.
std::unique_ptr<CVolumeScan> MakeFreeSpaceScan(std::unique_ptr<CVolumeAccess> access, std::vector<std::string> notes = {});
// "正在搜索X盘文件", once the volume is open and its free space known.
