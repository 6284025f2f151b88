/*
 * Rebuilds a FAT directory tree for recovery, reading folders through CFolderLoader, which carries
 * the volume access, the FAT view, the folders already found in free space, the set of clusters
 * loaded and the recursion depth. A live folder is read along its FAT chain; a deleted one (or any
 * folder when no FAT view is given) is read from its first cluster, accepted only if its '.' and
 * '..' entries point at itself and its parent, then extended into the free clusters after it.
 * WalkEntries pairs long-name entries with their short entry, keeps deleted files (every file
 * inside a deleted folder) and recurses through AddFolder. CheckPlausibleEntry screens the entries
 * of deleted folders, and the first letters of names seen in a folder help restore the lost first
 * letters of deleted ones.
 */
#include "fat32/Folder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "platform/Diagnostics.h"
#include "platform/Time.h"
#include "fat32/FAT32VolumeAccess.h"

namespace {
// A name has at most 20 long-name entries of 13 characters.
constexpr uint16_t kMaxLongNameEntries = 20;
// A FAT directory holds at most 65536 entries.
constexpr uint32_t kMaxDirectoryBytes = 65536 * kDirEntrySize;

// A packed date keeps years since 1980 in bits 15-9 and the month in bits 8-5: 0x5A21 gives year
// field 45 and month 1.
uint16_t DateYearField(uint16_t date) { return date >> 9; }
uint16_t DateMonthField(uint16_t date) { return (date >> 5) & 0x0F; }
// Hours in bits 15-11 up to 23, minutes in bits 10-5 up to 59, and two-second units in bits 4-0 up
// to 30.
bool IsValidTime(uint16_t time) { return (time >> 11) <= 23 && ((time >> 5) & 0x3F) <= 59 && (time & 0x1F) <= 30; }
}  // namespace

// Only the bits 0x18 are compared, so a volume label counts as a folder start as well as a
// directory entry whose name begins with '.'.
bool IsDotEntry(ByteSpan e) {
  if (IsLongNameEntry(e) || LE8(e, 0) == kDeletedMarker) return false;
  const uint8_t kind = LE8(e, fatentry::kAttributes) & 0x18;
  return kind == kAttrVolumeLabel || (kind == kAttrDirectory && LE8(e, 0) == '.');
}

// Bytes 0 and 1 are not checked, so both "." and ".." pass; the rest of the name must be spaces,
// the size 0 and the attributes exactly the directory bit.
bool HasDotEntryShape(ByteSpan e) {
  if (LE32(e, fatentry::kFileSize) != 0 || LE8(e, fatentry::kAttributes) != kAttrDirectory) return false;
  for (size_t i = 2; i <= 10; ++i) {
    if (LE8(e, i) != ' ') return false;
  }
  return true;
}

// An entry passes when CheckPlausibleEntry reports no fault.
bool IsPlausibleEntry(ByteSpan e, uint64_t clusterCount, int currentYear) {
  return CheckPlausibleEntry(e, clusterCount, currentYear).empty();
}

