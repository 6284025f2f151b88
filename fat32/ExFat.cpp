/*
 * Decodes exFAT directory entry sets and walks directories to list deleted files and folders.
 * DecodeExFatEntrySet checks a file entry, its stream entry, the set checksum and the name
 * entries, and fills an ExFatEntrySet from them. WalkExFatDirectory runs over a directory's bytes,
 * loads each subfolder recursively through its Load, and attaches the folders and files that
 * survive. The CFolderLoader it is passed is shared across that recursion: its loaded-cluster set,
 * depth, found folders and directory cluster list.
 */
#include "fat32/ExFat.h"

#include <algorithm>
#include <cstdio>

#include "platform/Text.h"
#include "fat32/ExFatVolumeAccess.h"

namespace {

// A FAT directory holds at most 256 MiB of entries; a deleted one is read no further.
constexpr uint64_t kMaxDirectoryBytes = 256u << 20;
// The secondary count covers one stream entry plus up to 17 name entries of 15 characters each.
constexpr uint8_t kMaxSecondaryCount = 18;  // a stream and 17 name entries: 255 characters
constexpr size_t kMaxNameLength = 255;

// This is the exFAT set checksum: each byte is added after the sum is rotated right by one bit,
// and the two bytes of the stored checksum are skipped. With restoreInUse, the in-use bit is put
// back on the first byte of every 32-byte entry, since deletion clears it after the sum was taken.
uint16_t SetChecksum(ByteSpan set, bool restoreInUse) {
  uint16_t sum = 0;
  for (size_t i = 0; i < set.size(); ++i) {
    if (i == exfat::kSetChecksum || i == exfat::kSetChecksum + 1) continue;
    uint8_t byte = set[i];
    if (restoreInUse && i % exfat::kEntrySize == 0) byte |= exfat::kInUse;
    sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + byte);
  }
  return sum;
}

// The fault records where in the directory the bad field lies, its name, the value found in hex,
// and what was expected.
DecodeError Fault(size_t offset, const char* field, uint64_t found, std::string expected) {
  return DecodeError{"exFAT entry set", offset, field, HexValue(found), std::move(expected)};
}

}  // namespace

// *entries is set to 1 before any check, so a caller that steps past a failed set moves on by one
// entry. The offset must not lie past the directory's end.
bool DecodeExFatEntrySet(ByteSpan directory, size_t offset, ExFatEntrySet* set, size_t* entries, DecodeError* fault) {
  *entries = 1;
  const ByteSpan file = directory.subspan(offset, std::min(exfat::kEntrySize, directory.size() - offset));
  const uint8_t type = LE8(file, 0);
  // The deleted flag is set before any check, so a failed decode still tells the caller whether
  // the set was deleted.
  set->deleted = (type & exfat::kInUse) == 0;
  const uint8_t secondaries = LE8(file, exfat::kSecondaryCount);
  // At least a stream entry and one name entry are required.
  if (secondaries < 2 || secondaries > kMaxSecondaryCount) {
    *fault = Fault(offset + exfat::kSecondaryCount, "secondary count", secondaries, "2 to 18");
    return false;
  }
  // For example, 3 secondaries span 4 entries, which is 128 bytes.
  const size_t length = (secondaries + 1u) * exfat::kEntrySize;
  if (!Fits(directory, offset, length)) {
    *fault = Fault(offset, "set length", length, "within the directory");
    return false;
  }
  const ByteSpan bytes = directory.subspan(offset, length);
  const ByteSpan stream = bytes.subspan(exfat::kEntrySize, exfat::kEntrySize);
  // For a deleted set the stream's in-use bit is ORed in, so either stream form is accepted. A
  // live set needs the stream to be in use.
  const uint8_t streamType = LE8(stream, 0) | (set->deleted ? exfat::kInUse : 0);
  if (streamType != exfat::kStreamEntry) {
    *fault = Fault(offset + exfat::kEntrySize, "stream entry type", LE8(stream, 0), "0xc0, or 0x40 when deleted");
    return false;
  }
  // Deleting clears the in-use bits, which the checksum covers: a deleted set
  // must check out with them restored, a live one as it stands.
  const uint16_t stored = LE16(bytes, exfat::kSetChecksum);
  const uint16_t computed = SetChecksum(bytes, set->deleted);
  if (stored != computed) {
    *fault = Fault(offset + exfat::kSetChecksum, "set checksum", stored, HexValue(computed));
    return false;
  }
  const uint8_t nameLength = LE8(stream, exfat::kNameLength);
  // One name entry is needed per 15 characters, rounded up. For example, a length of 20 needs 2
  // name entries and so at least 3 secondaries.
  const size_t nameEntries = (nameLength + 14u) / 15u;
  if (nameLength == 0 || nameEntries + 1 > secondaries) {
    *fault = Fault(offset + exfat::kEntrySize + exfat::kNameLength, "name length", nameLength,
                   "1 to " + std::to_string((secondaries - 1u) * 15u));
    return false;
  }
  std::u16string name;
  for (size_t k = 0; k < nameEntries; ++k) {
    const ByteSpan entry = bytes.subspan((2 + k) * exfat::kEntrySize, exfat::kEntrySize);
    // Name entries are accepted in or out of use, whatever the file entry's state.
    if ((LE8(entry, 0) | exfat::kInUse) != exfat::kNameEntry) {
      *fault = Fault(offset + (2 + k) * exfat::kEntrySize, "name entry type", LE8(entry, 0), "0xc1, or 0x41 when deleted");
      return false;
    }
    // Only nameLength characters are taken, so the unused tail of the last entry is dropped. For
    // example, a length of 20 takes 15 characters, then 5.
    for (size_t c = 0; c < 15 && name.size() < std::min<size_t>(nameLength, kMaxNameLength); ++c) {
      name.push_back(static_cast<char16_t>(LE16(entry, exfat::kNameCharacters + 2 * c)));
    }
  }
  // The set's fields are filled only once every check has passed.
  set->bytes.assign(bytes.begin(), bytes.end());
  set->attributes = LE16(bytes, exfat::kAttributes);
  set->modified = LE32(bytes, exfat::kModified);
  set->flags = LE8(stream, exfat::kFlags);
  set->firstCluster = LE32(stream, exfat::kFirstCluster);
  set->validLength = LE64(stream, exfat::kValidDataLength);
  set->dataLength = LE64(stream, exfat::kDataLength);
  set->name = Utf16ToUtf8(name.data(), name.size());
  *entries = secondaries + 1u;
  return true;
}

