/*
 * Tests address translation, digest checks, map parsing and the layout registry on small made-up
 * executables and layouts. Two helpers build the inputs, and a layout's delta or name then serves
 * as a tag that shows which layout a lookup returned. Most registry tests use a registry of their
 * own with a stand-alone source of built-in maps, so registrations don't leak from one test to
 * another. The last test goes through the process-wide registry and the real built-in maps.
 */
#include "tw-core/layout/registry.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "tw-core/digest/digest.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::layout {
namespace {

// Makes a zero-filled image with just the fields a lookup reads: magic, licence text, entry
// address and text size. Equal arguments give equal bytes and so the same digest.
Bytes exe_bytes(std::string_view licence, std::uint32_t pc0 = 0x80011000, std::uint32_t t_size = 0x800) {
  Bytes b(4096, 0);
  std::copy(release::kExeMagic.begin(), release::kExeMagic.end(), b.begin());
  std::copy(licence.begin(), licence.end(), b.begin() + release::kLicenceOffset);
  store_u32le(b.data() + release::kExeEntryPcOffset, pc0);
  store_u32le(b.data() + release::kExeTextSizeOffset, t_size);
  return b;
}

// With the default pc0 of 0 the layout can be found only by its digest, so tests of the header
// match have to pass one.
Layout layout_with(std::string sha1, std::uint32_t pc0 = 0, std::uint32_t t_size = 0, std::int64_t delta = 4) {
  Layout l;
  l.exe_sha1 = std::move(sha1);
  l.main = {{0x80000000, 0x80100000, delta}};
  l.pc0 = pc0;
  l.t_size = t_size;
  return l;
}

TEST(LayoutTranslate, FirstRangeHoldingTheAddressMovesIt) {
  Layout l;
  // The last delta is an unsigned literal, so its negation is 0x7FFD0000. Adding that to
  // 0x80030004 passes 2^32 and leaves 4, the same result a true negative delta would give.
  l.main = {{0x80010000, 0x80020000, 0x10}, {0x80018000, 0x80030000, -0x20}, {0x80030000, 0x80040000, -0x80030000}};
  EXPECT_EQ(layout_translate_address(nullptr, 0x80015000), 0x80015000u);
  EXPECT_EQ(layout_translate_address(&l, 0x80010000), 0x80010010u);
  EXPECT_EQ(layout_translate_address(&l, 0x80019000), 0x80019010u);  // both hold it; the first wins
  // The address has just left the first range but still lies in the second, so it moves by -0x20.
  EXPECT_EQ(layout_translate_address(&l, 0x80020000), 0x8001FFE0u);  // end is exclusive
  EXPECT_EQ(layout_translate_address(&l, 0x80030004), 4u);
  EXPECT_EQ(layout_translate_address(&l, 0x8000FFFF), 0x8000FFFFu);
  const Layout empty;
  EXPECT_EQ(layout_translate_address(&empty, 0x80019000), 0x80019000u);
}

TEST(LayoutTranslate, RangesWrapAndOverlaysUseTheirOwnList) {
  Layout l;
  l.main = {{100, 200, 8}, {150, 300, -4}, {0, 10, -8}};
  // Address 250 shows that the lists are separate: the main ranges move it to 246, while overlay 2
  // has no range for it and leaves it alone. Overlay 3 isn't listed, so its column repeats the
  // input.
  l.ovr[2] = {{100, 200, 1000}};
  const struct {
    std::uint32_t in, main, ovr2, ovr3;
  } cases[] = {
      {160, 168, 1160, 160},  // the first main range holding it wins
      {250, 246, 250, 250},
      {99, 99, 99, 99},
      {300, 300, 300, 300},
      {4, 4294967292u, 4, 4},  // -8 wraps
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_translate_address(&l, c.in), c.main) << c.in;
    EXPECT_EQ(layout_translate_overlay_address(&l, 2, c.in), c.ovr2) << c.in;
    EXPECT_EQ(layout_translate_overlay_address(&l, 3, c.in), c.ovr3) << c.in;
    EXPECT_EQ(layout_translate_overlay_address(nullptr, 2, c.in), c.in);
  }
}

