#pragma once
// The picture page of the preview: a picture decoded in memory by the
// system's codecs (WIC), upright as the camera meant it, scaled to fit.

#include <windows.h>

#include <cstddef>
#include <cstdint>

class CPictureWnd {
 public:
  CPictureWnd() = default;
  ~CPictureWnd();
  CPictureWnd(const CPictureWnd&) = delete;
  CPictureWnd& operator=(const CPictureWnd&) = delete;

  bool Create(HWND parent, int id);
  HWND Hwnd() const { return m_hwnd; }
  // False, with nothing shown, when the codecs cannot decode the bytes.
  bool SetPicture(const uint8_t* data, size_t length);
  // Shows the picture another view decoded.
  void CopyPicture(const CPictureWnd& from);
  void Clear();
  bool HasPicture() const { return m_bitmap != nullptr; }
  SIZE PictureSize() const { return m_size; }
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Paint();

  HWND m_hwnd = nullptr;
  HBITMAP m_bitmap = nullptr;
  SIZE m_size{0, 0};
};

// Decodes a picture with the system's codecs into a 32-bit top-down DIB
// section; nullptr when they cannot.
HBITMAP DecodePictureWithSystem(const uint8_t* data, size_t length, SIZE* size);
