/*
 * Runs movie_replace against a small built disc, a temporary folder of pictures and, where a test
 * opens one, a real project. The fixture builds the disc and the pictures, and each test then
 * checks both the reply and what the overlay or the manifest holds afterwards. Covered are dry and
 * real runs, STR input, refusals, cancelling and two runs at once. The tests call movie_replace
 * directly, so the command table and the cancel registry take no part.
 */
#include "editor/commands/audio/movie_replace.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "editor/project/project_store.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/byte_reads.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/str_runs.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace t = core::testing;
using core::Bytes;
using core::testing::u32_at;

// One 32×32 video sector as a disc file: its header and chunk data are the
// 2048 bytes of user data the disc's sector carries.
Bytes disc_movie_file() {
  // The stored sector begins with 8 bytes that are not user data, so the slice runs from 8 to
  // 2056.
  const Bytes stored = t::str_frame_sectors(1, Bytes(600, 0x11), 32, 32).front();
  return Bytes(stored.begin() + 8, stored.begin() + 8 + 2048);
}

// Byte offset in ovr/1 of the last-frame field of player record 0. Records are 28 bytes apart, so
// record 1 has it at 15236 and record 2 at 15264.
constexpr std::uint32_t kLastFrame0 = 15208;

// The disc has two one-sector movies under three ids, movie/1 being an alias of movie/0. No
// project is open after SetUp; tests that need one call open_project.
class MovieReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    project::install_project_hooks();
    Bytes ovr(16000, 0);
    // Only record 0 gets a value, 7, which tells a last frame read from the table apart from a
    // zero default.
    core::store_u32le(ovr.data() + kLastFrame0, 7);
    disc = t::open_built_disc(t::DiscBuilder()
                                  .file("movie/0", disc_movie_file())
                                  .alias("movie/1", "movie/0")
                                  .file("movie/2", disc_movie_file())
                                  .file("ovr/1", ovr)
                                  .build());
    app.set_disc(disc);
    std::filesystem::create_directory(dir / "frames");
    for (int i = 0; i < 3; ++i) {
      Bytes rgba(32 * 32 * 4, 255);
      // Only red varies: a ramp across the columns, shifted by the picture's number so that the
      // three differ. The largest value is 31 * 8 + 2 = 250, which still fits a byte.
      for (std::size_t p = 0; p < 32 * 32; ++p) rgba[p * 4] = static_cast<std::uint8_t>(p % 32 * 8 + i);
      const Bytes png = *core::edit::encode_png_rgba(32, 32, rgba);
      // The stream is a temporary, so the file is flushed and closed at the end of the statement,
      // before any test reads it.
      std::ofstream(dir / "frames" / fmt::format("f{}.png", i + 1), std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
  }
  // A failed ASSERT here leaves only this helper, not the calling test. The overlay is reloaded
  // once the project is in place, so later overlay reads go by the new project.
  void open_project() {
    namespace cp = core::project;
    auto made = cp::create_project({dir.path() / "p", "Movies", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
  }
  MovieReplaceRequest frames(std::uint16_t id, bool dry_run) {
    return {id, MovieInput{MovieFramesInput{(dir / "frames").string(), std::nullopt}}, {}, dry_run};
  }
  // Passes an empty sink and a flag that stays false, so these runs report no progress and are not
  // cancelled.
  core::CommandResult<MovieReplaceReply> run(const MovieReplaceRequest& r) { return movie_replace(app, r, {}, never); }
  // Falls back to the disc's own bytes when nothing is staged, so a successful read alone doesn't
  // prove staging; callers compare size or content.
  Bytes staged(const std::string& id) {
    const auto bytes = app.read_file_overlay_first(*disc, id);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : Bytes{};
  }
  // Declared first and so destroyed last: the folder outlives the app, whose project lives inside
  // it.
  t::TempDir dir;
  state::DiscHandle disc;
  state::AppState app;
  std::atomic<bool> never{false};
};

TEST_F(MovieReplace, DryRunThenRealRunsStageMovieAndPlayerRecords) {
  const auto dry = run(frames(0, true));
  ASSERT_TRUE(dry.has_value()) << dry.error().message;
  EXPECT_FALSE(dry->project);
  EXPECT_TRUE(dry->files.empty());
  EXPECT_EQ(dry->report.source, "frames");
  EXPECT_EQ(dry->report.frames, 3u);
  // Three pictures at 10 sectors each, against the single sector the disc's movie has, which is
  // why moves is true below.
  EXPECT_EQ(dry->report.sectors, 30u);
  EXPECT_EQ(dry->report.sectors_before, 1u);
  EXPECT_TRUE(dry->report.moves);
  EXPECT_FALSE(dry->report.audio_seconds);
  EXPECT_EQ(dry->report.entries, (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(dry->report.last_frame_before, 7u);

  EXPECT_EQ(run(frames(0, false)).error().code, "NO_PROJECT");
  open_project();
  // Asks for the alias on purpose: the files are reported under movie/0, and the records of both 0
  // and 1 are updated.
  const auto real = run(frames(1, false));
  ASSERT_TRUE(real.has_value()) << real.error().message;
  ASSERT_TRUE(real->project);
  EXPECT_EQ(real->files, (std::vector<std::string>{"movie/0", "ovr/1"}));
  EXPECT_EQ(staged("movie/0").size(), 30u * 2336);
  const Bytes ovr = staged("ovr/1");
  EXPECT_EQ(u32_at(ovr, kLastFrame0), 3u);
  EXPECT_EQ(u32_at(ovr, kLastFrame0 + 28), 3u);
  // Record 2 belongs to the other movie, so it has to keep its zero.
  EXPECT_EQ(u32_at(ovr, kLastFrame0 + 56), 0u);

  // Again: the disc's movie is still the one replaced, and ovr/1 already says 3.
  const auto again = run(frames(0, false));
  ASSERT_TRUE(again.has_value()) << again.error().message;
  // Would be 30 if the staged movie were read back in place of the disc's.
  EXPECT_EQ(again->report.sectors_before, 1u);
  EXPECT_EQ(again->files, (std::vector<std::string>{"movie/0"}));

  // The staged movie goes back in as an STR file.
  const Bytes movie = staged("movie/0");
  std::ofstream(dir / "new.str", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  const auto str = run({2, MovieInput{MovieStrInput{(dir / "new.str").string()}}, {}, true});
  ASSERT_TRUE(str.has_value()) << str.error().message;
  EXPECT_EQ(str->report.source, "str");
  EXPECT_FALSE(str->report.psnr);
  EXPECT_EQ(str->report.frames, 3u);
  EXPECT_EQ(str->report.entries, (std::vector<std::uint16_t>{2}));

  // An STR whose every video sector gives its frame 0xFFFFFFFF bytes is
  // refused by a dry run and a real one alike, naming a sector; nothing is staged.
  Bytes spoiled = movie;
  // Walks the file one 2336-byte stored sector at a time. The check at offsets 2, 8 and 9 picks
  // the video sectors, and the four bytes overwritten at offset 20 lie 12 bytes into the user
  // data, which starts at 8.
  for (std::size_t at = 0; at + 2336 <= spoiled.size(); at += 2336) {
    if ((spoiled[at + 2] & 0x24) == 0 && spoiled[at + 8] == 0x60 && spoiled[at + 9] == 0x01) {
      std::fill_n(spoiled.begin() + static_cast<std::ptrdiff_t>(at + 20), 4, std::uint8_t{0xFF});
    }
  }
  std::ofstream(dir / "sizes.str", std::ios::binary)
      .write(reinterpret_cast<const char*>(spoiled.data()), static_cast<std::streamsize>(spoiled.size()));
  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "real run");
    const auto refused = run({2, MovieInput{MovieStrInput{(dir / "sizes.str").string()}}, {}, dry_run});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "MOVIE_STR_BAD");
    EXPECT_TRUE(refused.error().message.starts_with("The STR file doesn't read as a movie: sector "));
    // Four 0xFF bytes read as an unsigned 32-bit number are 4294967295, so the message must show
    // the size unwrapped and not as a negative one.
    EXPECT_NE(refused.error().message.find(" 4294967295 bytes, more than the "), std::string::npos)
        << refused.error().message;
  }
  EXPECT_EQ(staged("movie/0"), movie);
}

// A dry run of frames reads one picture and works the rest out from the
// count: 301 pictures are 3010 sectors and 20.07 s, longer than the disc's movie.
TEST_F(MovieReplace, DryRunOfThreeHundredAndOneFrames) {
  std::filesystem::create_directory(dir / "many");
  // The pictures are 8×8 while the movie is 32×32, so the width of 32 expected below shows that
  // the report gives the movie's size, not the picture's.
  const Bytes png = *core::edit::encode_png_rgba(8, 8, Bytes(8 * 8 * 4, 200));
  for (int i = 1; i <= 301; ++i) {
    std::ofstream(dir / "many" / fmt::format("frame{}.png", i), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const auto dry = run({0, MovieInput{MovieFramesInput{(dir / "many").string(), std::nullopt}}, {}, true});
  ASSERT_TRUE(dry.has_value()) << dry.error().message;
  EXPECT_EQ(dry->report.frames, 301u);
  EXPECT_EQ(dry->report.sectors, 3010u);
  EXPECT_NEAR(dry->report.seconds, 20.0667, 0.0001);
  EXPECT_EQ(dry->report.sectors_before, 1u);
  EXPECT_TRUE(dry->report.moves);
  EXPECT_EQ(dry->report.width, 32);
  EXPECT_TRUE(dry->report.psnr);
  EXPECT_TRUE(dry->files.empty());
  // No project was opened in this test, which also shows that a dry run works without one.
  EXPECT_TRUE(project::list_manifest(app).empty());
}

TEST_F(MovieReplace, RefusalsAndACancelStageNothing) {
  const auto missing = run({0, MovieInput{MovieStrInput{(dir / "none.str").string()}}, {}, true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "IO");
  // The id is looked up before the input is touched, so a valid frames folder makes no difference.
  EXPECT_EQ(run(frames(40, true)).error().code, "MOVIE_UNKNOWN");

  open_project();
  std::atomic<bool> cancel{false};
  std::vector<std::uint64_t> done;
  // The sink sets the flag on its first event, so the progress callback returns false and the
  // import stops partway. A non-empty done proves that encoding had begun and the run wasn't
  // stopped while reading pictures.
  const auto cancelled = movie_replace(
      app, frames(0, false),
      [&](const core::progress::DownloadEvent& e) {
        if (const auto* p = std::get_if<core::progress::Progress>(&e)) done.push_back(p->done);
        cancel = true;
      },
      cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, "CANCELLED");
  EXPECT_FALSE(done.empty());
  EXPECT_TRUE(project::list_manifest(app).empty());
}

TEST_F(MovieReplace, TwoReplacesAtOnceKeepBothRecords) {
  open_project();
  core::CommandResult<MovieReplaceReply> a, b;
  // Both runs patch ovr/1, each in a different record. If they read it before either had staged,
  // the later write would put back the other's old record; the edit lock makes the second run read
  // the first one's result, so records 0 and 2 both end at 3.
  t::run_at_once([&] { a = run(frames(0, false)); }, [&] { b = run(frames(2, false)); });
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  const Bytes ovr = staged("ovr/1");
  EXPECT_EQ(u32_at(ovr, kLastFrame0), 3u);
  EXPECT_EQ(u32_at(ovr, kLastFrame0 + 2 * 28), 3u);
  EXPECT_EQ(staged("movie/0").size(), 30u * 2336);
  EXPECT_EQ(staged("movie/2").size(), 30u * 2336);
}

}  // namespace
}  // namespace tw::editor::commands
