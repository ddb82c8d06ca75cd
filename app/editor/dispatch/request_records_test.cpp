// The area edit, blank slate, audio import and walk path request records read
// through the command argument glue, as the commands receive them: the call's
// JSON arguments become one value tree, then each argument is read.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"
#include "tw-core/edit/area/blank_requests.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/world/walk_path.hpp"

namespace tw::editor::dispatch {
namespace {

using namespace tw::core::edit;
using tw::core::world::WalkRequest;
using testing::Answer;
using testing::TestLink;

// Each command answers the records it read, written back in declared order.
template <class... T>
JsonText echo_records(const T&... records) {
  // Builds one JSON array, a record at a time in argument order, with a comma after each. Two
  // records a and b give "[a,b," at this point. Absent values show up too, as whatever to_text
  // writes for them, so a test can tell a default from a value that was read.
  std::string out = "[";
  ((out += core::json::to_text(records), out += ","), ...);
  // Turns the comma after the last record into the closing bracket, so "[a,b," becomes "[a,b]".
  // This needs at least one record: with none, the opening bracket would be overwritten instead.
  out.back() = ']';
  // JsonText goes out as the answer's JSON unchanged, which lets run() compare it with the
  // expected text character for character. A plain std::string result would be answered as a
  // quoted JSON string.
  return JsonText{out};
}

// One row of a test's table, carried out by run(). The whole answer text is compared, so key
// order, spacing and number form all count: a volume given as 1 has to come back as 1.0.
struct Case {
  std::string command;
  // The object holding the call's arguments, keyed by the names given to arg<>() in the fixture.
  // It stays as raw text because some rows depend on what a parsed tree would lose, such as a
  // repeated key or 12.0 as against 12.
  std::string args;
  // The records read back, or the sentence of the argument's refusal
  // ("for command …" and the reader's text when the whole is unreadable).
  std::string answer;
  // Picks what `answer` is compared with: the resolved JSON when false, a refusal's message when
  // true.
  bool refused = false;
};

Case ok(std::string command, std::string args, std::string answer) { return {command, args, answer, false}; }
// `message` is given without its wrapping. run() puts "invalid args " before a message that starts
// with "for command ", and sets any other inside a BAD_ARGUMENTS error.
Case refused(std::string command, std::string args, std::string message) { return {command, args, message, true}; }

// Runs calls through a real dispatcher whose handlers only echo their arguments and ignore their
// CallContext, so a failing row points at the reading or writing of a record and not at an edit.
// GoogleTest makes a new fixture for each test, so the link, the ids and the command table are
// never shared between tests.
class RequestRecordsTest : public ::testing::Test {
 protected:
  // Each arg<T>("name") describes the handler parameter at the same position. The name is the key
  // looked up in the call's JSON and the start of the path in a refusal: arg<DoorEnd>("from") with
  // no facing is refused as “from.facing”.
  RequestRecordsTest() {
    auto t = std::make_shared<CommandTable>();
    t->add_inline("edits_door_link", [](CallContext&, DoorEnd from, DoorEnd to) { return echo_records(from, to); },
                  arg<DoorEnd>("from"), arg<DoorEnd>("to"));
    t->add_inline("edits_door_retarget", [](CallContext&, std::vector<DoorRetarget> w) { return echo_records(w); },
                  arg<std::vector<DoorRetarget>>("writes"));
    // Two lists in one call: the echo is an array of two arrays, writes first, so an empty
    // `places` shows as a trailing [].
    t->add_inline(
        "edits_trigger_stage",
        [](CallContext&, std::vector<TriggerWrite> w, std::vector<PlaceWrite> p) { return echo_records(w, p); },
        arg<std::vector<TriggerWrite>>("writes"), arg<std::vector<PlaceWrite>>("places"));
    t->add_inline("edits_place_stage", [](CallContext&, std::vector<PlaceWrite> w) { return echo_records(w); },
                  arg<std::vector<PlaceWrite>>("writes"));
    t->add_inline("edits_ladder_stage", [](CallContext&, std::vector<RungEdit> r) { return echo_records(r); },
                  arg<std::vector<RungEdit>>("rungs"));
    // The key is "preset" although the parameter is called `s`: only the string given to arg<>()
    // has to match the call.
    t->add_inline("edits_spot_add", [](CallContext&, SpotKind s) { return echo_records(s); }, arg<SpotKind>("preset"));
    // Both lists have the same record type, so the compiler can't notice if the two names change
    // places. The test gives them different cells to keep heights and zones apart.
    t->add_inline(
        "edits_chunk_layers",
        [](CallContext&, std::vector<CellWrite> h, std::vector<CellWrite> z) { return echo_records(h, z); },
        arg<std::vector<CellWrite>>("heights"), arg<std::vector<CellWrite>>("zones"));
    // An optional argument may be null or left out of the call, and both reach the handler as an
    // empty optional, echoed as null. `placements` isn't optional, so the rows for this command
    // always give it.
    t->add_inline(
        "edits_chunk_kit",
        [](CallContext&, std::vector<ScenePlacement> p, std::optional<std::vector<PieceMove>> m,
           std::optional<ChunkKitBase> b) { return echo_records(p, m, b); },
        arg<std::vector<ScenePlacement>>("placements"), arg<std::optional<std::vector<PieceMove>>>("pieces"),
        arg<std::optional<ChunkKitBase>>("base"));
    t->add_inline("edits_chunk_pieces", [](CallContext&, std::vector<PieceMove> m) { return echo_records(m); },
                  arg<std::vector<PieceMove>>("pieces"));
    t->add_inline("edits_terrain", [](CallContext&, std::vector<TerrainWrite> w) { return echo_records(w); },
                  arg<std::vector<TerrainWrite>>("writes"));
    t->add_inline("blank_apply", [](CallContext&, Scope s, Options o) { return echo_records(s, o); }, arg<Scope>("scope"),
                  arg<Options>("options"));
    t->add_inline("blank_restore", [](CallContext&, Scope s) { return echo_records(s); }, arg<Scope>("scope"));
    // With no options given, the handler echoes a default-made record. Comparing that with the
    // answer to {} checks that the reader's defaults for missing fields agree with the record's
    // own. The three audio commands below work the same way.
    t->add_inline(
        "audio_import_midi",
        [](CallContext&, std::optional<ImportOptions> o) { return echo_records(o.value_or(ImportOptions{})); },
        arg<std::optional<ImportOptions>>("options"));
    t->add_inline(
        "audio_replace_sample",
        [](CallContext&, std::optional<ReplaceOptions> o) { return echo_records(o.value_or(ReplaceOptions{})); },
        arg<std::optional<ReplaceOptions>>("options"));
    t->add_inline(
        "sound_add", [](CallContext&, std::optional<SoundOptions> o) { return echo_records(o.value_or(SoundOptions{})); },
        arg<std::optional<SoundOptions>>("options"));
    t->add_inline(
        "music_import",
        [](CallContext&, std::optional<StreamOptions> o) { return echo_records(o.value_or(StreamOptions{})); },
        arg<std::optional<StreamOptions>>("options"));
    t->add_inline("world_walk_path", [](CallContext&, WalkRequest r) { return echo_records(r); }, arg<WalkRequest>("req"));
    // Made after the commands are added to the table. `app` can be used here because its member
    // initializer has run before the constructor's body starts.
    handler = make_dispatcher(t, app);
  }

