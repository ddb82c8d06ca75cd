/*
 * Checks the movie encoder from both ends: byte by byte against the expected sector layout, and by
 * feeding its output to the parser and decoders and measuring how close pictures and sound come to
 * the input. The helpers make pictures that depend on the frame number alone, so a test can
 * rebuild a source picture after decoding instead of keeping it. Further tests pin the exact error
 * texts, the raw sector builder, and the frame decoder's refusals on a movie table built by hand.
 */
#include "tw-core/movie/encode.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "tw-core/movie/frame_read.hpp"
#include "tw-core/movie/str.hpp"
#include "tw-core/movie/xa.hpp"

namespace tw::core::movie {
namespace {

// The seed shifts all three colours, so a frame decoded under the wrong number would not match its
// source. Red and green wrap at 256 (at seed 0, red is 255 at x = 85 and 2 at x = 86), which puts
// hard edges among the smooth ramps.
Bytes picture(std::uint16_t w, std::uint16_t h, std::uint32_t seed) {
  Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.data() + (y * w + x) * 4;
      px[0] = static_cast<std::uint8_t>((x * 3 + seed * 17) & 0xFF);
      px[1] = static_cast<std::uint8_t>((y * 2 + seed * 5) & 0xFF);
      px[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(static_cast<double>(x + y + seed) / 9.0));
      px[3] = 255;
    }
  return p;
}

// Width and height are captured by value because the returned source outlives this call.
FramesSource pictures(std::uint16_t w, std::uint16_t h) {
  return [w, h](std::uint32_t begin, std::uint32_t end) -> std::expected<std::vector<Bytes>, std::string> {
    std::vector<Bytes> out;
    for (std::uint32_t f = begin; f < end; ++f) out.push_back(picture(w, h, f));
    return out;
  };
}

StrEncodeSettings settings(std::uint16_t w, std::uint16_t h) {
  StrEncodeSettings s;
  s.width = w;
  s.height = h;
  return s;
}

// Points into b, so b must outlive the pointer.
const std::uint8_t* sector(const Bytes& b, std::size_t i) { return b.data() + i * kStoredSectorBytes; }

TEST(EncodeStrMovie, OneFrameLayout) {
  const auto r = encode_str_movie(settings(64, 48), 1, pictures(64, 48), std::nullopt);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->sectors.size(), 10u * kStoredSectorBytes);
  EXPECT_EQ(r->stats.sectors, 10u);
  EXPECT_EQ(r->stats.audio_sectors, 1u);
  EXPECT_EQ(r->stats.frames, 1u);
  for (std::size_t i = 0; i < 10; ++i) {
    const std::uint8_t* s = sector(r->sectors, i);
    // Ten sectors hold one audio slot, at 7, so the movie ends on video sector 9 and the end bit
    // belongs there alone.
    const std::uint8_t eof = i == 9 ? 0x80 : 0;
    if (i == 7) {
      EXPECT_EQ(s[2], 0x64 | eof);
      EXPECT_EQ(s[3], 0x01);
      // Silence: 18 groups of zero parameters and nibbles.
      for (std::size_t b = 8; b < kStoredSectorBytes; ++b) ASSERT_EQ(s[b], 0) << b;
      continue;
    }
    EXPECT_EQ(s[2], 0x48 | eof) << i;
    EXPECT_EQ(s[6], 0x48 | eof) << i;
    // The chunk header starts after the 8 bytes of doubled subheader.
    const std::uint8_t* u = s + 8;
    // Chunk numbers skip the audio slot: sector 6 carries chunk 6, sector 8 carries chunk 7.
    EXPECT_EQ(load_u16le(u + 4), i < 7 ? i : i - 1);
    EXPECT_EQ(load_u16le(u + 6), 9u);
    EXPECT_EQ(load_u32le(u + 8), 1u) << "frame numbers count from 1";
    EXPECT_EQ(load_u16le(u + 16), 64u);
    EXPECT_EQ(load_u16le(u + 22), 0x3800u);
    EXPECT_EQ(load_u16le(u + 26), 2u);
  }
  // A small frame ends in its first slot: the later slots carry headers and zero data.
  const std::uint32_t size = load_u32le(sector(r->sectors, 0) + 8 + 12);
  // The zero check on sector 3 holds just for a frame that fits the first chunk's 2016 data bytes.
  ASSERT_LT(size, 2016u);
  for (std::size_t b = 8 + 32; b < 8 + 2048; ++b) ASSERT_EQ(sector(r->sectors, 3)[b], 0);
  EXPECT_EQ(r->stats.frame_bytes, size);
  EXPECT_EQ(r->stats.smallest_scale, 1u);
}

