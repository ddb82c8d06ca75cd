/*
 * Checks the slot files first by themselves and then through the commands. The first tests write
 * records, thumbnails and state files into temporary folders and read them back with read_slot and
 * read_state_file, or call the commands on an editor with no game. The SlotsOnFakeGame tests save
 * and load through a fake game and tell from its chunk and the Knight's position whether a load
 * took effect and whether the game entered its chunk again. Many expected texts are compared
 * whole, so a reworded message in the commands has to be changed here too.
 */
#include "editor/commands/play/slots.hpp"

#include <gtest/gtest.h>

#include "editor/commands/play/fake_game_testing.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-emu/state_container.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using dispatch::testing::Answer;

// The command's full error answer, the same for a number below the range as for one above it.
const char* const kSlotRange = R"({"code":"INPROC_SLOT","message":"Slots are 1–8."})";

// Each case gets its own folder, named by `what`, holding files for slot 2 only, and is read with
// the identity "id".
TEST(StateSlots, RecordsAsTheyAreRead) {
  core::testing::TempDir dir;
  // Has no `compatible`, `thumb` or `patches` key, so it also shows that a record without them is
  // accepted.
  const std::string good = R"({"slot":2,"savedAt":"2026-01-02T03:04:05Z","frame":9,"chunk":78,"tag":"id"})";
  struct Case {
    const char* what;
    // None means no record file is written at all, unlike a file with bad text in it.
    std::optional<std::string> json;
    bool png;
    std::optional<std::string> saved_at;
    std::uint64_t frame;
    std::optional<std::uint32_t> chunk;
    std::string tag;
    bool compatible;
  };
  const std::string date = "2026-01-02T03:04:05Z";
  // A refused record is dropped whole: the case with `frame` as a string also has chunk 78 and tag
  // "id", yet expects no chunk and an empty tag. A null `savedAt` does parse, but keeps the slot
  // from being compatible even when the tag matches.
  const Case cases[] = {
      {"a good record", good, false, date, 9, 78, "id", true},
      {"a PNG without JSON", std::nullopt, true, std::nullopt, 0, std::nullopt, "", false},
      {"slot 5 in slot 2's file", R"({"slot":5,"savedAt":null,"frame":3,"chunk":null,"tag":"id"})", false,
       std::nullopt, 3, std::nullopt, "id", false},
      {"another identity", R"({"slot":2,"savedAt":"2026-01-02T03:04:05Z","frame":9,"chunk":78,"tag":"other"})",
       false, date, 9, 78, "other", false},
      {"unknown keys skipped", R"({"slot":2,"x":[1],"savedAt":"2026-01-02T03:04:05Z","frame":9,"tag":"id"})", false,
       date, 9, std::nullopt, "id", true},
      {"frame as a string", R"({"slot":2,"savedAt":null,"frame":"9","chunk":78,"tag":"id"})", false, std::nullopt, 0,
       std::nullopt, "", false},
      {"a duplicate key", R"({"slot":2,"frame":9,"frame":9,"tag":"id"})", false, std::nullopt, 0, std::nullopt, "",
       false},
      {"trailing text", good + " x", false, std::nullopt, 0, std::nullopt, "", false},
      {"no tag", R"({"slot":2,"savedAt":"2026-01-02T03:04:05Z","frame":9})", false, std::nullopt, 0, std::nullopt,
       "", false},
      {"not JSON", std::string("\xff{"), false, std::nullopt, 0, std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    const fs::path states = dir / c.what;
    const SlotPaths paths = slot_paths(states, 2);
    fs::create_directories(states);
    if (c.json) core::testing::put_file_text(paths.record, *c.json);
    // Not a real picture: read_slot encodes the file's bytes without looking at them, and these
    // four become "UE5HIQ==" in the data URL below.
    if (c.png) core::testing::put_file_text(paths.thumb, "PNG!");
    const StateSlot slot = read_slot(states, 2, "id");
    EXPECT_EQ(slot.slot, 2) << c.what;
    EXPECT_EQ(slot.saved_at, c.saved_at) << c.what;
    EXPECT_EQ(slot.frame, c.frame) << c.what;
    EXPECT_EQ(slot.chunk, c.chunk) << c.what;
    EXPECT_EQ(slot.tag, c.tag) << c.what;
    EXPECT_EQ(slot.compatible, c.compatible) << c.what;
    EXPECT_EQ(slot.thumb, c.png ? std::optional<std::string>("data:image/png;base64,UE5HIQ==") : std::nullopt)
        << c.what;
  }
  // Written one key per line, read back the same.
  StateSlot record{3, date, 12, std::nullopt, "id", true, std::nullopt, "ab"};
  const std::string text = slot_record_text(record);
  // The keys come in the order of json_record. An absent chunk or thumb is written as null, while
  // `patches` appears here only because it has a value.
  EXPECT_EQ(text, "{\n  \"slot\": 3,\n  \"savedAt\": \"2026-01-02T03:04:05Z\",\n  \"frame\": 12,\n  \"chunk\": null,\n"
                  "  \"tag\": \"id\",\n  \"compatible\": true,\n  \"thumb\": null,\n  \"patches\": \"ab\"\n}");
  EXPECT_EQ(parse_slot_record(text), record);
  // The folder was not created, and the list still has its eight slots.
  EXPECT_EQ(list_slots(dir / "none", "id").size(), 8u);

  // A record or thumbnail grown past any the editor writes is not read.
  const fs::path grown = dir / "grown";
  fs::create_directories(grown);
  const SlotPaths big = slot_paths(grown, 1);
  // Spaces after the object are valid JSON, so the text still parses although it is longer than
  // the cap by the length of `good`. Only the cap in read_slot_file can then make the slot read as
  // empty.
  const std::string padded = good + std::string(kSlotRecordCap, ' ');
  ASSERT_TRUE(parse_slot_record(padded)) << "refused by its size alone";
  core::testing::put_file_text(big.record, padded);
  core::testing::put_file_text(big.thumb, "PNG!");
  // One byte past the cap, 1048577 bytes, the smallest size that must be refused.
  fs::resize_file(big.thumb, kSlotThumbCap + 1);
  const StateSlot unread = read_slot(grown, 1, "id");
  EXPECT_FALSE(unread.saved_at);
  EXPECT_FALSE(unread.thumb);
}

TEST(StateSlots, SlotNumbersAndNoGame) {
  core::testing::TempDir home;
  // Both variables are pointed into the temporary folder below, so that the play folder is worked
  // out there and not in the user's own home.
  core::testing::SavedEnv saved{"HOME", "XDG_DATA_HOME"};
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  testing::IdleEditor editor;
  auto call = [&](const std::string& command, const std::string& args) { return editor.call(command, args); };
  for (const char* command : {"inproc_state_save", "inproc_state_load"}) {
    // 0 and 9 fit the argument's type and reach slot_session, which refuses them before it finds
    // that no game runs.
    EXPECT_EQ(call(command, R"({"slot":0})").text, kSlotRange) << command;
    EXPECT_EQ(call(command, R"({"slot":9})").text, kSlotRange) << command;
    // 256 doesn't fit in eight bits, so the refusal comes from the argument's decoding and names
    // the argument, not the slot range.
    EXPECT_EQ(call(command, R"({"slot":256})").text,
              R"({"code":"BAD_ARGUMENTS","message":")" + std::string(command) +
                  "'s \u201Cslot\u201D takes a whole number from 0 to 255, not 256.\"}")
        << command;
    // A valid number gets past the range check and meets the next one, for a running game.
    EXPECT_EQ(call(command, R"({"slot":1})").text,
              R"({"code":"INPROC_NOT_RUNNING","message":"Start the game on the Play screen first."})");
  }
  auto folder = play_folder(*editor.app->states.find<state::AppState>());
  ASSERT_TRUE(folder) << folder.error().message;
  // The folder lies four levels below the data folder, which shows that the variable set above was
  // used.
  EXPECT_EQ(folder->parent_path().parent_path().parent_path().parent_path(), home / "data");
  const fs::path states = *folder / "states";
  core::testing::put_file_text(slot_paths(states, 1).record, R"({"slot":1,"savedAt":"2026-01-02T03:04:05Z","frame":9,"tag":"id"})");
  const Answer listed = call("inproc_states", "{}");
  ASSERT_EQ(listed.kind, Answer::Kind::Resolve) << listed.text;
  auto slots = core::json::from_text<std::vector<StateSlot>>(listed.text);
  ASSERT_TRUE(slots) << listed.text;
  ASSERT_EQ(slots->size(), 8u);
  // Frame 9 comes from the record written above, so the listing without a game did read this
  // folder.
  EXPECT_EQ(slots->at(0).frame, 9u) << listed.text;
  EXPECT_FALSE(slots->at(0).compatible) << "no game: the empty identity";
  EXPECT_EQ(slots->at(7).slot, 8);
}

