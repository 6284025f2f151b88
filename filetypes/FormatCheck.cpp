/*
 * Decides whether a file's whole content holds together as the format its first bytes show, giving
 * Passed, Failed or NoCheck with a reason built by Said. CheckFileFormat runs the format's own
 * content check first, taken from the CarvedFormat found at the start, then the carver's
 * structural walk in CheckCarvedStructure, and combines the two by the check's alone and settles
 * flags. The PNG, Ogg and ZIP checks recompute the CRCs their formats store, and ZIP members are
 * inflated by zlib under one byte budget shared across the archive. Each check stops at its first
 * failure and reports where it happened.
 */
#include "filetypes/FormatCheck.h"

#include "filetypes/OggFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "filetypes/BaseFile.h"
#include "filetypes/CarvedFormats.h"
#include "filetypes/ZipRecords.h"
#include "platform/Reason.h"

namespace {

// Members are inflated up to this much in all: a small archive may claim
// members of 4 GiB each, and deflate expands a thousandfold.
constexpr uint64_t kMaxInflated = 1ull << 30;

// NoCheck means nothing could be said either way, so CheckFileFormat goes on to its other check
// rather than treating it as a failure.
FormatCheck Passed() { return {FormatVerdict::Passed, {}}; }
FormatCheck Failed(std::string why) { return {FormatVerdict::Failed, std::move(why)}; }
FormatCheck NoCheck(std::string why) { return {FormatVerdict::NoCheck, std::move(why)}; }

// Yields 0 when the four bytes do not all fit; every caller here has already checked Fits, so that
// 0 is never taken for data.
uint32_t BE32At(ByteSpan s, size_t at) {
  return Fits(s, at, 4) ? static_cast<uint32_t>(s[at]) << 24 | s[at + 1] << 16 | s[at + 2] << 8 | s[at + 3] : 0;
}

// Eight uppercase hex digits, so found and stored CRCs line up in a reason; e.g. 0x1A2B gives
// 00001A2B.
std::string Hex32(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Extends a running CRC-32, where a crc of 0 starts a new one; feeding a buffer in several calls
// gives the same value as one call, which the inflate loop relies on.
uint32_t Crc32(uint32_t crc, ByteSpan bytes) {
  // zlib takes at most a uInt at a time.
  for (size_t at = 0; at < bytes.size();) {
    const uInt n = static_cast<uInt>(std::min<size_t>(bytes.size() - at, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, bytes.data() + at, n));
    at += n;
  }
  return crc;
}

// One ZIP member: its data inflated, or taken as stored, against the CRC-32
// and size its central header gives.
FormatCheck CheckZipMember(ByteSpan content, ByteSpan central, size_t centralAt, uint64_t* budget) {
  using namespace ziprecord;
  // The name is clamped to the bytes sliced for this header and serves only the reasons.
  const uint16_t nameLength = LE16(central, kCentralNameLength);
  const std::string name(reinterpret_cast<const char*>(central.data()) + kCentralHeaderSize,
                         std::min<size_t>(nameLength, central.size() - kCentralHeaderSize));
  const uint16_t flags = LE16(central, 8);
  const uint16_t method = LE16(central, 10);
  const uint32_t crc = LE32(central, 16);
  const uint32_t packed = LE32(central, kCentralCompressedSize);
  const uint32_t size = LE32(central, 24);
  const uint32_t local = LE32(central, 42);
  // Encrypted members, other methods and ZIP64 sizes are not checked here.
  if ((flags & 1) != 0 || (method != 0 && method != 8) || packed == 0xFFFFFFFF || size == 0xFFFFFFFF ||
      local == 0xFFFFFFFF) {
    return NoCheck(Said(ReasonCode::MemberNotReadable, {name, std::to_string(method)}));
  }
  // The budget is charged with the declared size before any inflating, so a member larger than
  // what is left is skipped with NoCheck while later, smaller members may still be checked; e.g.
  // of 1 GiB, a 700 MiB member leaves 324 MiB, and a following 400 MiB member is skipped.
  if (size > *budget) return NoCheck(Said(ReasonCode::MembersTooLarge));
  *budget -= size;
  if (LE32(content, local) != kLocalHeader) {
    return Failed(Said(ReasonCode::MemberNoLocalHeader, {name, std::to_string(local), std::to_string(centralAt)}));
  }
  // The data's offset uses the local header's own name and extra lengths, which may differ from
  // the central header's; e.g. local 100 with an 8-byte name and a 4-byte extra puts data at 100 +
  // kLocalHeaderSize + 12.
  const uint64_t data = static_cast<uint64_t>(local) + kLocalHeaderSize + LE16(content, local + kLocalNameLength) +
                        LE16(content, local + kLocalExtraLength);
  // Summed in 64 bits, so a local offset near 4 GiB plus a large packed size cannot wrap past this
  // check.
  if (data + packed > content.size()) {
    return Failed(Said(ReasonCode::MemberPastEnd,
                       {name, std::to_string(packed), std::to_string(data), std::to_string(content.size())}));
  }
  const ByteSpan stored = content.subspan(static_cast<size_t>(data), packed);
  uint32_t found = 0;
  uint64_t out = 0;
  if (method == 0) {
    found = Crc32(0, stored);
    out = stored.size();
  } else {
    // Negative window bits ask for raw deflate, as ZIP stores no zlib header or Adler checksum
    // around a member's stream.
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return NoCheck(Said(ReasonCode::ZlibCannotStart));
    std::vector<uint8_t> buffer(65536);
    z.next_in = const_cast<Bytef*>(stored.data());
    z.avail_in = static_cast<uInt>(stored.size());
    int status = Z_OK;
    // Each 64 KiB of output is folded into the CRC and the count and then overwritten, so the
    // member never needs its whole inflated size in memory.
    while (status == Z_OK) {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      status = inflate(&z, Z_NO_FLUSH);
      const size_t made = buffer.size() - z.avail_out;
      found = Crc32(found, ByteSpan(buffer.data(), made));
      out += made;
      // Z_BUF_ERROR with output made is taken as progress; with nothing made, no progress is
      // possible, so the loop stops short of Z_STREAM_END and the member fails below.
      if (status == Z_BUF_ERROR && made > 0) status = Z_OK;
      // More output than the header allows is a damaged stream, not a longer file.
      if (out > size) break;
    }
    inflateEnd(&z);
    // The break for excess output, with status still Z_OK, also lands here and is reported as a
    // broken stream; inflating stops within one buffer past the declared size, which keeps the
    // budget's bound.
    if (status != Z_STREAM_END) {
      return Failed(z.msg ? Said(ReasonCode::MemberDeflateBrokenBecause, {name, std::to_string(out), z.msg})
                           : Said(ReasonCode::MemberDeflateBroken, {name, std::to_string(out)}));
    }
  }
  // Checked before the CRC so that a short or long member is reported by its size rather than only
  // by a CRC mismatch.
  if (out != size) {
    return Failed(Said(ReasonCode::MemberSize, {name, std::to_string(out), std::to_string(size)}));
  }
  if (found != crc) return Failed(Said(ReasonCode::MemberCrc, {name, Hex32(found), Hex32(crc)}));
  return Passed();
}

}  // namespace

// Walks chunks from after the signature, each a 4-byte length, a 4-byte type, the data and a CRC
// over type and data; e.g. a 13-byte IHDR at 8 puts the next chunk at 8+12+13 = 33. It passes at
// the first IEND whose CRC holds, ignoring anything after it.
FormatCheck CheckPngChunks(ByteSpan content) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (content.size() < 8 || std::memcmp(content.data(), kSignature, 8) != 0) return NoCheck(Said(ReasonCode::NotPng));
  size_t at = 8;
  while (true) {
    if (!Fits(content, at, 12)) return Failed(Said(ReasonCode::ChunkCutOff, {std::to_string(at)}));
    const uint32_t length = BE32At(content, at);
    const std::string type(reinterpret_cast<const char*>(content.data()) + at + 4, 4);
    // The format caps chunk lengths at 2^31-1, so a larger value is damage, not a long chunk.
    if (length > 0x7FFFFFFF || !Fits(content, at + 8, static_cast<size_t>(length) + 4)) {
      return Failed(Said(ReasonCode::ChunkPastEnd, {type, std::to_string(at), std::to_string(length)}));
    }
    const uint32_t stored = BE32At(content, at + 8 + length);
    const uint32_t found = Crc32(0, content.subspan(at + 4, static_cast<size_t>(length) + 4));
    if (found != stored) {
      return Failed(Said(ReasonCode::ChunkCrc, {type, std::to_string(at), Hex32(found), Hex32(stored)}));
    }
    if (type == "IEND") return Passed();
    at += 12 + static_cast<size_t>(length);
  }
}

