/*
 * Checks the sound commands at two levels. The plain tests call single helpers with hand-made bank
 * entries, zone lists and registry files in a temporary folder, while the fixture's tests run
 * whole adds, listings and removals against a built disc. There, a real add stages bank bytes in
 * the open project, and added_cues finds the result by comparing the project's bytes with the
 * disc's, independently of the names in sounds.json. The fixture opens the disc but no project, so
 * a test must call open_project before an add that isn't a dry run or a removal can succeed.
 */
#include "editor/commands/audio/sounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/audio/bank.hpp"
#include "tw-core/audio/sound_edit.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using core::audio::BankKind;
using core::audio::SoundSlotEntry;
using Zones = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Binary mode keeps line ends untouched, so the text can be compared byte for byte. A file that
// can't be opened reads as an empty string.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are out before the next line reads the file.
void write_all(const std::filesystem::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

TEST(SoundsTest, BanksThatTakeNewSounds) {
  struct Case {
    BankKind kind;
    std::uint16_t index;
    bool takes;
  };
  for (const Case& c : {Case{BankKind::Music, 5, true}, Case{BankKind::Music, 0, true}, Case{BankKind::Music, 57, false},
                        Case{BankKind::SystemSe, 0, true}, Case{BankKind::FieldSe, 8, true},
                        Case{BankKind::NpcSound, 3, true}, Case{BankKind::Toy, 0, false},
                        Case{BankKind::Enemy, 4, false}, Case{BankKind::BabyForm, 1, false}}) {
    // The id is "x" and the file list is empty in each case, so the answer has to come from the
    // kind and the index.
    EXPECT_EQ(takes_new_sounds(SoundSlotEntry{"x", {}, c.index, c.kind}), c.takes)
        << static_cast<int>(c.kind) << " " << c.index;
  }
}

TEST(SoundsTest, FindsOnlyBanksThatTakeNewSounds) {
  // sys/0 owns two files, and sys/1 is not an entry of its own, so asking for sys/1 has to lead to
  // the sys/0 entry.
  const std::vector<SoundSlotEntry> banks{{"bgm/5", {10}, 5, BankKind::Music},
                                          {"bgm/57", {11}, 57, BankKind::Music},
                                          {"sys/0", {1, 2}, 0, BankKind::SystemSe},
                                          {"toy/0", {12}, 0, BankKind::Toy}};
  struct Case {
    const char* id;
    const char* found;  // null: refused
  };
  // bgm/99 isn't in the list at all, yet it gets the same refusal as bgm/57 and toy/0, which are
  // listed but take no sounds.
  for (const Case& c : {Case{"bgm/5", "bgm/5"}, Case{"sys/0", "sys/0"}, Case{"sys/1", "sys/0"}, Case{"bgm/57", nullptr},
                        Case{"toy/0", nullptr}, Case{"bgm/99", nullptr}}) {
    const auto bank = find_bank_for_new_sounds(banks, c.id);
    if (c.found) {
      ASSERT_TRUE(bank) << c.id;
      EXPECT_EQ(bank->id, c.found);
    } else {
      ASSERT_FALSE(bank) << c.id;
      EXPECT_EQ(bank.error(),
                (core::CommandError{"SOUND_BANK", std::string(c.id) + " doesn't take new sounds: pick a music bank "
                                                                      "(bgm/n), sys/0, sys/8 or an npcsnd bank."}));
    }
  }
}

TEST(SoundsTest, RenameNeedsAProject) {
  state::AppState app;
  EXPECT_FALSE(sounds_registry_path(app));
  // The name is a valid one, so the missing project is what gets refused.
  const auto renamed = sound_rename_run(app, "bgm/5", 3, "Bell");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), (core::CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
}

TEST(SoundsTest, RenameWritesTheProjectsRegistry) {
  namespace cp = core::project;
  project::install_project_hooks();
  core::testing::TempDir dir;
  state::AppState app;
  const auto disc = core::testing::open_built_disc(core::testing::DiscBuilder().build());
  app.set_disc(disc);
  auto made = cp::create_project({dir.path(), "Sounds", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  // Copied out here because the project is moved into the app by the next statement, after which
  // `made` must not be read.
  const auto file = made->folder / "sounds.json";
  *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
  EXPECT_EQ(sounds_registry_path(app), file);

  // Spaces and tabs are trimmed from both ends before the name is stored.
  ASSERT_TRUE(sound_rename_run(app, "bgm/5", 3, "  Bell \t"));
  ASSERT_TRUE(sound_rename_run(app, "sys/1", 0, "Chime"));  // kept under the id as given
  EXPECT_EQ(load_sound_names(file), (SoundNames{{"bgm/5#3", "Bell"}, {"sys/1#0", "Chime"}}));
  // A name that trims to nothing removes the entry instead of storing an empty string.
  ASSERT_TRUE(sound_rename_run(app, "bgm/5", 3, " "));
  ASSERT_TRUE(sound_rename_run(app, "bgm/9", 1, ""));  // written even when nothing was there
  EXPECT_EQ(load_sound_names(file), (SoundNames{{"sys/1#0", "Chime"}}));
}

TEST(SoundsTest, ScriptLineAndRegistryKey) {
  // A request is the cue plus 256 times the sound slot: 561 = 2 * 256 + 49, so slot 2 and cue 49.
  // The script line shows it as four uppercase hex digits, padded with zeros.
  EXPECT_EQ(sfx_script_line(561), "sfx 0x0231");
  EXPECT_EQ(sfx_script_line(0xABCD), "sfx 0xABCD");
  EXPECT_EQ(sfx_script_line(7), "sfx 0x0007");
  EXPECT_EQ(sound_registry_key("bgm/5", 12), "bgm/5#12");
  EXPECT_EQ(sound_registry_key("sys/0", 0), "sys/0#0");
}

TEST(SoundsTest, WhereABanksSoundsPlay) {
  // Pairs are (field music, battle music). Bank 5 is first in two pairs and second in two, {5, 5}
  // counting for both, which gives "2 zones" and "battles in 2". Bank 7 appears just as battle
  // music, so its sentence has no field part.
  const Zones zones{{5, 5}, {5, 9}, {9, 7}, {12, 5}};
  struct Case {
    BankKind kind;
    std::uint16_t index;
    const char* text;
  };
  for (const Case& c : {
           // Neither 0 nor 47 occurs in the zones, and yet they don't get the "no zone plays it"
           // sentence that bgm/30 gets: these two indexes have texts of their own.
           Case{BankKind::Music, 0, "everywhere but the flight (the common music bank)"},
           Case{BankKind::Music, 47, "in scenes (Event_SceneSetupTask loads bgm/47)"},
           Case{BankKind::Music, 5, "in the 2 zones whose music is bgm/5, and battles in 2"},
           Case{BankKind::Music, 12, "in the 1 zone whose music is bgm/12"},
           Case{BankKind::Music, 9, "in the 1 zone whose music is bgm/9, and battles in 1"},
           Case{BankKind::Music, 7, "in battles of the 1 zone whose battle music is bgm/7"},
           Case{BankKind::Music, 30, "where a script or scene loads bgm/30 (no zone plays it)"},
           Case{BankKind::SystemSe, 0, "everywhere: the system bank stays loaded from boot"},
           Case{BankKind::FieldSe, 8, "in the field (the field sound bank)"},
           Case{BankKind::NpcSound, 0, "in npc/9's areas (its NPC sound bank)"},
           Case{BankKind::NpcSound, 8, "in npc/42's areas (its NPC sound bank)"},
           Case{BankKind::NpcSound, 9, "where its pack loads it"},
           Case{BankKind::Toy, 0, ""},
           Case{BankKind::Enemy, 3, ""},
       }) {
    // An npcsnd index is not the npc number: 0 answers npc/9 and 8 answers npc/42, while 9 gets a
    // general sentence. Toy and enemy banks give an empty string rather than an error.
    EXPECT_EQ(sound_plays_text(SoundSlotEntry{"x", {}, c.index, c.kind}, zones), c.text);
  }
}

TEST(SoundsTest, RegistryReadsNothingFromAMissingOrForeignFile) {
  core::testing::TempDir dir;
  const auto file = dir / "sounds.json";
  EXPECT_TRUE(load_sound_names(file).empty());
  // Each text fails at a different depth: nothing at all, JSON cut short, a root that is no
  // object, `sounds` that is no object, and a name that is a number.
  for (const char* text : {"", "{", "[]", R"({"sounds": []})", R"({"sounds": {"bgm/5#1": 3}})"}) {
    write_all(file, text);
    EXPECT_TRUE(load_sound_names(file).empty()) << text;
  }
  // Sound JSON without a `sounds` key is no error either; it simply holds no names.
  write_all(file, R"({"other": 1})");
  EXPECT_TRUE(load_sound_names(file).empty());
}

TEST(SoundsTest, RegistryWritesSortedKeepsOtherKeysAndSetsAside) {
  core::testing::TempDir dir;
  const auto file = dir / "sounds.json";
  ASSERT_TRUE(save_sound_names(file, {}));
  // The exact text matters here: two-space indentation, an empty object for no names, and no line
  // break at the end.
  EXPECT_EQ(read_all(file), "{\n  \"sounds\": {}\n}");

  // The key `note` is foreign to the registry and must outlive the read and rewrite that each
  // naming below makes.
  write_all(file, R"({"note": "mine", "sounds": {"sys/0#3": "old"}})");
  ASSERT_TRUE(set_sound_name(file, "bgm/5#12", "Bell"));
  ASSERT_TRUE(set_sound_name(file, "bgm/10#1", "Gong"));
  // The keys are in string order, where bgm/10 comes before bgm/5 because '1' sorts before '5'.
  EXPECT_EQ(load_sound_names(file), (SoundNames{{"bgm/10#1", "Gong"}, {"bgm/5#12", "Bell"}, {"sys/0#3", "old"}}));
  EXPECT_NE(read_all(file).find("\"note\": \"mine\""), std::string::npos);
  // No value forgets the name: the key is erased, not kept with an empty name.
  ASSERT_TRUE(set_sound_name(file, "sys/0#3", std::nullopt));
  EXPECT_EQ(load_sound_names(file).count("sys/0#3"), 0u);

  // A file that is no registry is moved aside, never overwritten.
  for (const char* broken : {"{not json", R"({"sounds": 4})"}) {
    // The first text isn't JSON, the second is JSON with `sounds` of the wrong type; both have to
    // be set aside when the next name is saved.
    write_all(file, broken);
    ASSERT_TRUE(set_sound_name(file, "bgm/5#1", "New"));
    // Nothing is carried over from the file set aside, so the new name stands alone.
    EXPECT_EQ(load_sound_names(file), (SoundNames{{"bgm/5#1", "New"}}));
  }
  EXPECT_EQ(read_all(dir / "sounds.json.bad"), "{not json");
  // The second file takes the next free suffix, so the copy set aside first keeps its contents.
  EXPECT_EQ(read_all(dir / "sounds.json.bad.2"), R"({"sounds": 4})");
}

TEST(SoundsTest, ConcurrentRenamesAllStay) {
  core::testing::TempDir dir;
  const auto file = dir / "sounds.json";
  constexpr int kEach = 40;
  // `bank` is taken by value, so each thread works on its own string; the shared state is the file
  // alone.
  auto namer = [&](std::string bank) {
    for (int cue = 0; cue < kEach; ++cue) {
      // A failed ASSERT returns from this lambda and ends just this thread's loop, so the joins
      // below are still reached.
      ASSERT_TRUE(set_sound_name(file, sound_registry_key(bank, cue), bank));
    }
  };
  std::thread a(namer, "bgm/5");
  std::thread b(namer, "sys/0");
  a.join();
  b.join();
  // The two threads write different keys, so 40 + 40 = 80 names must remain. If reading and
  // writing weren't under one hold of the lock, a thread could write back an old map and lose the
  // other's name.
  EXPECT_EQ(load_sound_names(file).size(), 2u * kEach);
}


// --- Adding, listing and removing sounds on a builder disc.

namespace t = core::testing;
using core::Bytes;

// Slots 1 and 2 share a looped tone, slot 3 a one-shot tone.
Bytes sfx_voice_bank(std::uint32_t seed) {
  return t::tvb_bank({{{1, 2}, t::adpcm_tone(4, seed, true), 0x1FC080FF}, {{3}, t::adpcm_tone(2, seed + 1), 0x1234}});
}
// Puts the sequences and the voice bank into one file, as bgm/3, sys/8 and npcsnd/0 have them. The
// system bank instead has them apart, as sys/0 and sys/1.
Bytes sfx_music_bank(std::uint32_t seed) { return t::sequence_voice_file(t::tsq_feature_bank(), sfx_voice_bank(seed)); }

// A tenth of a second of a 440 Hz tone as a mono WAV.
Bytes tone_wav(double seconds = 0.1) {
  // The default of 0.1 s gives 22050 * 0.1 = 2205 samples.
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(22050 * seconds));
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    // A peak of 12000 stays well inside the 16-bit range, so the cast can't overflow. One cycle is
    // about 50 samples long.
    pcm[i] = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * 3.14159265358979 * 440 * double(i) / 22050)));
  }
  return t::wav_pcm16(pcm, 1, 22050);
}

