#include "filetypes/PdfFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

constexpr uint64_t kMaxPdfSize = 1ull << 32;
// How far past its last "%%EOF" a document is followed into what looked
// like an update before it is cut there.
constexpr uint64_t kMaxUpdateGap = 64ull << 20;
// How far before "%%EOF" its "startxref" line may begin.
constexpr size_t kTrailerWindow = 1024;
constexpr std::string_view kEof = "%%EOF"sv;

bool IsPdfSpace(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Skips digits from at; false when there are none or too many.
bool SkipNumber(ByteSpan s, size_t* at, uint64_t* value = nullptr) {
  const size_t start = *at;
  uint64_t n = 0;
  while (*at < s.size() && IsDigit(s[*at]) && *at - start < 20) n = n * 10 + (s[(*at)++] - '0');
  if (value) *value = n;
  return *at > start && (*at >= s.size() || !IsDigit(s[*at]));
}

bool SkipSpace(ByteSpan s, size_t* at) {
  const size_t start = *at;
  while (*at < s.size() && IsPdfSpace(s[*at])) ++*at;
  return *at > start;
}

bool HasText(ByteSpan s, size_t at, std::string_view text) {
  return Fits(s, at, text.size()) && std::memcmp(s.data() + at, text.data(), text.size()) == 0;
}

// "N G obj" or "xref" at the start of s: where a cross-reference section or
// an update's first object begins.
bool StartsSection(ByteSpan s) {
  if (HasText(s, 0, "xref"sv)) return true;
  size_t at = 0;
  return SkipNumber(s, &at) && SkipSpace(s, &at) && SkipNumber(s, &at) && SkipSpace(s, &at) && HasText(s, at, "obj"sv);
}

// The bytes from rel on that are in memory, carry included, up to n of them.
std::vector<uint8_t> ReadUpTo(const SectorView& view, int64_t rel, size_t n) {
  const int64_t runStart = -static_cast<int64_t>(view.at);
  const int64_t carryStart = runStart - static_cast<int64_t>(view.carry.size());
  const int64_t available = static_cast<int64_t>(view.run.size() - view.at) - rel;
  if (rel < carryStart || available <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(n))));
  if (!view.Read(rel, bytes.size(), bytes.data())) return {};
  return bytes;
}

}  // namespace

std::unique_ptr<CBaseFile> CPdfFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!HasText(data, 0, "%PDF-"sv) || !Fits(data, 0, 8) || !IsDigit(data[5]) || data[6] != '.' || !IsDigit(data[7])) {
    return nullptr;
  }
  return std::unique_ptr<CBaseFile>(new CPdfFile(sector, access));
}

uint64_t CPdfFile::FindEof(const SectorView& view, uint64_t base) const {
  int64_t found = 0;
  if (!view.Find(static_cast<int64_t>(m_searchFrom) - static_cast<int64_t>(base), kEof, &found)) return 0;
  return base + static_cast<uint64_t>(found);
}

