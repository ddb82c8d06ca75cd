/*
 * Checks the place, meaning and evidence readers twice over: on the texts built into the program,
 * and on small documents put in through set_builtin_flag_documents. The built-in checks pin sizes,
 * tallies and a few rows; the small documents show which keys are dropped alone and which mistakes
 * empty the whole map. The documents and the engine profile outlive a test, so the fixture puts
 * both back. Maps are held by shared pointer, so one fetched earlier can still be compared after
 * the profile has changed.
 */
#include "tw-core/flags/builtin.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::flags {
namespace {

class Builtin : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so neither a swapped document nor a 672-flag
  // profile reaches the next test.
  void TearDown() override {
    set_builtin_flag_documents(std::nullopt, std::nullopt);
    engine::set_engine_profile(nullptr);
  }
};

TEST_F(Builtin, PlacesAreTheShortNamesOf49Packs) {
  const auto places = builtin_place_names();
  EXPECT_EQ(places->size(), 49u);
  EXPECT_FALSE(places->contains(17));
  EXPECT_EQ(places->at(8), "Warp Gate rooms");
  EXPECT_EQ(places->at(2), "Isten");
  EXPECT_EQ(places->at(6), "Doze");
  EXPECT_EQ(places->at(24), "Trisken Castle");
  EXPECT_EQ(places->at(0), "Overworld extras (chunks 101, 136, 188), shown only while 0x0BA is set");

  // Two of the five keys survive. A plus sign before the number is read over, so npc/+3 is pack 3;
  // npc/x has no number, 70000 is past the 16-bit limit of 65535, and pc/5 lacks the prefix. The
  // name stops at the first dash, so "E — f — g" gives "E".
  set_builtin_flag_documents(
      R"({"places":{"npc/+3":"A \u2014 b","npc/x":"c","npc/70000":"d","npc/4":"E \u2014 f \u2014 g","pc/5":"h"}})",
      std::nullopt);
  EXPECT_EQ(*builtin_place_names(), (PlaceNames{{3, "A"}, {4, "E"}}));
  // Text that isn't JSON still gives a map to look into, an empty one, not a null pointer.
  set_builtin_flag_documents("{", "{");
  EXPECT_TRUE(builtin_place_names()->empty());
  EXPECT_TRUE(builtin_flag_meanings()->empty());
  EXPECT_TRUE(read_flag_evidence()->empty());
}

TEST_F(Builtin, PlaceMeaningsReadOnlyThePlaces) {
  const auto built_in = builtin_place_meanings();
  EXPECT_EQ(built_in->size(), 49u);
  EXPECT_FALSE(built_in->contains("npc/17"));
  EXPECT_TRUE(built_in->at("npc/2").starts_with("Isten"));

  const PlaceMeanings two{{"npc/3", "a"}, {"npc/4", "b"}};
  struct Case {
    const char* text;
    PlaceMeanings want;
  };
  // An empty `want` covers two outcomes: a document without `places`, and one refused as a whole.
  // A refusal keeps nothing, not even entries that stood before the fault, as with the stray x
  // after the closing brace. A pack key may repeat, but `places` itself may not.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"places":{"npc/3":"a","npc/4":"b"}})", two},
           // Other keys in any order, a broken flags section among them, are read over.
           {R"({"flags":{"x":1},"version":1,"places":{"npc/4":"b","npc/3":"a"},"updated":[1,{}]})", two},
           {R"({"places":{"npc/3":"z","npc/4":"b","npc/3":"a"}})", two},  // the last of a repeated key
           {R"({"version":1})", {}},
           {R"({"places":{"npc/3":"a"},"places":{}})", {}},  // places twice
           {R"({"places":{"npc/3":"a"}} x)", {}},
           {R"({"places":{"npc/3":1}})", {}}}) {
    set_builtin_flag_documents(c.text, std::nullopt);
    EXPECT_EQ(*builtin_place_meanings(), c.want) << c.text;
  }
}

