/*
 * Runs the audio commands against a small built disc whose banks are made from seeds, so a
 * different seed gives different sample data. The tests share a disc, an app state and a cache;
 * they stage files by replacing the app's overlay and don't tell the cache, which has to notice by
 * itself. Banks and views come back as shared pointers, so an equal pointer means the kept object
 * was answered and an unequal one that it was rebuilt. A second fixture adds source files on disk
 * and, where a test asks for it, a project, which edits need before they can be staged.
 */
#include "editor/commands/audio/audio.hpp"
#include "tw-core/testing/byte_reads.hpp"
#include "tw-core/testing/file_bytes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "editor/commands/common/errors.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/audio/bank.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace t = core::testing;
using core::Bytes;
using core::CommandError;

// Samples: slots 1 and 2 share a looped tone, slot 3 a one-shot tone, slot 4
// is silent; the others are empty.
Bytes voice_bank(std::uint32_t seed) {
  // Two ADPCM blocks of 16 bytes; the second byte of a block holds its flags, so index 17 is the
  // second block's.
  Bytes silent(32, 0);
  silent[16 + 1] = 0x01;  // the end flag on the second block
  // Each entry lists the slots that share one piece of data, the data, and the ADSR word. Four
  // used slots therefore need three pieces of data, and slot 3 takes the next seed so that its
  // tone differs from slot 1's.
  return t::tvb_bank({{{1, 2}, t::adpcm_tone(4, seed, true), 0x1FC080FF},
                      {{3}, t::adpcm_tone(2, seed + 1), 0x00001234},
                      {{4}, silent, 0x00001234}});
}

// The sequence half is the same for every seed. To tell two music banks apart a test must compare
// sample waves, as their cues are equal.
Bytes music_bank(std::uint32_t seed) { return t::sequence_voice_file(t::tsq_feature_bank(), voice_bank(seed)); }

using core::testing::u32_at;

// bgm/3 and bgm/5 (music), the system pair, sys/8 and npcsnd/0; bgm/4 holds
// no bank and every other row holds filler.
class AudioCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bgm, sys/8 or npcsnd file holds the sequence and voice halves together, while the system
    // bank is split: sequences in sys/0, voices in sys/1.
    disc = t::open_built_disc(t::DiscBuilder()
                                  .file("bgm/3", music_bank(1))
                                  .file("bgm/4", Bytes(4096, 0))
                                  .file("bgm/5", music_bank(2))
                                  .file("sys/0", t::tsq_feature_bank())
                                  .file("sys/1", voice_bank(3))
                                  .file("sys/8", music_bank(4))
                                  .file("npcsnd/0", music_bank(5))
                                  .build());
    app.set_disc(disc);
  }
  // Copies the current overlay, sets one file and swaps the whole overlay in, so files staged
  // earlier stay. The read and the swap are separate steps, so two threads must not call this at
  // once or one file would be lost.
  void stage(const std::string& id, Bytes bytes) {
    state::Overlay files = *current_overlay();
    files[id] = std::make_shared<const Bytes>(std::move(bytes));
    app.replace_overlay(std::move(files));
  }
  // The file map is copied into an object of its own, so it stays as it was when the overlay is
  // replaced.
  std::shared_ptr<const state::Overlay> current_overlay() {
    return std::make_shared<const state::Overlay>(app.overlay_file_source()->files);
  }
  // Kept beside the app because the cache's own methods take the disc handle as an argument.
  state::DiscHandle disc;
  state::AppState app;
  AudioCache cache;
};

