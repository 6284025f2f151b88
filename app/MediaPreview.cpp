/*
 * Produces preview pictures from a file's bytes held in memory. PreviewVideo decodes the first
 * video frame through FFmpeg and scales it to RGB; PreviewHeif decodes the primary HEIF image
 * through libheif. Each also writes a short description. Each library is compiled in only when its
 * MAROVI_HAVE_ macro is set; without it, the preview returns only a reason, and DecodesVideo or
 * DecodesHeif report which decoders are present. Every failure returns a MediaPreview with why set
 * while keeping any description already written. Library objects sit in unique_ptrs with matching
 * free functions, so every early return releases them.
 */
#include "app/MediaPreview.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/Reason.h"

#ifdef MAROVI_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}
#endif
#ifdef MAROVI_HAVE_HEIF
#include <libheif/heif.h>
#endif

namespace {

// A preview no wider than this: enough for the pane, and a 4K frame in RGB is 24 MiB.
constexpr int kMaxPreviewWidth = 1280;
// No picture this large is decoded for a preview.
constexpr uint64_t kMaxPixels = 100'000'000;

// Marked maybe_unused because only the decoder branches call it, and both may be compiled out.
[[maybe_unused]] std::string SizeText(uint32_t width, uint32_t height) { return std::to_string(width) + "×" + std::to_string(height); }

#ifdef MAROVI_HAVE_FFMPEG
// FFmpeg reads the file's bytes from memory: nothing is written anywhere.
struct MemoryInput {
  // The bytes must outlive the FFmpeg contexts reading through them; at is the offset of the next
  // byte to read.
  ByteSpan data;
  size_t at = 0;
};

int ReadInput(void* opaque, uint8_t* out, int want) {
  auto* input = static_cast<MemoryInput*>(opaque);
  // At or past the end, the callback reports end of file instead of returning 0 bytes.
  if (input->at >= input->data.size()) return AVERROR_EOF;
  // Example: 100 bytes with at 90 and want 64 copies 10 bytes and leaves at at 100, so the next
  // call reports end of file.
  const size_t n = std::min<size_t>(static_cast<size_t>(want), input->data.size() - input->at);
  std::memcpy(out, input->data.data() + input->at, n);
  input->at += n;
  return static_cast<int>(n);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  auto* input = static_cast<MemoryInput*>(opaque);
  const int64_t size = static_cast<int64_t>(input->data.size());
  // AVSEEK_SIZE asks only for the size and moves nothing.
  if (whence == AVSEEK_SIZE) return size;
  int64_t at = offset;
  // The force flag is masked off because it does not change how the target is computed.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: at += static_cast<int64_t>(input->at); break;
    case SEEK_END: at += size; break;
    default: return -1;
  }
  // Seeking exactly to the end is allowed; a target before the start or past the end fails and
  // leaves at unchanged.
  if (at < 0 || at > size) return -1;
  input->at = static_cast<size_t>(at);
  return at;
}

struct IoFree {
  void operator()(AVIOContext* io) const {
    // The buffer is freed through the context, so whatever buffer it holds at the end is released,
    // then the context itself.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatFree {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
  void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

std::string DurationText(int64_t duration) {
  if (duration == AV_NOPTS_VALUE || duration < 0) return {};
  // The duration is in AV_TIME_BASE units and rounds to the nearest second: 95.6 s becomes 96,
  // shown as 1:36. Minutes do not wrap into hours, so two hours shows as 120:00.
  const int64_t seconds = (duration + AV_TIME_BASE / 2) / AV_TIME_BASE;
  const std::string s = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

std::optional<DecodedPicture> ToRgb(const AVFrame& frame) {
  // Frames with no size, or over the pixel limit, are refused before any scaler is made.
  if (frame.width <= 0 || frame.height <= 0 || uint64_t(frame.width) * uint64_t(frame.height) > kMaxPixels) return std::nullopt;
  const int width = std::min(frame.width, kMaxPreviewWidth);
  // The height keeps the aspect ratio at the capped width and is at least 1, so a 3840×2160 frame
  // becomes 1280×720.
  const int height = std::max(1, static_cast<int>(int64_t{frame.height} * width / frame.width));
  std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                                              width, height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scale) return std::nullopt;
  DecodedPicture picture;
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  picture.rgb.resize(size_t(width) * size_t(height) * 3);
  uint8_t* planes[1] = {picture.rgb.data()};
  // Output rows are packed with no padding, 3 bytes per pixel.
  const int strides[1] = {width * 3};
  // sws_scale returns the number of output rows written; anything short of the full height counts
  // as failure.
  if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != height) return std::nullopt;
  return picture;
}
#endif

}  // namespace

