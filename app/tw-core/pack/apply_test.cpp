/*
 * Runs planning, executable writes, state detection and flyover editing against a small pack built
 * in memory. SeamPack makes the retail files, real patches and a manifest that pins them, then
 * serves its maps through the same reader interface the code under test takes. Most cases start
 * from a new SeamPack, change one thing and compare the whole error or state, wording included, so
 * a reworded message fails here. Executable offsets follow one rule throughout: address minus load
 * address plus 2048.
 */
#include "tw-core/pack/apply.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tw-core/digest/digest.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/content_packs.hpp"

namespace tw::core::pack {
namespace {

using testing::content_pack_patch;

// An address maps to file offset address - kSeamLoad + 2048, so 0x80010010 is byte 2048 + 0x10.
constexpr std::uint32_t kSeamLoad = 0x80010000;

// Byte i is seed + 7 * i, cut to eight bits: seed 1 gives 1, 8, 15. Different seeds keep the files
// from being equal by chance.
Bytes filled(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// Must join in the order read_pack_source does, the file first and then its extra source, or the
// pinned source CRC won't match.
Bytes joined(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A seam pack: ovr/3 made from ovr/3 and npc/1, ovr/4 carrying a flyover,
// and two executable writes. The retail disc, the project and the downloads
// are maps the test changes.
struct SeamPack {
  PackManifest manifest;
  std::map<std::string, Bytes> retail;
  std::map<std::string, Bytes> disc;
  std::map<std::string, Bytes> project;  // staged copies
  std::map<std::string, Bytes> patches;  // by patch name
  std::map<std::string, Bytes> targets;
  // Counts calls to the retail reader, including those that find nothing.
  int retail_reads = 0;

  SeamPack() {
    retail["ovr/3"] = filled(300, 1);
    retail["npc/1"] = filled(200, 2);
    retail["ovr/4"] = filled(100, 3);
    Bytes exe = testing::bare_psx_exe(kSeamLoad, 4096);
    // Plants A0 to A3 at 0x80010010, the old bytes of the first write; the line after the loop
    // plants 11 at 0x80010040 for the second. Without them neither write would match the disc's
    // executable.
    for (std::size_t i = 0; i < 4; ++i) exe[2048 + 0x10 + i] = static_cast<std::uint8_t>(0xA0 + i);
    exe[2048 + 0x40] = 0x11;
    retail["exe"] = exe;
    // Copied once the executable is in place. From here the maps are separate, so a case can
    // change the retail file and leave the disc's copy alone.
    disc = retail;

    targets["ovr/3"] = filled(250, 9);
    Bytes fly = testing::flyover_block_file("TWFY", 4, 2, 32, 10, 20);
    targets["ovr/4"] = fly;
    add_file("ovr/3", "ovr3.bps", joined(retail["ovr/3"], retail["npc/1"]), targets["ovr/3"], {"npc/1"});
    add_file("ovr/4", "ovr4.bps", retail["ovr/4"], targets["ovr/4"], {});
    manifest.id = "seam";
    manifest.version = 1;
    manifest.title = "Seam pack";
    manifest.flyover = TableSpec{"ovr/4", "TWFY"};
    // The second write has no description on purpose: conflict messages then name just "greeting",
    // whichever write was changed.
    manifest.exe_writes = {{"0x80010010", "a0a1a2a3", "b0b1b2b3", "greeting"}, {"0x80010040", "11", "22", ""}};
  }

  void add_file(const std::string& id, const std::string& name, const Bytes& source, const Bytes& target,
                std::vector<std::string> extra) {
    Bytes patch = content_pack_patch(source, target);
    // The values are given by position, so they must follow PackFile's field order. The patch's
    // size and hash are taken here, before the move below empties it.
    manifest.files.push_back({id, name, patch.size(), digest::sha256_hex(patch), source.size(),
                              digest::crc32_hex(digest::crc32(source)), target.size(),
                              digest::crc32_hex(digest::crc32(target)), std::move(extra)});
    patches[name] = std::move(patch);
  }

  // The readers refer to this object's maps instead of copying them. The SeamPack must outlive
  // them, and later changes to the maps are seen through them.
  PackReaders readers() {
    auto from = [](std::map<std::string, Bytes>& m) {
      return [&m](std::string_view id) -> SharedBytes {
        auto it = m.find(std::string(id));
        if (it == m.end()) return nullptr;
        // Each read makes new shared bytes, so the disc and current pointers differ even for equal
        // content and pack_state has to compare the bytes.
        return std::make_shared<const Bytes>(it->second);
      };
    };
    return {[this](std::string_view id) -> SharedBytes {
              ++retail_reads;
              auto it = retail.find(std::string(id));
              if (it == retail.end()) return nullptr;
              return std::make_shared<const Bytes>(it->second);
            },
            from(disc),
            [this](std::string_view id) -> SharedBytes {
              // The project's copy hides the disc's; erasing it from the project brings the disc's
              // back.
              if (auto it = project.find(std::string(id)); it != project.end()) {
                return std::make_shared<const Bytes>(it->second);
              }
              if (auto it = disc.find(std::string(id)); it != disc.end()) return std::make_shared<const Bytes>(it->second);
              return nullptr;
            },
            [this](const PackFile& f) -> std::optional<Bytes> {
              auto it = patches.find(f.patch);
              // A patch that doesn't match its pinned size and hash counts as absent, so a case
              // that swaps a patch has to pin the new one too.
              if (it == patches.end() || !patch_is_intact(it->second, f)) return std::nullopt;
              return it->second;
            }};
  }

  // The manifest's release is left at its default, which has to be the one passed here for any
  // file to be looked at.
  PackState state() { return pack_state(manifest, PackRelease::Usa, readers()); }

  // Stages the expected targets directly, without going through the planner, so state tests don't
  // depend on it. The executable result is dereferenced untested: the writes must fit the disc's
  // copy.
  void apply_all() {
    project["ovr/3"] = targets["ovr/3"];
    project["ovr/4"] = targets["ovr/4"];
    project["exe"] = *write_pack_exe_bytes(manifest, disc["exe"], true);
  }
};

PackState conflict(std::string file, std::string reason) { return {PackConflict{std::move(file), std::move(reason)}}; }

TEST(PackApplyTest, PlansEveryFileFromItsRetailSource) {
  SeamPack s;
  auto r = s.readers();
  auto planned = plan_pack_files(s.manifest, r.retail, r.patch);
  ASSERT_TRUE(planned) << planned.error().message;
  ASSERT_EQ(planned->size(), 2u);
  // Results come in manifest order, so ovr/3 is first because it was added first.
  EXPECT_EQ((*planned)[0], (PlannedFile{"ovr/3", s.targets["ovr/3"]}));
  EXPECT_EQ((*planned)[1], (PlannedFile{"ovr/4", s.targets["ovr/4"]}));
  // The source always takes retail bytes, never the project's.
  s.project["npc/1"] = Bytes{1, 2, 3};
  EXPECT_TRUE(plan_pack_files(s.manifest, s.readers().retail, s.readers().patch));
}

TEST(PackApplyTest, PlanningStopsAtTheFirstFault) {
  struct Case {
    const char* name;
    std::function<void(SeamPack&)> change;
    EditError error;
  };
  const Case cases[] = {
      {"extra source missing", [](SeamPack& s) { s.retail.erase("npc/1"); },
       {"PACK_NO_FILE", "npc/1 isn't on this disc"}},
      {"source changed", [](SeamPack& s) { s.retail["npc/1"][0] ^= 1; },
       {"PACK_SOURCE_MISMATCH", "ovr/3 or a file it's made from (npc/1) isn't retail (a base or another dump changed it)"}},
      {"own source changed", [](SeamPack& s) { s.retail["ovr/4"][0] ^= 1; },
       {"PACK_SOURCE_MISMATCH", "ovr/4 isn't the retail file this pack patches (a base or another dump changed it)"}},
      {"not downloaded", [](SeamPack& s) { s.patches.erase("ovr3.bps"); },
       {"PACK_NOT_DOWNLOADED", "ovr/3's patch isn't downloaded"}},
      {"target pinned otherwise", [](SeamPack& s) {
         // The sizes still agree and the patch still applies, so the refusal comes from the last
         // test, pinned CRC against the header's.
         s.manifest.files[1].target_crc32 = "00000000";
       },
       {"PACK_PATCH", "ovr/4: the patch didn't produce the pack's file"}},
      {"header sizes differ", [](SeamPack& s) {
         // A patch for another target size, pinned as the download.
         Bytes other = content_pack_patch(s.retail["ovr/4"], Bytes(40, 1));
         s.patches["ovr4.bps"] = other;
         // Without the new size and hash the loader would hold the patch back and the error would
         // be PACK_NOT_DOWNLOADED, not the header's size mismatch.
         s.manifest.files[1].patch_size = other.size();
         s.manifest.files[1].patch_sha256 = digest::sha256_hex(other);
       },
       {"PACK_PATCH", "ovr/4: the patch didn't produce the pack's file"}},
  };
  for (const Case& c : cases) {
    // A new pack for each case, so one change can't leak into the next.
    SeamPack s;
    c.change(s);
    auto r = s.readers();
    auto planned = plan_pack_files(s.manifest, r.retail, r.patch);
    ASSERT_FALSE(planned) << c.name;
    EXPECT_EQ(planned.error(), c.error) << c.name;
  }
}

TEST(PackApplyTest, FingerprintsIgnoreLetterCaseOnly) {
  const Bytes b = {'a', 'b', 'c'};
  const std::string crc = digest::crc32_hex(digest::crc32(b));  // 352441c2
  std::string upper = crc;
  // The cast matters because toupper is undefined for negative char values other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(matches_fingerprint(b, 3, crc));
  EXPECT_TRUE(matches_fingerprint(b, 3, upper));
  EXPECT_FALSE(matches_fingerprint(b, 4, crc));
  // Seven digits, then nine with a leading zero. The second has the same numeric value and is
  // still refused, since the text must be 8 digits long.
  EXPECT_FALSE(matches_fingerprint(b, 3, crc.substr(1)));
  EXPECT_FALSE(matches_fingerprint(b, 3, "0" + crc));
}

TEST(PackApplyTest, ExecutableWritesGoForwardAndBack) {
  SeamPack s;
  // Kept as the reference that undoing the writes must restore byte for byte.
  const Bytes retail = s.disc["exe"];
  auto forward = write_pack_exe_bytes(s.manifest, retail, true);
  ASSERT_TRUE(forward) << forward.error().message;
  EXPECT_EQ((*forward)[2048 + 0x10], 0xB0);
  EXPECT_EQ((*forward)[2048 + 0x40], 0x22);
  // Already forward: unchanged; back: retail again.
  EXPECT_EQ(write_pack_exe_bytes(s.manifest, *forward, true), forward);
  EXPECT_EQ(write_pack_exe_bytes(s.manifest, *forward, false), retail);
  EXPECT_EQ(write_pack_exe_bytes(s.manifest, retail, false), retail);

  struct Case {
    const char* name;
    ExeWrite write;
    std::string message;
  };
  // The executable is 4096 bytes with its header. 0x80010800 maps to offset 4096, just outside;
  // 0x800107FF maps to 4095, inside, but two bytes from there end at 4097. 0x8000FFFF lies below
  // the load address.
  const Case cases[] = {
      {"neither from nor to", {"0x80010040", "33", "44", "the flag"},
       "The executable's the flag at 0x80010040 isn't what this pack expects."},
      {"no description", {"0x80010040", "33", "44", ""},
       "The executable's bytes at 0x80010040 isn't what this pack expects."},
      {"odd hex", {"0x80010040", "123", "456", ""}, "bad executable write at 0x80010040"},
      {"lengths differ", {"0x80010040", "11", "2222", ""}, "bad executable write at 0x80010040"},
      {"empty address", {"0x", "11", "22", ""}, "bad executable write at 0x"},
      {"over 32 bits", {"0x100000000", "11", "22", ""}, "bad executable write at 0x100000000"},
      {"below the load address", {"0x8000FFFF", "11", "22", ""}, "address 0x8000ffff is outside the executable"},
      {"past the file", {"0x80010800", "11", "22", ""}, "address 0x80010800 is outside the executable"},
      {"running off the end", {"0x800107FF", "1111", "2222", ""}, "0x800107FF is past the executable's end"},
  };
  for (const Case& c : cases) {
    PackManifest m = s.manifest;
    // Replaces both writes, so the error can only come from the one in the case.
    m.exe_writes = {c.write};
    // Each fault must read the same both ways. The byte at 0x80010040 is 11, so neither 33 nor 44
    // matches, whichever side is looked for first.
    for (bool dir : {true, false}) {
      auto r = write_pack_exe_bytes(m, retail, dir);
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), (EditError{"PACK_EXE", c.message})) << c.name;
    }
  }
  // Repeated prefixes are stripped before the optional plus.
  EXPECT_EQ(parse_exe_address("0x0x+1F"), 0x1Fu);
  EXPECT_EQ(write_pack_exe_bytes(s.manifest, Bytes(100, 0), true).error(),
            (EditError{"PACK_EXE", "the executable is not a PS-X EXE"}));
}

TEST(PackApplyTest, StatesFollowTheProjectsCopies) {
  const std::string missing_exe = "exe is missing this pack's change; add the pack again.";
  struct Case {
    const char* name;
    std::function<void(SeamPack&)> change;
    PackState state;
  };
  const Case cases[] = {
      {"nothing applied", [](SeamPack&) {}, {PackAvailable{}}},
      {"all applied", [](SeamPack& s) { s.apply_all(); }, {PackApplied{false}}},
      {"applied, nothing downloaded",
       [](SeamPack& s) {
         s.apply_all();
         // With no patches there are no built files to compare, so the state rests on the pinned
         // target size and CRC.
         s.patches.clear();
       },
       {PackApplied{false}}},
      {"flyover edited",
       [](SeamPack& s) {
         s.apply_all();
         Bytes& f = s.project["ovr/4"];
         // The block starts at byte 10. Byte 15 is the count and byte 22 onward is table and text,
         // which are free to change. The last byte is compared, so it has to be 0xDD already for
         // this case to pass.
         f[10 + 5] = 2;
         f[10 + 12] = 3;
         f.back() = 0xDD;  // the byte after the text stays
         f[10 + 12 + 64] = 'A';
       },
       {PackApplied{true}}},
      {"flyover file's other byte",
       [](SeamPack& s) {
         s.apply_all();
         // Byte 0 lies before the block, so this is an edit outside the flyover.
         s.project["ovr/4"][0] ^= 1;
       },
       conflict("ovr/4", "ovr/4 has other edits; revert it in Files to add this pack.")},
      {"flyover version byte",
       [](SeamPack& s) {
         s.apply_all();
         // Byte 20 is inside the block's header but isn't the count, so it is compared like the
         // rest of the file.
         s.project["ovr/4"][10 + 10] ^= 1;
       },
       conflict("ovr/4", "ovr/4 has other edits; revert it in Files to add this pack.")},
      {"half a pack",
       [](SeamPack& s) { s.project["ovr/4"] = s.targets["ovr/4"]; },
       conflict("ovr/3", "ovr/3 is missing this pack's change; add the pack again.")},
      {"only the executable untouched",
       [](SeamPack& s) {
         s.apply_all();
         // The reader falls back to the disc's executable, which shows the old bytes: untouched,
         // not changed.
         s.project.erase("exe");
       },
       conflict("exe", missing_exe)},
      {"executable changed",
       [](SeamPack& s) {
         s.apply_all();
         // 0x99 is neither 11 nor 22. The message still names the greeting, as that is the only
         // description the pack has.
         s.project["exe"][2048 + 0x40] = 0x99;
       },
       conflict("exe", "The executable's greeting were changed by something else.")},
      {"writes disagree",
       [](SeamPack& s) {
         s.apply_all();
         // The second write is back to its old byte while the first keeps its new ones. Each is
         // valid alone, but together they are neither applied nor retail.
         s.project["exe"][2048 + 0x40] = 0x11;
       },
       conflict("exe", "The executable's greeting were changed by something else.")},
      {"other edits",
       [](SeamPack& s) { s.project["ovr/3"] = Bytes{1}; },
       conflict("ovr/3", "ovr/3 has other edits; revert it in Files to add this pack.")},
      {"extra source missing", [](SeamPack& s) { s.retail.erase("npc/1"); },
       {PackUnavailable{"npc/1 isn't on this disc"}}},
      {"source changed", [](SeamPack& s) { s.retail["ovr/4"][3] ^= 1; },
       {PackUnavailable{"ovr/4 isn't the retail file this pack patches (a base or another dump changed it)."}}},
      {"no disc copy", [](SeamPack& s) { s.disc.erase("ovr/4"); }, {PackUnavailable{"ovr/4 isn't on this disc"}}},
  };
  for (const Case& c : cases) {
    SeamPack s;
    c.change(s);
    EXPECT_EQ(s.state(), c.state) << c.name;
    // An available or applied pack hands back the very files its plan makes.
    std::vector<PlannedFile> made;
    EXPECT_EQ(pack_state(s.manifest, PackRelease::Usa, s.readers(), made), c.state) << c.name;
    const bool settled = std::holds_alternative<PackAvailable>(c.state.value) ||
                         std::holds_alternative<PackApplied>(c.state.value);
    const auto r = s.readers();
    const auto planned = plan_pack_files(s.manifest, r.retail, r.patch);
    // Settled isn't enough: the case with nothing downloaded is applied, yet its plan fails, and
    // then the list must be empty.
    if (settled && planned) {
      EXPECT_EQ(made, *planned) << c.name;
    } else {
      EXPECT_TRUE(made.empty()) << c.name;
    }
  }
}

TEST(PackApplyTest, AnotherReleaseIsUnavailableBeforeAnyRead) {
  SeamPack s;
  s.manifest.release = PackRelease::Jp;
  EXPECT_EQ(s.state(), (PackState{PackUnavailable{"This pack is for the Japan release."}}));
  // The release is compared before the first read, so a pack for another release costs no file
  // access.
  EXPECT_EQ(s.retail_reads, 0);
  // The tag is written first under "kind", followed by the chosen alternative's own fields; an
  // alternative without fields leaves the tag alone.
  EXPECT_EQ(json::to_text(PackState{PackConflict{"exe", "r"}}), R"({"kind":"conflict","file":"exe","reason":"r"})");
  EXPECT_EQ(json::to_text(PackState{PackApplied{true}}), R"({"kind":"applied","edited":true})");
  EXPECT_EQ(json::to_text(PackState{PackAvailable{}}), R"({"kind":"available"})");
}

TEST(PackApplyTest, ChangedExecutableNamesEveryDescription) {
  SeamPack s;
  // With both writes described, the message lists both in manifest order, though only the second
  // one's byte is changed below.
  s.manifest.exe_writes[1].what = "the flag";
  s.apply_all();
  s.project["exe"][2048 + 0x40] = 0x99;
  EXPECT_EQ(s.state(), conflict("exe", "The executable's greeting, the flag were changed by something else."));
  // With no description left, the message falls back to its general wording.
  s.manifest.exe_writes[0].what.clear();
  s.manifest.exe_writes[1].what.clear();
  EXPECT_EQ(s.state(), conflict("exe", "The executable's bytes this pack sets were changed by something else."));
}

TEST(PackApplyTest, SetsTheFlyoverInThePacksFile) {
  SeamPack s;
  flyover::Flyover f;
  f.waypoints = {{0, 0, 1, 0, 0, 0, 0, 0, 0}, {2, 1, 2, 0, 0, 0, 0, 0, 0}};
  f.pages = {{"Hello"}};
  auto set = set_pack_flyover(s.manifest, s.targets["ovr/4"], f, flyover::overworld_chunk);
  ASSERT_TRUE(set) << set.error().message;
  EXPECT_EQ(flyover::find_flyover_block(*set, "TWFY")->flyover, f);
  s.apply_all();
  // Staging the edited file ties the two functions together: what set_pack_flyover writes must be
  // read by pack_state as a flyover edit, not as a conflict.
  s.project["ovr/4"] = *set;
  EXPECT_EQ(s.state(), (PackState{PackApplied{true}}));

  // The message counts waypoints from zero, so the second one is reported as "Waypoint 1".
  f.waypoints[1].chunk = 324;
  EXPECT_EQ(set_pack_flyover(s.manifest, s.targets["ovr/4"], f, flyover::overworld_chunk).error(),
            (EditError{"PACK_FLYOVER", "Waypoint 1: chunk 324 isn't part of the overworld."}));
  const EditError gone{"PACK_NO_FLYOVER", "The flyover isn't in the project's file; add the pack again."};
  // Fifty zero bytes hold no block to find, which gives the same error as the manifest without a
  // flyover below.
  EXPECT_EQ(set_pack_flyover(s.manifest, Bytes(50, 0), f, flyover::overworld_chunk).error(), gone);
  PackManifest none = s.manifest;
  none.flyover.reset();
  EXPECT_EQ(set_pack_flyover(none, s.targets["ovr/4"], f, flyover::overworld_chunk).error(), gone);
}

}  // namespace
}  // namespace tw::core::pack
