#include "assets/disc_scan.hpp"

#include "assets/tmd.hpp"

#include <gtest/gtest.h>

#include "testing/game_files.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::remaster::assets {
namespace {

using core::testing::TmdPrimitive;

// A one-object TMD of `vertices` vertices and normals whose one packet is a
// lit flat triangle (kind 8) with `tag` in its colour word.
std::vector<std::uint8_t> tmd(std::uint32_t vertices, std::uint32_t tag, bool absolute = false) {
  core::testing::TmdObjectSpec o;
  o.vertices = vertices;
  o.normals = vertices;
  o.primitives.push_back(TmdPrimitive{4, 3, 0, 0x20, {tag, 0x00010000, 0x00000002}});
  return core::testing::tmd_file(core::testing::TmdSpec{absolute, {o}});
}

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> before, const std::vector<std::uint8_t>& model,
                                 std::size_t after = 8) {
  before.insert(before.end(), model.begin(), model.end());
  before.insert(before.end(), after, 0);
  return before;
}

TEST(DiscScan, OriginsFirstOccurrenceAndFlags) {
  testing::GameFiles disc;
  const std::vector<std::uint8_t> shared = tmd(3, 0x00112233);
  disc.files["toy/3"] = padded(std::vector<std::uint8_t>(16, 0xEE), shared);
  disc.files["bf/2"] = padded({}, shared);
  disc.files["sys/0"] = padded({}, tmd(3, 0x00445566, true));  // FLAGS 1: not found
  disc.files["sys/1"] = std::vector<std::uint8_t>(12, 0x41);   // too short to walk
  const DiscModelScan scan = scan_disc_models(disc);
  ASSERT_EQ(scan.models.size(), 1u);
  const ScannedModel& m = scan.models.at(*tmd_content_key(shared));
  EXPECT_EQ(m.origin, (ModelOrigin{FileOrigin{"toy/3", 16}}));
  EXPECT_EQ(m.tmd, shared);  // cut at its extent
  // Every scanned file was asked for, sys first and bf last.
  EXPECT_EQ(disc.reads.front(), "sys/0");
  EXPECT_EQ(disc.reads.back(), "bf/47");
  EXPECT_EQ(disc.reads.size(), 22u + 50 + 1 + 19 + 73 + 112 + 48);
}

TEST(DiscScan, ModelsOnWordBoundariesAmongStrayIdBytes) {
  // Bytes 0x41 everywhere before the models: none starts a model, and a
  // model one byte past a word boundary is not one.
  const std::vector<std::uint8_t> a = tmd(3, 1), b = tmd(4, 2), c = tmd(5, 3);
  std::vector<std::uint8_t> file(37, 0x41);
  file.insert(file.end(), a.begin(), a.end());  // at 37: not on a boundary
  file.resize(200, 0x41);
  file.insert(file.end(), b.begin(), b.end());  // at 200
  file.insert(file.end(), 3, 0x41);
  file.push_back(0);
  file.insert(file.end(), c.begin(), c.end());  // just after three stray id bytes
  file.push_back(0);
  DiscModelScan scan;
  scan_file_models(scan, "toy/1", file, 10);
  EXPECT_EQ(scan.models.size(), 2u);
  EXPECT_FALSE(scan.models.contains(*tmd_content_key(a)));
  EXPECT_EQ(scan.models.at(*tmd_content_key(b)).origin, (ModelOrigin{FileOrigin{"toy/1", 200}}));
  EXPECT_EQ(scan.models.at(*tmd_content_key(c)).origin,
            (ModelOrigin{FileOrigin{"toy/1", 200 + b.size() + 4}}));
}

TEST(DiscScan, PackSlotsAndSignatures) {
  core::testing::PackSpec spec;
  spec.models = {tmd(4, 1), core::testing::tmd_every_class(false)};
  spec.pose_blocks = {tmd(5, 2)};  // a TMD in the pack that is no first-group model
  const core::testing::BuiltPack pack = core::testing::build_npc_pack(spec);
  DiscModelScan scan;
  scan_file_models(scan, "npc/7", pack.bytes, 5);
  ASSERT_EQ(scan.models.size(), 3u);
  EXPECT_EQ(scan.models.at(*tmd_content_key(spec.models[0])).origin,
            (ModelOrigin{SlotOrigin{0, "npc/7", pack.block_offsets[0]}}));
  EXPECT_EQ(scan.models.at(*tmd_content_key(spec.models[1])).origin,
            (ModelOrigin{SlotOrigin{1, "npc/7", pack.block_offsets[1]}}));
  EXPECT_EQ(scan.models.at(*tmd_content_key(spec.pose_blocks[0])).origin,
            (ModelOrigin{FileOrigin{"npc/7", pack.block_offsets[2]}}));

  ObjectSignature every;
  every.counts.fill(1);
  every.vertices = 8;
  ASSERT_TRUE(scan.signature_index.contains(every));
  EXPECT_EQ(scan.signature_index.at(every),
            (std::vector<std::pair<std::uint64_t, std::uint16_t>>{{*tmd_content_key(spec.models[1]), 0}}));
  ObjectSignature flat;
  flat.counts[8] = 1;
  flat.vertices = 4;
  EXPECT_EQ(scan.signature_index.at(flat).size(), 1u);
  // Scanning the same file again adds nothing.
  scan_file_models(scan, "npc/8", pack.bytes, 5);
  EXPECT_EQ(scan.models.size(), 3u);
  EXPECT_EQ(scan.signature_index.at(flat).size(), 1u);
}

}  // namespace
}  // namespace tw::remaster::assets
