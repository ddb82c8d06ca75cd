#include "tw-core/audio/decode.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace tw::core::audio {
namespace {

constexpr int kReadBuffer = 64 * 1024;
// The demuxers of MP3, Ogg, FLAC, WAV, AIFF and the MP4 family (M4A).
constexpr const char* kFormats = "mp3,ogg,flac,wav,aiff,mov";

std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

struct Memory {
  ByteSpan bytes;
  std::size_t at = 0;
};

int read_memory(void* opaque, std::uint8_t* buf, int size) {
  auto* m = static_cast<Memory*>(opaque);
  const std::size_t left = m->bytes.size() - m->at;
  if (left == 0) return AVERROR_EOF;
  const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(size));
  std::memcpy(buf, m->bytes.data() + m->at, n);
  m->at += n;
  return static_cast<int>(n);
}

std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(opaque);
  const auto size = static_cast<std::int64_t>(m->bytes.size());
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(m->at); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  const std::int64_t to = base + offset;
  if (to < 0 || to > size) return AVERROR(EINVAL);
  m->at = static_cast<std::size_t>(to);
  return to;
}

struct IoDeleter {
  void operator()(AVIOContext* io) const {
    if (!io) return;
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatDeleter {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct DictDeleter {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1));
}

void scan_title(const AVDictionary* meta, std::optional<std::string>& title) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(meta, "title", e, 0)) != nullptr) {
    std::string t = trimmed(e->value ? e->value : "");
    if (!t.empty()) title = std::move(t);
  }
}

// Sample `i` of channel `c` of a block as a float.
double sample_at(const AVFrame* f, int c, int i, int channels) {
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  const int plane = planar ? c : 0;
  const int index = planar ? i : i * channels + c;
  const std::uint8_t* d = f->extended_data[plane];
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8: return (d[index] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(d)[index] / 32768.0;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const std::int32_t*>(d)[index] / 2147483648.0;
    case AV_SAMPLE_FMT_S64:
      return static_cast<double>(reinterpret_cast<const std::int64_t*>(d)[index]) / 9223372036854775808.0;
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(d)[index];
    case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(d)[index];
    default: return 0;
  }
}

float clamp1(double v) { return static_cast<float>(std::clamp(v, -1.0, 1.0)); }

bool drop_error(int err) { return err == AVERROR_INVALIDDATA || err == AVERROR(EIO); }

}  // namespace

