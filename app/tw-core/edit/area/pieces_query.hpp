#pragma once
// Point queries of the construction kit and the world views: the piece an
// object at a point belongs to, why an actor stays behind when its piece
// moves, and the ground height at a point.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

// What the stays test reads of an event-pack actor and of the kit's "taken"
// list. The NPC-pack pairing and the kit scene fill these.
struct ActorStaysInput {
  // One placement record of the actor in the chunk: its point before the
  // kit carried it, its height and the record's offset in the D section.
  struct Spot {
    std::int16_t x = 0;
    std::int16_t z = 0;
    std::int16_t h = 0;
    std::uint32_t at = 0;
  };
  // One actor as the pack pairing delivers it.
  struct PairedActor {
    std::vector<Spot> spots;
    std::int32_t slot = 0;
    bool removed = false;
    bool same_as_base = false;
    bool added = false;
    bool kind_5_to_4 = false;     // smoke the project hid (kind 4 where the base has 5)
    std::uint8_t base_kind = 0;   // the base pack's kind, or its own when added
  };
  // One entry of the kit's "taken" list.
  struct ActorChoice {
    std::uint32_t pack = 0;
    std::uint32_t slot = 0;
    bool let_go = false;

    static constexpr auto json_record() {
      using namespace tw::core::json;
      return record<ActorChoice>("ActorChoice", field("pack", &ActorChoice::pack), field("slot", &ActorChoice::slot),
                                 field("letGo", &ActorChoice::let_go));
    }
    friend bool operator==(const ActorChoice&, const ActorChoice&) = default;
  };
};
using PairedActor = ActorStaysInput::PairedActor;
using ActorChoice = ActorStaysInput::ActorChoice;

enum class StaysReason : std::uint8_t { Added = 0, Edited = 1, Removed = 2, Spread = 3, Kept = 4, Moves = 255 };

struct GroundTriangle {
  float x0, y0, z0, x1, y1, z1, x2, y2, z2;
  float min_x, min_z, max_x, max_z;
};

std::optional<std::uint64_t> nearest_piece_to_point(const std::vector<ChunkPiece>& pieces, std::int32_t x,
                                                    std::int32_t z);
StaysReason actor_stays_reason(const PairedActor& actor, const std::vector<ChunkPiece>& pieces, std::uint64_t piece,
                               const std::vector<ActorChoice>& choices);
std::optional<std::int16_t> ground_height_at(const std::vector<GroundTriangle>& triangles, std::int32_t x,
                                             std::int32_t z);

}  // namespace tw::core::edit