TEST_F(Builtin, MeaningsHoldTheRetailKeySetAndCounts) {
  const auto meanings = builtin_flag_meanings();
  ASSERT_EQ(meanings->size(), 623u);
  std::size_t per_pack = 0, related = 0, engine = 0;
  std::map<std::string, int> confidence;
  std::map<int, int> chapter;
  for (const auto& [key, m] : *meanings) {
    EXPECT_LE(key.flag, 0x1FF);
    per_pack += key.pack ? 1 : 0;
    related += m.related.empty() ? 0 : 1;
    engine += m.engine ? 1 : 0;
    ++confidence[m.confidence];
    // A meaning without a chapter is counted under 0. The five chapter counts checked below add up
    // to the 623 keys (236 + 197 + 96 + 85 + 9), as do the three confidence counts.
    ++chapter[m.chapter ? *m.chapter : 0];
  }
  EXPECT_EQ(per_pack, 359u);
  EXPECT_EQ(related, 503u);
  EXPECT_EQ(engine, 37u);
  EXPECT_EQ(confidence, (std::map<std::string, int>{{"confirmed", 520}, {"guess", 67}, {"likely", 36}}));
  EXPECT_EQ(chapter, (std::map<int, int>{{0, 236}, {1, 197}, {2, 96}, {3, 85}, {4, 9}}));

  // Ordered by flag, the whole-game key first, then by pack.
  auto it = meanings->begin();
  EXPECT_EQ(format_flag_key(it->first), "0x000");
  EXPECT_EQ(format_flag_key(std::next(it)->first), "0x001@npc/1");
  EXPECT_EQ(format_flag_key(std::next(it, 2)->first), "0x001@npc/6");
  // Flag 1 has meanings per pack only, and a lookup without a pack does not fall back to one of
  // them.
  EXPECT_FALSE(meanings->contains(FlagKey{1, std::nullopt}));

  struct Row {
    FlagKey key;
    std::string_view name, summary, area;
    std::optional<std::uint8_t> chapter;
    std::string_view confidence;
  };
  const Row rows[] = {
      {{0x000, {}}, "always_true", "Always reads true", "engine", {}, "confirmed"},
      {{0x086, {}}, "chapter_2_wider_worlds", "Chapter 2 \u201cWider Worlds\u201d has begun", "global", 2, "confirmed"},
      {{0x0E6, {}}, "xizan_unleashed", "Xizan unleashed; a giant worm haunts the skies", "global", 3, "confirmed"},
      {{0x0F8, {}}, "no_flag", "No-op flag (writing it does nothing)", "global", {}, "confirmed"},
      {{0x0FD, {}}, "wipe_scratch", "Wipes scratch flags 0\u201363", "global", {}, "confirmed"},
      {{0x001, 1}, "coastal_inn_story_told", "Told Amos how you fell into the river", "Coastal Inn", 1, "guess"},
  };
  for (const Row& r : rows) {
    const Meaning& m = meanings->at(r.key);
    EXPECT_EQ(m.name, r.name);
    EXPECT_EQ(m.summary, r.summary);
    EXPECT_EQ(m.area, r.area);
    EXPECT_EQ(m.chapter, r.chapter);
    EXPECT_EQ(m.confidence, r.confidence);
  }
  EXPECT_NE(meanings->at({0x0FD, {}}).detail.find("clears flags 0 to 63"), std::string::npos);

  // The same keys on a base with more flags; each count parses once and is kept.
  auto profile = std::make_shared<engine::EngineProfile>(engine::default_engine_profile());
  profile->flag_count = 672;
  engine::set_engine_profile(profile);
  const auto wide = builtin_flag_meanings();
  EXPECT_EQ(wide->size(), 623u);
  // Compares pointers, not contents: a second call with the same count must hand back the very
  // same map. The next line checks that the 512-flag map was kept while the 672-flag one was made.
  EXPECT_EQ(builtin_flag_meanings(), wide);
  EXPECT_EQ(builtin_flag_meanings(512), meanings);
}

TEST_F(Builtin, MeaningsDropKeysThatDoNotReadAndRefuseMissingFields) {
  // With 512 flags the last key is 0x1FF, so 0x200 is dropped, and 0X082 is dropped for its
  // capital X. With 600 flags the last key is 0x257, so 0x200 reads and two entries remain.
  set_builtin_flag_documents(R"({"version":1,"flags":{)"
                             R"("0x081":{"name":"a","summary":"s","confidence":"guess","chapter":null,"x":1},)"
                             R"("0x200":{"name":"b","summary":"s","confidence":"guess"},)"
                             R"("0X082":{"name":"c","summary":"s","confidence":"guess"}}})",
                             std::nullopt);
  const auto read = builtin_flag_meanings(512);
  ASSERT_EQ(read->size(), 1u);
  // The unknown field x is read over, a null chapter is none, and the absent detail and area come
  // out empty.
  EXPECT_EQ(read->at({0x81, {}}), (Meaning{"a", "s", "", "", std::nullopt, "guess", std::nullopt, {}}));
  EXPECT_EQ(builtin_flag_meanings(600)->size(), 2u) << "0x200 reads with 600 flags";
  // A key that doesn't read costs one entry; a missing required field costs the whole document.
  set_builtin_flag_documents(R"({"flags":{"0x081":{"name":"a","confidence":"guess"}}})", std::nullopt);
  EXPECT_TRUE(builtin_flag_meanings(512)->empty()) << "no summary: the document does not read";
}

