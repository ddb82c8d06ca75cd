/*
 * Pins the built-in reserved-id document, the reader that turns such a document into a profile,
 * and the changes a base makes to it. Most tests work on plain values: a JSON text or an item list
 * goes in, and the resulting ranges, numbers or error message are compared exactly, so rewording a
 * message or a reason breaks them. Base tests build a manifest with base_with and pass it with the
 * default profile to engine_profile_for_base. Only ActiveProfileFollowsTheBase touches the
 * process-wide active profile; it expects the default at its start and puts it back at its end.
 */
#include "tw-core/engine/engine_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tw-core/engine/engine_reserved.hpp"
#include "tw-core/engine/text_ids.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::engine {
namespace {

// Builds a manifest around a profile object given as JSON text. Without the last two arguments the
// base reserves and frees nothing, so its lists should equal the defaults.
base::BaseManifest base_with(const std::string& profile_json, base::BaseReserved reserved = {},
                             base::BaseReserved released = {}) {
  base::BaseManifest m;
  m.id = "brimvale";
  m.version = "1.2";
  m.reserved = std::move(reserved);
  m.released = std::move(released);
  auto p = json::from_text<std::map<std::string, json::Value>>(profile_json);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return a manifest. A text that does not read marks the test failed and leaves m.profile empty.
  EXPECT_TRUE(p) << profile_json;
  if (p) m.profile = *p;
  return m;
}

// Holds the document to its exact contents: line ends, list sizes, ranges in document order, and a
// sample of the reasons. Editing an entry in the document means editing the matching expectation
// here.
TEST(EngineReserved, BuiltInDocumentHoldsTheBoundIds) {
  const auto& text = engine_reserved_json();
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  // Finding one CR LF is not enough, so each LF is checked for a CR before it. The document opens
  // with a brace, so i - 1 is not reached with i at 0.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_EQ(text[i - 1], '\r') << i;
    }
  }

  const EngineProfile& p = default_engine_profile();
  ASSERT_EQ(p.flags.size(), 24u);
  ASSERT_EQ(p.chunks.size(), 23u);
  ASSERT_EQ(p.battles.size(), 6u);
  ASSERT_EQ(p.packs.size(), 4u);
  EXPECT_EQ(p.tier2_ext, 0u);
  EXPECT_EQ(p.flag_count, 512u);

  // Reduces items to their bounds, so a mismatch is printed as number pairs without the long
  // texts.
  auto ranges = [](const std::vector<ReservedItem>& items) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& i : items) out.emplace_back(i.from, i.to);
    return out;
  };
  using R = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(ranges(p.flags), (R{{0x16, 0x1C}, {0x46, 0x46}, {0x86, 0x86}, {0x8B, 0x8B}, {0x9D, 0x9D}, {0x9E, 0x9E},
                                {0xAB, 0xAB}, {0xBA, 0xBA}, {0xBF, 0xBF}, {0xC1, 0xC1}, {0xC2, 0xC2}, {0xC3, 0xC3},
                                {0xE6, 0xE6}, {0xEE, 0xF7}, {0xF0, 0xF0}, {0xF2, 0xF3}, {0xF7, 0xF7}, {0xF8, 0xF8},
                                {0xF9, 0xF9}, {0xFA, 0xFA}, {0xFC, 0xFC}, {0xFD, 0xFD}, {0xFE, 0xFE}, {0xFF, 0xFF}}));
  EXPECT_EQ(ranges(p.chunks), (R{{39, 39},   {43, 43},   {80, 80},   {86, 86},   {87, 87},   {89, 89},
                                 {187, 187}, {188, 188}, {268, 268}, {270, 272}, {279, 279}, {321, 321},
                                 {326, 326}, {346, 346}, {382, 382}, {390, 390}, {413, 413}, {414, 414},
                                 {437, 438}, {456, 456}, {498, 498}, {500, 501}, {508, 509}}));
  EXPECT_EQ(ranges(p.battles),
            (R{{0x101, 0x123}, {0x102, 0x107}, {0x112, 0x112}, {0x11D, 0x11F}, {0x124, 0x124}, {0x125, 0x125}}));
  EXPECT_EQ(ranges(p.packs), (R{{4, 4}, {6, 6}, {10, 10}, {22, 22}}));

  // Looks an id up as a user's warning would and returns "none" for an unreserved id, so that a
  // failed lookup shows as a text difference and not as a null dereference.
  auto why = [](const std::vector<ReservedItem>& items, std::uint32_t id) {
    const auto* item = find_reserved_range(items, id);
    return item ? item->why : std::string("none");
  };
  EXPECT_EQ(why(p.flags, 0xF8), "SetEventFlag ignores it: setting it does nothing");
  EXPECT_EQ(why(p.flags, 0xFD), "SET 0xFD wipes flags 0\u201363 instead of setting a bit");
  EXPECT_EQ(why(p.flags, 0xFF), "The Knight is hidden (set at a new game; the opening scene clears it)");
  // 0xEF lies only in the band 0xEE-0xF7, so the band's reason is given. 0xF0 on the next line is
  // in the band too, but its own single-id item is narrower and wins.
  EXPECT_EQ(why(p.flags, 0xEF), "Engine band: music, raid and world-map state the code sets and reads");
  EXPECT_EQ(why(p.flags, 0xF0), "Cult-raid music");
  EXPECT_EQ(why(p.chunks, 188), "Has no NPC pack until flag 0x0BA");
  EXPECT_EQ(why(p.chunks, 326), "A new game starts here (npc/7)");
  EXPECT_EQ(why(p.chunks, 414), "It rains here");
  EXPECT_EQ(why(p.battles, 0x105), "Fought without the Baby");
  EXPECT_EQ(why(p.battles, 0x125), "The mimic chest's battle");
  EXPECT_EQ(why(p.packs, 10), "Replaced by npc/39 while flag 0x0E6 is set");
  EXPECT_EQ(why(p.flags, 0x100), "none");
}

