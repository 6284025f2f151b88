/*
 * Renders the carved-format table as a Markdown document: a fixed introduction and header row,
 * then one table row per format in table order. Each row joins the format's signature starts with
 * commas. For each kind, it adds the type folder with a readable name pattern and a preview label,
 * separating kinds with <br> so they stack inside one cell. The pieces column says yes only when
 * the format has a joiner.
 */
#include "app/FormatList.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "filetypes/CarvedFormats.h"

namespace {

// Text where every byte is printable, else hex: `PK\x03\x04` reads as `50 4B 03 04`.
std::string StartText(const SignatureStart& start) {
  bool printable = true;
  // Backtick and pipe count as unprintable because they would close the code span or split the
  // table cell. A single such byte turns the whole start into hex.
  for (char c : start.bytes) printable &= std::isprint(static_cast<unsigned char>(c)) != 0 && c != '`' && c != '|';
  std::string text;
  if (printable) {
    text = std::string(start.bytes);
  } else {
    for (char c : start.bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
      if (!text.empty()) text += ' ';
      text += hex;
    }
  }
  text = "`" + text + "`";
  // An offset of 0 is left unsaid; any other offset is appended in bytes.
  if (start.offset != 0) text += " at byte " + std::to_string(start.offset);
  return text;
}

// "pic%llu.jpg" as the user sees it: picN.jpg.
std::string NameText(const char* pattern) {
  const std::string_view text = pattern;
  // Only the first %llu becomes N. A pattern without one is shown whole, since substr(0, npos)
  // takes all of it.
  const size_t at = text.find("%llu");
  std::string name = "`";
  name.append(text.substr(0, at));
  if (at != std::string_view::npos) name.append("N").append(text.substr(at + 4));
  return name + "`";
}

const char* PreviewText(PreviewKind preview) {
  switch (preview) {
    case PreviewKind::Picture:
      return "picture";
    case PreviewKind::ZipListing:
      return "members";
    case PreviewKind::Video:
      return "first picture";
    case PreviewKind::HeifPicture:
      return "picture (HEIF)";
    case PreviewKind::Hex:
      break;
  }
  // Hex, and any value the switch does not list, gives hex.
  return "hex";
}

void Append(std::string* text, const std::string& part, const char* between) {
  // The separator goes only between parts, so a single part gets no leading comma or <br>.
  if (!text->empty()) text->append(between);
  text->append(part);
}

}  // namespace

std::string CarvedFormatsMarkdown() {
  std::string text =
      "# Carved formats\n"
      "\n"
      "Written by `marovi-cli formats` from the format table in `filetypes/CarvedFormats.cpp`; a test fails\n"
      "when this file and the table differ (`build/marovi-cli formats > docs/formats.md` writes it again).\n"
      "\n"
      "In universal mode every sector of the free space is tried against the starts below, in this order:\n"
      "the first analyser that accepts a sector wins. A file ends where its own structure ends, never where\n"
      "what follows it in the sector, the cluster or the free space would suggest. Its kind decides its\n"
      "type folder under 按类型分类的文件, its name (N is its first sector) and its preview. Formats with\n"
      "pieces are looked for in two to four pieces (videos in up to thirty) when their structure breaks before its end.\n"
      "\n"
      "| format | starts with | kinds: type folder, name | preview | pieces | ends at |\n"
      "|---|---|---|---|---|---|\n";
  for (const CarvedFormat& format : CarvedFormatTable()) {
    std::string starts, kinds, previews;
    for (const SignatureStart& start : format.starts) Append(&starts, StartText(start), ", ");
    for (const CarvedKind& kind : format.kinds) {
      Append(&kinds, std::string(kind.folder) + " " + NameText(kind.namePattern), "<br>");
      Append(&previews, PreviewText(kind.preview), "<br>");
    }
    text += "| " + std::string(format.name) + " | " + starts + " | " + kinds + " | " + previews + " | " +
            (format.joiner != nullptr ? "yes" : "") + " | " + format.end + " |\n";
  }
  return text;
}
