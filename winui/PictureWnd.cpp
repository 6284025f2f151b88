#include "winui/PictureWnd.h"

#include <objbase.h>
#include <propidl.h>
#include <wincodec.h>

#include <algorithm>

#include "winui/WindowProc.h"

namespace {
const wchar_t* const kPictureClass = L"MaroviPicture";
// Past this many pixels a preview is not worth the memory.
constexpr uint64_t kMaxPreviewPixels = 100'000'000;

template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p != nullptr) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// COM for the calling thread, for as long as the decode takes.
struct ComScope {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

void RegisterPictureClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW view{};
  view.cbSize = sizeof view;
  view.style = CS_HREDRAW | CS_VREDRAW;
  view.lpfnWndProc = &ForwardToOwner<CPictureWnd>;
  view.hInstance = GetModuleHandleW(nullptr);
  view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  view.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  view.lpszClassName = kPictureClass;
  RegisterClassExW(&view);
}

// The EXIF orientation (1 to 8) of a frame; 1 when it has none.
int OrientationOf(IWICBitmapFrameDecode* frame) {
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader))) return 1;
  PROPVARIANT value;
  PropVariantInit(&value);
  int orientation = 1;
  if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) && value.vt == VT_UI2) {
    orientation = value.uiVal;
  }
  PropVariantClear(&value);
  return orientation;
}

WICBitmapTransformOptions TransformOf(int orientation) {
  switch (orientation) {
    case 2: return WICBitmapTransformFlipHorizontal;
    case 3: return WICBitmapTransformRotate180;
    case 4: return WICBitmapTransformFlipVertical;
    case 5: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal);
    case 6: return WICBitmapTransformRotate90;
    case 7: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate270 | WICBitmapTransformFlipHorizontal);
    case 8: return WICBitmapTransformRotate270;
    default: return WICBitmapTransformRotate0;
  }
}
}  // namespace

HBITMAP DecodePictureWithSystem(const uint8_t* data, size_t length, SIZE* size) {
  if (data == nullptr || length == 0 || length > UINT32_MAX) return nullptr;
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory)))) {
    return nullptr;
  }
  // Decoded from memory: a preview writes nothing anywhere, least of all on the drive being recovered.
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(length))) ||
      FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame))) {
    return nullptr;
  }
  ComPtr<IWICBitmapSource> converted;
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.p, &converted))) return nullptr;
  IWICBitmapSource* source = converted.p;
  ComPtr<IWICBitmapFlipRotator> rotator;
  const WICBitmapTransformOptions transform = TransformOf(OrientationOf(frame.p));
  if (transform != WICBitmapTransformRotate0 && SUCCEEDED(factory->CreateBitmapFlipRotator(&rotator)) &&
      SUCCEEDED(rotator->Initialize(converted.p, transform))) {
    source = rotator.p;
  }
  UINT width = 0, height = 0;
  if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0 ||
      uint64_t{width} * height > kMaxPreviewPixels) {
    return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  const UINT stride = width * 4;
  if (FAILED(source->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  // Over white, as a viewer shows a transparent picture: the colours are premultiplied.
  auto* pixel = static_cast<BYTE*>(bits);
  for (uint64_t i = 0, n = uint64_t{width} * height; i < n; ++i, pixel += 4) {
    const BYTE uncovered = static_cast<BYTE>(255 - pixel[3]);
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<BYTE>(std::min(255, pixel[c] + uncovered));
    pixel[3] = 255;
  }
  *size = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
  return bitmap;
}

CPictureWnd::~CPictureWnd() {
  Clear();
  if (m_hwnd != nullptr) {
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
}

bool CPictureWnd::Create(HWND parent, int id) {
  RegisterPictureClass();
  m_hwnd = CreateWindowExW(0, kPictureClass, L"", WS_CHILD, 0, 0, 100, 100, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (m_hwnd == nullptr) return false;
  SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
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
  m_bitmap = DecodePictureWithSystem(data, length, &m_size);
  if (m_hwnd != nullptr) InvalidateRect(m_hwnd, nullptr, TRUE);
  return m_bitmap != nullptr;
}

void CPictureWnd::CopyPicture(const CPictureWnd& from) {
  Clear();
  if (from.m_bitmap == nullptr) return;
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
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, x, y, width, height, memory, 0, 0, m_size.cx, m_size.cy, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  EndPaint(m_hwnd, &paint);
}
