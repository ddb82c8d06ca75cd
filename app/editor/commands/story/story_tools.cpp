/*
 * Answers four MCP tools about the story: a listing by place, one page in full, the uses of a
 * value, and a search of flag meanings. The first three start from build_story_context, which
 * pairs a story graph, kept between calls while its keys still match, with item and flag names;
 * the JSON builders then work from that context alone. find_flags goes round it and reads the
 * built-in meanings, plus the events snapshot when a flag is given. Errors travel back as
 * CommandError, and register_story_tools ties the bodies to the tool names.
 */
#include "editor/commands/story/story_tools.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/scripts/events.hpp"
#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/story/story.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/story/uses.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::editor::commands {

namespace {

namespace json = core::json;
namespace story = core::story;
namespace flags = core::flags;
using core::CommandError;
using core::CommandResult;

// The one error code for arguments that were read without trouble but that the tools here can't
// use, such as an unknown kind or an id out of range.
CommandError story_bad_arguments(std::string message) { return CommandError{"BAD_ARGUMENTS", std::move(message)}; }

// --- Text forms.

constexpr std::string_view kStoryBlanks = " \t\n\r\f\v";

std::string story_flag_text(std::uint16_t flag) { return "0x" + flags::flag_hex(flag); }

// "0x01A4": upper-case, at least four digits.
std::string story_address(std::uint32_t at) { return fmt::format("0x{:04X}", at); }

// Takes the word from the kind's JSON form, so replies and serialized data use the same one. The
// dereference relies on to_value giving a string for each kind.
std::string page_kind_word(story::PageKind kind) { return *json::to_value(kind).as_string(); }
std::string link_kind_word(story::LinkKind kind) { return *json::to_value(kind).as_string(); }

// The kinds that get_story's links filter accepts, matched through link_kind_word. A kind missing
// from this list would be refused as unknown.
constexpr std::array<story::LinkKind, 5> kLinkKinds = {story::LinkKind::Unlocks, story::LinkKind::Removes,
                                                       story::LinkKind::Changes, story::LinkKind::Cues,
                                                       story::LinkKind::Clears};

// Looked up with the body variant's index(), so the order must be that of the variant's
// alternatives. The assert below notices a wrong count but not two words in swapped places.
constexpr std::array<std::string_view, 17> kNodeWords = {"say",  "stage",   "flag",   "branch",    "walk", "warp",
                                                         "inn",  "battle",  "give",   "chest",     "rubies",
                                                         "shop", "objective", "jump", "label", "op",   "end"};
static_assert(std::variant_size_v<story::flow::Body> == kNodeWords.size());

// Searching goes on after the inserted text, so a replacement that contains the pattern isn't
// replaced again. from must not be empty: an empty pattern matches at each position and the loop
// would not end.
std::string story_replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text's runs of non-blank characters.
std::vector<std::string_view> story_words(std::string_view text) {
  // The views point into text, so they are valid only as long as its buffer is. Empty or blank
  // text gives an empty list, and a word in the list has at least one character.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(kStoryBlanks, at);
    if (start == std::string_view::npos) break;
    auto end = text.find_first_of(kStoryBlanks, start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// Turns each run of blanks into one space and drops those at both ends, so a line break between
// two words becomes a single space.
std::string story_words_joined(std::string_view text) {
  std::string out;
  for (const std::string_view w : story_words(text)) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Takes a wide signed id so that callers can pass condition and branch values as they are. The
// range test has to come before the cast: 65536 would otherwise wrap to 0 and find another item's
// name.
std::optional<std::string> find_item_name(const StoryContext& ctx, std::int64_t id) {
  if (id < 0 || id > 0xFFFF) return std::nullopt;
  const auto it = ctx.item_names.find(static_cast<std::uint16_t>(id));
  if (it == ctx.item_names.end()) return std::nullopt;
  return it->second;
}

// Missing text becomes JSON null, so the key is still there for the reader.
json::Value story_optional_text(std::optional<std::string> text) {
  return text ? json::Value(std::move(*text)) : json::Value(nullptr);
}

// The title a node gives its page, if any.
std::optional<std::string> story_node_title(const StoryContext& ctx, const story::FlowNode& node, std::uint16_t pack) {
  using namespace story::flow;
  const Body& b = node.body;
  if (const auto* f = std::get_if<Flag>(&b)) {
    // Only setting a flag titles a page. For a clear, as for the node kinds not handled here, the
    // result is empty and the caller goes on to later nodes.
    if (!f->set) return std::nullopt;
    return "Sets " + flag_name(ctx, f->flag, pack).value_or(story_flag_text(f->flag));
  }
  if (const auto* w = std::get_if<Warp>(&b)) return fmt::format("Warp to chunk {}", w->chunk);
  if (std::holds_alternative<Inn>(b)) return "Rest and save";
  if (const auto* battle = std::get_if<Battle>(&b)) return fmt::format("Battle 0x{:X}", battle->value);
  if (const auto* g = std::get_if<Give>(&b)) return "Gives " + item_name(ctx, g->value);
  if (const auto* c = std::get_if<Chest>(&b)) return "Chest: " + item_name(ctx, c->item);
  if (const auto* s = std::get_if<Shop>(&b)) return fmt::format("Shop {}", s->value);
  return std::nullopt;
}

}  // namespace

// --- The context.

CommandResult<StoryContext> build_story_context(dispatch::App& app) {
  // Both of these states have to be registered before a story tool runs. GameDataCache further
  // down is optional, and its absence only costs the item names.
  state::AppState& files = *app.states.find<state::AppState>();
  StoryCache& cache = *app.states.find<StoryCache>();
  StoryContext ctx;
  ctx.profile = core::engine::engine_profile();
  {
    // The stamp is read before the packs are, so a graph is never kept under
    // a stamp newer than what it was built from.
    const std::uint64_t stamp = files.change_stamp();
    const state::DiscHandle disc = files.current_disc();
    const state::BaseHandle base = files.current_base();
    {
      // The lock covers the lookup and is released before any build, so a slow build doesn't hold
      // up other callers. Two callers that miss at the same time may therefore both build, and the
      // later one's entry stays.
      auto slot = cache.slot.lock();
      const auto& e = slot->entry;
      // A hit needs the same disc, base, stamp and flag count. disc is tested for null first
      // because an expired handle in the entry also locks to null, and the two would compare equal
      // with no disc open.
      if (disc && e && e->disc.lock() == disc && e->base == base && e->stamp == stamp &&
          e->flag_count == ctx.profile->flag_count) {
        ctx.graph = e->graph;
      }
    }
    if (!ctx.graph) {
      // The build runs on the runtime's blocking pool. If it fails, as with NO_DISC, the call ends
      // on the next line and the slot keeps what it had.
      auto graph = story_graph_body(files, [&](const StoryJob& job) { return app.runtime.run_blocking(job); });
      if (!graph) return std::unexpected(std::move(graph.error()));
      ctx.graph = std::make_shared<const story::StoryGraph>(std::move(*graph));
      // The slot holds one graph, so this replaces the last one. The keys stored are those read
      // before the build: if the stamp has moved on meanwhile, the next call finds a mismatch and
      // builds again.
      auto slot = cache.slot.lock();
      slot->entry = StoryCache::Entry{disc, base, stamp, ctx.profile->flag_count, ctx.graph};
      // Counts finished builds; a hit or a failed build leaves it as it was.
      ++slot->built;
    }
  }
  // Filled under the project lock, which is let go before the names are worked out. With no
  // project open, the default-constructed catalogue stands.
  flags::Catalogue catalogue;
  {
    auto project = files.project().lock();
    if (*project) catalogue = flags::read_project_catalogue(**project);
  }
  ctx.catalogue_base = catalogue.base;
  // Item names are a help, not a condition: when the tables can't be had, the error is dropped and
  // the map stays empty, so texts fall back to numbers.
  if (auto* data = app.states.find<GameDataCache>()) {
    if (auto tables = project_game_data(files, *data)) {
      for (const auto& row : (*tables)->items.items) ctx.item_names.insert_or_assign(row.id, row.name);
      for (const auto& row : (*tables)->toys.roster) {
        // Toys share the map with items from id 1000 up, so roster row 3 is stored as 1003. They
        // go in after the items, so on an equal id the toy's name would win. item_name takes the
        // same 1000 off again.
        ctx.item_names.insert_or_assign(static_cast<std::uint16_t>(1000 + row.row), row.name);
      }
    }
  }
  // Keys in byte order, so of keys naming one flag the last text wins.
  for (const auto& [key, entry] : catalogue.flags) {
    // A key that doesn't parse is passed over without an error.
    if (auto parsed = flags::parse_flag_key(key)) ctx.names.insert_or_assign(*parsed, entry.name);
  }
  ctx.meanings = flags::builtin_flag_meanings();
  // flag_name uses the pointer without a test, so a missing table is replaced by an empty one
  // here.
  if (!ctx.meanings) ctx.meanings = std::make_shared<const flags::FlagMeanings>();
  return ctx;
}

// Returns the first name found. For pack 6 the order is the project's name for pack 6, the
// built-in meaning for pack 6, the project's general name, then the general meaning. A meaning
// tied to the pack therefore beats a general name from the project, and without a pack only the
// last two are tried.
std::optional<std::string> flag_name(const StoryContext& ctx, std::uint16_t flag, std::optional<std::uint16_t> pack) {
  // Built-in meanings apply if the catalogue is based on Retail, or if the profile reserves the
  // range the flag lies in. For other flags meant gives nothing, and only the project's own names
  // are left.
  const bool builtin = ctx.catalogue_base == flags::CatalogueBase::Retail ||
                       (ctx.profile && core::engine::find_reserved_range(ctx.profile->flags, flag) != nullptr);
  const auto named = [&](std::optional<std::uint16_t> p) -> std::optional<std::string> {
    if (const auto it = ctx.names.find(flags::FlagKey{flag, p}); it != ctx.names.end()) return it->second;
    return std::nullopt;
  };
  const auto meant = [&](std::optional<std::uint16_t> p) -> std::optional<std::string> {
    if (!builtin) return std::nullopt;
    if (const auto it = ctx.meanings->find(flags::FlagKey{flag, p}); it != ctx.meanings->end()) return it->second.name;
    return std::nullopt;
  };
  if (pack) {
    if (auto n = named(pack)) return n;
    if (auto n = meant(pack)) return n;
  }
  if (auto n = named(std::nullopt)) return n;
  return meant(std::nullopt);
}

// Gives a text for each id, named or not: an unnamed 12 reads item 12, and an unnamed 1003 reads
// toy 3.
std::string item_name(const StoryContext& ctx, std::uint16_t id) {
  if (auto name = find_item_name(ctx, id)) return *name;
  return id < 1000 ? fmt::format("item {}", id) : fmt::format("toy {}", id - 1000);
}

// Makes the page's title from the first source that has one: its line, the flag of a step start,
// the first node in the flow with a title of its own, and last the page's kind with its actor.
std::string story_node_summary(const StoryContext& ctx, const story::StoryPage& page) {
  if (page.line) {
    // Keeps what stands before the first page break. Without a break find gives npos, and substr
    // then takes the whole line.
    std::string line = page.line->substr(0, page.line->find("\u00B6"));
    if (page.speaker) line = *page.speaker + ": " + line;
    // The speaker is already in front, so placeholders in the name are replaced too. The row mark
    // becomes a space before blanks are collapsed, so Hi|$A ends up as Hi Knight.
    line = story_replace_all(std::move(line), "$A", "Knight");
    line = story_replace_all(std::move(line), "$B", "Baby");
    line = story_replace_all(std::move(line), "|", " ");
    return story_words_joined(line);
  }
  if (const auto* step = std::get_if<story::StartStep>(&page.start.value)) {
    return std::string("Step: ") + (step->set ? "set " : "clear ") +
           flag_name(ctx, step->flag, page.pack).value_or(story_flag_text(step->flag));
  }
  // Depth first in flow order, a branch's then lane before its else lane.
  std::vector<const story::FlowNode*> stack;
  // Pushed in reverse so that the first node is popped first. The pointers lead into page.flow,
  // which must not change during the walk.
  for (auto it = page.flow.rbegin(); it != page.flow.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const story::FlowNode* node = stack.back();
    stack.pop_back();
    if (auto title = story_node_title(ctx, *node, page.pack)) return *title;
    if (const auto* b = std::get_if<story::flow::Branch>(&node->body)) {
      // The else lane is pushed first so that the then lane lies on top. For a branch with then
      // {a} and else {b}, followed by c, the visits are a, b, c, since c was already below both.
      for (auto it = b->else_nodes.rbegin(); it != b->else_nodes.rend(); ++it) stack.push_back(&*it);
      for (auto it = b->then_nodes.rbegin(); it != b->then_nodes.rend(); ++it) stack.push_back(&*it);
    }
  }
  std::string kind = page_kind_word(page.kind);
  // Raises the first letter by arithmetic, which relies on the word being non-empty and starting
  // with a lower-case ASCII letter: s becomes S.
  kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
  // A page without a slot shows a dash in place of the number.
  return kind + " \u00B7 actor " + (page.slot ? std::to_string(*page.slot) : std::string("\u2014"));
}

// The name is looked up for the given pack first. flagName is null when flag_name finds nothing,
// while flag always holds the number as text.
json::Value flag_json(const StoryContext& ctx, std::uint16_t flag, std::optional<std::uint16_t> pack) {
  json::Object o;
  o.insert_or_assign("flag", json::Value(story_flag_text(flag)));
  o.insert_or_assign("flagName", story_optional_text(flag_name(ctx, flag, pack)));
  return json::Value(std::move(o));
}

// The short form of a page, used for both lists of get_story's place reply and as the base that
// get_page adds its own keys to.
json::Value story_page_json(const StoryContext& ctx, const story::StoryPage& page) {
  json::Object o;
  o.insert_or_assign("id", json::Value(page.id));
  o.insert_or_assign("kind", json::Value(page_kind_word(page.kind)));
  o.insert_or_assign("place", json::Value(page.place));
  o.insert_or_assign("title", json::Value(story_node_summary(ctx, page)));
  o.insert_or_assign("chunk", json::Value(page.chunk));
  o.insert_or_assign("layer", json::Value(page.layer));
  o.insert_or_assign("chapter", page.chapter ? json::Value(*page.chapter) : json::Value(nullptr));
  o.insert_or_assign("nodes", json::Value(page.nodes));
  o.insert_or_assign("branches", json::Value(page.branches));
  // Written only when true, so a reader has to take a missing key as false.
  if (page.added) o.insert_or_assign("added", json::Value(true));
  return json::Value(std::move(o));
}

// from and to are indexes into the graph's pages, so the link must come from ctx.graph itself;
// at() throws on an index out of range. The flag is named by the pack of the from page, which
// matters when a flag has different names in different packs.
json::Value story_link_json(const StoryContext& ctx, const story::StoryLink& link) {
  const auto& pages = ctx.graph->pages;
  json::Object o;
  o.insert_or_assign("from", json::Value(pages.at(link.from).id));
  o.insert_or_assign("to", json::Value(pages.at(link.to).id));
  o.insert_or_assign("kind", json::Value(link_kind_word(link.kind)));
  o.insert_or_assign("flag", json::Value(story_flag_text(link.flag)));
  o.insert_or_assign("flagName", story_optional_text(flag_name(ctx, link.flag, pages.at(link.from).pack)));
  return json::Value(std::move(o));
}

namespace {

// --- get_story.

constexpr std::string_view kOverviewNote =
    "Give place for its pages and links (pages counts leave out examine spots). unset = flags some page reads and no "
    "page sets (engine code or nothing sets them).";
constexpr std::string_view kPlaceNote =
    "Pages in story order (layer). A link: page from sets (clears, for clears) flag, page to reads it: unlocks (it "
    "starts or its actor appears), removes (its actor leaves), changes (it branches on it), cues (its actor's walk "
    "waits for it), clears (the cue is spent). linked = pages elsewhere, or examine spots, at the far end of a link. "
    "get_page shows a page's nodes.";

// A place with its pages as indexes into graph.pages, in ascending order. The indexes hold only
// for the graph they were taken from.
struct PlaceGroup {
  std::string name;
  std::vector<std::uint32_t> pages;
};

// Groups stand in the order in which their places first turn up in the graph; the map serves only
// to find a group again. Pages at places A, B, A give A with {0, 2} and B with {1}.
std::vector<PlaceGroup> place_groups(const story::StoryGraph& graph) {
  std::vector<PlaceGroup> groups;
  std::map<std::string, std::size_t, std::less<>> at;
  for (std::uint32_t i = 0; i < graph.pages.size(); ++i) {
    const std::string& place = graph.pages[i].place;
    // The index offered is the one the next push_back will fill, and try_emplace leaves an entry
    // that is already there alone. A fresh entry must therefore be followed by exactly one push to
    // groups.
    auto [it, fresh] = at.try_emplace(place, groups.size());
    if (fresh) groups.push_back({place, {}});
    groups[it->second].pages.push_back(i);
  }
  return groups;
}

json::Value story_overview_json(const StoryContext& ctx, const std::vector<PlaceGroup>& groups) {
  const story::StoryGraph& graph = *ctx.graph;
  json::Array places;
  for (const PlaceGroup& g : groups) {
    json::Array packs;
    std::optional<std::uint16_t> last;
    std::uint64_t pages = 0, scenes = 0, spots = 0;
    for (const std::uint32_t i : g.pages) {
      const story::StoryPage& p = graph.pages[i];
      // Compares with the page before only, which relies on a pack's pages standing together in
      // the group: packs 6, 6, 7 give [6, 7]. last starts out empty, so the first page adds its
      // pack.
      if (p.pack != last) packs.push_back(json::Value(p.pack));
      last = p.pack;
      // A spot counts only as a spot, while a scene counts as a page and as a scene. One page each
      // of Scene, Silent and Spot gives pages 2, scenes 1 and spots 1.
      if (p.kind == story::PageKind::Spot) ++spots;
      else ++pages;
      if (p.kind == story::PageKind::Scene) ++scenes;
    }
    json::Object o;
    o.insert_or_assign("packs", json::Value(std::move(packs)));
    o.insert_or_assign("pages", json::Value(pages));
    o.insert_or_assign("place", json::Value(g.name));
    o.insert_or_assign("scenes", json::Value(scenes));
    o.insert_or_assign("spots", json::Value(spots));
    places.push_back(json::Value(std::move(o)));
  }
  json::Array unset;
  // The list spans all packs, so no pack is given and only general names can appear.
  for (const std::uint16_t flag : graph.unset) unset.push_back(flag_json(ctx, flag, std::nullopt));
  json::Object out;
  out.insert_or_assign("links", json::Value(graph.links.size()));
  out.insert_or_assign("note", json::Value(kOverviewNote));
  // This total takes in the whole graph with its spots, so it can be higher than the sum of the
  // places' pages counts.
  out.insert_or_assign("pages", json::Value(graph.pages.size()));
  out.insert_or_assign("places", json::Value(std::move(places)));
  out.insert_or_assign("unset", json::Value(std::move(unset)));
  return json::Value(std::move(out));
}

// Lists the place's pages, the links that touch one of them, and under linked the pages at far
// ends that aren't shown. Both ends of a listed link can thus be found in either pages or linked.
json::Value story_place_json(const StoryContext& ctx, const PlaceGroup& group, bool spots,
                             const std::optional<std::vector<story::LinkKind>>& kinds) {
  const story::StoryGraph& graph = *ctx.graph;
  std::vector<std::uint32_t> shown;
  for (const std::uint32_t i : group.pages) {
    if (spots || graph.pages[i].kind != story::PageKind::Spot) shown.push_back(i);
  }
  // The sort is stable, so pages of one layer keep their graph order and the same graph gives the
  // same list.
  std::ranges::stable_sort(shown, {}, [&](std::uint32_t i) { return graph.pages[i].layer; });
  // One mark for each page of the graph, not just of the place, because links are tested by graph
  // index and may lead anywhere.
  std::vector<bool> is_shown(graph.pages.size(), false);
  for (const std::uint32_t i : shown) is_shown[i] = true;
  json::Array links;
  std::vector<std::uint32_t> far;
  for (const story::StoryLink& link : graph.links) {
    // With kinds unset no link is dropped here.
    if (kinds && std::ranges::find(*kinds, link.kind) == kinds->end()) continue;
    if (!is_shown[link.from] && !is_shown[link.to]) continue;
    links.push_back(story_link_json(ctx, link));
    // While spots are hidden, the place's own spots count as not shown, so they end up in linked
    // as well.
    if (!is_shown[link.from]) far.push_back(link.from);
    if (!is_shown[link.to]) far.push_back(link.to);
  }
  // unique drops only equal neighbours, so the sort has to come first. It also puts the linked
  // pages in graph order; a page reached by three links appears once.
  std::ranges::sort(far);
  far.erase(std::unique(far.begin(), far.end()), far.end());
  json::Array pages, linked;
  for (const std::uint32_t i : shown) pages.push_back(story_page_json(ctx, graph.pages[i]));
  for (const std::uint32_t i : far) linked.push_back(story_page_json(ctx, graph.pages[i]));
  json::Object out;
  out.insert_or_assign("linked", json::Value(std::move(linked)));
  out.insert_or_assign("links", json::Value(std::move(links)));
  out.insert_or_assign("note", json::Value(kPlaceNote));
  out.insert_or_assign("pages", json::Value(std::move(pages)));
  out.insert_or_assign("place", json::Value(group.name));
  return json::Value(std::move(out));
}

// --- get_page.

constexpr std::string_view kPageNote =
    "at is the node's D-relative address (get_script, show_in_app story at). Lines: | is a new row, \u00B6 a page "
    "break, $A/$B the Knight's and the Baby's names; offset is the line's D-offset in the project's pack. in: pages "
    "that set a flag this page reads; out: pages that read a flag this page sets.";

// Returns a copy of the object, so callers can add keys of their own to it.
json::Object flag_object(const StoryContext& ctx, std::uint16_t flag, std::uint16_t pack) {
  return *flag_json(ctx, flag, pack).as_object();
}

// An unknown id gives null here, where item_name would make up a text such as item 12.
json::Value item_name_json(const StoryContext& ctx, std::int64_t id) { return story_optional_text(find_item_name(ctx, id)); }

// Splits a condition word by its range: 0 holds always, 1 to 999 is a flag, and from 1000 up it
// means holding the item word - 1000. So 420 is flag 420, 1012 is item 12, and 2003 gives id 1003,
// which is looked up among the toys.
json::Object story_condition_json(const StoryContext& ctx, std::uint16_t word, std::uint16_t pack) {
  if (word == 0) {
    json::Object o;
    o.insert_or_assign("always", json::Value(true));
    return o;
  }
  if (word < 1000) return flag_object(ctx, word, pack);
  json::Object o;
  o.insert_or_assign("holding", json::Value(word - 1000));
  o.insert_or_assign("itemName", item_name_json(ctx, word - 1000));
  return o;
}

// Describes how the page is set off, with keys that depend on type. Each of the three forms has
// type and how; the condition stands under while for walkIn and step, and in the ladder's rungs
// for talk.
json::Value story_start_json(const StoryContext& ctx, const story::StoryPage& page) {
  json::Object o;
  if (const auto* walk = std::get_if<story::StartWalkIn>(&page.start.value)) {
    o.insert_or_assign("type", json::Value("walkIn"));
    o.insert_or_assign("how", json::Value("The Knight walks within 0x20 of (x, z) while the flag is set."));
    o.insert_or_assign("x", json::Value(walk->x));
    o.insert_or_assign("z", json::Value(walk->z));
    o.insert_or_assign("while", json::Value(story_condition_json(ctx, walk->flag, page.pack)));
  } else if (const auto* step = std::get_if<story::StartStep>(&page.start.value)) {
    // This assignment replaces the whole object, so it has to come before the other keys are put
    // in.
    o = flag_object(ctx, step->flag, page.pack);
    o.insert_or_assign("type", json::Value("step"));
    o.insert_or_assign("how", json::Value(fmt::format(
                                  "Walking onto (x, z) {}, the flag, while the rung's condition holds.",
                                  step->set ? "sets" : "clears")));
    o.insert_or_assign("x", json::Value(step->x));
    o.insert_or_assign("z", json::Value(step->z));
    o.insert_or_assign("set", json::Value(step->set));
    // The rung's word is split like any other condition, so a rung of 0 reads as always.
    o.insert_or_assign("while", json::Value(story_condition_json(ctx, step->rung, page.pack)));
  } else {
    // Only StartTalk is left at this point. A further alternative in the variant needs a branch of
    // its own above, since std::get throws when another type is held.
    const auto& talk = std::get<story::StartTalk>(page.start.value);
    // The wording for page kinds that none of the tests below names. At most one of them applies,
    // so their order doesn't matter.
    std::string_view how = "The player talks to the actor.";
    if (page.kind == story::PageKind::Examine) how = "The player examines the object.";
    if (page.kind == story::PageKind::Silent) how = "The actor's program runs without a line.";
    if (page.kind == story::PageKind::Spot) how = "The player examines the spot (a type-4 record).";
    json::Array ladder;
    for (const story::LadderRung& rung : talk.ladder) {
      // The rungs keep their order, and presence joins the keys of the rung's own condition.
      json::Object r = story_condition_json(ctx, rung.flag, page.pack);
      r.insert_or_assign("presence", json::to_value(rung.state));
      ladder.push_back(json::Value(std::move(r)));
    }
    o.insert_or_assign("type", json::Value("talk"));
    o.insert_or_assign("how", json::Value(how));
    o.insert_or_assign("actor", page.slot ? json::Value(*page.slot) : json::Value(nullptr));
    o.insert_or_assign("ladder", json::Value(std::move(ladder)));
  }
  return json::Value(std::move(o));
}

// Branch lanes nest as deep as the flow does; the flow builder bounds that.
json::Value story_node_json(const StoryContext& ctx, const story::FlowNode& node, std::uint16_t pack) {
  using namespace story::flow;
  // Each node gets at and t, and the visitor adds the keys of the body it holds. Branch calls this
  // function again for its lanes, so the JSON has the same nesting as the flow.
  json::Object o;
  o.insert_or_assign("at", json::Value(story_address(node.at)));
  o.insert_or_assign("t", json::Value(kNodeWords[node.body.index()]));
  const auto numbers = [](const std::vector<std::uint16_t>& list) {
    json::Array a;
    for (const std::uint16_t n : list) a.push_back(json::Value(n));
    return json::Value(std::move(a));
  };
  // Copies the flag's keys into o one by one; assigning the object would lose at and t, which are
  // already in it.
  const auto put_flag = [&](std::uint16_t flag) {
    for (const auto& [k, v] : flag_object(ctx, flag, pack)) o.insert_or_assign(k, v);
  };
  // The tests name sixteen of the variant's seventeen alternatives. A body that matches none adds
  // nothing and keeps just at and t, so a new body type compiles here without a branch but shows
  // no details.
  std::visit(
      [&](const auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, Say>) {
          json::Array lines;
          // lines and texts run side by side, the text at i belonging to the offset at i. The
          // shorter list sets the count, so what is left over in the longer one isn't shown.
          for (std::size_t i = 0; i < std::min(b.lines.size(), b.texts.size()); ++i) {
            json::Object line;
            line.insert_or_assign("offset", json::Value(story_address(b.texts[i])));
            line.insert_or_assign("text", json::Value(b.lines[i]));
            lines.push_back(json::Value(std::move(line)));
          }
          o.insert_or_assign("speaker", story_optional_text(b.speaker));
          o.insert_or_assign("lines", json::Value(std::move(lines)));
        } else if constexpr (std::is_same_v<B, Stage>) {
          json::Array ops;
          for (const std::string& op : b.ops) ops.push_back(json::Value(op));
          o.insert_or_assign("ops", json::Value(std::move(ops)));
          // sfx and bgm are left out when empty, while ops is written even as an empty list.
          if (!b.sfx.empty()) o.insert_or_assign("sfx", numbers(b.sfx));
          if (!b.bgm.empty()) o.insert_or_assign("bgm", numbers(b.bgm));
        } else if constexpr (std::is_same_v<B, Flag>) {
          put_flag(b.flag);
          o.insert_or_assign("set", json::Value(b.set));
        } else if constexpr (std::is_same_v<B, Branch>) {
          o.insert_or_assign("kind", json::Value(b.kind));
          if (b.kind == "flag") {
            // Flag ids have 16 bits, so only the low 16 bits of value are used: 0x101A4 would be
            // read as 0x01A4.
            put_flag(static_cast<std::uint16_t>(b.value & 0xFFFF));
          } else if (b.kind == "item") {
            o.insert_or_assign("item", json::Value(b.value));
            o.insert_or_assign("itemName", item_name_json(ctx, b.value));
          } else {
            o.insert_or_assign("value", json::Value(b.value));
          }
          // These three are left out when absent, unlike speaker in a say node, which is then
          // null.
          if (b.question) o.insert_or_assign("question", json::Value(*b.question));
          if (b.yes) o.insert_or_assign("yes", json::Value(*b.yes));
          if (b.no) o.insert_or_assign("no", json::Value(*b.no));
          json::Array then_lane, else_lane;
          // The lanes take the same pack, so flags deep in a branch are named as they are on the
          // rest of the page. Both lanes are written even when empty.
          for (const story::FlowNode& n : b.then_nodes) then_lane.push_back(story_node_json(ctx, n, pack));
          for (const story::FlowNode& n : b.else_nodes) else_lane.push_back(story_node_json(ctx, n, pack));
          o.insert_or_assign("then", json::Value(std::move(then_lane)));
          o.insert_or_assign("else", json::Value(std::move(else_lane)));
        } else if constexpr (std::is_same_v<B, Walk>) {
          o.insert_or_assign("baby", json::Value(b.baby));
          o.insert_or_assign("x", json::Value(b.x));
          o.insert_or_assign("z", json::Value(b.z));
        } else if constexpr (std::is_same_v<B, Warp>) {
          o.insert_or_assign("chunk", json::Value(b.chunk));
          o.insert_or_assign("x", json::Value(b.x));
          o.insert_or_assign("z", json::Value(b.z));
          o.insert_or_assign("facing", json::Value(b.facing));
        } else if constexpr (std::is_same_v<B, Inn>) {
          o.insert_or_assign("chunk", json::Value(b.chunk));
          o.insert_or_assign("x", json::Value(b.x));
          o.insert_or_assign("z", json::Value(b.z));
        } else if constexpr (std::is_same_v<B, Battle>) {
          o.insert_or_assign("id", json::Value(fmt::format("0x{:03X}", b.value)));
          // 0xFF is the last value counted as a zone battle: 0x0FF gives zone and 0x100 gives
          // story.
          o.insert_or_assign("type", json::Value(b.value <= 0xFF ? "zone" : "story"));
        } else if constexpr (std::is_same_v<B, Give>) {
          o.insert_or_assign("item", json::Value(b.value));
          o.insert_or_assign("itemName", item_name_json(ctx, b.value));
        } else if constexpr (std::is_same_v<B, Chest>) {
          put_flag(b.flag);
          o.insert_or_assign("item", json::Value(b.item));
          o.insert_or_assign("itemName", item_name_json(ctx, b.item));
        } else if constexpr (std::is_same_v<B, Rubies>) {
          o.insert_or_assign("n", json::Value(b.value));
        } else if constexpr (std::is_same_v<B, Shop>) {
          o.insert_or_assign("id", json::Value(b.value));
        } else if constexpr (std::is_same_v<B, Objective>) {
          o.insert_or_assign("text", json::Value(b.text));
          o.insert_or_assign("offset", json::Value(story_address(b.offset)));
        } else if constexpr (std::is_same_v<B, Jump>) {
          o.insert_or_assign("label", json::Value(b.label));
          o.insert_or_assign("back", json::Value(b.back));
        } else if constexpr (std::is_same_v<B, Label>) {
          o.insert_or_assign("name", json::Value(b.name));
        } else if constexpr (std::is_same_v<B, Op>) {
          o.insert_or_assign("op", json::Value(fmt::format("0x{:02X}", b.op)));
          o.insert_or_assign("name", json::Value(b.name));
        }
      },
      node.body);
  return json::Value(std::move(o));
}

// A link of the shown page with the page at its other end.
json::Value page_link_entry_json(const StoryContext& ctx, const story::StoryPage& shown,
                                 const story::StoryPage& other, const story::StoryLink& link) {
  // The flag is named by the shown page's pack whichever end that page is at, whereas
  // story_link_json goes by the from page. The other page supplies the rest, except for the link's
  // kind.
  json::Object o = flag_object(ctx, link.flag, shown.pack);
  o.insert_or_assign("page", json::Value(other.id));
  o.insert_or_assign("kind", json::Value(link_kind_word(link.kind)));
  o.insert_or_assign("title", json::Value(story_node_summary(ctx, other)));
  o.insert_or_assign("place", json::Value(other.place));
  return json::Value(std::move(o));
}

// Starts from the page's short form and adds its start, its flow, its flag lists and its links in
// both directions. Once trimmed, the id has to match exactly, letter case included.
CommandResult<json::Value> story_page_detail_json(const StoryContext& ctx, std::string_view id_given) {
  const std::string_view id = core::disc::trim_ascii(id_given);
  const auto& pages = ctx.graph->pages;
  const auto it = std::ranges::find(pages, id, &story::StoryPage::id);
  if (it == pages.end()) {
    return std::unexpected(CommandError{
        "STORY_NO_PAGE",
        fmt::format("No page \u201C{}\u201D. Page ids are pack.record (6.11) or pack.t<offset> for a step record; "
                    "get_story lists a place's pages.",
                    id)});
  }
  const story::StoryPage& page = *it;
  // Links refer to pages by index, so the position found here is what their ends are compared with
  // below.
  const auto index = static_cast<std::uint32_t>(it - pages.begin());
  json::Object o = *story_page_json(ctx, page).as_object();
  o.insert_or_assign("pack", json::Value(page.pack));
  o.insert_or_assign("actor", page.slot ? json::Value(*page.slot) : json::Value(nullptr));
  o.insert_or_assign("stages", json::Value(page.stages));
  o.insert_or_assign("start", story_start_json(ctx, page));
  json::Array flow;
  for (const story::FlowNode& node : page.flow) flow.push_back(story_node_json(ctx, node, page.pack));
  o.insert_or_assign("flow", json::Value(std::move(flow)));
  // Names each flag by the page's pack, so sets, clears and tests read the same as the flags in
  // the flow.
  const auto flag_list = [&](const std::vector<std::uint16_t>& list) {
    json::Array a;
    for (const std::uint16_t f : list) a.push_back(flag_json(ctx, f, page.pack));
    return json::Value(std::move(a));
  };
  o.insert_or_assign("sets", flag_list(page.sets));
  o.insert_or_assign("clears", flag_list(page.clears));
  o.insert_or_assign("tests", flag_list(page.tests));
  json::Array in, out;
  for (const story::StoryLink& link : ctx.graph->links) {
    // Two separate tests, not an else: a link from the page to itself appears in both in and out.
    // Each entry describes the page at the other end.
    if (link.to == index) in.push_back(page_link_entry_json(ctx, page, pages.at(link.from), link));
    if (link.from == index) out.push_back(page_link_entry_json(ctx, page, pages.at(link.to), link));
  }
  o.insert_or_assign("in", json::Value(std::move(in)));
  o.insert_or_assign("out", json::Value(std::move(out)));
  o.insert_or_assign("note", json::Value(kPageNote));
  return json::Value(std::move(o));
}

// --- story_uses.

constexpr std::size_t kUsesShown = 200;

// use.page is an index into the graph, so the use has to come from a search of ctx.graph and not
// of an older graph.
json::Value story_use_json(const StoryContext& ctx, const story::StoryUse& use) {
  const story::StoryPage& page = ctx.graph->pages.at(use.page);
  json::Object o;
  o.insert_or_assign("page", json::Value(page.id));
  o.insert_or_assign("at", json::Value(story_address(use.at)));
  o.insert_or_assign("title", json::Value(story_node_summary(ctx, page)));
  o.insert_or_assign("place", json::Value(page.place));
  o.insert_or_assign("kind", json::Value(page_kind_word(page.kind)));
  // When no node is found at the address, node and set are both left out. set is given for flag
  // nodes only and tells a set from a clear.
  if (const story::FlowNode* node = story::find_story_node_at(page.flow, use.at)) {
    o.insert_or_assign("node", json::Value(kNodeWords[node->body.index()]));
    if (const auto* f = std::get_if<story::flow::Flag>(&node->body)) o.insert_or_assign("set", json::Value(f->set));
  }
  return json::Value(std::move(o));
}

// Turns kind, id and pack into one search key and lists the uses found for it. What pack does
// depends on the kind: text needs it, a scratch flag is narrowed to its place by it, another flag
// takes only its name from it, and the remaining kinds ignore it.
CommandResult<json::Value> story_uses_json(const StoryContext& ctx, std::string_view kind, std::uint32_t id,
                                           std::optional<std::uint16_t> pack) {
  // Has to come before the cast, since 0x10000 would wrap to 0 and give the uses of another value.
  if (id > 0xFFFF) return std::unexpected(story_bad_arguments(fmt::format("{} is out of range.", id)));
  const auto value = static_cast<std::uint16_t>(id);
  // Begins as a key for a flag without a scope; the branches below change only what differs for
  // their kind.
  story::StoryUseKey key{story::UseKind::Flag, value, 0, std::nullopt};
  // Kinds whose key needs the value and nothing more. Another kind of that sort takes one row here
  // and a word in the error text below; one that depends on pack needs its own branch.
  static constexpr std::array<std::pair<std::string_view, story::UseKind>, 6> kPlain = {{
      {"item", story::UseKind::Item},
      {"chunk", story::UseKind::Chunk},
      {"battle", story::UseKind::Battle},
      {"shop", story::UseKind::Shop},
      {"sfx", story::UseKind::Sfx},
      {"bgm", story::UseKind::Bgm},
  }};
  if (kind == "text") {
    if (!pack) return std::unexpected(story_bad_arguments("text needs pack: a line's offset is per pack."));
    key.kind = story::UseKind::Text;
    key.pack = *pack;
  } else if (kind == "flag") {
    // The bound is exclusive: a flag equal to kScratchFlagEnd gets no scope even with a pack, and
    // its uses are sought in the whole graph.
    if (pack && value < flags::kScratchFlagEnd) key.scope = story::story_place_name(*pack);
  } else if (const auto plain = std::ranges::find(kPlain, kind, &std::pair<std::string_view, story::UseKind>::first);
             plain != kPlain.end()) {
    key.kind = plain->second;
  } else {
    return std::unexpected(story_bad_arguments(fmt::format(
        "No kind \u201C{}\u201D: text, flag, item, chunk, battle, shop, sfx or bgm.", kind)));
  }
  const std::vector<story::StoryUse> uses = story::find_story_uses(*ctx.graph, key);
  json::Array shown;
  // Only the rows are capped; count below is the full number. With 250 uses the reply has 200
  // rows, count 250 and the truncated text.
  for (std::size_t i = 0; i < uses.size() && i < kUsesShown; ++i) shown.push_back(story_use_json(ctx, uses[i]));
  json::Object o;
  o.insert_or_assign("key", json::Value(story::use_key_text(key)));
  o.insert_or_assign("count", json::Value(uses.size()));
  o.insert_or_assign("uses", json::Value(std::move(shown)));
  if (kind == "flag") {
    o.insert_or_assign("flagName", story_optional_text(flag_name(ctx, value, pack)));
    // In a flag search the scope of a scratch flag is empty only when no pack was given, so the
    // hint to give one appears just then.
    if (value < flags::kScratchFlagEnd && !key.scope) {
      o.insert_or_assign("note", json::Value("A scratch flag (0x000\u20130x03F) means something else in every place; "
                                             "give pack for one place's uses."));
    }
  }
  if (kind == "item") o.insert_or_assign("itemName", item_name_json(ctx, value));
  if (uses.size() > kUsesShown) {
    o.insert_or_assign("truncated", json::Value(fmt::format("Showing the first {} of {}.", kUsesShown, uses.size())));
  }
  return json::Value(std::move(o));
}

// --- find_flags.

constexpr std::size_t kFlagRowsShown = 40;
// An exclusive bound, so 511 is the highest flag find_flags takes. The error text in
// find_flags_tool spells out the same range and has to change along with it.
constexpr std::uint32_t kFlagsSearched = 512;

// Tells whether word occurs in text, with the case of ASCII letters ignored and other bytes
// compared as they are. An empty word counts as not found, because its match is an empty range;
// story_words doesn't produce one.
bool flag_query_holds(std::string_view text, std::string_view word) {
  return !std::ranges::search(text, word, [](char a, char b) {
            return core::text::ascii_lower(a) == core::text::ascii_lower(b);
          }).empty();
}

// Each word must occur somewhere, but different words may be found in different fields. A chapter
// has to equal the word as a whole, so 1 doesn't match chapter 12. An empty word list accepts each
// meaning, which a search by flag alone depends on.
bool meaning_matches(const flags::Meaning& m, const std::vector<std::string_view>& words) {
  return std::ranges::all_of(words, [&](std::string_view w) {
    return flag_query_holds(m.name, w) || flag_query_holds(m.summary, w) || flag_query_holds(m.detail, w) ||
           flag_query_holds(m.area, w) || (m.chapter && std::to_string(*m.chapter) == w);
  });
}

// Case matters: S is a script's set and s a trigger's. A letter not listed reads as other, so an
// unknown kind still gives a row.
std::string_view site_kind_text(char kind) {
  switch (kind) {
    case 'S': return "script sets";
    case 'C': return "script clears";
    case 'T': return "script tests";
    case 's': return "trigger sets";
    case 'c': return "trigger clears";
    case 'R': return "trigger condition";
    case 'P': return "placement condition";
    case 'W': return "walk waits";
    case 'w': return "walk hides or re-places";
    case 'H': return "chest";
    default: return "other";
  }
}

}  // namespace

// Gives the overview when place is missing or blank, and otherwise that place's pages and links.
CommandResult<mcp::ToolOutput> get_story_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::GetStoryArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Built before the link words are checked, so with no disc open NO_DISC is reported even if a
  // word is wrong too.
  auto ctx = build_story_context(app);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  std::optional<std::vector<story::LinkKind>> kinds;
  if (args->links) {
    // Set even for an empty list, which then lets no link through. That differs from a missing
    // argument, which means no filter at all.
    kinds.emplace();
    for (const std::string& word : *args->links) {
      // Each kind is projected to its word for the comparison, which is exact: Unlocks with a
      // capital is refused.
      const auto kind = std::ranges::find(kLinkKinds, word, link_kind_word);
      if (kind == kLinkKinds.end()) {
        return std::unexpected(story_bad_arguments(fmt::format(
            "No link kind \u201C{}\u201D: unlocks, removes, changes, cues or clears.", word)));
      }
      kinds->push_back(*kind);
    }
  }
  const std::vector<PlaceGroup> groups = place_groups(*ctx->graph);
  // A view into args, which stays alive until the end of the function.
  const std::string_view place = args->place ? core::disc::trim_ascii(*args->place) : std::string_view();
  // The overview makes no use of spots or links, though a wrong link word has already been refused
  // above.
  if (place.empty()) return mcp::ToolOutput(story_overview_json(*ctx, groups));
  const auto group = std::ranges::find_if(
      groups, [&](const PlaceGroup& g) { return core::text::equal_ignoring_ascii_case(g.name, place); });
  if (group == groups.end()) {
    std::string names;
    // Names each place in graph order, so the caller can pick a valid one from the error itself.
    for (const PlaceGroup& g : groups) names += (names.empty() ? "" : ", ") + g.name;
    return std::unexpected(
        CommandError{"STORY_NO_PLACE", fmt::format("No place \u201C{}\u201D. Places: {}.", place, names)});
  }
  // Spots are left out unless the caller asks for them.
  return mcp::ToolOutput(story_place_json(*ctx, *group, args->spots.value_or(false), kinds));
}

// Each step hands its error straight back, so the page is looked up only once the arguments are
// read and the context is built.
CommandResult<mcp::ToolOutput> get_page_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::GetPageArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto ctx = build_story_context(app);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  auto page = story_page_detail_json(*ctx, args->id);
  if (!page) return std::unexpected(std::move(page.error()));
  return mcp::ToolOutput(std::move(*page));
}