TEST(KnownSha1, ComparesTheLowerCaseDigestOfTheWholeString) {
  const Bytes exe = {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E', 1, 2, 3};
  const std::string digest = digest::sha1_hex(exe);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // If the digest had no letters, upper and lower case would be equal and the refusal below would
  // prove nothing.
  ASSERT_NE(upper, digest);
  EXPECT_TRUE(sha1_text_matches(exe, digest));
  EXPECT_FALSE(sha1_text_matches(exe, upper));
  // Flips one bit in each byte in turn, so a digest taken over only part of the data would be
  // noticed.
  for (std::size_t i = 0; i < exe.size(); ++i) {
    Bytes changed = exe;
    changed[i] ^= 1;
    EXPECT_FALSE(sha1_text_matches(changed, digest)) << i;
  }
  EXPECT_FALSE(sha1_text_matches({}, digest));
  // No bytes still have a digest of their own, so empty input can match.
  EXPECT_TRUE(sha1_text_matches({}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

TEST(RetailExe, TheSeenDigestDecides) {
  // With no digest in the build, only the verified disc's executable passes.
  if (!kRetailUsaExeSha1.empty()) GTEST_SKIP() << "this build names the retail digest";
  const std::string seen = "1111111111111111111111111111111111111111";
  const std::string other = "2222222222222222222222222222222222222222";
  // The last case has both strings empty: equal, yet still refused, because an empty seen digest
  // means that none was seen.
  const struct {
    std::string exe, seen;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {seen, seen, std::nullopt},
      {other, seen, kRemasterExeDiffers},
      {other, "", kRemasterNeedsVerifiedDisc},
      {"", "", kRemasterNeedsVerifiedDisc},
  };
  for (const auto& c : cases) EXPECT_EQ(retail_exe_refusal(c.exe, c.seen), c.refusal) << c.exe << " " << c.seen;
}

TEST(BuiltinMaps, HaveTheBindingShape) {
  const struct {
    BuiltinMap which;
    std::size_t ranges;
  } maps[] = {{BuiltinMap::Europe, 41}, {BuiltinMap::Japan, 80}};
  for (const auto& m : maps) {
    auto l = builtin_release_map(m.which);
    ASSERT_NE(l, nullptr);
    // Compares pointers, not contents, so a second parse would fail here even with equal ranges.
    EXPECT_EQ(l, builtin_release_map(m.which));  // parsed once, shared
    EXPECT_EQ(l->exe_sha1, "");
    EXPECT_EQ(l->pc0, 0u);
    EXPECT_EQ(l->t_size, 0u);
    ASSERT_EQ(l->main.size(), m.ranges);
    EXPECT_EQ(l->main.front().start, 0x80173000u);
    EXPECT_EQ(l->main.back().end, 0x80200000u);
    // Each range starts where the one before it ends, so together with the two checks above the
    // list covers 0x80173000 up to 0x80200000 without gap or overlap.
    for (std::size_t i = 1; i < l->main.size(); ++i) EXPECT_EQ(l->main[i].start, l->main[i - 1].end);
    ASSERT_EQ(l->ovr.size(), 25u);
    // Keys are unique, so 25 of them with 1 as the smallest and 25 as the largest must be exactly
    // 1 to 25.
    EXPECT_EQ(l->ovr.begin()->first, 1u);
    EXPECT_EQ(l->ovr.rbegin()->first, 25u);
  }
}

TEST(BuiltinMaps, FirstUseFromManyThreadsParsesOnce) {
  std::vector<std::shared_ptr<const Layout>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own element of a vector that is already full size, so the
    // results need no lock; they are read after the joins.
    threads.emplace_back([&seen, i] { seen[i] = builtin_release_map(BuiltinMap::Japan); });
  }
  for (auto& t : threads) t.join();
  for (const auto& l : seen) EXPECT_EQ(l, seen.front());
}

TEST(MapFile, ReadsRangesAndRefusesMalformedText) {
  std::string why;
  auto l = parse_map_file(R"({"main": [[1, 2, -3]], "ovr": {"2": [[4, 5, 6]]}, "note": "skipped"})", &why);
  ASSERT_TRUE(l.has_value()) << why;
  EXPECT_EQ(l->main, (std::vector<AddressRange>{{1, 2, -3}}));
  EXPECT_EQ(l->ovr.at(2), (std::vector<AddressRange>{{4, 5, 6}}));

  // In order: a range of two numbers, an overlay key that isn't decimal, a start of 2^32, a delta
  // one past the signed 32-bit maximum, no "main", an array at the top, and text that breaks off.
  // The error pointer is left out here, which must work too.
  for (std::string_view bad : {
           R"({"main": [[1, 2]], "ovr": {}})",
           R"({"main": [[1, 2, 3]], "ovr": {"x": []}})",
           R"({"main": [[4294967296, 2, 3]], "ovr": {}})",
           R"({"main": [[1, 2, 2147483648]], "ovr": {}})",
           R"({"ovr": {}})",
           R"([1, 2, 3])",
           R"({"main": [)",
       }) {
    EXPECT_FALSE(parse_map_file(bad).has_value()) << bad;
  }
}

TEST(LayoutRegistry, RegisteringTheSameSha1AgainKeepsTheNewer) {
  // The built-in source gives null, so whatever this registry finds was registered here.
  LayoutRegistry reg([](BuiltinMap) { return nullptr; });
  reg.register_layout(layout_with("aa", 0, 0, 1));
  reg.register_layout(layout_with("bb", 0, 0, 2));
  reg.register_layout(layout_with("aa", 0, 0, 3));
  // The second "aa" replaced the first, so three registrations leave two layouts.
  EXPECT_EQ(reg.size(), 2u);

  Bytes exe = exe_bytes(release::kLicenceUsa);
  Layout match = layout_with(digest::sha1_hex(exe), 0, 0, 7);
  reg.register_layout(match);
  reg.register_layout(layout_with(digest::sha1_hex(exe), 0, 0, 9));
  auto found = reg.find(exe);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->main.front().delta, 9);
}

TEST(LayoutRegistry, FindsByHeaderWhenNoSha1Matches) {
  LayoutRegistry reg([](BuiltinMap) { return nullptr; });
  // The two decoys come first and each agrees with the header in one value only, so a match on the
  // text size or the entry address alone would return the wrong layout.
  reg.register_layout(layout_with("zero-pc0", 0, 0x800));
  reg.register_layout(layout_with("other-size", 0x80011000, 0x900));
  reg.register_layout(layout_with("header", 0x80011000, 0x800));
  auto found = reg.find(exe_bytes(release::kLicenceUsa, 0x80011000, 0x800));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->exe_sha1, "header");
  // A layout whose pc0 is 0 never matches by header, even a header with entry PC 0.
  EXPECT_EQ(reg.find(exe_bytes(release::kLicenceUsa, 0, 0x800)), nullptr);
  // Too short to hold a header: only the SHA-1 could match.
  EXPECT_EQ(reg.find(Bytes(31, 0)), nullptr);
}

TEST(LayoutRegistry, AnUpperCaseSha1MatchesOnlyByHeader) {
  LayoutRegistry reg([](BuiltinMap) { return nullptr; });
  const Bytes exe = exe_bytes(release::kLicenceUsa, 0x80011000, 0x800);
  std::string upper = digest::sha1_hex(exe);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The digest differs in case and pc0 is 0, so neither pass can match.
  reg.register_layout(layout_with(upper, 0, 0x800));
  EXPECT_EQ(reg.find(exe), nullptr);
  // The same upper-case text counts as the same layout when registering, so this replaces the
  // first one and the size stays 1. Now the header pass finds it.
  reg.register_layout(layout_with(upper, 0x80011000, 0x800));
  EXPECT_EQ(reg.size(), 1u);
  auto found = reg.find(exe);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->pc0, 0x80011000u);
}

