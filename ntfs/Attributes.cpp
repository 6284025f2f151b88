/*
 * Builds attribute objects from the headers in an MFT record and reads their values.
 * CreateAttribute runs the header check for the attribute's form and then builds the matching
 * class. A resident value is a span inside the header's buffer. A non-resident stream maps virtual
 * clusters (VCNs) to logical clusters (LCNs) through its parsed runs and reads them from the
 * volume's device. A compressed $DATA stream is read one compression unit at a time through
 * LoadUnit, which decompresses LZNT1 and keeps the last unit in m_unit. Attribute lists expand in
 * their constructor, pulling selected attributes from extension records into the owner, and
 * MergeExtents joins a stream's extents into one object that starts at VCN 0.
 */
#include "ntfs/Attributes.h"

#include <algorithm>
#include <cstring>

#include "ntfs/FileRecord.h"
#include "ntfs/Lznt1.h"
#include "ntfs/NTFSVolume.h"
#include "platform/Reason.h"
#include "platform/Text.h"

namespace {
// Attribute header offsets.
constexpr size_t kResidentValueLength = 0x10;
constexpr size_t kResidentValueOffset = 0x14;
constexpr size_t kResidentHeaderSize = 0x18;
constexpr size_t kStartVCN = 0x10;
constexpr size_t kLastVCN = 0x18;
constexpr size_t kRunListOffset = 0x20;
constexpr size_t kCompressionUnit = 0x22;
constexpr size_t kAllocatedSize = 0x28;
constexpr size_t kDataSize = 0x30;
constexpr size_t kNonResidentHeaderSize = 0x40;
constexpr size_t kAttrNameLength = 0x09;
constexpr size_t kAttrNameOffset = 0x0A;
// Windows writes units of 16 clusters (2^4); a larger exponent from a disk
// would make each unit's buffer grow without bound.
constexpr uint8_t kMaxUnitShift = 8;
// With 4 KiB clusters, the largest allowed shift of 8 gives 1 MiB units, which pass. With 64 KiB
// clusters, the same shift gives 16 MiB, which this cap rejects.
constexpr uint64_t kMaxUnitBytes = 4u << 20;

// $ATTRIBUTE_LIST entry offsets; 26 bytes are enough for what is read.
constexpr uint32_t kListEntrySize = 26;
constexpr size_t kListEntryType = 0x00;
constexpr size_t kListEntryLength = 0x04;
constexpr size_t kListEntryRecordLow = 0x10;
constexpr size_t kListEntryRecordHigh = 0x14;
// No real attribute list comes near this many entries; a hostile one stops here.
constexpr uint32_t kMaxListEntries = 8192;

// $FILE_NAME value offsets.
constexpr size_t kFileNameLength = 0x40;
constexpr size_t kFileNameChars = 0x42;
}  // namespace

// The geometry and device handle are copied from the owner's volume once, so every read uses them
// without going back through the owner; attr must stay valid as long as this object, since
// m_header is only a span over it.
CAttrBase::CAttrBase(ByteSpan attr, CFileRecord* owner)
    : m_header(attr),
      m_bytesPerSector(owner->GetVolume()->GetBytesPerSector()),
      m_clusterSize(owner->GetVolume()->GetBytesPerCluster()),
      m_indexBlockSize(owner->GetVolume()->GetIndexBlockSize()),
      m_device(owner->GetVolume()->GetDeviceHandle()),
      m_owner(owner) {}