// A state file is read as its header and its machine state: the state
// whole, the header's refusals as the container gives them, a missing file
// as unreadable.
TEST(StateSlots, StateFilesAsTheyAreRead) {
  core::testing::TempDir dir;
  std::vector<std::uint8_t> machine(5000);
  // Multiplying by 7 runs through all 256 byte values before repeating, so a state read from an
  // offset a few bytes off would not compare equal.
  for (std::size_t i = 0; i < machine.size(); ++i) machine[i] = static_cast<std::uint8_t>(i * 7);
  // The identity has 27 characters, so the header takes 8 + 4 + 27 + 8 = 47 bytes and the state
  // starts at byte 47.
  const auto whole = emu::write_state_header("core-1;exe=00000000000000aa", 4321, machine);
  const auto put = [&](const char* name, std::span<const std::uint8_t> bytes) {
    core::testing::put_file_text(dir / name, std::string(bytes.begin(), bytes.end()));
    return dir / name;
  };
  auto read = read_state_file(put("good.twemu", whole), "core-1;exe=00000000000000aa");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->frame, 4321u);
  EXPECT_EQ(read->state, machine);
  // A container with no machine state is valid: the read succeeds and gives an empty state, not a
  // failure.
  auto empty = read_state_file(put("empty.twemu", emu::write_state_header("id", 1, {})), "id");
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_TRUE(empty->state.empty());

  const std::vector<std::uint8_t> huge_identity = [&] {
    auto b = whole;
    // Bytes 8 to 11 hold the identity's length, here 4294967295. The reader cuts the header to the
    // file's size and the container check refuses it, with no buffer of that length made.
    b[8] = b[9] = b[10] = b[11] = 0xFF;  // an identity longer than the file
    return b;
  }();
  // Each file opens and reads well but is refused for its content, so `unreadable` must be false.
  // "short" ends inside the magic; "cut" keeps 12 + 27 + 3 = 42 bytes and so ends inside the frame
  // number, which runs to byte 47.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* identity;
    std::string want;
  } cases[] = {
      {"other.twemu", whole, "core-2;exe=00000000000000aa",
       "this state was made by another emulator build or for another version of the game (core-1;exe=00000000000000aa)"},
      {"short.twemu", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 5), "id",
       "not a Tarnwick emulator state, or one from an older version"},
      {"huge.twemu", huge_identity, "id", "not a Tarnwick emulator state, or one from an older version"},
      {"cut.twemu", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 12 + 27 + 3), "core-1;exe=00000000000000aa",
       "the state is cut short"},
  };
  for (const auto& c : cases) {
    auto r = read_state_file(put(c.name, c.bytes), c.identity);
    ASSERT_FALSE(r) << c.name;
    EXPECT_FALSE(r.error().unreadable) << c.name;
    EXPECT_EQ(r.error().text, c.want) << c.name;
  }
  // A file past the largest state is refused before its state is read.
  const fs::path grown = put("grown.twemu", whole);
  // The header stays good and its identity matches, so only the size, one byte over the limit, can
  // cause the refusal.
  fs::resize_file(grown, emu::kLargestStateFileBytes + 1);
  auto too_big = read_state_file(grown, "core-1;exe=00000000000000aa");
  ASSERT_FALSE(too_big);
  EXPECT_FALSE(too_big.error().unreadable);
  EXPECT_EQ(too_big.error().text, "the file holds 67108865 bytes, more than any state the emulator writes");
  auto missing = read_state_file(dir / "none.twemu", "id");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().unreadable);
}