CommandResult<mcp::ToolOutput> story_uses_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::StoryUsesArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // The number is checked before the context is built, so a bad id fails without the cost of a
  // graph.
  const std::optional<std::uint32_t> id = mcp::json_number_or_hex(args->id);
  if (!id) return std::unexpected(story_bad_arguments(fmt::format("\u201C{}\u201D isn't a number.", json::to_text(args->id))));
  auto ctx = build_story_context(app);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  auto reply = story_uses_json(*ctx, args->kind, *id, args->pack);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return mcp::ToolOutput(std::move(*reply));
}

// Searches the built-in meanings by flag, by words, or by both, in which case a row must satisfy
// both. Names from the project's catalogue aren't searched. A given flag also brings its sites
// and, if there is one, its hint.
CommandResult<mcp::ToolOutput> find_flags_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::FindFlagsArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  std::optional<std::uint16_t> flag;
  // A null flag counts as not given, and a query is then required.
  if (args->flag && !args->flag->is_null()) {
    const auto n = mcp::json_number_or_hex(*args->flag);
    if (!n || *n >= kFlagsSearched) {
      return std::unexpected(
          story_bad_arguments(fmt::format("\u201C{}\u201D isn't a flag (0\u2013511).", json::to_text(*args->flag))));
    }
    // The bound tested above makes this cast lossless.
    flag = static_cast<std::uint16_t>(*n);
  } else if (!args->query || args->query->empty()) {
    return std::unexpected(story_bad_arguments("Give a query or a flag."));
  }
  // These are views into the query, so args must outlive the loop below.
  const std::vector<std::string_view> words = args->query ? story_words(*args->query) : std::vector<std::string_view>();
  const auto meanings = flags::builtin_flag_meanings();
  json::Array rows;
  std::size_t matches = 0;
  // Without a built-in table the reply is still well formed, with an empty flags list and matches
  // 0.
  if (meanings) {
    for (const auto& [key, m] : *meanings) {
      // A key is a flag with an optional pack, so one flag can have several rows and the loop
      // can't stop at its first match.
      if ((flag && key.flag != *flag) || !meaning_matches(m, words)) continue;
      // Goes on counting past the limit without adding rows, so matches is the full number: 55
      // hits give 40 rows and matches 55.
      if (++matches > kFlagRowsShown) continue;
      json::Object row;
      row.insert_or_assign("area", json::Value(m.area));
      row.insert_or_assign("chapter", m.chapter ? json::Value(*m.chapter) : json::Value(nullptr));
      row.insert_or_assign("confidence", json::Value(m.confidence));
      row.insert_or_assign("detail", json::Value(m.detail));
      row.insert_or_assign("flag", json::Value(fmt::format("0x{:03X}", key.flag)));
      row.insert_or_assign("name", json::Value(m.name));
      // A null pack marks a meaning that isn't tied to one pack.
      row.insert_or_assign("pack", key.pack ? json::Value(fmt::format("npc/{}", *key.pack)) : json::Value(nullptr));
      row.insert_or_assign("summary", json::Value(m.summary));
      rows.push_back(json::Value(std::move(row)));
    }
  }
  json::Object out;
  out.insert_or_assign("flags", json::Value(std::move(rows)));
  out.insert_or_assign("matches", json::Value(matches));
  // The 40 is written out in the text, so it has to be changed by hand together with
  // kFlagRowsShown.
  if (matches > kFlagRowsShown) out.insert_or_assign("note", json::Value("Showing the first 40. Narrow the query."));
  // Only a given flag needs the snapshot. A search by words alone doesn't touch the app's states,
  // so it can't fail here and works with no disc open.
  if (flag) {
    state::AppState& files = *app.states.find<state::AppState>();
    auto snapshot = events_snapshot(files, *app.states.find<EventsCache>(),
                                    [&](const SnapshotJob& job) { return app.runtime.run_blocking(job); });
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    // Refers into the snapshot, which has to stay in scope until the sites and the hint have been
    // copied out.
    const core::flags::FlagIndex& index = (*snapshot)->flags;
    json::Array sites;
    if (const auto it = index.sites.find(*flag); it != index.sites.end()) {
      for (const core::flags::FlagSite& site : it->second) {
        json::Object s;
        s.insert_or_assign("kind", json::Value(site_kind_text(site.kind)));
        s.insert_or_assign("pack", json::Value(fmt::format("npc/{}", site.pack)));
        s.insert_or_assign("actor", json::Value(site.a));
        s.insert_or_assign("at", json::Value(site.b));
        s.insert_or_assign("chunk", json::Value(site.c));
        sites.push_back(json::Value(std::move(s)));
      }
    }
    // Written even when empty, so a flag without known sites shows an empty list; hint, by
    // contrast, is left out when there is none.
    out.insert_or_assign("sites", json::Value(std::move(sites)));
    if (const auto it = index.hints.find(*flag); it != index.hints.end()) {
      out.insert_or_assign("hint", json::Value(it->second));
    }
  }
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// The bodies are plain functions without state of their own; the app reaches them as an argument
// of each call, so this can run before any disc or project is open.
void register_story_tools() {
  mcp::set_tool_body("get_story", &get_story_tool);
  mcp::set_tool_body("get_page", &get_page_tool);
  mcp::set_tool_body("story_uses", &story_uses_tool);
  mcp::set_tool_body("find_flags", &find_flags_tool);
}

}  // namespace tw::editor::commands