  // Sends one call and waits for its answer, whether resolved or refused.
  Answer answer_of(const std::string& command, const std::string& args) {
    // A new id for each call keeps its answer apart from those of earlier rows, since they all
    // arrive on the same link.
    const std::uint32_t id = next_id++;
    // True is expected for refused rows as well: the handler takes the call, and the refusal comes
    // back through the responder like any other answer.
    EXPECT_TRUE(handler(testing::json_call(link, command, args), shell::Responder(link, id))) << command;
    // When no answer comes, an empty Answer is returned in place of reading an empty optional, and
    // the comparisons in run() then report the row.
    return link->wait(id).value_or(Answer{});
  }

  // Uses EXPECT and not ASSERT, so one failing row doesn't hide the rows after it. The call's
  // arguments are printed with a failure, as the line number alone wouldn't tell which row it was.
  void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      const Answer a = answer_of(c.command, c.args);
      // There are two levels of refusal. When the arguments can't be read as a whole, the answer
      // is plain text; when they can but one value is wrong, it is a command error with a code.
      // This narrower test has to come first, or the general refusal branch would take its rows.
      if (c.refused && c.answer.starts_with("for command ")) {
        // The arguments as a whole can't be read.
        EXPECT_EQ(a.kind, Answer::Kind::RejectText) << c.args;
        // For a repeated chunk key the full text is "invalid args for command `edits_door_link`:
        // duplicate field `chunk`".
        EXPECT_EQ(a.text, "invalid args " + c.answer) << c.args;
      } else if (c.refused) {
        EXPECT_EQ(a.kind, Answer::Kind::Reject) << c.args;
        EXPECT_EQ(a.text, testing::error_json("BAD_ARGUMENTS", c.answer)) << c.args;
      } else {
        // Prints the answer's text too, so a row that was refused unexpectedly shows the sentence
        // saying why.
        EXPECT_EQ(a.kind, Answer::Kind::Resolve) << c.args << ": " << a.text;
        EXPECT_EQ(a.text, c.answer) << c.args;
      }
    }
  }

  std::shared_ptr<App> app = std::make_shared<App>();
  // Shared because the call and its Responder are both given the link, while the fixture reads the
  // answers back from it.
  std::shared_ptr<TestLink> link = std::make_shared<TestLink>();
  shell::CommandHandler handler;
  std::uint32_t next_id = 1;
};

