#pragma once
// What the screens show of one NPC pack, read-only: its actors (views and
// rows), its distinct and reachable programs, the text pool, the program
// area with its gaps, a one-line summary and the model blocks with their
// users. Nothing here fails: a program that does not decode becomes an entry
// with the decoder's text, unreadable trigger tables count as empty.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/trigger/ladder.hpp"

namespace tw::core::npc {

// A D offset bound meaning "every program".
inline constexpr std::uint32_t kNoProgramLimit = std::numeric_limits<std::uint32_t>::max();

struct ActorLook {
  std::optional<std::uint8_t> model;
  std::optional<std::uint8_t> poses;
  std::uint8_t kind = 0;
  std::uint8_t shadow = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ActorLook>("ActorLook", field("model", &ActorLook::model),
                            field("poses", &ActorLook::poses), field("kind", &ActorLook::kind),
                            field("shadow", &ActorLook::shadow));
  }
  friend bool operator==(const ActorLook&, const ActorLook&) = default;
};

struct BodyAbsent {
  static constexpr auto json_record() { return json::record<BodyAbsent>("BodyAbsent"); }
  friend bool operator==(const BodyAbsent&, const BodyAbsent&) = default;
};
struct BodyArrival {
  static constexpr auto json_record() { return json::record<BodyArrival>("BodyArrival"); }
  friend bool operator==(const BodyArrival&, const BodyArrival&) = default;
};
struct BodyPlace {
  std::int16_t x = 0, h = 0, z = 0;
  std::uint16_t dir = 0;  // 4096 to a full turn
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BodyPlace>("BodyPlace", field("x", &BodyPlace::x), field("h", &BodyPlace::h),
                             field("z", &BodyPlace::z), field("dir", &BodyPlace::dir));
  }
  friend bool operator==(const BodyPlace&, const BodyPlace&) = default;
};
struct BranchBody {
  std::variant<BodyAbsent, BodyArrival, BodyPlace> value;
  static constexpr auto json_tagged() {
    return json::tagged<BranchBody>("BranchBody", "kind", &BranchBody::value, "absent", "arrival", "place");
  }
  friend bool operator==(const BranchBody&, const BranchBody&) = default;
};

// One rung of an actor's placement ladder as the views write it.
struct BranchView {
  std::uint32_t at = 0;
  std::uint16_t cond = 0;
  BranchBody body;
  std::vector<std::uint16_t> walk;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BranchView>("BranchView", field("at", &BranchView::at), field("cond", &BranchView::cond),
                              field("body", &BranchView::body), field("walk", &BranchView::walk));
  }
  friend bool operator==(const BranchView&, const BranchView&) = default;
};
BranchView branch_view(const trigger::LadderBranch& branch);

struct ActorInfo {
  std::uint32_t slot = 0;
  std::optional<std::string> speaker;
  bool party = false;
  bool object = false;
  std::uint16_t home = 0;
  std::uint8_t model = kNoIndex;
  ActorLook look;
  std::uint8_t packet_slots = 0;
  std::uint32_t script = 0;
  std::uint32_t program = 0;  // the placement word: the ladder's D offset
  std::vector<std::uint32_t> shared_with;
  std::vector<BranchView> branches;
  std::optional<std::uint16_t> walk_anim;
  std::uint32_t lines = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ActorInfo>(
        "ActorInfo", field("slot", &ActorInfo::slot), field("speaker", &ActorInfo::speaker),
        field("party", &ActorInfo::party), field("object", &ActorInfo::object), field("home", &ActorInfo::home),
        field("model", &ActorInfo::model), field("look", &ActorInfo::look),
        field("packetSlots", &ActorInfo::packet_slots), field("script", &ActorInfo::script),
        field("program", &ActorInfo::program), field("sharedWith", &ActorInfo::shared_with),
        field("branches", &ActorInfo::branches), field("walkAnim", &ActorInfo::walk_anim),
        field("lines", &ActorInfo::lines));
  }
  friend bool operator==(const ActorInfo&, const ActorInfo&) = default;
};

struct ActorRow {
  std::uint32_t slot = 0;
  std::uint32_t script = 0;
  std::uint32_t placement = 0;
  std::uint16_t chunk = 0;
  std::optional<std::string> speaker;
  std::vector<std::string> tags;
  bool scene = false;  // some talk trigger record names this actor
  std::uint32_t ops = 0;
  std::uint32_t bytes = 0;
  std::optional<std::string> error;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ActorRow>("ActorRow", field("slot", &ActorRow::slot), field("script", &ActorRow::script),
                            field("placement", &ActorRow::placement), field("chunk", &ActorRow::chunk),
                            field("speaker", &ActorRow::speaker), field("tags", &ActorRow::tags),
                            field("scene", &ActorRow::scene), field("ops", &ActorRow::ops),
                            field("bytes", &ActorRow::bytes), field("error", &ActorRow::error));
  }
  friend bool operator==(const ActorRow&, const ActorRow&) = default;
};

// One decoded program with the slot it was first reached from.
struct ReachedProgram {
  std::uint32_t actor = 0;
  std::uint32_t entry = 0;
  std::vector<script::Instruction> instrs;  // empty when it did not decode
  std::optional<std::string> error;