// Saves and loads go through the command table as JSON calls, so the tests cover argument decoding
// and answers as well as the functions.
class SlotsOnFakeGame : public testing::FakeGame {
 protected:
  // An answer that doesn't parse gives an empty list, so a caller should check the size before it
  // indexes.
  std::vector<StateSlot> save(std::uint8_t slot) {
    const Answer a = call("inproc_state_save", R"({"slot":)" + std::to_string(slot) + "}");
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    return core::json::from_text<std::vector<StateSlot>>(a.text).value_or(std::vector<StateSlot>{});
  }
  // Gives back the raw answer, since the tests look at refusals as well as successes.
  Answer load(std::uint8_t slot) { return call("inproc_state_load", R"({"slot":)" + std::to_string(slot) + "}"); }
  fs::path states() { return running().session->states_dir; }
};

TEST_F(SlotsOnFakeGame, SaveAndLoad) {
  SKIP_WITHOUT_FAKE_GAME(start_on_field());
  // Three 16-bit numbers, low byte first: 5, 6 and 7, the position that knight() is expected to
  // give after the load.
  poke(0x80146600, {5, 0, 6, 0, 7, 0});
  const auto slots = save(3);
  ASSERT_EQ(slots.size(), 8u);
  const StateSlot& three = slots[2];
  EXPECT_TRUE(three.compatible);
  EXPECT_EQ(three.chunk, std::optional<std::uint32_t>(78));
  EXPECT_GT(three.frame, 0u);
  EXPECT_EQ(three.tag, running().session->state_identity);
  EXPECT_TRUE(three.saved_at);
  ASSERT_TRUE(three.thumb);
  EXPECT_EQ(three.thumb->rfind("data:image/png;base64,", 0), 0u);
  // No sectors are laid over the disc in this session, so the record has no digest.
  EXPECT_FALSE(three.patches);
  EXPECT_FALSE(slots[3].saved_at);
  // The files are written through temporary ones, and none of those may remain once the save has
  // answered.
  for (const auto& entry : fs::directory_iterator(states())) {
    EXPECT_EQ(entry.path().extension().string().find("tmp"), std::string::npos) << entry.path();
  }

  // The game moves on; the load takes it back to the saved moment, and the
  // same sectors as at the save need no re-entry.
  ASSERT_EQ(call("inproc_warp", R"({"chunk":79})").kind, Answer::Kind::Resolve);
  const Answer loaded = load(3);
  ASSERT_EQ(loaded.kind, Answer::Kind::Resolve) << loaded.text;
  EXPECT_TRUE(wait_for([&] { return field_chunk() == std::optional<std::uint32_t>(78); }));
  // The poked position is also the proof that the chunk wasn't entered again: entering it would
  // have put the Knight at 100, 0, 200, as the last check shows.
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{5, 6, 7}));

  // A slot saved over other sectors makes the game enter its chunk again,
  // where it stands the Knight itself.
  StateSlot record = *parse_slot_record(core::testing::file_text(slot_paths(states(), 3).record));
  // Only the record changes; the state file is the one saved above. This digest differs from the
  // session's none, which is enough to make inproc_state_load enter the chunk again.
  record.patches = "0123";
  core::testing::put_file_text(slot_paths(states(), 3).record, slot_record_text(record));
  ASSERT_EQ(load(3).kind, Answer::Kind::Resolve);
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{100, 0, 200}));
}

