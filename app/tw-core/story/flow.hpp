#pragma once
// What one event-script program does, as a flow tree: who says which lines,
// which flags it sets or clears, where it warps, which battles, items,
// chests, shops and objectives it starts, how it branches and where it
// jumps, with runs of camera and staging instructions folded into single
// stage nodes. Also the tree's counts and its first speaker and line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/script/decoder.hpp"

namespace tw::core::story {

struct FlowNode;
using FlowNodes = std::vector<FlowNode>;

namespace flow {

struct Say {
  std::optional<std::string> speaker;
  std::vector<std::string> lines;
  std::vector<std::uint16_t> texts;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Say>("Say", field("speaker", &Say::speaker), field("lines", &Say::lines),
                       field("texts", &Say::texts));
  }
  friend bool operator==(const Say&, const Say&) = default;
};
struct Stage {
  std::vector<std::string> ops;
  std::vector<std::uint16_t> sfx;
  std::vector<std::uint16_t> bgm;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Stage>("Stage", field("ops", &Stage::ops), field("sfx", &Stage::sfx), field("bgm", &Stage::bgm));
  }
  friend bool operator==(const Stage&, const Stage&) = default;
};
struct Flag {
  std::uint16_t flag = 0;
  bool set = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Flag>("Flag", field("flag", &Flag::flag), field("set", &Flag::set));
  }
  friend bool operator==(const Flag&, const Flag&) = default;
};
struct Branch {
  std::string kind;  // yes, flag, rubies, item, choice, other
  std::int64_t value = 0;
  std::optional<std::string> question;
  std::optional<std::string> yes;
  std::optional<std::string> no;
  FlowNodes then_nodes;
  FlowNodes else_nodes;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Branch>("Branch", field("kind", &Branch::kind), field("value", &Branch::value),
                          field("question", &Branch::question), field("yes", &Branch::yes),
                          field("no", &Branch::no), field("then", &Branch::then_nodes),
                          field("els", &Branch::else_nodes));
  }
  friend bool operator==(const Branch&, const Branch&);
};
struct Walk {
  bool baby = false;
  std::int16_t x = 0, z = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Walk>("Walk", field("baby", &Walk::baby), field("x", &Walk::x), field("z", &Walk::z));
  }
  friend bool operator==(const Walk&, const Walk&) = default;
};
struct Warp {
  std::uint16_t chunk = 0;
  std::int16_t x = 0, z = 0, facing = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Warp>("Warp", field("chunk", &Warp::chunk), field("x", &Warp::x), field("z", &Warp::z),
                        field("facing", &Warp::facing));
  }
  friend bool operator==(const Warp&, const Warp&) = default;
};
struct Inn {
  std::uint16_t chunk = 0;
  std::int16_t x = 0, z = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Inn>("Inn", field("chunk", &Inn::chunk), field("x", &Inn::x), field("z", &Inn::z));
  }
  friend bool operator==(const Inn&, const Inn&) = default;
};
// A node of one number: battle, give, shop (u16) and rubies (i64). `Kind`
// keeps battle and shop apart.
template <class T, std::size_t Key, int Kind = 0>
struct One {
  T value = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    constexpr std::string_view key = Key == 0 ? "id" : Key == 1 ? "item" : "n";
    return record<One>("One", field(key, &One::value));
  }
  friend bool operator==(const One&, const One&) = default;
};
using Battle = One<std::uint16_t, 0>;
using Give = One<std::uint16_t, 1>;
using Rubies = One<std::int64_t, 2>;
using Shop = One<std::uint16_t, 0, 1>;
struct Chest {
  std::uint16_t flag = 0;
  std::uint16_t item = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Chest>("Chest", field("flag", &Chest::flag), field("item", &Chest::item));
  }
  friend bool operator==(const Chest&, const Chest&) = default;
};
struct Objective {
  std::string text;
  std::uint16_t offset = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Objective>("Objective", field("text", &Objective::text), field("offset", &Objective::offset));
  }
  friend bool operator==(const Objective&, const Objective&) = default;
};
struct Jump {
  std::string label;
  bool back = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Jump>("Jump", field("label", &Jump::label), field("back", &Jump::back));
  }
  friend bool operator==(const Jump&, const Jump&) = default;
};
struct Label {
  std::string name;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Label>("Label", field("name", &Label::name));
  }
  friend bool operator==(const Label&, const Label&) = default;
};
struct Op {
  std::uint8_t op = 0;
  std::string name;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Op>("Op", field("op", &Op::op), field("name", &Op::name));
  }
  friend bool operator==(const Op&, const Op&) = default;
};
struct End {
  static constexpr auto json_record() { return json::record<End>("End"); }
  friend bool operator==(const End&, const End&) = default;
};

using Body = std::variant<Say, Stage, Flag, Branch, Walk, Warp, Inn, Battle, Give, Chest, Rubies, Shop, Objective,
                          Jump, Label, Op, End>;
// The body alone, tagged by `t`.
struct Tagged {
  Body value;
  static constexpr auto json_tagged() {
    return json::tagged<Tagged>("FlowBody", "t", &Tagged::value, "say", "stage", "flag", "branch", "walk", "warp",
                                "inn", "battle", "give", "chest", "rubies", "shop", "objective", "jump", "label",
                                "op", "end");
  }
  friend bool operator==(const Tagged&, const Tagged&) = default;
};

}  // namespace flow

// One node: its instruction's D offset, then the body (`{"at":…,"t":…,…}`).
struct FlowNode {
  std::uint32_t at = 0;
  flow::Body body;
  friend bool operator==(const FlowNode&, const FlowNode&) = default;
};

struct FlowCounts {
  std::uint32_t nodes = 0;
  std::uint32_t stages = 0;
  std::uint32_t branches = 0;
  friend bool operator==(const FlowCounts&, const FlowCounts&) = default;
};

struct FirstSay {
  std::optional<std::string> speaker;
  std::optional<std::string> line;
  friend bool operator==(const FirstSay&, const FirstSay&) = default;
};

struct PageFlow {
  FlowNodes nodes;
  std::vector<script::Instruction> instrs;
};

// The program at `entry` of the D section as a flow; none when it does not decode.
std::optional<PageFlow> page_flow(ByteSpan dsec, std::uint32_t entry);
FlowCounts count_flow_nodes(const FlowNodes& lane);
FirstSay first_say_of_flow(const FlowNodes& lane);
// Brace groups (nesting counted) removed, white space runs made one blank,
// the ends trimmed.
std::string plain_option_text(std::string_view markup);

}  // namespace tw::core::story

namespace tw::core::json {
template <>
struct Codec<story::FlowNode> {
  static bool read(Reader& r, story::FlowNode& out);
  static void write(Writer& w, const story::FlowNode& v);
  static Value to_value(const story::FlowNode& v);
};
}  // namespace tw::core::json
