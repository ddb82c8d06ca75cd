/*
 * Turns a parsed header and the pack's bytes into listings of actors, programs, texts, models and
 * uncovered code, and into a summary. Script, placement and text offsets count from the start of
 * the D section, so the functions that read them take that section first. Facts about a program
 * are worked out once for each distinct script word and then looked up for the actors that share
 * it. The walk over reachable programs feeds the coverage and text listings, and the text listing
 * in turn feeds the summary.
 */
#include "tw-core/npc/views/pack_views.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <set>
#include <string_view>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::npc {

namespace {

using script::DecodedKind;
using script::Instruction;

constexpr std::uint8_t kOpSay = 0x01, kOpSay2 = 0x02, kOpSay3 = 0x03;

struct Tag {
  std::uint8_t op;
  std::string_view name;
};
constexpr std::array<Tag, 6> kTags{{{0x06, "inn"},
                                    {0x07, "shop"},
                                    {0x28, "chest"},
                                    {0x19, "warp"},
                                    {0x08, "battle"},
                                    {0x44, "objective"}}};

// Gives nothing for operands that are not text, so list_pack_texts can use it both to filter
// operands and to map their kinds.
std::optional<TextKind> text_kind_of(DecodedKind k) {
  switch (k) {
    case DecodedKind::Text:
      return TextKind::Say;
    case DecodedKind::Name:
      return TextKind::Name;
    case DecodedKind::Objective:
      return TextKind::Objective;
    case DecodedKind::Choice:
      return TextKind::Choice;
    default:
      return std::nullopt;
  }
}

// What an actor row shows of its program.
struct ProgramFacts {
  std::optional<std::string> speaker;
  std::vector<std::string> tags;
  std::uint32_t ops = 0;
  std::uint32_t bytes = 0;
  // Set when the program does not decode; the other fields then keep their defaults.
  std::optional<std::string> error;
};

// The speaker is the text of the first instruction whose first operand is a name, even if that
// text is empty. actor_program_summary differs: it looks at all operands and goes on until a name
// has text.
ProgramFacts program_facts(ByteSpan dsec, std::uint32_t entry) {
  ProgramFacts f;
  auto decoded = script::decode_program(dsec, entry);
  if (!decoded) {
    f.error = script::decode_error_text(decoded.error());
    return f;
  }
  for (const Instruction& i : *decoded) {
    if (!f.speaker && !i.operands.empty() && i.operands.front().kind == DecodedKind::Name) {
      f.speaker = text::game_text_plain_at(dsec, static_cast<std::uint32_t>(i.operands.front().value));
    }
  }
  // Tags come out in the order of kTags, each at most once, wherever the ops stand in the program:
  // 0x07 followed by 0x06 still gives "inn", "shop".
  for (const Tag& t : kTags) {
    if (std::ranges::any_of(*decoded, [&](const Instruction& i) { return i.op == t.op; })) f.tags.emplace_back(t.name);
  }
  f.ops = static_cast<std::uint32_t>(decoded->size());
  f.bytes = script::instructions_bytes(*decoded);
  return f;
}

// Each distinct `script` word's value of `f`, computed once.
template <class F>
auto per_program(const NpcPackHeader& header, F f) {
  // Holds an entry for the script word of each actor in the header, so callers can use at() with
  // an actor's script without a missing key.
  std::map<std::uint32_t, decltype(f(std::uint32_t{}))> out;
  for (const ActorRecord& a : header.actors) {
    if (!out.contains(a.script)) out.emplace(a.script, f(a.script));
  }
  return out;
}

// The distinct programs of the records, decoded once each, in record order.
std::vector<script::ProgramRow> distinct_programs(const NpcPackHeader& header, ByteSpan dsec) {
  std::vector<script::ProgramRow> out;
  std::set<std::uint32_t> seen;
  for (const ActorRecord& a : header.actors) {
    if (!seen.insert(a.script).second) continue;
    out.push_back(script::program_row(dsec, a.script));
  }
  return out;
}

// An actor's home naming an area (0: none).
bool names_area(std::uint16_t home) { return home != 0 && fs::is_chunk_id(home); }

// The length includes the end byte here, unlike the one in DialogueLine, so the slot only rounds
// it up: 4 characters give length 5 and slot 8. The slot is at least 4 even for an empty text, and
// the walk in list_pack_texts relies on that to move forward.
PackText text_at(ByteSpan dsec, std::uint32_t at, TextKind kind) {
  PackText t;
  t.offset = at;
  t.kind = kind;
  t.len = static_cast<std::uint32_t>(text::game_text_length(dsec, at).size()) + 1;
  t.slot = (t.len + 3) & ~3u;
  t.markup = text::decode_game_text_at(dsec, at);
  return t;
}

}  // namespace

