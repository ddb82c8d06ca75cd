/*
 * Decodes one event-script program from a D section into a tree of story nodes, and counts,
 * searches and serialises such trees. page_flow hands the instructions and their statement tree to
 * FlowBuilder, which walks both side by side: the tree gives the structure, the list the offsets.
 * The builder carries the speaker, the last spoken line and a cursor along, so lanes have to be
 * visited in program order. The JSON codec puts a node's offset and its tagged body into one flat
 * object.
 */
#include "tw-core/story/flow.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "tw-core/json/reader.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/script/instruction_set.hpp"
#include "tw-core/script/printer.hpp"
#include "tw-core/script/tree.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::core::story {

namespace flow {
// Defined here because Branch holds vectors of FlowNode, which is still incomplete where the
// header declares Branch; comparing the lanes needs the full type.
bool operator==(const Branch& a, const Branch& b) {
  return a.kind == b.kind && a.value == b.value && a.question == b.question && a.yes == b.yes && a.no == b.no &&
         a.then_nodes == b.then_nodes && a.else_nodes == b.else_nodes;
}
}  // namespace flow

namespace {

using script::OperandValue;
using script::Statement;
using script::Statements;

// If blocks nested deeper than this are laid flat: their condition an `op`
// node, their lanes one after the other in the enclosing lane.
constexpr std::size_t kMaxFlowDepth = 64;

// Names that instruction() hands to stage(). sfx, bgm and cutscene have to stay in the list, since
// stage() is where their sound numbers are collected.
constexpr std::string_view kStageOps[] = {
    "nop09",     "anim",        "face_knight", "sfx",       "cam_speaker", "cam_ease",       "cam_last",
    "knight_away", "nop1a",     "toggle_talk", "bgm",       "cutscene",    "actor_anim",     "face_actor",
    "cam_actor", "wait",        "fade_1",      "fade_2",    "fade_3",      "fade_4",         "shake",
    "ctx_d8",    "nop35",       "turn",        "about",     "actor_f40",   "hide_self",      "cam_field",
    "helper",    "kill_helper", "cam_speaker_nb", "cam_set", "cam_f0",     "cam_focus",      "bgm_fade"};

std::string_view mnemonic(std::uint8_t op) {
  return op < script::kLanguageTable.size() ? script::kLanguageTable[op].mnemonic : std::string_view{};
}

bool is_stage(std::string_view name) { return std::ranges::find(kStageOps, name) != std::end(kStageOps); }

// A space is written just before the next visible character, so blanks at either end leave
// nothing: "  a  b " gives "a b".
std::string collapse_blanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

std::optional<std::int64_t> number(const std::vector<OperandValue>& operands, std::size_t i) {
  if (i >= operands.size()) return std::nullopt;
  if (const auto* n = std::get_if<std::int64_t>(&operands[i])) return *n;
  return std::nullopt;
}
// Values are cut to the field's width: 65535 read as std::int16_t becomes -1. An absent or
// non-numeric operand becomes 0.
template <class T>
T num_or_0(const std::vector<OperandValue>& operands, std::size_t i) {
  return static_cast<T>(number(operands, i).value_or(0));
}

class FlowBuilder {
 public:
  // Numbers the jump targets in ascending offset order, counting just those where an instruction
  // starts: 0x20, 0x31 and 0x40 with nothing starting at 0x31 give L1 = 0x20 and L2 = 0x40. jump()
  // looks up the statement tree's label names here, so both numberings have to agree. The
  // instructions are held by reference and must outlive the builder.
  FlowBuilder(ByteSpan dsec, const std::vector<script::Instruction>& instrs) : dsec_(dsec), instrs_(instrs) {
    std::vector<std::uint32_t> targets;
    for (const script::Instruction& in : instrs) {
      for (const script::Operand& o : in.operands) {
        if (o.kind == script::DecodedKind::Code) targets.push_back(static_cast<std::uint32_t>(o.value));
      }
    }
    std::ranges::sort(targets);
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (const std::uint32_t t : targets) {
      if (std::ranges::any_of(instrs, [&](const script::Instruction& in) { return in.at == t; })) {
        labels_.emplace("L" + std::to_string(labels_.size() + 1), t);
      }
    }
  }

  FlowNodes lane(const Statements& statements, std::size_t depth) {
    FlowNodes out;
    add(out, statements, depth);
    return out;
  }

 private:
  // The next instruction's offset; 0 when none is left.
  std::uint32_t take() {
    // The cursor has to move in step with the statement tree: one call per plain instruction, four
    // per if block, none for a label. A call too few or too many would shift the offsets of the
    // nodes after it.
    if (cursor_ >= instrs_.size()) return 0;
    last_at_ = instrs_[cursor_++].at;
    return last_at_;
  }

