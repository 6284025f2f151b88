/*
 * Implements the mark-up renderer's device on a GDI device context, measuring and drawing text
 * with the wide-character GDI calls. Fonts for each style combination are derived lazily from the
 * font selected at construction and cached in m_styleFonts until ReleaseStyleFonts, which the
 * destructor also calls. SaveState and RestoreState form a stack of SaveDC tokens held in m_saved.
 */
#include "winui/GdiMarkupDevice.h"

namespace {
// char16_t and wchar_t are both 16 bits on Windows, so the view's data passes as is; the view need
// not end in a null, because every caller also passes Length.
LPCWSTR Wide(std::u16string_view text) { return reinterpret_cast<LPCWSTR>(text.data()); }
// GDI takes an int count, so text longer than INT32_MAX characters is cut there.
int Length(std::u16string_view text) { return static_cast<int>(std::min<size_t>(text.size(), INT32_MAX)); }
}  // namespace

CGdiMarkupDevice::CGdiMarkupDevice(HDC dc)
    : m_dc(dc), m_baseFont(static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT))) {}

CGdiMarkupDevice::~CGdiMarkupDevice() { ReleaseStyleFonts(); }

MarkupSize CGdiMarkupDevice::GetTextExtent(std::u16string_view text) {
  SIZE size{};
  GetTextExtentPoint32W(m_dc, Wide(text), Length(text), &size);
  return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

void CGdiMarkupDevice::DrawText(std::u16string_view text, const MarkupRect& rect, uint32_t flags) {
  RECT box{rect.left, rect.top, rect.right, rect.bottom};
  // The renderer's flags are DrawText's own.
  ::DrawTextW(m_dc, Wide(text), Length(text), &box, flags);
}

void CGdiMarkupDevice::SelectStyleFont(int style) {
  // Masking to 0..31 keeps every style inside the 32-entry m_styleFonts array.
  style &= 31;
  if (style == 0) {
    SelectObject(m_dc, m_baseFont);
    return;
  }
  HFONT& font = m_styleFonts[static_cast<size_t>(style)];
  if (font == nullptr) {
    LOGFONTW base{};
    GetObjectW(m_baseFont, sizeof base, &base);
    base.lfWeight = (style & kStyleBold) ? FW_BOLD : FW_NORMAL;
    base.lfItalic = (style & kStyleItalic) ? TRUE : FALSE;
    base.lfUnderline = (style & kStyleUnderline) ? TRUE : FALSE;
    // Integer arithmetic truncates toward zero, e.g. lfHeight -20 becomes -140 / 10 = -14.
    if (style & (kStyleSubscript | kStyleSuperscript)) base.lfHeight = base.lfHeight * 7 / 10;
    font = CreateFontIndirectW(&base);
  }
  // If CreateFontIndirectW failed, the base font is used and the slot stays null, so the next call
  // for that style tries again.
  SelectObject(m_dc, font != nullptr ? font : m_baseFont);
}

void CGdiMarkupDevice::ReleaseStyleFonts() {
  // The base font goes back in before the fonts made for this drawing are deleted.
  SelectObject(m_dc, m_baseFont);
  // Slots are reset to null so a later SelectStyleFont creates the fonts afresh.
  for (HFONT& font : m_styleFonts) {
    if (font != nullptr) DeleteObject(font);
    font = nullptr;
  }
}

uint32_t CGdiMarkupDevice::GetTextColor() { return ::GetTextColor(m_dc); }

void CGdiMarkupDevice::SetTextColor(uint32_t color) { ::SetTextColor(m_dc, color); }

void CGdiMarkupDevice::SaveState() { m_saved.push_back(SaveDC(m_dc)); }

void CGdiMarkupDevice::RestoreState() {
  // An unmatched RestoreState does nothing.
  if (m_saved.empty()) return;
  RestoreDC(m_dc, m_saved.back());
  m_saved.pop_back();
}

int CGdiMarkupDevice::GetCurrentX() {
  POINT at{};
  GetCurrentPositionEx(m_dc, &at);
  return at.x;
}

int CGdiMarkupDevice::GetCurrentY() {
  POINT at{};
  GetCurrentPositionEx(m_dc, &at);
  return at.y;
}

int CGdiMarkupDevice::GetHorizontalResolution() { return GetDeviceCaps(m_dc, HORZRES); }
