/*
 * Builds the graph of story pages from a set of packs: which scenes, talks, spots and trigger
 * steps exist, which flags they set, clear or depend on, and how they unlock one another. Builder
 * first collects pages, their conditions and exits pack by pack. finish() then joins the pages
 * through shared flags, gives each a layer from those links and assigns chapters. Links name pages
 * by index, and the conditions lie in a vector parallel to the pages, so no page may be reordered
 * or dropped once added.
 */
#include "tw-core/story/graph.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/flags/builtin.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/ops.hpp"
#include "tw-core/trigger/ladder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::story {

namespace {

namespace ops = script::opcodes;

constexpr std::array<std::uint8_t, 16> kRemovalMarker = {0x00, 0xA0, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00,
                                                         0x00, 0x00, 0x00, 0x00, 0x4C, 0x52, 0xFF, 0xFF};
constexpr std::int16_t kParked = 0x7000;
// Flags below this are scratch flags, matched among pages of the same place; from 64 on a flag is
// matched across all packs.
constexpr std::uint16_t kScratchEnd = 64;
constexpr std::uint8_t kBlockBegin = 0x0D, kBlockElse = 0x0E, kBlockEnd = 0x0F;
constexpr std::uint16_t kLastPack = 49;
constexpr std::uint16_t kDoorPackAlias = 17;  // a door's pack byte 17 means pack 0
constexpr std::uint16_t kLastFieldChunk = 323;

using Condition = std::pair<std::uint16_t, LinkKind>;

// Bits 8 to 11 of d: 0x0412 gives 4.
std::uint8_t type_bits(const npc::ActorRecord& a) { return static_cast<std::uint8_t>((a.d >> 8) & 0x0F); }
bool is_area_chunk(std::uint16_t c) { return c <= 523 || (c >= 1328 && c <= 2499); }

// The flag is the low 12 bits of the rung's condition, so 0x8123 gives 0x0123. A kind other than
// Absent or Arrival counts as Here, and the scan's order is kept.
std::vector<LadderRung> ladder_of(ByteSpan dsec, std::uint32_t at) {
  std::vector<LadderRung> out;
  for (const trigger::PlacementRung& r : trigger::scan_ladder_rungs(dsec, at)) {
    const LadderState s = r.kind == trigger::RungKind::Absent    ? LadderState::Away
                          : r.kind == trigger::RungKind::Arrival ? LadderState::Arrival
                                                                 : LadderState::Here;
    out.push_back({static_cast<std::uint16_t>(r.cond & 0x0FFF), s});
  }
  return out;
}

bool has_removal_marker(ByteSpan dsec, std::uint32_t at) {
  // The first test keeps the unsigned subtraction from wrapping when the offset lies past the end
  // of the section.
  if (at > dsec.size() || dsec.size() - at < kRemovalMarker.size()) return false;
  return std::ranges::equal(dsec.subspan(at, kRemovalMarker.size()), kRemovalMarker);
}

std::vector<std::uint16_t> sorted_flags(std::vector<std::uint16_t> v) {
  std::ranges::sort(v);
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

struct Candidate {
  std::uint32_t slot = 0;
  PageKind kind = PageKind::Talk;
  std::uint16_t chunk = 0;
  PageStart start;
  bool removed = false;
};

class Builder {
 public:
  Builder() : places_(flags::builtin_place_names()), flag_count_(engine::engine_profile()->flag_count) {}

  // A pack without a known name gets one from its number, such as "npc/12". The name is also what
  // door() and in_scope() compare, so packs sharing a name count as one place.
  std::string place(std::uint16_t pack) const {
    if (places_) {
      if (const auto it = places_->find(pack); it != places_->end()) return it->second;
    }
    return "npc/" + std::to_string(pack);
  }

  void add_pack(const StoryPackInput& in) {
    const auto header = npc::parse_npc_pack_header(in.bytes);
    if (!header) return;
    const ByteSpan dsec = npc::npc_pack_d_section(*header, in.bytes);
    std::vector<Candidate> candidates;
    std::set<std::uint32_t> listed;
    for (const SceneEntry& e : in.scenes) {
      if (e.slot >= header->actors.size()) continue;
      const npc::ActorRecord& a = header->actors[e.slot];
      // Listed slots are skipped by the actor loop below; otherwise an actor with a scene entry
      // could get a second page with the same id.
      listed.insert(e.slot);
      Candidate c{e.slot, PageKind::Scene, e.chunk, {}, e.removed};
      if (e.walk_in) {
        c.start.value = StartWalkIn{e.x, e.z, e.flag};
      } else {
        // Without a walk-in, the kind set above is replaced, and removed comes from the marker in
        // the D section and not from the scene entry.
        const std::uint8_t bits = type_bits(a);
        c.kind = (a.model() == 0xFF || (bits >= 1 && bits <= 5)) ? PageKind::Examine : PageKind::Talk;
        c.start.value = StartTalk{ladder_of(dsec, a.placement)};
        c.removed = has_removal_marker(dsec, a.placement);
      }
      candidates.push_back(std::move(c));
    }
    for (const npc::ActorRecord& a : header->actors) {
      // Slots 0 and 1 get a page just through a scene entry. A script offset of 0 means that the
      // actor has no script.
      if (a.slot < 2 || listed.contains(a.slot) || a.script == 0 || a.script >= dsec.size()) continue;
      if (type_bits(a) == 5 || !is_area_chunk(a.home())) continue;
      auto program = script::decode_program(dsec, a.script);
      if (!program) continue;
      const auto any = [&](auto pred) { return std::ranges::any_of(*program, pred); };
      const bool acts = any([](const script::Instruction& i) {
        return (i.op >= ops::set && i.op <= ops::battle) || i.op == 0x16 || i.op == ops::warp || i.op == ops::chest ||
               i.op == 0x33;
      });
      const bool talks = any([](const script::Instruction& i) { return i.op >= 0x01 && i.op <= 0x03; });
      const bool spot = type_bits(a) == 4;
      // An actor of type 4 becomes a Spot if its script acts or talks, with an empty ladder. Any
      // other becomes a Silent page if its script acts; one that merely talks gets no page here.
      if (acts && !spot) {
        candidates.push_back({a.slot, PageKind::Silent, a.home(), {StartTalk{ladder_of(dsec, a.placement)}},
                              has_removal_marker(dsec, a.placement)});
      } else if (spot && (acts || talks)) {
        candidates.push_back({a.slot, PageKind::Spot, a.home(), {StartTalk{}}, false});
      }
    }
    for (const Candidate& c : candidates) actor_page(in, *header, dsec, c);
    triggers(in, *header, dsec);
  }

  // link() has to run before layer(), which reads the links it makes. The graph is moved out at
  // the end, so a builder serves for one graph.
  StoryGraph finish() {
    link();
    layer();
    chapters();
    return std::move(graph_);
  }

 private:
  void actor_page(const StoryPackInput& in, const npc::NpcPackHeader& header, ByteSpan dsec, const Candidate& c) {
    const npc::ActorRecord& a = header.actors[c.slot];
    // Scene candidates arrive here without their script having been decoded, so this is where one
    // that does not decode loses its page.
    auto flow = page_flow(dsec, a.script);
    if (!flow) return;
    StoryPage p;
    p.id = std::to_string(in.pack) + "." + std::to_string(c.slot);
    p.pack = in.pack;
    p.slot = c.slot;
    p.kind = c.kind;
    p.chunk = c.chunk;
    p.place = place(in.pack);
    p.start = c.start;
    p.added = c.slot >= in.base_actors;
    p.removed = c.removed;
    p.script = a.script;
    for (const script::Instruction& i : flow->instrs) {
      // The block marks are not counted: an if block with one set in each lane is 6 instructions
      // but 3 statements.
      if (i.op != kBlockBegin && i.op != kBlockElse && i.op != kBlockEnd) ++p.stmts;
      if (i.operands.empty() || i.operands.front().kind != script::DecodedKind::Flag) continue;
      const auto flag = static_cast<std::uint16_t>(i.operands.front().value);
      // A chest's first operand is a flag that opening it sets, so it goes with the set flags.
      if (i.op == ops::set || i.op == ops::chest) p.sets.push_back(flag);
      if (i.op == ops::clear) p.clears.push_back(flag);
      if (i.op == ops::if_flag || i.op == ops::if_flag2) p.tests.push_back(flag);
    }
    p.sets = sorted_flags(std::move(p.sets));
    p.clears = sorted_flags(std::move(p.clears));
    p.tests = sorted_flags(std::move(p.tests));
    const FlowCounts counts = count_flow_nodes(flow->nodes);
    p.nodes = counts.nodes;
    p.stages = counts.stages;
    p.branches = counts.branches;
    // The counts and the first say have to be taken before the nodes are moved into the page
    // below.
    FirstSay first = first_say_of_flow(flow->nodes);
    p.speaker = std::move(first.speaker);
    p.line = std::move(first.line);
    p.flow = std::move(flow->nodes);

    std::vector<Condition> conditions;
    if (const auto* walk_in = std::get_if<StartWalkIn>(&p.start.value)) {
      conditions.emplace_back(walk_in->flag, LinkKind::Unlocks);
    } else if (const auto* talk = std::get_if<StartTalk>(&p.start.value)) {
      // An Away rung makes its flag a reason for the page to go, the other rungs a reason for it
      // to appear. Flags tested inside the script, added last, are linked as Changes.
      for (const LadderRung& r : talk->ladder) {
        conditions.emplace_back(r.flag, r.state == LadderState::Away ? LinkKind::Removes : LinkKind::Unlocks);
      }
    }
    for (const trigger::FlagReference& e : trigger::scan_pack_entries(dsec, a.placement, a.look_kind())) {
      conditions.emplace_back(e.flag, e.kind == 0 ? LinkKind::Cues : LinkKind::Removes);
    }
    for (const std::uint16_t f : p.tests) conditions.emplace_back(f, LinkKind::Changes);
    add_page(std::move(p), std::move(conditions));
  }

  void triggers(const StoryPackInput& in, const npc::NpcPackHeader& header, ByteSpan dsec) {
    const auto tables = trigger::parse_trigger_tables(dsec, header.actors.size());
    if (!tables) return;
    const std::string here = place(in.pack);
    for (const trigger::TriggerGroup& g : *tables) {
      // A chunk with its top bit set, such as 0xFFFF, is negative as a 16-bit number; such groups
      // are skipped.
      if (static_cast<std::int16_t>(g.chunk) < 0) continue;
      for (const trigger::TriggerList& list : g.lists) {
        for (const trigger::TriggerRecord& r : list.records) {
          if (r.kind == trigger::TriggerKind::Set || r.kind == trigger::TriggerKind::Clear) {
            step_page(in.pack, here, g.chunk, list.flag, r);
          } else if (r.kind == trigger::TriggerKind::Door) {
            door(in.pack, here, g.chunk, list.flag, r);
          }
        }
      }
    }
  }

  // A trigger that sets or clears a flag becomes a page of one statement, its flow made by hand as
  // a single Flag node. The ".t" in the id keeps it apart from actor pages, whose ids end in a
  // slot number. A rung of 0 means no condition.
  void step_page(std::uint16_t pack, const std::string& here, std::uint16_t chunk, std::uint16_t rung,
                 const trigger::TriggerRecord& r) {
    const bool set = r.kind == trigger::TriggerKind::Set;
    StoryPage p;
    p.id = std::to_string(pack) + ".t" + std::to_string(r.at);
    p.pack = pack;
    p.kind = PageKind::Step;
    p.chunk = chunk;
    p.place = here;
    p.start.value = StartStep{r.x, r.z, r.flag, set, rung};
    p.removed = r.x == kParked && r.z == kParked;
    p.stmts = 1;
    p.nodes = 1;
    p.flow.push_back({r.at, flow::Flag{r.flag, set}});
    (set ? p.sets : p.clears).push_back(r.flag);
    std::vector<Condition> conditions;
    if (rung != 0) conditions.emplace_back(rung, LinkKind::Unlocks);
    add_page(std::move(p), std::move(conditions));
  }

  void door(std::uint16_t pack, const std::string& here, std::uint16_t chunk, std::uint16_t rung,
            const trigger::TriggerRecord& r) {
    StoryExit e{pack, here, chunk, r.to, std::nullopt, std::nullopt, rung};
    // Pack 17 becomes 0 before the range test. Doors to packs 0 to 49 are kept unless they lead to
    // the same place. With a higher pack number the door is kept just when its target chunk is at
    // most 323, and then without a target pack or place.
    const std::uint16_t to_pack = r.pack == kDoorPackAlias ? 0 : r.pack;
    if (to_pack <= kLastPack) {
      e.to_pack = to_pack;
      e.to_place = place(to_pack);
      if (e.to_place == here) return;
    } else if (r.to > kLastFieldChunk) {
      return;
    }
    exits_.insert(std::move(e));
  }

  // The one way to add a page, so that conditions_[i] belongs to pages[i].
  void add_page(StoryPage page, std::vector<Condition> conditions) {
    graph_.pages.push_back(std::move(page));
    conditions_.push_back(std::move(conditions));
  }

  // Flag 0, flags 240 to 255 and those at or above the profile's flag count make no links.
  bool counts(std::uint16_t flag) const { return flag != 0 && (flag < 240 || flag > 255) && flag < flag_count_; }

  // The pages of `index` under `flag` in scope of page `p`: every page for a
  // story flag, those of the same place for a scratch flag.
  std::vector<std::uint32_t> in_scope(const std::map<std::uint16_t, std::vector<std::uint32_t>>& index,
                                      std::uint16_t flag, std::uint32_t p) const {
    const auto it = index.find(flag);
    if (it == index.end()) return {};
    if (flag >= kScratchEnd) return it->second;
    std::vector<std::uint32_t> out;
    for (const std::uint32_t q : it->second) {
      if (graph_.pages[q].place == graph_.pages[p].place) out.push_back(q);
    }
    return out;
  }

  // Indexes the pages by the flags they set and clear, then looks up each page's conditions there.
  // The sets drop duplicates, as when a ladder names a flag twice, and leave the results sorted.
  void link() {
    std::map<std::uint16_t, std::vector<std::uint32_t>> setters, clearers;
    for (std::uint32_t i = 0; i < graph_.pages.size(); ++i) {
      for (const std::uint16_t f : graph_.pages[i].sets) {
        if (counts(f)) setters[f].push_back(i);
      }
      for (const std::uint16_t f : graph_.pages[i].clears) {
        if (counts(f)) clearers[f].push_back(i);
      }
    }
    std::set<StoryLink> links;
    std::set<std::uint16_t> unset;
    for (std::uint32_t p = 0; p < graph_.pages.size(); ++p) {
      for (const auto& [flag, kind] : conditions_[p]) {
        if (!counts(flag)) continue;
        const std::vector<std::uint32_t> by = in_scope(setters, flag, p);
        // Tested before the page itself is left out: a flag set just by the page that depends on
        // it gets no link, yet does not count as unset. A scratch flag set in another place does.
        if (by.empty()) unset.insert(flag);
        for (const std::uint32_t s : by) {
          if (s != p) links.insert({s, p, kind, flag});
        }
        // A page that clears a flag is linked just to pages which that flag unlocks.
        if (kind != LinkKind::Unlocks) continue;
        for (const std::uint32_t c : in_scope(clearers, flag, p)) {
          if (c != p) links.insert({c, p, LinkKind::Clears, flag});
        }
      }
    }
    graph_.links.assign(links.begin(), links.end());
    graph_.unset.assign(unset.begin(), unset.end());
    graph_.exits.assign(exits_.begin(), exits_.end());
  }

  // Depth in the chain of unlocking pages, by an iterative search that
  // drops the edges closing a cycle.
  void layer() {
    const std::size_t n = graph_.pages.size();
    struct Edge {
      std::uint32_t to;
      bool enabled;
    };
    std::vector<std::vector<Edge>> edges(n);
    for (const StoryLink& l : graph_.links) {
      // Removes, Changes and Clears links do not order the pages, so they have no part in the
      // layers.
      if (l.kind == LinkKind::Unlocks || l.kind == LinkKind::Cues) edges[l.from].push_back({l.to, true});
    }
    enum class Colour : std::uint8_t { White, Grey, Black };
    std::vector<Colour> colour(n, Colour::White);
    std::vector<std::uint32_t> post;
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;
    for (std::uint32_t root = 0; root < n; ++root) {
      if (colour[root] != Colour::White) continue;
      stack.push_back({root, 0});
      colour[root] = Colour::Grey;
      while (!stack.empty()) {
        // References into the stack, which push_back below may move; the loop therefore goes round
        // and fetches them again after a push.
        auto& [u, next] = stack.back();
        if (next < edges[u].size()) {
          Edge& e = edges[u][next++];
          if (!e.enabled) continue;
          if (colour[e.to] == Colour::White) {
            colour[e.to] = Colour::Grey;
            stack.push_back({e.to, 0});
          } else if (colour[e.to] == Colour::Grey) {
            // A grey page is still on the stack, so this edge closes a cycle. With 0 -> 1 -> 0 the
            // search starts at 0, drops 1 -> 0 and puts page 1 one layer after page 0.
            e.enabled = false;
          }
          continue;
        }
        colour[u] = Colour::Black;
        post.push_back(u);
        stack.pop_back();
      }
    }
    // Reverse finishing order puts a page before those its kept edges lead to, so its layer is
    // final when passed on. For A -> B, B -> C and A -> C the order is A, B, C, and C ends two
    // layers after A, the longest path.
    for (auto it = post.rbegin(); it != post.rend(); ++it) {
      for (const Edge& e : edges[*it]) {
        if (e.enabled) graph_.pages[e.to].layer = std::max(graph_.pages[e.to].layer, graph_.pages[*it].layer + 1);
      }
    }
  }

  std::optional<std::uint8_t> chapter_of(std::uint16_t flag, std::uint16_t pack) const {
    if (!meanings_) return std::nullopt;
    // A scratch flag may mean something else in each pack, so the pack's own entry is tried first.
    // If there is one it decides, even without a chapter; otherwise the general entry is used.
    if (flag <= 0x3F) {
      if (const auto it = meanings_->find(flags::FlagKey{flag, pack}); it != meanings_->end()) {
        return it->second.chapter;
      }
    }
    const auto it = meanings_->find(flags::FlagKey{flag, std::nullopt});
    return it == meanings_->end() ? std::nullopt : it->second.chapter;
  }

  // The flags a page sets decide first, the lowest chapter winning: 3 and 5 give 3. If they give
  // none, the highest chapter among its unlocking flags is taken: 2 and 4 give 4.
  void chapters() {
    meanings_ = flags::builtin_flag_meanings();
    for (std::size_t i = 0; i < graph_.pages.size(); ++i) {
      StoryPage& p = graph_.pages[i];
      for (const std::uint16_t f : p.sets) {
        if (const auto c = chapter_of(f, p.pack)) p.chapter = p.chapter ? std::min(*p.chapter, *c) : *c;
      }
      if (p.chapter) continue;
      for (const auto& [f, kind] : conditions_[i]) {
        if (kind != LinkKind::Unlocks) continue;
        if (const auto c = chapter_of(f, p.pack)) p.chapter = p.chapter ? std::max(*p.chapter, *c) : *c;
      }
    }
  }

  std::shared_ptr<const flags::PlaceNames> places_;
  std::shared_ptr<const flags::FlagMeanings> meanings_;
  std::uint32_t flag_count_;
  StoryGraph graph_;
  std::vector<std::vector<Condition>> conditions_;
  std::set<StoryExit> exits_;
};

}  // namespace

std::string story_place_name(std::uint16_t pack) { return Builder().place(pack); }

// The order of the packs fixes the page indices, and with them which link of a cycle layer()
// drops.
StoryGraph build_story_graph(const std::vector<StoryPackInput>& packs) {
  Builder builder;
  for (const StoryPackInput& in : packs) builder.add_pack(in);
  return builder.finish();
}

}  // namespace tw::core::story

namespace tw::core::json {

bool Codec<story::LadderRung>::read(Reader& r, story::LadderRung& out) {
  Value v;
  if (!r.parse_value(v)) return false;
  const Array* a = v.as_array();
  // flag is none unless the value is an array of exactly two, so (*a)[1] below exists whenever it
  // is reached. out is written after both parts pass, so a failed read leaves it unchanged.
  const auto flag = a != nullptr && a->size() == 2 ? (*a)[0].as_u64() : std::nullopt;
  if (!flag || *flag > 0xFFFF) return r.fail_custom_here("a ladder rung is [flag, state]");
  auto state = from_value<story::LadderState>((*a)[1]);
  if (!state) return r.fail_custom_here("a ladder rung is [flag, state]");
  out.flag = static_cast<std::uint16_t>(*flag);
  out.state = *state;
  return true;
}

void Codec<story::LadderRung>::write(Writer& w, const story::LadderRung& v) {
  w.begin_array();
  w.unsigned_int(v.flag);
  w.raw(to_text(v.state));
  w.end_array();
}

Value Codec<story::LadderRung>::to_value(const story::LadderRung& v) {
  return Value(Array{Value(v.flag), json::to_value(v.state)});
}

}  // namespace tw::core::json