// Covers the two forms a record can take: an object, matched by key in any order, or a list,
// matched by position in declared order. So [12,-700,208,4] is chunk 12, x -700, z 208, facing 4.
TEST_F(RequestRecordsTest, DoorsTriggersPlacesAndLadders) {
  // Keys stand in declared order, which is how records are written back. The first row sends the
  // same values with the keys reversed and still has to give this text.
  const std::string end12 = R"({"chunk":12,"x":-700,"z":208,"facing":4})";
  const std::string end3 = R"({"chunk":3,"x":0,"z":1,"facing":0})";
  // An unknown key in an object is ignored, but a list with a value too many is refused:
  // {"x":9,"kind":"hidden"} reads as hidden, while ["hidden",1] does not. Whether a list may stop
  // early depends on the record: the retarget [64] reads as dest null, yet the place write [20] is
  // refused even though {"at":20} is accepted. A rung needs its second field, cond, so [null,5] is
  // enough and [5] is too short. Whole numbers must be written without a fraction, so 12.0 is
  // refused where 12 would do.
  run({
      ok("edits_door_link", R"({"from":{"facing":4,"z":208,"x":-700,"chunk":12},"to":[3,0,1,0]})",
         "[" + end12 + "," + end3 + "]"),
      ok("edits_door_link", R"({"from":[12,-700,208,4],"to":{"chunk":3,"x":0,"z":1,"facing":0,"extra":[1]}})",
         "[" + end12 + "," + end3 + "]"),
      // A key repeated in the call's text is refused, not settled by its last value.
      refused("edits_door_link", R"({"from":{"chunk":1,"x":-700,"z":208,"facing":4,"chunk":12},"to":[3,0,1,0]})",
              "for command `edits_door_link`: duplicate field `chunk`"),
      refused("edits_door_link", R"({"from":{"chunk":12,"x":-700,"z":208},"to":[3,0,1,0]})",
              "edits_door_link needs “from.facing”."),
      refused("edits_door_link", R"({"from":{"chunk":12,"x":40000,"z":208,"facing":4},"to":[3,0,1,0]})",
              "edits_door_link's “from.x” takes a whole number from -32768 to 32767, not 40000."),
      refused("edits_door_link", R"({"from":{"chunk":12,"x":12.0,"z":208,"facing":4},"to":[3,0,1,0]})",
              "edits_door_link's “from.x” takes a whole number from -32768 to 32767, not 12.0."),
      refused("edits_door_link", R"({"from":[12,-700,208],"to":[3,0,1,0]})",
              "edits_door_link's “from” takes an object or a list of its 4 fields."),

      ok("edits_door_retarget", R"({"writes":[{"at":64},{"at":64,"dest":null},[64],[64,null]]})",
         R"([[{"at":64,"dest":null},{"at":64,"dest":null},{"at":64,"dest":null},{"at":64,"dest":null}]])"),
      ok("edits_door_retarget", R"({"writes":[[64,[5,-2048,2047,7]]]})",
         R"([[{"at":64,"dest":{"to":5,"tx":-2048,"tz":2047,"facing":7}}]])"),
      refused("edits_door_retarget", R"({"writes":[[]]})",
              "edits_door_retarget's “writes[0]” takes an object or a list of its 2 fields."),
      refused("edits_door_retarget", R"({"writes":[[64,null,1]]})",
              "edits_door_retarget's “writes[0]” holds more values than it takes."),
      refused("edits_door_retarget", R"({"writes":[{"at":64,"dest":[5,1,2]}]})",
              "edits_door_retarget's “writes[0].dest” takes an object or a list of its 4 fields."),

      ok("edits_trigger_stage", R"({"writes":[{"at":8,"x":5},{"at":9,"x":null,"z":null},[10,1,2]],"places":[]})",
         R"([[{"at":8,"x":5,"z":null},{"at":9,"x":null,"z":null},{"at":10,"x":1,"z":2}],[]])"),
      refused("edits_trigger_stage", R"({"writes":[[1,2,3,4]],"places":[]})",
              "edits_trigger_stage's “writes[0]” holds more values than it takes."),
      refused("edits_trigger_stage", R"({"writes":[{"x":1}],"places":[]})",
              "edits_trigger_stage needs “writes[0].at”."),

      ok("edits_place_stage", R"({"writes":[{"at":20},[20,null],{"at":20,"place":[1,-2,3,1024]}]})",
         R"([[{"at":20,"place":null},{"at":20,"place":null},{"at":20,"place":{"x":1,"h":-2,"z":3,"dir":1024}}]])"),
      refused("edits_place_stage", R"({"writes":[[20]]})",
              "edits_place_stage's “writes[0]” takes an object or a list of its 2 fields."),
      refused("edits_place_stage", R"({"writes":[{"at":20,"place":{"x":1,"h":2,"z":3}}]})",
              "edits_place_stage needs “writes[0].place.dir”."),

      ok("edits_ladder_stage", R"({"rungs":[{"cond":0},[null,5],{"from":1,"cond":7,"walk":[1,2]}]})",
         R"([[{"from":null,"cond":0,"body":null,"walk":null},{"from":null,"cond":5,"body":null,"walk":null},)"
         R"({"from":1,"cond":7,"body":null,"walk":[1,2]}]])"),
      ok("edits_ladder_stage",
         R"({"rungs":[{"cond":1,"body":{"kind":"place","x":1,"h":-2,"z":3,"dir":4}},[null,2,["place",1,-2,3,4]],)"
         R"({"cond":3,"body":{"x":9,"kind":"hidden"}},[0,4,["hidden"]]]})",
         R"([[{"from":null,"cond":1,"body":{"kind":"place","x":1,"h":-2,"z":3,"dir":4},"walk":null},)"
         R"({"from":null,"cond":2,"body":{"kind":"place","x":1,"h":-2,"z":3,"dir":4},"walk":null},)"
         R"({"from":null,"cond":3,"body":{"kind":"hidden"},"walk":null},)"
         R"({"from":0,"cond":4,"body":{"kind":"hidden"},"walk":null}]])"),
      refused("edits_ladder_stage", R"({"rungs":[{"from":1}]})",
              "edits_ladder_stage needs “rungs[0].cond”."),
      refused("edits_ladder_stage", R"({"rungs":[[5]]})",
              "edits_ladder_stage's “rungs[0]” takes an object or a list of its 4 fields."),
      refused("edits_ladder_stage", R"({"rungs":[[null,1,["hidden",1]]]})",
              "edits_ladder_stage's “rungs[0].body” holds more values than it takes."),
      refused("edits_ladder_stage", R"({"rungs":[{"cond":1,"body":{"kind":"absent"}}]})",
              R"(edits_ladder_stage's “rungs[0].body.kind” takes hidden or place, not "absent".)"),
      refused("edits_ladder_stage", R"({"rungs":[{"cond":1,"body":{"kind":"Place","x":1,"h":2,"z":3,"dir":4}}]})",
              R"(edits_ladder_stage's “rungs[0].body.kind” takes hidden or place, not "Place".)"),
  });
}

