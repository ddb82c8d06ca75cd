/*
 * Checks the exact JSON text that the edit replies turn into. A single table pairs the text
 * json::to_text gives for a hand-filled reply with the literal it must equal, and one loop
 * compares them. The comparison is on raw text rather than on parsed values, so a change in key
 * order, spelling or number format fails it as surely as a wrong value.
 */
#include "tw-core/edit/area/edit_replies.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/edit/area/obj_import.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::edit {
namespace {

// One row of the table. The text is made while the table is being built, so every conversion has
// run before the first comparison.
struct Case {
  // Printed when the row fails; without it a failure would show two long strings and not which
  // reply they came from.
  const char* what;
  std::string text;
  const char* expected;
};

// Every key written, in the reply's order; absent members as null; signed
// and 64-bit values in full.
TEST(EditReplies, RecordsWriteEveryKeyInOrder) {
  // The extremes of a signed 16-bit number for x and z, and a dir with its top bit set: 0xC000
  // must print as 49152, where a signed 16-bit reading would give -16384.
  const Place stand{-32768, 16, 32767, 0xC000};
  const DoorDest dest{323, -2048, 2047, -1024, 49};
  PieceReport pieces{1, 2, 3, 4, 5, 6, {3, 49}, {}};
  // This is 2 to the power 32, one more than 32 bits can hold, so a writer that narrowed the count
  // would print 0. The counters of rebaked left alone must still appear, as zeros.
  pieces.rebaked.written_cells = 4294967296ULL;
  pieces.rebaked.lifts = {-128};
  // The replies are filled by position, mostly with a different number for each member, so two
  // swapped members show up as swapped numbers. Adding or moving a member in a reply means
  // changing its row here too. An absent optional must print as null and an empty list as [].
  const Case cases[] = {
      {"placed",
       json::to_text(PlacedReport{1, 2, 3, 4, 5, 6, 7, 8, CellRect{9, 10, 11, 255}, -300}),
       R"({"groups":1,"vertices":2,"polygons":3,"tiles":4,"clutsReused":5,"clutsNew":6,"cells":7,)"
       R"("sharedTexture":8,"footprint":{"c0":9,"r0":10,"c1":11,"r1":255},"groundY":-300})"},
      {"pieces", json::to_text(pieces),
       R"({"moved":1,"copies":2,"deleted":3,"lost":4,"carried":5,"taken":6,"packs":[3,49],"rebaked":)"
       R"({"filledCells":0,"fillPolygons":0,"cutPolygons":0,"movedPolygons":0,"copiedPolygons":0,)"
       R"("deletedPolygons":0,"weldedPolygons":0,"clearedCells":0,"writtenCells":4294967296,"lifts":[-128]}})"},
      {"inside", json::to_text(InsideReport{"p1", "cottage", {12, 13}, 1, 2, 3, 4, 5, true, {"No door."}, {}}),
       R"({"placement":"p1","design":"cottage","areas":[12,13],"doors":1,"spots":2,"residents":3,)"
       R"("smoke":4,"locks":5,"removed":true,"problems":["No door."],"notes":[]})"},
      {"blank", json::to_text(BlankReport{1, 2, 3, 4, 5, 6, 7}),
       R"({"actors":1,"objects":2,"scenes":3,"flags":4,"doors":5,"actorsLeft":6,"triggersLeft":7})"},
      {"moved actor", json::to_text(MovedActor{4, 0x1A0, stand, Place{}}),
       R"({"slot":4,"at":416,"place":{"x":-32768,"h":16,"z":32767,"dir":49152},)"
       R"("retail":{"x":0,"h":0,"z":0,"dir":0}})"},
      {"door put back", json::to_text(DoorRetargetRow{0x24, dest, dest}),
       R"({"at":36,"dest":{"to":323,"tx":-2048,"tz":2047,"facing":-1024,"pack":49},)"
       R"("retail":{"to":323,"tx":-2048,"tz":2047,"facing":-1024,"pack":49}})"},
      {"not a variant", json::to_text(VariantsInfo{true, 16, 1, 12, std::nullopt, {VariantEntry{400, 601}}}),
       R"({"supported":true,"capacity":16,"used":1,"chunk":12,"this":null,"variants":[{"variant":400,"flag":601}]})"},
      {"a variant, no table", json::to_text(VariantsInfo{false, 0, 0, 12, VariantEntry{400, 601}, {}}),
       R"({"supported":false,"capacity":0,"used":0,"chunk":12,"this":{"variant":400,"flag":601},"variants":[]})"},
      {"terrain chunk",
       json::to_text(ChunkTerrainReport{7, ChunkSizes{1, 2, 3, 4, 5, 6}, std::nullopt, LandReport{1, 2, 3, 4}}),
       R"({"chunk":7,"sizes":{"mesh":1,"vertices":2,"polygons":3,"layerA":4,"layerB":5,"texture":6},)"
       R"("sculpt":null,"land":{"tiles":1,"cliffs":2,"polygons":3,"dockCells":4}})"},
      {"chunk import", json::to_text(ObjImportReport{1, 2, 3, 4, ChunkSizes{5, 6, 7, 8, 9, 10}}),
       R"({"groups":1,"polygons":2,"vertices":3,"recentred":4,)"
       R"("sizes":{"mesh":5,"vertices":6,"polygons":7,"layerA":8,"layerB":9,"texture":10}})"},
      {"chunk edit without ground, pieces, sculpt or land",
       json::to_text(ChunkEditReply{std::nullopt, ChunkSizes{1, 2, 3, 4, 5, 6}, {}, {}, {}, {}, {}, {}}),
       R"({"project":null,"sizes":{"mesh":1,"vertices":2,"polygons":3,"layerA":4,"layerB":5,"texture":6},)"
       R"("placed":[],"ground":null,"pieces":null,"sculpt":null,"land":null,"insides":[]})"},
      {"chunk edit with ground and sculpt",
       json::to_text(ChunkEditReply{std::nullopt, ChunkSizes{}, {}, GroundReport{7, 8, 9}, std::nullopt,
                                    SculptReport{1, 2, 3, 4}, std::nullopt, {}}),
       R"({"project":null,"sizes":{"mesh":0,"vertices":0,"polygons":0,"layerA":0,"layerB":0,"texture":0},)"
       R"("placed":[],"ground":{"tiles":7,"cliffs":8,"polygons":9},"pieces":null,)"
       R"("sculpt":{"vertices":1,"pieces":2,"cells":3,"clamped":4},"land":null,"insides":[]})"},
      {"terrain", json::to_text(TerrainReply{std::nullopt, {ChunkTerrainReport{3, ChunkSizes{}, std::nullopt, std::nullopt}}}),
       R"({"project":null,"chunks":[{"chunk":3,"sizes":{"mesh":0,"vertices":0,"polygons":0,"layerA":0,)"
       R"("layerB":0,"texture":0},"sculpt":null,"land":null}]})"},
      {"door as a value", json::to_text(json::to_value(dest)),
       R"({"facing":-1024,"pack":49,"to":323,"tx":-2048,"tz":2047})"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row. The last
  // row differs on purpose from the direct form of the same record: through json::to_value the
  // keys come out alphabetically, facing first, instead of starting with to.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

}  // namespace
}  // namespace tw::core::edit
