#pragma once
// The records the area edits answer with: what a kit placement baked, what
// the piece moves and the re-bake did, the house interiors an edit handled,
// what a blank slate took out, which actors and doors of a pack moved or lead
// elsewhere, a chunk's variants, the replies of the chunk and terrain edits,
// and a door's destination, which the
// event-pack view writes too. Every key is always written, in declaration
// order; an absent optional member is null. As a JSON value
// (`json::to_value`, the agents' tools) the keys come sorted.
//
// Beside them, declared with their producers: `ChunkSizes` (a rebuilt
// chunk's `sizes`), `GroundReport`, `SculptReport`, `LandReport`,
// `RebakeReport`, `ObjImportReport` (the chunk import's `report`), and the
// trigger moves (`house::TriggerMove`); the species rows are the game
// tables' `gamedata::SpeciesRecord`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/edit/area/unbake.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::core::edit {

// Walk cells c0..c1 by r0..r1, both ends included (a kit placement's
// footprint; the kit's cell rectangles).
struct CellRect {
  std::uint8_t c0 = 0;
  std::uint8_t r0 = 0;
  std::uint8_t c1 = 0;
  std::uint8_t r1 = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CellRect>("CellRect", field("c0", &CellRect::c0), field("r0", &CellRect::r0),
                            field("c1", &CellRect::c1), field("r1", &CellRect::r1));
  }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// One baked kit placement.
struct PlacedReport {
  std::uint32_t groups = 0;
  std::uint32_t vertices = 0;
  std::uint32_t polygons = 0;
  std::uint32_t tiles = 0;
  std::uint32_t cluts_reused = 0;
  std::uint32_t cluts_new = 0;
  std::uint32_t cells = 0;
  std::uint32_t shared_texture = 0;
  CellRect footprint;
  std::int16_t ground_y = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlacedReport>(
        "PlacedReport", field("groups", &PlacedReport::groups), field("vertices", &PlacedReport::vertices),
        field("polygons", &PlacedReport::polygons), field("tiles", &PlacedReport::tiles),
        field("clutsReused", &PlacedReport::cluts_reused), field("clutsNew", &PlacedReport::cluts_new),
        field("cells", &PlacedReport::cells), field("sharedTexture", &PlacedReport::shared_texture),
        field("footprint", &PlacedReport::footprint), field("groundY", &PlacedReport::ground_y));
  }
  friend bool operator==(const PlacedReport&, const PlacedReport&) = default;
};

// What the piece moves of one edit did, and the re-bake that followed.
struct PieceReport {
  std::uint32_t moved = 0;
  std::uint32_t copies = 0;
  std::uint32_t deleted = 0;
  std::uint32_t lost = 0;
  std::uint32_t carried = 0;
  std::uint32_t taken = 0;
  std::vector<std::uint32_t> packs;  // NPC pack numbers
  RebakeReport rebaked;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PieceReport>("PieceReport", field("moved", &PieceReport::moved),
                               field("copies", &PieceReport::copies), field("deleted", &PieceReport::deleted),
                               field("lost", &PieceReport::lost), field("carried", &PieceReport::carried),
                               field("taken", &PieceReport::taken), field("packs", &PieceReport::packs),
                               field("rebaked", &PieceReport::rebaked));
  }
  friend bool operator==(const PieceReport&, const PieceReport&) = default;
};

// One house interior an edit handled; `problems` and `notes` are sentences.
struct InsideReport {
  std::string placement;
  std::string design;
  std::vector<std::uint32_t> areas;
  std::uint32_t doors = 0;
  std::uint32_t spots = 0;
  std::uint32_t residents = 0;
  std::uint32_t smoke = 0;
  std::uint32_t locks = 0;
  bool removed = false;
  std::vector<std::string> problems;
  std::vector<std::string> notes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<InsideReport>(
        "InsideReport", field("placement", &InsideReport::placement), field("design", &InsideReport::design),
        field("areas", &InsideReport::areas), field("doors", &InsideReport::doors),
        field("spots", &InsideReport::spots), field("residents", &InsideReport::residents),
        field("smoke", &InsideReport::smoke), field("locks", &InsideReport::locks),
        field("removed", &InsideReport::removed), field("problems", &InsideReport::problems),
        field("notes", &InsideReport::notes));
  }
  friend bool operator==(const InsideReport&, const InsideReport&) = default;
};

