/*
 * A scrolling child window that shows a byte buffer as hex rows. SetData copies the bytes;
 * BytesPerRow picks the narrow or wide row from the client width; ScrollTo and UpdateScrollBar
 * keep m_top, the first visible row, and the vertical scroll bar in step. Paint formats only the
 * rows inside the update rectangle with HexRowText and records which rows it drew in m_painted.
 * Keys are turned into WM_VSCROLL messages, so every scroll ends in ScrollTo, which clamps the row
 * and repaints.
 */
#include "winui/HexViewWnd.h"

#include <algorithm>
#include <string>

#include "app/HexRows.h"
#include "winui/WindowProc.h"

namespace {
const wchar_t* const kHexViewClass = L"MaroviHexView";

}  // namespace

// The window is destroyed before the font that Paint selects into it is deleted.
CHexViewWnd::~CHexViewWnd() {
  DestroyOwnedWindow(m_hwnd);
  if (m_font != nullptr) DeleteObject(m_font);
}

bool CHexViewWnd::Create(HWND parent, int id) {
  RegisterOwnedClass<CHexViewWnd>(kHexViewClass, CS_HREDRAW | CS_VREDRAW, IDC_IBEAM,
                                  reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  m_hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, kHexViewClass, L"", WS_CHILD | WS_VSCROLL | WS_TABSTOP, 0, 0, 100, 100,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                           nullptr);
  if (m_hwnd == nullptr) return false;
  AttachOwner(m_hwnd, this);
  HDC dc = GetDC(m_hwnd);
  // A 9-point font: MulDiv converts points to pixels at the device's vertical DPI, and the
  // negative height asks for the character height, e.g. -12 at 96 DPI.
  const int height = -MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72);
  m_font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
  HGDIOBJ old = SelectObject(dc, m_font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // Both metrics are kept at least 1 because LineHeight is a divisor in UpdateScrollBar, ScrollTo
  // and Paint.
  m_charWidth = std::max<int>(1, metrics.tmAveCharWidth);
  m_lineHeight = std::max<int>(1, metrics.tmHeight);
  SelectObject(dc, old);
  ReleaseDC(m_hwnd, dc);
  return true;
}

int CHexViewWnd::LineHeight() const { return m_lineHeight; }

size_t CHexViewWnd::BytesPerRow() const {
  RECT client{};
  GetClientRect(m_hwnd, &client);
  // A wide row is used only when the client is at least one character wider than HexRowWidth gives
  // for kWideHexBytesPerRow bytes.
  const int wide = m_charWidth * static_cast<int>(HexRowWidth(kWideHexBytesPerRow) + 1);
  return client.right >= wide ? kWideHexBytesPerRow : kHexBytesPerRow;
}