// Example: in a 0x48-byte attribute, a value of 0x30 bytes at offset 0x18 fits exactly, while 0x31
// bytes is reported against the length field at 0x10.
DecodeError CAttrResident::CheckHeader(ByteSpan attr) {
  const std::string structure = "resident attribute " + HexValue(LE32(attr, 0x00));
  if (attr.size() < kResidentHeaderSize) {
    return {structure, 0x04, "length", HexValue(attr.size()), "at least " + HexValue(kResidentHeaderSize)};
  }
  const uint16_t offset = LE16(attr, kResidentValueOffset);
  const uint32_t length = LE32(attr, kResidentValueLength);
  if (!Fits(attr, offset, length)) {
    return {structure, kResidentValueLength, "value", HexValue(length) + " bytes at " + HexValue(offset),
            "within the attribute's " + HexValue(attr.size()) + " bytes"};
  }
  return {};
}

// The name is read character by character and stops at the first one that falls outside the
// header, so a bad offset or length gives a shorter name rather than a failure.
std::string CAttrBase::GetAttrName() const {
  const uint8_t length = LE8(m_header, kAttrNameLength);
  const uint16_t offset = LE16(m_header, kAttrNameOffset);
  std::u16string name;
  for (uint8_t i = 0; i < length && Fits(m_header, offset + 2u * i, 2); ++i) {
    name += static_cast<char16_t>(LE16(m_header, offset + 2u * i));
  }
  return Utf16ToUtf8(name.data(), name.size());
}

// A malformed header leaves m_value empty, so the size reads as 0 and any read of one byte or more
// fails.
CAttrResident::CAttrResident(ByteSpan attr, CFileRecord* owner) : CAttrBase(attr, owner) {
  if (IsWellFormed(attr)) {
    m_value = attr.subspan(LE16(attr, kResidentValueOffset), LE32(attr, kResidentValueLength));
  }
}

uint64_t CAttrResident::GetDataSize(uint64_t* allocatedSize) const {
  if (allocatedSize) *allocatedSize = m_value.size();
  return m_value.size();
}

// Example: with a 10-byte value, offset 8 and length 4 copy 2 bytes, set *got to 2 and return
// true; offset 10 returns false, unless length is 0.
bool CAttrResident::ReadData(uint64_t offset, uint8_t* buffer, uint32_t length, uint32_t* got) {
  *got = 0;
  if (length == 0) return true;
  if (offset >= m_value.size()) return false;
  const uint64_t count = std::min<uint64_t>(length, m_value.size() - offset);
  std::memcpy(buffer, m_value.data() + offset, count);
  *got = static_cast<uint32_t>(count);
  return true;
}

// Only the header itself is checked here: at least 0x40 bytes, a run list that starts inside the
// attribute, and VCN bounds that are not reversed. The runs are parsed in the constructor.
DecodeError CAttrNonResident::CheckHeader(ByteSpan attr) {
  const std::string structure = "non-resident attribute " + HexValue(LE32(attr, 0x00));
  if (attr.size() < kNonResidentHeaderSize) {
    return {structure, 0x04, "length", HexValue(attr.size()), "at least " + HexValue(kNonResidentHeaderSize)};
  }
  if (LE16(attr, kRunListOffset) >= attr.size()) {
    return {structure, kRunListOffset, "run list offset", HexValue(LE16(attr, kRunListOffset)),
            "below the attribute's length " + HexValue(attr.size())};
  }
  if (LE64(attr, kLastVCN) < LE64(attr, kStartVCN)) {
    return {structure, kLastVCN, "last VCN", HexValue(LE64(attr, kLastVCN)),
            "at least the start VCN " + HexValue(LE64(attr, kStartVCN))};
  }
  return {};
}

