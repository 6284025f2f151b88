/*
 * Decodes FAT directory entries and reads back the content of the files they name. CEntry takes
 * names and times from its own copy of the short entry and from the long-name entries left in the
 * entry set. CFileEntry uses the volume access to plan which clusters hold the file's content.
 * That plan is worked out once, in PlanClusters, and remembered, and ReadContent reads through it
 * for both LoadContent and the reader that OpenContent hands out. Layout instead reports the plain
 * run from the first cluster, without looking at the allocation.
 */
#include "fat32/Entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Reason.h"
#include "volume/FileWriter.h"
#include "platform/Text.h"
#include "fat32/FAT32VolumeAccess.h"

namespace {
// Where the 13 characters of a long-name entry lie: 5 at 0x01, 6 at 0x0E, 2 at 0x1C.
constexpr size_t kLongNamePieces[][2] = {{0x01, 5}, {0x0E, 6}, {0x1C, 2}};
// OpenContent reads in chunks of this many sectors, which is 64 KiB with 512-byte sectors.
constexpr uint32_t kChunkSectors = 128;
}  // namespace

std::string FatTimeText(ByteSpan e) {
  const uint16_t time = LE16(e, fatentry::kWriteTime);
  const uint16_t date = LE16(e, fatentry::kWriteDate);
  char text[40];
  // Bits 9-15 of the date are years from 1980, bits 5-8 the month and bits 0-4 the day. Bits 11-15
  // of the time are the hour and bits 5-10 the minute; the two-second field is left out here.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d", (date >> 9) + 1980, (date >> 5) & 0x0F,
                date & 0x1F, time >> 11, (time >> 5) & 0x3F);
  return text;
}