TEST_F(AudioCommands, BanksInListingOrderWithoutTheOnesThatDontLoad) {
  auto banks = audio_banks(app, cache);
  ASSERT_TRUE(banks.has_value()) << banks.error().message;
  std::vector<std::string> ids;
  for (const auto& b : *banks) ids.push_back(b.id + " " + b.kind);
  // bgm/4 is missing because its zero bytes hold no bank, and sys/1 because sys/0's row covers it.
  EXPECT_EQ(ids, (std::vector<std::string>{"bgm/3 music", "bgm/5 music", "sys/0 systemSe", "sys/8 fieldSe",
                                           "npcsnd/0 npcSound"}));
  const auto& sys = (*banks)[2];
  EXPECT_EQ(sys.name, "SE.TSQ + SE.TVB");
  // Slots 1 to 4 are used, but 1 and 2 point at the same data, which leaves 3 distinct offsets.
  EXPECT_EQ(sys.used_slots, 4);
  EXPECT_EQ(sys.offsets, 3);
  const std::string json = core::json::to_text(*banks);
  // Compares just the start of the text, which fixes the order of the first fields and that a
  // missing name is written as null.
  EXPECT_TRUE(json.starts_with(R"([{"id":"bgm/3","kind":"music","index":3,"name":null,"soundSlot":)")) << json;

  // Kept until a bank's file is staged: the same list object is answered.
  EXPECT_EQ(*audio_banks(app, cache), *banks);
  stage("bgm/4", music_bank(9));
  auto after = audio_banks(app, cache);
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->size(), 6u);
  // The new bank appears between bgm/3 and bgm/5: its place comes from the disc's listing, not
  // from when it was staged.
  EXPECT_EQ((*after)[1].id, "bgm/4");
}

TEST_F(AudioCommands, BankViewIsKeptUntilItsFilesChange) {
  auto first = audio_bank(app, cache, "bgm/3");
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ((*first)->summary.id, "bgm/3");
  EXPECT_EQ((*first)->cues.size(), 6u);
  // The executable holds no pitch table: the computed one.
  EXPECT_EQ((*first)->pitch[0], 256);
  // The computed pitch doubles every 12 notes from 256: note 48 is four octaves up, 256 * 16 =
  // 4096. Note 72 would be 256 * 64 = 16384, and is held at 16383.
  EXPECT_EQ((*first)->pitch[48], 4096);
  EXPECT_EQ((*first)->pitch[72], 16383);
  EXPECT_EQ(*audio_bank(app, cache, "bgm/3"), *first);  // the kept view itself

  auto other = audio_bank(app, cache, "bgm/5");
  ASSERT_TRUE(other.has_value());
  // A file of no bank moves the stamp and drops nothing.
  stage("npc/3", Bytes(16, 1));
  EXPECT_EQ(*audio_bank(app, cache, "bgm/3"), *first);
  // Staging bgm/3 drops its bank and view; bgm/5's stay.
  stage("bgm/3", music_bank(7));
  auto again = audio_bank(app, cache, "bgm/3");
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, *first);
  // A new pointer proves just a rebuild; the different wave proves that the staged bytes were the
  // ones decoded.
  EXPECT_NE((*again)->samples[1]->wave, (*first)->samples[1]->wave);
  EXPECT_EQ(*audio_bank(app, cache, "bgm/5"), *other);

  // A staged executable keeps the decoded banks and drops every view; the
  // pitch table comes from it.
  const SharedSoundBank bgm5 = *cache.audio_bank_cached(app, disc, "bgm/5");
  Bytes exe = disc->exe.bytes;
  // The table's memory address less the load address is its offset in the program image, and the
  // executable's 2048-byte header comes before that image in the file.
  const std::size_t at = core::audio::kPitchTableAddress - disc->exe.load_address + 2048;
  // The table is 128 entries of 2 bytes, so the file must reach 256 bytes past its start.
  if (exe.size() < at + 256) exe.resize(at + 256, 0);
  for (std::size_t n = 0; n < 128; ++n) {
    // Little-endian entries of 0x1000 + n: the low byte is the note, the high byte 0x10. Note 127
    // thus reads 0x107F, which the computed table can't give, as it stops at 16383 from note 72
    // on.
    exe[at + 2 * n] = static_cast<std::uint8_t>(n);
    exe[at + 2 * n + 1] = 0x10;
  }
  stage("exe", exe);
  // The decoded bank doesn't depend on the executable, so the same pointer comes back; the view
  // carries the pitch table and has to be built again.
  EXPECT_EQ(*cache.audio_bank_cached(app, disc, "bgm/5"), bgm5);
  auto pitched = audio_bank(app, cache, "bgm/5");
  ASSERT_TRUE(pitched.has_value());
  EXPECT_NE(*pitched, *other);
  EXPECT_EQ((*pitched)->pitch[0], 0x1000);
  EXPECT_EQ((*pitched)->pitch[127], 0x107F);
}