// Spots are tagged records, where `kind` decides which other fields are needed; cells are plain
// pairs, sent here in a long list to check the index named in a refusal.
TEST_F(RequestRecordsTest, SpotsAndCells) {
  // A list of 500 cells in which only number 299 lacks its value. The refusal has to name
  // “heights[299].value”, so the index must be the element's real position and the reader must not
  // stop short of it.
  std::string cells = "[";
  // The + operators bind tighter than ?:, so the whole concatenation is the second choice. Both
  // choices end in a comma, which keeps the separators right whichever is taken.
  for (int i = 0; i < 500; ++i) cells += i == 299 ? R"({"cell":299},)" : R"({"cell":)" + std::to_string(i) + R"(,"value":-1},)";
  // The comma after cell 499 becomes the closing bracket.
  cells.back() = ']';
  // In list form the kind comes first and its own fields follow, so ["chest",12,300] is item 12,
  // flag 300. The range checked is that of the field's type: shop stops at 255, so 256 is refused,
  // while a cell is an unsigned 32-bit number, so -1 is refused there but accepted as a cell's
  // value.
  run({
      ok("edits_spot_add", R"({"preset":{"kind":"bed"}})", R"([{"kind":"bed"}])"),
      ok("edits_spot_add", R"({"preset":{"line":"Hi","kind":"sign"}})", R"([{"kind":"sign","line":"Hi"}])"),
      ok("edits_spot_add", R"({"preset":["chest",12,300]})", R"([{"kind":"chest","item":12,"flag":300}])"),
      ok("edits_spot_add", R"({"preset":{"kind":"shop","shop":2,"line":"Buy"}})",
         R"([{"kind":"shop","shop":2,"line":"Buy"}])"),
      refused("edits_spot_add", R"({"preset":{"kind":"chest","item":12}})",
              "edits_spot_add needs “preset.flag”."),
      refused("edits_spot_add", R"({"preset":{"item":12,"flag":300}})",
              "edits_spot_add needs “preset.kind”."),
      refused("edits_spot_add", R"({"preset":{"kind":"shop","shop":256,"line":"x"}})",
              "edits_spot_add's “preset.shop” takes a whole number from 0 to 255, not 256."),

      ok("edits_chunk_layers", R"({"heights":[{"cell":5,"value":-1}],"zones":[[16383,3]]})",
         R"([[{"cell":5,"value":-1}],[{"cell":16383,"value":3}]])"),
      refused("edits_chunk_layers", R"({"heights":[{"cell":-1,"value":0}],"zones":[]})",
              "edits_chunk_layers's “heights[0].cell” takes a whole number from 0 to 4294967295, not -1."),
      refused("edits_chunk_layers", R"({"heights":)" + cells + R"(,"zones":[]})",
              "edits_chunk_layers needs “heights[299].value”."),
      refused("edits_chunk_layers", R"({"heights":[[1]],"zones":[]})",
              "edits_chunk_layers's “heights[0]” takes an object or a list of its 2 fields."),
  });
}

TEST_F(RequestRecordsTest, KitPlacementsAndPieces) {
  // The echo of a placement sent without `lift`: the default 0 is written out. An absent or null
  // `ground` is not written at all, which is why this has six keys while the refusal speaks of 7
  // fields.
  const std::string placed = R"({"id":"p1","prefab":"hut","col":5,"row":9,"rot":1,"lift":0})";
  // Spliced into both calls and expected answers, so its keys must stay in declared order. The
  // list form of the same piece is ["ab",12,[-1,-2,-3],[1,2,3]].
  const std::string piece = R"({"hash":"ab","polygons":12,"min":[-1,-2,-3],"max":[1,2,3]})";
  // A placement list may stop after `rot`, its fifth value; four are too few, and the message
  // still counts all 7 fields. In `base` only the parts that were named come back, so "cuts":[]
  // stays as an empty list while the unnamed pieces are left out. A move needs only its piece: dc,
  // dr and turns default to 0 and delete to false. min and max take exactly three numbers as a
  // list, so neither [1,2] nor an object with x, y and z will do.
  run({
      ok("edits_chunk_kit", R"({"placements":[{"id":"p1","prefab":"hut","col":5,"row":9,"rot":1}],"pieces":null})",
         "[[" + placed + "],null,null]"),
      ok("edits_chunk_kit", R"({"placements":[["p1","hut",5,9,1],{"id":"p1","prefab":"hut","col":5,"row":9,"rot":1,"ground":null}]})",
         "[[" + placed + "," + placed + "],null,null]"),
      ok("edits_chunk_kit", R"({"placements":[["p1","hut",5,9,1,-64]]})",
         R"([[{"id":"p1","prefab":"hut","col":5,"row":9,"rot":1,"lift":-64}],null,null])"),
      // The base of what the write holds the chunk to be: the parts it names, read as the write's own.
      ok("edits_chunk_kit", R"({"placements":[],"base":{"placements":[["p1","hut",5,9,1]],"cuts":[]}})",
         "[[],null,{\"placements\":[" + placed + R"(],"cuts":[]}])"),
      refused("edits_chunk_kit", R"({"placements":[],"base":{"pieces":[{"dc":1}]}})",
              "edits_chunk_kit needs “base.pieces[0].piece”."),
      refused("edits_chunk_kit", R"({"placements":[{"id":"p1","prefab":"hut","col":256,"row":9,"rot":1}]})",
              "edits_chunk_kit's “placements[0].col” takes a whole number from 0 to 255, not 256."),
      refused("edits_chunk_kit", R"({"placements":[{"id":"p1","col":5,"row":9,"rot":1}]})",
              "edits_chunk_kit needs “placements[0].prefab”."),
      refused("edits_chunk_kit", R"({"placements":[["p1","hut",5,9]]})",
              "edits_chunk_kit's “placements[0]” takes an object or a list of its 7 fields."),

      ok("edits_chunk_pieces", R"({"pieces":[{"piece":)" + piece + "}]}",
         R"([[{"piece":)" + piece + R"(,"dc":0,"dr":0,"turns":0,"delete":false}]])"),
      ok("edits_chunk_pieces", R"({"pieces":[[["ab",12,[-1,-2,-3],[1,2,3]],1,-1,3,true]]})",
         R"([[{"piece":)" + piece + R"(,"dc":1,"dr":-1,"turns":3,"delete":true}]])"),
      refused("edits_chunk_pieces", R"({"pieces":[{"piece":{"hash":"ab","polygons":1,"min":[1,2],"max":[1,2,3]}}]})",
              "edits_chunk_pieces's “pieces[0].piece.min” takes a list of 3 values."),
      refused("edits_chunk_pieces",
              R"({"pieces":[{"piece":{"hash":"ab","polygons":1,"min":{"x":1,"y":2,"z":3},"max":[1,2,3]}}]})",
              R"(edits_chunk_pieces's “pieces[0].piece.min” takes a list of 3 values, not {"x":1,"y":2,"z":3}.)"),
      refused("edits_chunk_pieces", R"({"pieces":[{"piece":{"polygons":1,"min":[1,2,3],"max":[1,2,3]}}]})",
              "edits_chunk_pieces needs “pieces[0].piece.hash”."),
      refused("edits_chunk_pieces", R"({"pieces":[[["ab",1,[1,2,3]]]]})",
              "edits_chunk_pieces's “pieces[0].piece” takes an object or a list of its 4 fields."),
      refused("edits_chunk_pieces", R"({"pieces":[[["ab",1,[1,2,3],[1,2,3]],0,0,0,false,false,false,1]]})",
              "edits_chunk_pieces's “pieces[0]” holds more values than it takes."),
  });
}