// bgm/3, bgm/57, the system pair, sys/8 and npcsnd/0; a project when a test
// opens one.
class SoundCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    project::install_project_hooks();
    // Each voice bank gets its own seed. bgm/57 is there so that tests can see a music bank on the
    // disc being left out or refused.
    disc = t::open_built_disc(t::DiscBuilder()
                                  .file("bgm/3", sfx_music_bank(1))
                                  .file("bgm/57", sfx_music_bank(2))
                                  .file("sys/0", t::tsq_feature_bank())
                                  .file("sys/1", sfx_voice_bank(3))
                                  .file("sys/8", sfx_music_bank(4))
                                  .file("npcsnd/0", sfx_music_bank(5))
                                  .build());
    app.set_disc(disc);
    // The file's stem, "Door Creak", is what an add uses as the name when none is typed.
    write_all(dir / "Door Creak.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
  }
  // The folder is a parameter so that one test can open several projects in turn inside the same
  // temporary folder.
  void open_project(const std::string& folder = "p") {
    namespace cp = core::project;
    auto made = cp::create_project({dir.path() / folder, "Sounds", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Comes after the swap above, so the overlay is reloaded for the project just installed and
    // not for the one held before.
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Builds a request with default options; nothing runs until it is passed to sound_add_run.
  SoundAddRequest add(std::string bank, bool dry_run, std::optional<std::string> name = std::nullopt) {
    return {std::move(bank), (dir / "Door Creak.wav").string(), std::move(name), {}, dry_run};
  }
  // Tells from the bytes alone which cues the project added, so a test can check staging without
  // relying on sound_list_run. The results are dereferenced unchecked: `id` must be the id of a
  // bank on the fixture's disc.
  std::vector<std::uint64_t> added_cues(const std::string& id) {
    const auto banks = core::audio::list_sound_banks(disc->table->entries);
    const auto record = *core::audio::find_sound_bank(banks, id);
    std::vector<Bytes> now, retail;
    // A bank can span several files, sys/0 for one. Both vectors are filled in the order of
    // record.files, so the same position means the same file in each.
    for (const auto global : record.files) {
      const std::string file = (*core::fs::file_entry_by_index(*disc->table, global))->id;
      now.push_back(*app.read_file_overlay_first(*disc, file));
      retail.push_back(*core::fs::read_disc_file(*disc, file));
    }
    return core::audio::added_sound_cues(record, now, retail);
  }
  // Declared first and so destroyed last: the app and the project it holds are gone before the
  // folder is cleaned up.
  core::testing::TempDir dir;
  Bytes wav = tone_wav();
  state::DiscHandle disc;
  state::AppState app;
  GameDataCache game_data;
};

TEST_F(SoundCommands, ListsTheBanksThatTakeSounds) {
  auto list = sound_list_run(app, game_data);
  ASSERT_TRUE(list) << list.error().message;
  std::vector<std::string> ids;
  for (const auto& b : list->banks) ids.push_back(b.id);
  // bgm/57 is on the disc but takes no sounds, and sys/1 is part of the sys/0 entry, so neither is
  // listed.
  EXPECT_EQ(ids, (std::vector<std::string>{"bgm/3", "sys/0", "sys/8", "npcsnd/0"}));
  EXPECT_TRUE(list->sounds.empty());
  const SoundBankRoom& sys = list->banks[1];
  EXPECT_EQ(sys.plays, "everywhere: the system bank stays loaded from boot");
  EXPECT_EQ(sys.free_cues, 44u);  // the feature bank holds cues 1 to 6
  // Nothing streams from this bank, so no reserve comes off its room.
  EXPECT_EQ(sys.free, sys.spu_cap - sys.adpcm);
  EXPECT_FALSE(sys.streams);
  const std::string json = core::json::to_text(list->banks[0]);
  // The keys come out in the order json_record lists them, so the start of the text can be
  // compared directly.
  EXPECT_TRUE(json.starts_with(R"({"id":"bgm/3","soundSlot":)")) << json;
  EXPECT_NE(json.find(R"x("plays":"where a script or scene loads bgm/3 (no zone plays it)")x"), std::string::npos) << json;
}

TEST_F(SoundCommands, ADryRunNeedsNoProjectAndChangesNothing) {
  // One call covers three things: the id sys/1, a name of nothing but spaces, and no project open.
  auto dry = sound_add_run(app, game_data, add("sys/1", true, "  "));
  ASSERT_TRUE(dry) << dry.error().message;
  EXPECT_EQ(dry->bank, "sys/0");
  EXPECT_EQ(dry->name, "Door Creak");  // the file's stem when no name is typed
  EXPECT_FALSE(dry->project);
  EXPECT_TRUE(dry->files.empty());
  // The new sound takes the top cue, 50, although the bank's own cues end at 6 and 7 is free.
  EXPECT_EQ(dry->report.cue, 50u);
  EXPECT_EQ(dry->script, sfx_script_line(dry->report.request));
  // The cue is the low byte and the slot the high one: in slot 2, cue 50 would be 50 + 512 = 562,
  // or 0x0232.
  EXPECT_EQ(dry->report.request, 50 + 256 * dry->report.sound_slot);
  EXPECT_EQ(dry->warnings, (std::vector<std::string>{"It plays everywhere: the system bank stays loaded from boot."}));
  // Read back through the overlay, the bank still has no cue that the disc's copy lacks.
  EXPECT_TRUE(added_cues("sys/0").empty());
  const std::string json = core::json::to_text(*dry);
  // An absent project is written as null, not left out, and the empty file list is likewise
  // written as [].
  EXPECT_TRUE(json.starts_with(R"({"project":null,"report":{"cue":50,"slot":)")) << json;
  EXPECT_NE(json.find(R"(,"files":[],"warnings":[)"), std::string::npos) << json;
}

// A file name that isn't UTF-8, or that no sound can be named (a line break
// in it, or too long), names nothing; the sound is added all the same.
TEST_F(SoundCommands, AFileNameThatIsntAFitNameNamesNothing) {
  // The byte 0xFF never occurs in UTF-8, and 101 characters is one over the limit. The same faults
  // in a typed name are refused, but a name taken from the file is just dropped.
  for (const std::string& stem : {std::string("Door\xFF"), std::string("Door\nCreak"), std::string(101, 'd')}) {
    const auto odd = dir / (stem + ".wav");
    std::filesystem::copy_file(dir / "Door Creak.wav", odd);
    SoundAddRequest request = add("sys/0", true);
    request.path = odd.string();
    auto dry = sound_add_run(app, game_data, request);
    ASSERT_TRUE(dry) << dry.error().message;
    EXPECT_FALSE(dry->name) << stem.substr(0, 20);
    // The whole reply must be valid UTF-8, so the stem's stray byte must not get into any of its
    // fields.
    EXPECT_TRUE(core::disc::is_valid_utf8(core::json::to_text(*dry)));
  }
}

TEST_F(SoundCommands, AddListRenameAndRemove) {
  open_project();
  auto added = sound_add_run(app, game_data, add("bgm/3", false, " Creak "));
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(added->files, (std::vector<std::string>{"bgm/3"}));
  ASSERT_TRUE(added->project);
  EXPECT_EQ(added->name, "Creak");
  EXPECT_EQ(added_cues("bgm/3"), (std::vector<std::uint64_t>{50}));

  auto list = sound_list_run(app, game_data);
  ASSERT_TRUE(list) << list.error().message;
  // An ASSERT, because the lines below index the first sound.
  ASSERT_EQ(list->sounds.size(), 1u);
  const AddedSound& s = list->sounds[0];
  EXPECT_EQ(s.bank, "bgm/3");
  EXPECT_EQ(s.cue, 50);
  EXPECT_EQ(s.name, "Creak");
  EXPECT_EQ(s.request, added->report.request);
  EXPECT_EQ(s.slot, added->report.slot);
  EXPECT_EQ(s.bytes, added->report.bytes);
  EXPECT_EQ(s.rate, added->report.rate);
  // A 16-byte ADPCM block decodes to 28 samples. So 1600 bytes are 2800 samples, about 0.127 s at
  // 22050 Hz.
  EXPECT_DOUBLE_EQ(s.seconds, s.bytes * 28.0 / 16.0 / s.rate);
  EXPECT_FALSE(s.looping);
  EXPECT_EQ(list->banks[0].sounds, 1u);
  EXPECT_EQ(list->banks[0].adpcm, added->report.bank_adpcm);
  // The bank has the same sequences as sys/0, cues 1 to 6, and the added sound takes one more: 50
  // - 6 - 1 = 43.
  EXPECT_EQ(list->banks[0].free_cues, 43u);

  ASSERT_TRUE(sound_rename_run(app, "bgm/3", 50, "Hinge"));
  EXPECT_EQ(sound_list_run(app, game_data)->sounds[0].name, "Hinge");

  // A retail cue is not the project's to remove.
  const auto retail = sound_remove_run(app, "bgm/3", 1);
  ASSERT_FALSE(retail);
  EXPECT_EQ(retail.error(), (core::CommandError{"SOUND_NOT_OURS", "Cue 1 of bgm/3 isn't a sound the project added."}));
  auto removed = sound_remove_run(app, "bgm/3", 50);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(removed->files, (std::vector<std::string>{"bgm/3"}));
  EXPECT_TRUE(added_cues("bgm/3").empty());
  EXPECT_TRUE(sound_list_run(app, game_data)->sounds.empty());
  // Removing the sound must also drop its name, or a later sound given cue 50 would show up as
  // "Hinge".
  EXPECT_TRUE(load_sound_names(dir / "p" / "sounds.json").empty());
}

// The error of a refused call; none when it was answered.
template <class T>
std::optional<core::CommandError> refusal(const core::CommandResult<T>& r) {
  // Leaves out the value type, so adds, removals and listings can be compared in the same way.
  if (r) return std::nullopt;
  return r.error();
}

TEST_F(SoundCommands, Refusals) {
  using Run = std::function<std::optional<core::CommandError>()>;
  const auto adding = [&](SoundAddRequest r) -> Run {
    // The request is captured by value because the call runs later, when the argument is gone.
    // `app` is reached through `this`, so the call sees the state at the time it runs.
    return [this, r] { return refusal(sound_add_run(app, game_data, r)); };
  };
  const auto removing = [&](std::string bank, std::uint32_t cue) -> Run {
    return [this, bank, cue] { return refusal(sound_remove_run(app, bank, cue)); };
  };
  struct Case {
    const char* what;
    Run run;
    core::CommandError want;
  };
  const std::string no_project = "Open or create a project to save edits.";
  const auto missing = (dir / "missing.wav").string();
  // The dry runs show that the bank and the audio file are checked even with no project open.
  const Case before_project[] = {
      {"a real add without a project", adding(add("bgm/3", false)), {"NO_PROJECT", no_project}},
      {"a removal without a project", removing("bgm/3", 50), {"NO_PROJECT", no_project}},
      {"the flight's bank", adding(add("bgm/57", true)),
       {"SOUND_BANK", "bgm/57 doesn't take new sounds: pick a music bank (bgm/n), sys/0, sys/8 or an npcsnd bank."}},
      {"a file that is no bank", adding(add("npc/3", true)),
       {"SOUND_BANK", "npc/3 doesn't take new sounds: pick a music bank (bgm/n), sys/0, sys/8 or an npcsnd bank."}},
      {"a missing audio file", adding({"bgm/3", missing, std::nullopt, {}, true}),
       {"IO", missing + ": No such file or directory"}},
  };
  // Has to run before open_project below, or the two NO_PROJECT cases would get past that check.
  for (const Case& c : before_project) EXPECT_EQ(c.run(), c.want) << c.what;
  open_project();
  // sys/1 leads to sys/0 here too, and this message names the bank found, while SOUND_BANK quotes
  // the id as given.
  EXPECT_EQ(removing("sys/1", 3)(),
            (core::CommandError{"SOUND_NOT_OURS", "Cue 3 of sys/0 isn't a sound the project added."}));
  // The project stays open, so what the calls below lack is the disc alone.
  app.take_disc();
  const core::CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(adding(add("bgm/3", true))(), no_disc);
  EXPECT_EQ(removing("bgm/3", 50)(), no_disc);
  EXPECT_EQ(refusal(sound_list_run(app, game_data)), no_disc);
}

// A name that is too long, or holds a character that shows as something
// else or as nothing, is refused by the add (dry run or not) and by a
// rename; nothing is staged or named.
TEST_F(SoundCommands, NamesNoSoundCanHave) {
  // With a project open, real adds and renames can't stop at NO_PROJECT, so the name is what gets
  // refused.
  open_project();
  const std::string too_long = "The sound's name is too long: keep it to 100 characters.";
  // The name with a zero character needs its length, 4 + 1 + 5 = 10; built from the literal alone,
  // it would end at "Door".
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1'000'000, 'n'), too_long},
      {std::string(101, 'n'), too_long},
      {std::string("Door\0Creak", 10), "The sound's name can't hold a control character (U+0000)."},
      {"Door\nCreak", "The sound's name can't hold a line break (U+000A)."},
      {"Door\u2028Creak", "The sound's name can't hold a line break (U+2028)."},
      {"Door\x1B[2J", "The sound's name can't hold a control character (U+001B)."},
      {"kaerC\u202Eroo", "The sound's name can't hold a text-direction control (U+202E)."},
      {"Door\u2067Creak", "The sound's name can't hold a text-direction control (U+2067)."},
  };
  for (const auto& [name, message] : cases) {
    const core::CommandError want{"SOUND_NAME", message};
    EXPECT_EQ(refusal(sound_add_run(app, game_data, add("bgm/3", true, name))), want) << name.substr(0, 20);
    EXPECT_EQ(refusal(sound_add_run(app, game_data, add("bgm/3", false, name))), want) << name.substr(0, 20);
    // Cue 50 doesn't exist in the bank, but a rename reads no bank, so the missing cue is not an
    // error.
    EXPECT_EQ(refusal(sound_rename_run(app, "bgm/3", 50, name)), want) << name.substr(0, 20);
  }
  EXPECT_TRUE(added_cues("bgm/3").empty());
  EXPECT_TRUE(load_sound_names(dir / "p" / "sounds.json").empty());
  // The limit includes its last value: 100 characters pass, 101 are refused above.
  auto longest = sound_add_run(app, game_data, add("bgm/3", true, std::string(100, 'n')));
  ASSERT_TRUE(longest) << longest.error().message;
  EXPECT_EQ(longest->name, std::string(100, 'n'));
}

