/*
 * Builds TWMS stream files from decoded audio, reads them back for preview and information, and
 * finds room for their ring behind a music bank's samples. Building resamples, encodes to ADPCM,
 * decodes again to measure the error, and puts a one-sector head before the audio. On the bank
 * side, the given cues are removed first, and a StreamRing is derived from the sizes left; that
 * ring is an input to building and restamping. read_head and write_head must keep the same byte
 * layout.
 */
#include "tw-core/audio/stream.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/resample.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::audio {
namespace {

constexpr std::size_t kSector = 2048;
constexpr std::size_t kHeadFields = 28;
constexpr std::size_t kMetaAt = 64;
constexpr std::size_t kMetaMax = 1984;
// This is 24 ring frames of 2048 bytes, the same minimum that head_holds_together sets for
// ring_frames; change them together.
constexpr std::uint32_t kRingNeed = 49152;

// A 16-byte ADPCM block holds 28 samples, so 128 blocks give 3584 for one channel, while two
// channels get 64 blocks, or 1792 samples, each.
std::size_t frames_per_sector(std::uint32_t channels) { return channels == 2 ? 1792 : 3584; }

// round(x) saturated into [lo, hi].
std::uint64_t round_count(double x, std::uint64_t hi = std::numeric_limits<std::uint64_t>::max()) {
  // NaN fails `r > 0` and becomes 0 like negative values. The test against hi precedes the cast
  // because converting an out-of-range double is undefined.
  const double r = std::round(x);
  if (!(r > 0)) return 0;
  if (r >= static_cast<double>(hi)) return hi;
  return static_cast<std::uint64_t>(r);
}

bool is_stream(ByteSpan b) {
  // The size test also covers read_head, which reads up to byte 27. The other fields aren't
  // checked here, so callers can meet any value in them.
  return b.size() >= kHeadFields && std::memcmp(b.data(), "TWMS", 4) == 0 && b[4] == 1;
}

Head read_head(ByteSpan b) {
  Head h;
  h.channels = b[5];
  h.flags = b[6];
  h.bounce = b[7];
  h.pitch = load_u16le(b.data() + 8);
  h.volume = load_u16le(b.data() + 10);
  h.sectors = load_u32le(b.data() + 12);
  h.loop_sector = load_u32le(b.data() + 16);
  h.ring_offset = load_u32le(b.data() + 20);
  h.ring_frames = load_u16le(b.data() + 24);
  h.seg_vbl = load_u16le(b.data() + 26);
  return h;
}

void write_head(std::uint8_t* p, const Head& h) {
  std::memcpy(p, "TWMS", 4);
  p[4] = 1;
  p[5] = h.channels;
  p[6] = h.flags;
  p[7] = h.bounce;
  store_u16le(p + 8, h.pitch);
  store_u16le(p + 10, h.volume);
  store_u32le(p + 12, h.sectors);
  store_u32le(p + 16, h.loop_sector);
  store_u32le(p + 20, h.ring_offset);
  store_u16le(p + 24, h.ring_frames);
  store_u16le(p + 26, h.seg_vbl);
}

}  // namespace

std::string head_text(const Head& h) {
  return fmt::format(
      "Head {{ channels: {}, flags: {}, bounce: {}, pitch: {}, volume: {}, sectors: {}, loop_sector: {}, "
      "ring_offset: {}, ring_frames: {}, seg_vbl: {} }}",
      h.channels, h.flags, h.bounce, h.pitch, h.volume, h.sectors, h.loop_sector, h.ring_offset, h.ring_frames,
      h.seg_vbl);
}

// The loop sector must exist, which also rules out zero sectors, and the ring must end inside the
// region. The 64-bit sum can't wrap for a large ring_offset: 65536 + 24 * 2048 = 114688 just fits.
bool head_holds_together(const Head& h) {
  return (h.channels == 1 || h.channels == 2) && h.bounce >= 1 && h.bounce <= 5 && h.pitch >= 1 &&
         h.pitch <= 16383 && h.volume <= 16383 && h.ring_frames >= 24 && h.ring_offset % 64 == 0 &&
         h.loop_sector < h.sectors &&
         std::uint64_t{h.ring_offset} + std::uint64_t{h.ring_frames} * kSector <= kStreamRegionBytes && h.seg_vbl != 0;
}