// The checks run in a fixed order and the first that fails is reported, with the entry offset and
// value of the field that broke it.
DecodeError CheckPlausibleEntry(ByteSpan e, uint64_t clusterCount, int currentYear) {
  const uint8_t first = LE8(e, 0);
  const uint8_t attributes = LE8(e, fatentry::kAttributes);
  const uint16_t created = LE16(e, fatentry::kCreationDate);
  const uint16_t accessed = LE16(e, fatentry::kAccessDate);
  const uint32_t cluster = EntryFirstCluster(e);
  auto reject = [](size_t offset, const char* field, uint64_t found, std::string expected) {
    return DecodeError{"directory entry", offset, field, HexValue(found), std::move(expected)};
  };
  // A first byte of 0 marks the end of a directory, and no short name starts with a space.
  if (first == 0x20 || first == 0x00) return reject(0, "first name byte", first, "not a space or 0");
  // The year field is added to 1980 and compared with the loader's current year; the day field is
  // not examined.
  if (DateYearField(created) + 1980 > currentYear || DateMonthField(created) > 12) {
    return reject(fatentry::kCreationDate, "creation date", created, "a date up to this year");
  }
  if (!IsValidTime(LE16(e, fatentry::kCreationTime))) {
    return reject(fatentry::kCreationTime, "creation time", LE16(e, fatentry::kCreationTime), "a time of day");
  }
  if (!IsValidTime(LE16(e, fatentry::kWriteTime))) {
    return reject(fatentry::kWriteTime, "write time", LE16(e, fatentry::kWriteTime), "a time of day");
  }
  // Raw 16-bit values are compared, which orders dates correctly because the year sits in the top
  // bits.
  if (DateMonthField(accessed) > 12 || accessed < created) {
    return reject(fatentry::kAccessDate, "access date", accessed, "a date from the creation date " + HexValue(created));
  }
  if ((attributes & 0xC0) != 0 || attributes == 0) {
    return reject(fatentry::kAttributes, "attributes", attributes, "some of the bits 0x3f and none of 0xc0");
  }
  if (attributes & kAttrDirectory) {
    // A directory's short name pads its extension with spaces, or leaves it zero.
    const auto padding = [](uint8_t b) { return b == 0 || b == ' '; };
    if (LE32(e, fatentry::kFileSize) != 0) {
      return reject(fatentry::kFileSize, "folder size", LE32(e, fatentry::kFileSize), "0");
    }
    // Only bytes 8 and 9 of the extension are tested.
    if (!padding(LE8(e, 0x08)) || !padding(LE8(e, 0x09))) {
      return reject(fatentry::kExtension, "folder extension", LE16(e, 0x08), "spaces or zeros");
    }
  }
  // An empty file has no cluster; Linux and many devices keep the high
  // cluster word of a deleted entry, where Windows clears it.
  const bool empty = !(attributes & kAttrDirectory) && LE32(e, fatentry::kFileSize) == 0;
  // The cluster passes if the full 32-bit number or its low word alone is valid: with 1000
  // clusters, high word 3 and low word 0x10 give 0x30010, which fails, but 0x10 passes.
  if (!(empty && cluster == 0) && !IsValidFatCluster(cluster, clusterCount) &&
      !IsValidFatCluster(LE16(e, fatentry::kClusterLow), clusterCount)) {
    return reject(fatentry::kClusterLow, "first cluster", cluster, "2 to " + std::to_string(clusterCount + 1));
  }
  // Only the case bits 0x18 may be set.
  if ((LE8(e, fatentry::kReserved) & 0xE7) != 0) {
    return reject(fatentry::kReserved, "reserved byte", LE8(e, fatentry::kReserved), "only the case bits 0x18");
  }
  return {};
}

// The current year is read once per loader and used by every plausibility check it drives.
CFolderLoader::CFolderLoader(CVolumeAccess* a, CFAT32VolumeAccess* f, FoundFolderList* found,
                             std::vector<uint32_t>* clusters)
    : access(a), fat(f), foundFolders(found), directoryClusters(clusters), currentYear(CurrentYear()) {}

CFolderEntry::CFolderEntry(ByteSpan entrySet, uint16_t longNameCount, bool inDeletedFolder, uint32_t parentCluster)
    : CEntry(entrySet, longNameCount, inDeletedFolder), m_parentCluster(parentCluster) {}

// Reads a live folder in two passes: the chain is first measured with a null buffer, then read
// into m_data.
bool CFolderEntry::Load(CFolderLoader& loader) {
  m_hasContent = false;
  const uint32_t q = GetFirstCluster();
  if (!IsValidFatCluster(q, loader.access->GetClusterCount())) return false;
  if (IsMarkedDeleted() || IsInDeletedFolder() || loader.fat == nullptr) return LoadDeletedFolder(loader);
  uint32_t size = 0;
  loader.fat->ReadClusterChain(q, nullptr, &size);
  // A measured size of 0 means no chain could be followed from the first cluster.
  if (size == 0) {
    DiagnosticPrintf("%uThe folder \"%s\" is probably corrupted, because no data was found on this folder\n", q,
                     GetName().c_str());
    return false;
  }
  // The read is capped at the largest directory FAT allows, however long the chain is.
  size = std::min(size, kMaxDirectoryBytes);
  m_data.assign(size, 0);
  if (!loader.fat->ReadClusterChain(q, m_data.data(), &size)) return false;
  // The root directory has no '.' and '..'. Its first entry is walked too: a
  // volume label there is live and so not kept, and on a volume without a
  // label it is the first file's entry or long name.
  return WalkEntries(loader, q == loader.fat->GetRootCluster() ? 0 : 2, false);
}

