/*
 * Decodes pictures held in memory through the Windows Imaging Component, either only to check that
 * they decode or to get pixels to show. Both paths open COM for the thread with ComScope.
 * OpenFirstFrame then fills the factory, stream, decoder and first frame into ComPtr holders,
 * which release them in reverse order when the function ends. DecodeWithSystemCodecs converts to
 * 8-bit gray and reads it back in stripes, discarding the pixels. DecodePictureToShow converts to
 * premultiplied BGRA, turns the picture upright by its EXIF orientation and lays it over white.
 */
#include "platform/SystemCodecs.h"

#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// A header may claim 65500 x 65500 pixels: past this a picture is not decoded.
constexpr uint64_t kMaxPixels = 400'000'000;
// Rows are decoded a stripe at a time, so a large photo needs little memory.
constexpr UINT kStripeRows = 64;

template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p != nullptr) p->Release();
  }
  // Hands out the raw slot for a create call to fill, so it is used only while p is still null.
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// COM for the calling thread (conditions are checked on one of their own), for as long as a decode takes.
struct ComScope {
  // CoUninitialize runs only when initialization succeeded, S_FALSE included for a thread already
  // in the multithreaded apartment; a thread in another mode is left as it was.
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

// The EXIF orientation (1 to 8) of a frame; 1 when it has none.
int OrientationOf(IWICBitmapFrameDecode* frame) {
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader))) return 1;
  PROPVARIANT value;
  PropVariantInit(&value);
  int orientation = 1;
  // Any stored type other than a 16-bit unsigned leaves 1; a value outside 1 to 8 passes through
  // and TransformOf treats it as upright.
  if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) && value.vt == VT_UI2) {
    orientation = value.uiVal;
  }
  PropVariantClear(&value);
  return orientation;
}

// Maps each EXIF orientation to the turn that shows the picture upright, e.g. 6 becomes a 90
// degree clockwise rotation; any other value, 1 included, leaves the picture as it is.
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

// The first frame of a picture in memory, through the imaging component; false when it has none.
bool OpenFirstFrame(IWICImagingFactory** factory, IWICStream** stream, IWICBitmapDecoder** decoder,
                    IWICBitmapFrameDecode** frame, ByteSpan picture, std::string* error) {
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory));
  if (FAILED(hr)) {
    *error = "starting the imaging component failed";
    return false;
  }
  if (FAILED(hr = (*factory)->CreateStream(stream)) ||
      FAILED(hr = (*stream)->InitializeFromMemory(const_cast<BYTE*>(picture.data()), static_cast<DWORD>(picture.size())))) {
    *error = "reading from memory failed";
    return false;
  }
  if (FAILED(hr = (*factory)->CreateDecoderFromStream(*stream, nullptr, WICDecodeMetadataCacheOnDemand, decoder)) ||
      FAILED(hr = (*decoder)->GetFrame(0, frame))) {
    char code[16];
    // The failing HRESULT is written as eight hex digits so that the decoder's code reaches the
    // message.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    *error = std::string("reading the header failed with ") + code;
    return false;
  }
  return true;
}

std::string Failed(const std::string& step, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return step + " failed with " + code;
}
}  // namespace

bool HasSystemPictureCodecs() {
  // Declared first so that it is destroyed last, after the factory holder has released its
  // reference.
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory)));
}

SystemDecode DecodeWithSystemCodecs(ByteSpan picture) {
  SystemDecode out;
  // Refused before COM starts: the stream takes its length as a DWORD, and an empty span holds
  // nothing to decode.
  if (picture.empty() || picture.size() > UINT32_MAX) {
    out.error = "no data, or more than the system's decoders take";
    return out;
  }
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  // The holders are declared after ComScope, so every interface is released before COM is closed
  // for the thread.
  if (!OpenFirstFrame(&factory, &stream, &decoder, &frame, picture, &out.error)) return out;
  HRESULT hr = S_OK;
  ComPtr<IWICBitmapSource> gray;
  // One gray byte per pixel makes the decoder produce every pixel while the buffer stays small.
  if (FAILED(hr = WICConvertBitmapSource(GUID_WICPixelFormat8bppGray, frame.p, &gray))) {
    out.error = Failed("converting the pixels", hr);
    return out;
  }
  UINT width = 0, height = 0;
  // The product is taken in 64 bits so that 65500 x 65500 cannot wrap; that picture is over
  // kMaxPixels and is refused.
  if (FAILED(hr = gray->GetSize(&width, &height)) || width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels) {
    out.error = FAILED(hr) ? Failed("reading the size", hr) : "a size of no pixels, or of more than can be checked";
    return out;
  }
  // Rows are padded to a multiple of 4 bytes, e.g. a width of 101 gives a stride of 104.
  const UINT stride = (width + 3) & ~3u;
  std::vector<BYTE> stripe(static_cast<size_t>(stride) * kStripeRows);
  for (UINT top = 0; top < height; top += kStripeRows) {
    // The last pass takes what is left, e.g. 150 rows are read as 64, 64 and 22; each stripe
    // overwrites the last, since only success is reported.
    const UINT rows = std::min(kStripeRows, height - top);
    const WICRect rect{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    if (FAILED(hr = gray->CopyPixels(&rect, stride, stride * rows, stripe.data()))) {
      out.error = Failed("decoding the rows from " + std::to_string(top), hr);
      return out;
    }
  }
  out.decoded = true;
  out.width = width;
  out.height = height;
  return out;
}

SystemPicture DecodePictureToShow(ByteSpan picture, uint64_t maxPixels) {
  SystemPicture out;
  // Any failure returns an empty SystemPicture with no reason given.
  if (picture.empty() || picture.size() > UINT32_MAX) return out;
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  std::string error;
  if (!OpenFirstFrame(&factory, &stream, &decoder, &frame, picture, &error)) return out;
  ComPtr<IWICBitmapSource> converted;
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.p, &converted))) return out;
  IWICBitmapSource* source = converted.p;
  ComPtr<IWICBitmapFlipRotator> rotator;
  const WICBitmapTransformOptions transform = TransformOf(OrientationOf(frame.p));
  // When the flip-rotator cannot be made or set up, the picture is shown as stored rather than not
  // at all.
  if (transform != WICBitmapTransformRotate0 && SUCCEEDED(factory->CreateBitmapFlipRotator(&rotator)) &&
      SUCCEEDED(rotator->Initialize(converted.p, transform))) {
    source = rotator.p;
  }
  UINT width = 0, height = 0;
  // The size is taken after rotation, so orientations 5 to 8 swap width and height, and maxPixels
  // bounds the upright size.
  if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0 || uint64_t{width} * height > maxPixels) {
    return out;
  }
  const UINT stride = width * 4;
  out.pixels.resize(static_cast<size_t>(stride) * height);
  // A failed copy returns a fresh empty picture, so no half-filled pixels are kept.
  if (FAILED(source->CopyPixels(nullptr, stride, stride * height, out.pixels.data()))) return SystemPicture{};
  // Over white, as a viewer shows a transparent picture: the colours are premultiplied.
  for (size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
    // The uncovered share of white is added to each premultiplied channel: alpha 64 and blue 32
    // give 255 - 64 = 191 and 32 + 191 = 223, and the pixel is then made opaque.
    const int uncovered = 255 - out.pixels[i + 3];
    for (size_t c = 0; c < 3; ++c) out.pixels[i + c] = static_cast<uint8_t>(std::min(255, out.pixels[i + c] + uncovered));
    out.pixels[i + 3] = 255;
  }
  out.width = width;
  out.height = height;
  return out;
}
