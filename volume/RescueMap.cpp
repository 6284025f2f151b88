/*
 * Parses, prints and edits a ddrescue-style mapfile, held as a list of blocks in order, each with
 * a status character. Parse reads the current-status line and then the block lines, checking that
 * each block starts where the one before ended and fits the device. Set rebuilds the list around a
 * new range and merges neighbours that touch and share a status. IsFinished searches the sorted
 * list to tell whether a range is wholly copied.
 */
#include "volume/RescueMap.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/Reason.h"

namespace {

bool IsStatus(char c) {
  return c == kNonTried || c == kNonTrimmed || c == kNonScraped || c == kBadSector || c == kFinished;
}

// A number as ddrescue writes them: 0x-prefixed hexadecimal, or decimal.
bool ParseNumber(const std::string& word, uint64_t* value) {
  // strtoull would accept a sign and negate the value, so a leading '-' or '+' is refused first.
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 lets a "0x" prefix select hexadecimal.
  const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
  // The whole word must be consumed, and an out-of-range value sets errno.
  if (errno != 0 || end == word.c_str() || *end != '\0') return false;
  *value = v;
  return true;
}

std::string Hex(uint64_t value) {
  char text[24];
  // Zero-padded to at least eight hex digits: 4096 prints as 0x00001000.
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

}  // namespace

CRescueMap::CRescueMap(uint64_t size) : m_size(size) {
  // A zero-size map has no blocks at all.
  if (size != 0) m_blocks.push_back({0, size, kNonTried});
}

std::optional<CRescueMap> CRescueMap::Parse(const std::string& text, uint64_t size, std::string* error) {
  // Built from size 0 so that no initial block is added; blocks come only from the text and the
  // tail fill below.
  CRescueMap map(0);
  map.m_size = size;
  std::istringstream lines(text);
  std::string line;
  bool haveCurrent = false;
  uint64_t next = 0;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    // Blank and comment lines are skipped but still counted, so error line numbers match the text.
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    std::string a, b, c;
    fields >> a >> b >> c;
    auto fail = [&](const std::string& why) {
      if (error) *error = Said(ReasonCode::MapLineFault, {std::to_string(number), why, line});
      return std::nullopt;
    };
    // The first line that is not a comment is the current-status line.
    if (!haveCurrent) {
      uint64_t pos = 0;
      if (!ParseNumber(a, &pos) || b.size() != 1) return fail(Said(ReasonCode::MapExpectedCurrent));
      map.currentPos = pos;
      map.currentStatus = b[0];
      // The pass defaults to 1 when its field is absent; atoi gives 0 for text that is not a
      // number.
      map.currentPass = c.empty() ? 1 : std::atoi(c.c_str());
      haveCurrent = true;
      continue;
    }
    uint64_t pos = 0, length = 0;
    if (!ParseNumber(a, &pos) || !ParseNumber(b, &length) || c.size() != 1 || !IsStatus(c[0])) {
      return fail(Said(ReasonCode::MapExpectedBlock));
    }
    // Blocks must run on from 0 without gaps: after 0x0 0x1000, the next block must start at
    // 0x1000.
    if (pos != next) return fail(Said(ReasonCode::MapBlockGap, {Hex(pos), Hex(next)}));
    // Rejects empty blocks and any pos + length that would wrap past 2^64.
    if (length == 0 || length > UINT64_MAX - pos) return fail(Said(ReasonCode::MapBlockSize));
    if (pos + length > size) {
      return fail(Said(ReasonCode::MapBlockPastDevice, {Hex(pos + length), Hex(size)}));
    }
    map.m_blocks.push_back({pos, length, c[0]});
    next = pos + length;
  }
  if (!haveCurrent) {
    if (error) *error = Said(ReasonCode::MapNoCurrentLine);
    return std::nullopt;
  }
  // An unmapped tail becomes non-tried: a map ending at 0x1000 on a 0x3000-byte device gains
  // {0x1000, 0x2000, '?'}.
  if (next < size) map.m_blocks.push_back({next, size - next, kNonTried});
  return map;
}

std::string CRescueMap::Text() const {
  std::string text = "# Mapfile. Created by Marovi, in the format of GNU ddrescue\n";
  text += "# current_pos  current_status  current_pass\n";
  text += Hex(currentPos) + "     " + currentStatus + "               " + std::to_string(currentPass) + "\n";
  text += "#      pos        size  status\n";
  for (const RescueBlock& block : m_blocks) text += Hex(block.pos) + "  " + Hex(block.size) + "  " + block.status + "\n";
  return text;
}

void CRescueMap::Set(uint64_t pos, uint64_t size, char status) {
  // A range that starts at or past the device end, or is empty, changes nothing.
  if (pos >= m_size || size == 0) return;
  // The end is clamped to the device: pos 0x1000 with any larger size on a 0x3000-byte map gives
  // end 0x3000, with no overflow.
  const uint64_t end = pos + std::min(size, m_size - pos);
  std::vector<RescueBlock> blocks;
  blocks.reserve(m_blocks.size() + 2);
  auto add = [&](uint64_t from, uint64_t to, char s) {
    if (from >= to) return;
    // Joins a piece to the previous block when they touch and share a status, which keeps
    // neighbours merged.
    if (!blocks.empty() && blocks.back().status == s && blocks.back().pos + blocks.back().size == from) {
      blocks.back().size += to - from;
    } else {
      blocks.push_back({from, to - from, s});
    }
  };
  bool placed = false;
  for (const RescueBlock& block : m_blocks) {
    const uint64_t blockEnd = block.pos + block.size;
    // A block wholly outside the range is kept. The new range goes in before the first block that
    // starts at or after its end.
    if (blockEnd <= pos || block.pos >= end) {
      if (block.pos >= end && !placed) {
        add(pos, end, status);
        placed = true;
      }
      add(block.pos, blockEnd, block.status);
      continue;
    }
    // An overlapping block keeps only its parts before pos and after end. For example, [0,100,'?']
    // with Set(40,20,'+') gives [0,40,'?'], [40,20,'+'], [60,40,'?'].
    add(block.pos, pos, block.status);
    if (!placed) {
      add(pos, end, status);
      placed = true;
    }
    add(end, blockEnd, block.status);
  }
  // Reached only when no block overlapped or followed the range.
  if (!placed) add(pos, end, status);
  m_blocks = std::move(blocks);
}

uint64_t CRescueMap::BytesIn(char status) const {
  uint64_t total = 0;
  for (const RescueBlock& block : m_blocks) total += block.status == status ? block.size : 0;
  return total;
}

bool CRescueMap::IsFinished(uint64_t pos, uint64_t size) const {
  // The end saturates at UINT64_MAX instead of wrapping.
  const uint64_t end = size > UINT64_MAX - pos ? UINT64_MAX : pos + size;
  // upper_bound finds the first block starting after pos; stepping back gives the block that holds
  // pos.
  auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), pos,
                             [](uint64_t p, const RescueBlock& block) { return p < block.pos; });
  if (it != m_blocks.begin()) --it;
  for (; it != m_blocks.end() && it->pos < end; ++it) {
    // Any overlapping block whose status is not '+' fails the check. Bytes past the last block
    // meet no block and do not fail it.
    if (it->pos + it->size > pos && it->status != kFinished) return false;
  }
  return true;
}
