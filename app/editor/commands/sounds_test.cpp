/*
 * Exercises the sound commands on four sides: which banks accept new sounds, the text that says
 * where a bank is heard, renaming through the app state, and the sounds.json registry itself. The
 * bank and text tests work on hand-made SoundSlotEntry values. The registry tests write real files
 * in a temporary folder and read them back with load_sound_names, or byte for byte with read_all.
 * The rename tests join both ends: sound_rename_run needs an open project, and its result is
 * checked in that project's registry.
 */
#include "editor/commands/sounds.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "editor/project/project_store.hpp"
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

// Binary mode keeps line ends as stored, so tests can compare exact bytes. A file that can't be
// opened gives an empty string, not an error.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream empties an existing file first and closes at the end of the statement, so
// the text is on disk before the next call reads it.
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
    // Id "x" and the empty list are the same in each case, so kind and index alone decide. Kind
    // isn't enough: Music 5 is accepted and Music 57 refused.
    EXPECT_EQ(takes_new_sounds(SoundSlotEntry{"x", {}, c.index, c.kind}), c.takes)
        << static_cast<int>(c.kind) << " " << c.index;
  }
}

TEST(SoundsTest, FindsOnlyBanksThatTakeNewSounds) {
  const std::vector<SoundSlotEntry> banks{{"bgm/5", {10}, 5, BankKind::Music},
                                          {"bgm/57", {11}, 57, BankKind::Music},
                                          {"sys/0", {1, 2}, 0, BankKind::SystemSe},
                                          {"toy/0", {12}, 0, BankKind::Toy}};
  struct Case {
    const char* id;
    const char* found;  // null: refused
  };
  // Being listed and being accepted are separate: bgm/57 and toy/0 are in banks yet refused, while
  // sys/1 is not in banks and still resolves to the sys/0 entry. The absent bgm/99 has no such
  // fallback.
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
  // Taken before the project is moved from on the next statement; made->folder must not be read
  // after that.
  const auto file = made->folder / "sounds.json";
  *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
  EXPECT_EQ(sounds_registry_path(app), file);

  // Spaces and tabs around a name are trimmed, so "Bell" is stored under "bgm/5#3".
  ASSERT_TRUE(sound_rename_run(app, "bgm/5", 3, "  Bell \t"));
  ASSERT_TRUE(sound_rename_run(app, "sys/1", 0, "Chime"));  // kept under the id as given
  EXPECT_EQ(load_sound_names(file), (SoundNames{{"bgm/5#3", "Bell"}, {"sys/1#0", "Chime"}}));
  // Nothing is left of this name after trimming, which removes the entry instead of storing an
  // empty name.
  ASSERT_TRUE(sound_rename_run(app, "bgm/5", 3, " "));
  ASSERT_TRUE(sound_rename_run(app, "bgm/9", 1, ""));  // written even when nothing was there
  EXPECT_EQ(load_sound_names(file), (SoundNames{{"sys/1#0", "Chime"}}));
}

TEST(SoundsTest, ScriptLineAndRegistryKey) {
  // Four upper-case hex digits, padded with zeros: 561 = 2*256 + 3*16 + 1, so 0x0231.
  EXPECT_EQ(sfx_script_line(561), "sfx 0x0231");
  EXPECT_EQ(sfx_script_line(0xABCD), "sfx 0xABCD");
  EXPECT_EQ(sfx_script_line(7), "sfx 0x0007");
  EXPECT_EQ(sound_registry_key("bgm/5", 12), "bgm/5#12");
  EXPECT_EQ(sound_registry_key("sys/0", 0), "sys/0#0");
}

TEST(SoundsTest, WhereABanksSoundsPlay) {
  // Each pair is a zone's music, then its battle music. For bank 5 the first number matches in {5,
  // 5} and {5, 9}, and the second in {5, 5} and {12, 5}, hence "2 zones" and "battles in 2". Bank
  // 7 matches only as a second number, bank 30 not at all.
  const Zones zones{{5, 5}, {5, 9}, {9, 7}, {12, 5}};
  struct Case {
    BankKind kind;
    std::uint16_t index;
    const char* text;
  };
  for (const Case& c : {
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
    EXPECT_EQ(sound_plays_text(SoundSlotEntry{"x", {}, c.index, c.kind}, zones), c.text);
  }
}

TEST(SoundsTest, RegistryReadsNothingFromAMissingOrForeignFile) {
  core::testing::TempDir dir;
  const auto file = dir / "sounds.json";
  EXPECT_TRUE(load_sound_names(file).empty());
  // In turn: an empty file, cut-off JSON, a root that is no object, "sounds" that is no object,
  // and a name that is no string.
  for (const char* text : {"", "{", "[]", R"({"sounds": []})", R"({"sounds": {"bgm/5#1": 3}})"}) {
    write_all(file, text);
    EXPECT_TRUE(load_sound_names(file).empty()) << text;
  }
  write_all(file, R"({"other": 1})");
  EXPECT_TRUE(load_sound_names(file).empty());
}

TEST(SoundsTest, RegistryWritesSortedKeepsOtherKeysAndSetsAside) {
  core::testing::TempDir dir;
  const auto file = dir / "sounds.json";
  ASSERT_TRUE(save_sound_names(file, {}));
  EXPECT_EQ(read_all(file), "{\n  \"sounds\": {}\n}");

  write_all(file, R"({"note": "mine", "sounds": {"sys/0#3": "old"}})");
  ASSERT_TRUE(set_sound_name(file, "bgm/5#12", "Bell"));
  ASSERT_TRUE(set_sound_name(file, "bgm/10#1", "Gong"));
  EXPECT_EQ(load_sound_names(file), (SoundNames{{"bgm/10#1", "Gong"}, {"bgm/5#12", "Bell"}, {"sys/0#3", "old"}}));
  EXPECT_NE(read_all(file).find("\"note\": \"mine\""), std::string::npos);
  ASSERT_TRUE(set_sound_name(file, "sys/0#3", std::nullopt));
  EXPECT_EQ(load_sound_names(file).count("sys/0#3"), 0u);

  // A file that is no registry is moved aside, never overwritten.
  for (const char* broken : {"{not json", R"({"sounds": 4})"}) {
    // The second round breaks the file that the first round had just repaired. Since
    // sounds.json.bad is taken by then, the second copy goes to sounds.json.bad.2 and both broken
    // texts survive.
    write_all(file, broken);
    ASSERT_TRUE(set_sound_name(file, "bgm/5#1", "New"));
    EXPECT_EQ(load_sound_names(file), (SoundNames{{"bgm/5#1", "New"}}));
  }
  EXPECT_EQ(read_all(dir / "sounds.json.bad"), "{not json");
  EXPECT_EQ(read_all(dir / "sounds.json.bad.2"), R"({"sounds": 4})");
}

TEST(SoundsTest, ConcurrentRenamesAllStay) {
  core::testing::TempDir dir;
  const auto file = dir / "sounds.json";
  constexpr int kEach = 40;
  auto namer = [&](std::string bank) {
    for (int cue = 0; cue < kEach; ++cue) {
      ASSERT_TRUE(set_sound_name(file, sound_registry_key(bank, cue), bank));
    }
  };
  // Both threads change the same file under different keys. If one read the registry while the
  // other was between reading and writing, a name would be lost and the count would fall below 80.
  std::thread a(namer, "bgm/5");
  std::thread b(namer, "sys/0");
  a.join();
  b.join();
  EXPECT_EQ(load_sound_names(file).size(), 2u * kEach);
}

}  // namespace
}  // namespace tw::editor::commands