std::expected<DecodedAudio, std::string> decode_audio_file(ByteSpan file, std::string_view extension) {
  const auto stopped = [](int err) {
    return std::unexpected(fmt::format("The file stopped decoding part way ({}).", av_text(err)));
  };
  // A copy, so the decoder never sees the caller's buffer change.
  const Bytes copy(file.begin(), file.end());
  Memory mem{copy, 0};
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadBuffer));
  if (!buffer) return std::unexpected("Not an audio file Tarnwick can read (out of memory). Use MP3, OGG, FLAC, WAV, AIFF or M4A.");
  std::unique_ptr<AVIOContext, IoDeleter> io(
      avio_alloc_context(buffer, kReadBuffer, 0, &mem, &read_memory, nullptr, &seek_memory));
  if (!io) {
    av_free(buffer);
    return std::unexpected("Not an audio file Tarnwick can read (out of memory). Use MP3, OGG, FLAC, WAV, AIFF or M4A.");
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return std::unexpected("Not an audio file Tarnwick can read (out of memory). Use MP3, OGG, FLAC, WAV, AIFF or M4A.");
  raw->pb = io.get();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* opts_raw = nullptr;
  av_dict_set(&opts_raw, "format_whitelist", kFormats, 0);
  av_dict_set(&opts_raw, "protocol_whitelist", "", 0);
  std::unique_ptr<AVDictionary, DictDeleter> opts(opts_raw);
  // The hint is the name's extension only, kept when it is plain letters and digits.
  std::string hint = "audio";
  if (!extension.empty() && std::ranges::all_of(extension, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
    hint += '.';
    for (const char c : extension) hint += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  AVDictionary* o = opts.release();
  int err = avformat_open_input(&raw, hint.c_str(), nullptr, &o);
  opts.reset(o);
  if (err < 0) {
    // avformat_open_input frees the context on failure.
    return std::unexpected(fmt::format("Not an audio file Tarnwick can read ({}). Use MP3, OGG, FLAC, WAV, AIFF or M4A.",
                                       av_text(err)));
  }
  std::unique_ptr<AVFormatContext, FormatDeleter> fmt_ctx(raw);
  std::optional<std::string> title;
  scan_title(fmt_ctx->metadata, title);
  err = avformat_find_stream_info(fmt_ctx.get(), nullptr);
  if (err < 0) {
    return std::unexpected(fmt::format("Not an audio file Tarnwick can read ({}). Use MP3, OGG, FLAC, WAV, AIFF or M4A.",
                                       av_text(err)));
  }
  scan_title(fmt_ctx->metadata, title);

  int track = -1;
  for (unsigned i = 0; i < fmt_ctx->nb_streams; ++i) {
    const AVCodecParameters* par = fmt_ctx->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id != AV_CODEC_ID_NONE) {
      track = static_cast<int>(i);
      break;
    }
  }
  if (track < 0) return std::unexpected("The file has no audio track.");
  // Formats that tag the track rather than the container (Vorbis comments).
  scan_title(fmt_ctx->streams[track]->metadata, title);
  const AVCodecParameters* par = fmt_ctx->streams[track]->codecpar;
  if (par->sample_rate <= 0) return std::unexpected("The file doesn't say its sample rate.");
  const auto rate = static_cast<std::uint32_t>(par->sample_rate);
  DecodedAudio out;
  out.rate = rate;
  out.channels = static_cast<std::uint16_t>(std::max(par->ch_layout.nb_channels, 0));

  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  std::unique_ptr<AVCodecContext, CodecDeleter> dec(avcodec_alloc_context3(codec));
  if (!codec || !dec) return std::unexpected(fmt::format("Tarnwick can't decode this file's audio ({}).", av_text(AVERROR_DECODER_NOT_FOUND)));
  if ((err = avcodec_parameters_to_context(dec.get(), par)) < 0 || (err = avcodec_open2(dec.get(), codec, nullptr)) < 0) {
    return std::unexpected(fmt::format("Tarnwick can't decode this file's audio ({}).", av_text(err)));
  }

  std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  if (!pkt || !frame) return stopped(AVERROR(ENOMEM));
  std::vector<float> interleaved;
  const std::uint64_t cap = std::uint64_t{rate} * 60 * kDecodeMaxMinutes;

  // Takes every block the decoder has ready; an error other than a damaged
  // block stops the decoding.
  const auto drain = [&]() -> int {
    for (;;) {
      const int r = avcodec_receive_frame(dec.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) {
        if (drop_error(r)) continue;
        return r;
      }
      const int channels = frame->ch_layout.nb_channels;
      const int n = frame->nb_samples;
      if (channels > 0 && n > 0) {
        const std::size_t need = static_cast<std::size_t>(n) * static_cast<std::size_t>(channels);
        if (need > interleaved.capacity()) interleaved = std::vector<float>(need);
        interleaved.resize(need);
        for (int i = 0; i < n; ++i) {
          for (int c = 0; c < channels; ++c) {
            interleaved[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(sample_at(frame.get(), c, i, channels));
          }
        }
        for (int i = 0; i < n; ++i) {
          const float* s = interleaved.data() + static_cast<std::size_t>(i) * channels;
          out.left.push_back(clamp1(s[0]));
          out.right.push_back(clamp1(channels > 1 ? s[1] : s[0]));
        }
        out.channels = static_cast<std::uint16_t>(channels);
      }
      av_frame_unref(frame.get());
    }
  };

  for (;;) {
    err = av_read_frame(fmt_ctx.get(), pkt.get());
    if (err == AVERROR_EOF) break;
    if (err < 0) return stopped(err);
    if (pkt->stream_index != track) {
      av_packet_unref(pkt.get());
      continue;
    }
    err = avcodec_send_packet(dec.get(), pkt.get());
    av_packet_unref(pkt.get());
    if (err < 0 && !drop_error(err)) return stopped(err);
    if (err >= 0 && (err = drain()) < 0) return stopped(err);
    if (out.left.size() > cap) return std::unexpected(fmt::format("The file is longer than {} minutes.", kDecodeMaxMinutes));
  }
  if (avcodec_send_packet(dec.get(), nullptr) >= 0 && (err = drain()) < 0) return stopped(err);
  if (out.left.size() > cap) return std::unexpected(fmt::format("The file is longer than {} minutes.", kDecodeMaxMinutes));
  if (out.left.empty()) return std::unexpected("The file has no audio in it.");
  out.title = std::move(title);
  return out;
}

}  // namespace tw::core::audio