// Terrain writes nest deepest here, so these rows also check that a refusal's path goes all the
// way down, as in “writes[0].land.tiles[0].level”.
TEST_F(RequestRecordsTest, TerrainWrites) {
  // A write that names only its chunk. The three parts are written as null when absent, but `base`
  // is left out, so the answer has four keys for a record of 5 fields.
  const std::string none = R"({"chunk":60,"sculpt":null,"land":null,"placements":null})";
  // The object form needs only `chunk`, yet the list [60] is refused and [60,null,null,null]
  // accepted: only the last field, base, may be dropped from a list. In
  // [3,[0],null,null,[[5],null,[]]] the fifth value is the base; its null land counts as not named
  // and disappears, while its empty placements list is kept. A tile [2,-1] is material 2, level
  // -1, with ramp 0 filled in and drop left out of the echo. Inside land, tiles and docks refuse
  // null, though land itself may be null.
  run({
      ok("edits_terrain", R"({"writes":[{"chunk":60},[60,null,null,null]]})", "[[" + none + "," + none + "]]"),
      refused("edits_terrain", R"({"writes":[[60]]})",
              "edits_terrain's “writes[0]” takes an object or a list of its 5 fields."),
      // The base each write may carry: the parts it names, read as the write's own.
      ok("edits_terrain", R"({"writes":[{"chunk":3,"land":{"tiles":[]},"base":{"land":{"tiles":[[1,2]]}}},)"
                          R"([3,[0],null,null,[[5],null,[]]]]})",
         R"([[{"chunk":3,"sculpt":null,"land":{"tiles":[],"zone":0},"placements":null,"base":{"land":{"tiles":)"
         R"([{"material":1,"level":2,"ramp":0}],"zone":0}}},{"chunk":3,"sculpt":[0],"land":null,)"
         R"("placements":null,"base":{"sculpt":[5],"placements":[]}}]])"),
      refused("edits_terrain", R"({"writes":[{"chunk":3,"base":{"sculpt":[1.5]}}]})",
              "edits_terrain's “writes[0].base.sculpt[0]” takes a whole number from -32768 to 32767, not 1.5."),
      refused("edits_terrain", R"({"writes":[{"chunk":60,"sculpt":[1,3.5]}]})",
              "edits_terrain's “writes[0].sculpt[1]” takes a whole number from -32768 to 32767, not 3.5."),
      ok("edits_terrain", R"({"writes":[{"chunk":1,"sculpt":[-32768,32767]}]})",
         R"([[{"chunk":1,"sculpt":[-32768,32767],"land":null,"placements":null}]])"),
      ok("edits_terrain", R"({"writes":[{"chunk":2,"land":{"tiles":[[2,-1]]}},[2,null,[[[2,-1]]],null],)"
                          R"([2,null,[[[2,-1,1,3]],7,[[0,4,5,2]]],null]]})",
         R"([[{"chunk":2,"sculpt":null,"land":{"tiles":[{"material":2,"level":-1,"ramp":0}],"zone":0},)"
         R"("placements":null},{"chunk":2,"sculpt":null,"land":{"tiles":[{"material":2,"level":-1,)"
         R"("ramp":0}],"zone":0},"placements":null},{"chunk":2,"sculpt":null,"land":{"tiles":)"
         R"([{"material":2,"level":-1,"ramp":1,"drop":3}],"zone":7,"docks":[{"slot":0,"col":4,"row":5,"side":2}]},)"
         R"("placements":null}]])"),
      refused("edits_terrain", R"({"writes":[{"chunk":2,"land":{"tiles":[],"docks":null}}]})",
              "edits_terrain's “writes[0].land.docks” takes a list, not null."),
      refused("edits_terrain", R"({"writes":[{"chunk":2,"land":{"tiles":null}}]})",
              "edits_terrain's “writes[0].land.tiles” takes a list, not null."),
      refused("edits_terrain", R"({"writes":[{"chunk":2,"land":{"tiles":[[1,-129]]}}]})",
              "edits_terrain's “writes[0].land.tiles[0].level” takes a whole number from -128 to 127, not -129."),
      refused("edits_terrain", R"({"writes":[{"chunk":2,"land":{"tiles":[[1,0,0,-1]]}}]})",
              "edits_terrain's “writes[0].land.tiles[0].drop” takes a whole number from 0 to 255, not -1."),
      refused("edits_terrain", R"({"writes":[{"chunk":2,"land":{"tiles":[],"docks":[{"slot":0,"col":1,"row":2}]}}]})",
              "edits_terrain needs “writes[0].land.docks[0].side”."),
      refused("edits_terrain", R"({"writes":[{"chunk":2,"land":[[],0,[],1]}]})",
              "edits_terrain's “writes[0].land” holds more values than it takes."),
  });
}

