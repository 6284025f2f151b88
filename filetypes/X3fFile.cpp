/*
 * Recognizes Sigma RAW files by their "FOVb" header and finds where they end through the section
 * directory at their tail. TryCreate accepts a header with a major version from 1 to 4 and sets
 * the smallest end a file can have. IndexEndsAt judges one candidate end by the directory its last
 * four bytes point to. ExamineSector takes the end the inherited FindIndexEnd yields and closes
 * the file there as a RAW picture.
 */
#include "filetypes/X3fFile.h"

#include <cstring>

namespace {
constexpr std::string_view kX3fSignature = "FOVb";
constexpr size_t kX3fVersion = 4;  // minor, then major, 16 bits each
constexpr uint32_t kMaxX3fMajor = 4;
// The directory: its signature, version and count, then per section its
// offset, length and type.
constexpr std::string_view kDirectorySignature = "SECd";
constexpr uint64_t kDirectoryHeader = 12;
constexpr uint64_t kDirectoryEntry = 12;
constexpr uint32_t kMaxSections = 4096;
constexpr uint64_t kHeaderSize = 0x28;
constexpr uint64_t kMaxX3fSize = 512ull << 20;
}  // namespace

std::unique_ptr<CBaseFile> CX3fFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, kHeaderSize) || std::memcmp(data.data(), kX3fSignature.data(), kX3fSignature.size()) != 0) {
    return nullptr;
  }
  const uint32_t major = LE16(data, kX3fVersion + 2);
  if (major < 1 || major > kMaxX3fMajor) return nullptr;
  // The first end tried is the smallest whole file: header, directory header, one entry and the
  // four-byte pointer, 0x28 + 12 + 12 + 4 = 68 bytes.
  return std::unique_ptr<CBaseFile>(
      new CX3fFile(sector, access, kHeaderSize + kDirectoryHeader + kDirectoryEntry + 4, kMaxX3fSize));
}

bool CX3fFile::IndexEndsAt(const SectorView& view, uint64_t base, uint64_t end) const {
  const auto rel = [base](uint64_t offset) { return static_cast<int64_t>(offset) - static_cast<int64_t>(base); };
  uint8_t bytes[kDirectoryHeader];
  // The directory's offset is the four bytes just before end; the same buffer then takes the
  // 12-byte directory header.
  if (!view.Read(rel(end - 4), 4, bytes)) return false;
  const uint64_t directory = LE32(ByteSpan(bytes, 4), 0);
  if (directory < kHeaderSize || directory + kDirectoryHeader + 4 > end) return false;
  if (!view.Read(rel(directory), kDirectoryHeader, bytes)) return false;
  const ByteSpan header(bytes, kDirectoryHeader);
  if (std::memcmp(bytes, kDirectorySignature.data(), kDirectorySignature.size()) != 0) return false;
  const uint32_t count = LE32(header, 8);
  // The directory must finish exactly four bytes before end: with it at 1000 and two sections
  // listed, 1000 + 12 + 24 + 4 = 1040 must equal end.
  if (count == 0 || count > kMaxSections || directory + kDirectoryHeader + count * kDirectoryEntry + 4 != end) {
    return false;
  }
  // Every section the directory lists lies between the header and the directory.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t entry[kDirectoryEntry];
    if (!view.Read(rel(directory + kDirectoryHeader + i * kDirectoryEntry), sizeof entry, entry)) return false;
    const ByteSpan e(entry, sizeof entry);
    const uint64_t offset = LE32(e, 0);
    const uint64_t length = LE32(e, 4);
    if (offset < kHeaderSize || offset + length > directory) return false;
  }
  return true;
}

int32_t CX3fFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) {
  const int64_t end = FindIndexEnd(sector, view, bytesPerSector);
  // A result of zero or less is passed on as it stands; only a positive end closes the file.
  if (end <= 0) return static_cast<int32_t>(end);
  EndAt(static_cast<uint64_t>(end), bytesPerSector);
  return kTypeRaw;
}