bool CPdfFile::ClosesSection(const SectorView& view, uint64_t base, uint64_t eof) const {
  // The window before the mark, from where memory begins when that is later.
  const int64_t memoryStart = static_cast<int64_t>(base) - static_cast<int64_t>(view.at + view.carry.size());
  const uint64_t start = static_cast<uint64_t>(
      std::max<int64_t>({0, memoryStart, static_cast<int64_t>(eof) - static_cast<int64_t>(kTrailerWindow)}));
  const std::vector<uint8_t> window = ReadUpTo(view, static_cast<int64_t>(start) - static_cast<int64_t>(base), eof - start);
  if (window.size() != eof - start) return false;
  // The last "startxref" before the mark, its offset, and nothing else.
  const std::string_view keyword = "startxref"sv;
  const auto it = std::find_end(window.begin(), window.end(), keyword.begin(), keyword.end(),
                                [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  if (it == window.end()) return false;
  size_t at = static_cast<size_t>(it - window.begin()) + keyword.size();
  uint64_t offset = 0;
  if (!SkipSpace(window, &at) || !SkipNumber(window, &at, &offset)) return false;
  SkipSpace(window, &at);
  const uint64_t keywordAt = start + static_cast<uint64_t>(it - window.begin());
  if (at != window.size() || offset < 8 || offset >= keywordAt) return false;
  const std::vector<uint8_t> target = ReadUpTo(view, static_cast<int64_t>(offset) - static_cast<int64_t>(base), 48);
  // A section no longer in memory is taken on the keyword's word.
  return target.empty() || StartsSection(target);
}

CPdfFile::Next CPdfFile::WhatFollows(const SectorView& view, uint64_t base, uint64_t end, uint64_t runEnd) const {
  constexpr size_t kLook = 64;
  const std::vector<uint8_t> after = ReadUpTo(view, static_cast<int64_t>(end) - static_cast<int64_t>(base), kLook);
  size_t at = 0;
  SkipSpace(after, &at);
  // Comments may open an update (a writer's "%PDF-1.4" line again among them).
  while (at < after.size() && after[at] == '%' && !HasText(after, at, kEof)) {
    while (at < after.size() && after[at] != '\r' && after[at] != '\n') ++at;
    SkipSpace(after, &at);
  }
  if (at == after.size()) {
    // Nothing but white space in memory: wait for the next run unless the free space ends.
    return after.size() < kLook && end + after.size() < runEnd ? Next::Unknown : Next::Ends;
  }
  return StartsSection(ByteSpan(after).subspan(at)) ? Next::Continues : Next::Ends;
}

int32_t CPdfFile::EndAtLastEof(uint32_t bytesPerSector, bool established) {
  EndAt(std::max(m_lastEnd, m_looseEnd), bytesPerSector);
  m_established = established && m_looseEnd == 0;
  return kTypePdf;
}

int32_t CPdfFile::EndWhereCut(uint64_t sector, uint32_t bytesPerSector) {
  const uint64_t last = std::max(m_lastEnd, m_looseEnd);
  if (last == 0 || last > SectorBase(sector, bytesPerSector)) return -1;
  // What looked like an update may go on in a later piece: the end is a guess.
  return EndAtLastEof(bytesPerSector, false);
}

int32_t CPdfFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                                uint64_t runLimitSector) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const uint64_t end = base + bytesPerSector;
  const uint64_t memoryEnd = base + view.From(0).size();
  const uint64_t runEnd = RunEndOffset(sector, bytesPerSector, runLimitSector);
  for (;;) {
    if (m_lastEnd != 0 && m_lastEnd == m_searchFrom) {
      // The "%%EOF" just passed closed a section: an update may follow.
      const Next next = WhatFollows(view, base, m_lastEnd, runEnd);
      if (next == Next::Unknown) return 0;
      if (next == Next::Ends) return EndAtLastEof(bytesPerSector, true);
    }
    if (m_nextEof == 0) {
      m_nextEof = FindEof(view, base);
      if (m_nextEof == 0) {
        m_holdUntil = 0;
        m_searchFrom = std::max(m_searchFrom, memoryEnd > kEof.size() ? memoryEnd - kEof.size() + 1 : 0);
        const uint64_t last = std::max(m_lastEnd, m_looseEnd);
        if (last != 0 && (memoryEnd >= runEnd || memoryEnd - last > kMaxUpdateGap)) {
          return EndAtLastEof(bytesPerSector, false);
        }
        return memoryEnd > kMaxPdfSize ? -1 : 0;
      }
      m_nextCloses = ClosesSection(view, base, m_nextEof);
      m_holdUntil = m_nextCloses ? m_nextEof + kEof.size() : 0;
    }
    if (m_nextEof + kEof.size() > end) return 0;  // its sector has not come yet
    // The mark's line ends with its end-of-line, when one follows.
    const uint64_t markEnd = m_nextEof + kEof.size();
    const std::vector<uint8_t> eol = ReadUpTo(view, static_cast<int64_t>(markEnd) - static_cast<int64_t>(base), 2);
    size_t eolLength = 0;
    if (eolLength < eol.size() && eol[eolLength] == '\r') ++eolLength;
    if (eolLength < eol.size() && eol[eolLength] == '\n') ++eolLength;
    m_searchFrom = markEnd + eolLength;
    (m_nextCloses ? m_lastEnd : m_looseEnd) = m_searchFrom;
    if (m_nextCloses) m_looseEnd = 0;
    m_nextEof = 0;
  }
}