TEST(LayoutRegistry, DigestBeatsHeaderAndAReplacedLayoutStaysAliveForItsReader) {
  LayoutRegistry reg([](BuiltinMap) { return nullptr; });
  const Bytes exe = exe_bytes(release::kLicenceEu, 0x80011000, 0x800);
  // Registered first and fitting the header, so it would win if digest and header were compared in
  // a single pass.
  reg.register_layout(layout_with("header", 0x80011000, 0x800, 1));
  reg.register_layout(layout_with(digest::sha1_hex(exe), 0, 0, 2));
  auto held = reg.find(exe);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->main.front().delta, 2);
  // The registry drops its pointer to the layout with delta 2, but `held` still owns it and must
  // keep reading the old value.
  reg.register_layout(layout_with(digest::sha1_hex(exe), 0, 0, 3));
  EXPECT_EQ(held->main.front().delta, 2);
  EXPECT_EQ(reg.find(exe)->main.front().delta, 3);
  // Exactly 32 bytes hold the header words the lookup compares.
  Bytes header(32, 0);
  store_u32le(header.data() + release::kExeEntryPcOffset, 0x80011000);
  store_u32le(header.data() + release::kExeTextSizeOffset, 0x800);
  ASSERT_NE(reg.find(header), nullptr);
  EXPECT_EQ(reg.find(header)->exe_sha1, "header");
}

TEST(LayoutRegistry, FallsBackOnTheLicenceText) {
  auto europe = std::make_shared<const Layout>(layout_with("", 0, 0, 11));
  auto japan = std::make_shared<const Layout>(layout_with("", 0, 0, 22));
  // The source captures the two maps by reference, so they have to be declared before the registry
  // that calls it. The checks compare pointers: the lookup must hand on the very map the source
  // gave.
  LayoutRegistry reg([&](BuiltinMap m) { return m == BuiltinMap::Europe ? europe : japan; });
  EXPECT_EQ(reg.find(exe_bytes(release::kLicenceUsa)), nullptr);
  EXPECT_EQ(reg.find(exe_bytes(release::kLicenceEu)), europe);
  EXPECT_EQ(reg.find(exe_bytes(release::kLicenceJp)), japan);
  EXPECT_EQ(reg.find(exe_bytes("Sony Computer Entertainment Inc. for Mars area")), nullptr);
  // A registered layout that doesn't match leaves the fallback in place.
  reg.register_layout(layout_with("aa", 0x1234, 0));
  EXPECT_EQ(reg.find(exe_bytes(release::kLicenceJp)), japan);
}

TEST(LayoutRegistry, ProcessRegistryUsesTheBuiltinMaps) {
  // Nothing in these tests registers a layout with the process-wide registry, so the lookup gets
  // as far as the licence text and returns the shared built-in map itself.
  EXPECT_EQ(find_exe_layout(exe_bytes(release::kLicenceEu)), builtin_release_map(BuiltinMap::Europe));
  EXPECT_EQ(find_exe_layout(exe_bytes(release::kLicenceJp)), builtin_release_map(BuiltinMap::Japan));
}

}  // namespace
}  // namespace tw::core::layout