TEST_F(RequestRecordsTest, BlankSlateScopeAndOptions) {
  // The five switches that must be given, without the surrounding braces so that a row can add
  // more keys after them. They differ in the last one, doors, so a default or a shifted list
  // position there would show.
  const std::string five = R"("actors":true,"objects":true,"scenes":true,"flags":true,"doors":false)";
  // As with other tagged records, a stray pack beside kind "game" is ignored in an object but
  // refused in the list ["game",7]. An empty list is reported as lacking `kind` and not as too
  // short, since the kind is read first. The options list needs its first five values; the sixth
  // is chunk, null by default, and the seventh freeModels, false by default. Switches take only
  // true or false, so 1 is refused.
  run({
      ok("blank_restore", R"({"scope":{"kind":"game"}})", R"([{"kind":"game"}])"),
      ok("blank_restore", R"({"scope":{"kind":"game","pack":7}})", R"([{"kind":"game"}])"),
      ok("blank_restore", R"({"scope":["game"]})", R"([{"kind":"game"}])"),
      ok("blank_restore", R"({"scope":{"pack":7,"kind":"pack"}})", R"([{"kind":"pack","pack":7}])"),
      ok("blank_restore", R"({"scope":["pack",7]})", R"([{"kind":"pack","pack":7}])"),
      ok("blank_restore", R"({"scope":["chunk",70]})", R"([{"kind":"chunk","chunk":70}])"),
      refused("blank_restore", R"({"scope":["game",7]})",
              "blank_restore's “scope” holds more values than it takes."),
      refused("blank_restore", R"({"scope":{"kind":"pack"}})",
              "blank_restore needs “scope.pack”."),
      refused("blank_restore", R"({"scope":["pack",7,8]})",
              "blank_restore's “scope” holds more values than it takes."),
      refused("blank_restore", R"({"scope":{"pack":7}})", "blank_restore needs “scope.kind”."),
      refused("blank_restore", R"({"scope":[]})", "blank_restore needs “scope.kind”."),
      refused("blank_restore", R"({"scope":{"kind":"world"}})",
              R"(blank_restore's “scope.kind” takes one of game, pack, chunk, not "world".)"),

      ok("blank_apply", R"({"scope":["game"],"options":{)" + five + "}}",
         R"([{"kind":"game"},{)" + five + R"(,"chunk":null,"freeModels":false}])"),
      ok("blank_apply", R"({"scope":["game"],"options":[true,true,true,true,false]})",
         R"([{"kind":"game"},{)" + five + R"(,"chunk":null,"freeModels":false}])"),
      ok("blank_apply", R"({"scope":["game"],"options":[true,true,true,true,false,null,true]})",
         R"([{"kind":"game"},{)" + five + R"(,"chunk":null,"freeModels":true}])"),
      refused("blank_apply", R"({"scope":["game"],"options":{"actors":true,"objects":true,"scenes":true,"flags":true}})",
              "blank_apply needs “options.doors”."),
      refused("blank_apply", R"({"scope":["game"],"options":[1,true,true,true,false]})",
              "blank_apply's “options.actors” takes true or false, not 1."),
      refused("blank_apply", R"({"scope":["game"],"options":{)" + five + R"(,"chunk":70000}})",
              "blank_apply's “options.chunk” takes a whole number from 0 to 65535, not 70000."),
      refused("blank_apply", R"({"scope":["game"],"options":[true,true,true,true]})",
              "blank_apply's “options” takes an object or a list of its 7 fields."),
  });
}