// A deleted folder is trusted only if its first cluster is still free and begins with a '.' naming
// that cluster and a '..' naming the parent.
bool CFolderEntry::LoadDeletedFolder(CFolderLoader& loader) {
  const uint32_t q = GetFirstCluster();
  CVolumeAccess& access = *loader.access;
  if (!IsValidFatCluster(q, access.GetClusterCount()) || access.IsClusterUsed(q)) return false;
  const uint32_t clusterSize = access.GetClusterSize();
  // The cluster must hold at least the '.' and '..' entries that are checked.
  if (clusterSize < 2 * kDirEntrySize) return false;
  m_data.assign(clusterSize, 0);
  access.ReadClusters(q, q, m_data.data());
  const ByteSpan data(m_data);
  const ByteSpan dot = data.subspan(0, kDirEntrySize);
  const ByteSpan dotDot = data.subspan(kDirEntrySize, kDirEntrySize);
  if (!IsDotEntry(dot) || !IsDotEntry(dotDot)) return false;
  if (EntryFirstCluster(dot) != q || !HasDotEntryShape(dot)) return false;
  // The '..' of a folder directly below the root holds 0.
  uint32_t parent = m_parentCluster;
  // The parent's cluster is compared after mapping the root's cluster to 0.
  if (loader.fat != nullptr && parent == loader.fat->GetRootCluster()) parent = 0;
  if (!HasDotEntryShape(dotDot) || EntryFirstCluster(dotDot) != parent) return false;
  ReadFollowingClusters(loader, q);
  return WalkEntries(loader, 2, true);
}

// How many of a cluster's short entries could belong to a real folder, and
// how many could not; the walk stops at the end-of-directory entry.
CFolderEntry::EntryCounts CFolderEntry::CountEntries(const CFolderLoader& loader, ByteSpan data, size_t firstIndex) {
  EntryCounts counts;
  for (size_t i = firstIndex; i < data.size() / kDirEntrySize; ++i) {
    const ByteSpan entry = data.subspan(i * kDirEntrySize, kDirEntrySize);
    if (LE8(entry, 0) == 0x00) {
      counts.ended = true;
      break;
    }
    if (IsLongNameEntry(entry)) continue;
    if (CheckPlausibleEntry(entry, loader.access->GetClusterCount(), loader.currentYear).empty()) {
      ++counts.plausible;
    } else {
      ++counts.implausible;
    }
  }
  return counts;
}

// A folder's chain is gone once it is deleted; a folder of many files went on
// in the free clusters after its first, which read as directory entries.
void CFolderEntry::ReadFollowingClusters(CFolderLoader& loader, uint32_t first) {
  CVolumeAccess& access = *loader.access;
  const uint32_t clusterSize = access.GetClusterSize();
  // When the first cluster already holds the end marker, nothing follows it.
  if (CountEntries(loader, m_data, 0).ended) return;
  std::vector<uint8_t> next(clusterSize);
  uint32_t passed = 0;
  // Clusters still in use are stepped over, up to kMaxUsedClustersPassed in a row; each free
  // cluster resets that count.
  for (uint64_t c = first + 1; IsValidFatCluster(c, access.GetClusterCount()); ++c) {
    // Growth stops before m_data would exceed the directory size limit.
    if (m_data.size() + clusterSize > kMaxDirectoryBytes) return;
    if (access.IsClusterUsed(c)) {
      if (++passed > kMaxUsedClustersPassed) return;
      continue;
    }
    passed = 0;
    if (!access.ReadClusters(c, c, next.data())) return;
    // Another folder's first cluster, or one that does not read as entries, ends it.
    if (IsDotEntry(ByteSpan(next).subspan(0, kDirEntrySize))) return;
    // A first byte of 0 means the cluster holds no entries at all.
    if (LE8(ByteSpan(next), 0) == 0x00) return;
    const EntryCounts counts = CountEntries(loader, next, 0);
    if (!counts.IsFolderLike()) return;
    m_data.insert(m_data.end(), next.begin(), next.end());
    // Once a cluster holding the end marker has been appended, the directory is complete.
    if (counts.ended) return;
  }
}

// With 9 plausible entries, 3 implausible pass (9 <= 9) but 4 fail (12 > 9): at most a quarter of
// the counted entries may be implausible.
bool CFolderEntry::EntryCounts::IsFolderLike() const {
  // Most entries of a real folder check out; a few damaged ones do not condemn it.
  return plausible > 0 && implausible * 3 <= plausible;
}