// Date sits in the high 16 bits and time in the low 16 bits, laid out as in FAT. Seconds are not
// shown.
std::string ExFatTimeText(uint32_t t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u  %02u:%02u", (t >> 25) + 1980, (t >> 21) & 0x0F, (t >> 16) & 0x1F,
                (t >> 11) & 0x1F, (t >> 5) & 0x3F);
  return text;
}

// The base gets no entry bytes, so its short entry stays zeros. The name, size and clusters live
// in m_set.
CExFatFileEntry::CExFatFileEntry(ExFatEntrySet set, bool inDeletedFolder, CVolumeAccess* access)
    : CFileEntry({}, 0, inDeletedFolder, access), m_set(std::move(set)) {}

CExFatFolder::CExFatFolder(ExFatEntrySet set, bool inDeletedFolder)
    : CFolderEntry({}, 0, inDeletedFolder, 0), m_set(std::move(set)) {}

namespace {

// A deleted folder's chain is gone: its clusters are its first and, unless
// it had no chain, the free ones after it, as for a deleted file.
bool ReadDeletedDirectory(CExFatVolumeAccess& access, const ExFatEntrySet& set, std::vector<uint8_t>* data) {
  const uint64_t clusterSize = access.GetClusterSize();
  // The read is capped at 256 MiB. Whole clusters are appended, so the data may run up to one
  // cluster past the length.
  const uint64_t length = std::min(set.dataLength, kMaxDirectoryBytes);
  std::vector<uint8_t> cluster(clusterSize);
  uint32_t passed = 0;
  for (uint64_t c = set.firstCluster; data->size() < length && access.IsValidCluster(c); ++c) {
    if (access.IsClusterUsed(c)) {
      // The walk stops at a used cluster when the folder had no chain, since its clusters were
      // contiguous. It also stops when the used cluster is the first one, or after more than
      // kMaxUsedClustersPassed used clusters in a row.
      if (set.NoFatChain() || c == set.firstCluster || ++passed > kMaxUsedClustersPassed) break;
      continue;
    }
    // The count of used clusters passed starts again at each free cluster.
    passed = 0;
    // A failed read stops the walk, but what was read before it is kept.
    if (!access.ReadClusters(c, c, cluster.data())) break;
    data->insert(data->end(), cluster.begin(), cluster.end());
  }
  return !data->empty();
}

}  // namespace

bool CExFatFolder::Load(CFolderLoader& loader) {
  auto* access = dynamic_cast<CExFatVolumeAccess*>(loader.access);
  if (access == nullptr || !access->IsValidCluster(m_set.firstCluster)) return false;
  // A folder inside a deleted folder has lost its chain too, so it is read by guessing its
  // clusters.
  const bool deleted = m_set.deleted || IsInDeletedFolder();
  std::vector<uint8_t> data;
  const bool read = deleted ? ReadDeletedDirectory(*access, m_set, &data)
                            : access->ReadChain(m_set.firstCluster, m_set.NoFatChain(),
                                                std::min(m_set.dataLength, kMaxDirectoryBytes), &data);
  if (!read) return false;
  return WalkExFatDirectory(*this, loader, data, deleted);
}