void CHexViewWnd::SetData(const uint8_t* data, size_t length, size_t maxLength) {
  const size_t kept = std::min(length, maxLength);
  // A null data pointer gives an empty view whatever length says.
  m_data.assign(data, data + (data ? kept : 0));
  m_top = 0;
  UpdateScrollBar();
  InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CHexViewWnd::UpdateScrollBar() {
  RECT client{};
  GetClientRect(m_hwnd, &client);
  const size_t rows = HexRowCount(m_data.size(), BytesPerRow());
  // Whole lines that fit, at least one, e.g. a 200-pixel client with 16-pixel lines gives 12.
  const int visible = std::max(1, static_cast<int>(client.bottom / LineHeight()));
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  // nMax is the last row index, 0 when there is no data, clamped because SCROLLINFO holds int.
  info.nMax = static_cast<int>(std::min<size_t>(rows == 0 ? 0 : rows - 1, INT32_MAX));
  info.nPage = static_cast<UINT>(visible);
  info.nPos = static_cast<int>(std::min<size_t>(m_top, INT32_MAX));
  SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
}

void CHexViewWnd::ScrollTo(size_t row) {
  RECT client{};
  GetClientRect(m_hwnd, &client);
  const size_t rows = HexRowCount(m_data.size(), BytesPerRow());
  const size_t visible = static_cast<size_t>(std::max(1, static_cast<int>(client.bottom / LineHeight())));
  // The top row stops where the last page is full, e.g. 100 rows with 12 visible allow a top of at
  // most 88; this is how SIZE_MAX from SB_BOTTOM and VK_END lands on the end.
  const size_t last = rows > visible ? rows - visible : 0;
  m_top = std::min(row, last);
  UpdateScrollBar();
  InvalidateRect(m_hwnd, nullptr, TRUE);
}

LRESULT CHexViewWnd::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      UpdateScrollBar();
      return 0;
    case WM_VSCROLL: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_ALL;
      GetScrollInfo(m_hwnd, SB_VERT, &info);
      // A page of at least one row, so page up and down always move.
      const size_t page = std::max<UINT>(1, info.nPage);
      switch (LOWORD(wParam)) {
        // Checked before subtracting because m_top is unsigned and must not wrap.
        case SB_LINEUP: ScrollTo(m_top > 0 ? m_top - 1 : 0); break;
        case SB_LINEDOWN: ScrollTo(m_top + 1); break;
        case SB_PAGEUP: ScrollTo(m_top > page ? m_top - page : 0); break;
        case SB_PAGEDOWN: ScrollTo(m_top + page); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(SIZE_MAX); break;
        // The 32-bit position, not the 16 bits the message carries.
        case SB_THUMBTRACK: ScrollTo(static_cast<size_t>(std::max(0, info.nTrackPos))); break;
        default: break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Positive deltas scroll up three rows per notch; a partial notch such as 60 of 120 gives 0,
      // and ScrollTo(m_top) leaves the view where it is.
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      const size_t by = static_cast<size_t>(3 * std::abs(notches));
      ScrollTo(notches > 0 ? (m_top > by ? m_top - by : 0) : m_top + by);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(m_hwnd);
      return 0;
    case WM_GETDLGCODE:
      // Asks the dialog manager to pass arrow keys here instead of moving focus.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_UP: SendMessageW(m_hwnd, WM_VSCROLL, SB_LINEUP, 0); return 0;
        case VK_DOWN: SendMessageW(m_hwnd, WM_VSCROLL, SB_LINEDOWN, 0); return 0;
        case VK_PRIOR: SendMessageW(m_hwnd, WM_VSCROLL, SB_PAGEUP, 0); return 0;
        case VK_NEXT: SendMessageW(m_hwnd, WM_VSCROLL, SB_PAGEDOWN, 0); return 0;
        case VK_HOME: ScrollTo(0); return 0;
        case VK_END: ScrollTo(SIZE_MAX); return 0;
        default: break;
      }
      // Keys not handled above go on to DefWindowProcW.
      break;
    default:
      break;
  }
  return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void CHexViewWnd::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hwnd, &paint);
  HGDIOBJ old = SelectObject(dc, m_font);
  SetBkMode(dc, TRANSPARENT);
  const int line = LineHeight();
  const size_t perRow = BytesPerRow();
  const size_t rows = HexRowCount(m_data.size(), perRow);
  // Rows above the update rectangle are skipped and y is snapped to the line grid, e.g.
  // rcPaint.top 40 with 16-pixel lines skips 2 rows and starts at y = 32.
  const size_t first = m_top + static_cast<size_t>(std::max(0, static_cast<int>(paint.rcPaint.top / line)));
  int y = static_cast<int>(paint.rcPaint.top / line) * line;
  size_t drawn = 0;
  for (size_t row = first; row < rows && y <= paint.rcPaint.bottom; ++row, y += line, ++drawn) {
    const std::string text = HexRowText(m_data.data(), m_data.size(), row, perRow);
    const std::wstring wide(text.begin(), text.end());
    // The offset column in grey, the rest in the text colour.
    SetTextColor(dc, RGB(110, 110, 110));
    // The first eight characters are the offset. The rest is drawn from character 10, at ten
    // character widths, the same column it has in the full row because the font is fixed-pitch.
    TextOutW(dc, 4, y, wide.c_str(), 8);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    TextOutW(dc, 4 + 10 * m_charWidth, y, wide.c_str() + 10, static_cast<int>(wide.size() - 10));
  }
  // Read back through PaintedRows.
  m_painted = {first, drawn};
  SelectObject(dc, old);
  EndPaint(m_hwnd, &paint);
}