// Covers the accepted spellings of an id and the exact message for each refused one. Unknown keys
// such as "about" and "extra" are passed over. The plus sign is taken after the prefix, so "0x+1F"
// reads as 31, while a capital "0X" is refused here although range texts accept it.
TEST(EngineReserved, ReadingRules) {
  // Puts one item into an otherwise complete document. The wrapper adds 22 characters before the
  // item, which the expected columns include: 7.5 ends at the item's 11th character, so its error
  // is at column 33.
  auto doc = [](const std::string& item) {
    return R"({"about":"x","flags":[)" + item + R"(],"chunks":[],"battles":[],"packs":[]})";
  };
  struct Case {
    std::string item;
    std::string error;  // empty: reads
    std::uint32_t from = 0, to = 0;
  };
  const Case cases[] = {
      {R"({"from":7,"why":"w","code":"c"})", "", 7, 7},
      {R"({"from":" 0x1f ","to":"+40","why":"w","code":"c","extra":[1]})", "", 0x1F, 40},
      {R"({"from":"0x+1F","why":"w","code":"c"})", "", 0x1F, 0x1F},
      {R"({"from":"\u00a012\u3000","why":"w","code":"c"})", "", 12, 12},
      {R"({"from":4294967295,"why":"w","code":"c"})", "", 0xFFFFFFFF, 0xFFFFFFFF},
      {R"({"from":"0x1a","to":"0x1A","why":"w","code":"c"})", "", 26, 26},
      {R"({"from":" 42 ","why":"w","code":"c"})", "", 42, 42},
      {R"({"from":"+7","why":"w","code":"c"})", "", 7, 7},
      {R"({"from":"0X1F","why":"w","code":"c"})", "not an id: 0X1F"},
      {R"({"from":"","why":"w","code":"c"})", "not an id: "},
      {R"({"from":7.5,"why":"w","code":"c"})", "data did not match any variant of untagged enum Raw at line 1 column 33"},
      {R"({"from":"0x","why":"w","code":"c"})", "not an id: 0x"},
      {R"({"from":"+","why":"w","code":"c"})", "not an id: +"},
      {R"({"from":"4294967296","why":"w","code":"c"})", "not an id: 4294967296"},
      {R"({"from":1,"to":" x ","why":"w","code":"c"})", "not an id:  x "},
      {R"({"from":4294967296,"why":"w","code":"c"})",
       "data did not match any variant of untagged enum Raw at line 1 column 40"},
      {R"({"from":-1,"why":"w","code":"c"})", "data did not match any variant of untagged enum Raw at line 1 column 32"},
      {R"({"from":1,"why":"w","code":"c","to":null})",
       "data did not match any variant of untagged enum Raw at line 1 column 63"},
      {R"({"to":1,"why":"w","code":"c"})", "missing field `from` at line 1 column 51"},
      {R"({"from":1,"why":"w"})", "missing field `code` at line 1 column 42"},
      {R"({"from":1,"why":2,"code":"c"})", "invalid type: integer `2`, expected a string at line 1 column 39"},
  };
  // Two kinds of message come back: JSON errors carry a line and column, while an id text that
  // does not parse is quoted untrimmed with no position, as in "not an id:  x " with both of its
  // spaces.
  for (const auto& c : cases) {
    auto p = read_engine_reserved(doc(c.item));
    if (c.error.empty()) {
      ASSERT_TRUE(p) << c.item << ": " << p.error();
      ASSERT_EQ(p->flags.size(), 1u);
      EXPECT_EQ(p->flags[0].from, c.from) << c.item;
      EXPECT_EQ(p->flags[0].to, c.to) << c.item;
    } else {
      ASSERT_FALSE(p) << c.item;
      EXPECT_EQ(p.error(), c.error) << c.item;
    }
  }
  // A list may be empty but not absent. The error is placed at the closing brace, the 37th
  // character of this text.
  EXPECT_EQ(read_engine_reserved(R"({"flags":[],"chunks":[],"battles":[]})").error(),
            "missing field `packs` at line 1 column 37");
}