// What a blank slate took out, and what is still in: actors (not examine
// spots), examine spots, talk triggers, flag triggers (set, clear, other),
// doors; actors after the first two, and triggers, left.
struct BlankReport {
  std::uint32_t actors = 0;
  std::uint32_t objects = 0;
  std::uint32_t scenes = 0;
  std::uint32_t flags = 0;
  std::uint32_t doors = 0;
  std::uint32_t actors_left = 0;
  std::uint32_t triggers_left = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BlankReport>("BlankReport", field("actors", &BlankReport::actors),
                               field("objects", &BlankReport::objects), field("scenes", &BlankReport::scenes),
                               field("flags", &BlankReport::flags), field("doors", &BlankReport::doors),
                               field("actorsLeft", &BlankReport::actors_left),
                               field("triggersLeft", &BlankReport::triggers_left));
  }
  friend bool operator==(const BlankReport&, const BlankReport&) = default;
};

// An actor the project moved: the placement rung at `at` in the pack, where
// the project has the actor stand and where the pack's reference has it.
struct MovedActor {
  std::uint32_t slot = 0;
  std::uint32_t at = 0;
  Place place;
  Place retail;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<MovedActor>("MovedActor", field("slot", &MovedActor::slot), field("at", &MovedActor::at),
                              field("place", &MovedActor::place), field("retail", &MovedActor::retail));
  }
  friend bool operator==(const MovedActor&, const MovedActor&) = default;
};

// Where a door leads: the chunk, the arrival spot and facing, and the NPC
// pack of the destination.
struct DoorDest {
  std::uint16_t to = 0;
  std::int16_t tx = 0;
  std::int16_t tz = 0;
  std::int16_t facing = 0;
  std::uint8_t pack = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorDest>("DoorDest", field("to", &DoorDest::to), field("tx", &DoorDest::tx),
                            field("tz", &DoorDest::tz), field("facing", &DoorDest::facing),
                            field("pack", &DoorDest::pack));
  }
  friend bool operator==(const DoorDest&, const DoorDest&) = default;
};

// A door record of the pack at `at`: where it leads now and in the
// reference pack (equal when the door was put back).
struct DoorRetargetRow {
  std::uint32_t at = 0;
  DoorDest dest;
  DoorDest retail;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorRetargetRow>("DoorRetargetRow", field("at", &DoorRetargetRow::at),
                                   field("dest", &DoorRetargetRow::dest), field("retail", &DoorRetargetRow::retail));
  }
  friend bool operator==(const DoorRetargetRow&, const DoorRetargetRow&) = default;
};

// One entry of a base's variant table: the variant area's chunk and the event
// flag that switches the game to it.
struct VariantEntry {
  std::uint32_t variant = 0;
  std::uint16_t flag = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<VariantEntry>("VariantEntry", field("variant", &VariantEntry::variant),
                                field("flag", &VariantEntry::flag));
  }
  friend bool operator==(const VariantEntry&, const VariantEntry&) = default;
};

// A chunk's variants: whether the base has a variant table, its capacity and
// use, the base chunk, the asked chunk's own entry when it is a variant, and
// the base chunk's variants.
struct VariantsInfo {
  bool supported = false;
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;
  std::uint32_t chunk = 0;
  std::optional<VariantEntry> self;
  std::vector<VariantEntry> variants;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<VariantsInfo>("VariantsInfo", field("supported", &VariantsInfo::supported),
                                field("capacity", &VariantsInfo::capacity), field("used", &VariantsInfo::used),
                                field("chunk", &VariantsInfo::chunk), field("this", &VariantsInfo::self),
                                field("variants", &VariantsInfo::variants));
  }
  friend bool operator==(const VariantsInfo&, const VariantsInfo&) = default;
};

