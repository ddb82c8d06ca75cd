/*
 * Checks the shape test, the content end and the trim decision with small files made by the
 * testing builders. Most tests are tables of named cases run by one loop, and the name is printed
 * when a case fails. Expected ends are worked out from the layout, as table bytes plus the
 * sections before the last plus the content, and zeros are often appended to show that padding is
 * not counted.
 */
#include "tw-core/container/file_shape.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::container {
namespace {

using namespace tw::core::testing;
using fs::FileKind;

Bytes padded(Bytes b, std::size_t zeros) {
  b.resize(b.size() + zeros, 0);
  return b;
}

// A 4-bit image with a 16-entry CLUT. The image width counts 16-bit units, so 2 x 2 units need the
// 8 bytes of pixels given.
Bytes small_tim() { return tim_file({0x08, {0, 480, 16, 1}, std::vector<std::uint16_t>(16, 0x1234), {0, 0, 2, 2}, Bytes(8, 0x77)}); }
Bytes small_tmd() { return tmd_file({false, {TmdObjectSpec{3, 1, {{4, 2, 0, 0x35}}, 0}}}); }

Bytes npc_header(std::uint32_t p, std::uint32_t d, std::size_t size) {
  Bytes b(size, 0);
  // Below 8 bytes the two words would not fit, so the buffer stays zero. The "too short" case
  // relies on this with a size of 7.
  if (size >= 8) {
    store_u32le(b.data(), p);
    store_u32le(b.data() + 4, d);
  }
  return b;
}

// The word 8, the offset E of the model, a TIM at 8, zeros up to E, the model.
Bytes arena(std::uint32_t model_at) {
  Bytes b(8, 0);
  store_u32le(b.data(), 8);
  store_u32le(b.data() + 4, model_at);
  const Bytes tim = small_tim();
  b.insert(b.end(), tim.begin(), tim.end());
  b.resize(model_at, 0);
  const Bytes tmd = small_tmd();
  b.insert(b.end(), tmd.begin(), tmd.end());
  return b;
}

// Sections of 8 zero bytes put section i at 4 * n + 8 * i, which makes the offsets in the tests
// easy to work out. Zeros match no content reader, so a test replaces the last section when it
// needs a findable end.
std::vector<Bytes> zero_sections(std::size_t n) { return std::vector<Bytes>(n, Bytes(8, 0)); }

TEST(HeaderLooksRight, ByKind) {
  const Bytes tim = small_tim();
  Bytes not_tim = tim;
  // Damages the first byte, the TIM's identifier, and leaves the rest intact, so a refusal can
  // only come from that byte.
  not_tim[0] = 0x11;
  const Bytes banked = banked_file(8, 16, 100);
  struct Case {
    const char* name;
    FileKind kind;
    std::uint16_t index;
    Bytes bytes;
    bool pass;
  };
  // The npc rows each break one condition of a valid header with P = 8 and D = 12 in 16 bytes.
  // Files with too few sections fail because their first offset points into the longer table: 4
  // sections start at 16, but a toy table takes 32 bytes and one for enemy/2 takes 28. The kinds
  // without a shape pass even with no bytes.
  const std::vector<Case> cases = {
      {"movie", FileKind::Movie, 0, {}, true},
      {"null", FileKind::Null, 0, {}, true},
      {"sys", FileKind::Sys, 1, {}, true},
      {"world", FileKind::World, 0, {}, true},
      {"ovr", FileKind::Ovr, 2, {}, true},
      {"spare", FileKind::Spare, 0, {}, true},
      {"npc", FileKind::Npc, 0, npc_header(8, 12, 16), true},
      {"npc P below 8", FileKind::Npc, 0, npc_header(4, 12, 16), false},
      {"npc P not a multiple of 4", FileKind::Npc, 0, npc_header(10, 12, 16), false},
      {"npc D not above P", FileKind::Npc, 0, npc_header(12, 12, 16), false},
      {"npc D at the end", FileKind::Npc, 0, npc_header(8, 16, 16), false},
      {"npc too short", FileKind::Npc, 0, npc_header(8, 12, 7), false},
      {"npcsnd", FileKind::NpcSnd, 0, banked, true},
      {"bgm", FileKind::Bgm, 3, banked, true},
      {"bgm data cut short", FileKind::Bgm, 3, Bytes(banked.begin(), banked.end() - 1), false},
      {"npcsnd not banked", FileKind::NpcSnd, 0, tim, false},
      {"fe", FileKind::Fe, 0, tim, true},
      {"fe not a TIM", FileKind::Fe, 0, not_tim, false},
      {"bf", FileKind::Bf, 0, arena(64), true},
      {"bf first word not 8", FileKind::Bf, 0, [] { Bytes b = arena(64); b[0] = 12; return b; }(), false},
      {"bf no TIM at 8", FileKind::Bf, 0, npc_header(8, 64, 80), false},
      {"bf only the first word", FileKind::Bf, 0, Bytes{8, 0, 0, 0}, false},
      {"toy", FileKind::Toy, 0, offset_table_file(zero_sections(8)), true},
      {"toy of 4 sections", FileKind::Toy, 0, offset_table_file(zero_sections(4)), false},
      {"pb", FileKind::Pb, 0, offset_table_file(zero_sections(6)), true},
      {"knight", FileKind::Knight, 0, offset_table_file(zero_sections(4)), true},
      {"knight offset in the table", FileKind::Knight, 0, offset_table_raw({12, 16, 16, 16}, 32), false},
      {"enemy/0 of 4", FileKind::Enemy, 0, offset_table_file(zero_sections(4)), true},
      {"enemy/1 of 4", FileKind::Enemy, 1, offset_table_file(zero_sections(4)), true},
      {"enemy/2 of 4", FileKind::Enemy, 2, offset_table_file(zero_sections(4)), false},
      {"enemy/2 of 7", FileKind::Enemy, 2, offset_table_file(zero_sections(7)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(header_looks_right(c.kind, c.index, c.bytes), c.pass) << c.name;
}

TEST(ContentEnd, SoundTextureAndArenaFiles) {
  const Bytes tim = small_tim();
  const Bytes sound = indexed_sound_file(100);
  const Bytes banked = banked_file(8, 16, 100);
  const Bytes model = arena(64);
  struct Case {
    const char* name;
    FileKind kind;
    std::uint16_t index;
    Bytes bytes;
    std::optional<std::uint64_t> end;
  };
  // Ends are measured from the start of the file: 2048 + 100 = 2148 for sys/1, and 16 + 2048 + 100
  // = 2164 for the banked files. Losing data affects the two differently: sys/1 then has no end,
  // while the bgm file, 50 bytes short, still reports 2164, which is past its own length.
  const std::vector<Case> cases = {
      {"sys/1 index block", FileKind::Sys, 1, padded(sound, 300), 2148},
      {"sys/1 data cut short", FileKind::Sys, 1, Bytes(sound.begin(), sound.end() - 1), std::nullopt},
      {"sys/1 not a block", FileKind::Sys, 1, index_block(0x80001), std::nullopt},
      {"sys/8 banked", FileKind::Sys, 8, padded(banked, 300), 16 + 2048 + 100},
      {"npcsnd banked", FileKind::NpcSnd, 4, padded(banked, 10), 16 + 2048 + 100},
      {"bgm banked data cut short", FileKind::Bgm, 0, Bytes(banked.begin(), banked.end() - 50), 16 + 2048 + 100},
      {"bgm not banked", FileKind::Bgm, 0, tim, std::nullopt},
      {"sys/3 TIM", FileKind::Sys, 3, padded(tim, 300), tim.size()},
      {"fe TIM", FileKind::Fe, 9, padded(tim, 300), tim.size()},
      {"fe not a TIM", FileKind::Fe, 9, Bytes(300, 0), std::nullopt},
      {"bf TIM and model", FileKind::Bf, 0, padded(model, 300), model.size()},
      {"bf model offset past the end", FileKind::Bf, 0,
       [&] { Bytes b = model; store_u32le(b.data() + 4, static_cast<std::uint32_t>(b.size() + 1)); return b; }(),
       std::nullopt},
      {"bf first word not 8", FileKind::Bf, 0, [&] { Bytes b = model; b[0] = 9; return b; }(), std::nullopt},
      {"movie", FileKind::Movie, 0, tim, std::nullopt},
      {"null", FileKind::Null, 0, tim, std::nullopt},
      {"world", FileKind::World, 0, tim, std::nullopt},
      {"ovr", FileKind::Ovr, 1, tim, std::nullopt},
      {"npc", FileKind::Npc, 0, npc_header(8, 12, 16), std::nullopt},
      {"spare", FileKind::Spare, 0, tim, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(content_end(c.kind, c.index, c.bytes), c.end) << c.name;
}

TEST(ContentEnd, ContainersEndWithTheSectionThatStartsLast) {
  const Bytes tim = small_tim();
  const Bytes tmd = small_tmd();
  const Bytes sound = indexed_sound_file(40);

  // The last section holds a model and 100 zeros. The split counts those zeros as part of the
  // section, so the expected end has to come from reading the model, not from the section's size.
  std::vector<Bytes> toy = zero_sections(8);
  toy.back() = padded(tmd, 100);
  // 32 bytes of table and seven sections of 8 put the last one at 88.
  const std::uint64_t toy_last = 4 * 8 + 7 * 8;

  std::vector<Bytes> pb = zero_sections(6);
  pb.back() = padded(tim, 100);
  const std::uint64_t pb_last = 4 * 6 + 5 * 8;

  std::vector<Bytes> knight = zero_sections(4);
  knight.back() = padded(sound, 100);
  // 16 + 24 = 40, so the index block ends at 40 + 2048 + 40 = 2128.
  const std::uint64_t knight_last = 4 * 4 + 3 * 8;

  // The enemy's 7th section starts last: its content is 920 bytes, whatever it holds.
  std::vector<Bytes> enemy = zero_sections(7);
  // The section is 1920 bytes long, so the expected 920 can come neither from its size nor from
  // the end of the file.
  enemy.back() = padded(Bytes(920, 0x33), 1000);
  const std::uint64_t enemy_last = 4 * 7 + 6 * 8;

  // Here the 6th section starts last and holds a TIM; the 7th lies before it.
  Bytes enemy_sixth_last = offset_table_raw({28, 28, 28, 28, 28, 40, 28}, 40);
  // The raw table is made up to 40 bytes, so the appended TIM starts exactly at the 6th offset.
  // Having 7 sections is not enough for the fixed length: the 7th must also be the one that starts
  // last.
  enemy_sixth_last.insert(enemy_sixth_last.end(), tim.begin(), tim.end());
  enemy_sixth_last = padded(enemy_sixth_last, 50);

  // The 6th and 7th share the last offset: the later in table order counts.
  Bytes enemy_tied = offset_table_raw({28, 28, 28, 28, 28, 40, 40}, 40);
  // A readable TIM sits at the shared offset, yet 40 + 920 is expected. Choosing the 7th on a tie
  // and applying the fixed length before any reader is tried are both needed for that.
  enemy_tied.insert(enemy_tied.end(), tim.begin(), tim.end());

  std::vector<Bytes> enemy0 = zero_sections(4);
  // A 4-section enemy file has no 7th section, so its last section is read by content like that of
  // any other container.
  enemy0.back() = padded(tmd, 10);

  std::vector<Bytes> junk = zero_sections(8);
  // A run of 0xEE is neither a model, a TIM nor an index block, so the container splits well but
  // has no known end.
  junk.back() = Bytes(100, 0xEE);

  struct Case {
    const char* name;
    FileKind kind;
    std::uint16_t index;
    Bytes bytes;
    std::optional<std::uint64_t> end;
  };
  // The "not a container" row has 20 bytes, fewer than the 24 that a table of 6 offsets takes.
  const std::vector<Case> cases = {
      {"toy ends with a model", FileKind::Toy, 5, offset_table_file(toy), toy_last + tmd.size()},
      {"pb ends with a TIM", FileKind::Pb, 0, offset_table_file(pb), pb_last + tim.size()},
      {"knight ends with an index block", FileKind::Knight, 0, offset_table_file(knight), knight_last + 2048 + 40},
      {"enemy/5 7th section", FileKind::Enemy, 5, offset_table_file(enemy), enemy_last + 920},
      {"enemy/5 6th section last", FileKind::Enemy, 5, enemy_sixth_last, 40 + tim.size()},
      {"enemy/5 tie goes to the 7th", FileKind::Enemy, 5, enemy_tied, 40 + 920},
      {"enemy/0 of 4 sections", FileKind::Enemy, 0, offset_table_file(enemy0), 4 * 4 + 3 * 8 + tmd.size()},
      {"last section of no known shape", FileKind::Toy, 0, offset_table_file(junk), std::nullopt},
      {"not a container", FileKind::Pb, 0, Bytes(20, 0), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(content_end(c.kind, c.index, c.bytes), c.end) << c.name;

  const Bytes enemy5 = offset_table_file(enemy);
  // Runs both steps together: the content ends at 76 + 920 = 996, and the 1000 zeros after it are
  // fewer than 2048, so the file is cut there.
  EXPECT_EQ(trim_point(enemy5, content_end(FileKind::Enemy, 5, enemy5)), enemy_last + 920);
}

TEST(TrimPoint, OnlyAShortRunOfZerosIsCut) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::uint64_t> end;
    std::optional<std::uint64_t> cut;
  };
  const Bytes content(100, 0xAB);
  // The first two rows sit on either side of the limit: 2047 zeros are cut and 2048 are kept. The
  // row with one non-zero byte puts it last, so the whole tail has to be scanned. In the "end 0"
  // row the tail is short and all zero, so only the rule against 0 can refuse it.
  const std::vector<Case> cases = {
      {"zeros after the end", padded(content, 2047), 100, 100},
      {"a whole sector of zeros after the end", padded(content, 2048), 100, std::nullopt},
      {"a non-zero byte after the end", [&] { Bytes b = padded(content, 50); b.back() = 1; return b; }(), 100,
       std::nullopt},
      {"end at the file's end", content, 100, std::nullopt},
      {"end past the file", content, 101, std::nullopt},
      {"end 0", Bytes(10, 0), 0, std::nullopt},
      {"no end", padded(content, 10), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_point(c.bytes, c.end), c.cut) << c.name;
}

}  // namespace
}  // namespace tw::core::container
