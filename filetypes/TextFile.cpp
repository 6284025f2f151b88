#include "filetypes/TextFile.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstring>

namespace {
constexpr uint64_t kMaxTextSize = 64u << 20;
// The header must be followed by this much text, or the data's end, to start one.
constexpr size_t kTextCheck = 512;
constexpr size_t kShortestText = 16;
// How far into the file an e-mail's header fields are looked for.
constexpr size_t kMailHeaderWindow = 2048;
// The previous sector's last bytes that, all text, make a sector its continuation.
constexpr size_t kTextBefore = 32;
// The lines a CSV file's separators are counted on.
constexpr size_t kCsvLines = 5;

bool StartsWithNoCase(ByteSpan data, std::string_view text) {
  if (data.size() < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(data[i]) != std::tolower(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool Contains(ByteSpan data, size_t within, std::string_view text) {
  const std::string_view s(reinterpret_cast<const char*>(data.data()), std::min(within, data.size()));
  return s.find(text) != std::string_view::npos;
}

// The ASCII that text holds: printable characters, tabs, line and page
// breaks, and the escape of terminal colours.
bool IsAsciiTextByte(uint8_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x1B; }

// One byte of text, with the UTF-8 continuation bytes still due; false when
// no text holds it.
bool IsTextByte(uint8_t c, uint32_t* continuation) {
  if (*continuation != 0) {
    if ((c & 0xC0) != 0x80) return false;
    --*continuation;
    return true;
  }
  if (c < 0x80) return IsAsciiTextByte(c);
  if (c >= 0xC2 && c <= 0xDF) *continuation = 1;
  else if (c >= 0xE0 && c <= 0xEF) *continuation = 2;
  else if (c >= 0xF0 && c <= 0xF4) *continuation = 3;
  else return false;
  return true;
}

bool IsPlainTextByte(uint8_t c) {
  return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
}

// A letter or sign of Windows-1252 (Latin-1 with more in 0x80-0x9F).
bool IsCodePageByte(uint8_t c) {
  return c >= 0xA0 || (c >= 0x80 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D);
}

// The byte after at is plain text, or one more letter of the code page
// that is (or the span ends): how a code page's letters sit among others.
bool FollowedByPlainText(ByteSpan bytes, size_t at) {
  if (at + 1 >= bytes.size() || IsPlainTextByte(bytes[at + 1])) return true;
  return IsCodePageByte(bytes[at + 1]) && (at + 2 >= bytes.size() || IsPlainTextByte(bytes[at + 2]));
}

// Letters or spaces after at, a letter among them: how a code page's
// letter sits in a word, which random bytes seldom do.
bool FollowedByWord(ByteSpan bytes, size_t at, size_t count) {
  bool letter = false;
  for (size_t i = at + 1; i < bytes.size() && i <= at + count; ++i) {
    if (std::isalpha(bytes[i])) letter = true;
    else if (bytes[i] != ' ') return false;
  }
  return letter;
}

size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}
}  // namespace

bool TextDecoder::Take(ByteSpan bytes, size_t at) {
  const uint8_t c = bytes[at];
  if (continuation != 0) {
    if ((c & 0xC0) != 0x80) return false;
    --continuation;
    return true;
  }
  if (c < 0x80) return IsAsciiTextByte(c);
  if (singleByte) return IsCodePageByte(c) && FollowedByPlainText(bytes, at);
  const size_t length = Utf8Length(c);
  bool utf8 = length != 0;
  for (size_t i = 1; utf8 && i < length && at + i < bytes.size(); ++i) utf8 = (bytes[at + i] & 0xC0) == 0x80;
  if (utf8) {
    continuation = static_cast<uint32_t>(length - 1);
    multibyte = true;
    return true;
  }
  // UTF-8 broken before any character of it was read: an older editor's
  // code page, when the letter sits among plain text, not random bytes.
  if (multibyte || !IsCodePageByte(c) || !FollowedByWord(bytes, at, 3)) return false;
  singleByte = true;
  return true;
}

namespace {
// True when the bytes read as text to their end, a character cut off at
// their start aside; a run of one byte (a writer's padding) is no text.
bool EndsInText(ByteSpan before) {
  if (before.empty() || std::all_of(before.begin(), before.end(), [&](uint8_t c) { return c == before[0]; })) {
    return false;
  }
  size_t i = 0;
  while (i < before.size() && i < 3 && (before[i] & 0xC0) == 0x80) ++i;
  uint32_t continuation = 0;
  for (; i < before.size(); ++i) {
    if (!IsTextByte(before[i], &continuation)) return false;
  }
  return true;
}

// The length of the text the data opens with, up to limit bytes.
size_t TextRun(ByteSpan data, size_t limit, TextDecoder* used = nullptr) {
  TextDecoder own;
  TextDecoder& decoder = used ? *used : own;
  const ByteSpan head = data.first(std::min(data.size(), limit));
  for (size_t i = 0; i < head.size(); ++i) {
    if (!decoder.Take(head, i)) return i;
  }
  return head.size();
}

// What people write: words or figures, spaced or in lines, not a run of one
// byte (padding) nor a string inside binary data without a space in it.
bool LooksWritten(ByteSpan text, bool singleByte) {
  size_t words = 0, spaces = 0, high = 0;
  std::bitset<256> seen;
  for (const uint8_t c : text) {
    seen.set(c);
    high += c >= 0x80;
    // A code page's letters are counted out: random bytes are half of them.
    if (std::isalnum(c) || (c >= 0x80 && !singleByte)) ++words;
    else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') ++spaces;
  }
  // A code page's letters are a few among many plain ones.
  if (singleByte && high * 4 > text.size()) return false;
  return spaces > 0 && spaces * 128 >= text.size() && words * 4 >= text.size() && seen.count() >= 6;
}

// Lines holding the same count of one separator, more than one line: a table.
bool LooksLikeCsv(std::string_view text, char separator) {
  size_t lines = 0, count = 0;
  for (size_t at = 0; lines < kCsvLines;) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(at, end - at);
    const size_t n = static_cast<size_t>(std::count(line.begin(), line.end(), separator));
    if (n == 0 || (lines > 0 && n != count)) return false;
    count = n;
    ++lines;
    at = end + 1;
  }
  return lines >= 2;
}

const char* ExtensionOfPlainText(ByteSpan text) {
  const std::string_view s(reinterpret_cast<const char*>(text.data()), text.size());
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (s[first] == '{' || s[first] == '[')) {
    const size_t next = s.find_first_not_of(" \t\r\n", first + 1);
    if (next != std::string_view::npos && (s[next] == '"' || s[next] == '{' || s[next] == '[')) return "json";
  }
  if (LooksLikeCsv(s, ',') || LooksLikeCsv(s, ';')) return "csv";
  return "txt";
}

// The extension the header names, after a UTF-8 byte order mark; null when
// the data opens with none.
const char* ExtensionOfHeader(ByteSpan data) {
  if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) data = data.subspan(3);
  if (StartsWithNoCase(data, "<?xml ")) return Contains(data, kTextCheck, "<svg") ? "svg" : "xml";
  if (StartsWithNoCase(data, "<!DOCTYPE html") || StartsWithNoCase(data, "<html")) return "html";
  if (StartsWithNoCase(data, "#!/")) {
    if (Contains(data, 80, "python")) return "py";
    if (Contains(data, 80, "perl")) return "pl";
    return "sh";
  }
  // A folder of messages opens with a "From " line, then the first message's fields.
  if (StartsWithNoCase(data, "From ") && (Contains(data, kMailHeaderWindow, "\nFrom: ") || Contains(data, kMailHeaderWindow, "\nReturn-Path: "))) {
    return "mbox";
  }
  static constexpr std::string_view kMailFields[] = {"Return-Path: ", "Received: ", "Delivered-To: ", "MIME-Version: ",
                                                     "From: ", "Message-ID: "};
  for (std::string_view field : kMailFields) {
    if (StartsWithNoCase(data, field) && Contains(data, kMailHeaderWindow, "\nSubject: ") &&
        Contains(data, kMailHeaderWindow, "\nDate: ")) {
      return "eml";
    }
  }
  return nullptr;
}
}  // namespace