TEST_F(SoundCommands, KeepsAddedSoundsInARebuiltBank) {
  open_project();
  // Read from the disc and not through the overlay, so it never holds an added sound and can stand
  // for a freshly rebuilt bank.
  const Bytes retail = *core::fs::read_disc_file(*disc, "bgm/3");
  // Nothing added, or a bank that takes no sounds: the bytes as given.
  EXPECT_EQ(*keep_added_sounds(app, *disc, "bgm/3", retail), retail);
  // Three bytes that are no bank come back as they are: for a bank that takes no sounds nothing is
  // parsed, so nothing can fail.
  EXPECT_EQ(*keep_added_sounds(app, *disc, "bgm/57", Bytes{1, 2, 3}), (Bytes{1, 2, 3}));
  ASSERT_TRUE(sound_add_run(app, game_data, add("bgm/3", false)));
  const auto kept = keep_added_sounds(app, *disc, "bgm/3", retail);
  ASSERT_TRUE(kept) << kept.error().message;
  const auto banks = core::audio::list_sound_banks(disc->table->entries);
  const auto record = *core::audio::find_sound_bank(banks, "bgm/3");
  // The bank is a single file, hence one element on each side. Cue 50 was missing from the bytes
  // passed in, so it was put back from the project's copy.
  EXPECT_EQ(core::audio::added_sound_cues(record, std::vector<Bytes>{*kept}, std::vector<Bytes>{retail}),
            (std::vector<std::uint64_t>{50}));
}