TEST_F(AudioCommands, SystemBankAnswersForSys1) {
  // The answer names sys/0, so a caller asking for sys/1 must not expect its own id back in the
  // summary.
  auto view = audio_bank(app, cache, "sys/1");
  ASSERT_TRUE(view.has_value()) << view.error().message;
  EXPECT_EQ((*view)->summary.id, "sys/0");
  EXPECT_EQ((*view)->summary.kind, "systemSe");
  // Staging sys/1 drops the system bank (its record lists both files).
  auto sys0 = audio_bank(app, cache, "sys/0");
  ASSERT_TRUE(sys0.has_value());
  // Shows that the view was being kept. Without this, the inequality after staging would also hold
  // for a cache that keeps nothing.
  EXPECT_EQ(*audio_bank(app, cache, "sys/0"), *sys0);
  stage("sys/1", voice_bank(8));
  EXPECT_NE(*audio_bank(app, cache, "sys/0"), *sys0);
}

TEST_F(AudioCommands, SevenBanksDropTheFirstDecoded) {
  // The disc has five banks that load; staging these two makes seven, one more than the cache
  // keeps.
  stage("bgm/4", music_bank(6));
  stage("npcsnd/1", music_bank(10));
  const std::vector<std::string> ids{"bgm/3", "bgm/4", "bgm/5", "sys/0", "sys/8", "npcsnd/0"};
  std::vector<SharedSoundBank> banks;
  // Holding the pointers keeps a dropped bank alive, so a later decode can't land at the same
  // address and pass for the old object.
  for (const auto& id : ids) banks.push_back(*cache.audio_bank_cached(app, disc, id));
  EXPECT_EQ(*cache.audio_bank_cached(app, disc, "bgm/3"), banks[0]);  // a hit does not move it
  // The seventh decode pushes out bgm/3 although it was read just before, because the order is
  // that of decoding and not of use.
  EXPECT_NE(*cache.audio_bank_cached(app, disc, "npcsnd/1"), nullptr);
  EXPECT_NE(*cache.audio_bank_cached(app, disc, "bgm/3"), banks[0]);  // decoded again
  // Decoding bgm/3 again dropped bgm/4, by then the oldest, so npcsnd/0 is still the object
  // decoded first.
  EXPECT_EQ(*cache.audio_bank_cached(app, disc, "npcsnd/0"), banks[5]);
}

TEST_F(AudioCommands, SampleBodies) {
  auto one = audio_sample(app, cache, "bgm/3", 1);
  ASSERT_TRUE(one.has_value()) << one.error().message;
  const Bytes& b = one->bytes;
  ASSERT_GE(b.size(), 16u);
  // A block decodes to 28 samples, so the four-block tone gives 112. The body is then the 16-byte
  // header plus 2 * 112 bytes, 240 in all.
  EXPECT_EQ(u32_at(b, 0), 4u * 28);
  EXPECT_EQ(b.size(), 16 + 2 * u32_at(b, 0));
  EXPECT_EQ(u32_at(b, 4), 0u);  // loop start
  EXPECT_EQ(u32_at(b, 8), 1u);  // repeats
  EXPECT_EQ(u32_at(b, 12), 0x1FC080FFu);
  // Slot 2 shares slot 1's bytes: the same samples, its own ADSR word.
  auto two = audio_sample(app, cache, "bgm/3", 2);
  ASSERT_TRUE(two.has_value());
  // Whole bodies can be compared here because the test bank gives both slots the same ADSR word.
  EXPECT_EQ(two->bytes, b);
  auto three = audio_sample(app, cache, "bgm/3", 3);
  ASSERT_TRUE(three.has_value());
  // The loop start is signed: -1 says there is no loop, while 0 is a real loop from the first
  // sample.
  EXPECT_EQ(static_cast<std::int32_t>(u32_at(three->bytes, 4)), -1);
  EXPECT_EQ(u32_at(three->bytes, 8), 0u);
  EXPECT_EQ(u32_at(three->bytes, 12), 0x1234u);
  auto silent = audio_sample(app, cache, "bgm/3", 4);
  ASSERT_TRUE(silent.has_value());
  // The silent sample sets the second flag bit and, being one-shot, leaves the repeat bit clear.
  EXPECT_EQ(u32_at(silent->bytes, 8), 2u);
}