// The fields are read even from a malformed header, but runs are parsed only when the header
// passes; otherwise m_runsOK stays false and no cluster can be mapped.
CAttrNonResident::CAttrNonResident(ByteSpan attr, CFileRecord* owner)
    : CAttrBase(attr, owner),
      m_startVCN(LE64(attr, kStartVCN)),
      m_lastVCN(LE64(attr, kLastVCN)),
      m_allocatedSize(LE64(attr, kAllocatedSize)),
      m_dataSize(LE64(attr, kDataSize)) {
  const uint16_t runListOffset = LE16(attr, kRunListOffset);
  if (IsWellFormed(attr)) {
    m_runsOK = ParseDataRuns(attr.subspan(runListOffset), m_startVCN, m_lastVCN, &m_runs, &m_runsError);
  }
  if (GetType() == kAttrData && (GetAttrFlags() & kAttrFlagCompressed)) {
    const uint8_t shift = LE8(attr, kCompressionUnit);
    // The shift is tested before it is applied, so an exponent such as 200 cannot overflow the
    // 64-bit shift. For example, a shift of 4 with 4096-byte clusters gives 16 clusters, or 64
    // KiB, per unit.
    const uint64_t unitBytes = m_clusterSize == 0 || shift > kMaxUnitShift ? 0 : (uint64_t{m_clusterSize} << shift);
    if (shift == 0 || unitBytes == 0 || unitBytes > kMaxUnitBytes) {
      // Read as it stands, this stream's clusters would pass compressed bytes off as the file's.
      m_runsError = {"non-resident attribute " + HexValue(GetType()), kCompressionUnit, "compression unit",
                     HexValue(shift), "1 to " + std::to_string(kMaxUnitShift) + " with units of at most 4 MiB"};
      m_runsOK = false;
      m_runs.clear();
    } else {
      m_unitClusters = uint64_t{1} << shift;
    }
  }
}

// Start VCN is 0 because MergeExtents builds this object only when its first extent starts there;
// the header, device and owner come from that first extent.
CAttrNonResident::CAttrNonResident(const CAttrNonResident& first,
                                   std::vector<tagDataRun_Entry> runs, uint64_t lastVCN,
                                   bool runsOK)
    : CAttrBase(first),
      m_runs(std::move(runs)),
      m_runsOK(runsOK),
      m_startVCN(0),
      m_lastVCN(lastVCN),
      m_allocatedSize(first.m_allocatedSize),
      m_dataSize(first.m_dataSize),
      m_unitClusters(first.m_unitClusters) {}

// Extents are sorted by start VCN and taken while each one begins right after the last. Example:
// extents at 0 (ending at 99), 0 again, 100 (ending at 199) and 300 give runs for 0..199; the
// repeat is skipped and 300 stops the merge. The result is null when there is no extent at VCN 0.
std::unique_ptr<CAttrNonResident> CAttrNonResident::MergeExtents(
    std::vector<CAttrNonResident*> extents) {
  std::stable_sort(extents.begin(), extents.end(), [](auto* a, auto* b) {
    return a->m_startVCN < b->m_startVCN;
  });
  if (extents.empty() || extents[0]->m_startVCN != 0) return nullptr;
  std::vector<tagDataRun_Entry> runs;
  bool runsOK = true;
  uint64_t lastVCN = 0;
  bool first = true;
  for (CAttrNonResident* extent : extents) {
    // This also skips an extent that starts inside the range already covered, not only an exact
    // repeat.
    if (!first && extent->m_startVCN <= lastVCN) continue;  // the same extent listed twice
    if (!first && extent->m_startVCN != lastVCN + 1) break;  // a gap: later clusters are unknown
    runs.insert(runs.end(), extent->m_runs.begin(), extent->m_runs.end());
    runsOK = runsOK && extent->m_runsOK;
    lastVCN = extent->m_lastVCN;
    first = false;
  }
  return std::unique_ptr<CAttrNonResident>(
      new CAttrNonResident(*extents[0], std::move(runs), lastVCN, runsOK));
}

uint64_t CAttrNonResident::GetDataSize(uint64_t* allocatedSize) const {
  if (allocatedSize) *allocatedSize = m_allocatedSize;
  return m_dataSize;
}

