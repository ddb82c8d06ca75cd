/*
 * Checks three pieces of scene playback that need no pack: the callable that turns a glyph count
 * into frames, the reading of a JSON request with its defaults, and the size estimate that refuses
 * an oversized playback. Request values pass through text_hold and name_inserts, so the defaults
 * are checked in the form those helpers hand on. The size tests use counts alone, and no frame is
 * ever recorded.
 */
#include "tw-core/scene/play.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tw-core/json/record.hpp"

namespace tw::core::scene {
namespace {

TEST(ScenePlay, HoldFrames) {
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    TextHold hold;
    std::uint64_t glyphs;
    std::uint32_t frames;
  };
  // The product saturates but the sum does not, so a huge hold can come out tiny. In the last case
  // the product is only 2, yet 4294967295 + 2 wraps to 1.
  for (const Case& c : {
           Case{{20, 1.0f}, 0, 20},
           Case{{20, 1.0f}, 12, 32},
           Case{{20, 0.5f}, 7, 23},                              // 3.5 truncated
           Case{{20, 0.7f}, 10, 27},                             // 7 in float (6.99999988 in double)
           Case{{20, -2.0f}, 7, 20},                             // negative: 0
           Case{{20, std::numeric_limits<float>::quiet_NaN()}, 7, 20},
           Case{{0, 1e30f}, 1, most},                            // held at the largest
           Case{{5, 1e30f}, 1, 4},                               // then wraps
           Case{{most, 2.0f}, 1, 1},
       }) {
    SCOPED_TRACE(::testing::Message() << c.hold.base << " + " << c.glyphs << " x " << c.hold.per_glyph);
    // hold_frames keeps the hold and returns a callable, which is then given the glyph count.
    EXPECT_EQ(hold_frames(c.hold)(c.glyphs), c.frames);
  }
}

TEST(ScenePlay, RequestReadsWithItsDefaults) {
  // The unknown member "extra" must be skipped, nested object included, and not fail the read.
  const auto least = json::from_text<PlayRequest>(R"({"pack":7,"slot":3,"flags":[65,129],"extra":{"x":1}})");
  ASSERT_TRUE(least) << least.error().message;
  EXPECT_EQ(least->pack, 7u);
  EXPECT_EQ(least->flags, (std::vector<std::uint16_t>{65, 129}));
  EXPECT_TRUE(least->baby);
  EXPECT_TRUE(least->infer);
  EXPECT_EQ(least->yaw, std::nullopt);
  EXPECT_EQ(text_hold(*least).base, 20u);
  EXPECT_EQ(text_hold(*least).per_glyph, 1.0f);
  EXPECT_EQ(name_inserts(*least), (std::array<std::string, 5>{"Knight", "Baby", "Nehani", "K-Knight", "Bonik"}));

  const auto full = json::from_text<PlayRequest>(
      R"({"pack":7,"slot":3,"flags":[],"answers":[2,1],"baby":false,"yaw":-512,"holdBase":0,"holdPerGlyph":2,)"
      R"("names":["A","B","C","D","E"],"infer":false,"exclude":[9]})");
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->hold_per_glyph, 2.0f);  // an integer is taken
  EXPECT_EQ(full->yaw, std::optional<std::int16_t>(-512));
  // Names given in the request replace the defaults by position, so the fifth one is "E" here and
  // "Bonik" above.
  EXPECT_EQ(name_inserts(*full)[4], "E");
  EXPECT_EQ(full->answers, (std::vector<std::uint8_t>{2, 1}));
}

// One bad member refuses the whole request; nothing is clamped or defaulted in its place. A yaw of
// 40000 is past the signed 16-bit limit of 32767, and the number 1 is not taken for a boolean,
// although an integer is taken for a float.
TEST(ScenePlay, UnreadableRequests) {
  for (const char* text : {
           R"({"slot":3,"flags":[]})",                                  // no pack
           R"({"pack":7,"slot":3})",                                    // no flags
           R"({"pack":7,"slot":3,"flags":[70000]})",                    // past u16
           R"({"pack":-1,"slot":3,"flags":[]})",
           R"({"pack":7,"slot":3,"flags":[],"names":["A","B","C","D"]})",  // four names
           R"({"pack":7,"slot":3,"flags":[],"yaw":40000})",
           R"({"pack":7,"slot":3,"flags":[],"baby":1})",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(json::from_text<PlayRequest>(text));
  }
}

TEST(ScenePlay, PlaybackSizeIsMeasuredBeforeRecording) {
  // 9000 frames of a crafted 2048-actor pack: about 222 MB.
  EXPECT_EQ(playback_bytes(0, kPlayFrames, 2048), kPlaybackHead + 9000ull * (114 + 12 * 2048));
  // Each frame takes 114 + 12 x 2048 = 24690 bytes, so 9000 frames take 222,210,000 bytes, which
  // the message rounds to 212 MiB.
  const auto crafted = playback_size_error(1000, kPlayFrames, 2048);
  ASSERT_TRUE(crafted);
  EXPECT_EQ(crafted->code, "SCENE_TOO_LARGE");
  EXPECT_EQ(crafted->message,
            "This scene's playback would take 212 MiB with 2048 actors, more than the 64 MiB a playback may use.");
  // A 1 MiB report and 9000 frames of 1314 bytes come to about 12.3 MiB, well under the limit.
  EXPECT_FALSE(playback_size_error(1 << 20, kPlayFrames, 100));
  // At the limit exactly, and one byte past it.
  const std::uint64_t frame = 114 + 12 * 10;
  // Solves for the report size that fills the limit to the last byte, so the next two checks pin
  // the comparison as "more than", not "at least".
  const std::uint64_t report = kPlaybackMostBytes - kPlaybackHead - 1000 * frame;
  EXPECT_FALSE(playback_size_error(report, 1000, 10));
  EXPECT_TRUE(playback_size_error(report + 1, 1000, 10));
  // Counts no pack can have are refused, not wrapped.
  EXPECT_EQ(playback_bytes(0, std::numeric_limits<std::uint64_t>::max(), 5), std::numeric_limits<std::uint64_t>::max());
  // The true size is above 2^80 bytes. A product that wrapped at 64 bits could look small and
  // pass.
  EXPECT_TRUE(playback_size_error(0, 1ull << 40, 1ull << 40));
}

}  // namespace
}  // namespace tw::core::scene