TEST_F(AudioCommands, Errors) {
  struct Case {
    const char* what;
    core::CommandResult<dispatch::BinaryReply> got;
    CommandError want;
  };
  // The calls run while the array is built, before any check, so all of them see the disc as SetUp
  // left it. Slot 128 gets the same answer as the unfilled slot 9, not a range error of its own.
  const Case cases[] = {
      {"slot 128", audio_sample(app, cache, "bgm/3", 128), {"AUDIO_EMPTY_SLOT", "slot 128 of bgm/3 is empty"}},
      {"an empty slot", audio_sample(app, cache, "bgm/3", 9), {"AUDIO_EMPTY_SLOT", "slot 9 of bgm/3 is empty"}},
      {"a file of no bank", audio_sample(app, cache, "npc/7", 1), {"AUDIO_UNKNOWN_BANK", "npc/7 is not a sound bank"}},
      {"a bank without its pair", audio_sample(app, cache, "bgm/4", 1),
       {"AUDIO_BAD_BANK", "bgm/4 has no TSQ/TVB pair where expected"}},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.what;
    EXPECT_EQ(c.got.error(), c.want) << c.what;
  }
  EXPECT_EQ(audio_bank(app, cache, "npc/7").error(), (CommandError{"AUDIO_UNKNOWN_BANK", "npc/7 is not a sound bank"}));
  EXPECT_EQ(audio_bank(app, cache, "bgm/4").error().code, "AUDIO_BAD_BANK");

  // A voice bank declaring more than 512 KB of data doesn't load.
  Bytes big = voice_bank(1);
  // Writes the declared size, little-endian, as 0x00080001 = 524289, one byte more than 512 * 1024
  // = 524288, so it tests the first size refused.
  big[1020] = 0x01;
  big[1021] = 0x00;
  big[1022] = 0x08;
  big[1023] = 0x00;
  stage("bgm/5", t::sequence_voice_file(t::tsq_feature_bank(), big));
  EXPECT_EQ(audio_bank(app, cache, "bgm/5").error(),
            (CommandError{"AUDIO_BAD_BANK", "bgm/5 has no TSQ/TVB pair where expected"}));
  auto banks = audio_banks(app, cache);
  ASSERT_TRUE(banks.has_value());
  // Five banks loaded before; bgm/5 now drops out and bgm/4 still holds none. A bank that fails to
  // load shortens the list and doesn't fail the command.
  EXPECT_EQ(banks->size(), 4u);

  // The cache object still exists and has answered for this disc, yet with no disc open the
  // commands must report that and not serve what was kept.
  app.set_disc(nullptr);
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(audio_banks(app, cache).error(), no_disc);
  EXPECT_EQ(audio_bank(app, cache, "bgm/3").error(), no_disc);
  EXPECT_EQ(audio_sample(app, cache, "bgm/3", 1).error(), no_disc);
}

