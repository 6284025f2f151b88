#include "filetypes/OggFile.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, from 0.
uint32_t OggCrc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

}  // namespace

// The extension the first stream's codec gives: video, Opus, FLAC, Speex;
// empty (the kind's) for Vorbis and the rest.
const char* COggFile::ExtensionOfCodec(ByteSpan packet) {
  static constexpr struct {
    std::string_view id;
    const char* extension;
  } kCodecs[] = {{"\x80theora", "ogv"}, {"\x80" "daala", "ogv"}, {"OpusHead", "opus"}, {"\x7F" "FLAC", "oga"},
                 {"Speex   ", "spx"}};
  for (const auto& codec : kCodecs) {
    if (packet.size() >= codec.id.size() && std::memcmp(packet.data(), codec.id.data(), codec.id.size()) == 0) {
      return codec.extension;
    }
  }
  return "";
}

uint32_t OggPageCrc(ByteSpan page) {
  // The CRC is computed with its own field taken as zeros.
  constexpr uint8_t kZeros[4] = {};
  if (page.size() < 27) return 0;
  return OggCrc(page.data() + 26, page.size() - 26, OggCrc(kZeros, 4, OggCrc(page.data(), 22)));
}

std::unique_ptr<CBaseFile> COggFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  // The first page of a stream: version 0, "beginning of stream" set.
  if (!Fits(data, 0, 28) || std::memcmp(data.data(), "OggS", 4) != 0 || data[4] != 0 || !(data[5] & 0x02)) {
    return nullptr;
  }
  return std::unique_ptr<CBaseFile>(new COggFile(sector, access, 0, 1ull << 40));
}

// One page: its header, its segment table and the segments, under its CRC.
CWalkedFile::Step COggFile::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  uint8_t header[27 + 255];
  if (!view.Read(rel, 27, header)) return Step::Wait;
  if (std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) return Step::Reject;
  const uint32_t segments = header[26];
  if (!view.Read(rel, 27 + segments, header)) return Step::Wait;
  size_t size = 27 + segments;
  for (uint32_t i = 0; i < segments; ++i) size += header[27 + i];
  if (!view.Holds(rel, size)) return Step::Wait;
  std::vector<uint8_t> page(size);
  view.Read(rel, size, page.data());
  // A page damaged in place still leads to the next one: the stream goes on
  // (its check will say it is damaged). Where no page follows, it was cut there.
  if (OggPageCrc(ByteSpan(page)) != LE32(ByteSpan(page), 22)) {
    uint8_t following[5];
    const bool followed = view.Read(rel + static_cast<int64_t>(size), sizeof following, following) &&
                          std::memcmp(following, "OggS", 4) == 0 && following[4] == 0;
    if (!followed) return Step::Reject;
  }
  const uint32_t serial = LE32(ByteSpan(page), 14);
  if (header[5] & 0x02) {
    m_open.insert(serial);
    if (m_extension == nullptr) m_extension = ExtensionOfCodec(ByteSpan(page).subspan(27 + segments));
  }
  if (m_open.count(serial) == 0) return Step::Reject;
  if (header[5] & 0x04) m_open.erase(serial);
  *next = offset + size;
  if (!m_open.empty()) return Step::Next;
  // Streams chained one after another: the next begins at once with its own
  // first page.
  uint8_t following[6];
  const bool chained = view.Read(rel + static_cast<int64_t>(size), sizeof following, following) &&
                       std::memcmp(following, "OggS", 4) == 0 && following[4] == 0 && (following[5] & 0x02);
  return chained ? Step::Next : Step::End;
}
