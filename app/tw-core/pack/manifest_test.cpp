/*
 * Checks the built-in packs value by value, then the reader's rules, file ids, lookup by id and
 * the test override. Reader tests start from one valid text in seam_manifest_text and swap a
 * single fragment, so a refusal comes from that change alone. The last test replaces the
 * process-wide pack list and relies on scope to restore it.
 */
#include "tw-core/pack/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw::core::pack {
namespace {

// Written out by hand rather than derived from the manifests, so an accidental edit to the
// embedded JSON shows up here.
TEST(PackManifestTest, BuiltInPacksHoldTheirValues) {
  const auto packs = builtin_packs();
  ASSERT_EQ(packs->size(), 2u);
  // Compares the shared pointers themselves: a second call must return the same list, not an equal
  // copy.
  EXPECT_EQ(packs, builtin_packs());
  // These references stay valid because `packs` holds the list for the whole test.
  const PackManifest& prologue = *(*packs)[0];
  const PackManifest& darkbeat = *(*packs)[1];

  EXPECT_EQ(prologue.id, "jp-prologue");
  EXPECT_EQ(prologue.version, 1u);
  EXPECT_EQ(prologue.title, "Knight & Baby's prologue");
  EXPECT_TRUE(prologue.summary.starts_with("The in-engine prologue the Japanese release plays after New Game"));
  EXPECT_EQ(prologue.release, PackRelease::Usa);
  EXPECT_FALSE(prologue.source.empty());
  EXPECT_EQ(prologue.flyover, (TableSpec{"ovr/25", "TWFY"}));
  EXPECT_FALSE(prologue.play_as);
  EXPECT_TRUE(prologue.exe_writes.empty());

  EXPECT_EQ(darkbeat.id, "darkbeat-ibkee");
  EXPECT_EQ(darkbeat.title, "Darkbeat & Ibkee");
  EXPECT_FALSE(darkbeat.flyover);
  EXPECT_EQ(darkbeat.play_as, (PlayAs{"Darkbeat", "Ibkee"}));
  ASSERT_EQ(darkbeat.exe_writes.size(), 2u);
  EXPECT_EQ(darkbeat.exe_writes[0].va, "0x801B5554");
  EXPECT_EQ(darkbeat.exe_writes[0].from, "426162790000000000000000");
  EXPECT_EQ(darkbeat.exe_writes[0].to, "49626b656500000000000000");
  EXPECT_EQ(darkbeat.exe_writes[0].what, "partner's name (the Baby's party template)");
  EXPECT_EQ(darkbeat.exe_writes[1].va, "0x801B557C");
  EXPECT_EQ(darkbeat.exe_writes[1].to, "3f000800");

  struct Row {
    const PackManifest* pack;
    std::size_t index;
    PackFile file;
  };
  // The braces fill PackFile in declaration order, ending with extra_sources, so reordering its
  // fields breaks these rows.
  const Row rows[] = {
      {&prologue, 0,
       {"ovr/1", "ovr01.bps", 65, "9a93b2ee9317a511f95c13d7ca5764a649a471bbab23f5acbfe746f12b535f50", 22528, "2be418e1",
        22528, "fc4edb14", {}}},
      {&prologue, 1,
       {"ovr/25", "ovr25.bps", 4015, "5ecc63689e1fbdb2d84384596dab70a3d483abc01b0252cb3c3557ca08b1faef", 10240,
        "b215c5a1", 15466, "e9d7767d", {}}},
      {&darkbeat, 0,
       {"sys/6", "sys-6.bps", 34391, "0dd9103beeb3c4ed0fc7151359a692f5152dc60409490f9fedd2ee87ca169d11", 247808,
        "67c2ea20", 61440, "eba5a2c1", {"npc/0", "npc/9"}}},
      {&darkbeat, 1,
       {"sys/5", "sys-5.bps", 34391, "21322ba023d619c2c738ab4989a96d941e8a04acae0d2141e7a3eb67848d3f02", 247808,
        "933611ee", 61440, "eba5a2c1", {"npc/0", "npc/9"}}},
      {&darkbeat, 2,
       {"sys/14", "sys-14.bps", 6959, "b1395cc397baee922b937fc661bc0b1695ac41e347c5dd758d16539b219f465f", 221184,
        "729e42bf", 32768, "b67bbe64", {"npc/30"}}},
      {&darkbeat, 3,
       {"sys/13", "sys-13.bps", 6949, "46d6057e15f520f6cebe7423cc5409f55abc2182ff43962ca2a6e1199ccbedad", 251904,
        "2f3cdf82", 32768, "b67bbe64", {"sys/14", "npc/30"}}},
      {&darkbeat, 4,
       {"knight/0", "knight-0.bps", 2623, "611558a74679802430bd68857fdf66d18904130b07846ec0dd338cda76c13701", 395264,
        "bfcb7865", 141312, "cab49e00", {"enemy/20"}}},
      {&darkbeat, 5,
       {"enemy/0", "enemy-0.bps", 2625, "f1142a156ea062b7346c182039bb995342dd7efba474809dd6e7df00ede0ab89", 647168,
        "fc2281c0", 141312, "cab49e00", {"knight/0", "enemy/20"}}},
      {&darkbeat, 6,
       {"enemy/1", "enemy-1.bps", 2625, "62bde1b512cde885c581f5ffd6d40dff44f0b9a8ba17f64aea7fcf8ab0600092", 679936,
        "cff11b59", 141312, "cab49e00", {"knight/0", "enemy/20"}}},
      {&darkbeat, 7,
       {"pb/0", "pb-0.bps", 82413, "6fe4f3d3e34f5a174f5d1ac503acbb266925b6168ef41adb26378061ae35ebed", 354304,
        "5052cc81", 141312, "fa6dfb8f", {"pb/16"}}},
  };
  // The loop only visits files that have a row, so the counts are what catches a file added to a
  // pack without one.
  EXPECT_EQ(prologue.files.size(), 2u);
  EXPECT_EQ(darkbeat.files.size(), 8u);
  for (const Row& r : rows) {
    // Stops the test before an index past the end is used.
    ASSERT_LT(r.index, r.pack->files.size());
    EXPECT_EQ(r.pack->files[r.index], r.file) << r.file.id;
  }
}

// Near misses differ by letter case or one trailing space; neither is folded or trimmed.
TEST(PackManifestTest, LooksPacksUpByExactId) {
  struct Case {
    std::string_view id;
    bool found;
  };
  for (const Case& c : {Case{"jp-prologue", true}, Case{"darkbeat-ibkee", true}, Case{"JP-PROLOGUE", false},
                        Case{"Darkbeat-Ibkee", false}, Case{"jp-prologue ", false}, Case{"", false}}) {
    const auto m = builtin_pack_by_id(c.id);
    EXPECT_EQ(m != nullptr, c.found) << c.id;
    if (m) {
      EXPECT_EQ(m->id, c.id);
    }
  }
}

// Returns a valid manifest with the first occurrence of `replace` changed to `with`; an empty
// `with` deletes it. The unknown "comment" key doubles as a place where cases put in extra keys.
std::string seam_manifest_text(std::string_view replace = {}, std::string_view with = {}) {
  std::string text = R"({"id":"seam","version":7,"title":"T","summary":"S","release":"eu","source":"made here",
    "comment":"ignored",
    "files":[{"id":"ovr/3","patch":"p.bps","patchSize":10,"patchSha256":"AB","sourceSize":1,"sourceCrc32":"00000000",
              "targetSize":2,"targetCrc32":"00000000"}],
    "exeWrites":[{"va":"0x80010000","from":"00","to":"01"}]})";
  if (!replace.empty()) {
    const std::size_t at = text.find(replace);
    // Without this, a fragment that no longer matches would leave the text valid and unchanged. It
    // is EXPECT because gtest's ASSERT macros need a function returning void.
    EXPECT_NE(at, std::string::npos) << replace;
    if (at != std::string::npos) text.replace(at, replace.size(), with);
  }
  return text;
}

