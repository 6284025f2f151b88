#include "filetypes/TextFile.h"

#include <cctype>
#include <cstring>

namespace {
constexpr uint64_t kMaxTextSize = 64u << 20;
// The header must be followed by this much text, or the data's end, to start one.
constexpr size_t kTextCheck = 512;
constexpr size_t kShortestText = 16;
// How far into the file an e-mail's header fields are looked for.
constexpr size_t kMailHeaderWindow = 2048;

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

// One byte of text, with the UTF-8 continuation bytes still due; false when
// no text holds it.
bool IsTextByte(uint8_t c, uint32_t* continuation) {
  if (*continuation != 0) {
    if ((c & 0xC0) != 0x80) return false;
    --*continuation;
    return true;
  }
  if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x1B;
  if (c >= 0xC2 && c <= 0xDF) *continuation = 1;
  else if (c >= 0xE0 && c <= 0xEF) *continuation = 2;
  else if (c >= 0xF0 && c <= 0xF4) *continuation = 3;
  else return false;
  return true;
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
  // The start must read as text: a header in a binary file's bytes is not one.
  uint32_t continuation = 0;
  const size_t n = std::min(data.size(), kTextCheck);
  for (size_t i = 0; i < n; ++i) {
    if (!IsTextByte(data[i], &continuation)) {
      if (i > kShortestText) break;  // a short file, and what follows it
      return nullptr;
    }
  }
  const std::string_view ext(extension);
  const Markup markup = ext == "xml" || ext == "svg" ? Markup::Xml : ext == "html" ? Markup::Html : Markup::None;
  return std::unique_ptr<CBaseFile>(new CTextFile(sector, access, extension, markup));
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
    if (!IsTextByte(c, &m_continuation) || m_position >= kMaxTextSize) {
      // A character cut off by what follows is not the file's.
      if (m_whole == 0) return -1;
      EndAt(m_whole, bytesPerSector);
      return kTypeText;
    }
    if (m_continuation == 0) m_whole = m_position + 1;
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
