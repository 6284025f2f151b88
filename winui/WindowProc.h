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
