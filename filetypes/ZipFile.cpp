#include "filetypes/ZipFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "filetypes/ZipRecords.h"

namespace {
using namespace ziprecord;

constexpr char kContentTypes[] = "[Content_Types].xml";
// A member whose size follows its data is searched for this far.
constexpr uint64_t kMaxMemberData = 1ull << 32;
// Its fixed fields and an extensible data sector of no known use larger.
constexpr uint64_t kMaxZip64End = 1 << 20;

uint64_t LocalRecordSize(ByteSpan h) {
  return kLocalHeaderSize + static_cast<uint64_t>(LE16(h, kLocalNameLength)) + LE16(h, kLocalExtraLength) +
         LE32(h, kLocalCompressedSize);
}

// The compressed size a local header's ZIP64 extra field gives, when the
// header's own field says so (all ones); the field's values hold only the
// sizes the header left out, the uncompressed one first. False while the
// extra field is not all in memory.
bool Zip64CompressedSize(const SectorView& view, int64_t rel, ByteSpan h, uint64_t* size) {
  const uint16_t extraLength = LE16(h, kLocalExtraLength);
  std::vector<uint8_t> extra(extraLength);
  if (!view.Read(rel + static_cast<int64_t>(kLocalHeaderSize) + LE16(h, kLocalNameLength), extraLength, extra.data())) {
    return false;
  }
  const ByteSpan e(extra.data(), extra.size());
  for (size_t at = 0; at + 4 <= e.size();) {
    const uint16_t id = LE16(e, at), length = LE16(e, at + 2);
    const size_t skip = LE32(h, kLocalUncompressedSize) == UINT32_MAX ? 8 : 0;
    if (id == kZip64ExtraId && at + 4 + skip + 8 <= e.size() && skip + 8 <= length) {
      *size = LE64(e, at + 4 + skip);
      return true;
    }
    at += 4 + static_cast<size_t>(length);
  }
  return true;  // no ZIP64 field: the size is what the header says
}

bool Is(ByteSpan name, const char* text) {
  return name.size() == std::strlen(text) && std::memcmp(name.data(), text, name.size()) == 0;
}

// True when the bytes at rel are in memory and begin no record a member can
// be followed by.
bool IsOtherRecord(const SectorView& view, int64_t rel) {
  uint8_t b[4];
  if (!view.Read(rel, 4, b)) return false;
  const uint32_t signature = LE32(ByteSpan(b, 4), 0);
  return signature != kLocalHeader && signature != kCentralHeader && signature != kDataDescriptor;
}

bool StartsWith(ByteSpan name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return name.size() >= n && std::memcmp(name.data(), prefix, n) == 0;
}
}  // namespace

std::unique_ptr<CBaseFile> CZipFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                               CVolumeAccess* access) {
  if (!Fits(data, 0, kLocalHeaderSize) || LE32(data, 0) != kLocalHeader) return nullptr;
  // The record after the first member must be one a ZIP archive can hold there.
  // A member whose sizes follow its data gives no place for the next record.
  const bool sizesFollow = (LE16(data, kLocalFlags) & kFlagDescriptor) && LE32(data, kLocalCompressedSize) == 0;
  const uint64_t next = LocalRecordSize(data);
  if (!sizesFollow && next < bytesPerSector) {
    if (!Fits(data, next, 4)) return nullptr;
    const uint32_t signature = LE32(data, next);
    if (signature != kLocalHeader && signature != kCentralHeader && signature != kDataDescriptor) return nullptr;
  }
  std::unique_ptr<CZipFile> file(new CZipFile(sector, access));
  file->ExamineMimetype(data);
  return file;
}

void CZipFile::ExamineMimetype(ByteSpan data) {
  static constexpr struct {
    const char* mimetype;
    int32_t type;
  } kKinds[] = {
      {"application/vnd.oasis.opendocument.text", kTypeOdt},
      {"application/vnd.oasis.opendocument.spreadsheet", kTypeOds},
      {"application/vnd.oasis.opendocument.presentation", kTypeOdp},
      {"application/epub+zip", kTypeEpub},
  };
  constexpr char kName[] = "mimetype";
  const uint16_t nameLength = LE16(data, kLocalNameLength);
  const uint64_t body = kLocalHeaderSize + static_cast<uint64_t>(nameLength) + LE16(data, kLocalExtraLength);
  const uint32_t size = LE32(data, kLocalCompressedSize);
  if (nameLength != sizeof kName - 1 || LE16(data, kLocalMethod) != 0 || !Fits(data, body, size)) return;
  if (std::memcmp(data.data() + kLocalHeaderSize, kName, nameLength) != 0) return;
  const std::string_view text(reinterpret_cast<const char*>(data.data() + body), size);
  for (const auto& kind : kKinds) {
    if (text == kind.mimetype) {
      typeCode = kind.type;
      m_mimetype = true;
    }
  }
}

