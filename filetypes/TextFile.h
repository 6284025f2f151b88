#pragma once
// Text files that open with a header of their own: XML, HTML, e-mail (an
// .eml message or an mbox folder) and scripts. XML and SVG end where their
// root element closes, HTML after its closing tag: their ends are their
// own. Other text has no structure that ends it: the file runs to the first
// byte no text holds (a NUL, a control character, UTF-8 that does not
// decode), and its end is a guess. Text without any header (notes, lists,
// CSV, JSON, logs) is told by its characters alone, as it starts a sector
// after one that does not end in text.

#include <memory>
#include <string_view>

#include "filetypes/BaseFile.h"

// Text read byte by byte: UTF-8 or, where UTF-8 breaks before any character
// of more than one byte was read, a single-byte code page (Latin-1,
// Windows-1252) as older editors wrote it. A letter of the code page is
// taken only among plain text: random bytes after a file's end are not.
struct TextDecoder {
  uint32_t continuation = 0;  // UTF-8 continuation bytes still due
  bool multibyte = false;     // a UTF-8 character of more than one byte was read
  bool singleByte = false;
  // True when the byte at at is text; the span's bytes after it are looked ahead at.
  bool Take(ByteSpan bytes, size_t at);
};

class CTextFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  // Text without a header: the sector reads as text throughout (or up to the
  // end of a short file) and looks like what people write, and the bytes
  // before it (the previous sector's last, empty when unknown) do not end
  // in text, which would make this sector the middle of that text.
  static std::unique_ptr<CBaseFile> TryCreatePlain(ByteSpan sector, ByteSpan before, uint64_t firstSector,
                                                   CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  // Cut where another file starts or the free space ends: the text up to there.
  int32_t EndWhereCut(uint64_t sector, uint32_t bytesPerSector) override;
  const char* Extension() const override { return m_extension; }
  bool EndEstablished() const override { return m_closed; }
  bool EndGuessed() const override { return !m_closed; }
  ReasonCode GuessedEnd() const override { return ReasonCode::TextEndGuessed; }

 private:
  enum class Markup { None, Xml, Html };
  static constexpr size_t kRecent = 16;
  // True when the last bytes read are these.
  bool JustRead(std::string_view text) const;
  CTextFile(uint64_t sector, CVolumeAccess* access, const char* extension, Markup markup)
      : CBaseFile(sector, access), m_extension(extension), m_markup(markup) {}
  // Follows the markup through one more byte; true once the document closed with it.
  bool Closes(uint8_t c);

  const char* m_extension;
  Markup m_markup;
  uint64_t m_position = 0;      // the next byte to look at
  uint64_t m_whole = 0;         // past the last whole character
  TextDecoder m_decoder;
  bool m_closed = false;        // its root element or html tag closed
  uint64_t m_lineEnd = 0;       // after a close: where the line ending after it ends
  // XML: what is being read, the element depth, the last bytes (for the
  // terminators of comments, instructions and CDATA), whether an element opened.
  enum class State { Text, Open, Tag, EndTag, Skip, Quoted };
  State m_state = State::Text;
  uint32_t m_depth = 0;
  bool m_rooted = false;
  char m_quote = 0;
  std::string_view m_skipUntil;  // the terminator of what is skipped
  char m_recent[kRecent] = {};   // the last bytes read, lower case, the newest last
  uint8_t m_previous = 0;
};