std::string FatIsoTime(uint16_t date, uint16_t time) {
  // A zero date means no stamp was written, and it yields an empty string instead of a nonsense
  // value.
  if (date == 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

std::string CEntry::IsoTime() const {
  return FatIsoTime(LE16(ShortEntry(), fatentry::kWriteDate), LE16(ShortEntry(), fatentry::kWriteTime));
}

CEntry::CEntry(ByteSpan entrySet, uint16_t longNameCount, bool inDeletedFolder)
    : m_entrySet(entrySet), m_longNameCount(longNameCount), m_inDeletedFolder(inDeletedFolder) {
  // The short entry follows the long-name entries. If the set is too short to hold it,
  // m_shortEntry stays all zeros, so the entry reads as not deleted, unnamed and empty.
  const size_t shortOffset = static_cast<size_t>(longNameCount) * kDirEntrySize;
  if (Fits(entrySet, shortOffset, kDirEntrySize)) {
    std::memcpy(m_shortEntry.data(), entrySet.data() + shortOffset, kDirEntrySize);
  }
}

// '#' marks a lost first character that no guess has filled.
std::string CEntry::GetShortName() const { return ShortName(m_guessedFirst != 0 ? m_guessedFirst : '#'); }

bool CEntry::FirstLetterLost() const {
  if (!IsMarkedDeleted()) return false;
  const std::optional<std::string> longName = GetLongName();
  // Only a deleted entry without a usable long name has lost a letter, since a long name keeps
  // every character.
  return !longName || longName->empty();
}

std::string CEntry::NameAsStored() const {
  if (!FirstLetterLost()) return GetName();
  return ShortName('#');
}

std::string CEntry::ShortName(char lostFirst) const {
  // Name and extension lose their padding; Windows NT keeps names typed in
  // lower case as upper-case short names with a case bit for each part.
  const uint8_t caseBits = m_shortEntry[fatentry::kReserved];
  auto part = [&](size_t offset, size_t length, bool lower) {
    std::string text(reinterpret_cast<const char*>(m_shortEntry.data()) + offset, length);
    // Trailing spaces are trimmed. An all-space field gives npos + 1 = 0 and is erased whole; the
    // field is then cut at any NUL.
    text.erase(text.find_last_not_of(' ') + 1);
    text.resize(std::find(text.begin(), text.end(), '\0') - text.begin());
    if (lower) {
      // Only ASCII A-Z are lowered, as the case bits apply to those alone.
      for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
  };
  std::string name = part(fatentry::kName, 8, caseBits & kCaseLowerName);
  const std::string extension = part(fatentry::kExtension, 3, caseBits & kCaseLowerExtension);
  if (!name.empty()) {
    // The deleted marker stands where the first character was; 0x05 stands
    // for a first character 0xE5, which would read as the marker.
    const uint8_t first = m_shortEntry[0];
    // The deleted marker is tested first. For example, E5 'E' 'A' 'D' 'M' 'E' with no guess reads
    // "#EADME".
    if (first == kDeletedMarker) name[0] = lostFirst;
    // The byte 0xE5 is restored here, and AnsiToUtf8 then decodes it with the rest of the name.
    if (first == kEscapedE5) name[0] = static_cast<char>(0xE5);
  }
  // The dot is added only when an extension exists, so "README" stays without a trailing dot.
  if (!extension.empty()) name += "." + extension;
  return AnsiToUtf8(name.data(), name.size());
}

std::optional<std::string> CEntry::GetLongName() const {
  if (m_longNameCount == 0) return std::nullopt;
  // Each long-name entry holds 13 UTF-16 units. The entries are stored last piece first, so entry
  // k fills position (count-1-k)*13. With two entries, entry 0 supplies characters 13-25 and entry
  // 1 supplies characters 0-12.
  std::u16string name(static_cast<size_t>(m_longNameCount) * 13, u'\0');
  for (uint16_t k = 0; k < m_longNameCount; ++k) {
    const ByteSpan entry = m_entrySet.subspan(static_cast<size_t>(k) * kDirEntrySize, kDirEntrySize);
    size_t position = static_cast<size_t>(m_longNameCount - 1 - k) * 13;
    for (const auto& [offset, count] : kLongNamePieces) {
      for (size_t c = 0; c < count; ++c) name[position++] = static_cast<char16_t>(LE16(entry, offset + 2 * c));
    }
  }
  // The name ends at the first NUL, which also drops the padding stored after it.
  name.resize(std::find(name.begin(), name.end(), u'\0') - name.begin());
  return Utf16ToUtf8(name.data(), name.size());
}

std::string CEntry::GetName() const {
  std::optional<std::string> longName = GetLongName();
  // The short name is used when the long name is missing or decodes to nothing.
  return longName && !longName->empty() ? *longName : GetShortName();
}

CFileEntry::CFileEntry(ByteSpan entrySet, uint16_t longNameCount, bool inDeletedFolder, CVolumeAccess* access)
    : CEntry(entrySet, longNameCount, inDeletedFolder), m_access(access) {}

uint64_t CFileEntry::FirstDataSector() const {
  // An empty file has no data to point at, so it also gives 0.
  if (m_access == nullptr || GetFileSize() == 0) return 0;
  const uint32_t first = GetFirstCluster();
  return IsValidFatCluster(first, m_access->GetClusterCount()) ? m_access->ClusterToSector(first) : 0;
}

uint32_t CFileEntry::GetFirstCluster() const {
  const uint32_t both = EntryFirstCluster(ShortEntry());
  if (m_access == nullptr) return both;
  const uint64_t count = m_access->GetClusterCount();
  const uint32_t low = LE16(ShortEntry(), fatentry::kClusterLow);
  // For example, a value of 0x00010005 on a small volume names no cluster, while its low word 5
  // does, so 5 is returned.
  return !IsValidFatCluster(both, count) && IsValidFatCluster(low, count) ? low : both;
}

// A deleted file's chain is gone: its content is taken from its first cluster
// and the free clusters after it, passing over clusters in use, which belong
// to files written since, as many as its size needs.
bool CFileEntry::PlanClusters(std::string* error) {
  // The plan is made once. Later calls repeat the first result and its reason, and keep the runs
  // it built.
  if (m_planned) {
    // Asked again (the condition asked first): the same answer, with its reason.
    if (error && !m_planError.empty()) *error = m_planError;
    return m_planError.empty();
  }
  m_planned = true;
  const uint64_t clusterSize = m_access ? m_access->GetClusterSize() : 0;
  const uint64_t count = m_access ? m_access->GetClusterCount() : 0;
  const uint64_t first = GetFirstCluster();
  const uint64_t size = GetFileSize();
  // m_planned is already set, so an empty file succeeds from then on with no runs at all.
  if (size == 0) return true;
  // Without volume access the cluster size is 0, and that is reported as no cluster to read.
  if (clusterSize == 0 || !IsValidFatCluster(first, count)) {
    m_planError = Said(ReasonCode::NoClusterToRead, {std::to_string(first)});
  } else if (m_access->IsClusterUsed(first)) {
    m_planError = Said(ReasonCode::FirstClusterTaken, {std::to_string(first)});
    m_clustersTaken = true;
  } else if (IsContiguous()) {
    // The cluster count is rounded up. For example, 10000 bytes in 4096-byte clusters need 3.
    const uint64_t needed = (size + clusterSize - 1) / clusterSize;
    // A contiguous file must find every one of its clusters inside the volume and free, and it
    // then becomes a single run at file cluster 0.
    for (uint64_t k = 0; k < needed && m_planError.empty(); ++k) {
      if (!IsValidFatCluster(first + k, count)) {
        m_planError = Said(ReasonCode::PastVolumeEnd);
      } else if (m_access->IsClusterUsed(first + k)) {
        m_planError = Said(ReasonCode::ClusterTaken, {std::to_string(first + k)});
        m_clustersTaken = true;
      }
    }
    if (m_planError.empty()) m_runs.push_back({first, 0, needed});
  } else {
    uint64_t needed = (size + clusterSize - 1) / clusterSize;
    uint64_t index = 0;
    // Clusters in use are skipped while the walk goes upward. For example, with first 100, 3
    // needed and 101 in use, the runs are {100,0,1} and {102,1,2}: 102 starts a new run and 103
    // extends it.
    for (uint64_t c = first; needed > 0 && IsValidFatCluster(c, count); ++c) {
      if (m_access->IsClusterUsed(c)) continue;
      if (!m_runs.empty() && m_runs.back().firstCluster + m_runs.back().count == c) {
        ++m_runs.back().count;
      } else {
        m_runs.push_back({c, index, 1});
      }
      ++index;
      --needed;
    }
    // The walk reached the end of the volume before gathering enough free clusters.
    if (needed > 0) {
      m_planError = Said(ReasonCode::TooFewFreeClusters);
      m_clustersTaken = true;
    }
  }
  // A failed plan keeps no runs, so ReadContent finds nothing to read.
  if (!m_planError.empty()) m_runs.clear();
  if (error && !m_planError.empty()) *error = m_planError;
  return m_planError.empty();
}

bool CFileEntry::ReadContent(uint64_t offset, uint32_t length, uint8_t* buffer, std::string* error) {
  if (!PlanClusters(error)) return false;
  const uint64_t clusterSize = m_access->GetClusterSize();
  const uint32_t sectorSize = m_access->GetSectorSize();
  std::vector<uint8_t> sectors;
  while (length > 0) {
    const uint64_t index = offset / clusterSize;
    const ClusterRun* run = nullptr;
    for (const ClusterRun& r : m_runs) {
      // This looks for the run that covers file cluster 'index'. An offset past the planned
      // clusters finds none and fails without a reason.
      if (index >= r.fileIndex && index - r.fileIndex < r.count) run = &r;
    }
    if (run == nullptr || sectorSize == 0) return false;
    const uint64_t within = offset % clusterSize;
    // These are the bytes from the offset to the end of its run, so one pass never crosses into
    // the next run. For example, a run of 3 clusters of 4096 with offset 5000 gives index 1,
    // within 904, and left = 2*4096 - 904 = 7288.
    const uint64_t left = (run->count - (index - run->fileIndex)) * clusterSize - within;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, left));
    const uint64_t base = m_access->ClusterToSector(run->firstCluster + (index - run->fileIndex));
    const uint64_t firstSector = base + within / sectorSize;
    // Whole sectors covering [within, within+n) are read, and the copy starts within the first of
    // them. For example, within 904, n 300 and 512-byte sectors read sectors base+1 to base+2 and
    // copy from byte 392.
    const uint64_t lastSector = base + (within + n - 1) / sectorSize;
    sectors.resize((lastSector - firstSector + 1) * sectorSize);
    if (!m_access->ReadSectors(firstSector, lastSector, sectors.data())) {
      if (error) *error = Said(ReasonCode::SectorReadError, {std::to_string(firstSector)});
      return false;
    }
    std::memcpy(buffer, sectors.data() + within % sectorSize, n);
    // What lies past the valid length was never written: zeros, as the file reads.
    const uint64_t valid = ValidLength();
    if (offset + n > valid) {
      // Only the part of the piece past the valid length is zeroed. For example, valid 1000,
      // offset 800 and n 500 zero the last 300 bytes.
      const uint64_t from = offset >= valid ? 0 : valid - offset;
      std::memset(buffer + from, 0, n - from);
    }
    offset += n;
    buffer += n;
    length -= n;
  }
  return true;
}

const uint8_t* CFileEntry::LoadContent(uint32_t* length) {
  // The preview is capped at kPreviewCap. If the read fails, nullptr is returned and *length is
  // left unset.
  const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(GetFileSize(), kPreviewCap));
  m_content.assign(size, 0);
  if (size > 0 && !ReadContent(0, size, m_content.data(), nullptr)) return nullptr;
  *length = size;
  return m_content.data();
}