TEST_F(RequestRecordsTest, AudioImportOptions) {
  // The expected answer for four calls: options as {}, as [], as null, and missing altogether.
  const std::string midi_default = R"([{"programs":{},"transpose":0,"noLoop":false}])";
  // The volume is a floating-point number, so it is always echoed with a fraction: 1 in the call
  // comes back as 1.0.
  const std::string stream_default = R"([{"rate":22050,"stereo":true,"looping":{"kind":"whole"},"volume":0.8,"normalize":true}])";
  // Null is accepted for the options as a whole but not for a field with a default: noLoop,
  // programs, stereo and looping each refuse it, so a field must be left out to get its default.
  // The keys of `programs` are JSON strings that have to read as whole numbers from 0 to 255: "x"
  // and "256" get different messages, and a bad value is named by its key, as in
  // “options.programs.5”. A looping list needs both places even when the second is unused, so
  // ["off",null] is read and ["whole"] is refused.
  run({
      ok("audio_import_midi", R"({"options":{}})", midi_default),
      ok("audio_import_midi", R"({"options":[]})", midi_default),
      ok("audio_import_midi", R"({})", midi_default),
      ok("audio_import_midi", R"({"options":null})", midi_default),
      ok("audio_import_midi", R"({"options":{"programs":{"5":2},"transpose":-12}})",
         R"([{"programs":{"5":2},"transpose":-12,"noLoop":false}])"),
      refused("audio_import_midi", R"({"options":{"programs":{"x":2}}})",
              R"(audio_import_midi's “options.programs” takes names that are each a whole number, not {"x":2}.)"),
      refused("audio_import_midi", R"({"options":{"programs":{"256":2}}})",
              R"(audio_import_midi's “options.programs” takes names that are each a whole number from 0 to 255, not {"256":2}.)"),
      refused("audio_import_midi", R"({"options":{"programs":{"5":300}}})",
              "audio_import_midi's “options.programs.5” takes a whole number from 0 to 255, not 300."),
      refused("audio_import_midi", R"({"options":{"programs":[]}})",
              "audio_import_midi's “options.programs” takes an object, not []."),
      refused("audio_import_midi", R"({"options":{"programs":null}})",
              "audio_import_midi's “options.programs” takes an object, not null."),
      refused("audio_import_midi", R"({"options":{"transpose":-129}})",
              "audio_import_midi's “options.transpose” takes a whole number from -128 to 127, not -129."),
      refused("audio_import_midi", R"({"options":{"noLoop":null}})",
              "audio_import_midi's “options.noLoop” takes true or false, not null."),
      refused("audio_import_midi", R"({"options":[{},0,false,1]})",
              "audio_import_midi's “options” holds more values than it takes."),

      ok("music_import", R"({"options":{}})", stream_default),
      ok("music_import", R"({"options":[]})", stream_default),
      ok("music_import", R"({"options":{"volume":1}})",
         R"([{"rate":22050,"stereo":true,"looping":{"kind":"whole"},"volume":1.0,"normalize":true}])"),
      ok("music_import", R"({"options":[32000,false]})",
         R"([{"rate":32000,"stereo":false,"looping":{"kind":"whole"},"volume":0.8,"normalize":true}])"),
      ok("music_import", R"({"options":{"looping":{"at":12.5,"kind":"from"}}})",
         R"([{"rate":22050,"stereo":true,"looping":{"kind":"from","at":12.5},"volume":0.8,"normalize":true}])"),
      ok("music_import", R"({"options":{"looping":["off",null]}})",
         R"([{"rate":22050,"stereo":true,"looping":{"kind":"off"},"volume":0.8,"normalize":true}])"),
      refused("music_import", R"({"options":{"rate":22050.0}})",
              "music_import's “options.rate” takes a whole number from 0 to 4294967295, not 22050.0."),
      refused("music_import", R"({"options":{"stereo":null}})",
              "music_import's “options.stereo” takes true or false, not null."),
      refused("music_import", R"({"options":{"looping":null}})",
              "music_import's “options.looping” takes an object, not null."),
      refused("music_import", R"({"options":{"looping":{"kind":"from"}}})",
              "music_import needs “options.looping.at”."),
      refused("music_import", R"({"options":{"looping":{"kind":"sometimes"}}})",
              R"(music_import's “options.looping.kind” takes one of whole, off, from, not "sometimes".)"),
      refused("music_import", R"({"options":{"looping":["whole"]}})",
              "music_import's “options.looping” takes an object."),
      refused("music_import", R"({"options":[22050,true,{"kind":"whole"},0.8,true,1]})",
              "music_import's “options” holds more values than it takes."),
  });
}

