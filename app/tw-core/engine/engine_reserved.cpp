/*
 * Holds the built-in reserved-id document and turns any document of that form into an
 * EngineProfile. Reading has two stages: the JSON reader fills RawProfile, keeping ids as numbers
 * or unparsed text, and then resolve_items converts each list to ReservedItem. The split lets a
 * bad id text be reported in its own words. The Codec for RawId stands between the raw types and
 * read_engine_reserved because a specialisation must be declared before the first use that would
 * instantiate it. Failures travel up as std::expected strings, and no partly filled profile is
 * returned.
 */
#include "tw-core/engine/engine_reserved.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/engine/text_ids.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::engine {
namespace {

// Kept with LF line ends here; the document itself has CR LF.
constexpr std::string_view kDocument = R"json({
  "about": "Ids the retail engine reacts to by number. A story that reuses one gets the engine's behaviour too, so the script checks warn about them. Flags and battles are written in hexadecimal, chunks and packs in decimal.",
  "flags": [
    { "from": "0x016", "to": "0x01C", "why": "Chapter flags: the save screen names the chapter after the highest one set", "code": "save screen chapter title" },
    { "from": "0x046", "why": "Read by the field code while an area loads", "code": "field loader" },
    { "from": "0x086", "why": "Switches the world map's route markers", "code": "world map" },
    { "from": "0x08B", "why": "The battle code tests it before a story battle", "code": "battle setup" },
    { "from": "0x09D", "why": "Read by the inn routine", "code": "inn" },
    { "from": "0x09E", "why": "Read by the inn routine", "code": "inn" },
    { "from": "0x0AB", "why": "The shop code tests it before it opens a list", "code": "shop" },
    { "from": "0x0BA", "why": "Gives chunk/188 its NPC pack", "code": "NPC pack loader" },
    { "from": "0x0BF", "why": "Read by the field code while an area loads", "code": "field loader" },
    { "from": "0x0C1", "why": "Pause-menu state the menu code reads", "code": "pause menu" },
    { "from": "0x0C2", "why": "Pause-menu state the menu code reads", "code": "pause menu" },
    { "from": "0x0C3", "why": "Pause-menu state the menu code reads", "code": "pause menu" },
    { "from": "0x0E6", "why": "Swaps npc/10 for npc/39 while set", "code": "NPC pack loader" },
    { "from": "0x0EE", "to": "0x0F7", "why": "Engine band: music, raid and world-map state the code sets and reads", "code": "field, music and world map" },
    { "from": "0x0F0", "why": "Cult-raid music", "code": "music" },
    { "from": "0x0F2", "to": "0x0F3", "why": "Raid state the field code sets and reads", "code": "field loader" },
    { "from": "0x0F7", "why": "World-map state the map code sets", "code": "world map" },
    { "from": "0x0F8", "why": "SetEventFlag ignores it: setting it does nothing", "code": "SetEventFlag" },
    { "from": "0x0F9", "why": "Set and cleared by the field code itself", "code": "field loop" },
    { "from": "0x0FA", "why": "Set and cleared by the field code itself", "code": "field loop" },
    { "from": "0x0FC", "why": "Read by the camera code", "code": "field camera" },
    { "from": "0x0FD", "why": "SET 0xFD wipes flags 0–63 instead of setting a bit", "code": "SetEventFlag" },
    { "from": "0x0FE", "why": "Read by the battle code", "code": "battle setup" },
    { "from": "0x0FF", "why": "The Knight is hidden (set at a new game; the opening scene clears it)", "code": "new game, Knight drawing" }
  ],
  "chunks": [
    { "from": 39, "why": "The executable holds this area's triggers", "code": "exe trigger table" },
    { "from": 43, "why": "The executable holds this area's triggers", "code": "exe trigger table" },
    { "from": 80, "why": "Has a fixed camera of its own", "code": "field camera" },
    { "from": 86, "why": "The executable holds this area's triggers", "code": "exe trigger table" },
    { "from": 87, "why": "The field code moves the camera here", "code": "field camera" },
    { "from": 89, "why": "The field code moves the camera here", "code": "field camera" },
    { "from": 187, "why": "The field loader treats this area apart", "code": "field loader" },
    { "from": 188, "why": "Has no NPC pack until flag 0x0BA", "code": "NPC pack loader" },
    { "from": 268, "why": "The executable holds this area's triggers", "code": "exe trigger table" },
    { "from": 270, "to": 272, "why": "World-map areas the map code draws itself", "code": "world map" },
    { "from": 279, "why": "The field loader treats this area apart", "code": "field loader" },
    { "from": 321, "why": "The field loader treats this area apart", "code": "field loader" },
    { "from": 326, "why": "A new game starts here (npc/7)", "code": "new game" },
    { "from": 346, "why": "Music is chosen by code here", "code": "music" },
    { "from": 382, "why": "Music is chosen by code here", "code": "music" },
    { "from": 390, "why": "The field loader treats this area apart", "code": "field loader" },
    { "from": 413, "why": "The sky is drawn by code here", "code": "field drawing" },
    { "from": 414, "why": "It rains here", "code": "field weather" },
    { "from": 437, "to": 438, "why": "Arenas the battle code loads", "code": "battle setup" },
    { "from": 456, "why": "The field loader treats this area apart", "code": "field loader" },
    { "from": 498, "why": "The field loader treats this area apart", "code": "field loader" },
    { "from": 500, "to": 501, "why": "Areas the ending code loads", "code": "ending" },
    { "from": 508, "to": 509, "why": "Areas the ending code loads", "code": "ending" }
  ],
  "battles": [
    { "from": "0x101", "to": "0x123", "why": "Story battles: the battle code sets each up by number", "code": "battle setup" },
    { "from": "0x102", "to": "0x107", "why": "Fought without the Baby", "code": "battle party" },
    { "from": "0x112", "why": "Opens with a scripted scene", "code": "battle setup" },
    { "from": "0x11D", "to": "0x11F", "why": "Boss battles with music of their own", "code": "battle music" },
    { "from": "0x124", "why": "Cannot be fled", "code": "battle menu" },
    { "from": "0x125", "why": "The mimic chest's battle", "code": "chest" }
  ],
  "packs": [
    { "from": 4, "why": "Loaded by the opening scene", "code": "new game" },
    { "from": 6, "why": "Loaded by the ending", "code": "ending" },
    { "from": 10, "why": "Replaced by npc/39 while flag 0x0E6 is set", "code": "NPC pack loader" },
    { "from": 22, "why": "Loaded by the world map", "code": "world map" }
  ]
}
)json";

