/*
 * Checks how a layout is read from JSON, first as a value on its own, then through a parsed
 * manifest, and last from the text of base.json. The three routes end in the same rules for the
 * layout, so the field and range cases are tried on the plain value. The text route adds one rule,
 * that a key the layout reads may not come twice, and its cases mark where that rule applies. A
 * layout that is refused is none, with no error to inspect.
 */
#include "tw-core/base/exe_layout.hpp"

#include <gtest/gtest.h>

namespace tw::core::base {
namespace {

// Text that is not JSON and a layout that is refused both give none, so a case about the layout
// rules has to be valid JSON itself.
std::optional<layout::Layout> read_text(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::nullopt;
  return read_layout_value(*v);
}

TEST(ExeLayoutJson, ReadsEveryFieldAndDefaults) {
  // Overlay 25 is written before 0, and "unknown" is a key the layout doesn't read, which must not
  // make it fail.
  auto l = read_text(R"({"exeSha1":"ab","pc0":7,"tSize":8,"ranges":[[100,200,8],[150,300,-4]],
      "spareFiles":[1,2],"battleFlags":[3,4],"boot":5,"areaPacks":[6,7],"eventFlagsHi":null,"music":[8,9],
      "chunkVariants":[10,11],"overlays":{"25":[[1,2,-3]],"0":[]},"unknown":{"x":1}})");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->exe_sha1, "ab");
  EXPECT_EQ(l->pc0, 7u);
  EXPECT_EQ(l->t_size, 8u);
  // The two ranges overlap between 150 and 200 and one delta is negative; both are kept as written
  // and in order.
  EXPECT_EQ(l->main, (std::vector<layout::AddressRange>{{100, 200, 8}, {150, 300, -4}}));
  EXPECT_EQ(l->spare_files, (layout::TableDecl{true, 1, 2}));
  EXPECT_EQ(l->battle_flags, (layout::TableDecl{true, 3, 4}));
  EXPECT_EQ(l->boot, 5u);
  EXPECT_EQ(l->area_packs, (layout::TableDecl{true, 6, 7}));
  // A null table reads the same as one left out.
  EXPECT_FALSE(l->event_flags_hi.present);
  EXPECT_EQ(l->music, (layout::TableDecl{true, 8, 9}));
  EXPECT_EQ(l->chunk_variants, (layout::TableDecl{true, 10, 11}));
  // Overlay 0 has no ranges but still gets its entry.
  ASSERT_EQ(l->ovr.size(), 2u);
  // The keys are text in JSON and become numbers, so 0 comes first although it was written last.
  EXPECT_EQ(l->ovr.begin()->first, 0u);
  EXPECT_EQ(l->ovr.at(25), (std::vector<layout::AddressRange>{{1, 2, -3}}));