TEST_F(SlotsOnFakeGame, Refusals) {
  SKIP_WITHOUT_FAKE_GAME(start_on_field());
  EXPECT_EQ(load(6).text, R"({"code":"INPROC_NO_STATE","message":"Slot 6 is empty."})");
  EXPECT_EQ(call("inproc_load_state").text,
            R"({"code":"INPROC_NO_STATE","message":"No village snapshot yet: run Boot to village once."})");
  // A slot of another emulator build: listed as not compatible, refused.
  const SlotPaths four = slot_paths(states(), 4);
  const auto other = emu::write_state_header("core-0;exe=0000000000000000", 5, std::vector<std::uint8_t>(64, 1));
  core::testing::put_file_text(four.state, std::string(other.begin(), other.end()));
  // The record has a `savedAt`, so the differing tag alone makes the slot incompatible.
  core::testing::put_file_text(four.record, R"({"slot":4,"savedAt":"2026-01-02T03:04:05Z","frame":5,"tag":"core-0;exe=0000000000000000"})");
  const Answer listed = call("inproc_states");
  auto slots = core::json::from_text<std::vector<StateSlot>>(listed.text);
  ASSERT_TRUE(slots) << listed.text;
  EXPECT_FALSE(slots->at(3).compatible);
  const Answer stale = load(4);
  EXPECT_NE(stale.text.find(R"({"code":"INPROC_STATE_STALE","message":"Slot 4 can't load: )"), std::string::npos)
      << stale.text;
  // The refusal quotes the identity found in the file, so the user can see which build made the
  // state.
  EXPECT_NE(stale.text.find("core-0;exe=0000000000000000"), std::string::npos) << stale.text;
  // The header is checked before any request goes to the host, so a refused file leaves the game
  // on its chunk.
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78)) << "the game runs on";
  // A slot file grown (sparse) to 6 GiB is refused by its size, unread.
  const SlotPaths five = slot_paths(states(), 5);
  // The session's own identity is used, so that the size is the one thing wrong with this file.
  const auto own = emu::write_state_header(running().session->state_identity, 5, std::vector<std::uint8_t>(64, 1));
  core::testing::put_file_text(five.state, std::string(own.begin(), own.end()));
  // 6 x 2^30 = 6442450944 bytes, the number the message must show.
  fs::resize_file(five.state, std::uintmax_t{6} << 30);
  EXPECT_EQ(load(5).text,
            R"({"code":"INPROC_STATE_STALE","message":"Slot 5 can't load: the file holds 6442450944 bytes, )"
            R"(more than any state the emulator writes."})");
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78)) << "the game runs on";
  // While a boot run goes on, saves, loads and resets wait for it.
  running().session->booting = true;
  const char* booting = R"({"code":"INPROC_BOOTING","message":"Wait for Boot to village to finish."})";
  EXPECT_EQ(call("inproc_state_save", R"({"slot":1})").text, booting);
  // Slot 1 has no files here, yet the answer is about the boot run: that check comes before the
  // state file is opened.
  EXPECT_EQ(load(1).text, booting);
  EXPECT_EQ(call("inproc_load_state").text, booting);
  EXPECT_EQ(call("inproc_reset").text, booting);
  running().session->booting = false;
}

}  // namespace
}  // namespace tw::editor::commands