std::uint32_t ReachedProgram::bytes() const { return script::instructions_bytes(instrs); }

BranchView branch_view(const trigger::LadderBranch& branch) {
  BranchView v;
  v.at = branch.at;
  v.cond = branch.cond;
  v.walk = branch.walk;
  switch (branch.kind) {
    case trigger::RungKind::Absent:
      v.body.value = BodyAbsent{};
      break;
    case trigger::RungKind::Arrival:
      v.body.value = BodyArrival{};
      break;
    case trigger::RungKind::Place:
      v.body.value = BodyPlace{branch.x, branch.h, branch.z, static_cast<std::uint16_t>(branch.dir)};
      break;
  }
  return v;
}

// Counts only text operands of the three say ops, so choices and objectives do not add to the
// lines. A program that does not decode gives an empty summary without an error.
ProgramSummary actor_program_summary(ByteSpan dsec, std::uint32_t entry) {
  ProgramSummary s;
  auto decoded = script::decode_program(dsec, entry);
  if (!decoded) return s;
  for (const Instruction& i : *decoded) {
    for (const auto& o : i.operands) {
      if (s.speaker || o.kind != DecodedKind::Name) continue;
      std::string name = text::game_text_plain_at(dsec, static_cast<std::uint32_t>(o.value));
      if (!name.empty()) s.speaker = std::move(name);
    }
    if ((i.op == kOpSay || i.op == kOpSay2 || i.op == kOpSay3)) {
      for (const auto& o : i.operands) s.lines += o.kind == DecodedKind::Text ? 1 : 0;
    }
  }
  return s;
}

// Gives 0 for an actor without a model, in slot 0 or 1, or with one of the bits 0x0E in its look
// kind. Without bit 0x20 the answer is 1; with it, the model's work bytes add to that 1. A model
// that cannot be found or parsed counts as 1.
std::uint8_t actor_packet_slots(const NpcPackHeader& header, ByteSpan pack, const ActorRecord& actor) {
  const std::uint8_t kind = actor.look_kind();
  if (actor.model() == kNoIndex || (kind & 0x0E) != 0 || actor.slot < 2) return 0;
  if ((kind & 0x20) == 0) return 1;
  // The offset table lists models before pose blocks and can be shorter than the counts promise,
  // so the smaller number limits the index.
  const std::uint64_t models =
      std::min<std::uint64_t>(header.offsets.size(), npc_pack_model_count(header, pack).value_or(0));
  if (actor.model() >= models) return 1;
  auto block = npc_pack_first_table_entry(header, pack, actor.model());
  if (!block) return 1;
  auto model = model::parse_tmd(*block);
  if (!model) return 1;
  const std::uint32_t work = model::tmd_model_stats(*model).work_bytes;
  // The division drops a partial unit, and the cap keeps the result within one byte: 300 would
  // otherwise wrap to 44.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, 1 + work / kPacketSlotBytes));
}