MediaPreview PreviewVideo(ByteSpan content) {
  MediaPreview preview;
#ifndef MAROVI_HAVE_FFMPEG
  (void)content;
  preview.why = Said(ReasonCode::NoVideoDecoder);
  return preview;
#else
  // This silences FFmpeg's logging for the whole process, not just this call.
  av_log_set_level(AV_LOG_QUIET);
  // fail keeps whatever about already holds, so a decode failure still shows duration, size and
  // codec.
  const auto fail = [&](const std::string& detail) {
    preview.why = Said(ReasonCode::MediaNotDecoded, {detail});
    return preview;
  };
  MemoryInput input{content, 0};
  constexpr int kBufferBytes = 64 * 1024;
  // av_malloc is needed because IoFree releases the buffer with av_freep.
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) return fail(ErrorText(AVERROR(ENOMEM)));
  AVIOContext* rawIo = avio_alloc_context(buffer, kBufferBytes, 0, &input, &ReadInput, nullptr, &SeekInput);
  if (rawIo == nullptr) {
    // Until the context exists, nothing owns the buffer, so it is freed here by hand.
    av_free(buffer);
    return fail(ErrorText(AVERROR(ENOMEM)));
  }
  std::unique_ptr<AVIOContext, IoFree> io(rawIo);
  AVFormatContext* rawFormat = avformat_alloc_context();
  if (rawFormat == nullptr) return fail(ErrorText(AVERROR(ENOMEM)));
  // With custom IO, closing the input leaves pb alone. io is declared before format, so format is
  // destroyed first and io frees the context afterwards.
  rawFormat->pb = io.get();
  rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the context is freed by the call itself.
  if (const int error = avformat_open_input(&rawFormat, nullptr, nullptr, nullptr); error < 0) return fail(ErrorText(error));
  std::unique_ptr<AVFormatContext, FormatFree> format(rawFormat);
  // The result is ignored; streams found when the input was opened are still searched.
  avformat_find_stream_info(format.get(), nullptr);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // A stream found without a usable decoder is reported as decoder not found.
  if (stream < 0 || codec == nullptr) return fail(ErrorText(stream < 0 ? stream : AVERROR_DECODER_NOT_FOUND));
  const AVCodecParameters& parameters = *format->streams[stream]->codecpar;
  const std::string duration = DurationText(format->duration);
  // Negative dimensions are shown as 0.
  preview.about = (duration.empty() ? std::string() : "时长 " + duration + "  ") +
                  SizeText(static_cast<uint32_t>(std::max(parameters.width, 0)), static_cast<uint32_t>(std::max(parameters.height, 0))) +
                  "  " + codec->name;
  std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0) return fail(ErrorText(AVERROR(ENOMEM)));
  decoder->thread_count = 1;
  if (const int error = avcodec_open2(decoder.get(), codec, nullptr); error < 0) return fail(ErrorText(error));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!frame || !packet) return fail(ErrorText(AVERROR(ENOMEM)));
  // The first picture that decodes, within the first packets of the file.
  constexpr int kMaxPackets = 4096;
  int last = 0;
  // Packets of other streams count toward the 4096 limit too.
  for (int read = 0; read < kMaxPackets; ++read) {
    const int got = av_read_frame(format.get(), packet.get());
    const bool ended = got < 0;
    if (!ended && packet->stream_index != stream) {
      av_packet_unref(packet.get());
      continue;
    }
    // At end of input, a null packet asks the decoder to drain frames it still holds. The send
    // result is kept so the final message can say why no picture came.
    last = avcodec_send_packet(decoder.get(), ended ? nullptr : packet.get());
    av_packet_unref(packet.get());
    // Only one frame is received per packet, since the first picture is all that is wanted.
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      preview.picture = ToRgb(*frame);
      // A frame that decodes but cannot be converted is reported as invalid data; later frames are
      // not tried.
      if (!preview.picture) return fail(ErrorText(AVERROR_INVALIDDATA));
      return preview;
    }
    if (ended) {
      // At end of input, the read error replaces the send result as the reason.
      last = got;
      break;
    }
  }
  // If the packet limit passes with no picture and no error, the failure is reported as invalid
  // data.
  return fail(ErrorText(last < 0 ? last : AVERROR_INVALIDDATA));
