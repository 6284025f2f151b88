/*
 * Decodes picture bytes in memory through the system codecs into a 32-bit top-down DIB section,
 * and shows it in a child window shrunk to fit and centred. CPictureWnd owns one bitmap at a time:
 * SetPicture and CopyPicture both call Clear first, which deletes the old bitmap, zeroes the size
 * and repaints. The destructor clears before destroying the window.
 */
#include "winui/PictureWnd.h"

#include <algorithm>

#include "platform/SystemCodecs.h"
#include "winui/WindowProc.h"

namespace {
const wchar_t* const kPictureClass = L"MaroviPicture";
// Past this many pixels a preview is not worth the memory.
constexpr uint64_t kMaxPreviewPixels = 100'000'000;
}  // namespace

HBITMAP DecodePictureWithSystem(const uint8_t* data, size_t length, SIZE* size) {
  if (data == nullptr) return nullptr;
  // Decoded from memory: a preview writes nothing anywhere, least of all on the drive being recovered.
  const SystemPicture picture = DecodePictureToShow(ByteSpan(data, length), kMaxPreviewPixels);
  if (picture.pixels.empty()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(picture.width);
  // A negative height makes the section top-down, with the first row at the top.
  info.bmiHeader.biHeight = -static_cast<LONG>(picture.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // The decoded pixels are copied byte for byte into the section's 32-bit rows.
  std::copy(picture.pixels.begin(), picture.pixels.end(), static_cast<uint8_t*>(bits));
  *size = SIZE{static_cast<LONG>(picture.width), static_cast<LONG>(picture.height)};
  return bitmap;
}

CPictureWnd::~CPictureWnd() {
  Clear();
  DestroyOwnedWindow(m_hwnd);
}

bool CPictureWnd::Create(HWND parent, int id) {
  RegisterOwnedClass<CPictureWnd>(kPictureClass, CS_HREDRAW | CS_VREDRAW, IDC_ARROW,
                                  reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  m_hwnd = CreateWindowExW(0, kPictureClass, L"", WS_CHILD, 0, 0, 100, 100, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (m_hwnd == nullptr) return false;
  AttachOwner(m_hwnd, this);
  return true;
}

void CPictureWnd::Clear() {
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_size = SIZE{0, 0};
  if (m_hwnd != nullptr) InvalidateRect(m_hwnd, nullptr, TRUE);
}

bool CPictureWnd::SetPicture(const uint8_t* data, size_t length) {
  Clear();
  // Clear set m_size to 0,0, so a failed decode leaves it there.
  m_bitmap = DecodePictureWithSystem(data, length, &m_size);
  if (m_hwnd != nullptr) InvalidateRect(m_hwnd, nullptr, TRUE);
  return m_bitmap != nullptr;
}

void CPictureWnd::CopyPicture(const CPictureWnd& from) {
  Clear();
  if (from.m_bitmap == nullptr) return;
  // LR_CREATEDIBSECTION makes a separate DIB section that this view deletes on its own; m_size is
  // copied only when the copy succeeds.
  m_bitmap = static_cast<HBITMAP>(CopyImage(from.m_bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (m_bitmap != nullptr) m_size = from.m_size;
  if (m_hwnd != nullptr) InvalidateRect(m_hwnd, nullptr, TRUE);
}

LRESULT CPictureWnd::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void CPictureWnd::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hwnd, &paint);
  // A zero width or height would divide by zero in the scale below.
  if (m_bitmap != nullptr && m_size.cx > 0 && m_size.cy > 0) {
    RECT client{};
    GetClientRect(m_hwnd, &client);
    // Fitted, never enlarged past its own size, centred.
    const double scale = std::min({1.0, static_cast<double>(client.right) / m_size.cx,
                                   static_cast<double>(client.bottom) / m_size.cy});
    const int width = std::max(1, static_cast<int>(m_size.cx * scale));
    const int height = std::max(1, static_cast<int>(m_size.cy * scale));
    const int x = (client.right - width) / 2, y = (client.bottom - height) / 2;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    SetStretchBltMode(dc, HALFTONE);
    // Windows requires the brush origin to be reset after switching to HALFTONE.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, x, y, width, height, memory, 0, 0, m_size.cx, m_size.cy, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  EndPaint(m_hwnd, &paint);
}
