/*
 * Damages the dialogue pack one byte at a time, cuts it at each length, and lays out the results
 * whose header parses, staged and not. The test body builds the variants and the lay_out lambda
 * holds the checks, counting in laid the packs that got that far. The count is tested last, so the
 * test can't pass by skipping nearly everything.
 */
#include "tw-core/npc/layout/pack_layout.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::core::npc::layout {
namespace {

// Every byte of the dialogue pack damaged three ways, and every cut of it: a
// pack whose header still reads lays out inside its bytes, against the
// undamaged pack as retail and alone, and writes JSON that reads back.
TEST(PackLayoutOfDamagedPacks, StaysInsideThePackAndAnswers) {
  core::testing::place_tables_by_builtin_layouts();
  const Bytes retail = core::testing::dialogue_pack().bytes;
  fs::FileEntry entry;
  entry.id = "npc/3";
  entry.index = 3;
  const std::uint32_t limit = parse_npc_pack_header(retail).value().d_span;
  std::size_t laid = 0;
  // An ASSERT failure returns from the lambda alone, so later variants still run.
  const auto lay_out = [&](const Bytes& pack, const std::string& what) {
    const auto header = parse_npc_pack_header(pack);
    if (!header) return;
    ++laid;
    for (const bool staged : {true, false}) {
      // Retail is passed both times. The staged limit is the undamaged pack's d_span, since a
      // damaged header may give another.
      const PackLayout l = lay_out_pack(entry, {}, *header, pack, retail, staged ? limit : kNoProgramLimit, staged);
      ASSERT_EQ(l.size, pack.size()) << what;
      ASSERT_LE(l.trailing_zeros, pack.size()) << what;
      ASSERT_LE(l.code_start, l.code_end) << what;
      for (const auto& g : l.gaps) ASSERT_TRUE(g.at >= l.code_start && g.at + g.len <= l.code_end) << what;
      ASSERT_EQ(l.edited.has_value(), staged) << what;
      if (!staged) {
        for (const DoorView& d : l.doors) ASSERT_FALSE(d.retail) << what;
      }
      const std::string text = json::to_text(l);
      ASSERT_FALSE(text.empty()) << what;
      const auto back = json::from_text<PackLayout>(text);
      ASSERT_TRUE(back.has_value()) << what << ": " << back.error().message;
      ASSERT_EQ(json::to_text(*back), text) << what;
    }
  };
  for (std::size_t at = 0; at < retail.size(); ++at) {
    using Change = std::uint8_t (*)(std::uint8_t);
    // Adding 1 wraps 0xFF to 0, and a byte that is already 0xFF or 0 passes one change unaltered.
    const Change changes[] = {[](std::uint8_t) { return std::uint8_t{0xFF}; }, [](std::uint8_t) { return std::uint8_t{0}; },
                              [](std::uint8_t b) { return static_cast<std::uint8_t>(b + 1); }};
    for (const Change change : changes) {
      Bytes pack = retail;
      pack[at] = change(pack[at]);
      lay_out(pack, "byte " + std::to_string(at));
    }
    lay_out(Bytes(retail.begin(), retail.begin() + static_cast<std::ptrdiff_t>(at)), "cut at " + std::to_string(at));
  }
  // Each position gives four packs, three changed and one cut, so this asks that more than a
  // quarter be laid out.
  EXPECT_GT(laid, retail.size()) << "most damaged packs still have a header";
}

}  // namespace
}  // namespace tw::core::npc::layout
