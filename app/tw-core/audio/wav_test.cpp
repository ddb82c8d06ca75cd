/*
 * Builds small WAV files in memory and checks what read_wav and read_wav_format make of them. A
 * body from fmt_body or s16 is wrapped by riff_chunk, riff joins the chunks behind the RIFF/WAVE
 * header, and the bytes go straight to the reader. Refusals are compared as whole sentences, so
 * rewording a message in the reader breaks these tests.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "tw-core/audio/wav.hpp"

namespace tw::core::audio {
namespace {

// A given `declared` replaces the true size in the header and leaves the pad byte out, so the
// header can promise more than the body holds. Bytes placed after such a chunk fall inside its
// declared size.
Bytes riff_chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declared = std::nullopt) {
  Bytes out(id.begin(), id.end());
  // Grows the four id bytes to the eight-byte chunk header. The id must be four characters,
  // because the size is stored at offset 4.
  out.resize(8);
  store_u32le(out.data() + 4, declared.value_or(static_cast<std::uint32_t>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  // The pad byte is not counted in the size: a 3-byte body takes 8 + 3 + 1 = 12 bytes and still
  // declares 3.
  if (body.size() % 2 && !declared) out.push_back(0);
  return out;
}

// Byte rate and block align (offsets 8 to 13) stay zero, so the tests that expect samples need a
// reader that works out the frame size from channels and bits. `sub` gives the 40-byte extensible
// form, with the real format tag at offset 24, where the sub-format GUID starts.
Bytes fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
               std::optional<std::uint16_t> sub = std::nullopt) {
  Bytes b(sub ? 40 : 16, 0);
  store_u16le(b.data(), tag);
  store_u16le(b.data() + 2, channels);
  store_u32le(b.data() + 4, rate);
  store_u16le(b.data() + 14, bits);
  if (sub) store_u16le(b.data() + 24, *sub);
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  // Written last because it needs the final length. The size leaves out the id and the size field
  // itself, so a file without chunks says 4.
  store_u32le(out.data() + 4, static_cast<std::uint32_t>(out.size() - 8));
  return out;
}

// Stores the low byte first and keeps the low 16 bits of each value: -16384 is 0xC000 and becomes
// 00 C0.
Bytes s16(std::initializer_list<int> v) {
  Bytes out;
  for (const int x : v) {
    out.push_back(static_cast<std::uint8_t>(x));
    out.push_back(static_cast<std::uint8_t>(x >> 8));
  }
  return out;
}

TEST(ReadWav, Messages) {
  struct Case {
    Bytes file;
    std::string message;
  };
  // A 14-byte fmt chunk counts as no fmt chunk at all. For the extensible tag 0xFFFE the message
  // names the sub-format, 1, and not the tag.
  const std::vector<Case> cases = {
      {Bytes{'R', 'I', 'F', 'F'}, "Not a WAV file (no RIFF/WAVE header)."},
      {Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "Not a WAV file (no RIFF/WAVE header)."},
      {riff({}), "The WAV has no fmt chunk."},
      {riff({riff_chunk("data", s16({1, 2}))}), "The WAV has no fmt chunk."},
      {riff({riff_chunk("fmt ", Bytes(14, 0)), riff_chunk("data", s16({1}))}), "The WAV has no fmt chunk."},
      {riff({riff_chunk("fmt ", fmt_body(1, 1, 8000, 16))}), "The WAV has no data chunk."},
      {riff({riff_chunk("fmt ", fmt_body(1, 0, 8000, 16)), riff_chunk("data", s16({1}))}),
       "The WAV declares no channels or no rate."},
      {riff({riff_chunk("fmt ", fmt_body(1, 1, 0, 16)), riff_chunk("data", s16({1}))}), "The WAV declares no channels or no rate."},
      {riff({riff_chunk("fmt ", fmt_body(1, 1, 8000, 12)), riff_chunk("data", s16({1}))}),
       "WAV format 1 at 12 bits isn't supported; save it as 16-bit PCM."},
      {riff({riff_chunk("fmt ", fmt_body(3, 1, 8000, 64)), riff_chunk("data", Bytes(8, 0))}),
       "WAV format 3 at 64 bits isn't supported; save it as 16-bit PCM."},
      {riff({riff_chunk("fmt ", fmt_body(0xFFFE, 1, 8000, 20, 1)), riff_chunk("data", Bytes(3, 0))}),
       "WAV format 1 at 20 bits isn't supported; save it as 16-bit PCM."},
      {riff({riff_chunk("fmt ", fmt_body(2, 1, 8000, 4)), riff_chunk("data", Bytes(4, 0))}),
       "WAV format 2 at 4 bits isn't supported; save it as 16-bit PCM."},
      // Frames of no bytes: refused whatever the data.
      {riff({riff_chunk("fmt ", fmt_body(1, 2, 8000, 0)), riff_chunk("data", Bytes(4, 0))}),
       "WAV format 1 at 0 bits isn't supported; save it as 16-bit PCM."},
      {riff({riff_chunk("fmt ", fmt_body(1, 2, 8000, 0)), riff_chunk("data", {})}),
       "WAV format 1 at 0 bits isn't supported; save it as 16-bit PCM."},
  };
  for (const auto& c : cases) {
    const auto r = read_wav(c.file);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
  // Too short for a frame: empty, whatever the format.
  const auto empty = read_wav(riff({riff_chunk("fmt ", fmt_body(7, 2, 8000, 16)), riff_chunk("data", Bytes(3, 0))}));
  // Two channels of 16 bits make a 4-byte frame, so 3 bytes hold none and the unsupported tag 7
  // goes unreported. The 0-bit rows above differ: there the frame size itself is zero, and that is
  // refused even with empty data.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->left.empty());
}

// The header alone: the declared rate and channels and the whole frames of
// the data chunk, with read_wav's sentences for a header it refuses.
TEST(ReadWav, FormatFromTheHeaderAlone) {
  // The rate is the largest 32-bit value and must come back unchanged. Five samples are 10 bytes,
  // which is two 4-byte frames and 2 bytes over.
  const auto stereo = read_wav_format(riff({riff_chunk("fmt ", fmt_body(1, 2, 4294967295u, 16)),
                                            riff_chunk("data", s16({1, 2, 3, 4, 5}))}));
  ASSERT_TRUE(stereo) << stereo.error();
  EXPECT_EQ(stereo->rate, 4294967295u);
  EXPECT_EQ(stereo->channels, 2);
  EXPECT_EQ(stereo->frames, 2u) << "the partial frame is not counted";
  // A data chunk declared past the file counts the frames the file holds.
  const auto cut = read_wav_format(riff({riff_chunk("fmt ", fmt_body(1, 1, 8000, 16)),
                                         riff_chunk("data", s16({1, 2, 3}), 0x7FFFFFFF)}));
  ASSERT_TRUE(cut) << cut.error();
  // Six bytes are present at 2 bytes a frame, whatever the header declares.
  EXPECT_EQ(cut->frames, 3u);
  EXPECT_EQ(read_wav_format(riff({riff_chunk("fmt ", fmt_body(1, 1, 0, 16)), riff_chunk("data", s16({1}))})).error(),
            "The WAV declares no channels or no rate.");
  EXPECT_EQ(read_wav_format(riff({})).error(), "The WAV has no fmt chunk.");
}

TEST(ReadWav, SampleFormats) {
  struct Case {
    Bytes fmt;
    Bytes data;
    float left;
  };
  const float f = 0.25f;
  Bytes fbytes(4);
  store_u32le(fbytes.data(), std::bit_cast<std::uint32_t>(f));
  // Integers are scaled by half their range: 8-bit is unsigned around 128, so 0 gives (0 - 128) /
  // 128 = -1; 24-bit 0xC00000 is -4194304 / 8388608 = -0.5. The 8-bit and 24-bit bodies have odd
  // lengths, so their pad byte must not be read as sample data.
  const std::vector<Case> cases = {
      {fmt_body(1, 1, 8000, 8), {0}, -1.0f},
      {fmt_body(1, 1, 8000, 8), {128}, 0.0f},
      {fmt_body(1, 1, 8000, 16), s16({-16384}), -0.5f},
      {fmt_body(1, 1, 8000, 24), {0x00, 0x00, 0xC0}, -0.5f},
      {fmt_body(1, 1, 8000, 32), {0x00, 0x00, 0x00, 0x40}, 0.5f},
      {fmt_body(3, 1, 8000, 32), fbytes, 0.25f},
      {fmt_body(0xFFFE, 1, 8000, 32, 3), fbytes, 0.25f},
  };
  for (const auto& c : cases) {
    const auto r = read_wav(riff({riff_chunk("fmt ", c.fmt), riff_chunk("data", c.data)}));
    ASSERT_TRUE(r) << r.error();
    // Stops the test here if the count is wrong, since the next line indexes the first sample.
    ASSERT_EQ(r->left.size(), 1u);
    EXPECT_FLOAT_EQ(r->left[0], c.left);
    EXPECT_EQ(r->right, r->left);
    EXPECT_EQ(r->mono, r->left);
  }
}

TEST(ReadWav, StereoExtremesAndMono) {
  const auto r = read_wav(riff({riff_chunk("fmt ", fmt_body(1, 2, 22050, 16)), riff_chunk("data", s16({32767, -32768}))}));
  ASSERT_TRUE(r);
  // 32767 / 32768 falls just short of 1, while -32768 reaches -1 exactly. The mean is (32767 -
  // 32768) / 2 / 32768, about -0.000015.
  EXPECT_NEAR(r->left[0], 0.99997, 1e-5);
  EXPECT_EQ(r->right[0], -1.0f);
  EXPECT_NEAR(r->mono[0], -0.000015, 1e-6);
  EXPECT_EQ(r->rate, 22050u);
  EXPECT_EQ(r->channels, 2);
  // Channels past the second count only towards the mean; it is clamped.
  Bytes f32(12);
  for (int i = 0; i < 3; ++i) store_u32le(f32.data() + 4 * i, std::bit_cast<std::uint32_t>(i == 2 ? 4.0f : 0.5f));
  const auto three = read_wav(riff({riff_chunk("fmt ", fmt_body(3, 3, 8000, 32)), riff_chunk("data", f32)}));
  ASSERT_TRUE(three);
  // The mean is (0.5 + 0.5 + 4) / 3, about 1.67, clamped to 1. Clamping each channel before mixing
  // would give 0.67, so this pins the order: mix first, clamp after.
  EXPECT_EQ(three->mono[0], 1.0f);
  EXPECT_EQ(three->left[0], 0.5f);
}

TEST(ReadWav, FloatNanAndInfinityStayInRange) {
  // NaN reads as silence; opposite infinities in one frame must not make the
  // mono mix NaN.
  const float nan = std::bit_cast<float>(0x7FC00001u);
  const float inf = std::bit_cast<float>(0x7F800000u);
  Bytes f32(16);
  // Two stereo frames: NaN with 0.5, then the two infinities together.
  const float v[4] = {nan, 0.5f, inf, -inf};
  for (int i = 0; i < 4; ++i) store_u32le(f32.data() + 4 * i, std::bit_cast<std::uint32_t>(v[i]));
  const auto r = read_wav(riff({riff_chunk("fmt ", fmt_body(3, 2, 8000, 32)), riff_chunk("data", f32)}));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->mono.size(), 2u);
  EXPECT_EQ(r->left[0], 0.0f);
  // (0 + 0.5) / 2: the NaN has to become 0 before the mix, or it would spread to the mean.
  EXPECT_EQ(r->mono[0], 0.25f);
  EXPECT_EQ(r->left[1], 1.0f);
  EXPECT_EQ(r->right[1], -1.0f);
  EXPECT_EQ(r->mono[1], 0.0f);
}

TEST(ReadWav, ChunkWalk) {
  // data before fmt; an odd chunk's pad byte; a second data replaces the first.
  const auto r = read_wav(riff({riff_chunk("data", s16({100})), riff_chunk("LIST", Bytes(3, 'x')), riff_chunk("fmt ", fmt_body(1, 1, 8000, 16)),
                                riff_chunk("data", s16({16384, 8192}))}));
  ASSERT_TRUE(r) << r.error();
  // The last data chunk has two samples and the first only one, so the count shows which was used.
  // Missing the pad byte after LIST would put the walk one byte off and lose the fmt chunk.
  ASSERT_EQ(r->left.size(), 2u);
  EXPECT_EQ(r->left[0], 0.5f);
  // A data chunk declaring more than the file holds: whole frames present only,
  // without allocating for the declared size.
  Bytes file = riff({riff_chunk("fmt ", fmt_body(1, 2, 8000, 16))});
  // Appended after riff has stored its size, so the RIFF size of 28 doesn't cover this chunk
  // either. The body starts at offset 44, and 44 + 0xFFFFFFF0 passes 2^32: an end computed in 32
  // bits would wrap to 28.
  const Bytes data = riff_chunk("data", s16({1, 2, 3, 4, 5}), 0xFFFFFFF0u);
  file.insert(file.end(), data.begin(), data.end());
  const auto big = read_wav(file);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->left.size(), 2u);
  // Reserving for the declared size would ask for 1073741820 frames; the 10 bytes present hold
  // two.
  EXPECT_LT(big->left.capacity(), 16u);
}

}  // namespace
}  // namespace tw::core::audio