bool CExFatRoot::Load(CFolderLoader& loader) {
  auto* access = dynamic_cast<CExFatVolumeAccess*>(loader.access);
  if (access == nullptr) return false;
  std::vector<uint8_t> data;
  // The root is always read by following its FAT chain.
  if (!access->ReadChain(access->GetRootCluster(), false, kMaxDirectoryBytes, &data)) return false;
  return WalkExFatDirectory(*this, loader, data, false);
}

// A folder found in free space has no parent entry, so it counts as deleted. Its cluster's bytes
// are copied in.
CExFatFoundFolder::CExFatFoundFolder(ByteSpan clusterData, uint32_t cluster, uint32_t number)
    : CFolderEntry({}, 0, true, 0), m_clusterData(clusterData.begin(), clusterData.end()), m_cluster(cluster),
      m_number(number) {}

bool CExFatFoundFolder::StartsWithEntrySet(ByteSpan clusterData) {
  // The cluster must begin with a file entry in or out of use and then decode as a whole set. The
  // fault found along the way is not kept.
  if (clusterData.empty() || (clusterData[0] | exfat::kInUse) != exfat::kFileEntry) return false;
  ExFatEntrySet set;
  size_t entries = 0;
  DecodeError fault;
  return DecodeExFatEntrySet(clusterData, 0, &set, &entries, &fault);
}

bool CExFatFoundFolder::Load(CFolderLoader& loader) {
  // The folder's own cluster is marked loaded first, so a set naming it is not loaded again.
  loader.loaded.insert(m_cluster);
  std::vector<uint8_t> data;
  // The copy is moved out and freed. A second Load walks empty data and returns false.
  data.swap(m_clusterData);
  return WalkExFatDirectory(*this, loader, data, true);
}

bool WalkExFatDirectory(CFolderEntry& folder, CFolderLoader& loader, ByteSpan data, bool deletedDirectory) {
  bool kept = false;
  // The walk stops when fewer than 32 bytes remain.
  for (size_t at = 0; at + exfat::kEntrySize <= data.size();) {
    const uint8_t type = data[at];
    if (type == 0x00) break;  // the end of the directory
    // Other entry types, and secondaries left without their file entry, are passed over one entry
    // at a time.
    if ((type | exfat::kInUse) != exfat::kFileEntry) {
      at += exfat::kEntrySize;
      continue;
    }
    ExFatEntrySet set;
    size_t entries = 1;
    DecodeError fault;
    if (!DecodeExFatEntrySet(data, at, &set, &entries, &fault)) {
      // A live directory reuses the slots of deleted sets: a broken one is passed over.
      if (set.deleted || deletedDirectory) ReportRejected(fault);
      // After a failed decode the walk moves on by one entry, so a set starting inside the broken
      // one can still be found.
      at += exfat::kEntrySize;
      continue;
    }
    at += entries * exfat::kEntrySize;
    // Live files in live folders are not listed. Live folders are still descended into, to find
    // deleted items below them.
    if (!set.deleted && !deletedDirectory && !set.IsDirectory()) continue;
    if (set.IsDirectory()) {
      const uint32_t cluster = set.firstCluster;
      // A folder found earlier in free space is adopted where its parent turns up.
      const auto found = std::find_if(loader.foundFolders->begin(), loader.foundFolders->end(),
                                      [cluster](const auto& f) { return f->GetFirstCluster() == cluster; });
      if (found != loader.foundFolders->end()) {
        folder.AdoptFoundFolder(found->get(), set.name);
        kept = true;
        continue;
      }
      // A cluster already loaded, whether a loop or a duplicate, is skipped, and so is anything
      // past the depth limit.
      if (loader.loaded.count(cluster) != 0 || loader.depth >= CFolderLoader::kMaxDepth) continue;
      // The cluster is marked before Load so the recursion cannot reload it. It is unmarked on
      // failure so another set may try it again.
      loader.loaded.insert(cluster);
      auto sub = std::make_unique<CExFatFolder>(std::move(set), deletedDirectory);
      ++loader.depth;
      const bool loaded = sub->Load(loader);
      --loader.depth;
      // A subfolder with nothing kept below it returns false, and it is not attached.
      if (!loaded) {
        loader.loaded.erase(cluster);
        continue;
      }
      loader.directoryClusters->push_back(cluster);
      folder.AttachFolder(std::move(sub));
    } else {
      // Items in a deleted directory carry that flag, which later makes their folders read by
      // guessing.
      folder.AttachFile(std::make_unique<CExFatFileEntry>(std::move(set), deletedDirectory, loader.access));
    }
    kept = true;
  }
  // Returns true only when some folder or file was attached or adopted. Otherwise the caller drops
  // this folder.
  return kept;
}
