/*
 * Checks the choice of a patch source in two halves: ranking candidates by size and CRC32, then
 * building the candidate list from the open disc and a mounted base. All inputs are literal
 * values, and the paths are only compared, so no image has to exist on disk.
 */
#include "tw-core/patcher/source_match.hpp"

#include <gtest/gtest.h>

namespace tw::core::patcher {
namespace {

TEST(PatchSourceMatch, PrefersAMatchThenSizeOnly) {
  // The right size with a different CRC32, which makes it Wrong rather than SizeOnly.
  const SourceCandidate known{"/d/base.bin", "0badf00d", "disc", 100};
  const SourceCandidate unknown{"/d/retail.bin", std::nullopt, "retail", 100};
  // Upper case here against the mixed-case wanted text, so a match depends on ignoring ASCII case.
  const SourceCandidate retail{"/d/retail.bin", "CAFEBABE", "retail", 100};
  const SourceCandidate other_size{"/d/retail.bin", "cafebabe", "retail", 99};
  struct Case {
    const char* name;
    std::vector<SourceCandidate> candidates;
    std::optional<SourceChoice> choice;
  };
  // In "match after size-only", index 0 is remembered as SizeOnly, then index 1 matches and is
  // returned. In "first of two size-only", index 0 is Wrong by its 99 bytes, index 1 is remembered
  // and index 2 can't displace it.
  const Case cases[] = {
      {"crc case ignored", {known, retail}, SourceChoice{1, SourceFit::Match}},
      {"match after size-only", {unknown, retail}, SourceChoice{1, SourceFit::Match}},
      {"size-only", {known, unknown}, SourceChoice{1, SourceFit::SizeOnly}},
      {"size decides first", {other_size}, std::nullopt},
      {"none", {known}, std::nullopt},
      {"empty", {}, std::nullopt},
      {"first of two matches", {retail, retail}, SourceChoice{0, SourceFit::Match}},
      {"first of two size-only", {other_size, unknown, unknown}, SourceChoice{1, SourceFit::SizeOnly}},
      {"crc text of another length", {{"/d/x.bin", "0cafebabe", "disc", 100}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(match_patch_source(100, "cafeBABE", c.candidates), c.choice) << c.name;
  EXPECT_EQ(patch_source_fit(100, "cafebabe", known), SourceFit::Wrong);
  EXPECT_EQ(patch_source_fit(100, "cafebabe", unknown), SourceFit::SizeOnly);
  EXPECT_EQ(patch_source_fit(100, "cafebabe", other_size), SourceFit::Wrong);
}

TEST(PatchSourceMatch, CandidatesOfTheOpenDiscAndItsBase) {
  EXPECT_EQ(source_candidates(std::nullopt, std::nullopt).error(), (CommandError{"NO_DISC", "No disc is open."}));

  // The disc has no CRC32, so its candidate must keep nullopt; the base names the same image path,
  // which is what brings in its retail disc.
  const OpenImageFacts disc{"/p/base.bin", 200, std::nullopt};
  const MountedBaseFacts base{"/p/base.bin", {"/r/retail.bin", 100, std::nullopt}, "0000abcd"};
  EXPECT_EQ(source_candidates(disc, std::nullopt).value(),
            (std::vector<SourceCandidate>{{"/p/base.bin", std::nullopt, "disc", 200}}));
  // The retail disc's own identity wins over the CRC the base records for it.
  auto with_identity = base;
  with_identity.retail.crc32 = "11112222";
  EXPECT_EQ(source_candidates(disc, base).value(),
            (std::vector<SourceCandidate>{{"/p/base.bin", std::nullopt, "disc", 200},
                                          {"/r/retail.bin", "0000abcd", "retail", 100}}));
  // Index 1 is the retail entry, as the disc is listed first.
  EXPECT_EQ(source_candidates(disc, with_identity).value()[1].crc32, "11112222");
  // A base whose image is not the open disc adds nothing.
  auto elsewhere = base;
  elsewhere.image = "/p/other.bin";
  EXPECT_EQ(source_candidates(disc, elsewhere).value().size(), 1u);
}

}  // namespace
}  // namespace tw::core::patcher
