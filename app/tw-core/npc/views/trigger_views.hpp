#pragma once
// The trigger tables of a pack as the screens and agent tools see them:
// every record tagged by its kind, the tables' groups and rungs in the pack
// form, and the area form of one chunk's groups, which says which rung fires
// under a flag set and what the project moved or added; the executable's
// hotspots; the short actor record a talk trigger names; the reply of an
// area's trigger listing. Every key is always written, in declaration order,
// an absent optional as null; as a JSON value (`json::to_value`) the keys
// come sorted. Written only.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "tw-core/house/reports.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/trigger/exe_triggers.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::npc {

// The kinds' keys after `kind`, declared once for the record and for its
// area row (which derives from it), hence the fields' record type `T`.
struct DoorTrigger {
  std::uint32_t at = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::int16_t facing = 0;
  std::uint16_t to = 0;
  std::int16_t tx = 0;
  std::int16_t tz = 0;
  std::uint16_t flags = 0;
  std::uint8_t pack = 0;
  std::uint8_t music = 0;

  template <class T>
  static constexpr auto json_fields() {
    using namespace tw::core::json;
    using D = DoorTrigger;
    return std::tuple(field<T, std::uint32_t>("at", &D::at), field<T, std::int16_t>("x", &D::x),
                      field<T, std::int16_t>("z", &D::z), field<T, std::int16_t>("facing", &D::facing),
                      field<T, std::uint16_t>("to", &D::to), field<T, std::int16_t>("tx", &D::tx),
                      field<T, std::int16_t>("tz", &D::tz), field<T, std::uint16_t>("flags", &D::flags),
                      field<T, std::uint8_t>("pack", &D::pack), field<T, std::uint8_t>("music", &D::music));
  }
  friend bool operator==(const DoorTrigger&, const DoorTrigger&) = default;
};

// "set" (Clears false) and "clear" (Clears true): the flag it sets or clears.
template <bool Clears>
struct FlagTrigger {
  std::uint32_t at = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint16_t flag = 0;

  template <class T>
  static constexpr auto json_fields() {
    using namespace tw::core::json;
    using F = FlagTrigger;
    return std::tuple(field<T, std::uint32_t>("at", &F::at), field<T, std::int16_t>("x", &F::x),
                      field<T, std::int16_t>("z", &F::z), field<T, std::uint16_t>("flag", &F::flag));
  }
  friend bool operator==(const FlagTrigger&, const FlagTrigger&) = default;
};
using SetTrigger = FlagTrigger<false>;
using ClearTrigger = FlagTrigger<true>;

// "talk": the slot of the actor whose talk it starts.
struct TalkTrigger {
  std::uint32_t at = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint16_t actor = 0;

  template <class T>
  static constexpr auto json_fields() {
    using namespace tw::core::json;
    using K = TalkTrigger;
    return std::tuple(field<T, std::uint32_t>("at", &K::at), field<T, std::int16_t>("x", &K::x),
                      field<T, std::int16_t>("z", &K::z), field<T, std::uint16_t>("actor", &K::actor));
  }
  friend bool operator==(const TalkTrigger&, const TalkTrigger&) = default;
};

// Any other type word, with the word after it, both signed.
struct OtherTrigger {
  std::uint32_t at = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::int16_t typ = 0;
  std::int16_t arg = 0;

  template <class T>
  static constexpr auto json_fields() {
    using namespace tw::core::json;
    using O = OtherTrigger;
    return std::tuple(field<T, std::uint32_t>("at", &O::at), field<T, std::int16_t>("x", &O::x),
                      field<T, std::int16_t>("z", &O::z), field<T, std::int16_t>("typ", &O::typ),
                      field<T, std::int16_t>("arg", &O::arg));
  }
  friend bool operator==(const OtherTrigger&, const OtherTrigger&) = default;
};

// A kind's record on its own.
template <class K>
struct TriggerKindRecord : K {
  static constexpr auto json_record() {
    return std::apply([](auto... f) { return json::record<TriggerKindRecord>("TriggerRecord", f...); },
                      K::template json_fields<TriggerKindRecord>());
  }
  friend bool operator==(const TriggerKindRecord&, const TriggerKindRecord&) = default;
};

