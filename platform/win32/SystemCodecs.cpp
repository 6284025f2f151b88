#include "platform/SystemCodecs.h"

#include <windows.h>
#include <objbase.h>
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
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// COM for the calling thread (conditions are checked on one of their own), for as long as a decode takes.
struct ComScope {
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

std::string Failed(const std::string& step, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return step + " failed with " + code;
}
}  // namespace

bool HasSystemPictureCodecs() {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory)));
}

SystemDecode DecodeWithSystemCodecs(ByteSpan picture) {
  SystemDecode out;
  if (picture.empty() || picture.size() > UINT32_MAX) {
    out.error = "no data, or more than the system's decoders take";
    return out;
  }
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) {
    out.error = Failed("starting the imaging component", hr);
    return out;
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = factory->CreateStream(&stream)) ||
      FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(picture.data()), static_cast<DWORD>(picture.size())))) {
    out.error = Failed("reading from memory", hr);
    return out;
  }
  if (FAILED(hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(hr = decoder->GetFrame(0, &frame))) {
    out.error = Failed("reading the header", hr);
    return out;
  }
  ComPtr<IWICBitmapSource> gray;
  if (FAILED(hr = WICConvertBitmapSource(GUID_WICPixelFormat8bppGray, frame.p, &gray))) {
    out.error = Failed("converting the pixels", hr);
    return out;
  }
  UINT width = 0, height = 0;
  if (FAILED(hr = gray->GetSize(&width, &height)) || width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels) {
    out.error = FAILED(hr) ? Failed("reading the size", hr) : "a size of no pixels, or of more than can be checked";
    return out;
  }
  const UINT stride = (width + 3) & ~3u;
  std::vector<BYTE> stripe(static_cast<size_t>(stride) * kStripeRows);
  for (UINT top = 0; top < height; top += kStripeRows) {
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
