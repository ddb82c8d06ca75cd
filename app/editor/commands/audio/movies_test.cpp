/*
 * Runs the movie commands on a small built disc whose movies are replaced by freshly encoded ones
 * staged in the overlay. The fixture supplies the disc, the app state and an empty cache, and the
 * tests call the command functions directly, not through the command table. Cache counters show
 * what was kept or decoded ahead, and error cases compare codes and often whole messages. The
 * export test also hands its files to pngcheck and ffprobe, so both must be installed.
 */
#include "editor/commands/audio/movies.hpp"
#include "tw-core/testing/byte_reads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "tw-core/json/record.hpp"
#include "tw-core/movie/encode.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace t = core::testing;
using core::Bytes;
using core::CommandError;
using namespace std::chrono_literals;

// A 32 × 32 movie of `frames` frames: a disc that moves right over a ramp.
Bytes encoded_movie(std::uint32_t frames, std::uint8_t tint, std::optional<std::span<const std::int16_t>> pcm = std::nullopt) {
  // tint is the red value of the moving disc, so two movies made with different tints differ in
  // their pixels even at the same frame.
  core::movie::StrEncodeSettings s;
  s.width = 32;
  s.height = 32;
  auto r = core::movie::encode_str_movie(
      s, frames,
      [&](std::uint32_t b, std::uint32_t e) {
        std::vector<Bytes> out;
        for (std::uint32_t f = b; f < e; ++f) {
          // Filling with 255 sets the alpha bytes, which the loop leaves alone.
          Bytes p(32 * 32 * 4, 255);
          for (std::size_t i = 0; i < 32 * 32; ++i) {
            const std::size_t x = i % 32, y = i / 32;
            // The subtraction is unsigned and may wrap, but squaring wraps it back: x = 2 and f =
            // 5 give -3 modulo the word size, whose square is 9. The limit of 40 makes a radius of
            // a little over 6 pixels.
            const bool in = (x - f) * (x - f) + (y - 16) * (y - 16) < 40;
            // The ramp stays within a byte: the largest x is 31, and 31 * 8 = 248.
            p[i * 4] = static_cast<std::uint8_t>(in ? tint : x * 8);
            p[i * 4 + 1] = static_cast<std::uint8_t>(y * 8);
            p[i * 4 + 2] = 40;
          }
          out.push_back(std::move(p));
        }
        return std::expected<std::vector<Bytes>, std::string>(std::move(out));
      },
      pcm);
  // The streamed r.error() is evaluated only when the check fails, so it isn't called on a good
  // result.
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? r->sectors : Bytes{};
}

using core::testing::u32_at;

// gtest builds a new fixture for each test, so staged files and cache counts don't carry over from
// one test to the next.
class MovieFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    disc = t::open_built_disc(t::DiscBuilder().build());
    app.set_disc(disc);
  }
  void stage(const std::string& id, Bytes bytes) {
    // The overlay is replaced as a whole, so the present files are copied first; without that,
    // staging a second file would drop the first.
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
  // Two u32 sizes and then 32 * 32 RGBA pixels: 8 + 4096 = 4104 bytes.
  ASSERT_EQ(first->bytes.size(), 8u + 32 * 32 * 4);
  EXPECT_EQ(u32_at(first->bytes, 0), 32u);
  EXPECT_EQ(u32_at(first->bytes, 4), 32u);
  // The frames after it are decoded ahead, 15 of them.
  ASSERT_TRUE(cache.frames().wait_until_idle(60s));
  // Frames 1 to 15 come from the read-ahead and frame 0 from the request, which makes the 16 kept.
  // The counts are steady only because the test waited for the thread to go idle.
  EXPECT_EQ(cache.frames().counts().ahead_decoded, 15u);
  EXPECT_EQ(cache.frames().counts().frames, 16u);
  // Frame 19 lies beyond the 16 frames kept so far, so this request decodes it itself. By then the
  // disc has moved from x = 0 to x = 19, hence the different pixels.
  auto last = movie_frame(app, cache, 2, 19);
  ASSERT_TRUE(last.has_value());
  EXPECT_NE(last->bytes, first->bytes);
  EXPECT_EQ(movie_frame(app, cache, 2, 20).error(), (CommandError{"MOVIE_FRAME_RANGE", "movie/2 has 20 frames"}));

  // A new staged copy is parsed again; the stale one leaves the movie map.
  auto before = get_cached_movie(app, disc, cache, 2);
  ASSERT_TRUE(before.has_value());
  EXPECT_TRUE(before->key.staged);
  stage("movie/2", encoded_movie(12, 20));
  auto after = get_cached_movie(app, disc, cache, 2);
  ASSERT_TRUE(after.has_value());
  // The row and its LBA are the same for both copies, so it is the overlay's stamp that tells the
  // keys apart.
  EXPECT_NE(after->key, before->key);
  EXPECT_EQ(after->movie->frames.size(), 12u);
  EXPECT_EQ(cache.frames().counts().movies, 1u);
  auto changed = movie_frame(app, cache, 2, 0);
  ASSERT_TRUE(changed.has_value());
  // Frame 0 has been asked for before; getting the old bytes here would mean the cached frame had
  // survived the new copy.
  EXPECT_NE(changed->bytes, first->bytes);
}

