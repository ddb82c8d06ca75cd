/*
 * Runs the character commands against a small built disc and compares their replies, errors and
 * staged files. A fixture opens the disc, and a test opens a project when it needs one, so the
 * refusals without a project can be checked first. Most tests call the command functions directly;
 * one sends the same kind of work as JSON through the command handler, with an app state of its
 * own. The manifest's revision and its list of staged files tell whether a call staged something.
 * Character files are written to a temporary folder, and their pixels are read back from the
 * staged system image.
 */
#include "editor/commands/scripts/chars.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/character_discs.hpp"
#include "tw-core/testing/character_files.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
using core::Bytes;
using core::CommandError;

// npc/4: three actors wearing its one model. npc/5 and npc/17: the shared
// builder's source pack (slot 2 animated, slot 3 the same look again, slot 4
// still, slot 5 without a model).
Bytes target_pack() {
  // The counts matter to the tests: with one model in the pack the state reports room for 47 more,
  // and with no poses added, room for 16 pose blocks.
  core::testing::PackSpec spec;
  spec.models = {core::testing::character_model()};
  spec.programs = {Bytes{0x00}};
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.model = 0, .program = 0, .ladder = {}});
  return core::testing::build_npc_pack(spec).bytes;
}

// Shared setup: each test gets a fresh disc and app state with no project. A test that stages
// edits has to call open_project first; until then a bring is refused with NO_PROJECT.
class Characters : public ::testing::Test {
 protected:
  // The two blank system images are built at x 512 and x 576, and the VRAM coordinates in the
  // texture tests count on those places. Both source packs hold the same bytes, so npc/17 missing
  // from the offered characters comes from its number and not from its content.
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    disc = core::testing::open_built_disc(core::testing::DiscBuilder()
                                              .file("npc/4", target_pack())
                                              .file("npc/5", core::testing::character_source_pack())
                                              .file("npc/17", core::testing::character_source_pack())
                                              .file("sys/2", core::testing::blank_system_image(512))
                                              .file("sys/7", core::testing::blank_system_image(576))
                                              .build());
    app.set_disc(disc);
  }
  // Puts a new project into the app state, then reloads the overlay so reads go through that
  // project. It returns void because ASSERT macros need that; a failed one leaves this helper but
  // not the test that called it.
  void open_project() {
    auto made = cp::create_project({dir.path(), "Chars", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Dereferences the project pointer, so it needs open_project to have run. Tests compare the
  // number before and after a call: unchanged means nothing was staged, one more means a single
  // write.
  std::uint64_t manifest_rev() { return (*app.project().lock())->manifest.rev; }
  // Unwraps a reply that should have succeeded. On an error it records the failure and hands back
  // an empty T, so the test goes on and later checks may fail as well.
  template <class T>
  T ok(core::CommandResult<T> r) {
    // The streamed error is evaluated just when the check fails, so error() isn't called on a
    // result that holds a value.
    EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
    return r.value_or(T{});
  }

  // Declared first and so destroyed last: the folder holding the project outlives the disc handle
  // and the app state.
  core::testing::TempDir dir;
  state::DiscHandle disc;
  state::AppState app;
};

// Reads need a disc but no project: the rectangles, the sources and the pack's state are all
// fetched here without open_project, and taking the disc away turns the last two into NO_DISC.
TEST_F(Characters, SourcesAndTheStateOfAnUntouchedPack) {
  auto rects = read_system_vram_rects(app, *disc);
  ASSERT_TRUE(rects.has_value()) << rects.error().message;
  // Each rectangle is x, y, width, height. The two touch: 512 + 64 = 576, where the second begins.
  EXPECT_EQ(*rects, (std::vector<core::edit::character::VramRect>{{512, 0, 64, 256}, {576, 0, 64, 256}}));

  // Pack 17, the party, a look offered twice and an actor without a model
  // are left out.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> offered;
  for (const CharacterSource& s : ok(chars_sources(app))) offered.emplace_back(s.pack, s.slot);
  // Pairs of pack and slot. The three actors of npc/4 share one model, yet slot 2 alone is
  // offered, as slots 0 and 1 are the party. In npc/5 slot 3 repeats the look of slot 2 and slot 5
  // has no model, which leaves 2 and 4.
  EXPECT_EQ(offered, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 2}, {5, 2}, {5, 4}}));

  const PackCharactersState s = ok(chars_state(app, 4));
  EXPECT_TRUE(s.characters.empty());
  EXPECT_EQ(s.model_room, 47u);
  EXPECT_EQ(s.pose_room, 16u);
  // 98 sectors of 2048 bytes, the same value as 0x31000.
  EXPECT_EQ(s.cap_bytes, 200704u);
  EXPECT_GT(s.used_bytes, 0u);
  EXPECT_LT(s.used_bytes, target_pack().size()) << "the pack's zero padding is not used";

  app.set_disc(nullptr);
  EXPECT_EQ(chars_state(app, 4).error(), (CommandError{"NO_DISC", "No disc is open."}));
  EXPECT_EQ(chars_sources(app).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

// Follows one pack through bringing two characters, asking for one again, two refusals and both
// removals, ending where it began. The steps depend on each other, since the indices come from the
// order of the brings.
TEST_F(Characters, BroughtOnceAndTakenOutAgain) {
  EXPECT_EQ(chars_bring(app, 4, 5, 2, false).error(),
            (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
  open_project();
  const CharacterEditResult first = ok(chars_bring(app, 4, 5, 2, false));
  EXPECT_EQ(first.index, 0u);
  ASSERT_TRUE(first.project.has_value());
  ASSERT_EQ(first.state.characters.size(), 1u);
  EXPECT_EQ(first.state.characters[0].label, "npc/5 \u00B7 actor 2");
  EXPECT_TRUE(first.state.characters[0].posed);
  // One posed character takes one model place and one pose place: 47 becomes 46 and 16 becomes 15.
  EXPECT_EQ(first.state.model_room, 46u);
  EXPECT_EQ(first.state.pose_room, 15u);
  // The reply's state is worked out before the staging, so it is compared with a fresh read of the
  // staged pack.
  EXPECT_EQ(ok(chars_state(app, 4)), first.state);
  const std::uint64_t rev = manifest_rev();

  // The same actor again: nothing brought, nothing staged.
  const CharacterEditResult again = ok(chars_bring(app, 4, 5, 2, false));
  // The index still names the character that is there already, so a caller can use it whether or
  // not something was brought.
  EXPECT_EQ(again.index, 0u);
  EXPECT_FALSE(again.project.has_value());
  EXPECT_EQ(manifest_rev(), rev);

  const CharacterEditResult still = ok(chars_bring(app, 4, 5, 4, false));
  EXPECT_EQ(still.index, 1u);
  // Actor 4 of the source pack is the still one, so it comes without a pose block.
  EXPECT_FALSE(still.state.characters[1].posed);

  // Refusals stage nothing.
  const std::uint64_t rev2 = manifest_rev();
  // Indices 0 and 1 are in use, which makes 2 the first one past the end.
  EXPECT_EQ(chars_remove(app, 4, 2).error(), (CommandError{"CHARACTER_UNKNOWN", "npc/4 has no character 2."}));
  EXPECT_EQ(chars_bring(app, 4, 5, 5, false).error(),
            (CommandError{"CHARACTER_NO_MODEL", "Actor 5 has no model to bring."}));
  EXPECT_EQ(manifest_rev(), rev2);

  // Both taken out: the disc's pack again.
  EXPECT_EQ(ok(chars_remove(app, 4, 0)).state.characters.at(0).label, "npc/5 \u00B7 actor 4");
  // Index 0 a second time: with the first character gone, the other moved down from 1 to 0.
  EXPECT_TRUE(ok(chars_remove(app, 4, 0)).state.characters.empty());
  // A pack that equals the disc's again is no longer listed as staged, so the project is back to
  // having no edits.
  EXPECT_TRUE(project::list_manifest(app).empty());
}

// "Free unused blocks" as the Actors page calls it, over the command
// handler: once a taken-out actor leaves a model unused, freeing stages the
// pack with that block given back and keeping them stages it as it was;
// before, or without a project, nothing is staged.
TEST_F(Characters, UnusedBlocksFreedAndKeptOverThePageWire) {
  // This app state is separate from the fixture's. The disc is shared, but the project has to be
  // created and loaded again for it below.
  auto editor = make_app({});
  state::AppState& page = *editor->states.find<state::AppState>();
  page.set_disc(disc);
  auto handler = make_command_handler(editor);
  using dispatch::testing::Answer;
  std::uint32_t next_id = 0;
  // Sends one command with a fresh link and a new id, then waits for its answer. After a minute
  // without one it returns a RejectText answer, so the caller's check on the kind fails and the
  // test doesn't hang.
  const auto call = [&](const char* command, const std::string& args) {
    auto link = std::make_shared<dispatch::testing::TestLink>();
    const std::uint32_t id = ++next_id;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, args), shell::Responder(link, id)));
    return link->wait(id, std::chrono::minutes(1)).value_or(Answer{Answer::Kind::RejectText, "no answer", {}});
  };
  // Parses a resolved reply. Text that doesn't parse gives an empty result, which the checks on
  // its fields then have to catch.
  const auto result = [&](const Answer& a) {
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    return core::json::from_text<CharacterEditResult>(a.text).value_or(CharacterEditResult{});
  };
  // Fetches the project's npc/5 as bytes, because retail is false, so the pack can be compared
  // before freeing, after it and after the blocks are kept again.
  const auto staged_pack = [&] {
    const Answer a = call("project_file", R"({"id":"npc/5","retail":false})");
    EXPECT_EQ(a.kind, Answer::Kind::ResolveBytes) << a.text;
    return a.bytes;
  };
  EXPECT_EQ(call("chars_free", R"({"pack":5,"on":true})").text,
            dispatch::testing::error_json("NO_PROJECT", "Open or create a project to save edits."));

  auto made = cp::create_project({dir.path(), "Wire", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  *page.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
  ASSERT_TRUE(project::reload_overlay(page));
  const CharacterEditResult idle = result(call("chars_free", R"({"pack":5,"on":true})"));
  // Each model is still worn at this point, so the rebuilt pack has nothing to give back and the
  // reply carries no project summary.
  EXPECT_FALSE(idle.project.has_value()) << "nothing unused: nothing staged";
  EXPECT_EQ(idle.state.freed_bytes, 0u);

  // Actor 4, the one actor wearing model 1, taken out.
  ASSERT_EQ(call("edits_remove_actors", R"({"pack":5,"slots":[4],"restore":false})").kind, Answer::Kind::Resolve);
  const Answer listed = call("chars_state", R"({"pack":5})");
  const PackCharactersState before = core::json::from_text<PackCharactersState>(listed.text).value_or(PackCharactersState{});
  // Model 1 is listed as freeable once its one wearer is out, but its bytes stay in the pack until
  // chars_free is called with on set.
  EXPECT_EQ(before.freeable.models, std::vector<std::uint8_t>{1}) << listed.text;
  EXPECT_GT(before.freeable_bytes, 0u);
  EXPECT_EQ(before.freed_bytes, 0u);
  const Bytes kept_pack = staged_pack();

  const CharacterEditResult freed = result(call("chars_free", R"({"pack":5,"on":true})"));
  EXPECT_TRUE(freed.project.has_value());
  // What was freeable before is what is freed now, block for block, and the byte count below
  // agrees.
  EXPECT_EQ(freed.state.freed, before.freeable);
  EXPECT_EQ(freed.state.freed_bytes, before.freeable_bytes);
  EXPECT_NE(staged_pack(), kept_pack);

  const CharacterEditResult kept = result(call("chars_free", R"({"pack":5,"on":false})"));
  EXPECT_TRUE(kept.project.has_value());
  // Keeping the blocks undoes the freeing exactly: the whole state matches, and so do the pack's
  // bytes, while actor 4 stays out.
  EXPECT_EQ(kept.state, before);
  EXPECT_EQ(staged_pack(), kept_pack);
}

// Two characters brought into one pack from two threads at once: both stay.
TEST_F(Characters, ConcurrentBringsOfOnePackBothSurvive) {
  open_project();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Holds both threads until each has arrived, so the two brings start together and are likely
    // to overlap; three rounds give more chances.
    std::barrier start(2);
    // Each result is written by one thread and read after both joins, so they need no lock.
    core::CommandResult<CharacterEditResult> a, b;
    std::thread t0([&] {
      start.arrive_and_wait();
      a = chars_bring(app, 4, 5, 2, false);
    });
    std::thread t1([&] {
      start.arrive_and_wait();
      b = chars_bring(app, 4, 5, 4, false);
    });
    t0.join();
    t1.join();
    ASSERT_TRUE(a.has_value()) << a.error().message;
    ASSERT_TRUE(b.has_value()) << b.error().message;
    std::set<std::string> labels;
    // Collected into a set, because which character gets index 0 depends on the thread that came
    // first.
    for (const auto& row : ok(chars_state(app, 4)).characters) labels.insert(row.label);
    EXPECT_EQ(labels, (std::set<std::string>{"npc/5 \u00B7 actor 2", "npc/5 \u00B7 actor 4"}));
    // Index 1 goes before index 0, since removing 0 first would move the other one down. The pack
    // is then empty of brought characters for the next round.
    ASSERT_TRUE(chars_remove(app, 4, 1).has_value());
    ASSERT_TRUE(chars_remove(app, 4, 0).has_value());
  }
}

// The stream is closed when the function returns, so the bytes are written out before a caller
// opens the path.
std::filesystem::path write_file(const core::testing::TempDir& dir, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path path = dir.path() / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A character whose one texture is the 2 x 2 words at (x, y).
Bytes character_file(std::uint16_t x, std::uint16_t y, std::vector<std::uint16_t> words,
                     std::uint16_t looks = 0x0100) {
  // Two files made with different looks count as different characters even under the same label,
  // which a later check uses.
  core::testing::CharacterFileSpec spec;
  spec.label = "Wanderer";
  spec.looks = looks;
  spec.anims = {{{1, 0}, {2, 0}}};
  spec.poses = core::testing::character_poses();
  spec.pieces = {{x, y, 2, 2, std::move(words)}};
  return core::testing::character_file(spec);
}

// One 15-bit colour per word with red in the low five bits: red, green, blue, white. Laid out by
// rows in a 2 x 2 texture, the first two are the upper row.
const std::vector<std::uint16_t> kRgbw{0x001F, 0x03E0, 0x7C00, 0x7FFF};

#ifdef TW_CONVERT
constexpr const char* kConvert = TW_CONVERT;
#else
// Without a converter named by the build, the pixel check is skipped and the rest of the test
// still runs.
constexpr const char* kConvert = nullptr;
#endif

TEST_F(Characters, ACharacterFileBringsItsTexturesAlong) {
  core::testing::TempDir files;
  const auto path = write_file(files, "wanderer.twchar", character_file(580, 10, kRgbw));
  // Without a project the textures are placed first, then refused.
  EXPECT_EQ(chars_bring_file(app, 4, path.string(), false).error(),
            (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
  open_project();
  const std::uint64_t rev = manifest_rev();
  const CharacterEditResult brought = ok(chars_bring_file(app, 4, path.string(), false));
  EXPECT_EQ(brought.index, 0u);
  ASSERT_EQ(brought.state.characters.size(), 1u);
  EXPECT_EQ(brought.state.characters[0].label, "Wanderer");
  // The pack and sys/7 in one write; sys/2 untouched.
  EXPECT_EQ(manifest_rev(), rev + 1);
  std::vector<std::string> staged;
  for (const auto& row : project::list_manifest(app)) staged.push_back(row.id);
  // Sorted so the comparison doesn't depend on the order in which the manifest lists its files.
  std::ranges::sort(staged);
  EXPECT_EQ(staged, (std::vector<std::string>{"npc/4", "sys/7"}));

  // ImageMagick reads the staged sys/7 with the texture where it belongs:
  // VRAM (580, 10) is pixel (4, 10) of the image at (576, 0).
  if (kConvert != nullptr) {
    auto sys7 = app.read_file_overlay_first(*disc, "sys/7");
    ASSERT_TRUE(sys7.has_value());
    const auto tim = write_file(files, "sys7.tim", *sys7);
    const auto txt = files / "sys7.txt";
    // The crop starts at (3, 9), one pixel up and left of the texture, and +repage resets its
    // origin to (0, 0). That is why 3 and 9 are added back when the lines are read.
    ASSERT_EQ(core::testing::run_program_quietly(
                  {kConvert, tim.string(), "-crop", "3x3+3+9", "+repage", "-depth", "8", "txt:" + txt.string()}),
              0);
    std::ifstream in(txt);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::map<std::pair<unsigned, unsigned>, std::array<unsigned, 3>> seen;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      unsigned x = 0, y = 0, r = 0, g = 0, b = 0;
      // A line counts when all five numbers are read; the header line of the text format doesn't
      // match and is passed over.
      if (std::sscanf(line.c_str(), "%u,%u: (%u,%u,%u", &x, &y, &r, &g, &b) == 5) seen[{x + 3, y + 9}] = {r, g, b};
    }
    ASSERT_EQ(seen.size(), 9u) << text;
    using Rgb = std::array<unsigned, 3>;
    EXPECT_EQ((seen[{4, 10}]), (Rgb{255, 0, 0}));
    EXPECT_EQ((seen[{5, 10}]), (Rgb{0, 255, 0}));
    EXPECT_EQ((seen[{4, 11}]), (Rgb{0, 0, 255}));
    EXPECT_EQ((seen[{5, 11}]), (Rgb{255, 255, 255}));
    // A neighbour outside the texture is still black, so the painting didn't spill up or left.
    EXPECT_EQ((seen[{3, 9}]), (Rgb{0, 0, 0}));
  }

  // The same file again: its pixels are there already, the character too.
  const CharacterEditResult again = ok(chars_bring_file(app, 4, path.string(), false));
  EXPECT_EQ(again.index, 0u);
  EXPECT_FALSE(again.project.has_value());
  EXPECT_EQ(manifest_rev(), rev + 1);

  // Another character of the same name is a character of its own.
  const auto other = write_file(files, "other.twchar", character_file(580, 10, kRgbw, 0x0200));
  EXPECT_EQ(ok(chars_bring_file(app, 4, other.string(), false)).index, 1u);

  // A texture across sys/7's left edge lies in sys/2.
  const auto left = write_file(files, "left.twchar", character_file(574, 0, kRgbw));
  // The texture is two wide, so it covers columns 574 and 575 and ends right before sys/7 begins
  // at 576.
  ASSERT_TRUE(chars_bring_file(app, 4, left.string(), false).has_value());
  staged.clear();
  for (const auto& row : project::list_manifest(app)) staged.push_back(row.id);
  std::ranges::sort(staged);
  EXPECT_EQ(staged, (std::vector<std::string>{"npc/4", "sys/2", "sys/7"}));

  // Refusals stage nothing.
  const std::uint64_t before = manifest_rev();
  // The same place as the first texture but with other words, which is what separates this refusal
  // from the repeated file that was accepted.
  const auto taken = write_file(files, "taken.twchar", character_file(580, 10, {1, 2, 3, 4}));
  // sys/7 ends after column 639, so a texture two wide from there reaches column 640, outside both
  // images.
  const auto outside = write_file(files, "outside.twchar", character_file(639, 0, kRgbw));
  const std::pair<std::string, CommandError> refused[] = {
      {taken.string(),
       {"VRAM_TAKEN", "VRAM (580, 10) already holds something; the character's texture would paint over it."}},
      {outside.string(),
       {"CHARFILE_VRAM",
        "The character's texture at VRAM (639, 0) isn't in sys/2 or sys/7, so it wouldn't draw in every area."}},
      {files.path().string(), {"CHARFILE_READ", "Couldn't read " + files.path().string() + ": it isn't a regular file."}},
  };
  for (const auto& [file, error] : refused) {
    SCOPED_TRACE(error.code);
    EXPECT_EQ(chars_bring_file(app, 4, file, false).error(), error);
  }
  EXPECT_EQ(chars_bring_file(app, 4, (files.path() / "missing.twchar").string(), false).error().code, "CHARFILE_READ");
  EXPECT_EQ(manifest_rev(), before);
}

}  // namespace
}  // namespace tw::editor::commands