void CZipFile::ExamineName(ByteSpan name) {
  if (m_mimetype) return;
  // A Java archive has its manifest; an Android package its own, over that.
  if (Is(name, "AndroidManifest.xml")) typeCode = kTypeApk;
  if (Is(name, "META-INF/MANIFEST.MF") && typeCode == kTypeZip) typeCode = kTypeJar;
  if (Is(name, kContentTypes)) m_officePackage = true;
  // A package's own folders decide its kind, in whatever order its members lie.
  static constexpr struct {
    const char* folder;
    int32_t type;
  } kParts[] = {{"word/", kTypeDocx}, {"xl/", kTypeXlsx}, {"ppt/", kTypePptx}, {"visio/", kTypeVsdx},
                {"FixedDocumentSequence.fdseq", kTypeXps}, {"Documents/1/FixedDocument.fdoc", kTypeXps}};
  for (const auto& part : kParts) {
    if (StartsWith(name, part.folder)) m_partKind = part.type;
  }
  if (m_officePackage) typeCode = m_partKind != 0 ? m_partKind : kTypeDocx;
}

bool CZipFile::StepRecord(const SectorView& view, uint64_t base, int32_t* result) {
  const int64_t rel = static_cast<int64_t>(m_nextRecord) - static_cast<int64_t>(base);
  uint8_t header[kCentralHeaderSize];
  if (!view.Read(rel, 4, header)) return false;
  const uint32_t signature = LE32(ByteSpan(header, 4), 0);
  const ByteSpan h(header, sizeof header);
  switch (signature) {
    case kLocalHeader:
      if (!view.Read(rel, kLocalHeaderSize, header)) return false;
      if ((LE16(h, kLocalFlags) & kFlagDescriptor) && LE32(h, kLocalCompressedSize) == 0) {
        m_memberData = m_searchFrom = m_nextRecord + LocalRecordSize(h);
        return true;
      }
      if (LE32(h, kLocalCompressedSize) == UINT32_MAX) {
        uint64_t size = UINT32_MAX;
        if (!Zip64CompressedSize(view, rel, h, &size)) return false;
        if (size > kMaxMemberData) {
          *result = -1;
          return true;
        }
        m_nextRecord += LocalRecordSize(h) - UINT32_MAX + size;
        return true;
      }
      m_nextRecord += LocalRecordSize(h);
      return true;
    case kDataDescriptor:
      m_nextRecord += kDataDescriptorSize;
      return true;
    case kCentralHeader: {
      if (!view.Read(rel, kCentralHeaderSize, header)) return false;
      const uint16_t nameLength = LE16(h, kCentralNameLength);
      std::vector<uint8_t> name(nameLength);
      if (!view.Read(rel + kCentralHeaderSize, nameLength, name.data())) return false;
      ExamineName(name);
      m_nextRecord += kCentralHeaderSize + static_cast<uint64_t>(nameLength) + LE16(h, kCentralExtraLength) +
                      LE16(h, kCentralCommentLength);
      return true;
    }
    case kZip64EndOfDirectory:
      if (!view.Read(rel, kZip64EndFixedSize, header)) return false;
      if (LE64(h, kZip64EndRestSize) > kMaxZip64End) {
        *result = -1;
        return true;
      }
      m_nextRecord += kZip64EndFixedSize + LE64(h, kZip64EndRestSize);
      return true;
    case kZip64Locator:
      m_nextRecord += kZip64LocatorSize;
      return true;
    case kDigitalSignature:
      if (!view.Read(rel, kSignatureFixedSize, header)) return false;
      m_nextRecord += kSignatureFixedSize + LE16(h, kSignatureDataSize);
      return true;
    case kEndOfDirectory:
      if (!view.Read(rel, kEndSize, header)) return false;
      m_archiveEnd = m_nextRecord + kEndSize + LE16(h, kEndCommentLength);
      return true;
    default:
      *result = -1;
      return true;
  }
}

