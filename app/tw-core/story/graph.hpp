#pragma once
// The story graph: the scripted events of the NPC packs as pages (an actor's
// talk, examine or silent program, a walk-in scene, an examine spot, a step
// trigger that sets or clears a flag), the links between pages through the
// flags one sets or clears and another needs, the flags some page needs and
// none sets, the doors from one place to another, a layer per page (its depth
// in the chain of unlocking pages) and a chapter from the built-in meanings.
// A pure function of the pack bytes given; never fails.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/story/flow.hpp"

namespace tw::core::story {

enum class PageKind : std::uint8_t { Scene, Talk, Examine, Silent, Spot, Step };
constexpr auto json_enum_names(PageKind) {
  using K = PageKind;
  return std::to_array<json::EnumName<K>>({{K::Scene, "scene"},
                                           {K::Talk, "talk"},
                                           {K::Examine, "examine"},
                                           {K::Silent, "silent"},
                                           {K::Spot, "spot"},
                                           {K::Step, "step"}});
}

enum class LadderState : std::uint8_t { Here, Away, Arrival };
constexpr auto json_enum_names(LadderState) {
  using K = LadderState;
  return std::to_array<json::EnumName<K>>({{K::Here, "here"}, {K::Away, "away"}, {K::Arrival, "arrival"}});
}

enum class LinkKind : std::uint8_t { Unlocks, Removes, Changes, Cues, Clears };
constexpr auto json_enum_names(LinkKind) {
  using K = LinkKind;
  return std::to_array<json::EnumName<K>>(
      {{K::Unlocks, "unlocks"}, {K::Removes, "removes"}, {K::Changes, "changes"}, {K::Cues, "cues"}, {K::Clears, "clears"}});
}

// One rung of an actor's ladder: [condition flag, state].
struct LadderRung {
  std::uint16_t flag = 0;
  LadderState state = LadderState::Here;
  friend bool operator==(const LadderRung&, const LadderRung&) = default;
};

struct StartWalkIn {
  std::int16_t x = 0, z = 0;
  std::uint16_t flag = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StartWalkIn>("StartWalkIn", field("x", &StartWalkIn::x), field("z", &StartWalkIn::z),
                               field("flag", &StartWalkIn::flag));
  }
  friend bool operator==(const StartWalkIn&, const StartWalkIn&) = default;
};
struct StartStep {
  std::int16_t x = 0, z = 0;
  std::uint16_t flag = 0;
  bool set = false;
  std::uint16_t rung = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StartStep>("StartStep", field("x", &StartStep::x), field("z", &StartStep::z),
                             field("flag", &StartStep::flag), field("set", &StartStep::set),
                             field("rung", &StartStep::rung));
  }
  friend bool operator==(const StartStep&, const StartStep&) = default;
};
struct StartTalk {
  std::vector<LadderRung> ladder;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StartTalk>("StartTalk", field("ladder", &StartTalk::ladder));
  }
  friend bool operator==(const StartTalk&, const StartTalk&) = default;
};
struct PageStart {
  std::variant<StartWalkIn, StartStep, StartTalk> value;
  static constexpr auto json_tagged() {
    return json::tagged<PageStart>("PageStart", "type", &PageStart::value, "walkIn", "step", "talk");
  }
  friend bool operator==(const PageStart&, const PageStart&) = default;
};

struct StoryPage {
  std::string id;
  std::uint16_t pack = 0;
  std::optional<std::uint32_t> slot;
  PageKind kind = PageKind::Talk;
  std::uint16_t chunk = 0;
  std::string place;
  std::optional<std::string> speaker;
  std::optional<std::string> line;
  PageStart start;
  std::optional<std::uint8_t> chapter;
  std::uint32_t layer = 0;
  bool added = false;
  bool removed = false;
  std::uint32_t script = 0;
  std::uint32_t stmts = 0;
  std::uint32_t nodes = 0;
  std::uint32_t stages = 0;
  std::uint32_t branches = 0;
  FlowNodes flow;
  std::vector<std::uint16_t> sets;
  std::vector<std::uint16_t> clears;
  std::vector<std::uint16_t> tests;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = StoryPage;
    return record<P>("StoryPage", field("id", &P::id), field("pack", &P::pack), field("slot", &P::slot),
                     field("kind", &P::kind), field("chunk", &P::chunk), field("place", &P::place),
                     field("speaker", &P::speaker), field("line", &P::line), field("start", &P::start),
                     field("chapter", &P::chapter), field("layer", &P::layer), field("added", &P::added),
                     field("removed", &P::removed), field("script", &P::script), field("stmts", &P::stmts),
                     field("nodes", &P::nodes), field("stages", &P::stages), field("branches", &P::branches),
                     field("flow", &P::flow), field("sets", &P::sets), field("clears", &P::clears),
                     field("tests", &P::tests));
  }
  friend bool operator==(const StoryPage&, const StoryPage&) = default;
};

struct StoryLink {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  LinkKind kind = LinkKind::Unlocks;
  std::uint16_t flag = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StoryLink>("StoryLink", field("from", &StoryLink::from), field("to", &StoryLink::to),
                             field("kind", &StoryLink::kind), field("flag", &StoryLink::flag));
  }
  friend auto operator<=>(const StoryLink&, const StoryLink&) = default;
};

struct StoryExit {
  std::uint16_t pack = 0;
  std::string place;
  std::uint16_t chunk = 0;
  std::uint16_t to = 0;
  std::optional<std::uint16_t> to_pack;
  std::optional<std::string> to_place;
  std::uint16_t flag = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using E = StoryExit;
    return record<E>("StoryExit", field("pack", &E::pack), field("place", &E::place), field("chunk", &E::chunk),
                     field("to", &E::to), field("toPack", &E::to_pack), field("toPlace", &E::to_place),
                     field("flag", &E::flag));
  }
  friend auto operator<=>(const StoryExit&, const StoryExit&) = default;
};

struct StoryGraph {
  std::vector<StoryPage> pages;
  std::vector<StoryLink> links;
  std::vector<std::uint16_t> unset;
  std::vector<StoryExit> exits;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StoryGraph>("StoryGraph", field("pages", &StoryGraph::pages), field("links", &StoryGraph::links),
                              field("unset", &StoryGraph::unset), field("exits", &StoryGraph::exits));
  }
  friend bool operator==(const StoryGraph&, const StoryGraph&) = default;
};

// One entry of a pack's scene list: a scene bound to an actor, or a walk-in
// trigger that starts the actor's scene.
struct SceneEntry {
  std::uint32_t slot = 0;
  std::uint16_t chunk = 0;
  bool walk_in = false;
  std::int16_t x = 0, z = 0;  // walk-in trigger
  std::uint16_t flag = 0;
  bool removed = false;
};

struct StoryPackInput {
  ByteSpan bytes;                 // the pack as the project has it
  std::uint64_t base_actors = 0;  // actor records of the reference copy (max when unreadable)
  std::uint16_t pack = 0;
  std::vector<SceneEntry> scenes;  // the pack's scene list, in its order
};

// The place name of a pack: its built-in short name, else "npc/{pack}".
std::string story_place_name(std::uint16_t pack);

StoryGraph build_story_graph(const std::vector<StoryPackInput>& packs);

}  // namespace tw::core::story

namespace tw::core::json {
template <>
struct Codec<story::LadderRung> {
  static bool read(Reader& r, story::LadderRung& out);
  static void write(Writer& w, const story::LadderRung& v);
  static Value to_value(const story::LadderRung& v);
};
}  // namespace tw::core::json
