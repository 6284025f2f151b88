/*
 * Hosts a CRichListModel in a child window of its own class. The model keeps the items, their
 * layout, the selection and the scroll position, while this class turns window messages into model
 * calls, paints the laid-out items through GDI and measures item heights for the model. The
 * constructor gives the model a measuring callback that draws with DT_CALCRECT, so layout follows
 * the window's font. After each input that can move or reselect, Refresh copies the model's
 * heights and position to the scroll bar and invalidates the window.
 */
#include "winui/RichListWnd.h"

#include "winui/WindowProc.h"

#include <windowsx.h>

#include <algorithm>

#include "winui/GdiMarkupDevice.h"

namespace {
const wchar_t* const kRichListClass = L"MaroviRichList";
const COLORREF kSelectionColour = RGB(128, 200, 255);

}  // namespace

CRichListWnd::CRichListWnd() {
  // The callback holds this; the header deletes copying, so the pointer stays tied to one object.
  m_model.SetMeasure([this](const HTMLListItem& item, int width) { return Measure(item, width); });
}

CRichListWnd::~CRichListWnd() {
  DestroyOwnedWindow(m_hwnd);
}

bool CRichListWnd::Create(HWND parent, const RECT& at, HFONT font) {
  // CS_DBLCLKS is what lets WM_LBUTTONDBLCLK arrive, and the redraw styles repaint everything on
  // resize, since item heights change with width.
  RegisterOwnedClass<CRichListWnd>(kRichListClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, IDC_ARROW,
                                   static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  m_font = font;
  m_hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, kRichListClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL,
                           at.left, at.top, at.right - at.left, at.bottom - at.top, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (m_hwnd == nullptr) return false;
  AttachOwner(m_hwnd, this);
  RECT client{};
  GetClientRect(m_hwnd, &client);
  // The model gets the client size inside the edge before the first scroll bar sync, so the page
  // size is right from the start.
  m_model.Resize(client.right, client.bottom);
  SyncScrollBar();
  return true;
}

void CRichListWnd::Refresh() {
  SyncScrollBar();
  if (m_hwnd != nullptr) InvalidateRect(m_hwnd, nullptr, TRUE);
}

int CRichListWnd::Measure(const HTMLListItem& item, int width) {
  HDC dc = GetDC(m_hwnd);
  // With no DC the item measures 0 pixels high.
  if (dc == nullptr) return 0;
  HGDIOBJ old = SelectObject(dc, m_font);
  int height = 0;
  if (item.type == ItemTypeMarkup) {
    CGdiMarkupDevice device(dc);
    // A width of at least 1 keeps the calculation rectangle from being empty or inverted: a width
    // of 0 or -20 measures as 1.
    MarkupRect box{0, 0, std::max(1, width), 0};
    DrawMarkupText(&device, item.text, &box, kDtWordBreak | kDtCalcRect);
    height = box.bottom - box.top;
  } else {
    RECT box{0, 0, std::max(1, width), 0};
    // item.text holds 16-bit units, read here as wchar_t, which is also 16 bits on Windows;
    // DT_CALCRECT only grows the bottom to fit the wrapped text.
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(item.text.c_str()), static_cast<int>(item.text.size()), &box,
              DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    height = box.bottom - box.top;
  }
  SelectObject(dc, old);
  ReleaseDC(m_hwnd, dc);
  return height;
}

void CRichListWnd::SyncScrollBar() {
  if (m_hwnd == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // Win32 scroll ranges are inclusive, hence the minus one: 600 pixels of items in a 200-pixel
  // client give range 0..599 and page 200, so the thumb can reach position 400.
  info.nMax = std::max(0, m_model.TotalHeight() - 1);
  info.nPage = static_cast<UINT>(std::max(1, m_model.ClientHeight()));
  info.nPos = m_model.ScrollPos();
  SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
}

LRESULT CRichListWnd::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      // LOWORD and HIWORD are the new client width and height.
      m_model.Resize(LOWORD(lParam), HIWORD(lParam));
      Refresh();
      return 0;
    case WM_LBUTTONDOWN:
      // Focus is taken first so Paint draws the focus rectangle on the clicked item.
      SetFocus(m_hwnd);
      m_model.LeftButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      Refresh();
      return 0;
    case WM_LBUTTONDBLCLK:
      m_model.LeftDoubleClick();
      return 0;
    case WM_RBUTTONDOWN:
      m_model.RightButtonDown();
      return 0;
    case WM_GETDLGCODE:
      // Asking for the arrow keys keeps a dialog's navigation from consuming them, so they reach
      // WM_KEYDOWN.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      // Only up, down and space are told apart; every other key reaches the model as kKeyOther.
      m_model.KeyDown(wParam == VK_UP ? kKeyUp : wParam == VK_DOWN ? kKeyDown : wParam == VK_SPACE ? kKeySpace : kKeyOther);
      Refresh();
      return 0;
    case WM_MOUSEWHEEL:
      m_model.Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
      Refresh();
      return 0;
    case WM_VSCROLL: {
      const int code = LOWORD(wParam);
      const RichListScroll action = code == SB_LINEUP ? kScrollLineUp
                                    : code == SB_LINEDOWN ? kScrollLineDown
                                    : code == SB_PAGEUP ? kScrollPageUp
                                    : code == SB_PAGEDOWN ? kScrollPageDown
                                    : code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? kScrollThumb
                                                                                        : kScrollOther;
      // HIWORD(wParam) is the thumb position, which matters only for the thumb codes.
      m_model.Scroll(action, HIWORD(wParam));
      Refresh();
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Repainting without erasing lets the focus rectangle appear or vanish with focus.
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(m_hwnd, message, wParam, lParam);
  }
}

void CRichListWnd::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hwnd, &paint);
  HGDIOBJ oldFont = SelectObject(dc, m_font);
  SetBkMode(dc, TRANSPARENT);
  // Layout runs first so every item's rectangle matches the current size before it is tested and
  // painted.
  m_model.Layout();
  const auto& items = m_model.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const HTMLListItem& item = items[i];
    const RECT r{item.rect.left, item.rect.top, item.rect.right, item.rect.bottom};
    // Items lying wholly above or below the area to repaint are skipped.
    if (r.bottom < paint.rcPaint.top || r.top > paint.rcPaint.bottom) continue;
    const bool selected = static_cast<int>(i) == m_model.SelectedIndex();
    // A brush is made per item and deleted right after the fill, so none is left selected or
    // leaked.
    HBRUSH fill = CreateSolidBrush(selected ? kSelectionColour : RGB(255, 255, 255));
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    if (m_model.Style() & StyleBorder) {
      // A flat sunken inner edge on the left and bottom.
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(160, 160, 160));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      MoveToEx(dc, r.left, r.top, nullptr);
      LineTo(dc, r.left, r.bottom - 1);
      LineTo(dc, r.right, r.bottom - 1);
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
    SetTextColor(dc, RGB(0, 0, 0));
    // Text is inset 5 pixels from the left, and 5 from the top unless the item has a fixed height:
    // an item at top 40 draws its text from 45.
    MarkupRect box{r.left + 5, r.top + (item.fixedHeight ? 0 : 5), r.right, r.bottom};
    if (item.type == ItemTypeMarkup) {
      CGdiMarkupDevice device(dc);
      DrawMarkupText(&device, item.text, &box, kDtWordBreak);
    } else {
      RECT text{box.left, box.top, box.right, box.bottom};
      DrawTextW(dc, reinterpret_cast<LPCWSTR>(item.text.c_str()), static_cast<int>(item.text.size()), &text,
                DT_WORDBREAK | DT_NOPREFIX);
    }
    // The focus rectangle goes only on the selected item, and only while this window has the
    // focus.
    if (selected && GetFocus() == m_hwnd) DrawFocusRect(dc, &r);
  }
  SelectObject(dc, oldFont);
  EndPaint(m_hwnd, &paint);
}