// Readers on many threads while files are staged: every answer is a whole
// bank, as the files were at some moment.
TEST_F(AudioCommands, ConcurrentReadersAndStaging) {
  std::vector<std::thread> readers;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value, since the loop changes it while the thread runs; the rest is
    // shared by reference and outlives the threads, which are joined below.
    readers.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        auto v = audio_bank(app, cache, i % 2 ? "bgm/3" : "sys/0");
        // Every bank involved has the same sequence half with 6 cues, so any other count means a
        // failed or mixed read, whichever seed was staged at the time.
        if (!v || (*v)->cues.size() != 6) ++failures;
      }
    });
  }
  // Staging stays on this one thread, as stage() requires; the last bank staged has seed 29.
  for (std::uint32_t n = 0; n < 10; ++n) stage("bgm/3", music_bank(20 + n));
  for (auto& r : readers) r.join();
  EXPECT_EQ(failures.load(), 0);
  const auto final_view = audio_bank(app, cache, "bgm/3");
  ASSERT_TRUE(final_view.has_value());
  // Decodes the staged file again past the cache's kept banks. If a slow reader had stored a bank
  // built from older bytes, its wave would differ from this one.
  auto fresh = core::audio::bank_view(
      *load_sound_bank(*disc, *app.overlay_file_source(), *cache.cached_bank_record(app, disc, "bgm/3")), {});
  EXPECT_EQ((*final_view)->samples[1]->wave, fresh->samples[1]->wave);
}

TEST(AudioExportPath, DecodingAndNames) {
  const std::pair<std::string_view, std::string_view> decoded[] = {
      {"%2Fhome%2Fme%2Fcue%201.wav", "/home/me/cue 1.wav"},
      {"/tmp/a%4", "/tmp/a%4"},        // a lone "%" and one digit stay as they are
      {"/tmp/100%.wav", "/tmp/100%.wav"},
      {"/tmp/%C3%A9.mid", "/tmp/\xC3\xA9.mid"},
      {"/tmp/%FF.wav", "/tmp/\xEF\xBF\xBD.wav"},  // not UTF-8: the replacement character
      {"%zz", "%zz"},
      {"", ""},
  };
  for (const auto& [header, path] : decoded) EXPECT_EQ(decode_export_path(header), path) << header;
  // The extension is matched without regard to case and taken from the last path component alone.
  // A name that is just ".wav" has no extension, and neither does "song" inside a folder called
  // "x.wav".
  const std::pair<std::string_view, bool> names[] = {
      {"/tmp/cue.wav", true}, {"/tmp/cue.WAV", true}, {"/tmp/song.mid", true},   {"/tmp/song.midi", false},
      {"/tmp/.wav", false},   {"/tmp/a.b.Mid", true}, {"/tmp/x.wav/song", false}, {"/tmp/song", false},
      {"", false},
  };
  for (const auto& [path, ok] : names) EXPECT_EQ(is_audio_export_name(path), ok) << path;
}

using core::testing::file_text;