// One record of a trigger table, tagged by `kind`.
struct TriggerRecordView {
  std::variant<TriggerKindRecord<DoorTrigger>, TriggerKindRecord<SetTrigger>, TriggerKindRecord<ClearTrigger>,
               TriggerKindRecord<TalkTrigger>, TriggerKindRecord<OtherTrigger>>
      value;
  static constexpr auto json_tagged() {
    return json::tagged<TriggerRecordView>("TriggerRecord", "kind", &TriggerRecordView::value, "door", "set",
                                           "clear", "talk", "other");
  }
  friend bool operator==(const TriggerRecordView&, const TriggerRecordView&) = default;
};
TriggerRecordView trigger_record_view(const trigger::TriggerRecord& record);

// Pack form: one flag-gated list of records, and one group of a table
// (`pass` 0 for table 1, 1 for table 2).
struct TriggerRungRecord {
  std::uint32_t at = 0;
  std::uint16_t flag = 0;
  std::vector<TriggerRecordView> records;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerRungRecord;
    return record<R>("TriggerRung", field("at", &R::at), field("flag", &R::flag), field("records", &R::records));
  }
  friend bool operator==(const TriggerRungRecord&, const TriggerRungRecord&) = default;
};
struct TriggerGroupRecord {
  std::uint8_t pass = 0;
  std::uint32_t at = 0;
  std::int16_t chunk = 0;
  std::vector<TriggerRungRecord> rungs;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using G = TriggerGroupRecord;
    return record<G>("TriggerGroup", field("pass", &G::pass), field("at", &G::at), field("chunk", &G::chunk),
                     field("rungs", &G::rungs));
  }
  friend bool operator==(const TriggerGroupRecord&, const TriggerGroupRecord&) = default;
};
std::vector<TriggerGroupRecord> trigger_group_records(const std::vector<trigger::TriggerGroup>& groups);

// The short record of one actor: "Knight" for slot 0, "Baby" for slot 1,
// else its speaker name.
struct ActorSummary {
  std::uint32_t slot = 0;
  std::optional<std::string> name;
  bool party = false;
  bool object = false;
  std::uint16_t home = 0;
  std::uint32_t script = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using A = ActorSummary;
    return record<A>("ActorSummary", field("slot", &A::slot), field("name", &A::name), field("party", &A::party),
                     field("object", &A::object), field("home", &A::home), field("script", &A::script));
  }
  friend bool operator==(const ActorSummary&, const ActorSummary&) = default;
};
// One per actor, in slot order.
std::vector<ActorSummary> actor_summaries(const std::vector<ActorInfo>& actors);

// Area form of one record: its keys, then where the pack's reference has it
// when the project moved it, the actor a talk record names, and a door's
// index among the project's added doors.
template <class K>
struct TriggerRowOf : K {
  std::optional<std::array<std::int16_t, 2>> retail;
  std::optional<ActorSummary> target;
  std::optional<std::uint32_t> added;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerRowOf;
    return std::apply(
        [](auto... f) {
          return record<R>("TriggerRow", f..., field("retail", &R::retail), field("target", &R::target),
                           field("added", &R::added));
        },
        K::template json_fields<R>());
  }
  friend bool operator==(const TriggerRowOf&, const TriggerRowOf&) = default;
};
struct TriggerRow {
  std::variant<TriggerRowOf<DoorTrigger>, TriggerRowOf<SetTrigger>, TriggerRowOf<ClearTrigger>,
               TriggerRowOf<TalkTrigger>, TriggerRowOf<OtherTrigger>>
      value;
  static constexpr auto json_tagged() {
    return json::tagged<TriggerRow>("TriggerRow", "kind", &TriggerRow::value, "door", "set", "clear", "talk",
                                    "other");
  }
  friend bool operator==(const TriggerRow&, const TriggerRow&) = default;
};