std::vector<ActorInfo> decode_pack_actors(const NpcPackHeader& header, ByteSpan pack) {
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  const auto summaries = per_program(header, [&](std::uint32_t entry) { return actor_program_summary(dsec, entry); });
  std::vector<ActorInfo> out;
  out.reserve(header.actors.size());
  for (const ActorRecord& a : header.actors) {
    ActorInfo v;
    v.slot = a.slot;
    v.script = a.script;
    v.program = a.placement;
    v.home = a.home();
    v.model = a.model();
    v.party = a.slot < 2;
    v.object = a.pose_set() == kNoIndex;
    if (a.model() != kNoIndex) v.look.model = a.model();
    if (a.pose_set() != kNoIndex) v.look.poses = a.pose_set();
    v.look.kind = a.look_kind();
    v.look.shadow = a.shadow();
    v.packet_slots = actor_packet_slots(header, pack, a);
    const ProgramSummary& summary = summaries.at(a.script);
    v.speaker = summary.speaker;
    v.lines = summary.lines;
    // Actors share when their placement offsets are equal. Each record is compared with all the
    // others, so the cost grows with the square of the actor count.
    for (const ActorRecord& other : header.actors) {
      if (other.slot != a.slot && other.placement == a.placement) v.shared_with.push_back(other.slot);
    }
    const auto branches = trigger::read_placement_ladder(dsec, a.placement);
    for (const auto& b : branches) v.branches.push_back(branch_view(b));
    // Only the first branch that is a place supplies the walk animation, and in it the first word
    // whose top four bits are 3: 0x3012 gives 0x012.
    auto place = std::ranges::find_if(branches, [](const auto& b) { return b.kind == trigger::RungKind::Place; });
    if (place != branches.end()) {
      for (std::uint16_t w : place->walk) {
        if ((w >> 12) == 0x3) {
          v.walk_anim = static_cast<std::uint16_t>(w & 0x0FFF);
          break;
        }
      }
    }
    out.push_back(std::move(v));
  }
  return out;
}

// Gives a row for each record, in record order, even when its program does not decode. The error
// is then set, the speaker and tags are empty and the counts are 0.
std::vector<ActorRow> list_pack_actors(const NpcPackHeader& header, ByteSpan pack) {
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  // Talk records name actors by number; examine spots take no number, so the
  // numbers are turned into slots before they are compared.
  std::set<std::uint32_t> talk_slots;
  for (const auto& g : trigger::pack_trigger_tables(header, pack)) {
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) {
        if (r.kind != trigger::TriggerKind::Talk) continue;
        // A number that belongs to no actor yields no slot and marks nothing.
        if (auto slot = trigger::actor_slot_of_number(header.actors, r.actor)) talk_slots.insert(*slot);
      }
    }
  }
  const auto facts = per_program(header, [&](std::uint32_t entry) { return program_facts(dsec, entry); });
  std::vector<ActorRow> out;
  out.reserve(header.actors.size());
  for (const ActorRecord& a : header.actors) {
    ActorRow row;
    row.slot = a.slot;
    row.script = a.script;
    row.placement = a.placement;
    row.chunk = a.home();
    row.scene = talk_slots.contains(a.slot);
    const ProgramFacts& f = facts.at(a.script);
    row.speaker = f.speaker;
    row.tags = f.tags;
    row.ops = f.ops;
    row.bytes = f.bytes;
    row.error = f.error;
    out.push_back(std::move(row));
  }
  return out;
}

// Covers only the programs that records name directly; those reached through code operands come
// from decode_reachable_programs.
std::vector<script::ProgramRow> decode_actor_programs(const NpcPackHeader& header, ByteSpan pack) {
  return distinct_programs(header, npc_pack_d_section(header, pack));
}

