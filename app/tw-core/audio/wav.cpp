/*
 * Reads WAV files into float samples from -1 to 1. wav_layout walks the chunks and settles rate,
 * channels, sample width and data range; read_wav_format stops there, while read_wav decodes each
 * frame into left, right and the mean of all channels. Errors come back as readable sentences.
 * Whether a nonzero sample width can be decoded is tested only in read_wav, so read_wav_format may
 * accept a file that read_wav refuses.
 */
#include "tw-core/audio/wav.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include <fmt/format.h>

namespace tw::core::audio {
namespace {

// Compares four bytes and not the literal's closing zero. The caller makes sure they lie inside
// the file.
bool tag_is(ByteSpan file, std::size_t at, const char (&tag)[5]) {
  return std::memcmp(file.data() + at, tag, 4) == 0;
}

float wav_clamp1(double v) { return static_cast<float>(std::clamp(v, -1.0, 1.0)); }

std::unexpected<std::string> unsupported(std::uint16_t tag, std::uint16_t bits) {
  return std::unexpected(fmt::format("WAV format {} at {} bits isn't supported; save it as 16-bit PCM.", tag, bits));
}

struct WavLayout {
  WavFormat format;
  std::uint16_t tag = 0;
  std::uint16_t bits = 0;
  std::uint64_t frame_bytes = 0;
  // Borrowed from the file, which must outlive the layout.
  ByteSpan data;
};

// The chunks walked and the format checked, nothing decoded.
std::expected<WavLayout, std::string> wav_layout(ByteSpan file) {
  // The length test comes first so that both tag reads stay inside the file.
  if (file.size() < 12 || !tag_is(file, 0, "RIFF") || !tag_is(file, 8, "WAVE")) {
    return std::unexpected("Not a WAV file (no RIFF/WAVE header).");
  }
  struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
  };
  std::optional<Format> format;
  std::optional<ByteSpan> data;
  std::uint64_t at = 12;
  // Positions are 64-bit, so adding a 32-bit chunk size cannot wrap. Fewer than 8 bytes left
  // cannot hold a chunk header and end the walk.
  while (at + 8 <= file.size()) {
    const std::uint64_t size = load_u32le(file.data() + at + 4);
    const std::uint64_t body_at = at + 8;
    // A chunk that claims more than the file holds is cut to what is there, so a truncated file
    // still gives its samples.
    const ByteSpan body = file.subspan(body_at, std::min<std::uint64_t>(size, file.size() - body_at));
    // A shorter fmt chunk is skipped as if absent. If a chunk appears twice, the later one counts.
    if (tag_is(file, at, "fmt ") && body.size() >= 16) {
      Format f;
      f.tag = load_u16le(body.data());
      f.channels = load_u16le(body.data() + 2);
      f.rate = load_u32le(body.data() + 4);
      f.bits = load_u16le(body.data() + 14);
      // Tag 0xFFFE is the extensible format, which keeps the real tag in the first two bytes of
      // its sub-format field.
      if (f.tag == 0xFFFE && body.size() >= 26) f.tag = load_u16le(body.data() + 24);
      format = f;
    } else if (tag_is(file, at, "data")) {
      data = body;
    }
    // Chunks are padded to even length: a 5-byte body at 20 puts the next chunk at 26.
    at = body_at + size + (size & 1);
  }
  if (!format) return std::unexpected("The WAV has no fmt chunk.");
  if (!data) return std::unexpected("The WAV has no data chunk.");
  if (format->channels == 0 || format->rate == 0) return std::unexpected("The WAV declares no channels or no rate.");
  // Frames of no bytes would never end; no format has them.
  if (format->bits == 0) return unsupported(format->tag, format->bits);

  WavLayout layout;
  layout.tag = format->tag;
  layout.bits = format->bits;
  // Bits are rounded up to whole bytes, so 12-bit stereo takes 2 * 2 = 4. The checks above keep
  // this from being 0, and the division below drops an incomplete last frame.
  layout.frame_bytes = (std::uint64_t{format->bits} + 7) / 8 * format->channels;
  layout.data = *data;
  layout.format = {format->rate, format->channels, data->size() / layout.frame_bytes};
  return layout;
}

}  // namespace

std::expected<WavFormat, std::string> read_wav_format(ByteSpan file) {
  auto layout = wav_layout(file);
  if (!layout) return std::unexpected(std::move(layout.error()));
  return layout->format;
}

std::expected<WavAudio, std::string> read_wav(ByteSpan file) {
  const auto layout = wav_layout(file);
  if (!layout) return std::unexpected(layout.error());
  const std::uint64_t frame_bytes = layout->frame_bytes;
  const std::uint64_t bytes_per_sample = frame_bytes / layout->format.channels;
  const std::uint64_t frames = layout->format.frames;
  const ByteSpan* data = &layout->data;
  const WavFormat* format = &layout->format;
  WavAudio out;
  out.rate = format->rate;
  out.channels = format->channels;
  // Without frames the rate and channels are returned with empty lists, before the sample format
  // is judged.
  if (frames == 0) return out;

  const std::uint16_t tag = layout->tag;
  const std::uint16_t bits = layout->bits;
  const bool supported = (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (tag == 3 && bits == 32);
  if (!supported) return unsupported(tag, bits);

  const auto sample = [&](const std::uint8_t* p) -> double {
    if (tag == 3) {
      // A float file may hold NaN or infinities; they would poison the mean
      // of every channel. Silence stands for NaN, full scale for infinity.
      const float v = std::bit_cast<float>(load_u32le(p));
      if (std::isnan(v)) return 0.0;
      return std::clamp(static_cast<double>(v), -1.0e6, 1.0e6);
    }
    switch (bits) {
      // 8-bit samples are unsigned with silence at 128, so 0 becomes -1 and 255 becomes 127/128.
      case 8: return (static_cast<int>(p[0]) - 128) * 0.0078125;
      case 16: return static_cast<std::int16_t>(load_u16le(p)) * (1.0 / 32768.0);
      case 24: {
        const std::uint32_t u = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        // Shifting up puts the 24-bit sign into bit 31, and the shift back copies it down:
        // 0xFFFFFF becomes -1.
        const auto s = static_cast<std::int32_t>(u << 8) >> 8;
        return s * (1.0 / 8388608.0);
      }
      default: return static_cast<std::int32_t>(load_u32le(p)) * (1.0 / 2147483648.0);
    }
  };
  out.mono.reserve(frames);
  out.left.reserve(frames);
  out.right.reserve(frames);
  for (std::uint64_t f = 0; f < frames; ++f) {
    const std::uint8_t* frame = data->data() + f * frame_bytes;
    double sum = 0;
    for (std::uint32_t c = 0; c < format->channels; ++c) {
      const double v = sample(frame + c * bytes_per_sample);
      // The sum takes the values before clamping; channels after the second are heard only in the
      // mean.
      sum += v;
      if (c == 0) out.left.push_back(wav_clamp1(v));
      if (c == 1) out.right.push_back(wav_clamp1(v));
    }
    out.mono.push_back(wav_clamp1(sum / format->channels));
  }
  // A mono file plays the same on both sides, so right is never left empty when there are frames.
  if (format->channels == 1) out.right = out.left;
  return out;
}

}  // namespace tw::core::audio
