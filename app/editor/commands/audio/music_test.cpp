/*
 * Drives the streamed-music commands end to end against a disc built in memory, then checks the
 * two pure helpers for warnings and encoder options. The fixture registers the player's layout,
 * opens the disc and writes one source WAV. Tests that stage something open a project first. State
 * passes between steps through the app's overlay: an import or removal stages files, and the next
 * list or preview reads them back, so the order of steps within a test matters. Two tests run
 * commands on several threads at once and check the state left afterwards.
 */
#include "editor/commands/audio/music.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "editor/commands/audio/audio.hpp"
#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/audio/music_disc_testing.hpp"
#include "editor/commands/audio/sounds.hpp"
#include "editor/commands/startup.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace t = core::testing;
using core::Bytes;
using core::CommandError;

using testing::kSpareRows;
using testing::kStreamSlots;
using testing::song_wav;

// A disc whose executable is a base with the music player (its layout
// registered by digest and by header) and one without.
class MusicCommands : public ::testing::Test {
 protected:
  static t::BuiltDisc build(bool player) { return testing::music_disc(player); }
  // The layout is keyed to the digest of the built executable, so it is registered from the same
  // build that is opened, and before the opening.
  void SetUp() override {
    project::install_project_hooks();
    const t::BuiltDisc built = build(true);
    testing::register_music_player_layout(built);
    disc = t::open_built_disc(built);
    app.set_disc(disc);
    const Bytes wav = song_wav();
    std::ofstream(dir / "Night Song.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  }
  // An ASSERT here only returns from this helper; the calling test carries on and would then fail
  // at its first command that needs the project. Each folder name gives a separate project, which
  // lets one test open several in turn.
  void open_project(const std::string& folder = "p") {
    namespace cp = core::project;
    auto made = cp::create_project({dir.path() / folder, "Music", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // The project lock taken in the statement above is a temporary that ends with that statement,
    // so it isn't held during this call.
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Each import uses the same WAV and default options, so requests differ only in bank, cue and
  // whether they stage.
  MusicImportRequest import(std::uint8_t bgm, std::uint8_t cue, bool dry_run) {
    return {bgm, cue, (dir / "Night Song.wav").string(), {}, dry_run};
  }
  // Members are destroyed in reverse order, so the app and the disc go before the folder that
  // holds their files.
  t::TempDir dir;
  state::DiscHandle disc;
  state::AppState app;
};

// A success becomes nullopt, which compares unequal to any expected error, so a command that
// wrongly succeeds fails the EXPECT_EQ without its missing error being read.
template <class T>
std::optional<CommandError> refused(const core::CommandResult<T>& r) {
  if (r) return std::nullopt;
  return r.error();
}

TEST_F(MusicCommands, ADiscWithoutThePlayer) {
  state::AppState plain;
  // The fixture's registration doesn't match this executable: it lacks the appended tables, so
  // both its digest and its length differ.
  plain.set_disc(t::open_built_disc(build(false)));
  auto list = music_list_run(plain);
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_FALSE(list->supported);
  EXPECT_EQ(list->capacity, 0u);
  EXPECT_EQ(list->spare_files, 0u);
  EXPECT_TRUE(list->tracks.empty());
  const CommandError needs = core::to_command_error(core::audio::music_needs_brimvale_error());
  EXPECT_EQ(refused(music_import_run(plain, import(3, 2, true))), needs);
  EXPECT_EQ(refused(music_preview_run(plain, 3, 2, std::nullopt)),
            (CommandError{"MUSIC_NOT_STREAMED", "bgm/3 cue 2 isn't streamed."}));
  // A fresh state has no disc set. The temporary pointer keeps it alive until the whole call has
  // been evaluated.
  EXPECT_EQ(refused(music_list_run(*std::make_unique<state::AppState>())), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(MusicCommands, ImportPreviewListAndRemove) {
  auto list = music_list_run(app);
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_TRUE(list->supported);
  EXPECT_EQ(list->capacity, kStreamSlots);
  EXPECT_EQ(list->spare_files, kSpareRows);
  // There are 4 spare files for 3 table slots, so with nothing else staged the table would fill
  // before the files run out.
  EXPECT_EQ(list->free_files, kSpareRows);

  // A dry run needs no project and stages nothing.
  auto dry = music_import_run(app, import(3, 2, true));
  ASSERT_TRUE(dry) << dry.error().message;
  EXPECT_FALSE(dry->project);
  EXPECT_TRUE(dry->files.empty());
  EXPECT_EQ(dry->file, "new/0");
  // The title equals the source file's name without its extension.
  EXPECT_EQ(dry->info.title, "Night Song");
  EXPECT_EQ(dry->info.source_rate, 22050u);
  EXPECT_EQ(dry->info.source_channels, 2);
  EXPECT_TRUE(music_list_run(app)->tracks.empty());
  // The same request that passed as a dry run is refused once it has to stage, because no project
  // is open yet.
  EXPECT_EQ(refused(music_import_run(app, import(3, 2, false))),
            (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));

  open_project();
  auto first = music_import_run(app, import(3, 2, false));
  ASSERT_TRUE(first) << first.error().message;
  // The exact list holds because this is the bank's first streamed song: no other ring needs
  // re-laying.
  EXPECT_EQ(first->files, (std::vector<std::string>{"new/0", "bgm/3", "exe"}));
  EXPECT_TRUE(first->project);
  auto second = music_import_run(app, import(3, 5, false));
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->file, "new/1");
  // Both songs out of the bank now; the first re-laid when its ring moved.
  EXPECT_EQ(second->files.front(), "new/1");
  // Only the two ends are checked, since new/0 appears between them only if its ring moved.
  EXPECT_EQ(second->files.back(), "exe");

  list = music_list_run(app);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->tracks.size(), 2u);
  const StreamedSong& song = list->tracks[0];
  EXPECT_EQ(song.file, "new/0");
  EXPECT_EQ(song.title, "Night Song");
  ASSERT_TRUE(song.head);
  // Exact equality is fair here: the product is a whole number and dividing by 4096 loses nothing
  // in a double. A pitch of 2048, for example, gives 22050 Hz.
  EXPECT_EQ(song.rate, song.head->pitch * 44100.0 / 4096.0);
  // Each sector of this two-channel song counts as 1792 sample frames, so 10 sectors at 22050 Hz
  // would last 17920 / 22050, about 0.81 s. The division can round, hence the looser comparison.
  EXPECT_DOUBLE_EQ(song.seconds, song.head->sectors * 1792.0 / song.rate);
  EXPECT_FALSE(song.borrows_bank2);
  EXPECT_EQ(list->free_files, kSpareRows - 2);
  const std::string json = core::json::to_text(song);
  // Comparing the start of the text pins the field order and shows that an optional title is
  // written as a plain string.
  EXPECT_TRUE(json.starts_with(R"({"bgm":3,"cue":2,"file":"new/0","title":"Night Song","head":{"channels":2,)"))
      << json;

  // The preview is a WAV the probe reads as the song's rate and channels.
  auto wav = music_preview_run(app, 3, 2, 0.0);
  ASSERT_TRUE(wav) << wav.error().message;
  // A plain PCM WAV header takes 44 bytes, so anything longer carries samples.
  ASSERT_GT(wav->size(), 44u);
  EXPECT_EQ(std::string(wav->begin(), wav->begin() + 4), "RIFF");
#ifdef TW_FFPROBE
  const auto file = dir / "preview.wav";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav->data()), wav->size());
  const auto probe = (dir / "probe.txt").string();
  ASSERT_EQ(t::run_program_quietly({TW_FFPROBE, "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                    "-of", "default=noprint_wrappers=1", "-o", probe, file.string()}),
            0);
  // The pitch rarely gives a whole rate, while a WAV header stores an integer, so the expected
  // figure is rounded.
  EXPECT_EQ(t::file_text(probe), fmt::format("codec_name=pcm_s16le\nsample_rate={}\nchannels=2\n",
                                             std::lround(song.head->pitch * 44100.0 / 4096)));
#endif
  EXPECT_EQ(refused(music_preview_run(app, 3, 7, std::nullopt)),
            (CommandError{"MUSIC_NOT_STREAMED", "bgm/3 cue 7 isn't streamed."}));

  auto removed = music_remove_run(app, 3, 2);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(removed->files.front(), "new/0");
  EXPECT_EQ(removed->files[1], "bgm/3");
  // The executable comes last here too; a re-laid new/1 may stand before it, which is why the list
  // isn't compared whole.
  EXPECT_EQ(removed->files.back(), "exe");
  list = music_list_run(app);
  ASSERT_EQ(list->tracks.size(), 1u);
  EXPECT_EQ(list->tracks[0].cue, 5u);
  EXPECT_EQ(refused(music_remove_run(app, 3, 2)),
            (CommandError{"MUSIC_NOT_STREAMED", "bgm/3 cue 2 isn't streamed."}));
  // The last song of the bank out: the disc's bank again.
  auto last = music_remove_run(app, 3, 5);
  ASSERT_TRUE(last) << last.error().message;
  // No streamed song remains to be re-laid, so the list is exactly the freed file, the bank and
  // the executable.
  EXPECT_EQ(last->files, (std::vector<std::string>{"new/1", "bgm/3", "exe"}));
  EXPECT_EQ(*app.read_file_overlay_first(*disc, "bgm/3"), t::song_music_bank());
}

TEST_F(MusicCommands, TheCommonBankBorrowsTheAreaBank) {
  open_project();
  auto common = music_import_run(app, import(0, 5, false));
  ASSERT_TRUE(common) << common.error().message;
  // Other warnings may come before this one, so only the last is compared.
  EXPECT_EQ(common->warnings.back(),
            "bgm/0's songs borrow the area music bank while they play, so the next town's music loads again when you "
            "walk in.");
  EXPECT_TRUE(music_list_run(app)->tracks.at(0).borrows_bank2);
}

TEST_F(MusicCommands, NoSpareFileLeft) {
  open_project();
  for (std::uint32_t n = 0; n < kSpareRows; ++n) {
    // One byte is enough to make a spare file count as used. The stream table stays empty, so the
    // refusal below comes from the files and not from a full table. The edit lock is a temporary,
    // released after each staging.
    ASSERT_TRUE(project::stage_project_files(app, app.lock_edits(), {{fmt::format("new/{}", n), Bytes{1}}}, "editor"));
  }
  const CommandError none{"MUSIC_NO_FILES",
                          "The base has no spare file left for another stream. Take a streamed song out first."};
  EXPECT_EQ(refused(music_import_run(app, import(3, 2, true))), none);
  EXPECT_EQ(refused(music_import_run(app, import(3, 2, false))), none);
  // With no spare file left this still names the cue, so the cue is checked before the files are
  // counted.
  EXPECT_EQ(refused(music_import_run(app, import(3, 1, true))),
            (CommandError{"MUSIC_NOT_A_SONG", "Cue 1 of bgm/3 isn't a song (songs: [2, 5])."}));
}

// Two pages streaming songs into one bank at once: both songs are kept.
TEST_F(MusicCommands, OverlappingImportsAllLand) {
  open_project();
  std::atomic<int> failures{0};
  std::vector<std::thread> pages;
  for (const std::uint8_t cue : {2, 5}) {
    // The cue is captured by value because the loop variable ends with each pass while its thread
    // may still be running.
    pages.emplace_back([&, cue] {
      if (const auto r = music_import_run(app, import(3, cue, false)); !r) {
        ADD_FAILURE() << r.error().code << " " << r.error().message;
        ++failures;
      }
    });
  }
  for (std::thread& p : pages) p.join();
  EXPECT_EQ(failures.load(), 0);
  const auto list = music_list_run(app);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->tracks.size(), 2u);
  // Either import could find new/0 free while encoding without the lock; distinct names show that
  // the choice is settled again under it.
  EXPECT_NE(list->tracks[0].file, list->tracks[1].file);
}

// A song taken out while another edit of its bank is sent: both land, the
// other edit read over the removal or the removal over it.
TEST_F(MusicCommands, ARemovalAndAnotherEditOfTheBankAtOnceBothLand) {
  GameDataCache game_data;
  // Each case states what must remain once cue 2 is gone, whichever of the two commands gets in
  // first.
  struct Case {
    const char* what;
    std::function<bool()> other;
    std::vector<std::uint32_t> cues;  // streamed afterwards
    std::size_t sounds;               // sounds the project added
  };
  const Case cases[] = {
      {"another song streamed", [&] { return music_import_run(app, import(3, 5, false)).has_value(); }, {5}, 0},
      {"a sound added",
       [&] {
         const SoundAddRequest sound{"bgm/3", (dir / "Night Song.wav").string(), std::nullopt, {}, false};
         return sound_add_run(app, game_data, sound).has_value();
       },
       {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A project folder per case keeps the edits staged by the first case out of the second.
    open_project(c.what);
    ASSERT_TRUE(music_import_run(app, import(3, 2, false)));
    core::CommandResult<MusicRemoveReply> removed;
    bool other = false;
    // The two jobs write separate variables, and those are read only after the call returns.
    t::run_at_once([&] { removed = music_remove_run(app, 3, 2); }, [&] { other = c.other(); });
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_TRUE(other);
    const auto list = music_list_run(app);
    ASSERT_TRUE(list) << list.error().message;
    std::vector<std::uint32_t> cues;
    for (const StreamedSong& song : list->tracks) cues.push_back(song.cue);
    EXPECT_EQ(cues, c.cues);
    const auto sounds = sound_list_run(app, game_data);
    ASSERT_TRUE(sounds) << sounds.error().message;
    EXPECT_EQ(sounds->sounds.size(), c.sounds);
  }
}

// A sound added to, or a sample replaced in, a bank that streams a song
// re-lays the song's ring behind the bank's grown samples in the same write.
TEST_F(MusicCommands, EditsOfAStreamingBankReLayItsSongs) {
  open_project();
  ASSERT_TRUE(music_import_run(app, import(3, 2, false)));
  // Lists afresh on each call, so it reports the head as last staged; at(0) relies on exactly one
  // song being streamed.
  const auto ring_offset = [&] { return music_list_run(app)->tracks.at(0).head->ring_offset; };
  const std::uint32_t before = ring_offset();

  GameDataCache game_data;
  const SoundAddRequest sound{"bgm/3", (dir / "Night Song.wav").string(), std::nullopt, {}, false};
  auto added = sound_add_run(app, game_data, sound);
  ASSERT_TRUE(added) << added.error().message;
  // The executable is absent because the song keeps its file, so its table entry still holds.
  EXPECT_EQ(added->files, (std::vector<std::string>{"bgm/3", "new/0"}));
  const std::uint32_t after_add = ring_offset();
  EXPECT_GT(after_add, before);
  // The re-laid ring starts on a multiple of 64.
  EXPECT_EQ(after_add % 64, 0u);
  EXPECT_EQ(music_list_run(app)->tracks.at(0).head->ring_offset, after_add);

  AudioCache cache;
  auto replaced = audio_replace_sample(app, cache, "bgm/3", 1, (dir / "Night Song.wav").string(), {}, false);
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(replaced->files, (std::vector<std::string>{"bgm/3", "new/0"}));
  const std::uint32_t after_replace = ring_offset();
  EXPECT_GT(after_replace, after_add);

  // Taking the sound out again gives the song its room back.
  auto removed = sound_remove_run(app, "bgm/3", added->report.cue);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(removed->files, (std::vector<std::string>{"bgm/3", "new/0"}));
  // The offset is compared with the last one and not with the first, because the replaced sample
  // stays in the bank and still takes its larger room.
  EXPECT_LT(ring_offset(), after_replace);
}

// The figures bracket the limits: 1.54 s ahead warns while 3 and 5 don't, and a tempo change of
// 0.75 in size warns while 0.5 doesn't. Seconds print with one decimal (1.54 as 1.5) and the tempo
// with a sign and two decimals (1.234 as +1.23).
TEST(MusicWarnings, InOrderWithTheirFigures) {
  core::audio::StreamReport r;
  r.ahead_seconds = 5;
  EXPECT_TRUE(stream_import_warnings(r, 3).empty());
  r.ahead_seconds = 1.54;
  r.tempo_change = -0.75;
  r.clipped = true;
  EXPECT_EQ(stream_import_warnings(r, 0),
            (std::vector<std::string>{
                "The stream keeps 1.5 s of music ahead of what plays; a load longer than that (several map chunks at "
                "once) can make it stop and start again. Mono or a lower rate keeps more.",
                "To loop on a whole frame the song plays -0.75% faster. A longer loop needs less.",
                "Some samples clipped. Lower the volume or turn normalising on.",
                "bgm/0's songs borrow the area music bank while they play, so the next town's music loads again when "
                "you walk in."}));
  // Resetting the report also clears the clipped flag, so only the tempo can warn; bank 4 brings
  // no borrowing warning.
  r = {};
  r.ahead_seconds = 3;
  r.tempo_change = 1.234;
  EXPECT_EQ(stream_import_warnings(r, 4),
            (std::vector<std::string>{"To loop on a whole frame the song plays +1.23% faster. A longer loop needs less."}));
  r.tempo_change = 0.5;
  EXPECT_TRUE(stream_import_warnings(r, 4).empty());
}

TEST(MusicOptions, EncoderOptionsFollowTheRecord) {
  core::edit::StreamOptions o;
  o.rate = 11025;
  o.stereo = false;
  o.volume = 0.5f;
  o.normalize = false;
  // The loop choice is one of several alternative types, and the encoder takes it as a kind plus a
  // position. The position is checked only for From, and 12.5 is exact in binary, so plain
  // equality works.
  o.looping.value = core::edit::stream_loop::From{12.5};
  const auto e = stream_encoder_options(o);
  EXPECT_EQ(e.rate, 11025u);
  EXPECT_FALSE(e.stereo);
  EXPECT_EQ(e.volume, 0.5f);
  EXPECT_FALSE(e.normalize);
  EXPECT_EQ(e.looping.kind, core::audio::StreamLoopKind::From);
  EXPECT_EQ(e.looping.at, 12.5);
  o.looping.value = core::edit::stream_loop::Off{};
  EXPECT_EQ(stream_encoder_options(o).looping.kind, core::audio::StreamLoopKind::Off);
  // Untouched options loop the whole song.
  EXPECT_EQ(stream_encoder_options({}).looping.kind, core::audio::StreamLoopKind::Whole);
}

}  // namespace
}  // namespace tw::editor::commands
