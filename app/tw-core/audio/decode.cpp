/*
 * Decodes a whole audio file held in memory into two float channels through FFmpeg. The bytes
 * reach the demuxer through read and seek callbacks over a private copy; packets of the first
 * audio track go to the decoder, and its blocks are converted sample by sample to clamped left and
 * right values. Sources above the rate limit pass through a low-pass decimator on the way, which
 * has to be flushed after the decoder has been. Library objects sit in owners whose declaration
 * order fixes the order of release. The library's log callback is process-wide, and its sink is
 * shared behind one mutex.
 */
#include "tw-core/audio/decode.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <numbers>

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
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

// The cursor that read_memory and seek_memory share through the opaque pointer. It doesn't own the
// bytes, and both it and they must outlive the AVIOContext. `at` never passes the end, so the
// subtraction in read_memory can't wrap.
struct Memory {
  ByteSpan bytes;
  std::size_t at = 0;
};

int read_memory(void* opaque, std::uint8_t* buf, int size) {
  auto* m = static_cast<Memory*>(opaque);
  const std::size_t left = m->bytes.size() - m->at;
  // FFmpeg expects the end of the data as this code, not as a read of zero bytes.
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
  // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked off first.
  // AVSEEK_SIZE only asks for the length and leaves the position alone.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(m->at); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  const std::int64_t to = base + offset;
  // Seeking exactly to the end is allowed; the next read then reports the end of the file.
  if (to < 0 || to > size) return AVERROR(EINVAL);
  m->at = static_cast<std::size_t>(to);
  return to;
}

// Frees the buffer through the context, because FFmpeg may have replaced the one passed in, and
// avio_context_free doesn't free it.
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

// Float sources and the decimator's filter can both overshoot full scale.
float clamp1(double v) { return static_cast<float>(std::clamp(v, -1.0, 1.0)); }

// Passing the last entry back in walks through all title tags. A later one that isn't blank
// replaces an earlier one, and a blank one never erases a title. Since the track's tags are
// scanned last, they win over the container's.
void scan_title(const AVDictionary* meta, std::optional<std::string>& title) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(meta, "title", e, 0)) != nullptr) {
    std::string t = title_tag_text(e->value ? e->value : "");
    if (!t.empty()) title = std::move(t);
  }
}

// The codecs users bring: MP3, Vorbis, Opus, FLAC, AAC, ALAC and plain PCM.
bool wanted_codec(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC: return true;
    // PCM ids run from the first audio id up to the first ADPCM id, so a range test takes them all
    // and leaves ADPCM out.
    default: return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;  // the PCM family
  }
}

// Guards the sink while it is replaced and while it runs. The mutex isn't recursive, so a sink
// must not call set_decoder_log or cause another library message.
std::mutex g_log_mutex;
std::function<void(std::string_view)>& log_sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

void route_library_log(void* avcl, int level, const char* format, va_list args) {
  // Higher levels are less severe, so this drops info, verbose and debug messages.
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  int prefix = 1;
  av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const std::lock_guard lock(g_log_mutex);
  if (log_sink() && !text.empty()) log_sink()(text);
}

// Both set_decoder_log and decode_audio_file call this, so the callback is in place before the
// library does any work, even when no sink was ever set.
void take_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&route_library_log); });
}