TEST(EncodeStrMovie, EveryFrameParsesAndDecodes) {
  // 37 frames: more than one batch on any machine with few cores, frame 3 of
  // each four has 8 slots (budget 16,128 bytes) and the movie ends on a video sector.
  const std::uint16_t w = 208, h = 144;
  std::vector<std::int16_t> pcm;
  // 80,640 values, enough for 20 of the 46 audio sectors. Left and right take turns, so
  // neighbouring points of one sine land in different channels.
  for (std::size_t i = 0; i < 4032 * 20; ++i) pcm.push_back(static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) / 50.0)));
  const auto r = encode_str_movie(settings(w, h), 37, pictures(w, h), std::span<const std::int16_t>(pcm));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->stats.sectors, 370u);
  EXPECT_EQ(r->stats.audio_sectors, 46u);
  // Three frames of 10 sectors come first, so sector 30 opens frame 3. Its ten sectors include
  // audio slots 31 and 39, leaving 8 for video.
  EXPECT_EQ(load_u16le(sector(r->sectors, 30) + 8 + 6), 8u);
  EXPECT_EQ(sector(r->sectors, 369)[2] & 0x80, 0x80);

  const auto stored = std::make_shared<const Bytes>(r->sectors);
  const auto m = parse_str_movie([&](std::uint32_t j) { return expand_str_sector(*stored, j); }, 0, 370);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->frames.size(), 37u);
  EXPECT_EQ(m->info.incomplete_frames, 0u);
  EXPECT_EQ(m->info.speed, 2);
  EXPECT_FALSE(m->info.speed_assumed);
  EXPECT_DOUBLE_EQ(m->info.fps, 15.0);
  EXPECT_EQ(m->audio_sectors.size(), 46u);
  for (std::uint32_t f = 0; f < 37; ++f) {
    const auto d = decode_movie_frame(MovieSource(stored), *m, f);
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(d->stats.version, 2u);
    const Bytes src = picture(w, h, f);
    double se = 0;
    for (std::size_t i = 0; i < src.size(); ++i)
      if (i % 4 != 3) se += (static_cast<double>(src[i]) - d->rgba[i]) * (static_cast<double>(src[i]) - d->rgba[i]);
    // Alpha is left out of the error sum, hence the 0.75 on the byte count. Above 25 dB the mean
    // squared error stays below about 206, or some 14 levels per colour value.
    EXPECT_GT(10 * std::log10(255.0 * 255.0 * static_cast<double>(src.size()) * 0.75 / se), 25.0) << f;
  }
  // Indexes run from 0 to 36, so 37 is the first one out of range.
  EXPECT_EQ(decode_movie_frame(MovieSource(stored), *m, 37).error().text(),
            "frame 37 is past the end of the movie (37 frames)");

  // The sound: PCM runs 20 sectors, the rest is silence; decoding with one
  // history in slot order gives the encoder's input back closely.
  XaChannelHistory history;
  std::vector<std::int16_t> out;
  for (const std::uint32_t s : m->audio_sectors) {
    decode_xa_sound_group(history, std::span<const std::uint8_t>(sector(r->sectors, s) + 8, kXaPayloadBytes), {4, true}, out);
  }
  ASSERT_EQ(out.size(), 46u * 4032u);
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    signal += static_cast<double>(pcm[i]) * pcm[i];
    noise += (static_cast<double>(pcm[i]) - out[i]) * (static_cast<double>(pcm[i]) - out[i]);
  }
  // 30 dB means the noise has less than a thousandth of the signal's power.
  EXPECT_GT(10 * std::log10(signal / noise), 30.0);
  // The sector right after the PCM is not checked, as prediction from earlier samples can still
  // ring there. Exact zeros are required from value 84,672 on.
  for (std::size_t i = pcm.size() + 4032; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(EncodeStrMovie, Failures) {
  EXPECT_EQ(encode_str_movie(settings(16, 16), 0, pictures(16, 16), std::nullopt).error(),
            "A movie needs at least one frame.");
  // A flat 1024 × 512 picture needs 12 bits for each of its 12,288 blocks: more than 18,144 bytes.
  const auto big = encode_str_movie(settings(1024, 512), 1, [](std::uint32_t, std::uint32_t) {
    return std::expected<std::vector<Bytes>, std::string>(std::vector<Bytes>{Bytes(1024 * 512 * 4, 128)});
  }, std::nullopt);
  EXPECT_EQ(big.error(), "Frame 1 doesn't fit its 9 sectors even at the coarsest quantisation.");
  const auto source_fails = encode_str_movie(settings(16, 16), 3, [](std::uint32_t, std::uint32_t) {
    return std::expected<std::vector<Bytes>, std::string>(std::unexpected(std::string("Frame 2: broken PNG")));
  }, std::nullopt);
  // The source's message must come back unchanged, with no prefix.
  EXPECT_EQ(source_fails.error(), "Frame 2: broken PNG");
  // A worker that throws (a picture too short for the frame) becomes an error here.
  const auto thrown = encode_str_movie(settings(16, 16), 2, [](std::uint32_t b, std::uint32_t e) {
    std::vector<Bytes> v(e - b, Bytes(16 * 16 * 4, 0));
    // Just the last picture is cut, to 10 of its 1024 bytes, so the message must name frame 2,
    // counted from 1.
    v.back().resize(10);
    return std::expected<std::vector<Bytes>, std::string>(std::move(v));
  }, std::nullopt);
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), "A frame encoder failed: the picture of frame 2 is too short");
}

