/*
 * Exercises frame lookup through the movie cache, from encoded sectors to the bytes a caller gets
 * back. A synthetic movie goes into the app's overlay as movie/2; movie_frame then parses and
 * decodes it, and the cache's counters show what was read ahead, kept or dropped. Those counters
 * settle only when decoding is idle, so the read-ahead test waits before it reads them. The error
 * tests pin the codes and sentences callers see.
 */
#include "editor/commands/movies.hpp"
#include "tw-core/testing/byte_reads.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "tw-core/movie/encode.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace tw::editor::commands {
namespace {

namespace t = core::testing;
using core::Bytes;
using core::CommandError;
using namespace std::chrono_literals;

// A 32 × 32 movie of `frames` frames: a disc that moves right over a ramp.
Bytes encoded_movie(std::uint32_t frames, std::uint8_t tint) {
  core::movie::StrEncodeSettings s;
  s.width = 32;
  s.height = 32;
  // The encoder asks for frames in half-open ranges [b, e), and `f` counts from the movie's start,
  // so the disc's place doesn't depend on how the ranges are cut.
  auto r = core::movie::encode_str_movie(
      s, frames,
      [&](std::uint32_t b, std::uint32_t e) {
        std::vector<Bytes> out;
        for (std::uint32_t f = b; f < e; ++f) {
          Bytes p(32 * 32 * 4, 255);
          for (std::size_t i = 0; i < 32 * 32; ++i) {
            const std::size_t x = i % 32, y = i / 32;
            // Both differences are unsigned and may wrap, yet their squares come out right: x = 2,
            // f = 5 gives −3 wrapped, squared 9. On its middle row the disc reaches 6 pixels each
            // way (36 < 40).
            const bool in = (x - f) * (x - f) + (y - 16) * (y - 16) < 40;
            p[i * 4] = static_cast<std::uint8_t>(in ? tint : x * 8);
            p[i * 4 + 1] = static_cast<std::uint8_t>(y * 8);
            p[i * 4 + 2] = 40;
          }
          out.push_back(std::move(p));
        }
        return std::expected<std::vector<Bytes>, std::string>(std::move(out));
      },
      std::nullopt);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? r->sectors : Bytes{};
}

using core::testing::u32_at;

class MovieFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    disc = t::open_built_disc(t::DiscBuilder().build());
    app.set_disc(disc);
  }
  void stage(const std::string& id, Bytes bytes) {
    // The overlay is copied, changed and put back whole, so files staged earlier stay and a copy
    // under the same id is replaced.
    state::Overlay files = app.overlay_file_source()->files;
    files[id] = std::make_shared<const Bytes>(std::move(bytes));
    app.replace_overlay(std::move(files));
  }
  state::DiscHandle disc;
  state::AppState app;
  MovieCache cache;
};

TEST_F(MovieFrames, StagedMovieFramesAndReadAhead) {
  stage("movie/2", encoded_movie(20, 230));
  auto first = movie_frame(app, cache, 2, 0);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  // Width and height, four bytes each, come before four bytes a pixel: 8 + 4,096 = 4,104.
  ASSERT_EQ(first->bytes.size(), 8u + 32 * 32 * 4);
  EXPECT_EQ(u32_at(first->bytes, 0), 32u);
  EXPECT_EQ(u32_at(first->bytes, 4), 32u);
  // The frames after it are decoded ahead, 15 of them.
  ASSERT_TRUE(cache.frames().wait_until_idle(60s));
  // Frame 0 was asked for and 15 more were read ahead, hence 16 frames kept.
  EXPECT_EQ(cache.frames().counts().ahead_decoded, 15u);
  EXPECT_EQ(cache.frames().counts().frames, 16u);
  auto last = movie_frame(app, cache, 2, 19);
  ASSERT_TRUE(last.has_value());
  EXPECT_NE(last->bytes, first->bytes);
  // Frames count from 0, so 20 is the first number past the end of a 20-frame movie.
  EXPECT_EQ(movie_frame(app, cache, 2, 20).error(), (CommandError{"MOVIE_FRAME_RANGE", "movie/2 has 20 frames"}));

  // A new staged copy is parsed again; the stale one leaves the movie map.
  auto before = get_cached_movie(app, disc, cache, 2);
  ASSERT_TRUE(before.has_value());
  EXPECT_TRUE(before->key.staged);
  stage("movie/2", encoded_movie(12, 20));
  auto after = get_cached_movie(app, disc, cache, 2);
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(after->key, before->key);
  EXPECT_EQ(after->movie->frames.size(), 12u);
  EXPECT_EQ(cache.frames().counts().movies, 1u);
  auto changed = movie_frame(app, cache, 2, 0);
  ASSERT_TRUE(changed.has_value());
  // Both are frame 0, but the disc's red went from 230 to 20: equal bytes would mean the old copy
  // was served.
  EXPECT_NE(changed->bytes, first->bytes);
}

TEST_F(MovieFrames, Errors) {
  struct Case {
    const char* what;
    std::uint16_t id;
    std::uint32_t frame;
    std::string code;
  };
  const Case cases[] = {
      {"a movie row holding no movie", 1, 0, "MOVIE_NO_VIDEO"},
      {"a movie beyond the table", 900, 0, "MOVIE_UNKNOWN"},
  };
  for (const auto& c : cases) {
    auto r = movie_frame(app, cache, c.id, c.frame);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code, c.code) << c.what << ": " << r.error().message;
  }
  const auto unknown = movie_frame(app, cache, 900, 0).error().message;
  // Only the start is compared, since the upper end of the range depends on the disc's table.
  EXPECT_TRUE(unknown.starts_with("movie/900 is not in the movie table (0–")) << unknown;
  EXPECT_EQ(cache.frames().counts().movies, 0u);  // nothing kept for a movie that didn't parse
  app.set_disc(nullptr);
  EXPECT_EQ(movie_frame(app, cache, 2, 0).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST(MovieErrors, CodesByKind) {
  namespace mv = core::movie;
  struct Case {
    mv::MovieError error;
    std::string code;
  };
  const Case cases[] = {
      {mv::MovieError::no_video(), "MOVIE_NO_VIDEO"},
      {mv::MovieError::no_audio(), "MOVIE_NO_AUDIO"},
      {mv::MovieError::frame_range(5, 3), "MOVIE_FRAME_RANGE"},
      {mv::MovieError::missing_chunk(4, 2), "MOVIE_MISSING_CHUNK"},
      {mv::MovieError::bad_frame(4, "x"), "MOVIE_BAD_FRAME"},
      {mv::MovieError::core(core::CoreError::sector_out_of_range(9, 0)), "SECTOR_OUT_OF_RANGE"},
  };
  for (const auto& c : cases) {
    const CommandError e = movie_error_to_command(c.error);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.error.text());
  }
  // The loop compares each message with the error's own text, so one literal is needed to pin the
  // wording itself.
  EXPECT_EQ(movie_error_to_command(mv::MovieError::missing_chunk(4, 2)).message, "frame 4 is missing chunk 2");
}

}  // namespace
}  // namespace tw::editor::commands