bool CZipFile::FindDescriptor(const SectorView& view, uint64_t base) {
  // The descriptor's signature is optional: without it the descriptor is
  // known by the record that follows it.
  constexpr std::string_view kSignature("PK", 2);
  int64_t found = 0;
  while (view.Find(static_cast<int64_t>(m_searchFrom) - static_cast<int64_t>(base), kSignature, &found)) {
    const uint64_t at = base + static_cast<uint64_t>(found);
    uint8_t d[kZip64DataDescriptorSize];
    if (!view.Read(found, 4, d)) break;
    const uint32_t signature = LE32(ByteSpan(d, 4), 0);
    if (signature == kDataDescriptor) {
      if (!view.Read(found, kDataDescriptorSize, d)) break;
      const ByteSpan descriptor(d, sizeof d);
      const uint64_t length = at - m_memberData;
      // A ZIP64 descriptor's low half of its size reads as the 32-bit form's
      // size: the record that follows tells them apart.
      const bool narrow = LE32(descriptor, kDataDescriptorCompressedSize) == length;
      if (narrow && !IsOtherRecord(view, found + static_cast<int64_t>(kDataDescriptorSize))) {
        return EndMember(at + kDataDescriptorSize);
      }
      if (view.Read(found, kZip64DataDescriptorSize, d) && LE64(descriptor, kDataDescriptorCompressedSize) == length) {
        return EndMember(at + kZip64DataDescriptorSize);
      }
      if (narrow) return EndMember(at + kDataDescriptorSize);
    } else if (signature == kLocalHeader || signature == kCentralHeader) {
      for (const uint64_t size : {kBareDescriptorSize, kBareZip64DescriptorSize}) {
        if (at < m_memberData + size) continue;
        if (!view.Read(found - static_cast<int64_t>(size), size, d)) continue;
        const ByteSpan descriptor(d, size);
        const uint64_t compressed = size == kBareDescriptorSize ? LE32(descriptor, kBareDescriptorCompressedSize)
                                                                : LE64(descriptor, kBareDescriptorCompressedSize);
        if (compressed == at - size - m_memberData) return EndMember(at);
      }
    }
    m_searchFrom = at + 1;
  }
  // Not in memory yet: the next search starts where a signature could still straddle.
  const uint64_t memoryEnd = base + view.From(0).size();
  m_searchFrom = std::max(m_searchFrom, memoryEnd > kDataDescriptorSize ? memoryEnd - kDataDescriptorSize : 0);
  return false;
}

bool CZipFile::EndMember(uint64_t nextRecord) {
  m_nextRecord = nextRecord;
  m_memberData = 0;
  return true;
}

int32_t CZipFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const uint64_t end = base + bytesPerSector;
  // Records that begin up to the sector end; one whose header straddles the
  // end of the run is read when the next run arrives.
  while (m_archiveEnd == 0 && m_nextRecord <= end) {
    if (m_memberData != 0) {
      if (FindDescriptor(view, base)) continue;
      return m_searchFrom - m_memberData > kMaxMemberData ? -1 : 0;
    }
    int32_t result = 0;
    if (!StepRecord(view, base, &result)) return 0;
    if (result == -1) return Cut(m_nextRecord, bytesPerSector);
  }
  // The end record's comment may run into later sectors: the archive ends
  // with it, in the sector holding its last byte.
  if (m_archiveEnd != 0 && m_archiveEnd <= end) {
    EndAt(m_archiveEnd, bytesPerSector);
    return typeCode;
  }
  return 0;
}

bool CZipFile::HoldsSector(uint64_t sector, uint32_t bytesPerSector) const {
  if (m_archiveEnd != 0 || m_memberData != 0) return false;
  const uint64_t base = SectorBase(sector, bytesPerSector);
  return base <= m_nextRecord;
}

int32_t CZipFile::Cut(uint64_t end, uint32_t bytesPerSector) {
  if (m_nextRecord <= kLocalHeaderSize || m_memberData != 0 || m_archiveEnd != 0) return -1;
  m_cut = true;
  EndAt(end, bytesPerSector);
  return typeCode;
}

int32_t CZipFile::EndWhereCut(uint64_t sector, uint32_t bytesPerSector) {
  return Cut(std::min(m_nextRecord, SectorBase(sector, bytesPerSector)), bytesPerSector);
}