// Goes breadth first from the actors' scripts through code operands. The scripts are all queued
// before any target, so a program that is slot 5's own script is credited to slot 5, even if slot
// 2's program also refers to it.
std::vector<ReachedProgram> decode_reachable_programs(const NpcPackHeader& header, ByteSpan pack) {
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  std::deque<std::pair<std::uint32_t, std::uint32_t>> queue;
  for (const ActorRecord& a : header.actors) {
    // Only the starting points are tested here; offsets from code operands are queued as they are
    // and left to decode_program.
    if (a.script != 0 && a.script < dsec.size()) queue.emplace_back(a.slot, a.script);
  }
  std::set<std::uint32_t> done;
  std::vector<ReachedProgram> out;
  while (!queue.empty()) {
    auto [slot, entry] = queue.front();
    queue.pop_front();
    // Ends loops between programs that refer to each other, and drops an entry queued more than
    // once.
    if (!done.insert(entry).second) continue;
    ReachedProgram r;
    r.actor = slot;
    r.entry = entry;
    auto decoded = script::decode_program(dsec, entry);
    if (decoded) {
      for (const Instruction& i : *decoded) {
        for (const auto& o : i.operands) {
          if (o.kind == DecodedKind::Code) queue.emplace_back(slot, static_cast<std::uint32_t>(o.value));
        }
      }
      r.instrs = std::move(*decoded);
    } else {
      // The program stays in the list with its error and no instructions, so callers that loop
      // over instructions simply find none.
      r.error = script::decode_error_text(decoded.error());
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Runs from the lowest script word below the limit to the furthest end among those programs;
// targets of code operands do not widen it. Programs at 0x40 to 0x50 and 0x60 to 0x68 give 0x40 to
// 0x68. If none can be measured, the end equals the start and the range is empty.
ProgramExtentRange program_area_extent(const NpcPackHeader& header, ByteSpan pack, std::uint32_t limit) {
  // The same walk as extent_of, measuring each program without building it.
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  std::set<std::uint32_t> seen;
  std::optional<std::uint32_t> start;
  std::uint32_t end = 0;
  for (const ActorRecord& a : header.actors) {
    if (a.script >= limit || !seen.insert(a.script).second) continue;
    start = start ? std::min(*start, a.script) : a.script;
    if (auto e = script::decode_program_extent(dsec, a.script); e && e->count > 0) end = std::max(end, e->end);
  }
  if (!start) return {};
  return {*start, std::max(end, *start)};
}

// Marks the bytes of the program area that reached instructions cover, then reports each unmarked
// run with its start, its length and whether it holds only zeros.
std::vector<ProgramGap> program_area_coverage(const NpcPackHeader& header, ByteSpan pack, std::uint32_t limit) {
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  const ProgramExtentRange ext = program_area_extent(header, pack, limit);
  std::vector<ProgramGap> gaps;
  if (ext.start >= ext.end) return gaps;
  std::vector<std::uint8_t> marked(ext.end - ext.start, 0);
  for (const ReachedProgram& p : decode_reachable_programs(header, pack)) {
    for (const Instruction& i : p.instrs) {
      // Reached programs can lie partly or wholly outside the area, so instructions are clipped to
      // it before marking. In an area from 100 to 120, one from 118 to 122 marks 118 and 119; one
      // wholly outside marks nothing.
      const std::uint32_t a = std::max(i.at, ext.start);
      const std::uint32_t b = std::min(i.end(), ext.end);
      for (std::uint32_t x = a; x < b; ++x) marked[x - ext.start] = 1;
    }
  }
  std::uint32_t x = ext.start;
  while (x < ext.end) {
    if (marked[x - ext.start]) {
      ++x;
      continue;
    }
    const std::uint32_t a = x;
    while (x < ext.end && !marked[x - ext.start]) ++x;
    bool zero = true;
    // Bytes past the end of the section are not read and do not change the answer.
    for (std::uint32_t y = a; y < x && y < dsec.size(); ++y) zero = zero && dsec[y] == 0;
    gaps.push_back({a, x - a, zero});
  }
  return gaps;
}

// Joins two sources: the offsets that reached programs refer to, and a walk through the pool that
// also finds texts without a reference, listed as orphans. The walk begins at the lowest
// referenced offset, so an unreferenced text before that is not found. With no references the list
// is empty.
std::vector<PackText> list_pack_texts(const NpcPackHeader& header, ByteSpan pack, std::uint32_t limit) {
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  std::map<std::uint32_t, TextKind> refs;
  for (const auto& p : decode_reachable_programs(header, pack)) {
    for (const Instruction& i : p.instrs) {
      for (const auto& o : i.operands) {
        // emplace keeps the kind of the first reference met when several point at one offset.
        if (auto kind = text_kind_of(o.kind)) refs.emplace(static_cast<std::uint32_t>(o.value), *kind);
      }
    }
  }
  std::vector<PackText> texts;
  if (refs.empty()) return texts;
  const std::uint32_t code_start = program_area_extent(header, pack, limit).start;
  auto kind_at = [&](std::uint32_t at) {
    auto it = refs.find(at);
    return it == refs.end() ? TextKind::Orphan : it->second;
  };
  std::set<std::uint32_t> visited;
  // Steps from slot to slot until the first program or the end of the section: a text at 100 with
  // 5 characters has length 6 and slot 8, so the next is read at 108.
  for (std::uint32_t t = refs.begin()->first; t < code_start && t < dsec.size();) {
    texts.push_back(text_at(dsec, t, kind_at(t)));
    visited.insert(t);
    t += texts.back().slot;
  }
  // References into the middle of a text, or beyond the walk, were not visited and get their own
  // entries, which is why the list is sorted afterwards.
  for (const auto& [at, kind] : refs) {
    if (!visited.contains(at)) texts.push_back(text_at(dsec, at, kind));
  }
  std::ranges::sort(texts, {}, &PackText::offset);
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    // The distance to the next text replaces the rounded slot if this text fits in it: with length
    // 6, texts at 100 and 116 turn slot 8 into 16. A shorter distance means the next entry starts
    // inside this one, and the slot stays. The last text keeps its rounded slot.
    const std::uint32_t gap = texts[i + 1].offset - texts[i].offset;
    if (gap >= texts[i].len) texts[i].slot = gap;
  }
  return texts;
}

// Speakers are listed once each in actor order, without empty names, and chunks once each in
// ascending order. Triggers counts lists, while doors and scenes count single records.
EventPackSummary summarize_event_pack(const NpcPackHeader& header, ByteSpan pack) {
  EventPackSummary s;
  s.actors = static_cast<std::uint32_t>(header.actors.size());
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  const auto facts = per_program(header, [&](std::uint32_t entry) { return program_facts(dsec, entry); });
  for (const ActorRecord& a : header.actors) {
    const auto& speaker = facts.at(a.script).speaker;
    if (speaker && !speaker->empty() && std::ranges::find(s.speakers, *speaker) == s.speakers.end()) {
      s.speakers.push_back(*speaker);
    }
  }
  std::set<std::uint16_t> chunks;
  for (const auto& g : trigger::pack_trigger_tables(header, pack)) {
    // A group numbered 0x8000 or above adds no chunk, but its lists and records are still counted.
    if (g.chunk < 0x8000) chunks.insert(g.chunk);
    s.triggers += static_cast<std::uint32_t>(g.lists.size());
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) {
        s.doors += r.kind == trigger::TriggerKind::Door ? 1 : 0;
        s.scenes += r.kind == trigger::TriggerKind::Talk ? 1 : 0;
      }
    }
  }
  for (const ActorRecord& a : header.actors) {
    if (a.slot >= 2 && names_area(a.home())) chunks.insert(a.home());
  }
  s.chunks.assign(chunks.begin(), chunks.end());
  // Name texts count neither as lines nor as orphans.
  for (const PackText& t : list_pack_texts(header, pack, kNoProgramLimit)) {
    if (t.kind == TextKind::Orphan) {
      ++s.orphans;
    } else if (t.kind != TextKind::Name) {
      ++s.lines;
    }
  }
  return s;
}

