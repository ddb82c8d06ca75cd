/*
 * Assembles a small event pack with three scripted actors and one trigger group, indexes it, and
 * compares the result with sites worked out by hand. The byte helpers encode instructions, and
 * index_of_sample builds the pack, parses its header and runs both indexing steps. One test checks
 * sites, contexts and counts, another the categories, hints and JSON text, and the last the
 * box-prefix helper on its own.
 */
#include "tw-core/flags/flag_index.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "tw-core/flags/builtin.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::flags {
namespace {

namespace ct = core::testing;
using namespace std::string_view_literals;

// Operand words go low byte first, so an instruction takes one byte plus two per word. The
// expected script offsets below rest on these sizes.
Bytes op(std::uint8_t code, std::initializer_list<std::uint16_t> words = {}) {
  Bytes out{code};
  for (const std::uint16_t w : words) {
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return out;
}
Bytes program(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.push_back(0x00);
  return out;
}
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

constexpr std::uint16_t kPack = 7;
constexpr std::uint16_t kHome = 78;

// Lines: 0 the speaker, 1 two boxes split by a wait, 2 a later line, 3 an objective.
struct Built {
  ct::BuiltPack pack;
  FlagIndex index;
};
Built index_of_sample() {
  ct::PackSpec spec;
  // The sv suffix keeps the embedded zero bytes, where a plain literal would end at the first one.
  // The last literal is split because F is a hex digit and would otherwise be read as part of the
  // \x00 escape.
  spec.texts = {text("Elder"), text("\x05\x03\x00Good morning!\x06\x05\x03\x00Wake up!"sv), text("Later line"),
                text("\x05\x01\x00" "Find the key"sv)};
  spec.programs = {program({}), program({}), program({})};
  spec.actors = {{.home = kHome, .program = 0}, {.home = kHome, .program = 1}, {.home = kHome, .program = 2}};
  // One group in chunk 5 with two rungs. The first tests 0x55, talks to actor 2 and sets the wipe
  // flag; the second has no flag and clears 0x56.
  spec.table1 = {{5,
                  {{0x55, {ct::short_words(1, 2, 10, 2), ct::short_words(3, 4, 8, kWipeFlag)}},
                   {0, {ct::short_words(5, 6, 9, 0x56)}}}}};
  spec.table2_place = ct::Table2Place::None;
  // The scripts need the offsets of the texts, which are known only once a pack is built. This
  // first build uses empty programs to learn them, and the second puts in the real scripts, which
  // relies on the texts staying where they were.
  const ct::BuiltPack first = ct::build_npc_pack(spec);
  const auto t = [&](std::size_t i) { return static_cast<std::uint16_t>(first.text_at[i]); };
  spec.programs = {
      program({op(0x1F, {t(0)}), op(0x01, {t(1)}), op(0x04, {0x041}), op(0x04, {0x041}), op(0x0B, {0x050}),
               op(0x0D), op(0x04, {0x060}), op(0x0E), op(0x04, {0x061}), op(0x0D), op(0x05, {0x062}), op(0x0F),
               op(0x0F), op(0x01, {t(2)}), op(0x04, {kWipeFlag}), op(0x04, {0x200}), op(0x28, {0x070, 5}),
               op(0x44, {t(3)})}),
      program({op(0x0B, {0x051})}),
      program({op(0x01, {t(2)}), op(0x0B, {0x052})}),
  };
  Built out{ct::build_npc_pack(spec), {}};
  const auto header = npc::parse_npc_pack_header(out.pack.bytes);
  EXPECT_TRUE(header.has_value());
  FlagIndexBuild build;
  add_pack_to_flag_index(build, kPack, out.pack.bytes, *header);
  out.index = finish_flag_index(std::move(build));
  return out;
}

TEST(FlagIndex, ScriptAndTriggerSitesWithTheirContextsLanesAndWipes) {
  const Built b = index_of_sample();
  const FlagIndex& x = b.index;
  const std::uint32_t p0 = b.pack.program_at[0];
  // Offsets are summed from instruction sizes: five three-byte instructions fill 0 to 14, the
  // block begin sits at 15, and the set of 0x060 lands at 16.
  const auto at = [&](std::uint32_t offset) { return static_cast<std::int32_t>(p0 + offset); };
  EXPECT_EQ(x.says, (std::vector<std::string>{"Good morning!", "Later line"}));

  struct Case {
    std::uint16_t flag;
    std::vector<FlagSite> sites;
  };
  const std::int32_t p1 = static_cast<std::int32_t>(b.pack.program_at[1]);
  const std::int32_t p2 = static_cast<std::int32_t>(b.pack.program_at[2]);
  const Case cases[] = {
      // Two sets after the same line share its context.
      {0x041, {{'S', kPack, 0, at(6), kHome, 0, 0}, {'S', kPack, 0, at(9), kHome, 0, 0}}},
      // A test takes the next line said after it, even with one before.
      {0x050, {{'T', kPack, 0, at(12), kHome, 1, 0}}},
      {0x060, {{'S', kPack, 0, at(16), kHome, 0, 1}}},
      {0x061, {{'S', kPack, 0, at(20), kHome, 0, 2}}},
      // The innermost block's lane; the context is the line said last.
      {0x062, {{'C', kPack, 0, at(24), kHome, 0, 1}}},
      {kWipeFlag, {{'S', kPack, 0, at(32), kHome, 1, 0}, {'s', kPack, -1, -1, 5, -1, 0}}},
      {0x070, {{'H', kPack, 0, at(38), kHome, 5, 0}}},
      // No line before or after; only one before.
      {0x051, {{'T', kPack, 1, p1, kHome, -1, 0}}},
      {0x052, {{'T', kPack, 2, p2 + 3, kHome, 1, 0}}},
      // A trigger rung: its talk record's actor, rung 1 of 2 in chunk 5.
      {0x055, {{'R', kPack, 2, 1, 5, 2, 0}}},
      {0x056, {{'c', kPack, -1, -1, 5, -1, 0}}},
      // Past the usable flags: no site.
      {0x200, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    const auto it = x.sites.find(c.flag);
    // A flag without an entry compares as an empty list, which lets the unusable 0x200 share the
    // table with the others.
    EXPECT_EQ(it == x.sites.end() ? std::vector<FlagSite>{} : it->second, c.sites);
  }
  EXPECT_EQ(x.packs, (std::vector<std::uint16_t>{kPack}));
  // One script set and one trigger set of the wipe flag, counted separately.
  EXPECT_EQ(x.wipes.at(kPack), (std::array<std::uint32_t, 2>{1, 1}));
  EXPECT_EQ(x.speakers, (std::map<std::string, std::string>{{"7:0", "Elder"}}));
  ASSERT_EQ(x.objectives.size(), 1u);
  EXPECT_EQ(x.objectives[0].text, "Find the key");
  // The chest instruction at 38 has two operand words and takes five bytes, which puts the
  // objective at 43.
  EXPECT_EQ(x.objectives[0].places, (std::vector<std::array<std::uint32_t, 3>>{{kPack, 0, p0 + 43}}));
}

TEST(FlagIndex, CategoriesHintsAndTheJsonForm) {
  const FlagIndex x = index_of_sample().index;
  ASSERT_EQ(x.cats.size(), event_flag_count());
  const auto evidence = read_flag_evidence();
  ASSERT_TRUE(evidence);
  EXPECT_EQ(x.cats[0x003], 'S');
  EXPECT_EQ(x.cats[0x0F8], 'R');
  for (const auto& [flag, entry] : *evidence) {
    // Evidence does not override the scratch and engine ranges, so those are left out. The size
    // check comes before the indexing because evidence may name flags past the usable count.
    if (flag >= 0x040 && (flag < 0x0F0 || flag > 0x0FF) && flag < x.cats.size()) EXPECT_EQ(x.cats[flag], 'T') << flag;
    EXPECT_EQ(x.hints.at(flag), flag_hint_text(entry));
    EXPECT_EQ(x.known.contains(flag), entry.known.has_value());
  }
  for (const auto& [flag, sites] : x.sites) {
    if (flag >= 0x040 && (flag < 0x0F0 || flag > 0x0FF) && !evidence->contains(flag)) EXPECT_EQ(x.cats[flag], 'r');
  }
  const std::string json = json::to_text(x);
  EXPECT_TRUE(json.starts_with(R"({"packs":[7],"cats":")")) << json.substr(0, 80);
  // JSON keys are decimal: 81 is flag 0x51, tested by actor 1 of pack 7.
  EXPECT_NE(json.find(R"("81":[["T",7,1,)"), std::string::npos);
  EXPECT_NE(json.find(R"("says":["Good morning!","Later line"],"speakers":{"7:0":"Elder"},"wipes":{"7":[1,1]},"hints":{)"),
            std::string::npos);
  EXPECT_NE(json.find(R"("objectives":[["Find the key",[[7,0,)"), std::string::npos);
}

TEST(FlagIndex, StripBoxPrefix) {
  // Covers a prefix that never closes, one that is not at the start, and one that leaves nothing
  // behind.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{box:3}Hi", "Hi"}, {"{box:3", "{box:3"}, {"{box", "{box"}, {"Hi {box:3}", "Hi {box:3}"}, {"{box:}", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_box_prefix(in), out) << in;
}

}  // namespace
}  // namespace tw::core::flags