// The base text leaves out extraSources, what, flyover and playAs, and all four must read as
// empty.
TEST(PackManifestTest, ReadsDefaultsAndSkipsUnknownKeys) {
  auto m = read_pack_manifest(seam_manifest_text());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, 7u);
  EXPECT_EQ(m->release, PackRelease::Eu);
  EXPECT_TRUE(m->files[0].extra_sources.empty());
  EXPECT_EQ(m->exe_writes[0].what, "");
  EXPECT_FALSE(m->flyover);
  EXPECT_FALSE(m->play_as);
  // An explicit null means the same as a missing key for the two optional parts. The defaulted
  // lists differ: null is refused for them in the next test.
  auto nulls = read_pack_manifest(seam_manifest_text(R"("comment":"ignored",)", R"("flyover":null,"playAs":null,)"));
  ASSERT_TRUE(nulls) << nulls.error();
}

TEST(PackManifestTest, RefusesManifestsThatDoNotRead) {
  struct Case {
    const char* name;
    std::string_view replace;
    std::string_view with;
  };
  // Numbers sit just past a limit where there is one: 4294967296 is one more than 32 bits hold,
  // and 67108865 is one byte over kMaxPatchSize. The "key twice" row adds a second title beside
  // the original.
  const Case cases[] = {
      {"no source", R"("source":"made here",)", ""},
      {"no targetCrc32", R"(,"targetCrc32":"00000000")", ""},
      {"version 2^32", R"("version":7)", R"("version":4294967296)"},
      {"negative version", R"("version":7)", R"("version":-1)"},
      {"fractional version", R"("version":7)", R"("version":1.5)"},
      {"negative size", R"("sourceSize":1)", R"("sourceSize":-1)"},
      {"other release", R"("release":"eu")", R"("release":"us")"},
      {"null exeWrites", R"("exeWrites":[{"va":"0x80010000","from":"00","to":"01"}])", R"("exeWrites":null)"},
      {"null extraSources", R"("targetSize":2,)", R"("targetSize":2,"extraSources":null,)"},
      {"id leaving its folder", R"("id":"seam")", R"("id":"../x")"},
      {"patch in a folder", R"("patch":"p.bps")", R"("patch":"a/b")"},
      {"patch up", R"("patch":"p.bps")", R"("patch":"..")"},
      {"file id not canonical", R"("id":"ovr/3")", R"("id":"ovr/03")"},
      {"file id unknown kind", R"("id":"ovr/3")", R"("id":"../sys/3")"},
      {"extra source not canonical", R"("targetSize":2,)", R"("targetSize":2,"extraSources":["npc"],)"},
      {"patch over 64 MiB", R"("patchSize":10)", R"("patchSize":67108865)"},
      {"short flyover tag", R"("comment":"ignored",)", R"("flyover":{"file":"ovr/3","magic":"TWF"},)"},
      {"key twice", R"("comment":"ignored",)", R"("title":"again",)"},
  };
  for (const Case& c : cases) {
    // Only the refusal is checked, not its sentence, so messages can be reworded freely.
    EXPECT_FALSE(read_pack_manifest(seam_manifest_text(c.replace, c.with))) << c.name;
  }
  // The other side of the size limit: exactly 64 MiB still reads.
  EXPECT_TRUE(read_pack_manifest(seam_manifest_text(R"("patchSize":10)", R"("patchSize":67108864)")));
}