// Pages must follow one another from byte 0 to exactly the content's end; trailing bytes that are
// not a whole page with a matching CRC fail. Empty content passes, as the loop never runs.
FormatCheck CheckOggPages(ByteSpan content) {
  for (size_t at = 0; at < content.size();) {
    if (!Fits(content, at, 27) || std::memcmp(content.data() + at, "OggS", 4) != 0) {
      return Failed(Said(ReasonCode::NoOggPage, {std::to_string(at)}));
    }
    const size_t segments = content[at + 26];
    if (!Fits(content, at + 27, segments)) return Failed(Said(ReasonCode::OggPageCutOff, {std::to_string(at)}));
    // A page is its 27-byte header, a lacing table of one byte per segment, and the sum of those
    // bytes; e.g. segments of 255 and 10 give 27+2+265 = 294.
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += content[at + 27 + i];
    if (!Fits(content, at, size)) return Failed(Said(ReasonCode::OggPageCutOff, {std::to_string(at)}));
    const uint32_t stored = LE32(content, at + 22);
    const uint32_t found = OggPageCrc(content.subspan(at, size));
    if (found != stored) {
      return Failed(Said(ReasonCode::OggPageCrc, {std::to_string(at), Hex32(found), Hex32(stored)}));
    }
    at += size;
  }
  return Passed();
}