TEST_F(AudioCommands, SampleExportAndPageExports) {
  core::testing::TempDir dir;
  const std::string wav = (dir.path() / "slot3.wav").string();
  auto written = audio_export_wav(app, cache, "bgm/3", 3, wav, 11025);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // A 44-byte WAV header, then slot 3's two blocks of 28 samples at 2 bytes each: 44 + 112 = 156.
  EXPECT_EQ(*written, 44u + 2 * 56);
  EXPECT_EQ(std::filesystem::file_size(wav), *written);
#ifdef TW_FFPROBE
  const std::string probe = (dir.path() / "probe.txt").string();
  // Where the build names a probe program, a reader independent of this code confirms the format,
  // the requested rate and the 56 samples.
  ASSERT_EQ(core::testing::run_program_quietly({TW_FFPROBE, "-v", "error", "-show_entries",
                                                "stream=codec_name,sample_rate,channels,duration_ts", "-of",
                                                "default=noprint_wrappers=1", "-o", probe, wav}),
            0);
  EXPECT_EQ(file_text(probe), "codec_name=pcm_s16le\nsample_rate=11025\nchannels=1\nduration_ts=56\n");
#endif
  EXPECT_EQ(audio_export_wav(app, cache, "bgm/3", 9, wav, std::nullopt).error(),
            (CommandError{"AUDIO_EMPTY_SLOT", "slot 9 of bgm/3 is empty"}));
  EXPECT_EQ(audio_export_wav(app, cache, "bgm/3", 3, "slot.wav", std::nullopt).error().code, "OUTPUT_REFUSED");

  // The leading slash is sent as %2F, so the path is a full one only after decoding; the write
  // succeeds only if decoding comes before the guard. The upper-case extension has to be accepted
  // too.
  shell::RawPayload raw{Bytes{'M', 'T', 'h', 'd'}, {{"x-path", "%2F" + (dir.path() / "cue 5.MID").string().substr(1)}}};
  auto page = audio_write_export(app, &raw);
  ASSERT_TRUE(page.has_value()) << page.error().message;
  EXPECT_EQ(*page, 4u);
  EXPECT_EQ(file_text(dir.path() / "cue 5.MID"), "MThd");
  struct Case {
    const char* what;
    // Told apart from an empty map: no value passes a null payload, an empty map a payload without
    // the path header.
    std::optional<std::map<std::string, std::string>> headers;  // none: a JSON call
    std::string sentence;
  };
  const Case refusals[] = {
      {"a JSON call", std::nullopt, "expected raw bytes"},
      {"no header", std::map<std::string, std::string>{}, "no destination path"},
      {"a header that isn't ASCII", std::map<std::string, std::string>{{"x-path", "/tmp/\xC3\xA9.wav"}},
       "no destination path"},
      {"a .midi file", std::map<std::string, std::string>{{"x-path", "/tmp/a.midi"}},
       "exports must be .wav or .mid files"},
  };
  for (const auto& c : refusals) {
    shell::RawPayload body{Bytes{1}, c.headers.value_or(std::map<std::string, std::string>{})};
    auto r = audio_write_export(app, c.headers ? &body : nullptr);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), (CommandError{"AUDIO_BAD_EXPORT", c.sentence})) << c.what;
  }
  // A path that decodes to no full path (a relative one, or one that only
  // looks full before decoding) is refused by the output guard.
  for (const char* relative : {"cue.wav", "%2E%2E/cue.wav", "%41/cue.mid"}) {
    shell::RawPayload body{Bytes{1}, {{"x-path", relative}}};
    auto r = audio_write_export(app, &body);
    ASSERT_FALSE(r.has_value()) << relative;
    EXPECT_EQ(r.error().code, "OUTPUT_REFUSED") << relative;
  }
}


// --- Replacing samples and importing songs.

// A tone of `n` samples at 22050 Hz as a mono WAV.
Bytes replace_tone_wav(std::size_t n) {
  std::vector<std::int16_t> pcm(n);
  // A peak of 8000 is well inside the 16-bit range, so nothing clips; 0.05 radians a sample is
  // about 175 Hz at 22050 Hz.
  for (std::size_t i = 0; i < n; ++i) pcm[i] = static_cast<std::int16_t>(8000 * std::sin(0.05 * double(i)));
  return t::wav_pcm16(pcm, 1, 22050);
}

