/*
 * Reads one MFT record into a reused buffer, checks its signature and restores the update-sequence
 * bytes, then walks its attributes. The record can come from the volume's cached MFT window, from
 * the device, from $MFTMirr, from a given device byte, or from bytes handed in. Attribute types
 * that m_attrMask selects are built into sixteen lists indexed by type / 0x10 - 1, and the getters
 * read the first entries of those lists. Every read or parse first clears the lists and the merged
 * stream, so ParseAttrs must follow a successful read. Reject records each failure in m_lastError.
 */
#include "ntfs/FileRecord.h"

#include <algorithm>

#include "ntfs/NTFSVolume.h"
#include "platform/Time.h"

namespace {
// FILE record header offsets.
constexpr size_t kSignature = 0x00;
// At the update sequence offset lies a 2-byte number followed by one saved 2-byte value per
// 512-byte stride, so the count includes that number.
constexpr size_t kUpdateSequenceOffset = 0x04;
constexpr size_t kUpdateSequenceCount = 0x06;
// The update sequence protects the last two bytes of every 512, whatever the sector size.
constexpr uint32_t kUpdateStride = 512;
constexpr size_t kFirstAttributeOffset = 0x14;
constexpr size_t kFlags = 0x16;
constexpr size_t kAllocatedSize = 0x1C;
// Read only when the update sequence offset is at least 0x30, as GetStoredNumber checks.
constexpr size_t kStoredNumber = 0x2C;
// NTFS 3.1 records keep their number before the update sequence, which starts at 0x30.
constexpr uint16_t kNumberedHeaderEnd = 0x30;
constexpr uint32_t kMaxRecordSize = 64u << 10;
constexpr uint32_t kFileSignature = 0x454C4946;  // "FILE"
// Attribute header offsets read while walking.
constexpr size_t kAttrType = 0x00;
constexpr size_t kAttrLength = 0x04;
constexpr size_t kAttrHeaderMin = 0x10;
}  // namespace

// Bit test: 1024 & 1023 is 0, so 1024 passes. 1536 & 1535 is 1024, so 1536 gives 0. Sizes below
// 512 or above 64 KiB also give 0.
uint32_t StatedRecordSize(ByteSpan data) {
  const uint32_t size = LE32(data, kAllocatedSize);
  return size >= kUpdateStride && size <= kMaxRecordSize && (size & (size - 1)) == 0 ? size : 0;
}

uint32_t StoredRecordNumber(ByteSpan data) { return LE32(data, kStoredNumber); }

// Checks without changing data. A 1024-byte record needs a count of 3, an array of 6 bytes inside
// the record, a first attribute past that array, and the update sequence number at bytes 510 and
// 1022.
uint32_t FileRecordAt(ByteSpan data) {
  if (LE32(data, kSignature) != kFileSignature) return 0;
  const uint32_t size = StatedRecordSize(data);
  if (size == 0 || size > data.size()) return 0;
  const uint16_t sequenceOffset = LE16(data, kUpdateSequenceOffset);
  const uint16_t count = LE16(data, kUpdateSequenceCount);
  // An offset below 0x30 is rejected, so every record accepted here has a stored number.
  if (sequenceOffset < kNumberedHeaderEnd || count != size / kUpdateStride + 1 ||
      size_t{sequenceOffset} + 2 * size_t{count} > size) {
    return 0;
  }
  const uint16_t firstAttribute = LE16(data, kFirstAttributeOffset);
  if (firstAttribute < sequenceOffset + 2 * count || firstAttribute >= size) return 0;
  const uint16_t usn = LE16(data, sequenceOffset);
  for (uint32_t end = kUpdateStride - 2; end < size; end += kUpdateStride) {
    if (LE16(data, end) != usn) return 0;
  }
  return size;
}

CFileRecord::CFileRecord(CNTFSVolume* volume) : m_volume(volume) {}

// Only volume, number and mask are copied; the buffer, lists, merged stream and error start empty.
CFileRecord::CFileRecord(const CFileRecord& other)
    : m_volume(other.m_volume), m_recordNumber(other.m_recordNumber), m_attrMask(other.m_attrMask) {}

CFileRecord::~CFileRecord() { ClearAttrLists(); }

