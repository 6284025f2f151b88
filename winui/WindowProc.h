#pragma once
// The window procedure of the program's own window classes: each message
// goes to the object the window was made for, kept in its user data, and to
// the default handling before that is set or once the object has let go.

#include <windows.h>

template <class Owner>
LRESULT CALLBACK ForwardToOwner(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return owner != nullptr ? owner->Handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registers the window class of an owner's windows, once: its messages go to the owner.
template <class Owner>
void RegisterOwnedClass(const wchar_t* name, UINT style, LPCWSTR cursor, HBRUSH background) {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW owned{};
  owned.cbSize = sizeof owned;
  owned.style = style;
  owned.lpfnWndProc = &ForwardToOwner<Owner>;
  owned.hInstance = GetModuleHandleW(nullptr);
  owned.hCursor = LoadCursorW(nullptr, cursor);
  owned.hbrBackground = background;
  owned.lpszClassName = name;
  RegisterClassExW(&owned);
}

// Hands a window of an owner's class to its owner: its messages go there from now on.
template <class Owner>
HWND AttachOwner(HWND hwnd, Owner* owner) {
  if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return hwnd;
}

// Destroys an owner's window; the messages it sends while it goes get the default handling.
inline void DestroyOwnedWindow(HWND hwnd) {
  if (hwnd == nullptr) return;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}