// Needs a local header at byte 0, then checks each central directory entry's member in order and
// returns the first Failed. With no members it passes; otherwise at least one must really have
// been checked, since encrypted or unsupported members give only NoCheck.
FormatCheck CheckZipMembers(ByteSpan content) {
  using namespace ziprecord;
  if (LE32(content, 0) != kLocalHeader) return NoCheck(Said(ReasonCode::NotZip));
  // The end record is the last one whose comment reaches the file's end.
  if (content.size() < kEndSize) return Failed(Said(ReasonCode::NoZipEnd));
  size_t end = content.size() - kEndSize;
  // The record may be followed by up to 65535 bytes of comment, so the backward search stops that
  // far below its highest possible start. Searching downward finds the last fitting record first,
  // passing over an end signature inside earlier data.
  const size_t lowest = content.size() > kEndSize + 65535 ? content.size() - kEndSize - 65535 : 0;
  while (!(LE32(content, end) == kEndOfDirectory && end + kEndSize + LE16(content, end + kEndCommentLength) <= content.size())) {
    if (end == lowest) return Failed(Said(ReasonCode::NoZipEndInTail));
    --end;
  }
  const uint16_t count = LE16(content, end + 10);
  const uint32_t directorySize = LE32(content, end + 12);
  const uint32_t directoryAt = LE32(content, end + 16);
  // These all-ones values mark ZIP64 fields kept elsewhere, which this check does not read.
  if (count == 0xFFFF || directoryAt == 0xFFFFFFFF) return NoCheck(Said(ReasonCode::Zip64));
  if (static_cast<uint64_t>(directoryAt) + directorySize > end) {
    return Failed(Said(ReasonCode::ZipDirectoryOverlapsEnd,
                       {std::to_string(directoryAt), std::to_string(directorySize), std::to_string(end)}));
  }
  size_t at = directoryAt;
  bool anyChecked = false;
  uint64_t budget = kMaxInflated;
  for (uint32_t i = 0; i < count; ++i) {
    if (LE32(content, at) != kCentralHeader || !Fits(content, at, kCentralHeaderSize)) {
      return Failed(Said(ReasonCode::ZipCentralHeaderMissing, {std::to_string(i + 1), std::to_string(count), std::to_string(at)}));
    }
    const size_t length = kCentralHeaderSize + LE16(content, at + kCentralNameLength) +
                          LE16(content, at + kCentralExtraLength) + LE16(content, at + kCentralCommentLength);
    // Each entry must end before the end record, so a count larger than the directory holds fails
    // here instead of reading the record as an entry.
    if (at + length > end) return Failed(Said(ReasonCode::ZipCentralHeaderIntoEnd, {std::to_string(at)}));
    const FormatCheck member = CheckZipMember(content, content.subspan(at, length), at, &budget);
    if (member.verdict == FormatVerdict::Failed) return member;
    anyChecked |= member.verdict == FormatVerdict::Passed;
    at += length;
  }
  return anyChecked || count == 0 ? Passed() : NoCheck(Said(ReasonCode::NoMemberChecked));
}