// One rebuilt chunk of a terrain edit.
struct ChunkTerrainReport {
  std::uint32_t chunk = 0;
  ChunkSizes sizes;
  std::optional<SculptReport> sculpt;
  std::optional<LandReport> land;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChunkTerrainReport>("ChunkTerrainReport", field("chunk", &ChunkTerrainReport::chunk),
                                      field("sizes", &ChunkTerrainReport::sizes),
                                      field("sculpt", &ChunkTerrainReport::sculpt),
                                      field("land", &ChunkTerrainReport::land));
  }
  friend bool operator==(const ChunkTerrainReport&, const ChunkTerrainReport&) = default;
};

// What a piece or kit edit of one chunk did: the project after it, the
// rebuilt chunk's sizes, each baked placement and house interior, and the
// counts of the ground painting, piece moves, sculpting and land painting it
// did (null for those it did not).
struct ChunkEditReply {
  std::optional<project::ProjectSummary> project;
  ChunkSizes sizes;
  std::vector<PlacedReport> placed;
  std::optional<GroundReport> ground;
  std::optional<PieceReport> pieces;
  std::optional<SculptReport> sculpt;
  std::optional<LandReport> land;
  std::vector<InsideReport> insides;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ChunkEditReply;
    return record<R>("ChunkEditReply", field("project", &R::project), field("sizes", &R::sizes),
                     field("placed", &R::placed), field("ground", &R::ground), field("pieces", &R::pieces),
                     field("sculpt", &R::sculpt), field("land", &R::land), field("insides", &R::insides));
  }
  friend bool operator==(const ChunkEditReply&, const ChunkEditReply&) = default;
};

// What a terrain edit did: the project after it and each chunk it rebuilt.
struct TerrainReply {
  std::optional<project::ProjectSummary> project;
  std::vector<ChunkTerrainReport> chunks;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TerrainReply>("TerrainReply", field("project", &TerrainReply::project),
                                field("chunks", &TerrainReply::chunks));
  }
  friend bool operator==(const TerrainReply&, const TerrainReply&) = default;
};

// What a door link or removal saved: the project after it, the NPC packs it
// wrote (ascending) and the new areas it entered in the area pack table.
struct DoorEditReply {
  std::optional<project::ProjectSummary> project;
  std::vector<std::uint32_t> packs;
  std::vector<std::uint32_t> areas_named;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorEditReply>("DoorEditReply", field("project", &DoorEditReply::project),
                                 field("packs", &DoorEditReply::packs),
                                 field("areasNamed", &DoorEditReply::areas_named));
  }
  friend bool operator==(const DoorEditReply&, const DoorEditReply&) = default;
};

// What a retarget saved: every door of the pack that now leads elsewhere.
struct DoorRetargetReply {
  std::optional<project::ProjectSummary> project;
  std::vector<DoorRetargetRow> retargeted;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorRetargetReply>("DoorRetargetReply", field("project", &DoorRetargetReply::project),
                                     field("retargeted", &DoorRetargetReply::retargeted));
  }
  friend bool operator==(const DoorRetargetReply&, const DoorRetargetReply&) = default;
};

// A new area: its chunk id and the project after it was staged.
struct NewAreaReply {
  std::uint32_t chunk = 0;
  std::optional<project::ProjectSummary> project;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<NewAreaReply>("NewAreaReply", field("chunk", &NewAreaReply::chunk),
                                field("project", &NewAreaReply::project));
  }
  friend bool operator==(const NewAreaReply&, const NewAreaReply&) = default;
};

}  // namespace tw::core::edit
