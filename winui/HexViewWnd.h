#pragma once
// The hex page of the preview: offsets, bytes and characters, drawing only
// the rows in sight, so a large file scrolls as fast as a small one.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CHexViewWnd {
 public:
  CHexViewWnd() = default;
  ~CHexViewWnd();
  CHexViewWnd(const CHexViewWnd&) = delete;
  CHexViewWnd& operator=(const CHexViewWnd&) = delete;

  bool Create(HWND parent, int id);
  HWND Hwnd() const { return m_hwnd; }
  // The bytes shown, at most maxLength of them, scrolled to the top.
  void SetData(const uint8_t* data, size_t length, size_t maxLength);
  size_t Length() const { return m_data.size(); }
  // The first row the last paint drew, and how many.
  std::pair<size_t, size_t> PaintedRows() const { return m_painted; }
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Paint();
  void UpdateScrollBar();
  void ScrollTo(size_t row);
  size_t BytesPerRow() const;
  int LineHeight() const;

  HWND m_hwnd = nullptr;
  HFONT m_font = nullptr;
  std::vector<uint8_t> m_data;
  size_t m_top = 0;  // the first row in sight
  std::pair<size_t, size_t> m_painted{0, 0};
  int m_charWidth = 8, m_lineHeight = 16;
};