  // The pool line at a text operand as one plain line (empty for any other value).
  std::pair<std::string, std::uint16_t> line_of(const std::vector<OperandValue>& operands) const {
    if (operands.empty()) return {"", 0};
    return script::pool_text_preview(dsec_, operands.front());
  }

  void add(FlowNodes& out, const Statements& statements, std::size_t depth) {
    for (const Statement& s : statements) {
      if (const auto* label = std::get_if<script::LabelStmt>(&s.v)) {
        // A label has no instruction of its own, so it gets the offset of the one before it, or 0
        // at the program's start.
        out.push_back({last_at_, flow::Label{label->name}});
      } else if (const auto* instr = std::get_if<script::InstrStmt>(&s.v)) {
        instruction(out, *instr, take());
      } else {
        block(out, std::get<script::IfStmt>(s.v), depth);
      }
    }
  }

  void block(FlowNodes& out, const script::IfStmt& s, std::size_t depth) {
    const std::uint32_t at = take();
    take();  // block_begin
    const std::string_view name = mnemonic(s.opcode);
    // The outermost block has depth 0, so depths 0 to 63 become branches. Here depth is passed on
    // unchanged, which lays the blocks further in flat too, and the take() calls still cover the
    // block's four instructions.
    if (depth >= kMaxFlowDepth) {
      out.push_back({at, flow::Op{s.opcode, std::string(name)}});
      add(out, s.then_lane, depth);
      take();
      add(out, s.else_lane, depth);
      take();
      return;
    }
    flow::Branch b;
    b.kind = name == "if_yes"      ? "yes"
             : name == "if_flag"   ? "flag"
             : name == "if_rubies" ? "rubies"
             : (name == "if_item" || name == "if_item_alt") ? "item"
             : name == "choice"    ? "choice"
                                   : "other";
    if (s.cond) {
      if (const auto* n = std::get_if<std::int64_t>(&*s.cond)) b.value = *n;
    }
    if (b.kind == "yes") {
      // The last line said before this point in program order, perhaps in an earlier lane: unlike
      // the speaker, it is not restored after a block.
      b.question = last_line_;
    } else if (b.kind == "choice") {
      std::string markup;
      if (s.cond) {
        if (const auto* pool = std::get_if<script::PoolText>(&*s.cond)) {
          markup = text::decode_game_text_at(dsec_, pool->offset);
        }
      }
      b.question = last_line_;
      // The split has to come before plain_option_text, which would remove {nl} along with the
      // other brace groups. "Yes{nl} No  way" gives "Yes" and "No way"; with no {nl} the whole
      // text is the yes option and no stays unset.
      const std::size_t nl = markup.find("{nl}");
      b.yes = plain_option_text(markup.substr(0, nl));
      if (nl != std::string::npos) b.no = plain_option_text(markup.substr(nl + 4));
    }
    // Both lanes start with the speaker in force before the block, and that speaker applies again
    // after it, whatever a lane has set.
    const std::optional<std::string> speaker = speaker_;
    b.then_nodes = lane(s.then_lane, depth + 1);
    take();  // block_else
    speaker_ = speaker;
    b.else_nodes = lane(s.else_lane, depth + 1);
    take();  // block_end
    speaker_ = speaker;
    out.push_back({at, std::move(b)});
  }