// Example: if the last run ends at VCN 9 with 4096-byte clusters, 40960 bytes are mapped, so a
// data size of 50000 reads as 40960. If the multiplication overflows, the full data size is
// returned.
uint64_t CAttrNonResident::GetReadableSize() const {
  // Runs are in VCN order and touch, so the last one ends what is mapped.
  if (m_runs.empty()) return 0;
  uint64_t mapped = 0;
  if (__builtin_mul_overflow(m_runs.back().lastVCN + 1, static_cast<uint64_t>(m_clusterSize), &mapped)) return m_dataSize;
  return std::min(m_dataSize, mapped);
}

// An LCN of -1 marks a sparse run, which is filled with zeros without touching the device. The
// byte count is capped at UINT32_MAX because ReadExactly takes a 32-bit length.
bool CAttrNonResident::ReadLogicalClusters(int64_t lcn, uint64_t count, uint8_t* buffer) {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, static_cast<uint64_t>(m_clusterSize), &bytes) ||
      bytes > UINT32_MAX) {
    return false;
  }
  if (lcn == -1) {
    std::memset(buffer, 0, bytes);
    return true;
  }
  uint64_t offset = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(lcn), m_clusterSize, &offset)) return false;
  return ReadExactly(*m_device, offset, buffer, static_cast<uint32_t>(bytes));
}

// Returns false only for a request outside this extent or a buffer that is too small. Otherwise it
// returns true, and *got is short when no run covers the next VCN or a device read fails partway.
// Runs must be in VCN order, since vcn only moves forward across one pass.
bool CAttrNonResident::ReadVirtualClusters(uint64_t vcn, uint64_t count, uint8_t* buffer,
                                           uint64_t bufferSize, uint64_t* got) {
  *got = 0;
  if (vcn < m_startVCN || vcn > m_lastVCN || count > m_lastVCN - vcn + 1) return false;
  uint64_t needed = 0;
  if (__builtin_mul_overflow(count, static_cast<uint64_t>(m_clusterSize), &needed) ||
      bufferSize < needed) {
    return false;
  }
  uint64_t clustersRead = 0;
  for (const tagDataRun_Entry& run : m_runs) {
    if (count == 0) break;
    if (vcn < run.startVCN || vcn > run.lastVCN) continue;
    const uint64_t n = std::min(count, run.lastVCN - vcn + 1);
    int64_t lcn = -1;
    // Example: a run from VCN 10 at LCN 500 maps VCN 13 to LCN 503. If that addition overflows,
    // the walk stops with what it has read so far.
    if (run.lcn != -1 && __builtin_add_overflow(run.lcn, static_cast<int64_t>(vcn - run.startVCN), &lcn)) {
      break;
    }
    // Sparse runs skip the one-by-one retry, because their only failure is a byte count too large
    // to read in one call.
    if (!ReadLogicalClusters(lcn, n, buffer)) {
      // The run meets an unreadable sector or the image's end: the clusters
      // before it are still read (an image cut short keeps its first records).
      uint64_t k = 0;
      while (lcn != -1 && k < n && ReadLogicalClusters(lcn + static_cast<int64_t>(k), 1, buffer + k * m_clusterSize)) ++k;
      clustersRead += k;
      break;
    }
    buffer += n * m_clusterSize;
    clustersRead += n;
    count -= n;
    vcn += n;
  }
  *got = clustersRead * m_clusterSize;
  return true;
}

// m_clusterBuffer is reused across calls. The result is true only when a whole cluster came back.
bool CAttrNonResident::ReadOneCluster(uint64_t vcn) {
  if (m_clusterBuffer.size() != m_clusterSize) m_clusterBuffer.resize(m_clusterSize);
  uint64_t got = 0;
  return ReadVirtualClusters(vcn, 1, m_clusterBuffer.data(), m_clusterBuffer.size(), &got) &&
         got == m_clusterSize;
}

