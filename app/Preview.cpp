#include "app/Preview.h"

#include "app/TextPreview.h"

#include <algorithm>

#include "app/FileRows.h"
#include "app/ReasonTexts.h"
#include "filetypes/CarvedFormats.h"
#include "filetypes/ZipRecords.h"
#include "platform/Text.h"

const char* const kDamagedArchiveText = "文件已经损坏";

namespace {
using namespace ziprecord;
constexpr size_t kMaxNameChars = 260;
}  // namespace

PreviewKind PreviewKindForName(const std::string& name) {
  // A file found by its name is previewed as the carved files of its kind are.
  const CarvedKind* kind = FindCarvedKindOfExtension(LowerExtension(name));
  return kind ? kind->preview : PreviewKind::Hex;
}

std::string ZipListingText(ByteSpan content) {
  if (LE32(content, 0) != kLocalHeader || content.size() < 4) return kDamagedArchiveText;
  // The first central-directory header, searched from byte 1; the walk starts
  // where the search ended, found or not.
  size_t position = 1;
  const size_t positions = content.size() - 4;
  for (size_t examined = 0; examined < positions && LE32(content, position) != kCentralHeader; ++examined) ++position;
  std::string listing;
  while (LE32(content, position) == kCentralHeader && Fits(content, position, kCentralHeaderSize)) {
    const ByteSpan h = content.subspan(position);
    const size_t nameLength = LE16(h, kCentralNameLength);
    const size_t total = kCentralHeaderSize + nameLength + LE16(h, kCentralExtraLength) + LE16(h, kCentralCommentLength);
    if (!Fits(content, position, total)) break;
    const char* raw = reinterpret_cast<const char*>(h.data() + kCentralHeaderSize);
    // Bit 11 says UTF-8; without it the name is in the code page of the system that made the archive.
    std::string name = (LE16(h, kCentralFlags) & kFlagUtf8Names) ? ValidUtf8(std::string(raw, nameLength))
                                                                    : AnsiToUtf8(raw, nameLength);
    const std::u16string wide = Utf8ToUtf16(name);
    if (wide.size() > kMaxNameChars) name = Utf16ToUtf8(wide.data(), kMaxNameChars);
    listing += name;
    // The size the member has once extracted, which is what the user will get.
    const uint32_t size = LE32(h, kCentralUncompressedSize);
    if (size != 0) listing.append("   [").append(FormatSize(size)).append("]");
    listing += "\r\n";
    position += total;
  }
  return listing;
}

const char* PreviewPageCaption(PreviewPage page) {
  switch (page) {
    case PreviewPage::Picture: return "图片预览";
    case PreviewPage::Text: return "文字";
    default: return "十六进制显示";
  }
}

namespace {
// A picture decoded here, what it is on the text page; without a picture,
// why not. A HEIF picture this build cannot decode is left to the desktop
// program's own decoder (Windows' WIC).
PreviewPlan PlanMediaPreview(PreviewKind kind, ByteSpan content) {
  PreviewPlan plan;
  if (kind == PreviewKind::HeifPicture && !DecodesHeif()) {
    plan.pages = {PreviewPage::Picture, PreviewPage::Hex};
    return plan;
  }
  MediaPreview media = kind == PreviewKind::Video ? PreviewVideo(content) : PreviewHeif(content);
  plan.text = media.about;
  if (media.picture) {
    plan.picture = std::move(media.picture);
    plan.pages = {PreviewPage::Picture, PreviewPage::Text, PreviewPage::Hex};
    return plan;
  }
  plan.text += (plan.text.empty() ? "" : "\n") + ReasonInChinese(media.why);
  plan.pages = {PreviewPage::Text, PreviewPage::Hex};
  return plan;
}
}  // namespace

PreviewPlan PlanPreview(PreviewKind kind, ByteSpan content) {
  PreviewPlan plan;
  switch (kind) {
    case PreviewKind::Picture:
      plan.pages = {PreviewPage::Picture, PreviewPage::Hex};
      return plan;
    case PreviewKind::ZipListing:
      plan.pages = {PreviewPage::Text, PreviewPage::Hex};
      plan.text = ZipListingText(content);
      for (size_t at = plan.text.find("\r\n"); at != std::string::npos; at = plan.text.find("\r\n", at)) {
        plan.text.erase(at, 1);
      }
      return plan;
    case PreviewKind::Video:
    case PreviewKind::HeifPicture:
      return PlanMediaPreview(kind, content);
    case PreviewKind::Hex:
      break;
  }
  // A file whose name does not say what it is (or says otherwise) is shown as its content is.
  if (const CarvedKind* kind = FindCarvedKindOfStart(content); kind && kind->preview != PreviewKind::Hex) {
    return PlanPreview(kind->preview, content);
  }
  // Any other file that reads as text is shown as text too.
  TextPreview text = DecodeTextPreview(content);
  if (text.encoding == TextEncoding::None) {
    plan.pages = {PreviewPage::Hex};
    return plan;
  }
  plan.pages = {PreviewPage::Text, PreviewPage::Hex};
  plan.text = std::move(text.text);
  plan.textTooltip = TextEncodingName(text.encoding);
  return plan;
}