TEST(EngineProfile, NarrowestRangeWins) {
  // "first narrow" and "same width" both span to - from = 2 and overlap at 15 and 16, which makes
  // the tie rule visible. At 17 only the band and "same width" are left, and the band, spanning
  // 10, loses.
  const std::vector<ReservedItem> items = {
      {"band", "c", 10, 20}, {"first narrow", "c", 14, 16}, {"same width", "c", 15, 17}, {"single", "c", 18, 18},
  };
  EXPECT_EQ(find_reserved_range(items, 12)->why, "band");
  EXPECT_EQ(find_reserved_range(items, 15)->why, "first narrow");  // equal widths: the first in the list
  EXPECT_EQ(find_reserved_range(items, 17)->why, "same width");
  EXPECT_EQ(find_reserved_range(items, 18)->why, "single");
  EXPECT_EQ(find_reserved_range(items, 21), nullptr);
  // No id satisfies 9 <= id <= 3, so a backwards item stays in the list but reserves nothing.
  const std::vector<ReservedItem> backwards = {{"backwards", "c", 9, 3}};
  EXPECT_EQ(find_reserved_range(backwards, 5), nullptr);
}

// The split at the first hyphen explains several refusals: "-5" has an empty left number, "5-" an
// empty right one, and "1-2-3" leaves "2-3", which is not a number. "9-3" reads because the order
// of the ends is not tested.
TEST(EngineProfile, RangeTexts) {
  using P = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  const std::pair<const char*, P> cases[] = {
      {"0x0EE-0x0F7", P{{238, 247}}},
      {"39", P{{39, 39}}},
      {" 12 - 0X1f ", P{{12, 31}}},
      {"+5", P{{5, 5}}},
      {"0xffffffff", P{{0xFFFFFFFF, 0xFFFFFFFF}}},
      {"9-3", P{{9, 3}}},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"5-", std::nullopt},
      {"1-2-3", std::nullopt},
      {"0x", std::nullopt},
      {"12a", std::nullopt},
      {"0xg", std::nullopt},
      {"++5", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_range_text(text), want) << text;
}

// Values outside 512..672 are moved to the nearer limit: 400 gives 512 and 1000 gives 672. Text,
// negative, fractional-form and boolean values count as not given. Larger integers keep their low
// 32 bits, so 4294967298 becomes 2.
TEST(EngineProfile, BaseProfileNumbers) {
  const auto& d = default_engine_profile();
  struct Case {
    const char* profile;
    std::uint32_t tier2_ext;
    std::uint32_t flag_count;
  };
  const Case cases[] = {
      {"{}", 0, 512},
      {R"({"tier2Ext":1,"flagCount":600})", 1, 600},
      {R"({"flagCount":400})", 0, 512},
      {R"({"flagCount":1000})", 0, 672},
      {R"({"flagCount":"600"})", 0, 512},
      {R"({"flagCount":4294967808})", 0, 512},  // low 32 bits: 512
      {R"({"flagCount":-1,"tier2Ext":-1})", 0, 512},
      {R"({"flagCount":600.0,"tier2Ext":1.0})", 0, 512},
      {R"({"tier2Ext":4294967298})", 2, 512},
      {R"({"tier2Ext":true})", 0, 512},
  };
  for (const auto& c : cases) {
    const EngineProfile p = engine_profile_for_base(d, base_with(c.profile));
    EXPECT_EQ(p.tier2_ext, c.tier2_ext) << c.profile;
    EXPECT_EQ(p.flag_count, c.flag_count) << c.profile;
    // These manifests reserve and free nothing, so the numbers in `profile` must leave the lists
    // alone.
    EXPECT_EQ(p.flags, d.flags) << c.profile;
  }
}