std::expected<StreamSong, std::string> build_stream_song(const DecodedAudio& audio, const StreamOptions& options,
                                                        const StreamRing& ring, const std::optional<std::string>& title) {
  if (audio.left.empty()) return std::unexpected("The file has no audio in it.");
  const std::uint32_t channels = options.stereo ? 2 : 1;
  const std::size_t F = frames_per_sector(channels);
  const double r = std::clamp<double>(options.rate, 8000, 44100);
  // A pitch of 4096 means 44100 Hz, so 22050 Hz gives 2048. R is worked back from the rounded
  // pitch, which is all the head stores: 8000 Hz becomes 743, or about 7999.6 Hz. Later lengths
  // and times rest on R, not on options.rate.
  const auto pitch = static_cast<std::uint16_t>(std::clamp<std::uint64_t>(round_count(r * 4096 / 44100.0), 1, 16383));
  const double R = pitch * 44100.0 / 4096.0;
  const double S = audio.rate;
  const std::size_t n = audio.left.size();

  std::vector<std::vector<float>> chans;
  if (options.stereo) {
    chans.push_back(audio.left);
    chans.push_back(audio.right);
  } else {
    const std::size_t m = std::min(audio.left.size(), audio.right.size());
    std::vector<float> mono(m);
    for (std::size_t i = 0; i < m; ++i) mono[i] = (audio.left[i] + audio.right[i]) * 0.5f;
    chans.push_back(std::move(mono));
  }
  double peak = 0;
  for (const auto& c : chans) {
    for (const float v : c) peak = std::max(peak, static_cast<double>(std::abs(v)));
  }
  // One gain from the peak of all channels keeps their balance. A peak of 0.5 is raised by 1.782
  // to 0.891; the factor stops at 8, and a peak of 0.0001 or less is left alone.
  const double gain = options.normalize && peak > 0.0001 ? std::min(0.891 / peak, 8.0) : 1.0;
  for (auto& c : chans) {
    for (float& v : c) v = static_cast<float>(v * gain);
  }

  const bool looped = options.looping.kind != StreamLoopKind::Off;
  std::size_t w = n;
  double ratio = R / S;
  std::uint64_t v = 0;
  // The head stores the loop point as a sector, so the loop must fill whole sectors: ratio is bent
  // until the n - w looped source frames come out as v * F. With 28665 frames, R equal to S and F
  // = 1792, 15.996 rounds to 16 sectors and ratio becomes 28672 / 28665. Capping w at n - 1 keeps
  // the divisor above zero.
  if (looped) {
    w = options.looping.kind == StreamLoopKind::Whole
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(n - 1, round_count(std::max(options.looping.at, 0.0) * S)));
    v = std::max<std::uint64_t>(round_count(R * static_cast<double>(n - w) / S / static_cast<double>(F)), 1);
    ratio = static_cast<double>(v * F) / static_cast<double>(n - w);
  }
  const std::uint64_t start = round_count(static_cast<double>(w) * ratio);
  std::uint64_t pad = 0;
  std::uint64_t total = 0;
  if (looped) {
    // Silence goes in front of the song until the loop starts on a sector boundary: a start of
    // 2000 with F = 1792 gets 1584 frames of it, and loop_sector becomes 2.
    pad = (F - start % F) % F;
    total = start + v * F + pad;
  } else {
    // Without a loop the silence goes at the end: w is n, so start is the full output length,
    // rounded up to whole sectors and to at least one.
    total = std::max<std::uint64_t>((start + F - 1) / F * F, F);
  }
  const std::uint64_t sectors = total / F;
  const std::uint64_t loop_sector = looped ? (start + pad) / F : 0;
  if (sectors > std::numeric_limits<std::uint32_t>::max()) return std::unexpected("The file is too long to stream.");

  StreamReport rep;
  std::vector<std::vector<std::int16_t>> prepared;
  const std::uint64_t limit = start + (looped ? v * F : 0);
  for (const auto& c : chans) {
    std::vector<float> src = c;
    if (looped) {
      // Up to 64 frames from the loop's start follow the last frame, so the resampler sees what
      // plays next there instead of an abrupt end; limit later cuts off the output they add.
      const std::size_t extra = std::min<std::size_t>(64, n - w);
      for (std::size_t k = 0; k < extra && w + k < c.size(); ++k) src.push_back(c[w + k]);
    }
    const auto res = resample_sinc(src, ratio);
    std::vector<std::int16_t> buf(total, 0);
    for (std::uint64_t j = 0; j < limit && j < res.size() && pad + j < total; ++j) {
      const double x = res[j];
      if (std::abs(x) > 1.0) rep.clipped = true;
      buf[pad + j] = static_cast<std::int16_t>(std::clamp(std::round(x * 32767), -32768.0, 32767.0));
    }
    prepared.push_back(std::move(buf));
  }

  const std::size_t part = kSector / channels;
  const std::size_t blocks = part / kAdpcmBlockBytes;
  Bytes data(sectors * kSector, 0);
  double signal = 0;
  double noise = 0;
  for (std::size_t c = 0; c < channels; ++c) {
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
    const auto& x = prepared[c];
    for (std::uint64_t i = 0; i < sectors; ++i) {
      std::uint8_t* dst = data.data() + i * kSector + c * part;
      for (std::size_t j = 0; j < blocks; ++j) {
        const auto b = encode_spu_adpcm_block(std::span(x).subspan(i * F + 28 * j, 28), s1, s2, j == 0);
        std::memcpy(dst + 16 * j, b.block.data(), kAdpcmBlockBytes);
        s1 = b.s1;
        s2 = b.s2;
      }
      // The sector is decoded alone, as decode_stream_song does it, so the measured error includes
      // any mismatch where a sector starts without earlier history.
      const auto y = decode_spu_adpcm(ByteSpan(dst, part));
      for (std::size_t k = 0; k < F && k < y.pcm.size(); ++k) {
        const double xv = x[i * F + k];
        const double d = xv - y.pcm[k];
        signal += xv * xv;
        noise += d * d;
      }
    }
  }

  Head h;
  h.channels = static_cast<std::uint8_t>(channels);
  h.flags = looped ? 1 : 0;
  h.bounce = ring.bounce;
  h.ring_offset = ring.ring_offset;
  h.ring_frames = ring.ring_frames;
  h.pitch = pitch;
  h.volume = static_cast<std::uint16_t>(round_count(std::clamp(static_cast<double>(options.volume), 0.0, 1.0) * 16383));
  h.sectors = static_cast<std::uint32_t>(sectors);
  h.loop_sector = static_cast<std::uint32_t>(loop_sector);
  // The time eight sectors last, in 1/256ths of a video field: 8 * 1792 / 22050 s is about 38.89
  // fields, stored as 9956. The lower bound of 1 avoids a zero, which the head check refuses.
  h.seg_vbl = static_cast<std::uint16_t>(
      std::clamp<std::uint64_t>(round_count(static_cast<double>(F) * 8 / R * kVideoFieldsPerSecond * 256), 1, 65535));
  if (!head_holds_together(h)) {
    return std::unexpected(fmt::format("The stream header doesn't hold together: {}", head_text(h)));
  }

  Bytes file(kSector, 0);
  write_head(file.data(), h);
  json::Writer meta;
  meta.begin_object();
  meta.key("sourceRate");
  meta.unsigned_int(audio.rate);
  meta.key("sourceSeconds");
  const double source_seconds = static_cast<double>(n) / S;
  if (std::isfinite(source_seconds)) {
    meta.f64(source_seconds);
  } else {
    meta.null();
  }
  meta.key("title");
  if (title) {
    meta.string(*title);
  } else {
    meta.null();
  }
  meta.end_object();
  const std::string& text = meta.text();
  // Text over 1984 bytes is cut, not refused. That leaves incomplete JSON, for which
  // read_stream_info gives no title; the audio is unaffected.
  std::memcpy(file.data() + kMetaAt, text.data(), std::min(text.size(), kMetaMax));
  file.insert(file.end(), data.begin(), data.end());

  rep.head = h;
  rep.seconds = static_cast<double>(sectors * F) / R;
  rep.source_seconds = source_seconds;
  rep.source_rate = audio.rate;
  rep.source_channels = audio.channels;
  rep.rate = R;
  if (looped) rep.loop_seconds = static_cast<double>(loop_sector * F) / R;
  // The percentage by which fitting the loop to whole sectors lengthened the song; negative when
  // it got shorter, and 0 without a loop.
  rep.tempo_change = (ratio / (R / S) - 1) * 100;
  rep.bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(file.size(), std::numeric_limits<std::uint32_t>::max()));
  rep.snr_db = noise == 0 ? 99.0 : 10 * std::log10(std::max(signal, 1.0) / noise);
  rep.gain_db = 20 * std::log10(gain);
  rep.ahead_seconds = (static_cast<double>(ring.ring_frames) - 16) * static_cast<double>(F) / R;
  rep.title = title;
  return StreamSong{std::move(file), std::move(rep)};
}