TEST(BuildRawSector, SubheaderTwiceAndPayload) {
  const std::array<std::uint8_t, 4> sub{1, 2, 3, 4};
  // 3000 bytes are more than the 2328 that fit, so the sector must be full to its last byte and no
  // longer. The 4-byte payload below ends at offset 11, and zeros follow.
  const Bytes payload(3000, 0xAB);
  const Bytes s = build_raw_sector(sub, payload);
  ASSERT_EQ(s.size(), 2336u);
  EXPECT_EQ(Bytes(s.begin(), s.begin() + 8), (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(s[8], 0xAB);
  EXPECT_EQ(s[2335], 0xAB);
  EXPECT_EQ(build_raw_sector(sub, Bytes(4, 1))[12], 0);
}

// The sector store is empty, so the first four refusals must come from the movie table alone,
// before a sector is read.
TEST(DecodeMovieFrame, RefusesOversizedAndMissing) {
  StrMovie m;
  StrFrame f;
  f.frame_number = 1;
  f.chunk_count = 2;
  // -1 stands for a chunk that was not found. The two oversized frames have both chunks listed, so
  // that their size is what gets refused.
  f.chunk_sectors = {0, -1};
  f.width = 16;
  f.height = 16;
  m.frames.push_back(f);
  StrFrame big = f;
  big.frame_number = 2;
  big.width = 1025;
  big.chunk_sectors = {0, 1};
  m.frames.push_back(big);
  StrFrame tall = big;
  tall.frame_number = 3;
  tall.width = 1024;
  tall.height = 513;
  m.frames.push_back(tall);
  const Bytes none;
  EXPECT_EQ(decode_staged_movie_frame(none, m, 0).error().text(), "frame 1 is missing chunk 1");
  const auto e = decode_staged_movie_frame(none, m, 1).error();
  EXPECT_EQ(e.kind(), MovieErrorKind::BadFrame);
  EXPECT_EQ(e.text(), "frame 2 does not decode: the frame is 1025 × 16 pixels, larger than the 1024 × 512 the player shows");
  EXPECT_EQ(decode_staged_movie_frame(none, m, 2).error().kind(), MovieErrorKind::BadFrame);
  EXPECT_EQ(decode_staged_movie_frame(none, m, 3).error().kind(), MovieErrorKind::FrameRange);
  // A chunk past the end of the stored copy passes its read error up.
  m.frames[0].chunk_sectors = {0, 1};
  EXPECT_EQ(decode_staged_movie_frame(Bytes(2336, 0), m, 0).error().text(),
            "sector 1 is past the end of the image (1 sectors)");
}

}  // namespace
}  // namespace tw::core::movie