std::unique_ptr<CBaseFile> CTextFile::TryCreate(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  const char* extension = ExtensionOfHeader(data);
  if (extension == nullptr) return nullptr;
  // The start must read as text: a header in a binary file's bytes is not
  // one. A short file ends sooner, and what follows it is not text.
  if (TextRun(data, kTextCheck) <= kShortestText && data.size() > kShortestText) return nullptr;
  const std::string_view ext(extension);
  const Markup markup = ext == "xml" || ext == "svg" ? Markup::Xml : ext == "html" ? Markup::Html : Markup::None;
  return std::unique_ptr<CBaseFile>(new CTextFile(sector, access, extension, markup));
}

std::unique_ptr<CBaseFile> CTextFile::TryCreatePlain(ByteSpan sector, ByteSpan before, uint64_t firstSector,
                                                   CVolumeAccess* access) {
  // Most sectors are turned away by their first byte or two.
  TextDecoder decoder;
  const size_t run = TextRun(sector, kTextCheck, &decoder);
  if (run < kShortestText) return nullptr;
  const ByteSpan text = sector.first(run);
  if (!LooksWritten(text, decoder.singleByte) || EndsInText(before)) return nullptr;
  return std::unique_ptr<CBaseFile>(new CTextFile(firstSector, access, ExtensionOfPlainText(text), Markup::None));
}

