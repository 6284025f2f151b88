#include "filetypes/Mp3File.h"

#include <cstdlib>
#include <cstring>

#include "filetypes/AdtsFile.h"
#include "filetypes/Id3Tag.h"

namespace {

// A stream of fewer frames is taken for chance bytes, not a recording.
constexpr uint64_t kMinFrames = 4;
constexpr uint32_t kId3v1Size = 128;
constexpr uint32_t kApeHeaderSize = 32;
constexpr uint32_t kApeHasHeader = 0x80000000u;

// Kilobits per second by version row (MPEG-1, MPEG-2/2.5) and layer column (I, II, III).
constexpr uint16_t kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr uint32_t kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

bool SameStream(const MpegFrame& a, const MpegFrame& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// Tags after the audio are looked for this far.
constexpr uint64_t kMaxTagSearch = 1u << 20;
// Writers leave padding after an ID3v2 tag that its size does not count: the
// first frame is looked for past zeros this far.
constexpr uint64_t kMaxPaddingAfterTag = 64u << 10;

}  // namespace

bool ReadMpegFrame(const uint8_t* b, MpegFrame* frame) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const uint32_t version = (b[1] >> 3) & 3;
  const uint32_t layer = (b[1] >> 1) & 3;
  const uint32_t bitrateIndex = b[2] >> 4;
  const uint32_t rateIndex = (b[2] >> 2) & 3;
  // Reserved values, and the free bitrate, whose frames give no length.
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2) {
    return false;
  }
  const uint32_t kbps = kBitrates[version == 3 ? 0 : 1][3 - layer][bitrateIndex];
  const uint32_t rate = kSampleRates[version][rateIndex];
  const uint32_t padding = (b[2] >> 1) & 1;
  frame->version = version;
  frame->layer = layer;
  frame->sampleRate = rate;
  frame->mono = (b[3] >> 6) == 3;
  if (layer == 3) {
    frame->length = (12 * kbps * 1000 / rate + padding) * 4;
  } else {
    const uint32_t factor = (layer == 1 && version != 3) ? 72 : 144;
    frame->length = factor * kbps * 1000 / rate + padding;
  }
  return frame->length >= 4 + 17;
}

CMp3File::CMp3File(uint64_t sector, CVolumeAccess* access, Stage stage)
    : CWalkedFile(sector, access, 0, kMaxAudioSize), m_stage(stage) {}

std::unique_ptr<CBaseFile> CMp3File::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (Fits(data, 0, kId3HeaderSize) && std::memcmp(data.data(), "ID3", 3) == 0) {
    if (!IsId3v2Header(data.data())) return nullptr;
    // A FLAC or ADTS stream behind the tag is theirs.
    const uint64_t tag = Id3v2TagLength(data);
    if (Fits(data, tag, 4) && (std::memcmp(data.data() + tag, "fLaC", 4) == 0 || AdtsFrameLength(data.data() + tag) != 0)) {
      return nullptr;
    }
    return std::unique_ptr<CBaseFile>(new CMp3File(sector, access, Stage::Id3));
  }
  // Without a tag, the first frames must follow one another.
  MpegFrame first, frame;
  uint64_t at = 0;
  for (uint64_t i = 0; i < kMinFrames; ++i) {
    if (!Fits(data, at, 4) || !ReadMpegFrame(data.data() + at, &frame)) return nullptr;
    if (i == 0) first = frame;
    if (!SameStream(first, frame)) return nullptr;
    at += frame.length;
  }
  return std::unique_ptr<CBaseFile>(new CMp3File(sector, access, Stage::Frames));
}

CWalkedFile::Step CMp3File::StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  if (m_stage == Stage::Id3) {
    uint8_t h[kId3HeaderSize];
    if (!view.Read(rel, sizeof h, h)) return Step::Wait;
    m_stage = Stage::Padding;
    *next = offset + kId3HeaderSize + Syncsafe(h + 6) + ((h[5] & 0x10) ? kId3HeaderSize : 0);
    return Step::Next;
  }
  if (m_stage == Stage::Padding) {
    // Zeros the tag's size did not count, before the first frame.
    const ByteSpan after = view.From(rel);
    uint64_t zeros = 0;
    while (zeros < after.size() && zeros < kMaxPaddingAfterTag && after[zeros] == 0) ++zeros;
    if (zeros == after.size() && zeros < kMaxPaddingAfterTag && offset + zeros < RunEnd()) return Step::Wait;
    m_stage = Stage::Frames;
    if (zeros > 0) {
      *next = offset + zeros;
      return Step::Next;
    }
  }
  return m_stage == Stage::Frames ? StepFrame(view, rel, offset, next) : StepTag(view, rel, offset, next);
}