// Two pages changing one bank's sounds at once, each sending its edits one
// after another: every edit of both is kept.
TEST_F(SoundCommands, OverlappingAddsAndRemovalsAllLand) {
  constexpr int kEach = 3;
  struct Case {
    const char* what;
    int first;           // sounds added before
    bool second_removes; // else the second page adds too
    std::size_t after;
  };
  // Two pages adding three each make 0 + 3 + 3 = 6. Three there before, three added and three
  // removed leave 3.
  const Case cases[] = {
      {"two adding", 0, false, 2 * kEach},
      {"one adding, one taking out those there before", kEach, true, kEach},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh project in a folder of its own, so sounds from the case before don't
    // count.
    open_project(c.what);
    for (int n = 0; n < c.first; ++n) ASSERT_TRUE(sound_add_run(app, game_data, add("bgm/3", false)));
    // Taken before the threads start, so the removing page goes through a fixed list and never
    // touches a cue the other page is just adding.
    const std::vector<std::uint64_t> before = added_cues("bgm/3");
    ASSERT_EQ(before.size(), static_cast<std::size_t>(c.first));
    const auto adding = [&] {
      for (int n = 0; n < kEach; ++n) {
        const auto r = sound_add_run(app, game_data, add("bgm/3", false));
        // r.error() is evaluated only when the check fails, since the macro skips the streamed
        // message otherwise.
        EXPECT_TRUE(r.has_value()) << r.error().code << " " << r.error().message;
      }
    };
    const auto removing = [&] {
      for (const std::uint64_t cue : before) {
        const auto r = sound_remove_run(app, "bgm/3", static_cast<std::uint32_t>(cue));
        EXPECT_TRUE(r.has_value()) << r.error().code << " " << r.error().message;
      }
    };
    // Both pages change the same file. If an edit didn't hold the lock from reading the bank to
    // staging it, two could start from the same bytes and the later would wipe out the earlier.
    t::run_at_once(adding, [&] { c.second_removes ? removing() : adding(); });
    EXPECT_EQ(added_cues("bgm/3").size(), c.after);
  }
}