struct TriggerRungView {
  std::uint32_t at = 0;
  std::uint16_t flag = 0;
  bool active = false;
  std::vector<TriggerRow> records;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerRungView;
    return record<R>("TriggerRungView", field("at", &R::at), field("flag", &R::flag), field("active", &R::active),
                     field("records", &R::records));
  }
  friend bool operator==(const TriggerRungView&, const TriggerRungView&) = default;
};

struct TriggerGroupView {
  std::uint8_t pass = 0;
  std::uint32_t at = 0;
  std::optional<std::uint64_t> active;  // the firing rung's index
  std::vector<TriggerRungView> rungs;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using G = TriggerGroupView;
    return record<G>("TriggerGroupView", field("pass", &G::pass), field("at", &G::at), field("active", &G::active),
                     field("rungs", &G::rungs));
  }
  friend bool operator==(const TriggerGroupView&, const TriggerGroupView&) = default;
};

// What the area form looks records up in: the pack's actors in slot order,
// the moved records' reference positions and the added doors' indexes, both
// by the record's offset.
struct TriggerRowSources {
  const std::vector<ActorSummary>* actors = nullptr;
  const std::map<std::uint32_t, std::array<std::int16_t, 2>>* retail = nullptr;
  const std::map<std::uint32_t, std::uint32_t>* added = nullptr;
};

// The groups of `chunk`, in table order, each with its firing rung: the
// first whose gate is 0, or below 512 and set.
std::vector<TriggerGroupView> area_trigger_groups(const std::vector<trigger::TriggerGroup>& groups,
                                                  std::uint16_t chunk, const trigger::FlagReader& flag_set,
                                                  const TriggerRowSources& sources);

// A trigger box of the executable, tagged by `kind`: a warp to its target
// entry, or a script spot (`code`).
struct WarpHotspot {
  std::uint32_t addr = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint32_t index = 0;
  std::int16_t facing = 0;
  std::uint16_t to = 0;
  std::int16_t tx = 0;
  std::int16_t tz = 0;
  std::uint16_t flags = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using W = WarpHotspot;
    return record<W>("WarpHotspot", field("addr", &W::addr), field("x", &W::x), field("z", &W::z),
                     field("index", &W::index), field("facing", &W::facing), field("to", &W::to),
                     field("tx", &W::tx), field("tz", &W::tz), field("flags", &W::flags));
  }
  friend bool operator==(const WarpHotspot&, const WarpHotspot&) = default;
};
struct ScriptHotspot {
  std::uint32_t addr = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint32_t code = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = ScriptHotspot;
    return record<S>("ScriptHotspot", field("addr", &S::addr), field("x", &S::x), field("z", &S::z),
                     field("code", &S::code));
  }
  friend bool operator==(const ScriptHotspot&, const ScriptHotspot&) = default;
};
struct Hotspot {
  std::variant<WarpHotspot, ScriptHotspot> value;
  static constexpr auto json_tagged() {
    return json::tagged<Hotspot>("Hotspot", "kind", &Hotspot::value, "warp", "script");
  }
  friend bool operator==(const Hotspot&, const Hotspot&) = default;
};
Hotspot hotspot_view(const trigger::ExeTrigger& spot);

// An area's triggers: the groups of the pack shown (none when no pack
// serves it), the executable's hotspots, the records the project moved
// (ascending by offset) and the points where the Knight arrives (ascending,
// no repeats).
struct TriggersReply {
  std::uint32_t chunk = 0;
  std::optional<std::uint32_t> pack;
  std::vector<TriggerGroupView> groups;
  std::vector<Hotspot> hotspots;
  std::vector<house::TriggerMove> moved;
  std::vector<std::array<std::int16_t, 2>> entries;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggersReply;
    return record<R>("TriggersReply", field("chunk", &R::chunk), field("pack", &R::pack),
                     field("groups", &R::groups), field("hotspots", &R::hotspots), field("moved", &R::moved),
                     field("entries", &R::entries));
  }
  friend bool operator==(const TriggersReply&, const TriggersReply&) = default;
};

}  // namespace tw::core::npc