// An id as the document writes it: a number, or a text read later (so that a
// bad text is reported with the text itself).
struct RawId {
  // Set by the codec whenever a value was read, so false means that the key was left out. Zero
  // cannot mark this, since 0 is itself a valid id.
  bool present = false;
  // Counts only while `text` is empty; the codec leaves it 0 beside a text.
  std::uint32_t number = 0;
  // The text exactly as written, spaces included, because resolve quotes it in its error.
  std::optional<std::string> text;
};

// One item before its ids are resolved; the texts pass unchanged into ReservedItem.
struct RawItem {
  RawId from;
  RawId to;
  std::string why;
  std::string code;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    // Only "to" may be absent, and it then stays a RawId with `present` false. An explicit null is
    // different: the key is there, so the codec runs and refuses it.
    return record<RawItem>("RawItem", field("from", &RawItem::from), field("to", &RawItem::to, defaulted),
                           field("why", &RawItem::why), field("code", &RawItem::code));
  }
};

struct RawProfile {
  std::vector<RawItem> flags;
  std::vector<RawItem> chunks;
  std::vector<RawItem> battles;
  std::vector<RawItem> packs;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    // None of the four lists is marked defaulted, so a document lacking one is refused even if the
    // list would be empty.
    return record<RawProfile>("RawProfile", field("flags", &RawProfile::flags), field("chunks", &RawProfile::chunks),
                              field("battles", &RawProfile::battles), field("packs", &RawProfile::packs));
  }
};

// Gives the number behind a raw id. A JSON number was already held to 32 bits by the codec; a text
// is parsed here, so " 0x1f " gives 31 and "0X1F" gives the error "not an id: 0X1F".
std::expected<std::uint32_t, std::string> resolve(const RawId& id) {
  if (!id.text) return id.number;
  if (auto n = parse_raw_id(*id.text)) return *n;
  return std::unexpected("not an id: " + *id.text);
}

