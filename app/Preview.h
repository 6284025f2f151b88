#pragma once
// What the preview shows of a file, chosen by its name, and the member list
// of a ZIP archive, without the widgets that show them.

#include <optional>
#include <string>
#include <vector>

#include "app/MediaPreview.h"
#include "filetypes/CarvedFormats.h"
#include "platform/ByteOrder.h"

// jpg, png, bmp and gif are pictures, zip an archive, anything else hex.
PreviewKind PreviewKindForName(const std::string& name);

// One line per central-directory member: its name (UTF-8 when the member's
// flag says so, else the ANSI code page) and, when not 0, its uncompressed
// size as "   [size]", each line ending "\r\n". Content that does
// not start with a local file header gives "文件已经损坏".
std::string ZipListingText(ByteSpan content);

extern const char* const kDamagedArchiveText;

// The pages of the preview, and their captions ("图片预览", "文字", "十六进制显示").
enum class PreviewPage { Picture, Text, Hex };
const char* PreviewPageCaption(PreviewPage page);

// What the preview shows of a file's content: its pages in order (the first
// is shown, hex always last) and the text page's lines, '\n'-separated.
struct PreviewPlan {
  std::vector<PreviewPage> pages;
  std::string text;
  std::string textTooltip;  // the encoding a text file was read in
  // The picture decoded here (a video's first, a HEIF picture); none where
  // the desktop program decodes the content itself.
  std::optional<DecodedPicture> picture;
};
PreviewPlan PlanPreview(PreviewKind kind, ByteSpan content);