  std::uint32_t ops() const { return static_cast<std::uint32_t>(instrs.size()); }
  std::uint32_t bytes() const;
  friend bool operator==(const ReachedProgram&, const ReachedProgram&) = default;
};

enum class TextKind : std::uint8_t { Name, Say, Objective, Choice, Orphan };
constexpr auto json_enum_names(TextKind) {
  using K = TextKind;
  return std::to_array<json::EnumName<K>>(
      {{K::Name, "name"}, {K::Say, "say"}, {K::Objective, "objective"}, {K::Choice, "choice"}, {K::Orphan, "orphan"}});
}

struct PackText {
  std::uint32_t offset = 0;
  TextKind kind = TextKind::Orphan;
  std::string markup;
  std::uint32_t len = 0;   // bytes with the ending 00
  std::uint32_t slot = 0;  // bytes the line occupies

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackText>("PackText", field("offset", &PackText::offset), field("kind", &PackText::kind),
                            field("markup", &PackText::markup), field("len", &PackText::len),
                            field("slot", &PackText::slot));
  }
  friend bool operator==(const PackText&, const PackText&) = default;
};

struct ProgramExtentRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const ProgramExtentRange&, const ProgramExtentRange&) = default;
};

struct ProgramGap {
  std::uint32_t at = 0;
  std::uint32_t len = 0;
  bool padding = false;  // every byte is zero

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ProgramGap>("ProgramGap", field("at", &ProgramGap::at), field("len", &ProgramGap::len),
                              field("padding", &ProgramGap::padding));
  }
  friend bool operator==(const ProgramGap&, const ProgramGap&) = default;
};

struct EventPackSummary {
  std::uint32_t actors = 0;
  std::uint32_t lines = 0;
  std::uint32_t orphans = 0;
  std::vector<std::string> speakers;
  std::vector<std::uint16_t> chunks;
  std::uint32_t triggers = 0;
  std::uint32_t doors = 0;
  std::uint32_t scenes = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = EventPackSummary;
    return record<S>("EventPackSummary", field("actors", &S::actors), field("lines", &S::lines),
                     field("orphans", &S::orphans), field("speakers", &S::speakers), field("chunks", &S::chunks),
                     field("triggers", &S::triggers), field("doors", &S::doors), field("scenes", &S::scenes));
  }
  friend bool operator==(const EventPackSummary&, const EventPackSummary&) = default;
};

struct ModelEntry {
  std::uint32_t index = 0;
  std::uint32_t offset = 0;
  std::uint32_t bytes = 0;
  std::vector<std::uint32_t> actors;
  std::optional<std::uint8_t> set;
  std::optional<std::uint8_t> pose;
  bool lid = false;
  std::optional<std::uint16_t> chunk;
  std::optional<std::string> speaker;  // filled by the model browser's listing

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ModelEntry>("ModelEntry", field("index", &ModelEntry::index), field("offset", &ModelEntry::offset),
                              field("bytes", &ModelEntry::bytes), field("actors", &ModelEntry::actors),
                              field("set", &ModelEntry::set), field("pose", &ModelEntry::pose),
                              field("lid", &ModelEntry::lid), field("chunk", &ModelEntry::chunk),
                              field("speaker", &ModelEntry::speaker));
  }
  friend bool operator==(const ModelEntry&, const ModelEntry&) = default;
};

std::vector<ActorInfo> decode_pack_actors(const NpcPackHeader& header, ByteSpan pack);
std::vector<ActorRow> list_pack_actors(const NpcPackHeader& header, ByteSpan pack);
// One listing per distinct `script` word, in record order.
std::vector<script::ProgramRow> decode_actor_programs(const NpcPackHeader& header, ByteSpan pack);
// Every program the actors' entries and their gotos reach, each once, in
// visiting order.
std::vector<ReachedProgram> decode_reachable_programs(const NpcPackHeader& header, ByteSpan pack);
// The pool lines: every line the reachable programs quote (gotos included)
// and the lines the pool walk meets from the first of them up to the program
// area of the entries below `limit`, in offset order.
std::vector<PackText> list_pack_texts(const NpcPackHeader& header, ByteSpan pack, std::uint32_t limit);
// The smallest entry and the farthest decoded end of the distinct programs
// whose entry is below `limit`; (0, 0) when none counts.
ProgramExtentRange program_area_extent(const NpcPackHeader& header, ByteSpan pack, std::uint32_t limit);
std::vector<ProgramGap> program_area_coverage(const NpcPackHeader& header, ByteSpan pack, std::uint32_t limit);
EventPackSummary summarize_event_pack(const NpcPackHeader& header, ByteSpan pack);
std::vector<ModelEntry> pack_model_entries(const NpcPackHeader& header, ByteSpan pack);

// Render packet slots the actor takes (0, 1, or 1 + the model's work bytes
// over 23040).
std::uint8_t actor_packet_slots(const NpcPackHeader& header, ByteSpan pack, const ActorRecord& actor);

struct ProgramSummary {
  std::optional<std::string> speaker;
  std::uint32_t lines = 0;
  friend bool operator==(const ProgramSummary&, const ProgramSummary&) = default;
};
ProgramSummary actor_program_summary(ByteSpan dsec, std::uint32_t entry);

}  // namespace tw::core::npc