// Moves a stream to another ring without encoding it again: only the 28 bytes of head fields are
// rewritten, so metadata and audio stay as they were.
std::optional<Bytes> restamp_stream_header(ByteSpan stream, const StreamRing& ring) {
  if (!is_stream(stream)) return std::nullopt;
  Head h = read_head(stream);
  h.ring_offset = ring.ring_offset;
  h.ring_frames = ring.ring_frames;
  h.bounce = ring.bounce;
  if (!head_holds_together(h)) return std::nullopt;
  Bytes out(stream.begin(), stream.end());
  write_head(out.data(), h);
  return out;
}

std::expected<StreamRing, std::string> stream_bank_budget(std::uint32_t sample_bytes, std::uint64_t sequence_bytes) {
  // Rounded up to the 64-byte step the head check demands, and at least 64 even for an empty bank.
  // 65537 bytes become 65600, which leaves 49088, just under the 49152 needed. Widening to 64 bits
  // keeps the rounding from wrapping.
  const std::uint64_t offset = std::max<std::uint64_t>((std::uint64_t{sample_bytes} + 63) / 64 * 64, 64);
  const std::uint64_t room = offset < kStreamRegionBytes ? kStreamRegionBytes - offset : 0;
  if (room < kRingNeed) {
    return std::unexpected(fmt::format(
        "The bank's other cues keep {} KB of samples, which leaves {} KB of its 112 KB for the stream; it needs {} "
        "KB. Stream more of its songs, or replace samples with shorter ones.",
        sample_bytes / 1024, room / 1024, kRingNeed / 1024));
  }
  // Counts the whole 2 KB pieces left beside the sequences: 8192 bytes leave one, 8193 none. The
  // comparison guards the unsigned subtraction, which would wrap for longer sequences.
  const std::uint64_t bounce = sequence_bytes <= kStreamSequenceSpace ? (kStreamSequenceSpace - sequence_bytes) / 2048 : 0;
  if (bounce == 0) {
    return std::unexpected(fmt::format(
        "The bank's sequences take {} of the {} bytes the game keeps for them; the stream needs the last 2 KB to read "
        "through. Stream more of its songs.",
        sequence_bytes, kStreamSequenceSpace));
  }
  return StreamRing{static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(room / kSector),
                    static_cast<std::uint8_t>(bounce)};
}