// Brings a source above kDecodeMaxRate down by a whole factor while it
// decodes: a windowed-sinc low-pass (cut at 0.94 of the new Nyquist
// frequency, 16 zero crossings a side) evaluated at every `factor`-th input.
class Decimator {
 public:
  // For a factor of 2, half_ is 32 and there are 65 taps. The half_ zeros put in front place input
  // 0 at buffer index half_, so output 0 is centred on it and the filter adds no delay.
  explicit Decimator(std::uint32_t factor) : factor_(factor), half_(16 * factor) {
    const double fc = 0.94 / factor;
    double sum = 0;
    for (std::size_t t = 0; t <= 2 * half_; ++t) {
      const double x = static_cast<double>(t) - static_cast<double>(half_);
      // A Blackman window: 1 at the centre and 0 at both ends (0.42 - 0.5 + 0.08), so the cut-off
      // sinc has no hard edge.
      const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / half_) + 0.08 * std::cos(2 * std::numbers::pi * x / half_);
      // The centre tap would be 0 / 0, so its limit of 1 is used.
      const double k = std::abs(x) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * fc * x) / (std::numbers::pi * fc * x);
      taps_.push_back(w * k);
      sum += w * k;
    }
    // With the taps summing to 1, a constant input keeps its level.
    for (double& t : taps_) t /= sum;
    // Inputs before the first count as silence.
    left_.assign(half_, 0.0f);
    right_.assign(half_, 0.0f);
  }

  void push(float l, float r, DecodedAudio& out) {
    left_.push_back(l);
    right_.push_back(r);
    ++seen_;
    emit(out, false);
  }

  // The outputs whose window runs past the last input, with silence after it.
  void finish(DecodedAudio& out) { emit(out, true); }

 private:
  // While input still arrives, an output waits until its whole window is in the buffer: at factor
  // 2, output 0 comes with the 33rd input. With `ending` set, the missing tail counts as silence
  // instead.
  void emit(DecodedAudio& out, bool ending) {
    // Output j is centred on input j × factor, at buffer index j × factor - base_ + half_.
    for (;;) {
      const std::uint64_t centre = next_ * factor_;
      // No output is centred past the last input, so n inputs give n / factor outputs, rounded up:
      // 48000 at factor 2 give 24000.
      if (centre >= seen_) break;
      // The window's first buffer index: its centre lies half_ further on.
      const std::size_t at = static_cast<std::size_t>(centre - base_);
      if (!ending && at + 2 * half_ >= left_.size()) break;
      double l = 0, r = 0;
      for (std::size_t t = 0; t < taps_.size(); ++t) {
        const std::size_t i = at + t;
        if (i >= left_.size()) break;
        l += taps_[t] * left_[i];
        r += taps_[t] * right_[i];
      }
      out.left.push_back(clamp1(l));
      out.right.push_back(clamp1(r));
      ++next_;
    }
    // Drop inputs no later output reaches.
    const std::uint64_t keep_from = next_ * factor_;
    // Erasing the front of a vector moves everything behind it, so it is done only after more than
    // 65536 inputs have become useless. This also keeps the buffer small for long files.
    if (keep_from > base_ + 65536) {
      const auto drop = static_cast<std::ptrdiff_t>(keep_from - base_);
      left_.erase(left_.begin(), left_.begin() + drop);
      right_.erase(right_.begin(), right_.begin() + drop);
      // Must move together with both erasures, or left_[half_] no longer holds input base_.
      base_ = keep_from;
    }
  }

  std::uint32_t factor_;
  std::size_t half_;
  std::vector<double> taps_;
  std::vector<float> left_, right_;  // inputs from base_ - half_ on
  std::uint64_t base_ = 0;           // input index of left_[half_]
  std::uint64_t seen_ = 0;           // inputs pushed
  std::uint64_t next_ = 0;           // next output
};