CWalkedFile::Step CMp3File::StepFrame(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  const bool counted = m_xingFrames != 0 && m_frames == m_xingFrames + 1;
  uint8_t b[4];
  MpegFrame frame;
  if (!counted && offset + 4 <= RunEnd()) {
    if (!view.Read(rel, 4, b)) return Step::Wait;
    if (ReadMpegFrame(b, &frame) && (m_frames == 0 || SameStream(m_first, frame))) {
      if (m_frames == 0) {
        if (const Step step = ReadXing(view, rel, frame); step != Step::Next) return step;
        m_first = frame;
      }
      ++m_frames;
      *next = offset + frame.length;
      return Step::Next;
    }
  }
  // The frames have ended: tags may follow.
  if (m_frames < kMinFrames) return Step::Reject;
  m_stage = Stage::Tags;
  return StepTag(view, rel, offset, next);
}

CWalkedFile::Step CMp3File::ReadXing(const SectorView& view, int64_t rel, const MpegFrame& frame) {
  const uint32_t sideInfo = frame.version == 3 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
  uint8_t x[12];
  if (4 + sideInfo + sizeof x > frame.length) return Step::Next;
  if (!view.Read(rel + 4 + sideInfo, sizeof x, x)) return Step::Wait;
  if ((std::memcmp(x, "Xing", 4) == 0 || std::memcmp(x, "Info", 4) == 0) && (x[7] & 1)) m_xingFrames = BE32(x + 8);
  return Step::Next;
}

CWalkedFile::Step CMp3File::StepTag(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) {
  *next = offset;
  uint8_t h[kApeHeaderSize];
  if (offset + kId3v1Size <= RunEnd() && view.Read(rel, 3, h) && std::memcmp(h, "TAG", 3) == 0) {
    // ID3v1 is always last.
    *next = offset + kId3v1Size;
    return Step::End;
  }
  if (offset + kApeHeaderSize <= RunEnd() && view.Read(rel, kApeHeaderSize, h) &&
      std::memcmp(h, "APETAGEX", 8) == 0 && (LE32(ByteSpan(h, sizeof h), 20) & kApeHasHeader)) {
    // The size counts the items and footer; an ID3v1 tag may still follow.
    *next = offset + kApeHeaderSize + LE32(ByteSpan(h, sizeof h), 12);
    return Step::Next;
  }
  // An ID3v2 tag appended after the audio (ID3v2.4 allows it), with its footer when it has one.
  if (offset + kId3HeaderSize <= RunEnd() && view.Read(rel, kId3HeaderSize, h) && IsId3v2Header(h)) {
    *next = offset + kId3HeaderSize + Syncsafe(h + 6) + ((h[5] & 0x10) ? kId3HeaderSize : 0);
    return Step::Next;
  }
  if (const uint64_t end = ApeTagWithoutHeaderEnd(view, rel, offset)) {
    *next = end;
    return Step::Next;
  }
  if (const uint64_t end = Lyrics3End(view, rel, offset)) {
    *next = end;
    return Step::Next;
  }
  return Step::End;
}

// An APE tag with a footer only (APEv1, and APEv2 written without a header):
// its items start here, and its footer, found after them, counts them.
uint64_t CMp3File::ApeTagWithoutHeaderEnd(const SectorView& view, int64_t rel, uint64_t offset) const {
  int64_t found = 0;
  if (!view.Find(rel, "APETAGEX", kMaxTagSearch, &found)) return 0;
  uint8_t footer[kApeHeaderSize];
  const uint64_t footerAt = offset + static_cast<uint64_t>(found - rel);
  if (footerAt + kApeHeaderSize > RunEnd() || !view.Read(found, sizeof footer, footer)) return 0;
  const ByteSpan f(footer, sizeof footer);
  // The size counts the items and the footer: the items must start where the audio ended.
  const uint32_t size = LE32(f, 12);
  if ((LE32(f, 20) & kApeHasHeader) != 0 || size < kApeHeaderSize || footerAt + kApeHeaderSize - size != offset) return 0;
  return footerAt + kApeHeaderSize;
}

// Lyrics3 before an ID3v1 tag: "LYRICSBEGIN", then to "LYRICSEND" (v1) or
// to a six-digit size and "LYRICS200" (v2), the size counting from LYRICSBEGIN.
uint64_t CMp3File::Lyrics3End(const SectorView& view, int64_t rel, uint64_t offset) const {
  uint8_t begin[11];
  if (offset + sizeof begin > RunEnd() || !view.Read(rel, sizeof begin, begin) ||
      std::memcmp(begin, "LYRICSBEGIN", sizeof begin) != 0) {
    return 0;
  }
  int64_t found = 0;
  if (view.Find(rel, "LYRICS200", kMaxTagSearch, &found) && found - rel >= 6) {
    char digits[7] = {};
    if (view.Read(found - 6, 6, reinterpret_cast<uint8_t*>(digits))) {
      char* stop = nullptr;
      const unsigned long size = std::strtoul(digits, &stop, 10);
      if (stop == digits + 6 && static_cast<int64_t>(size) == found - 6 - rel) {
        return offset + static_cast<uint64_t>(found - rel) + 9;
      }
    }
  }
  // Lyrics3 v1 holds at most 5100 bytes of lyrics.
  if (view.Find(rel, "LYRICSEND", 11 + 5100, &found)) return offset + static_cast<uint64_t>(found - rel) + 9;
  return 0;
}