std::expected<RebuiltMusicBank, std::string> rebuild_music_bank(ByteSpan music, std::span<const std::uint64_t> cues) {
  if (music.size() < 8) return std::unexpected("The music file is too short to be a bank.");
  const std::uint32_t first = load_u32le(music.data());
  const std::uint32_t second = load_u32le(music.data() + 4);
  if (first != 8 || second <= 8 || !fits(music.size(), second, kVoiceBankHeaderSize)) {
    return std::unexpected("The music file isn't a TSQ + TVB pair.");
  }
  Bytes tsq(music.begin() + 8, music.begin() + second);
  for (const std::uint64_t cue : cues) {
    auto next = remove_tsq_cue(tsq, cue);
    if (!next) return std::unexpected(fmt::format("Cue {} can't be taken out of the sequence bank.", cue));
    tsq = std::move(*next);
  }
  std::array<bool, kVoiceBankSlots> keep{};
  // Samples are looked up after the cues are gone, so those used solely by removed cues are
  // dropped, as are samples that no cue played to begin with.
  for (const std::uint8_t s : tsq_samples_of_cues(tsq, kTsqFirstCue, kTsqLastCue + 1)) {
    if (s < kVoiceBankSlots) keep[s] = true;
  }
  const ByteSpan tvb = music.subspan(second);
  const auto h = parse_voice_bank_header(tvb);
  // The slice below needs data_size bytes after the header, so a header that promises more than is
  // there must be refused first.
  if (!h || h->available < h->data_size) return std::unexpected("The music file's voice bank doesn't parse.");
  const auto packed = repack_voice_bank(tvb.first(kVoiceBankHeaderSize + h->data_size), keep);
  if (!packed) return std::unexpected("The voice bank couldn't be packed.");
  RebuiltMusicBank out;
  out.file.resize(8);
  store_u32le(out.file.data(), 8);
  store_u32le(out.file.data() + 4, static_cast<std::uint32_t>(8 + tsq.size()));
  out.file.insert(out.file.end(), tsq.begin(), tsq.end());
  out.file.insert(out.file.end(), packed->begin(), packed->end());
  out.file.resize((out.file.size() + kSector - 1) / kSector * kSector, 0);
  // Read from the packed bank's header, because h still holds the size from before samples were
  // dropped.
  out.data_size = load_u32le(packed->data() + 1020);
  out.sequence_bytes = tsq.size();
  return out;
}

std::expected<MusicBankRing, std::string> stream_ring_for_bank(ByteSpan music, std::span<const std::uint64_t> cues) {
  auto rebuilt = rebuild_music_bank(music, cues);
  if (!rebuilt) return std::unexpected(rebuilt.error());
  const auto ring = stream_bank_budget(rebuilt->data_size, rebuilt->sequence_bytes);
  if (!ring) return std::unexpected(ring.error());
  return MusicBankRing{std::move(rebuilt->file), *ring};
}