bool CFileEntry::OpenContent(ContentSource* source, std::string* error) {
  if (!PlanClusters(error)) return false;
  // Without volume access, 512-byte sectors are assumed for the chunk size.
  const uint32_t sectorSize = m_access ? m_access->GetSectorSize() : 512;
  source->length = GetFileSize();
  source->chunkSize = kChunkSectors * sectorSize;
  // The reader captures this entry, so the entry must outlive the source. Read faults go to
  // m_readError, which readFault then reports.
  source->read = [this](uint64_t offset, uint8_t* buffer, uint32_t n) {
    return ReadContent(offset, n, buffer, &m_readError);
  };
  source->readFault = [this] { return m_readError; };
  return true;
}

bool CFileEntry::RecoverTo(const std::string& path, std::string* error, WriteFault* fault) {
  // This is cleared first so that a fault from an earlier recovery is not reported with this one.
  m_readError.clear();
  // Exactly the file's size, cluster by cluster as planned.
  return CDelFile::RecoverTo(path, error, fault);
}

ContentLayout CFileEntry::Layout() {
  ContentLayout layout;
  const uint64_t clusterSize = m_access ? m_access->GetClusterSize() : 0;
  const uint64_t first = GetFirstCluster();
  const uint64_t size = GetFileSize();
  if (size == 0 || clusterSize == 0) return layout;
  // The cluster count is rounded up, and the check below covers both ends of the run. For example,
  // first 100 with 3 needed checks clusters 100 and 102.
  const uint64_t needed = size / clusterSize + (size % clusterSize != 0);
  const uint64_t count = m_access->GetClusterCount();
  if (!IsValidFatCluster(first, count) || !IsValidFatCluster(first + needed - 1, count)) {
    layout.why = Said(ReasonCode::ClustersOffVolume, {std::to_string(first), std::to_string(first + needed - 1)});
    return layout;
  }
  layout.place = ContentPlace::Clusters;
  layout.clusterSize = clusterSize;
  // This is a single run: file offset 0, its byte offset in the volume, the file size, the first
  // cluster and the cluster count.
  layout.runs.push_back({0, m_access->SectorToVolumeOffset(m_access->ClusterToSector(first)), size, first, needed});
  return layout;
}