// The merged stream goes with the lists. FindData returns it by name alone, so keeping it would
// hand a new record the previous record's data.
void CFileRecord::ClearAttrLists() {
  m_mergedData.reset();
  for (auto& list : m_attrLists) list.RemoveAll();
}

// Records from 16 up go through the MFT's runs once its data attribute is loaded. Lower records,
// mirror reads, and reads made before that (records 0 and 3 while the volume opens) use base + n *
// size. Device reads skip the window; other sources use it.
bool CFileRecord::ReadRawRecord(uint64_t n, RecordSource source, std::vector<uint8_t>* out) {
  const uint32_t size = m_volume->GetFileRecordSize();
  // A size of 0 means the volume decoded no record size.
  if (size == 0) return false;
  out->resize(size);
  if (source != RecordSource::Mirror && n >= 16 && m_volume->GetMFTDataAttr() != nullptr) {
    return source == RecordSource::Device ? m_volume->ReadMFTRecordDirect(n, out->data())
                                          : m_volume->ReadMFTRecord(n, out->data());
  }
  // The first records lie at the start of the MFT, and of its mirror.
  const uint64_t base = source == RecordSource::Mirror ? m_volume->GetMFTMirrOffset() : m_volume->GetMFTOffset();
  uint64_t position = 0;
  // A huge n would wrap the position, so it fails instead.
  if (__builtin_mul_overflow(n, static_cast<uint64_t>(size), &position) ||
      __builtin_add_overflow(position, base, &position)) {
    return false;
  }
  return ReadExactly(*m_volume->GetDeviceHandle(), position, out->data(), size);
}

// Always returns false, so callers can return its result directly. The record number names the
// structure.
bool CFileRecord::Reject(size_t offset, const char* field, std::string found, std::string expected) {
  m_lastError = DecodeError{"FILE record " + std::to_string(m_recordNumber), offset, field, std::move(found),
                            std::move(expected)};
  return false;
}

// With 1024 bytes there are 2 strides and the count must be 3. Bytes 510 and 1022 must equal the
// update sequence number, and they take back the entries at usaOffset + 2 and usaOffset + 4. The
// buffer is changed in place, so a second pass would fail.
bool CFileRecord::ApplyFixups(std::vector<uint8_t>& bytes) {
  const ByteSpan s(bytes);
  const uint32_t strides = static_cast<uint32_t>(bytes.size()) / kUpdateStride;
  const uint16_t count = LE16(s, kUpdateSequenceCount);
  if (count != strides + 1) {
    return Reject(kUpdateSequenceCount, "update sequence count", HexValue(count),
                  HexValue(strides + 1) + " for a record of " + HexValue(s.size()) + " bytes");
  }
  const uint16_t usaOffset = LE16(s, kUpdateSequenceOffset);
  if (!Fits(s, usaOffset, 2 * static_cast<size_t>(count))) {
    return Reject(kUpdateSequenceOffset, "update sequence offset", HexValue(usaOffset),
                  "room for " + std::to_string(count) + " entries in " + HexValue(s.size()) + " bytes");
  }
  const uint16_t usn = LE16(s, usaOffset);
  for (uint32_t i = 0; i < strides; ++i) {
    const size_t end = static_cast<size_t>(i + 1) * kUpdateStride - 2;
    if (LE16(s, end) != usn) return Reject(end, "update sequence number", HexValue(LE16(s, end)), HexValue(usn));
    const size_t saved = usaOffset + 2 + 2 * static_cast<size_t>(i);
    bytes[end] = bytes[saved];
    bytes[end + 1] = bytes[saved + 1];
  }
  return true;
}

bool CFileRecord::ReadRecord(uint64_t n, bool fresh) {
  return ReadFrom(n, fresh ? RecordSource::Device : RecordSource::Window);
}

bool CFileRecord::ReadMirrorRecord(uint64_t n) { return ReadFrom(n, RecordSource::Mirror); }