std::optional<StreamPreview> decode_stream_song(ByteSpan stream, double extra_seconds) {
  if (!is_stream(stream)) return std::nullopt;
  StreamPreview out;
  out.head = read_head(stream);
  const std::uint32_t channels = out.head.channels;
  if (channels == 0) return std::nullopt;
  const std::size_t F = frames_per_sector(channels);
  const std::size_t part = kSector / channels;
  out.channels.resize(channels);
  // Sector by sector, as far as the bytes go: nothing is sized from the head.
  for (std::uint64_t s = 0; s < out.head.sectors; ++s) {
    // Sector 0 is the head, so audio sector s starts at 2048 * (s + 1). One incomplete sector
    // discards the whole preview.
    if (!fits(stream.size(), kSector * (s + 1), kSector)) return std::nullopt;
    for (std::size_t c = 0; c < channels; ++c) {
      const auto d = decode_spu_adpcm(stream.subspan(kSector * (s + 1) + c * part, part));
      out.channels[c].insert(out.channels[c].end(), d.pcm.begin(), d.pcm.end());
    }
  }
  if (out.head.flags & 1) {
    const std::uint64_t from = std::uint64_t{out.head.loop_sector} * F;
    const double want = std::floor(extra_seconds * out.head.pitch * 44100.0 / 4096.0);
    for (auto& c : out.channels) {
      if (from > c.size()) continue;
      // Half a second at 22050 Hz asks for 11025 frames. Negative or NaN requests count as none,
      // the 1e15 cap keeps the cast in range, and the extra is at most one pass of the loop.
      const std::uint64_t count = std::min<std::uint64_t>(want > 0 ? static_cast<std::uint64_t>(std::min(want, 1e15)) : 0,
                                                          c.size() - from);
      c.insert(c.end(), c.begin() + static_cast<std::ptrdiff_t>(from),
               c.begin() + static_cast<std::ptrdiff_t>(from + count));
    }
  }
  return out;
}

std::optional<Bytes> stream_preview_wav(ByteSpan stream, double extra_seconds) {
  const auto p = decode_stream_song(stream, extra_seconds);
  if (!p) return std::nullopt;
  const std::uint32_t channels = p->head.channels;
  const std::size_t frames = p->channels[0].size();
  const auto rate = static_cast<std::uint32_t>(round_count(p->head.pitch * 44100.0 / 4096.0));
  const std::uint64_t data = std::uint64_t{channels} * 2 * frames;
  if (data > 0xFFFFFFFFull - 36) return std::nullopt;
  Bytes out(44, 0);
  std::memcpy(out.data(), "RIFF", 4);
  store_u32le(out.data() + 4, static_cast<std::uint32_t>(36 + data));
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  store_u32le(out.data() + 16, 16);
  store_u16le(out.data() + 20, 1);
  store_u16le(out.data() + 22, static_cast<std::uint16_t>(channels));
  store_u32le(out.data() + 24, rate);
  store_u32le(out.data() + 28, channels * rate * 2);
  store_u16le(out.data() + 32, static_cast<std::uint16_t>(channels * 2));
  store_u16le(out.data() + 34, 16);
  std::memcpy(out.data() + 36, "data", 4);
  store_u32le(out.data() + 40, static_cast<std::uint32_t>(data));
  out.resize(44 + data);
  std::uint8_t* dst = out.data() + 44;
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) {
      const std::int16_t s = f < p->channels[c].size() ? p->channels[c][f] : 0;
      store_u16le(dst, static_cast<std::uint16_t>(s));
      dst += 2;
    }
  }
  return out;
}

std::optional<StreamInfo> read_stream_info(ByteSpan stream) {
  // A full sector is required here, more than is_stream asks for, because the metadata slice runs
  // to byte 2047.
  if (stream.size() < kSector || !is_stream(stream)) return std::nullopt;
  StreamInfo info;
  info.head = read_head(stream);
  const ByteSpan meta = stream.subspan(kMetaAt, kMetaMax);
  const auto end = std::find(meta.begin(), meta.end(), std::uint8_t{0});
  const std::string_view text(reinterpret_cast<const char*>(meta.data()), static_cast<std::size_t>(end - meta.begin()));
  if (const auto v = json::parse(text)) {
    if (const auto* t = v->find("title"); t && t->as_string()) info.title = *t->as_string();
  }
  return info;
}

}  // namespace tw::core::audio