// Converts a list in document order, which matters because find_reserved_range settles equal
// widths by position. The first bad id ends the work and its message is returned in place of the
// list.
std::expected<std::vector<ReservedItem>, std::string> resolve_items(const std::vector<RawItem>& raw) {
  std::vector<ReservedItem> items;
  items.reserve(raw.size());
  for (const auto& r : raw) {
    auto from = resolve(r.from);
    if (!from) return std::unexpected(from.error());
    // An item without "to" covers a single id: {"from":7} becomes 7 to 7. The two ends are not
    // compared, so a backwards pair is kept as written.
    std::uint32_t to = *from;
    if (r.to.present) {
      auto t = resolve(r.to);
      if (!t) return std::unexpected(t.error());
      to = *t;
    }
    items.push_back(ReservedItem{r.why, r.code, *from, to});
  }
  return items;
}

}  // namespace
}  // namespace tw::core::engine

namespace tw::core::json {

// A number that fits 32 bits or a text; anything else (null included) fails
// as a whole, once the value has been read.
template <>
struct Codec<engine::RawId> {
  // Reads the whole value first and then looks at its type. A number is tried before a text;
  // 4294967295 is accepted, while 4294967296, -1 and 7.5 fall through to the error at the end.
  static bool read(Reader& r, engine::RawId& out) {
    Value v;
    // The reader already holds the syntax error here, so it is passed on without another message.
    if (!r.parse_value(v)) return false;
    if (auto n = v.as_u64(); n && *n <= UINT32_MAX) {
      out = engine::RawId{true, static_cast<std::uint32_t>(*n), std::nullopt};
      return true;
    }
    if (const auto* s = v.as_string()) {
      // Any string is accepted at this point, even an empty one; whether it is an id is decided
      // later by resolve.
      out = engine::RawId{true, 0, *s};
      return true;
    }
    return r.fail_later("data did not match any variant of untagged enum Raw");
  }
  // Writes the id back in the form it was read: a text keeps its spelling, so "0x01C" is not
  // turned into 28.
  static void write(Writer& w, const engine::RawId& id) {
    if (id.text) {
      w.string(*id.text);
    } else {
      w.unsigned_int(id.number);
    }
  }
  // Makes the same choice as write, so both outputs agree on number or text.
  static Value to_value(const engine::RawId& id) { return id.text ? Value(*id.text) : Value(id.number); }
};

}  // namespace tw::core::json

namespace tw::core::engine {

const std::string& engine_reserved_json() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. Initialisation of a local static is thread-safe, which lets several threads make
  // the first call together.
  static const std::string text = [] {
    std::string out;
    // Each line grows by one byte, so 128 spare bytes cover 128 line ends without a reallocation.
    out.reserve(kDocument.size() + 128);
    for (char c : kDocument) {
      // Relies on the literal holding bare LF line ends; a CR already there would be doubled.
      if (c == '\n') out.push_back('\r');
      out.push_back(c);
    }
    return out;
  }();
  return text;
}

// Parses the text, then resolves flags, chunks, battles and packs in that order, so with bad id
// texts in two lists the earlier list's is reported. JSON errors, including an id of the wrong
// type, come before either, because the whole text is parsed first.
std::expected<EngineProfile, std::string> read_engine_reserved(std::string_view text) {
  auto raw = json::from_text<RawProfile>(text);
  if (!raw) return std::unexpected(raw.error().to_string());
  EngineProfile profile;
  // The pairs hold pointers, so copying them into the loop variable is harmless and the assignment
  // through `items` reaches `profile` itself.
  for (auto [list, items] : {std::pair{&raw->flags, &profile.flags}, std::pair{&raw->chunks, &profile.chunks},
                             std::pair{&raw->battles, &profile.battles}, std::pair{&raw->packs, &profile.packs}}) {
    auto resolved = resolve_items(*list);
    if (!resolved) return std::unexpected(resolved.error());
    *items = std::move(*resolved);
  }
  // These two are not read from the document: a "tier2Ext" or "flagCount" key in it has no effect,
  // and only a base can change the values.
  profile.tier2_ext = 0;
  profile.flag_count = min_flag_count;
  return profile;
}

}  // namespace tw::core::engine