  void instruction(FlowNodes& out, const script::InstrStmt& s, std::uint32_t at) {
    const std::string_view name = mnemonic(s.opcode);
    const auto& o = s.operands;
    if (name == "end") {
      out.push_back({at, flow::End{}});
    } else if (name == "set" || name == "clear") {
      out.push_back({at, flow::Flag{num_or_0<std::uint16_t>(o, 0), name == "set"}});
    } else if (name == "inn") {
      out.push_back({at, flow::Inn{num_or_0<std::uint16_t>(o, 0), num_or_0<std::int16_t>(o, 1),
                                   num_or_0<std::int16_t>(o, 2)}});
    } else if (name == "shop") {
      out.push_back({at, flow::Shop{num_or_0<std::uint16_t>(o, 0)}});
    } else if (name == "battle") {
      out.push_back({at, flow::Battle{num_or_0<std::uint16_t>(o, 0)}});
    } else if (name == "give") {
      out.push_back({at, flow::Give{num_or_0<std::uint16_t>(o, 0)}});
    } else if (name == "warp") {
      // The operands come as facing, chunk, x, z, while Warp is laid out as chunk, x, z, facing.
      out.push_back({at, flow::Warp{num_or_0<std::uint16_t>(o, 1), num_or_0<std::int16_t>(o, 2),
                                    num_or_0<std::int16_t>(o, 3), num_or_0<std::int16_t>(o, 0)}});
    } else if (name == "chest") {
      out.push_back({at, flow::Chest{num_or_0<std::uint16_t>(o, 0), num_or_0<std::uint16_t>(o, 1)}});
    } else if (name == "add_rubies") {
      out.push_back({at, flow::Rubies{num_or_0<std::int64_t>(o, 0)}});
    } else if (name == "walk" || name == "walk_baby") {
      out.push_back({at, walk(o, name == "walk_baby")});
    } else if (name == "speaker") {
      std::string who = line_of(o).first;
      // An empty name has the effect of no_speaker. No node is pushed, so naming the same speaker
      // again does not break up a run of lines.
      speaker_ = who.empty() ? std::nullopt : std::optional<std::string>(std::move(who));
    } else if (name == "no_speaker") {
      speaker_.reset();
    } else if (name == "say" || name == "say2" || name == "say3") {
      auto [line, offset] = line_of(o);
      last_line_ = line;
      auto* prev = out.empty() ? nullptr : std::get_if<flow::Say>(&out.back().body);
      // Two says without a speaker count as the same speaker. The merged node keeps the offset of
      // its first say, and lines and texts grow together, so their entries match by index.
      if (prev != nullptr && prev->speaker == speaker_) {
        prev->lines.push_back(std::move(line));
        prev->texts.push_back(offset);
      } else {
        out.push_back({at, flow::Say{speaker_, {std::move(line)}, {offset}}});
      }
    } else if (name == "objective") {
      auto [line, offset] = line_of(o);
      out.push_back({at, flow::Objective{std::move(line), offset}});
    } else if (name == "goto" || name == "goto2") {
      out.push_back({at, jump(o, at)});
    } else if (is_stage(name)) {
      stage(out, name, o, at);
    } else {
      out.push_back({at, flow::Op{s.opcode, std::string(name)}});
    }
  }

  flow::Walk walk(const std::vector<OperandValue>& o, bool baby) const {
    flow::Walk w{baby, 0, 0};
    if (o.empty()) return w;
    if (const auto* at = std::get_if<script::WalkOffset>(&o.front())) {
      if (auto data = script::parse_walk_data(dsec_, at->at)) {
        w.x = data->x;
        w.z = data->z;
      }
    } else if (const auto* path = std::get_if<script::NewPath>(&o.front())) {
      w.x = path->x;
      w.z = path->z;
    }
    return w;
  }

  flow::Jump jump(const std::vector<OperandValue>& o, std::uint32_t at) const {
    flow::Jump j;
    if (o.empty()) return j;
    if (const auto* label = std::get_if<script::LabelTarget>(&o.front())) {
      j.label = label->name;
      const auto it = labels_.find(label->name);
      // A jump to its own offset counts as backward; a label not found in labels_ does not.
      j.back = it != labels_.end() && it->second <= at;
    } else if (const auto* code = std::get_if<script::CodeTarget>(&o.front())) {
      j.label = fmt::format("D+0x{:04X}", code->at);
    }
    return j;
  }

  void stage(FlowNodes& out, std::string_view name, const std::vector<OperandValue>& o, std::uint32_t at) {
    auto* prev = out.empty() ? nullptr : std::get_if<flow::Stage>(&out.back().body);
    // Just the node directly before can be extended, so any other node in between, a label
    // included, starts a new Stage.
    if (prev == nullptr) {
      out.push_back({at, flow::Stage{}});
      prev = &std::get<flow::Stage>(out.back().body);
    }
    prev->ops.emplace_back(name);
    if (name == "sfx") prev->sfx.push_back(num_or_0<std::uint16_t>(o, 0));
    if (name == "bgm") prev->bgm.push_back(num_or_0<std::uint16_t>(o, 0));
    if (name == "cutscene") {
      const auto n = number(o, 0);
      // number() returns none for an absent operand, which equals neither value, so such a
      // cutscene adds its name alone.
      if (n == 3 || n == 9) {
        prev->sfx.insert(prev->sfx.end(), {513, 514, 515});
        prev->bgm.push_back(47);
      }
    }
  }

  ByteSpan dsec_;
  const std::vector<script::Instruction>& instrs_;
  std::size_t cursor_ = 0;
  std::uint32_t last_at_ = 0;
  std::optional<std::string> speaker_;
  std::optional<std::string> last_line_;
  std::map<std::string, std::uint32_t, std::less<>> labels_;
};

}  // namespace

