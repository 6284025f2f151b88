#pragma once
// Drives the Windows program's windows by the messages a user's clicks and
// keys send, and runs their messages while they work.

#include <windows.h>
#include <commctrl.h>

#include <functional>

namespace windriver {

// Runs the thread's messages for a while, or until done says so.
inline bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
  const DWORD until = GetTickCount() + milliseconds;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done && done()) return true;
    if (GetTickCount() >= until) return !done;
    Sleep(5);
  }
}

// A click of the left button at a point of a control, as the mouse makes
// it: the pointer there, the button's release waiting in the queue for the
// control that tracks the mouse after the press.
inline void ClickAt(HWND control, POINT at, bool twice = false) {
  POINT screen = at;
  ClientToScreen(control, &screen);
  SetCursorPos(screen.x, screen.y);
  const LPARAM where = MAKELPARAM(at.x, at.y);
  for (int i = 0; i < (twice ? 2 : 1); ++i) {
    PostMessageW(control, WM_LBUTTONUP, 0, where);
    SendMessageW(control, i == 0 ? WM_LBUTTONDOWN : WM_LBUTTONDBLCLK, MK_LBUTTON, where);
    PumpUntil(nullptr, 20);
  }
}

// The point of a tree item's check box.
inline POINT TreeBoxPoint(HWND tree, HTREEITEM item) {
  TreeView_EnsureVisible(tree, item);
  RECT text{};
  TreeView_GetItemRect(tree, item, &text, TRUE);
  for (int x = text.left - 1; x > text.left - 40 && x >= 0; --x) {
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, (text.top + text.bottom) / 2};
    if (TreeView_HitTest(tree, &hit) == item && (hit.flags & TVHT_ONITEMSTATEICON) != 0) return hit.pt;
  }
  return POINT{text.left - 8, (text.top + text.bottom) / 2};
}

inline POINT TreeNamePoint(HWND tree, HTREEITEM item) {
  TreeView_EnsureVisible(tree, item);
  RECT text{};
  TreeView_GetItemRect(tree, item, &text, TRUE);
  return POINT{text.left + 4, (text.top + text.bottom) / 2};
}

// The point of a list row's check box, found where the list says it is.
inline POINT ListBoxPoint(HWND list, int row) {
  ListView_EnsureVisible(list, row, FALSE);
  RECT bounds{};
  ListView_GetItemRect(list, row, &bounds, LVIR_BOUNDS);
  for (int x = bounds.left; x < bounds.left + 60; ++x) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
    if (ListView_SubItemHitTest(list, &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON) != 0) return hit.pt;
  }
  return POINT{bounds.left + 10, (bounds.top + bounds.bottom) / 2};
}

inline POINT ListNamePoint(HWND list, int row) {
  ListView_EnsureVisible(list, row, FALSE);
  RECT label{};
  ListView_GetItemRect(list, row, &label, LVIR_LABEL);
  return POINT{label.left + 20, (label.top + label.bottom) / 2};
}

}  // namespace windriver
