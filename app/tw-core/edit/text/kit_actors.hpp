#pragma once
// The actors of an NPC pack after the construction kit moved, turned, copied
// or deleted pieces of their chunk: actors whose every spot lies on deleted
// pieces are taken out, those the kit took out earlier come back with their
// piece, and every place branch on a moved piece is carried along with it.
// The two lists it answers ("carried", "taken") go into the kit scene, so the
// next apply starts from what this one did; applying the same scene to its
// own result changes nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/pieces_query.hpp"
#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/kit/scene.hpp"

namespace tw::core::edit::text {

// A place branch the kit carried: it stood at `from` before the kit set it to `to`.
using CarriedPlace = kit::Carried;

// One place branch of an actor of the chunk, with the actor's kind byte.
struct ActorSpot {
  Place place;
  std::uint32_t slot = 0;
  std::uint32_t at = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const ActorSpot&, const ActorSpot&) = default;
};

// Whether an actor of this kind byte goes with the piece it stands on (a door
// actor, an examine spot or smoke); characters stay where they are.
bool goes_with_piece(std::uint8_t kind);

struct KitActors {
  std::vector<CarriedPlace> carried;
  std::vector<ActorChoice> taken;
  std::optional<Bytes> pack;  // none when nothing changed
};

// What the kit hands over of one apply.
struct KitMoves {
  std::uint16_t chunk = 0;
  const std::vector<ChunkPiece>& pieces;
  const std::vector<ResolvedMove>& moves;
  const std::vector<std::int16_t>& lifts;  // one height change per move
};

// The place branches of the chunk's actors from slot 2 on, slot order; a
// branch shared by several actors is the first one's. Empty for a pack whose
// header doesn't parse.
std::vector<ActorSpot> pack_actor_spots(ByteSpan pack, std::uint16_t chunk);

// The chunk's door actors, examine spots and smoke from slot 2 on, paired
// between the base and the project copy: each with whether the project added,
// removed or changed it and its placement records in this chunk (offset,
// height and the point before the kit carried it; a taken-out actor's are its
// base ladder's). A removed actor the previous taken list doesn't name was
// taken out by hand and is left out. Empty when a header doesn't parse.
std::vector<PairedActor> pair_pack_actors(std::uint32_t pack, ByteSpan base, ByteSpan project, std::uint16_t chunk,
                                          const std::vector<CarriedPlace>& carried,
                                          const std::vector<ActorChoice>& taken);

struct TakenPlan {
  std::vector<std::uint32_t> take_out;
  std::vector<std::uint32_t> put_back;
  std::vector<ActorChoice> taken;
};
// `project` without its added characters.
TakenPlan plan_taken_actors(std::uint32_t pack, ByteSpan base, ByteSpan project, const KitMoves& kit,
                            const std::vector<CarriedPlace>& carried, const std::vector<ActorChoice>& taken);

struct CarriedPlan {
  std::vector<PlaceWrite> writes;
  std::vector<CarriedPlace> carried;
};
CarriedPlan carry_actor_places(std::uint32_t pack, ByteSpan bytes, const KitMoves& kit,
                               const std::vector<CarriedPlace>& carried);

// The pack brought into line with the kit's moves. The errors of the
// character layer, the removals and the placement edit (NPC_BAD_HEADER,
// PLACE_LAYOUT_CHANGED, PLACE_NOT_A_BRANCH, PLACE_RESERVED_X, ...).
EditResult<KitActors> rewrite_pack_actors(std::uint32_t pack, ByteSpan base, ByteSpan project, const KitMoves& kit,
                                          const std::vector<CarriedPlace>& carried,
                                          const std::vector<ActorChoice>& taken);

}  // namespace tw::core::edit::text