// Clearing first means a failed read leaves no attributes or error from the previous record.
bool CFileRecord::ReadFrom(uint64_t n, RecordSource source) {
  ClearAttrLists();
  m_lastError = {};
  // The buffer is reused from record to record; clearing keeps its capacity.
  if (!ReadRawRecord(n, source, &m_buffer)) {
    m_buffer.clear();
    // Set only so Reject names the record, then reset to mark that no record is loaded.
    m_recordNumber = n;
    Reject(0, "record", "no bytes",
           source == RecordSource::Mirror ? "its copy in $MFTMirr" : "a record the MFT's runs map and the device holds");
    m_recordNumber = kNoRecord;
    return false;
  }
  return TakeRecord(n);
}

bool CFileRecord::LoadRecordBytes(ByteSpan bytes, uint64_t n) {
  ClearAttrLists();
  m_lastError = {};
  m_buffer.assign(bytes.begin(), bytes.end());
  return TakeRecord(n);
}

// The buffer is resized before the size test; a size of 0 clears it and fails.
bool CFileRecord::ReadRecordAt(uint64_t position, uint64_t n) {
  ClearAttrLists();
  m_lastError = {};
  const uint32_t size = m_volume->GetFileRecordSize();
  m_buffer.resize(size);
  if (size == 0 || !ReadExactly(*m_volume->GetDeviceHandle(), position, m_buffer.data(), size)) {
    m_buffer.clear();
    m_recordNumber = n;
    Reject(0, "record", "no bytes", "the old record at byte " + std::to_string(position));
    m_recordNumber = kNoRecord;
    return false;
  }
  return TakeRecord(n);
}

uint64_t CFileRecord::GetStoredNumber() const {
  // A buffer shorter than 0x30 bytes, empty after a failed read, gives kNoRecord before its header
  // is read.
  if (m_buffer.size() < kStoredNumber + 4 || LE16(m_buffer, kUpdateSequenceOffset) < kNumberedHeaderEnd) return kNoRecord;
  return StoredRecordNumber(m_buffer);
}

bool CFileRecord::TakeRecord(uint64_t n) {
  m_recordNumber = n;
  // An all-zero signature returns false with m_lastError left empty, so callers can tell an unused
  // record from a damaged one.
  if (LE32(m_buffer, kSignature) != kFileSignature) {
    // A record never written holds zeros: unused, not damaged.
    if (LE32(m_buffer, kSignature) != 0) Reject(kSignature, "signature", HexValue(LE32(m_buffer, kSignature)), "\"FILE\" (0x454c4946)");
    m_buffer.clear();
    return false;
  }
  if (!ApplyFixups(m_buffer)) {
    m_buffer.clear();
    return false;
  }
  return true;
}

bool CFileRecord::ParseAttr(ByteSpan attr, size_t offset) {
  // For example, 0x30 maps to list 2 and 0x80 to list 7.
  const uint32_t k = LE32(attr, kAttrType) / 0x10 - 1;
  DecodeError fault;
  std::unique_ptr<CAttrBase> object = CreateAttribute(attr, this, &fault);
  if (!object) {
    // An empty fault means failure with no error recorded.
    if (fault.empty()) return false;
    // The fault's offset is relative to the attribute; adding offset makes it relative to the
    // record.
    return Reject(offset + fault.offset, fault.structure.c_str(), fault.found, fault.expected);
  }
  return m_attrLists[k].InsertTail(std::move(object));
}

// Stops at the end marker or when fewer than 16 bytes remain. A bad length records an error but
// returns true, keeping the attributes read so far; only ParseAttr's failure returns false.
bool CFileRecord::ParseAttrs() {
  ClearAttrLists();
  m_lastError = {};
  const ByteSpan record(m_buffer);
  size_t offset = LE16(record, kFirstAttributeOffset);
  while (Fits(record, offset, kAttrHeaderMin)) {
    const uint32_t type = LE32(record, offset + kAttrType);
    if (type == kAttrEnd) break;
    const uint32_t length = LE32(record, offset + kAttrLength);
    // A zero length would hold the walk on this attribute; one past the record ends it too.
    if (length == 0 || !Fits(record, offset, length)) {
      Reject(offset + kAttrLength, "attribute length", HexValue(length),
             "1 to the record's end at " + HexValue(record.size()));
      return true;
    }
    // k wraps for types below 0x10 but is used only after the range test.
    const uint32_t k = type / 0x10 - 1;
    // The range keeps k within 0..15, matching the sixteen lists. For example, kMaskData 0x883
    // sets bits 0, 1, 7 and 11, which select 0x10, 0x20, 0x80 and 0xC0.
    if (type % 0x10 == 0 && type >= 0x10 && type <= 0x100 && ((m_attrMask >> k) & 1)) {
      if (!ParseAttr(record.subspan(offset, length), offset)) return false;
    }
    offset += length;
  }
  return true;
}

