#pragma once
// The records that the door, trigger, placement, ladder, examine-spot and
// chunk-layer edits take as arguments. Each reads from an object (keys in any
// order, unknown keys ignored) or from an array of its fields in the order
// declared here; `at` values are offsets in the pack's D section.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

// One end of a new door pair (`from` and `to` of edits_door_link).
struct DoorEnd {
  std::uint32_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::int16_t facing = 0;  // eighths of a turn

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorEnd>("DoorEnd", field("chunk", &DoorEnd::chunk), field("x", &DoorEnd::x),
                           field("z", &DoorEnd::z), field("facing", &DoorEnd::facing));
  }
  friend bool operator==(const DoorEnd&, const DoorEnd&) = default;
};

// Where a retargeted door sends the Knight.
struct DoorTarget {
  std::uint32_t to = 0;
  std::int16_t tx = 0;
  std::int16_t tz = 0;
  std::int16_t facing = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorTarget>("DoorTarget", field("to", &DoorTarget::to), field("tx", &DoorTarget::tx),
                              field("tz", &DoorTarget::tz), field("facing", &DoorTarget::facing));
  }
  friend bool operator==(const DoorTarget&, const DoorTarget&) = default;
};

// One entry of edits_door_retarget's `writes`; no `dest` puts the retail
// destination back.
struct DoorRetarget {
  std::uint32_t at = 0;
  std::optional<DoorTarget> dest;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorRetarget>("DoorRetarget", field("at", &DoorRetarget::at),
                                field("dest", &DoorRetarget::dest, defaulted));
  }
  friend bool operator==(const DoorRetarget&, const DoorRetarget&) = default;
};

// A trigger box moved: both `x` and `z`, or neither for the retail place (the
// trigger edit refuses one alone).
struct TriggerWrite {
  std::uint32_t at = 0;
  std::optional<std::int16_t> x;
  std::optional<std::int16_t> z;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TriggerWrite>("TriggerWrite", field("at", &TriggerWrite::at),
                                field("x", &TriggerWrite::x, defaulted), field("z", &TriggerWrite::z, defaulted));
  }
  friend bool operator==(const TriggerWrite&, const TriggerWrite&) = default;
};

// A standing place.
struct Place {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Place>("Place", field("x", &Place::x), field("h", &Place::h), field("z", &Place::z),
                         field("dir", &Place::dir));
  }
  friend bool operator==(const Place&, const Place&) = default;
};

// A placement's ladder rung moved; no `place` puts the retail place back. In
// the array form `place` must be given (null allowed).
struct PlaceWrite {
  std::uint32_t at = 0;
  std::optional<Place> place;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlaceWrite>("PlaceWrite", field("at", &PlaceWrite::at), field("place", &PlaceWrite::place));
  }
  friend bool operator==(const PlaceWrite&, const PlaceWrite&) = default;
};

// The body of a rung: the actor is not in the area ("hidden"), or stands
// somewhere ("place").
struct HiddenBody {
  static constexpr auto json_record() { return json::record<HiddenBody>("HiddenBody"); }
  friend bool operator==(const HiddenBody&, const HiddenBody&) = default;
};
struct PlaceBody {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlaceBody>("PlaceBody", field("x", &PlaceBody::x), field("h", &PlaceBody::h),
                             field("z", &PlaceBody::z), field("dir", &PlaceBody::dir));
  }
  friend bool operator==(const PlaceBody&, const PlaceBody&) = default;
};
struct NewBody {
  std::variant<HiddenBody, PlaceBody> value;

  static constexpr auto json_tagged() {
    return json::tagged<NewBody>("NewBody", "kind", &NewBody::value, "hidden", "place");
  }
  friend bool operator==(const NewBody&, const NewBody&) = default;
};

// One rung of a rewritten placement ladder. `from` is the index of the rung it
// continues in the actor's current branches (none for a new rung); a missing
// `body` or `walk` keeps that rung's.
struct RungEdit {
  std::optional<std::uint32_t> from;
  std::uint16_t cond = 0;  // 12 bits; 0 marks the last, unconditional rung
  std::optional<NewBody> body;
  std::optional<std::vector<std::uint16_t>> walk;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RungEdit>("RungEdit", field("from", &RungEdit::from, defaulted), field("cond", &RungEdit::cond),
                            field("body", &RungEdit::body, defaulted), field("walk", &RungEdit::walk, defaulted));
  }
  friend bool operator==(const RungEdit&, const RungEdit&) = default;
};

// The `preset` of edits_spot_add.
struct BedSpot {
  static constexpr auto json_record() { return json::record<BedSpot>("BedSpot"); }
  friend bool operator==(const BedSpot&, const BedSpot&) = default;
};
struct SignSpot {
  std::string line;
  static constexpr auto json_record() {
    return json::record<SignSpot>("SignSpot", json::field("line", &SignSpot::line));
  }
  friend bool operator==(const SignSpot&, const SignSpot&) = default;
};
struct ChestSpot {
  std::uint16_t item = 0;
  std::uint16_t flag = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChestSpot>("ChestSpot", field("item", &ChestSpot::item), field("flag", &ChestSpot::flag));
  }
  friend bool operator==(const ChestSpot&, const ChestSpot&) = default;
};
struct ShopSpot {
  std::uint8_t shop = 0;
  std::string line;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ShopSpot>("ShopSpot", field("shop", &ShopSpot::shop), field("line", &ShopSpot::line));
  }
  friend bool operator==(const ShopSpot&, const ShopSpot&) = default;
};
struct SpotKind {
  std::variant<BedSpot, SignSpot, ChestSpot, ShopSpot> value;

  static constexpr auto json_tagged() {
    return json::tagged<SpotKind>("SpotKind", "kind", &SpotKind::value, "bed", "sign", "chest", "shop");
  }
  friend bool operator==(const SpotKind&, const SpotKind&) = default;
};

// One cell of a chunk's height or zone layer: row × 128 + column.
struct CellWrite {
  std::uint32_t cell = 0;
  std::int32_t value = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CellWrite>("CellWrite", field("cell", &CellWrite::cell), field("value", &CellWrite::value));
  }
  friend bool operator==(const CellWrite&, const CellWrite&) = default;
};

}  // namespace tw::core::edit