TEST_F(Builtin, EvidenceKeepsKeysUpTo0x1FF) {
  const auto evidence = read_flag_evidence();
  ASSERT_EQ(evidence->size(), 297u);
  std::size_t set_pairs = 0, set_keys = 0, gates = 0, chests = 0, files = 0, known = 0, most = 0;
  for (const auto& [flag, e] : *evidence) {
    set_pairs += e.set_after.size();
    set_keys += e.set_after.empty() ? 0 : 1;
    most = std::max(most, e.set_after.size());
    gates += e.gates.size();
    chests += e.chest.size();
    files += e.files.size();
    known += e.known ? 1 : 0;
  }
  // The five keys past 0x1FF carry some of the document's pairs; what is kept
  // is at most the document's totals.
  EXPECT_LE(set_pairs, 406u);
  EXPECT_LE(set_keys, 237u);
  EXPECT_EQ(most, 15u);
  EXPECT_LE(gates, 987u);
  EXPECT_LE(chests, 215u);
  EXPECT_LE(files, 714u);
  EXPECT_EQ(known, 11u);
  // Flag 0 has an entry holding nothing but its `known` text, which the hint sentence leaves out.
  const FlagEvidence& zero = evidence->at(0);
  EXPECT_TRUE(zero.set_after.empty() && zero.gates.empty() && zero.chest.empty() && zero.files.empty());
  ASSERT_TRUE(zero.known);
  EXPECT_EQ(flag_hint_text(zero), "No set site in the catalogue.");

  // Four flags come out of seven keys. x0x1F and 0x+A give 0x1F and 0xA, 0xD00 lies past 0x1FF, 0x
  // has no digits, and 81 adds no fifth entry. An empty object is still an entry.
  set_builtin_flag_documents(std::nullopt, R"({"0x081":{},"x0x1F":{"known":"k"},"0x+A":{},"0xD00":{},"81":{},)"
                                           R"("0x":{},"0x1ff":{"files":["NPC01"]}})");
  const auto small = read_flag_evidence();
  EXPECT_EQ(small->size(), 4u);
  EXPECT_TRUE(small->contains(0x81) && small->contains(0x1F) && small->contains(0xA) && small->contains(0x1FF));
  EXPECT_EQ(small->at(0x1F).known, "k");
}

TEST_F(Builtin, HintSentences) {
  const auto line = [](std::string file, std::string text) { return EvidenceLine{std::move(file), std::move(text)}; };
  struct Case {
    FlagEvidence evidence;
    std::string_view want;
  };
  // The quoted line ends at the two characters \n, and " / " becomes a space. NPC+07 is shown as
  // npc/7, while BOOT and NPCx name no pack and get no parenthesis. Only the first set line is
  // quoted: three lines give "and 2 more lines", two give "and 1 more line". Gates are counted
  // with their repeats, so the same line four times is 4. `files` and `known` add nothing to the
  // sentence.
  const Case cases[] = {
      {{}, "No set site in the catalogue."},
      {{{line("NPC01", "Welcome, / traveller.\\nNext box")}, {}, {}, {"NPC02"}, "k"},
       "Set after \u201cWelcome, traveller.\u201d (npc/1)."},
      {{{line("NPC+07", "a / b / c"), line("NPC01", "x"), line("NPC01", "y")},
        {line("NPC01", "g"), line("NPC01", "g"), line("NPC01", "g"), line("NPC01", "g")},
        {{"NPC01", 3}, {"NPC01", 4}}, {}, {}},
       "Set after \u201ca b c\u201d (npc/7) and 2 more lines. Gates 4 lines. Chest flag (2)."},
      {{{line("BOOT", "Hi"), line("NPC01", "x")}, {line("NPC01", "g")}, {{"NPC01", 1}}, {}, {}},
       "Set after \u201cHi\u201d and 1 more line. Gates 1 line. Chest flag (1)."},
      {{{line("NPCx", "\\nall cut")}, {}, {}, {}, {}}, "Set after \u201c\u201d."},
      {{{}, {line("NPC01", "g")}, {}, {}, {}}, "No set site in the catalogue. Gates 1 line."},
  };
  for (const Case& c : cases) EXPECT_EQ(flag_hint_text(c.evidence), c.want);
}

}  // namespace
}  // namespace tw::core::flags