TEST_F(SoundCommands, CommandsAnswerThroughTheTable) {
  // This app has its own state and shares just the disc with the fixture. It has no project, which
  // is why the removal at the end answers NO_PROJECT.
  auto handler_app = make_app({});
  handler_app->states.find<state::AppState>()->set_disc(disc);
  const auto handler = make_command_handler(handler_app);
  // Quoted as JSON so that characters in the folder's path that need escaping can't break the
  // arguments.
  const auto path = dispatch::testing::json_quoted((dir / "Door Creak.wav").string());
  const auto dry = testing::call_command(
      handler, "sound_add", R"({"bank":"npcsnd/0","path":)" + path + R"(,"options":[22050],"dryRun":true})");
  EXPECT_EQ(dry.kind, dispatch::testing::Answer::Kind::Resolve) << dry.text;
  EXPECT_NE(dry.text.find(R"x("warnings":["It plays in npc/9's areas (its NPC sound bank)."])x"), std::string::npos)
      << dry.text;
  const auto list = testing::call_command(handler, "sound_list", "{}");
  EXPECT_TRUE(list.text.starts_with(R"({"banks":[{"id":"bgm/3",)")) << list.text;
  const auto removal = testing::call_command(handler, "sound_remove", R"({"bank":"bgm/3","cue":50})");
  EXPECT_EQ(removal.text, dispatch::testing::error_json("NO_PROJECT", "Open or create a project to save edits."));
}

TEST(SoundsTest, StreamedSongBufferWarning) {
  struct Case {
    std::uint16_t frames;
    const char* warning;  // null: none
  };
  // 40 frames print as 2.0 s and still warn, so the unrounded time is compared, and the limit
  // falls between 40 and 41. The time isn't proportional to the frames: 17 keep just 0.1 s, not
  // the 0.85 s that 40 frames at 2.0 s would suggest.
  for (const Case& c : {Case{40, "bgm/9's streamed song keeps 2.0 s buffered now (at 22 kHz stereo); long loads "
                                  "may make it stop and start again."},
                        Case{41, nullptr}, Case{56, nullptr},
                        Case{17, "bgm/9's streamed song keeps 0.1 s buffered now (at 22 kHz stereo); long loads may "
                                 "make it stop and start again."}}) {
    // The null case is split off because a std::string must not be built from a null pointer.
    EXPECT_EQ(stream_buffer_warning("bgm/9", c.frames),
              c.warning ? std::optional<std::string>(c.warning) : std::nullopt)
        << c.frames;
  }
}

}  // namespace
}  // namespace tw::editor::commands