TEST_F(RequestRecordsTest, SampleAndSoundOptions) {
  // A null rate or gain means none was given. Looping has no null state: its default is the kind
  // "keep", and a null sent for it is refused.
  const std::string replace_default = R"([{"rate":null,"looping":{"kind":"keep"},"gain":null}])";
  // Here looping is a plain switch, unlike the tagged record of the same name in the replace and
  // music options.
  const std::string sound_default =
      R"([{"rate":null,"volume":null,"looping":false,"keepSilence":false,"noNormalize":false,"reverb":false}])";
  // Wraps the options' text into the call's arguments, so replace("[]") gives {"options":[]}. The
  // sound_add rows use it as well, since that command's argument has the same name.
  auto replace = [](const std::string& options) { return R"({"options":)" + options + "}"; };
  // `rate` may be null here, unlike the fields that have a default value. The position in looping
  // belongs to "from" alone: {"kind":"keep","at":5} is refused because `at` takes only null there,
  // and {"kind":"from"} because it is missing. In list form [500,["from",7],0.5] is rate 500,
  // looping from 7, gain 0.5.
  run({
      ok("audio_replace_sample", R"({})", replace_default),
      ok("audio_replace_sample", replace("null"), replace_default),
      ok("audio_replace_sample", replace("{}"), replace_default),
      ok("audio_replace_sample", replace("[]"), replace_default),
      ok("audio_replace_sample", replace(R"({"rate":null,"speed":3})"), replace_default),
      ok("audio_replace_sample", replace(R"({"gain":2,"rate":96000})"),
         R"([{"rate":96000,"looping":{"kind":"keep"},"gain":2.0}])"),
      ok("audio_replace_sample", replace(R"({"looping":{"at":100,"kind":"from"}})"),
         R"([{"rate":null,"looping":{"kind":"from","at":100},"gain":null}])"),
      ok("audio_replace_sample", replace(R"({"looping":["off",null]})"),
         R"([{"rate":null,"looping":{"kind":"off"},"gain":null}])"),
      ok("audio_replace_sample", replace(R"([500,["from",7],0.5])"),
         R"([{"rate":500,"looping":{"kind":"from","at":7},"gain":0.5}])"),
      refused("audio_replace_sample", replace(R"({"rate":22050.5})"),
              "audio_replace_sample's “options.rate” takes a whole number from 0 to 4294967295, not 22050.5."),
      refused("audio_replace_sample", replace(R"({"rate":-1})"),
              "audio_replace_sample's “options.rate” takes a whole number from 0 to 4294967295, not -1."),
      refused("audio_replace_sample", replace(R"({"looping":null})"),
              "audio_replace_sample's “options.looping” takes an object, not null."),
      refused("audio_replace_sample", replace(R"({"looping":{"kind":"from"}})"),
              "audio_replace_sample needs “options.looping.at”."),
      refused("audio_replace_sample", replace(R"({"looping":{"kind":"keep","at":5}})"),
              "audio_replace_sample's “options.looping.at” takes null, not 5."),
      refused("audio_replace_sample", replace(R"({"looping":["off"]})"),
              "audio_replace_sample's “options.looping” takes an object."),
      refused("audio_replace_sample", replace(R"({"looping":{"kind":"loud"}})"),
              R"(audio_replace_sample's “options.looping.kind” takes one of keep, off, from, not "loud".)"),
      refused("audio_replace_sample", replace(R"([22050,{"kind":"keep"},1,0])"),
              "audio_replace_sample's “options” holds more values than it takes."),

      ok("sound_add", R"({})", sound_default),
      ok("sound_add", replace("null"), sound_default),
      ok("sound_add", replace(R"({"rate":null,"volume":null})"), sound_default),
      ok("sound_add", replace(R"({"rate":11025,"volume":1,"reverb":true})"),
         R"([{"rate":11025,"volume":1.0,"looping":false,"keepSilence":false,"noNormalize":false,"reverb":true}])"),
      ok("sound_add", replace("[3000,0.25,true]"),
         R"([{"rate":3000,"volume":0.25,"looping":true,"keepSilence":false,"noNormalize":false,"reverb":false}])"),
      refused("sound_add", replace(R"({"looping":null})"),
              "sound_add's “options.looping” takes true or false, not null."),
      refused("sound_add", replace(R"({"rate":22050.0})"),
              "sound_add's “options.rate” takes a whole number from 0 to 4294967295, not 22050.0."),
      refused("sound_add", replace("[null,null,false,false,false,false,1]"),
              "sound_add's “options” holds more values than it takes."),
  });
}

TEST_F(RequestRecordsTest, WalkRequest) {
  // Left without its closing brace on purpose: each accepted row adds its own flags and closes the
  // object.
  const std::string eight = R"({"chunk":39,"pack":4,"slot":2,"x":-100,"h":-133,"z":-132,"dir":1024,"walk":70)";
  // Only the last of the nine fields, flags, may be left out, and it then reads as an empty list.
  // So a list of eight values is accepted, seven are too few and ten too many. When several fields
  // are missing, the first in declared order is named: with only chunk and x given, that is pack.
  // A repeated flags key is refused while the call's text is read, before any single field is
  // looked at, so it gets the plain text refusal.
  run({
      ok("world_walk_path", R"({"req":{"walk":70,"dir":1024,"z":-132,"h":-133,"x":-100,"slot":2,"pack":4,"chunk":39}})",
         "[" + eight + R"(,"flags":[]}])"),
      ok("world_walk_path", R"({"req":[39,4,2,-100,-133,-132,1024,70]})", "[" + eight + R"(,"flags":[]}])"),
      ok("world_walk_path", R"({"req":[39,4,2,-100,-133,-132,1024,70,[3,9]]})", "[" + eight + R"(,"flags":[3,9]}])"),
      refused("world_walk_path", R"({"req":{"chunk":39,"pack":4,"slot":2,"x":-100,"h":-133,"z":-132,"dir":1024,"walk":70,)"
                                 R"("flags":[1],"flags":[3,9],"other":true}})",
              "for command `world_walk_path`: duplicate field `flags`"),
      refused("world_walk_path", R"({"req":[39,4,2,-100,-133,-132,1024]})",
              "world_walk_path's “req” takes an object or a list of its 9 fields."),
      refused("world_walk_path", R"({"req":[39,4,2,-100,-133,-132,1024,70,[],1]})",
              "world_walk_path's “req” holds more values than it takes."),
      refused("world_walk_path", R"({"req":{"chunk":39,"x":-100}})",
              "world_walk_path needs “req.pack”."),
      refused("world_walk_path", R"({"req":{"chunk":39,"pack":4,"slot":2,"x":-100,"h":-133,"z":-132,"dir":1024,)"
                                 R"("walk":70,"flags":{}}})",
              "world_walk_path's “req.flags” takes a list, not {}."),
      refused("world_walk_path", R"({"req":[39,4,2,-100,-133,-132,65536,70]})",
              "world_walk_path's “req.dir” takes a whole number from 0 to 65535, not 65536."),
  });
}

}  // namespace
}  // namespace tw::editor::dispatch