class AudioEdits : public AudioCommands {
 protected:
  void SetUp() override {
    // This override replaces the base's, so without the call no disc would be open.
    AudioCommands::SetUp();
    project::install_project_hooks();
    write_bytes(dir / "tone.wav", replace_tone_wav(2000));
    write_bytes(dir / "song.mid", t::smf_quarter_notes(4, 1));
  }
  // Left out of SetUp so that tests can also run edits with no project. A failed ASSERT in here
  // leaves just this helper, not the test that called it.
  void open_project() {
    namespace cp = core::project;
    auto made = cp::create_project({dir.path() / "p", "Audio", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Comes after the project is set, since the overlay is read from it; the lock taken to set it
    // was released at the end of that statement.
    ASSERT_TRUE(project::reload_overlay(app));
  }
  static void write_bytes(const std::filesystem::path& p, const Bytes& b) {
    // The stream is a temporary, so the file is flushed and closed by the time the function
    // returns.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  std::string path(const char* name) { return (dir / name).string(); }
  // The slot's sample as the bank now has it.
  Bytes slot_sample(const char* id, std::uint32_t slot) { return audio_sample(app, cache, id, slot).value().bytes; }
  t::TempDir dir;
};

TEST_F(AudioEdits, ReplaceASampleDryThenStaged) {
  const Bytes before = slot_sample("bgm/3", 3);
  // The last argument asks for a dry run: the report is filled in, but no project is needed, no
  // files are listed and the bank still gives the old sample.
  auto dry = audio_replace_sample(app, cache, "bgm/3", 3, path("tone.wav"), {}, true);
  ASSERT_TRUE(dry) << dry.error().message;
  EXPECT_FALSE(dry->project);
  EXPECT_TRUE(dry->files.empty());
  EXPECT_EQ(dry->report.slot, 3u);
  EXPECT_EQ(dry->report.rate, 22050u);
  EXPECT_EQ(slot_sample("bgm/3", 3), before);
  EXPECT_EQ(audio_replace_sample(app, cache, "bgm/3", 3, path("tone.wav"), {}, false).error(),
            (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));

  open_project();
  auto staged = audio_replace_sample(app, cache, "bgm/3", 3, path("tone.wav"), {}, false);
  ASSERT_TRUE(staged) << staged.error().message;
  EXPECT_EQ(staged->files, (std::vector<std::string>{"bgm/3"}));
  EXPECT_TRUE(staged->project);
  EXPECT_NE(slot_sample("bgm/3", 3), before);
  const std::string json = core::json::to_text(*staged);
  // The alias list is empty because no other slot shares slot 3's data, unlike slots 1 and 2.
  EXPECT_NE(json.find(R"("report":{"slot":3,"aliases":[],"rate":22050,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"(,"files":["bgm/3"]})"), std::string::npos) << json;

  // The new sample exported and read back by the probe: the encoder's
  // leading block, then 2000 samples at 22050 Hz in whole blocks of 28.
  const std::string wav = path("slot3.wav");
  ASSERT_TRUE(audio_export_wav(app, cache, "bgm/3", 3, wav, std::nullopt));
#ifdef TW_FFPROBE
  const std::string probe = path("probe.txt");
  ASSERT_EQ(t::run_program_quietly({TW_FFPROBE, "-v", "error", "-show_entries",
                                    "stream=codec_name,sample_rate,channels,duration_ts", "-of",
                                    "default=noprint_wrappers=1", "-o", probe, wav}),
            0);
  // 2000 samples need 72 blocks of 28 (71 hold just 1988), and the leading block makes 73: 73 * 28
  // = 2044. The rate is 22050 because the export was given none.
  EXPECT_EQ(file_text(probe), "codec_name=pcm_s16le\nsample_rate=22050\nchannels=1\nduration_ts=2044\n");
#endif

  // The system bank answers for sys/1, and only sys/1 changes.
  auto sys = audio_replace_sample(app, cache, "sys/1", 3, path("tone.wav"), {}, false);
  ASSERT_TRUE(sys) << sys.error().message;
  EXPECT_EQ(sys->files, (std::vector<std::string>{"sys/1"}));
}

TEST_F(AudioEdits, ImportASong) {
  open_project();
  auto song = audio_import_midi(app, cache, "bgm/3", 6, path("song.mid"), {}, false);
  ASSERT_TRUE(song) << song.error().message;
  EXPECT_EQ(song->files, (std::vector<std::string>{"bgm/3"}));
  EXPECT_EQ(song->report.cue, 6u);
  EXPECT_EQ(song->report.report.notes, 4u);
  const auto view = audio_bank(app, cache, "bgm/3");
  ASSERT_TRUE(view);
  // The view is read without telling the cache about the import, so the matching size shows that
  // staging made it drop the old bank.
  EXPECT_EQ((*view)->summary.tsq_bytes, song->report.tsq_after);
}

TEST_F(AudioEdits, Refusals) {
  struct Case {
    const char* what;
    std::optional<CommandError> got;
    CommandError want;
  };
  // Turns results of different types into one optional error so that they fit one table. A call
  // that wrongly succeeds gives no value, which compares unequal to the wanted error.
  const auto error_of = [](const auto& r) -> std::optional<CommandError> {
    if (r) return std::nullopt;
    return r.error();
  };
  // All of these are dry runs, so the missing project can't be what refuses them. An empty slot
  // has its own code here, not the AUDIO_EMPTY_SLOT that reading gives.
  const Case cases[] = {
      {"an unknown bank", error_of(audio_replace_sample(app, cache, "npc/2", 1, path("tone.wav"), {}, true)),
       {"AUDIO_UNKNOWN_BANK", "npc/2 is not a sound bank"}},
      {"a missing file", error_of(audio_replace_sample(app, cache, "bgm/3", 1, path("none.wav"), {}, true)),
       {"IO", path("none.wav") + ": No such file or directory"}},
      {"an empty slot", error_of(audio_replace_sample(app, cache, "bgm/3", 9, path("tone.wav"), {}, true)),
       {"SAMPLE_UNUSED", "Slot 9 holds no sample."}},
      {"cue 51", error_of(audio_import_midi(app, cache, "bgm/3", 51, path("song.mid"), {}, true)),
       {"CUE_RANGE", "Cue 51 can't be played (1–50)."}},
      {"a sound-effect cue", error_of(audio_import_midi(app, cache, "bgm/3", 1, path("song.mid"), {}, true)),
       {"CUE_SFX", "Cue 1 is a sound effect (one stream); MIDI goes into song cues."}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Done after the table's calls have run, as they need the open disc.
  app.take_disc();
  EXPECT_EQ(error_of(audio_import_midi(app, cache, "bgm/3", 6, path("song.mid"), {}, true)), kNoDisc);
}

// Two pages editing one bank at once, a sample replaced in each and a song
// imported: every edit is kept.
TEST_F(AudioEdits, OverlappingEditsAllLand) {
  open_project();
  const Bytes one = slot_sample("bgm/3", 1);
  const Bytes three = slot_sample("bgm/3", 3);
  std::atomic<int> failures{0};
  // Called on the worker threads, so it records a failure and carries on; a fatal assertion would
  // leave just this lambda.
  const auto check = [&](const auto& r) {
    if (!r) {
      ADD_FAILURE() << r.error().code << " " << r.error().message;
      ++failures;
    }
  };
  // All three edits rewrite the same file, bgm/3. If two of them read it before either had staged,
  // the later write would undo the earlier, so each has to read and stage as one step.
  std::thread a([&] { check(audio_replace_sample(app, cache, "bgm/3", 1, path("tone.wav"), {}, false)); });
  std::thread b([&] { check(audio_replace_sample(app, cache, "bgm/3", 3, path("tone.wav"), {}, false)); });
  std::thread c([&] { check(audio_import_midi(app, cache, "bgm/3", 6, path("song.mid"), {}, false)); });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_NE(slot_sample("bgm/3", 1), one);
  EXPECT_NE(slot_sample("bgm/3", 3), three);
  // The song: the sequence bank a MIDI import alone makes of the disc's bank.
  const auto banks = core::audio::list_sound_banks(disc->table->entries);
  const auto record = *core::audio::find_sound_bank(banks, "bgm/3");
  // Imports the song into the disc's untouched bank, with no sample replaced, as the reference for
  // the sequence half.
  const auto alone = core::audio::import_midi_song(record, std::vector<Bytes>{music_bank(1)}, 6,
                                                   t::smf_quarter_notes(4, 1), {}, {});
  ASSERT_TRUE(alone);
  const auto now = core::audio::parse_voice_bank(record, std::vector<Bytes>{*app.read_file_overlay_first(*disc, "bgm/3")});
  ASSERT_TRUE(now);
  // Compares the sequence halves alone: the voice half now holds two replaced samples that the
  // reference lacks.
  EXPECT_EQ(now->tsq, core::audio::parse_voice_bank(record, std::vector<Bytes>{alone->first.at(0).bytes})->tsq);
}

}  // namespace
}  // namespace tw::editor::commands