uint16_t CFileRecord::GetRecordFlags() const { return LE16(m_buffer, kFlags); }

CAttr_FileName* CFileRecord::FirstFileName() const {
  const CSList<CAttrBase>& names = m_attrLists[2];
  return names.IsEmpty() ? nullptr : static_cast<CAttr_FileName*>(names.At(0));
}

// Empty names and name type 2 are skipped. When only those exist, the result is 0 and *name is
// left unchanged.
int CFileRecord::GetFileName(std::u16string* name) const {
  for (const auto& attr : m_attrLists[2]) {
    const auto* fileName = static_cast<const CAttr_FileName*>(attr.get());
    if (fileName->GetFileNameLength() == 0 || fileName->GetNameType() == 2) continue;
    *name = fileName->GetName();
    return static_cast<int>(name->size());
  }
  return 0;
}

uint64_t CFileRecord::GetParentRef() const {
  // Uses the first $FILE_NAME of any name type; 0 without one.
  const CAttr_FileName* name = FirstFileName();
  return name ? name->GetParentRef() : 0;
}

uint64_t CFileRecord::GetFileSize() const {
  const CAttr_FileName* name = FirstFileName();
  return name ? name->GetRealSize() : 0;
}

uint64_t CFileRecord::GetFileTimeUtc() const {
  // List 0 holds $STANDARD_INFORMATION.
  const CSList<CAttrBase>& stdInfo = m_attrLists[0];
  if (stdInfo.IsEmpty()) return 0;
  return static_cast<const CAttr_StdInfo*>(stdInfo.At(0))->GetModificationTime();
}

uint64_t CFileRecord::GetFileTime() const {
  const uint64_t utc = GetFileTimeUtc();
  uint64_t local = 0;
  return FileTimeToLocalFileTime(utc, &local) ? local : utc;
}

CAttrBase* CFileRecord::FindUnnamedData() { return FindData({}); }

CAttrBase* CFileRecord::FindData(const std::string& stream) {
  // A cached merged stream is returned when its name matches; an empty name matches only unnamed
  // attributes.
  if (m_mergedData && m_mergedName == stream) return m_mergedData.get();
  CAttrBase* first = nullptr;
  std::vector<CAttrNonResident*> extents;
  for (const auto& attr : m_attrLists[7]) {
    if (stream.empty() ? attr->GetNameLength() != 0 : attr->GetAttrName() != stream) continue;
    if (!first) first = attr.get();
    if (attr->IsNonResident()) extents.push_back(static_cast<CAttrNonResident*>(attr.get()));
  }
  // A stream whose runs go on in further extents is read as one.
  if (extents.size() > 1) {
    m_mergedData = CAttrNonResident::MergeExtents(extents);
    m_mergedName = stream;
    if (m_mergedData) return m_mergedData.get();
  }
  return first;
}

// Duplicate names are dropped by linear search, so first appearances keep their order.
std::vector<std::string> CFileRecord::StreamNames() const {
  std::vector<std::string> names;
  for (const auto& attr : m_attrLists[7]) {
    if (attr->GetNameLength() == 0) continue;
    std::string name = attr->GetAttrName();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

ByteSpan CFileRecord::GetReparsePoint() const {
  const CSList<CAttrBase>& points = m_attrLists[kAttrReparsePoint / 0x10 - 1];
  // The first reparse point is read as resident.
  return points.IsEmpty() ? ByteSpan() : static_cast<const CAttrResident*>(points.At(0))->GetValue();
}

uint32_t CFileRecord::GetFileAttributes() const {
  const CSList<CAttrBase>& stdInfo = m_attrLists[0];
  return stdInfo.IsEmpty() ? 0 : static_cast<const CAttr_StdInfo*>(stdInfo.At(0))->GetFileAttributes();
}