// Sample `i` of channel `c` of a block as a float.
double sample_at(const AVFrame* f, int c, int i, int channels) {
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  const int plane = planar ? c : 0;
  // Planar formats keep one plane per channel; packed ones interleave all of them in plane 0.
  // Sample 3 of channel 1 in packed stereo is at 3 × 2 + 1 = 7.
  const int index = planar ? i : i * channels + c;
  const std::uint8_t* d = f->extended_data[plane];
  switch (av_get_packed_sample_fmt(fmt)) {
    // Unsigned 8-bit samples rest at 128, so 0 becomes -1 and 255 becomes about 0.992.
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

// Errors that cost one damaged packet or block; decoding goes on with the next.
bool drop_error(int err) { return err == AVERROR_INVALIDDATA || err == AVERROR(EIO); }

}  // namespace

std::string title_tag_text(std::string_view raw) {
  const std::string text = disc::is_valid_utf8(raw)
                               ? std::string(raw)
                               : disc::latin1_utf8(ByteSpan(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
  return std::string(disc::trim_ascii(text));
}

// The swap happens under the lock that the callback holds while it logs. Once this returns, the
// earlier sink is no longer called and whatever it captured may go away.
void set_decoder_log(std::function<void(std::string_view)> sink) {
  take_library_log();
  const std::lock_guard lock(g_log_mutex);
  log_sink() = std::move(sink);
}

// Everything is released in reverse order of declaration, so the demuxer closes before the I/O
// context it reads through, and that goes before the cursor and the copy.
std::expected<DecodedAudio, std::string> decode_audio_file(ByteSpan file, std::string_view extension) {
  take_library_log();
  const auto stopped = [](int err) {
    return std::unexpected(fmt::format("The file stopped decoding part way ({}).", av_text(err)));
  };
  // A copy, so the decoder never sees the caller's buffer change.
  const Bytes copy(file.begin(), file.end());
  Memory mem{copy, 0};
  // Must come from av_malloc, since FFmpeg may free or replace this buffer itself.
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadBuffer));
  if (!buffer) return std::unexpected("Not an audio file Tarnwick can read (out of memory). Use MP3, OGG, FLAC, WAV, AIFF or M4A.");
  std::unique_ptr<AVIOContext, IoDeleter> io(
      avio_alloc_context(buffer, kReadBuffer, 0, &mem, &read_memory, nullptr, &seek_memory));
  if (!io) {
    // No context exists yet to own the buffer, so it is freed by hand.
    av_free(buffer);
    return std::unexpected("Not an audio file Tarnwick can read (out of memory). Use MP3, OGG, FLAC, WAV, AIFF or M4A.");
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return std::unexpected("Not an audio file Tarnwick can read (out of memory). Use MP3, OGG, FLAC, WAV, AIFF or M4A.");
  raw->pb = io.get();
  // Tells FFmpeg that the I/O context belongs to the caller, so closing the demuxer leaves it to
  // `io`.
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* opts_raw = nullptr;
  av_dict_set(&opts_raw, "format_whitelist", kFormats, 0);
  av_dict_set(&opts_raw, "protocol_whitelist", "", 0);
  std::unique_ptr<AVDictionary, DictDeleter> opts(opts_raw);
  // The hint is the name's extension only, kept when it is plain letters and digits.
  std::string hint = "audio";
  // "FLAC" gives the hint "audio.flac", while anything with a dot, slash or colon leaves plain
  // "audio". The cast matters because isalnum is undefined for negative values.
  if (!extension.empty() && std::ranges::all_of(extension, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
    hint += '.';
    for (const char c : extension) hint += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // The open call swaps the dictionary for one with the options it didn't use, so ownership is
  // given up before it and taken back after.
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
  // A rate of 0 would make the factor 47999 / 48000 = 0, and the next line would divide by it.
  if (par->sample_rate <= 0) return std::unexpected("The file doesn't say its sample rate.");
  if (!wanted_codec(par->codec_id)) {
    return std::unexpected(fmt::format("Tarnwick can't decode this file's audio ({} isn't a codec it reads).", avcodec_get_name(par->codec_id)));
  }
  const auto source_rate = static_cast<std::uint32_t>(par->sample_rate);
  // Rounds up to the smallest whole factor that reaches the limit: 44100 gives 1, 88200 gives 2
  // (44100), 192000 gives 4 (48000).
  const std::uint32_t factor = (source_rate + kDecodeMaxRate - 1) / kDecodeMaxRate;
  const std::uint32_t rate = source_rate / factor;
  std::optional<Decimator> decimator;
  if (factor > 1) decimator.emplace(factor);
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
  // Counted in output samples per channel, after any decimation: 1,200,000 at 1000 Hz.
  const std::uint64_t cap = std::uint64_t{rate} * 60 * kDecodeMaxMinutes;

  // Takes every block the decoder has ready; an error other than a damaged
  // block stops the decoding.
  const auto drain = [&]() -> int {
    for (;;) {
      const int r = avcodec_receive_frame(dec.get(), frame.get());
      // Either the decoder wants another packet or it is fully flushed; both end this round
      // without an error.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) {
        if (drop_error(r)) continue;
        return r;
      }
      const int channels = frame->ch_layout.nb_channels;
      const int n = frame->nb_samples;
      if (channels > 0 && n > 0) {
        const std::size_t need = static_cast<std::size_t>(n) * static_cast<std::size_t>(channels);
        // A fresh vector avoids copying old samples that are about to be overwritten anyway.
        if (need > interleaved.capacity()) interleaved = std::vector<float>(need);
        interleaved.resize(need);
        for (int i = 0; i < n; ++i) {
          for (int c = 0; c < channels; ++c) {
            interleaved[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(sample_at(frame.get(), c, i, channels));
          }
        }
        for (int i = 0; i < n; ++i) {
          const float* s = interleaved.data() + static_cast<std::size_t>(i) * channels;
          const float l = clamp1(s[0]);
          const float r = clamp1(channels > 1 ? s[1] : s[0]);
          if (decimator) {
            decimator->push(l, r, out);
          } else {
            out.left.push_back(l);
            out.right.push_back(r);
          }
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
    // The decoder holds its own reference to the data, so the packet is released whether or not it
    // was accepted.
    av_packet_unref(pkt.get());
    if (err < 0 && !drop_error(err)) return stopped(err);
    // Emptying the decoder after each accepted packet leaves it room for the next one.
    if (err >= 0 && (err = drain()) < 0) return stopped(err);
    // Checked after each packet so that an overlong file stops early instead of filling memory.
    // Exactly twenty minutes still passes.
    if (out.left.size() > cap) return std::unexpected(fmt::format("The file is longer than {} minutes.", kDecodeMaxMinutes));
  }
  // A null packet makes the decoder hand out the blocks it still holds back. They must reach the
  // decimator before finish pads its end with silence, and both can add samples, so the cap is
  // checked again.
  if (avcodec_send_packet(dec.get(), nullptr) >= 0 && (err = drain()) < 0) return stopped(err);
  if (decimator) decimator->finish(out);
  if (out.left.size() > cap) return std::unexpected(fmt::format("The file is longer than {} minutes.", kDecodeMaxMinutes));
  if (out.left.empty()) return std::unexpected("The file has no audio in it.");
  out.title = std::move(title);
  return out;
}

}  // namespace tw::core::audio