// The read is split into a partial head cluster, whole middle clusters read straight into the
// caller's buffer, and a partial tail cluster. Example with 4096-byte clusters: offset 5000 and
// length 10000 copy 3192 bytes from VCN 1, then one whole cluster (VCN 2), then 2712 bytes from
// VCN 3.
bool CAttrNonResident::ReadData(uint64_t offset, uint8_t* buffer, uint32_t length, uint32_t* got) {
  *got = 0;
  // Cleared first, so a decode fault left by an earlier read is not reported for this one.
  m_readError = {};
  if (length == 0) return true;
  // An offset equal to the data size passes here, and then the length clamps to 0, so the call
  // succeeds with nothing read.
  if (offset > m_dataSize || m_clusterSize == 0) return false;
  if (length > m_dataSize - offset) length = static_cast<uint32_t>(m_dataSize - offset);
  if (length == 0) return true;
  if (IsCompressed()) return ReadCompressed(offset, buffer, length, got);

  uint64_t vcn = offset / m_clusterSize;
  const uint32_t headOffset = static_cast<uint32_t>(offset % m_clusterSize);
  uint32_t done = 0;
  if (headOffset != 0) {
    if (!ReadOneCluster(vcn)) return false;
    const uint32_t n = std::min(length, m_clusterSize - headOffset);
    std::memcpy(buffer, m_clusterBuffer.data() + headOffset, n);
    done = n;
    *got = done;
    ++vcn;
  }
  const uint32_t middle = (length - done) / m_clusterSize;
  if (middle != 0) {
    uint64_t n = 0;
    const uint64_t bytes = static_cast<uint64_t>(middle) * m_clusterSize;
    if (!ReadVirtualClusters(vcn, middle, buffer + done, bytes, &n) || n != bytes) {
      *got = done + static_cast<uint32_t>(n);
      return false;
    }
    done += static_cast<uint32_t>(bytes);
    *got = done;
    vcn += middle;
  }
  if (done < length) {
    if (!ReadOneCluster(vcn)) return false;
    std::memcpy(buffer + done, m_clusterBuffer.data(), length - done);
    done = length;
    *got = done;
  }
  return true;
}

// Example with 64 KiB units: offset 70000 and length 100 load unit 1 and copy from 4464 bytes into
// it. A read that crosses a unit boundary loads the next unit on the next pass of the loop.
bool CAttrNonResident::ReadCompressed(uint64_t offset, uint8_t* buffer, uint32_t length, uint32_t* got) {
  const uint64_t unitBytes = m_unitClusters * m_clusterSize;
  uint32_t done = 0;
  while (done < length) {
    const uint64_t at = offset + done;
    if (!LoadUnit(at / unitBytes)) return false;
    const uint64_t within = at % unitBytes;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length - done, unitBytes - within));
    std::memcpy(buffer + done, m_unit.data() + within, n);
    done += n;
    *got = done;
  }
  return true;
}