  // Only exeSha1 and ranges are required; the numbers left out become 0 and the tables not
  // present.
  auto bare = read_text(R"({"exeSha1":"ab","ranges":[]})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->pc0, 0u);
  EXPECT_EQ(bare->t_size, 0u);
  EXPECT_FALSE(bare->spare_files.present);
  EXPECT_FALSE(bare->boot);
  EXPECT_TRUE(bare->ovr.empty());
}

TEST(ExeLayoutJson, RefusesMalformedEntries) {
  // The limits are missed by one: 4294967296 is 2^32, 2147483648 is one more than a signed 32-bit
  // delta holds, and overlay 256 is one past an 8-bit number. Ranges and pairs written as objects
  // name the right fields, and are refused for their form alone.
  const struct {
    const char* why;
    const char* text;
  } cases[] = {
      {"no ranges", R"({"exeSha1":"ab"})"},
      {"no exeSha1", R"({"ranges":[]})"},
      {"range of two numbers", R"({"exeSha1":"ab","ranges":[[1,2]]})"},
      {"range of four numbers", R"({"exeSha1":"ab","ranges":[[1,2,3,4]]})"},
      {"range as an object", R"({"exeSha1":"ab","ranges":[{"from":1,"to":2,"delta":3}]})"},
      {"pair of three numbers", R"({"exeSha1":"ab","ranges":[],"music":[1,2,3]})"},
      {"pair as an object", R"({"exeSha1":"ab","ranges":[],"spareFiles":{"address":1,"count":2}})"},
      {"overlay range as an object", R"({"exeSha1":"ab","ranges":[],"overlays":{"1":[{"from":1,"to":2,"delta":3}]}})"},
      {"overlay 256", R"({"exeSha1":"ab","ranges":[],"overlays":{"256":[]}})"},
      {"overlay -1", R"({"exeSha1":"ab","ranges":[],"overlays":{"-1":[]}})"},
      {"overlay word", R"({"exeSha1":"ab","ranges":[],"overlays":{"two":[]}})"},
      {"from past 32 bits", R"({"exeSha1":"ab","ranges":[[4294967296,2,3]]})"},
      {"delta past 32 bits", R"({"exeSha1":"ab","ranges":[[1,2,2147483648]]})"},
      {"negative pc0", R"({"exeSha1":"ab","pc0":-1,"ranges":[]})"},
      {"fractional boot", R"({"exeSha1":"ab","ranges":[],"boot":1.5})"},
      {"not an object", R"([1,2,3])"},
  };
  for (const auto& c : cases) EXPECT_FALSE(read_text(c.text)) << c.why;
}

TEST(ExeLayoutJson, ManifestWithoutOrWithABadEntryGivesNone) {
  BaseManifest m;
  // A new manifest has an empty profile, so there is nothing to look up.
  EXPECT_FALSE(read_exe_layout(m));
  m.profile["exeLayout"] = *json::parse(R"({"exeSha1":"ab","ranges":[[1,2]]})");
  EXPECT_FALSE(read_exe_layout(m));
  // The faulty "exeLayout" is still there, and a sound layout under another spelling does not
  // stand in for it.
  m.profile["exelayout"] = *json::parse(R"({"exeSha1":"ab","ranges":[]})");  // the key is exact
  EXPECT_FALSE(read_exe_layout(m));
  m.profile["exeLayout"] = *json::parse(R"({"exeSha1":"ab","ranges":[[1,2,3]]})");
  ASSERT_TRUE(read_exe_layout(m));
  EXPECT_EQ(read_exe_layout(m)->main, (std::vector<layout::AddressRange>{{1, 2, 3}}));
}

TEST(ExeLayoutJson, ManifestTextRefusesAKeyTheLayoutGivesTwice) {
  // Wraps a profile in the text of a manifest. Text is needed because a parsed profile has already
  // dropped the earlier of two equal keys.
  const auto manifest = [](std::string_view profile) {
    return std::string(R"({"id":"b","version":"1","profile":)") + std::string(profile) + "}";
  };
  // A repeat counts only for keys the layout reads, at any depth below them, even when both values
  // are equal. Unknown keys are skipped whole, repeats included. Of two "exeLayout" entries only
  // the last is judged. In the array form the profile is the twelfth element, after the eleven
  // other manifest fields.
  const struct {
    const char* why;
    std::string text;
    bool layout;
  } cases[] = {
      {"plain", manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[[1,2,3]]}})"), true},
      {"no exeLayout", manifest(R"({"flagCount":4})"), false},
      {"no profile", R"({"id":"b","version":"1"})", false},
      {"ranges twice", manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[[1,2,3]],"ranges":[]}})"), false},
      {"exeSha1 twice, same value", manifest(R"({"exeLayout":{"exeSha1":"ab","exeSha1":"ab","ranges":[]}})"), false},
      {"optional null twice", manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[],"boot":null,"boot":null}})"), false},
      {"overlay number twice", manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[],"overlays":{"2":[],"2":[[1,2,3]]}}})"),
       false},
      {"unknown key twice", manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[],"note":1,"note":2}})"), true},
      {"repeat inside an unknown key", manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[],"note":{"a":1,"a":2}}})"),
       true},
      {"repeat elsewhere in the profile", manifest(R"({"other":{"a":1,"a":2},"exeLayout":{"exeSha1":"ab","ranges":[]}})"),
       true},
      {"exeLayout twice, the last sound", manifest(R"({"exeLayout":{"ranges":[],"ranges":[]},"exeLayout":{"exeSha1":"ab","ranges":[]}})"),
       true},
      {"exeLayout twice, the last repeats", manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[]},"exeLayout":{"exeSha1":"ab","ranges":[],"pc0":1,"pc0":1}})"),
       false},
      {"manifest as an array", R"(["b","1",null,{},{},{},null,{},{},{},{},{"exeLayout":{"exeSha1":"ab","ranges":[]}}])", true},
      {"manifest as an array, repeat", R"(["b","1",null,{},{},{},null,{},{},{},{},{"exeLayout":{"exeSha1":"ab","ranges":[],"ranges":[]}}])",
       false},
  };
  for (const auto& c : cases) {
    auto l = read_exe_layout(c.text);
    EXPECT_EQ(l.has_value(), c.layout) << c.why;
    // Looks inside only when a layout was both read and expected, so a wrong outcome is reported
    // above without reading an empty optional.
    if (l && c.layout) {
      EXPECT_EQ(l->exe_sha1, "ab") << c.why;
    }
  }
  // A repeat is no worse than any other fault in the layout.
  EXPECT_FALSE(read_exe_layout(manifest(R"({"exeLayout":{"exeSha1":"ab","ranges":[[1,2]]}})")));
  // Text that breaks off gives none as well, not an error.
  EXPECT_FALSE(read_exe_layout(std::string_view("{")));
}

}  // namespace
}  // namespace tw::core::base