TEST_F(MovieFrames, SoundIsDecodedOnceAndKept) {
  // Two seconds of a stereo tone at 37.8 kHz, interleaved.
  std::vector<std::int16_t> pcm(2 * 37800 * 2);
  // Writes the same sample to left and right. pcm holds 151200 values, which is 75600 pairs, or
  // two seconds at 37800 Hz.
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(6000 * std::sin(i * 0.05));
  stage("movie/2", encoded_movie(20, 230, pcm));
  auto sound = movie_audio(app, cache, 2);
  ASSERT_TRUE(sound.has_value()) << sound.error().message;
  EXPECT_EQ(u32_at(sound->bytes, 0), 37800u);
  EXPECT_EQ(u32_at(sound->bytes, 4), 2u);
  const std::uint32_t frames = u32_at(sound->bytes, 8);
  // A header of 16 bytes, then two channels of two bytes for each sample frame.
  EXPECT_EQ(sound->bytes.size(), 16u + 4u * frames);
  EXPECT_GT(frames, 0u);
  EXPECT_EQ(cache.frames().counts().sounds, 1u);
  auto again = movie_audio(app, cache, 2);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->bytes, sound->bytes);
  EXPECT_EQ(cache.frames().counts().sounds, 1u);

  EXPECT_EQ(movie_audio(app, cache, 1).error().code, "MOVIE_NO_VIDEO");  // a row holding no movie
  EXPECT_EQ(cache.frames().counts().sounds, 1u);  // nothing stored for a failure
  app.set_disc(nullptr);
  // The sound of movie 2 is still in the cache, yet the request is refused because the disc is
  // checked first.
  EXPECT_EQ(movie_audio(app, cache, 2).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(MovieFrames, TheCatalogueListsEveryMovieWithItsPlayerRecord) {
  // Every movie row of the builder disc replaced by a short movie of its own length.
  std::vector<std::uint16_t> ids;
  for (const auto& e : disc->table->entries) {
    if (e.kind == core::fs::FileKind::Movie && e.sectors > 0) ids.push_back(e.index);
  }
  ASSERT_FALSE(ids.empty());
  // The length depends on the number, so a mixed-up row shows: movie 7 gets 2 + 7 % 5 = 4 frames,
  // movie 3 gets 5.
  for (const std::uint16_t id : ids) stage("movie/" + std::to_string(id), encoded_movie(2 + id % 5, 100));
  auto plain = movies_list(app, cache);
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  ASSERT_EQ(plain->size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const MovieListEntry& m = (*plain)[i];
    EXPECT_EQ(m.id, ids[i]);
    EXPECT_TRUE(m.replaced);
    EXPECT_EQ(m.info.frames, 2u + ids[i] % 5);
    EXPECT_EQ(m.info.lba, 0u);  // a staged copy is read from its own first sector
  }
  // A player table in the project's ovr/1: record 0 for movie 0 and so on.
  Bytes ovr(core::movie::kPlayerTableOffset + 28 * 14, 0);
  // Records are 28 bytes long, with the last frame at byte 8 and the width at byte 20. Record 3
  // starts 84 bytes into the table and holds 33 as its last frame. The other fields stay 0.
  for (std::uint32_t k = 0; k < 14; ++k) {
    core::store_u32le(ovr.data() + core::movie::kPlayerTableOffset + 28 * k + 8, 30 + k);
    core::store_u32le(ovr.data() + core::movie::kPlayerTableOffset + 28 * k + 20, 320);
  }
  stage("ovr/1", ovr);
  auto listed = movies_list(app, cache);
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  const MovieListEntry& first = listed->front();
  ASSERT_TRUE(first.player);
  EXPECT_EQ(first.player->last_frame, 30u + first.id);
  const std::string json = core::json::to_text(first);
  // Only the start and the end of the text are compared, because the parsed figures between them
  // depend on the encoder. The doubled braces are fmt's way of writing a single one.
  EXPECT_TRUE(json.starts_with(fmt::format(R"({{"id":{},"global":{},"aliases":[],"lba":0,"sectors":)", first.id, first.global))) << json;
  EXPECT_TRUE(json.ends_with(fmt::format(R"("player":{{"rgb24":false,"lastFrame":{},"x":0,"y":0,"width":320,"height":0}},"replaced":true}})", 30 + first.id))) << json;
  app.set_disc(nullptr);
  EXPECT_EQ(movies_list(app, cache).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(MovieFrames, ExportsAFrameAsPngAndTheSoundAsWav) {
  std::vector<std::int16_t> pcm(2 * 37800);
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(5000 * std::sin(i * 0.03));
  stage("movie/2", encoded_movie(6, 230, pcm));
  core::testing::TempDir out;
  const auto at = [&](const char* name) { return (out.path() / name).string(); };
  struct Refusal {
    const char* kind;
    std::string path;
    std::optional<std::uint32_t> frame;
    CommandError error;
  };
  // A kind in capitals is refused although an extension in capitals is accepted. ".wav" fails
  // because a name that only begins with a dot has no extension, and frame 6 is one past the last
  // of six.
  const Refusal refusals[] = {
      {"PNG", at("a.png"), std::nullopt, {"MOVIE_BAD_EXPORT", "unknown export kind PNG"}},
      {"png", at("a.jpg"), std::nullopt, {"MOVIE_BAD_EXPORT", "a png export must be a .png file"}},
      {"png", at("noextension"), std::nullopt, {"MOVIE_BAD_EXPORT", "a png export must be a .png file"}},
      {"wav", at(".wav"), std::nullopt, {"MOVIE_BAD_EXPORT", "a wav export must be a .wav file"}},
      {"png", at("a.png"), 6u, {"MOVIE_FRAME_RANGE", "movie/2 has 6 frames"}},
  };
  for (const auto& r : refusals) {
    auto done = movie_export(app, cache, 2, r.kind, r.path, r.frame);
    ASSERT_FALSE(done.has_value()) << r.path;
    EXPECT_EQ(done.error(), r.error) << r.path;
    EXPECT_FALSE(std::filesystem::exists(r.path)) << r.path;
  }
  // The extension is compared in lower case; no frame means frame 0.
  auto png = movie_export(app, cache, 2, "png", at("frame.PNG"), std::nullopt);
  ASSERT_TRUE(png.has_value()) << png.error().message;
  EXPECT_EQ(png->path, at("frame.PNG"));
  EXPECT_EQ(png->bytes, std::filesystem::file_size(at("frame.PNG")));
  EXPECT_EQ(core::json::to_text(*png), fmt::format(R"({{"path":"{}","bytes":{}}})", at("frame.PNG"), png->bytes));
  EXPECT_EQ(std::system(("pngcheck -q '" + at("frame.PNG") + "' >/dev/null 2>&1").c_str()), 0);
  // The frame number 3 has no effect on a sound export.
  auto wav = movie_export(app, cache, 2, "wav", at("sound.wav"), 3u);
  ASSERT_TRUE(wav.has_value()) << wav.error().message;
  const std::string probe = "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 '" + at("sound.wav") + "'";
  // The deleter closes the pipe with pclose, also when an assertion leaves the test early.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(probe.c_str(), "r"), &pclose);
  char line[128] = {};
  ASSERT_TRUE(pipe && std::fgets(line, sizeof line, pipe.get()));
  // ffprobe prints the fields in its own order, sample rate before channels, whatever the order
  // asked for. fgets keeps the newline.
  EXPECT_EQ(std::string(line), "pcm_s16le,37800,2\n");
  app.set_disc(nullptr);
  EXPECT_EQ(movie_export(app, cache, 2, "png", at("b.png"), 0u).error(), (CommandError{"NO_DISC", "No disc is open."}));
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
  // Only the beginning is compared, since the last movie number depends on the built disc.
  const auto unknown = movie_frame(app, cache, 900, 0).error().message;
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
  // Each kind must keep the library's text as its message; only the code is chosen by the mapping,
  // and a core error brings its own.
  for (const auto& c : cases) {
    const CommandError e = movie_error_to_command(c.error);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.error.text());
  }
  EXPECT_EQ(movie_error_to_command(mv::MovieError::missing_chunk(4, 2)).message, "frame 4 is missing chunk 2");
}

}  // namespace
}  // namespace tw::editor::commands