std::optional<PageFlow> page_flow(ByteSpan dsec, std::uint32_t entry) {
  auto instrs = script::decode_program(dsec, entry);
  if (!instrs) return std::nullopt;
  PageFlow out;
  // Moved to their final place first, because the builder keeps a reference to this vector while
  // it walks the tree.
  out.instrs = std::move(*instrs);
  const Statements tree = script::build_statement_tree(out.instrs);
  FlowBuilder builder(dsec, out.instrs);
  out.nodes = builder.lane(tree, 0);
  return out;
}

// Stages are counted apart from nodes, and labels not at all. A say, then a branch with a flag in
// one lane and a stage in the other, gives 3 nodes, 1 stage and 1 branch.
FlowCounts count_flow_nodes(const FlowNodes& lane) {
  FlowCounts c;
  for (const FlowNode& n : lane) {
    if (std::holds_alternative<flow::Stage>(n.body)) {
      ++c.stages;
    } else if (const auto* b = std::get_if<flow::Branch>(&n.body)) {
      const FlowCounts t = count_flow_nodes(b->then_nodes);
      const FlowCounts e = count_flow_nodes(b->else_nodes);
      c.nodes += 1 + t.nodes + e.nodes;
      c.stages += t.stages + e.stages;
      c.branches += 1 + t.branches + e.branches;
    } else if (!std::holds_alternative<flow::Label>(n.body)) {
      ++c.nodes;
    }
  }
  return c;
}

namespace {

// Depth-first: the first say found ends the search, even one without a speaker. At a branch the
// lane with more nodes is tried first, the then lane on a tie; if neither has a say, the search
// goes on after the branch.
std::optional<FirstSay> find_first_say(const FlowNodes& lane) {
  for (const FlowNode& n : lane) {
    if (const auto* say = std::get_if<flow::Say>(&n.body)) {
      FirstSay out{say->speaker, std::nullopt};
      if (!say->lines.empty()) {
        std::string line = say->lines.front();
        std::ranges::replace(line, '|', ' ');
        out.line = std::move(line);
      }
      return out;
    }
    if (const auto* b = std::get_if<flow::Branch>(&n.body)) {
      const bool else_first = count_flow_nodes(b->else_nodes).nodes > count_flow_nodes(b->then_nodes).nodes;
      const FlowNodes& first = else_first ? b->else_nodes : b->then_nodes;
      const FlowNodes& second = else_first ? b->then_nodes : b->else_nodes;
      if (auto found = find_first_say(first)) return found;
      if (auto found = find_first_say(second)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

FirstSay first_say_of_flow(const FlowNodes& lane) { return find_first_say(lane).value_or(FirstSay{}); }

// Text is kept while no brace is open. A closing brace without an opening one is ordinary text, so
// "a}b" stays whole, while an unclosed brace drops everything after it.
std::string plain_option_text(std::string_view markup) {
  std::string kept;
  std::size_t depth = 0;
  for (const char c : markup) {
    if (c == '{') {
      ++depth;
    } else if (c == '}' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      kept.push_back(c);
    }
  }
  return collapse_blanks(kept);
}

}  // namespace tw::core::story

namespace tw::core::json {

namespace {
struct FlowAt {
  std::uint32_t at = 0;
  static constexpr auto json_record() { return record<FlowAt>("FlowAt", field("at", &FlowAt::at)); }
};
}  // namespace

// Reads the same object twice, first for at, then from its opening brace again as the tagged body,
// so each pass has to accept the other's members. out is assigned after both succeed; a failed
// read leaves it as it was.
bool Codec<story::FlowNode>::read(Reader& r, story::FlowNode& out) {
  if (r.skip_whitespace() != '{') return r.invalid_type_at_peek("struct FlowNode");
  const std::size_t start = r.mark();
  FlowAt at;
  if (!json::read(r, at)) return false;
  r.rewind(start);
  story::flow::Tagged body;
  if (!json::read(r, body)) return false;
  out.at = at.at;
  out.body = std::move(body.value);
  return true;
}

// Replaces the opening brace of the body's text: {"t":"end"} at offset 5 becomes
// {"at":5,"t":"end"}. The comma fits even for a body without fields, because the tag is there.
void Codec<story::FlowNode>::write(Writer& w, const story::FlowNode& v) {
  const std::string body = to_text(story::flow::Tagged{v.body});
  w.raw(fmt::format(R"({{"at":{},{})", v.at, std::string_view(body).substr(1)));
}

Value Codec<story::FlowNode>::to_value(const story::FlowNode& v) {
  Value body = json::to_value(story::flow::Tagged{v.body});
  Object members;
  members.insert_or_assign("at", Value(v.at));
  for (const auto& [key, value] : *body.as_object()) members.insert_or_assign(key, value);
  return Value(std::move(members));
}

}  // namespace tw::core::json
