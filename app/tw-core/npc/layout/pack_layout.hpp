#pragma once
// One NPC pack laid out for the event-pack browser: its sizes and header
// words, actors, programs, text pool, trigger tables, program-area gaps, the
// walk data its programs name and its doors, and, for the project's copy,
// what changed against the retail one. Only reads; stays inside the bytes
// given, whatever they hold.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/edit/compare/pack_compare.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::npc::layout {

// The sector cap of an NPC pack.
inline constexpr std::uint32_t kPackCapSectors = 98;

struct TriggerDoorRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0, facing = 0;
  std::uint16_t to = 0;
  std::int16_t tx = 0, tz = 0;
  std::uint16_t flags = 0;
  std::uint8_t pack = 0, music = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerDoorRow;
    return record<R>("TriggerDoorRow", field("at", &R::at), field("x", &R::x), field("z", &R::z),
                     field("facing", &R::facing), field("to", &R::to), field("tx", &R::tx), field("tz", &R::tz),
                     field("flags", &R::flags), field("pack", &R::pack), field("music", &R::music));
  }
  friend bool operator==(const TriggerDoorRow&, const TriggerDoorRow&) = default;
};

// A flag spot: sets the flag (Clear false) or clears it.
template <bool Clear>
struct TriggerFlagRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0;
  std::uint16_t flag = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerFlagRow;
    return record<R>(Clear ? "TriggerClearRow" : "TriggerSetRow", field("at", &R::at), field("x", &R::x),
                     field("z", &R::z), field("flag", &R::flag));
  }
  friend bool operator==(const TriggerFlagRow&, const TriggerFlagRow&) = default;
};

struct TriggerTalkRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0;
  std::uint16_t actor = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerTalkRow;
    return record<R>("TriggerTalkRow", field("at", &R::at), field("x", &R::x), field("z", &R::z),
                     field("actor", &R::actor));
  }
  friend bool operator==(const TriggerTalkRow&, const TriggerTalkRow&) = default;
};

struct TriggerOtherRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0, typ = 0, arg = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerOtherRow;
    return record<R>("TriggerOtherRow", field("at", &R::at), field("x", &R::x), field("z", &R::z),
                     field("typ", &R::typ), field("arg", &R::arg));
  }
  friend bool operator==(const TriggerOtherRow&, const TriggerOtherRow&) = default;
};

struct TriggerRow {
  std::variant<TriggerDoorRow, TriggerFlagRow<false>, TriggerFlagRow<true>, TriggerTalkRow, TriggerOtherRow> value;
  static constexpr auto json_tagged() {
    return json::tagged<TriggerRow>("TriggerRow", "kind", &TriggerRow::value, "door", "set", "clear", "talk",
                                          "other");
  }
  friend bool operator==(const TriggerRow&, const TriggerRow&) = default;
};
TriggerRow trigger_row(const trigger::TriggerRecord& record);

struct TriggerRung {
  std::uint32_t at = 0;
  std::uint16_t flag = 0;
  std::vector<TriggerRow> records;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TriggerRung>("TriggerRung", field("at", &TriggerRung::at), field("flag", &TriggerRung::flag),
                               field("records", &TriggerRung::records));
  }
  friend bool operator==(const TriggerRung&, const TriggerRung&) = default;
};

struct TriggerPass {
  std::uint8_t pass = 0;  // 0: the first table, 1: the second
  std::uint32_t at = 0;
  std::int16_t chunk = 0;
  std::vector<TriggerRung> rungs;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TriggerPass>("TriggerPass", field("pass", &TriggerPass::pass), field("at", &TriggerPass::at),
                               field("chunk", &TriggerPass::chunk), field("rungs", &TriggerPass::rungs));
  }
  friend bool operator==(const TriggerPass&, const TriggerPass&) = default;
};

// Where a door leads (the area edits' door destination).
using DoorTarget = edit::DoorDest;

struct DoorView {
  std::uint32_t at = 0;   // in the retail pack
  std::uint32_t now = 0;  // in the pack shown
  std::optional<DoorTarget> retail;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorView>("DoorView", field("at", &DoorView::at), field("now", &DoorView::now),
                            field("retail", &DoorView::retail));
  }
  friend bool operator==(const DoorView&, const DoorView&) = default;
};

// What the project changed in a pack against its retail copy.
using edit::compare::PackEdited;

struct PackLayout {
  std::uint16_t index = 0;
  std::string id;
  std::uint16_t global = 0;
  std::uint32_t sectors = 0;
  std::uint32_t cap_sectors = kPackCapSectors;
  std::uint64_t size = 0;
  std::uint64_t trailing_zeros = 0;
  std::uint32_t p = 0;
  std::uint32_t d = 0;
  std::uint32_t d_span = 0;
  std::int16_t pass1 = 0;
  std::uint64_t models = 0;
  std::uint32_t code_start = 0;
  std::uint32_t code_end = 0;
  std::vector<ActorRow> actors;
  std::vector<script::ProgramRow> programs;
  std::vector<PackText> pool;
  std::vector<TriggerPass> triggers;
  std::vector<ProgramGap> gaps;
  std::vector<std::string> aliases;
  std::optional<PackEdited> edited;
  std::vector<script::WalkRow> walks;
  std::vector<DoorView> doors;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using L = PackLayout;
    return record<L>("PackLayout", field("index", &L::index), field("id", &L::id), field("global", &L::global),
                     field("sectors", &L::sectors), field("capSectors", &L::cap_sectors), field("size", &L::size),
                     field("trailingZeros", &L::trailing_zeros), field("p", &L::p), field("d", &L::d),
                     field("dSpan", &L::d_span), field("pass1", &L::pass1), field("models", &L::models),
                     field("codeStart", &L::code_start), field("codeEnd", &L::code_end), field("actors", &L::actors),
                     field("programs", &L::programs), field("pool", &L::pool), field("triggers", &L::triggers),
                     field("gaps", &L::gaps), field("aliases", &L::aliases), field("edited", &L::edited),
                     field("walks", &L::walks), field("doors", &L::doors));
  }
};

// The laid-out pack from its bytes; `limit` bounds the program area and the
// pool (the retail D span when the project's copy is shown). `retail` is the
// reference copy for the door view (doors empty when their tables can't be
// matched). A `staged` pack is compared with it (`edited`, the doors'
// retail destinations).
PackLayout lay_out_pack(const fs::FileEntry& entry, const std::vector<std::string>& aliases,
                        const NpcPackHeader& header, ByteSpan pack, ByteSpan retail,
                        std::uint32_t limit, bool staged);

}  // namespace tw::core::npc::layout