namespace {
// Adds the short name of an entry set whose first character is known: a
// live entry's, or a deleted one's whose long name begins with a plain letter.
void NoteKnownName(ByteSpan entrySet, uint16_t longNames, CKnownFirstLetters* known) {
  // The short entry follows the set's longNames long-name entries.
  const ByteSpan entry = entrySet.subspan(static_cast<size_t>(longNames) * kDirEntrySize, kDirEntrySize);
  uint8_t first = LE8(entry, 0);
  // Labels, dot entries and names whose first byte is the escape value give no usable first
  // letter.
  if ((LE8(entry, fatentry::kAttributes) & kAttrVolumeLabel) != 0 || first == '.' || first == kEscapedE5) return;
  if (first == kDeletedMarker) {
    const std::optional<std::string> longName = CEntry(entrySet, longNames, false).GetLongName();
    // Only an ASCII first character is taken, upper-cased to match how short names are stored.
    if (!longName || longName->empty() || static_cast<uint8_t>((*longName)[0]) >= 0x80) return;
    first = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>((*longName)[0])));
  }
  ShortNameBytes name{};
  std::copy_n(entry.begin(), name.size(), name.begin());
  known->Add(name, first);
}
}  // namespace

// With plausibleOnly, a folder whose implausible entries exceed a quarter is rejected as a whole
// before any entry is kept, and later each implausible entry is skipped.
bool CFolderEntry::WalkEntries(CFolderLoader& loader, size_t firstIndex, bool plausibleOnly) {
  const ByteSpan data(m_data);
  if (plausibleOnly) {
    const EntryCounts counts = CountEntries(loader, data, firstIndex);
    if (counts.implausible > 0 && !counts.IsFolderLike()) {
      ReportRejected(DecodeError{"deleted folder at cluster " + std::to_string(GetFirstCluster()), 0,
                                 "implausible entries", std::to_string(counts.implausible) + " of " +
                                 std::to_string(counts.plausible + counts.implausible),
                                 "at most a quarter"});
      return false;
    }
  }
  const size_t count = data.size() / kDirEntrySize;
  uint16_t longNames = 0;
  CKnownFirstLetters known;
  for (size_t i = firstIndex; i < count; ++i) {
    const ByteSpan entry = data.subspan(i * kDirEntrySize, kDirEntrySize);
    if (LE8(entry, 0) == 0x00) break;
    if (IsLongNameEntry(entry)) {
      // The count stops at 20 so that a long run of long-name entries yields a set of at most 21
      // entries ending at the short one.
      if (longNames < kMaxLongNameEntries) ++longNames;
      continue;
    }
    // Names are noted before the plausibility check, so even rejected entries contribute known
    // first letters.
    const ByteSpan set = data.subspan((i - longNames) * kDirEntrySize, (longNames + 1u) * kDirEntrySize);
    NoteKnownName(set, longNames, &known);
    if (plausibleOnly) {
      DecodeError fault = CheckPlausibleEntry(entry, loader.access->GetClusterCount(), loader.currentYear);
      if (!fault.empty()) {
        fault.structure = "entry " + std::to_string(i) + " of the deleted folder at cluster " +
                          std::to_string(GetFirstCluster());
        ReportRejected(fault);
        // Resetting here keeps a rejected entry's long names from attaching to the next short
        // entry.
        longNames = 0;
        continue;
      }
    }
    const ByteSpan entrySet = data.subspan((i - longNames) * kDirEntrySize, (longNames + 1u) * kDirEntrySize);
    const bool kept = (LE8(entry, fatentry::kAttributes) & kAttrDirectory) ? AddFolder(loader, entrySet, longNames)
                                                                          : AddFile(loader, entrySet, longNames);
    if (kept) m_hasContent = true;
    longNames = 0;
  }
  // Guessing runs after the walk, once every name in the folder is known.
  GuessLostFirstLetters(known);
  return m_hasContent;
}

// Only entries whose first letter is lost and not yet guessed are tried; adopted found folders sit
// only in m_subFolders and are left alone.
void CFolderEntry::GuessLostFirstLetters(const CKnownFirstLetters& known) {
  auto guess = [&](CEntry& entry, bool isFolder) {
    if (!entry.FirstLetterLost() || entry.FirstLetterGuessed()) return;
    ShortNameBytes name{};
    std::copy_n(entry.ShortEntry().begin(), name.size(), name.begin());
    if (std::optional<char> letter = known.Guess(name, isFolder)) entry.GuessFirstLetter(*letter);
  };
  for (const auto& file : m_files) guess(*file, false);
  for (const auto& folder : m_ownedSubFolders) guess(*folder, true);
}