TEST(PackManifestTest, CanonicalIds) {
  for (std::string_view id : {"exe", "world", "null", "ovr/25", "sys/0", "npc/12", "pb/16", "chunk/1328"}) {
    EXPECT_TRUE(is_canonical_file_id(id)) << id;
  }
  // Each fails at a different point: no slash, no digits, a leading zero, a sign, one past 65535,
  // a whole-word id given a number, the wrong case, and a trailing slash.
  for (std::string_view id : {"", "ovr", "ovr/", "ovr/01", "ovr/+1", "sys/65536", "world/1", "Sys/1", "sys/1/"}) {
    EXPECT_FALSE(is_canonical_file_id(id)) << id;
  }
}

TEST(PackManifestTest, TestsCanStandInForTheBuiltInList) {
  auto seam = read_pack_manifest(seam_manifest_text());
  ASSERT_TRUE(seam);
  {
    // Lives only to the end of the inner block; its destructor brings the built-in list back for
    // the check after it and for later tests.
    BuiltinPacksOverride over({std::make_shared<const PackManifest>(*seam)});
    EXPECT_EQ(builtin_packs()->size(), 1u);
    EXPECT_TRUE(builtin_pack_by_id("seam"));
    EXPECT_FALSE(builtin_pack_by_id("jp-prologue"));
  }
  EXPECT_TRUE(builtin_pack_by_id("jp-prologue"));
}

}  // namespace
}  // namespace tw::core::pack