// Gives one entry for each model, including those no actor uses. Slots 0 and 1 are passed over
// when looking for the actors of a model.
std::vector<ModelEntry> pack_model_entries(const NpcPackHeader& header, ByteSpan pack) {
  std::vector<ModelEntry> out;
  const std::uint64_t models =
      std::min<std::uint64_t>(header.offsets.size(), npc_pack_model_count(header, pack).value_or(0));
  // The first home that names an area, used for models whose own actors name none.
  std::optional<std::uint16_t> any_home;
  if (header.actors.size() >= 3) {
    for (const ActorRecord& a : header.actors) {
      if (a.slot >= 2 && names_area(a.home())) {
        any_home = a.home();
        break;
      }
    }
  }
  for (std::uint32_t i = 0; i < models; ++i) {
    ModelEntry e;
    e.index = i;
    e.offset = header.offsets[i];
    if (auto block = npc_pack_first_table_entry(header, pack, i)) e.bytes = static_cast<std::uint32_t>(block->size());
    const ActorRecord* first = nullptr;
    for (const ActorRecord& a : header.actors) {
      // Testing for kNoIndex first keeps an actor without a model from matching a model index of
      // the same value.
      if (a.slot < 2 || a.model() == kNoIndex || a.model() != i) continue;
      e.actors.push_back(a.slot);
      if (!first) first = &a;
      // The set and the chunk each come from the first actor that has one, possibly two different
      // actors, while the lid depends on the first actor alone.
      if (!e.set && a.pose_set() != kNoIndex) e.set = a.pose_set();
      if (!e.chunk && names_area(a.home())) e.chunk = a.home();
    }
    if (e.set) e.pose = pose_set_first_pose(header, pack, *e.set);
    e.lid = first && first->is_chest();
    if (!e.chunk) e.chunk = any_home;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace tw::core::npc