// The loaded mark is cleared before any work, so a failed load never leaves a half-filled m_unit
// marked as loaded. The whole unit must lie within this extent's VCNs. Example with 16-cluster
// units: unit 2 starts at VCN 32; if VCNs 32..39 are allocated and 40..47 are sparse, the 8
// clusters are decompressed into 64 KiB.
bool CAttrNonResident::LoadUnit(uint64_t unit) {
  if (unit == m_loadedUnit) return true;
  m_loadedUnit = UINT64_MAX;
  const uint64_t unitBytes = m_unitClusters * m_clusterSize;
  m_unit.assign(unitBytes, 0);
  const uint64_t first = unit * m_unitClusters;
  if (first < m_startVCN || first > m_lastVCN || m_lastVCN - first + 1 < m_unitClusters) return false;
  // The unit's clusters that hold data come first; the rest are sparse. All
  // of them: stored as it is; none: zeros; some: the compressed chunks.
  std::vector<uint8_t> packed;
  uint64_t allocated = 0;
  // Runs are in VCN order: the unit's start at one look-up, not a walk from the first run for every unit.
  auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                  [first](const tagDataRun_Entry& r) { return r.lastVCN < first; });
  for (; run != m_runs.end() && run->startVCN < first + m_unitClusters; ++run) {
    if (run->lcn == -1) continue;
    const uint64_t from = std::max(first, run->startVCN);
    const uint64_t to = std::min(first + m_unitClusters - 1, run->lastVCN);
    int64_t lcn = 0;
    if (__builtin_add_overflow(run->lcn, static_cast<int64_t>(from - run->startVCN), &lcn)) return false;
    // packed grows run by run, so the unit's allocated clusters lie next to each other in VCN
    // order, as the LZNT1 chunks expect.
    packed.resize((allocated + to - from + 1) * m_clusterSize);
    if (!ReadLogicalClusters(lcn, to - from + 1, packed.data() + allocated * m_clusterSize)) return false;
    allocated += to - from + 1;
  }
  if (allocated == m_unitClusters) {
    m_unit = std::move(packed);
  } else if (allocated != 0 && !DecompressLznt1(ByteSpan(packed), m_unit, &m_readError)) {
    m_readError.structure = Said(ReasonCode::CompressionUnitBroken,
                                 {std::to_string(unit), std::to_string(unit * unitBytes), m_readError.structure});
    return false;
  }
  m_loadedUnit = unit;
  return true;
}

// Example: a value of 0x50 bytes has room for (0x50 - 0x42) / 2 = 7 characters, so a declared
// length of 10 reads as 7. A value shorter than 0x42 bytes gives 0.
uint8_t CFileName::GetFileNameLength() const {
  const uint8_t declared = LE8(m_fileName, kFileNameLength);
  if (m_fileName.size() < kFileNameChars) return 0;
  const size_t room = (m_fileName.size() - kFileNameChars) / 2;
  return static_cast<uint8_t>(std::min<size_t>(declared, room));
}

std::u16string CFileName::GetName() const {
  std::u16string name;
  const uint8_t length = GetFileNameLength();
  for (uint8_t i = 0; i < length; ++i) {
    name += static_cast<char16_t>(LE16(m_fileName, kFileNameChars + 2 * i));
  }
  return name;
}

// The value is read as UTF-16 pairs; an odd byte left at the end is dropped.
CAttr_VolName::CAttr_VolName(ByteSpan attr, CFileRecord* owner) : CAttrResident(attr, owner) {
  std::u16string name;
  for (size_t i = 0; i + 1 < m_value.size(); i += 2) name += static_cast<char16_t>(LE16(m_value, i));
  m_name = Utf16ToUtf8(name.data(), name.size());
}

template <class Base>
CAttr_AttrList<Base>::CAttr_AttrList(ByteSpan attr, CFileRecord* owner) : Base(attr, owner) {
  ExpandAttrList();
}

