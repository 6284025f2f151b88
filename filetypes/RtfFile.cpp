/*
 * Recognises an RTF document by "{\rtf" and a digit, then reads it sector by sector in one state
 * machine whose state stays in the object between calls, so sectors must come in file order. Brace
 * depth rises and falls in text, and control words with their numbers are read so that \binN can
 * skip N raw bytes. The file ends just past the brace that brings depth back to zero. A NUL in
 * text, a stray closing brace, or too great a size or depth rejects it.
 */
#include "filetypes/RtfFile.h"

#include <cstring>

namespace {

constexpr uint64_t kMaxRtfSize = 1ull << 30;
constexpr uint32_t kMaxRtfDepth = 100000;

bool IsRtfLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsRtfDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::unique_ptr<CBaseFile> CRtfFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  if (!Fits(data, 0, 6) || std::memcmp(data.data(), "{\\rtf", 5) != 0 || !IsRtfDigit(data[5])) return nullptr;
  return std::unique_ptr<CBaseFile>(new CRtfFile(sector, access));
}

// Braces counted byte by byte from "{\rtf" to the one that closes it; escaped
// braces are text, and \binN is followed by N bytes of anything.
int32_t CRtfFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const ByteSpan bytes = view.Sector(bytesPerSector);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t c = bytes[i];
    m_position = base + i;
    if (m_position >= kMaxRtfSize) return -1;
    // The same byte is handled again, now in Text, when a word or number ends on something other
    // than a space. For example, in "\par}" the '}' is handed back to Text and closes a group.
    bool again = true;
    while (again) {
      again = false;
      switch (m_state) {
        case State::Binary:
          // Raw bytes are counted down without being read, so braces and NULs among them count for
          // nothing.
          if (--m_binaryLeft == 0) m_state = State::Text;
          break;
        case State::Text:
          if (c == 0) return -1;  // RTF is text outside its binary runs
          if (c == '\\') m_state = State::Backslash;
          if (c == '{' && ++m_depth > kMaxRtfDepth) return -1;
          if (c == '}') {
            if (m_depth == 0) return -1;
            if (--m_depth == 0) {
              EndAt(m_position + 1, bytesPerSector);
              return kTypeRtf;
            }
          }
          break;
        case State::Backslash:
          if (IsRtfLetter(c)) {
            m_word.assign(1, static_cast<char>(c));
            m_state = State::Word;
          } else {
            m_state = State::Text;  // an escaped brace or backslash, or a control symbol
          }
          break;
        case State::Word:
          if (IsRtfLetter(c) && m_word.size() < 32) {
            m_word.push_back(static_cast<char>(c));
          } else if (IsRtfDigit(c) || c == '-') {
            m_number = IsRtfDigit(c) ? c - '0' : 0;
            m_state = State::Number;
          } else {
            m_state = State::Text;
            again = c != ' ';  // a space only delimits the word
          }
          break;
        case State::Number:
          // Digits stop adding once the value reaches kMaxRtfSize, so it cannot overflow.
          if (IsRtfDigit(c) && m_number < kMaxRtfSize) {
            m_number = m_number * 10 + (c - '0');
          } else if (m_word == "bin" && m_number > 0) {
            m_binaryLeft = m_number;
            m_state = State::Binary;
            again = c != ' ';
          } else {
            m_state = State::Text;
            again = c != ' ';
          }
          break;
      }
    }
  }
  return 0;
}