// The child gets this folder's first cluster as its parent, which LoadDeletedFolder compares with
// the child's '..' entry.
bool CFolderEntry::AddFolder(CFolderLoader& loader, ByteSpan entrySet, uint16_t longNameCount) {
  auto folder = std::make_unique<CFolderEntry>(entrySet, longNameCount, ChildrenInDeletedFolder(), GetFirstCluster());
  const uint32_t cluster = folder->GetFirstCluster();
  // A folder found earlier in free space is adopted where its parent turns up.
  for (const auto& found : *loader.foundFolders) {
    if (found->GetFirstCluster() == cluster) {
      AdoptFoundFolder(found.get(), folder->GetName());
      return true;
    }
  }
  // A folder met twice, by a cycle or a damaged entry, is loaded once.
  if (loader.loaded.count(cluster) != 0 || loader.depth >= CFolderLoader::kMaxDepth) return false;
  loader.loaded.insert(cluster);
  ++loader.depth;
  const bool loaded = folder->Load(loader);
  --loader.depth;
  if (!loaded) {
    // A failed load releases the cluster so another entry naming it can still try.
    loader.loaded.erase(cluster);
    return false;
  }
  // Loaded folder clusters are recorded for the caller through directoryClusters.
  loader.directoryClusters->push_back(cluster);
  m_subFolders.push_back(folder.get());
  m_ownedSubFolders.push_back(std::move(folder));
  return true;
}

bool CFolderEntry::AddFile(CFolderLoader& loader, ByteSpan entrySet, uint16_t longNameCount) {
  auto file = std::make_unique<CFileEntry>(entrySet, longNameCount, ChildrenInDeletedFolder(), loader.access);
  // In a live folder only deleted entries are kept; in a deleted one, all.
  if (!file->IsMarkedDeleted() && !file->IsInDeletedFolder()) return false;
  m_files.push_back(std::move(file));
  return true;
}

void CFolderEntry::AttachFile(std::unique_ptr<CFileEntry> file) {
  m_files.push_back(std::move(file));
  m_hasContent = true;
}

// The found folder stays owned by the loader's list; only a pointer is kept here, under the name
// from the parent's entry.
void CFolderEntry::AdoptFoundFolder(CFolderEntry* found, const std::string& name) {
  found->TakeName(name);
  m_subFolders.push_back(found);
  m_hasContent = true;
}

void CFolderEntry::AttachFolder(std::unique_ptr<CFolderEntry> folder) {
  m_subFolders.push_back(folder.get());
  m_ownedSubFolders.push_back(std::move(folder));
  m_hasContent = true;
}

// The root folder is built from an empty entry set with parent cluster 0.
CRootFolder::CRootFolder(uint32_t rootCluster) : CFolderEntry({}, 0, false, 0), m_rootCluster(rootCluster) {}

bool CRootFolder::Load(CFolderLoader& loader) {
  // A FAT32 root, or one read without a FAT view, follows the ordinary folder path; only the fixed
  // FAT12/16 root region is read directly.
  if (loader.fat == nullptr || !loader.fat->HasFixedRoot()) return CFolderEntry::Load(loader);
  m_hasContent = false;
  if (!loader.fat->ReadFixedRoot(&m_data)) return false;
  return WalkEntries(loader, 0, false);
}

// Only a view of the cluster is held until Load copies it, so the bytes must outlive that call.
CRawFolder::CRawFolder(ByteSpan clusterData, uint32_t cluster, uint32_t number)
    : CFolderEntry({}, 0, true, 0), m_clusterData(clusterData), m_cluster(cluster), m_number(number) {}

bool CRawFolder::Load(CFolderLoader& loader) {
  m_hasContent = false;
  m_data.assign(m_clusterData.begin(), m_clusterData.end());
  m_clusterData = {};
  // Marking the cluster loaded keeps an entry that names it from loading it a second time.
  loader.loaded.insert(m_cluster);
  ReadFollowingClusters(loader, m_cluster);
  const ByteSpan first = ByteSpan(m_data).subspan(0, std::min(m_data.size(), kDirEntrySize));
  // A cluster that begins with a dot entry has its first two entries skipped; otherwise the walk
  // starts at entry 0.
  return WalkEntries(loader, IsDotEntry(first) ? 2 : 0, false);
}