// Entries are read through the base class's ReadData, so resident and non-resident lists are
// walked the same way. The walk ends at a short read, at an entry length below 26, at a type below
// 0x10, or at a type whose index k goes past 15.
template <class Base>
void CAttr_AttrList<Base>::ExpandAttrList() {
  CFileRecord* owner = this->m_owner;
  if (owner->GetRecordNumber() == kNoRecord) return;
  uint8_t entry[kListEntrySize];
  uint64_t offset = 0;
  for (uint32_t index = 0; index < kMaxListEntries; ++index) {
    uint32_t got = 0;
    if (!this->ReadData(offset, entry, kListEntrySize, &got) || got != kListEntrySize) return;
    const ByteSpan e(entry, kListEntrySize);
    const uint32_t type = LE32(e, kListEntryType);
    const uint16_t length = LE16(e, kListEntryLength);
    if (length < kListEntrySize) return;  // a zero length would hold the walk on this entry
    if (type < 0x10) return;
    // Each attribute type maps to a bit of the owner's mask. For example, $DATA (0x80) gives k =
    // 7, and the list's own type (0x20) gives k = 1.
    const uint32_t k = type / 0x10 - 1;
    if (k > 15) return;
    // The record number is 48 bits: 32 low bits at 0x10 and 16 high bits at 0x14.
    const uint64_t record = static_cast<uint64_t>(LE32(e, kListEntryRecordLow)) |
                            (static_cast<uint64_t>(LE16(e, kListEntryRecordHigh)) << 32);
    // Extension records never hold attribute lists of their own; not following
    // one keeps a hostile list from expanding without end.
    const bool selected = (owner->GetAttrMask() >> k) & 1;
    // Entries that point back to the owner's own record are skipped, since their attributes were
    // already parsed there.
    if (record != owner->GetRecordNumber() && k != 1 && selected) {
      auto extension = std::make_unique<CFileRecord>(owner->GetVolume());
      extension->SetAttrMask(1u << k);
      if (!extension->ReadRecord(record)) return;
      extension->ParseAttrs();
      extension->GetAttrList(k).MoveAllTo(owner->GetAttrList(k));
      // The moved attributes were built over this record, with it as their m_owner, so it is kept
      // for as long as the list lives. If ReadRecord fails, the walk stops but keeps what was
      // already moved.
      m_extensionRecords.InsertTail(std::move(extension));
    }
    offset += length;
  }
}

// The template's members are defined in this file, so both bases CreateAttribute uses are
// instantiated here.
template class CAttr_AttrList<CAttrResident>;
template class CAttr_AttrList<CAttrNonResident>;

namespace {
// Checks the header before building, so the constructors never see an unusable layout. *error is
// set only when a fault is found.
template <class T>
std::unique_ptr<CAttrBase> MakeResident(ByteSpan attr, CFileRecord* owner, DecodeError* error) {
  DecodeError fault = CAttrResident::CheckHeader(attr);
  if (fault.empty()) return std::make_unique<T>(attr, owner);
  if (error) *error = std::move(fault);
  return nullptr;
}
template <class T>
std::unique_ptr<CAttrBase> MakeNonResident(ByteSpan attr, CFileRecord* owner, DecodeError* error) {
  DecodeError fault = CAttrNonResident::CheckHeader(attr);
  if (fault.empty()) return std::make_unique<T>(attr, owner);
  if (error) *error = std::move(fault);
  return nullptr;
}
}  // namespace

// The byte at 0x08 decides the form only for the attribute list and $DATA. Types not listed give
// null and leave *error untouched, which tells an unread type apart from a malformed one.
std::unique_ptr<CAttrBase> CreateAttribute(ByteSpan attr, CFileRecord* owner, DecodeError* error) {
  const bool nonResident = LE8(attr, 0x08) != 0;
  switch (LE32(attr, 0x00)) {
    case kAttrStandardInformation:
      return MakeResident<CAttr_StdInfo>(attr, owner, error);
    case kAttrAttributeList:
      return nonResident ? MakeNonResident<CAttr_AttrList<CAttrNonResident>>(attr, owner, error)
                         : MakeResident<CAttr_AttrList<CAttrResident>>(attr, owner, error);
    case kAttrFileName:
      return MakeResident<CAttr_FileName>(attr, owner, error);
    case kAttrVolumeName:
      return MakeResident<CAttr_VolName>(attr, owner, error);
    case kAttrVolumeInformation:
      return MakeResident<CAttr_VolInfo>(attr, owner, error);
    case kAttrData:
      return nonResident ? MakeNonResident<CAttr_Data<CAttrNonResident>>(attr, owner, error)
                         : MakeResident<CAttr_Data<CAttrResident>>(attr, owner, error);
    // Only a resident reparse point is read: WOF's are always so.
    case kAttrReparsePoint:
      // A non-resident reparse point gives null with no error, the same as an unread type.
      return nonResident ? nullptr : MakeResident<CAttrResident>(attr, owner, error);
    default:
      return nullptr;
  }
}