bool CTextFile::JustRead(std::string_view text) const {
  return text.size() <= kRecent && std::string_view(m_recent + kRecent - text.size(), text.size()) == text;
}

bool CTextFile::Closes(uint8_t c) {
  std::memmove(m_recent, m_recent + 1, kRecent - 1);
  m_recent[kRecent - 1] = static_cast<char>(std::tolower(c));
  const auto endsWith = [&](std::string_view t) { return JustRead(t); };
  if (m_markup == Markup::Html) return endsWith("</html>");
  switch (m_state) {
    case State::Text:
      if (c == '<') m_state = State::Open;
      return false;
    case State::Open:
      // What follows '<' says what it opens.
      if (c == '?') {
        m_state = State::Skip, m_skipUntil = "?>";
      } else if (c == '!') {
        m_state = State::Skip, m_skipUntil = ">";  // a declaration; a comment or CDATA is known by its next bytes
      } else if (c == '/') {
        m_state = State::EndTag;
      } else {
        m_state = State::Tag;
      }
      return false;
    case State::Skip:
      if (endsWith("<!--")) m_skipUntil = "-->";
      if (endsWith("<![cdata[")) m_skipUntil = "]]>";
      if (endsWith(m_skipUntil)) m_state = State::Text;
      return false;
    case State::Quoted:
      if (c == static_cast<uint8_t>(m_quote)) m_state = State::Tag;
      return false;
    case State::Tag:
      if (c == '"' || c == '\'') {
        m_quote = static_cast<char>(c);
        m_state = State::Quoted;
      } else if (c == '>') {
        m_state = State::Text;
        if (m_previous != '/') ++m_depth;
        m_rooted = true;
        return m_depth == 0;  // a root element that closes itself
      }
      return false;
    case State::EndTag:
      if (c != '>') return false;
      m_state = State::Text;
      if (m_depth > 0) --m_depth;
      return m_rooted && m_depth == 0;
  }
  return false;
}

int32_t CTextFile::ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector, uint64_t) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  const ByteSpan bytes = view.Sector(bytesPerSector);
  for (; m_position < base + bytes.size(); ++m_position) {
    if (m_position < base) continue;
    const uint8_t c = bytes[static_cast<size_t>(m_position - base)];
    if (m_closed) {
      // The line ending after the close is the document's; then it has ended.
      if ((c == '\r' && m_lineEnd == m_position) || (c == '\n' && m_lineEnd == m_position)) {
        m_lineEnd = m_position + 1;
        if (c == '\n') break;
        continue;
      }
      break;
    }
    if (!m_decoder.Take(bytes, static_cast<size_t>(m_position - base)) || m_position >= kMaxTextSize) {
      // A character cut off by what follows is not the file's.
      if (m_whole == 0) return -1;
      EndAt(m_whole, bytesPerSector);
      return kTypeText;
    }
    if (m_decoder.continuation == 0) m_whole = m_position + 1;
    if (m_markup != Markup::None && Closes(c)) {
      m_closed = true;
      m_lineEnd = m_position + 1;
    }
    m_previous = c;
  }
  if (m_closed && m_position < base + bytes.size()) {
    EndAt(m_lineEnd, bytesPerSector);
    return kTypeText;
  }
  return 0;
}

int32_t CTextFile::EndWhereCut(uint64_t sector, uint32_t bytesPerSector) {
  const uint64_t cut = SectorBase(sector, bytesPerSector);
  const uint64_t end = std::min(m_closed ? m_lineEnd : m_whole, cut);
  if (end == 0) return -1;
  EndAt(end, bytesPerSector);
  return kTypeText;
}