#endif
}

bool DecodesVideo() {
#ifdef MAROVI_HAVE_FFMPEG
  return true;
#else
  return false;
#endif
}

bool DecodesHeif() {
#ifdef MAROVI_HAVE_HEIF
  return true;
#else
  return false;
#endif
}

MediaPreview PreviewHeif(ByteSpan content) {
  MediaPreview preview;
#ifndef MAROVI_HAVE_HEIF
  (void)content;
  preview.why = Said(ReasonCode::NoHeifDecoder);
  return preview;
#else
  // libheif may give a null message; it becomes an empty detail here.
  const auto fail = [&](const char* detail) {
    preview.why = Said(ReasonCode::MediaNotDecoded, {detail != nullptr ? detail : ""});
    return preview;
  };
  // Each libheif object is paired with its release function, so every early return below frees
  // whatever was made.
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
  if (!context) return fail("out of memory");
  // libheif reads the bytes in place, so content must stay valid until the context is freed when
  // this function returns.
  heif_error error = heif_context_read_from_memory_without_copy(context.get(), content.data(), content.size(), nullptr);
  if (error.code != heif_error_Ok) return fail(error.message);
  heif_image_handle* rawHandle = nullptr;
  error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
  if (error.code != heif_error_Ok) return fail(error.message);
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, &heif_image_handle_release);
  const int width = heif_image_handle_get_width(handle.get()), height = heif_image_handle_get_height(handle.get());
  // The size is checked on the handle before decoding, so an oversized picture is never decoded;
  // unlike video, HEIF is not scaled down.
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels) return fail("picture too large");
  // The description is set before decoding so a decode failure still reports the size.
  preview.about = SizeText(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  heif_image* rawImage = nullptr;
  error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  if (error.code != heif_error_Ok) return fail(error.message);
  std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, &heif_image_release);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int planeWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int planeHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
  // The stride may exceed width*3 for row padding, but a smaller stride could not hold a row and
  // is refused.
  if (plane == nullptr || planeWidth <= 0 || planeHeight <= 0 || stride < planeWidth * 3) return fail("no picture");
  DecodedPicture picture;
  picture.width = static_cast<uint32_t>(planeWidth);
  picture.height = static_cast<uint32_t>(planeHeight);
  picture.rgb.resize(size_t(planeWidth) * size_t(planeHeight) * 3);
  // Rows are copied one at a time to drop any padding, leaving exactly width*3 bytes per row.
  for (int row = 0; row < planeHeight; ++row) {
    std::memcpy(picture.rgb.data() + size_t(row) * planeWidth * 3, plane + size_t(row) * stride, size_t(planeWidth) * 3);
  }
  preview.picture = std::move(picture);
  return preview;
#endif
}