TEST(EngineProfile, BaseReservesAndFreesRanges) {
  const auto& d = default_engine_profile();
  // The lists are positional, in the order flags, battles, chunks, packs, which differs from
  // EngineProfile's own order. "not a range" and "bad" are there to show that an unreadable entry
  // is skipped while its neighbours still count.
  base::BaseReserved reserved{{"0x300-0x30F", "not a range", "0x310"}, {"0x140"}, {"1400-1401"}, {"77"}};
  base::BaseReserved released{{"0x0EE-0x0F7"}, {}, {"39", "bad"}, {"0-9"}};
  const EngineProfile p = engine_profile_for_base(d, base_with("{}", reserved, released));

  // Freed: items wholly inside a released range go; wider items stay.
  EXPECT_EQ(find_reserved_range(p.flags, 0xF0), nullptr);
  // Index 17 is the default item for 0xF8, the first id after the released band, so the release
  // must stop exactly at 0xF7.
  EXPECT_EQ(find_reserved_range(p.flags, 0xF8)->why, d.flags[17].why);
  EXPECT_EQ(p.flags.size(), 24u - 4u + 2u);  // 0x0EE-0x0F7, 0x0F0, 0x0F2-0x0F3, 0x0F7 freed
  EXPECT_EQ(find_reserved_range(p.chunks, 39), nullptr);
  EXPECT_EQ(p.packs.size(), 2u);  // 4 and 6 freed; the base's own packs list is not used

  const auto* flag = find_reserved_range(p.flags, 0x305);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->why, "Reserved by the base brimvale@1.2");
  EXPECT_EQ(flag->code, "base.json");
  EXPECT_EQ(find_reserved_range(p.flags, 0x310)->from, 0x310u);
  EXPECT_EQ(find_reserved_range(p.battles, 0x140)->why, "Reserved by the base brimvale@1.2");
  EXPECT_EQ(find_reserved_range(p.chunks, 1401)->why, "Reserved by the base brimvale@1.2");
  EXPECT_EQ(find_reserved_range(p.packs, 77), nullptr);
}

// Shows that the active profile is replaced as a whole, and that readers share ownership of the
// one they were handed.
TEST(EngineProfile, ActiveProfileFollowsTheBase) {
  EXPECT_EQ(*engine_profile(), default_engine_profile());
  auto base = std::make_shared<const EngineProfile>(
      engine_profile_for_base(default_engine_profile(), base_with(R"({"tier2Ext":1})")));
  set_engine_profile(base);
  // Compares pointers, not contents: the very object that was set must come back, without a copy.
  EXPECT_EQ(engine_profile(), base);
  // A reader's handle outlives a later change.
  auto held = engine_profile();
  set_engine_profile(nullptr);
  EXPECT_EQ(held->tier2_ext, 1u);
  EXPECT_EQ(engine_profile()->tier2_ext, 0u);

  std::vector<std::thread> threads;
  // One thread switches the profile back and forth while three read it. A reader must see either
  // complete profile, with tier2_ext 0 or 1, and the handle it holds must stay valid through a
  // switch.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t == 0) {
          set_engine_profile(i % 2 ? base : nullptr);
        } else {
          auto p = engine_profile();
          ASSERT_TRUE(p->tier2_ext == 0 || p->tier2_ext == 1);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // The writer's last pass, i = 1999, leaves the base active, so the default is restored for
  // whatever runs next in this process.
  set_engine_profile(nullptr);
}

TEST(EngineProfile, ReservedItemsReadAsJsonRecords) {
  // A record also reads from an array, with values taken in the order json_record lists the
  // fields. Reordering those fields would change both this form and the written key order.
  auto item = json::from_text<ReservedItem>(R"(["w","c",1,2])");
  ASSERT_TRUE(item);
  EXPECT_EQ(json::to_text(*item), R"({"why":"w","code":"c","from":1,"to":2})");
}

}  // namespace
}  // namespace tw::core::engine