// Probes with CreateCarvedFile first, so content no carver recognises gives NoCheck rather than
// Failed; WalkCarvedContent then walks it, and the length it settles on is compared with the
// content's size. A null walk means the structure broke before any end.
FormatCheck CheckCarvedStructure(ByteSpan content) {
  if (!CreateCarvedFile(content, 0, kCarvedProbeSector, nullptr)) return NoCheck(Said(ReasonCode::NoStructureCheck));
  if (const std::unique_ptr<CBaseFile> file = WalkCarvedContent(content)) {
    const uint64_t length = file->GetLength(kCarvedProbeSector);
    // Whole as far as anyone can tell, but where it ends was guessed: not known to be intact.
    if (length <= content.size() && !file->EndEstablished() && file->EndGuessed()) {
      return NoCheck(Said(file->GuessedEnd()));
    }
    // Cut short: its structure broke off there, and the rest was not found.
    if (length <= content.size() && !file->EndEstablished()) {
      return Failed(Said(ReasonCode::StructureBreaksAt, {std::to_string(length)}));
    }
    // Content longer than an established structure still passes: bytes after its end are not
    // judged here.
    if (length <= content.size()) return Passed();
    return Failed(Said(ReasonCode::StructureNeedsMore, {std::to_string(length), std::to_string(content.size())}));
  }
  return Failed(Said(ReasonCode::StructureBreaks));
}

FormatCheck CheckFileFormat(ByteSpan content) {
  if (content.empty()) return NoCheck(Said(ReasonCode::EmptyFile));
  // The check of a picture's or an archive's content comes first, as its
  // format has it: it says more than the outline does.
  const CarvedFormat* format = FindCarvedFormatOfStart(content);
  const ContentCheck* check = format ? format->contentCheck : nullptr;
  // A format without its own check yields NoCheck with an empty reason, which the last line uses
  // to prefer the outline's reason.
  const FormatCheck deep = check ? check->check(content) : NoCheck({});
  if (deep.verdict == FormatVerdict::Failed) return deep;
  // With alone set, only the format's own check counts, so when it cannot check, no outline walk
  // is tried.
  if (check && check->alone && deep.verdict == FormatVerdict::NoCheck) return deep;
  // With settles set, a pass from the format's own check needs no outline walk.
  if (check && check->settles && deep.verdict == FormatVerdict::Passed) return deep;
  const FormatCheck outline = CheckCarvedStructure(content);
  if (outline.verdict == FormatVerdict::Failed) return outline;
  // Otherwise a single pass with no failure from either is enough; e.g. a content check that gave
  // NoCheck plus an outline that passed gives Passed.
  if (deep.verdict == FormatVerdict::Passed || outline.verdict == FormatVerdict::Passed) return Passed();
  return deep.why.empty() ? outline : deep;
}
