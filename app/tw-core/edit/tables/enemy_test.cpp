/*
 * Edits enemy files built in memory and compares the results byte by byte as well as through the
 * parser. sample_file makes a file with known values and leftover bytes, parse decodes it, and the
 * tests change some fields, call apply_enemy_fields and look at both the wanted values and the
 * bytes that must stay. Enemies 5 and 31 stand for the two name field lengths, 20 and 21 bytes.
 * The last test covers the JSON form of the same record.
 */
#include "tw-core/edit/tables/enemy.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::edit {
namespace {

using gamedata::EnemyProfile;
using gamedata::parse_enemy_file;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Enemy n's file with a name whose field holds bytes after its first zero,
// its profile at `offset`, and script lists after the profile.
Bytes sample_file(std::uint16_t n, std::uint32_t offset = 40) {
  testing::EnemyFileSpec spec;
  // The name field's length follows from the enemy number, so the built file has to use the same
  // extension the parser and the writer work out from n.
  spec.name_extension = gamedata::enemy_name_extension(n);
  spec.profile_offset = offset;
  spec.name = text("Slime");
  spec.name.push_back(0);
  spec.name.push_back('Z');  // left over after the terminator
  spec.level = 12;
  // The small values differ from one another, and some are negative, so a mixed-up offset or a
  // lost sign shows in a comparison.
  spec.dims = {1, 2, 3, 4};
  spec.hp_base = -5;
  spec.bonus = {6, 7, 8, 9};
  spec.gold = 30;
  spec.exp = 40;
  spec.drop_a = 0x0101;
  spec.drop_b = 0x0202;
  spec.section_size = 700;
  return testing::enemy_file(spec);
}

// Reports a failed parse without ending the test, as a function with a return value has to, and
// then hands back an empty profile.
EnemyProfile parse(std::uint16_t n, const Bytes& file) {
  auto p = parse_enemy_file("enemy/" + std::to_string(n), n, file, false);
  EXPECT_TRUE(p) << p.error().message;
  return p ? *p : EnemyProfile{};
}

TEST(EnemyFields, EveryValueReadsBackAndNoOtherByteChanges) {
  for (const std::uint16_t n : {5, 31}) {
    SCOPED_TRACE(n);
    const Bytes file = sample_file(n);
    const EnemyProfile before = parse(n, file);
    // The values follow the member order of EnemyFields. Negative numbers go to signed members,
    // and 0x89ABCDEF has four different bytes, so a wrong byte order in the 32-bit value would
    // show.
    EnemyFields f{"Big Slime", 11, 12, 13, 14, 15, -16, 17, -18, 19, 20, 21, 0x89ABCDEF, 23, -24, 25, 26, 27, 28, 29};
    auto out = apply_enemy_fields(before, file, f);
    ASSERT_TRUE(out) << out.error().message;
    ASSERT_EQ(out->size(), file.size());
    const EnemyProfile after = parse(n, *out);
    EXPECT_EQ(enemy_fields_from_profile(after), f);
    // Only the name field and the written values (profile bytes 2 to 67 + E) may differ.
    const std::size_t e = gamedata::enemy_name_extension(n);
    for (std::size_t i = 0; i < file.size(); ++i) {
      // The profile starts at 40. With E = 0 the skipped range is 42 to 107: from the start of the
      // name field to the last chance byte.
      if (i >= 40 + 2 && i < 40 + 68 + e) continue;
      ASSERT_EQ((*out)[i], file[i]) << "byte " << i;
    }
    // These are parts of the profile that can't be edited. The atk here is the profile's own
    // member; the editable atk comes from bonus[1].
    EXPECT_EQ(after.atk, before.atk);
    EXPECT_EQ(after.scr, before.scr);
  }
}

TEST(EnemyFields, ValuesAlreadyThereLeaveTheirBytesAlone) {
  Bytes file = sample_file(5);
  // Bytes no reader shows: after the name's zero, and an odd unk22.
  const EnemyProfile profile = parse(5, file);
  // Taken straight from the profile, so no value differs and the writer should touch nothing.
  const EnemyFields same = enemy_fields_from_profile(profile);
  auto out = apply_enemy_fields(profile, file, same);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, file);  // the 'Z' after the name's zero survives

  // Only level: bytes 38 and 39 (+E) of the profile.
  for (const std::uint16_t n : {5, 53}) {
    const Bytes f = sample_file(n);
    const EnemyProfile p = parse(n, f);
    EnemyFields level = enemy_fields_from_profile(p);
    level.level = 13;
    auto changed = apply_enemy_fields(p, f, level);
    ASSERT_TRUE(changed);
    // Going from 12 to 13 changes just the low byte, for enemy 5 at 40 + 38 = 78. The high byte at
    // 79 stays zero and is checked with the unchanged ones.
    const std::size_t at = 40 + 38 + gamedata::enemy_name_extension(n);
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (i == at) {
        EXPECT_EQ((*changed)[i], 13);
      } else {
        EXPECT_EQ((*changed)[i], f[i]) << n << " byte " << i;
      }
    }
    // The list holds the JSON key of the one value that differs.
    EXPECT_EQ(changed_enemy_fields(level, enemy_fields_from_profile(p)), std::vector<std::string>{"level"});
  }
}

TEST(EnemyFields, NameChecks) {
  struct Case {
    std::uint16_t n;
    std::string name;
    const char* code;  // "" accepted
    std::string message;
  };
  // The longest accepted name and the one a character longer are tried for both field lengths. The
  // tab and the right-to-left override U+202E must appear in the message as code points, not as
  // raw characters that would disturb the text.
  const Case cases[] = {
      {5, std::string(19, 'a'), "", ""},
      {5, std::string(20, 'a'), "ENEMY_NAME_LONG", "The name is 20 characters; the field holds 19."},
      {31, std::string(20, 'a'), "", ""},
      {31, std::string(21, 'a'), "ENEMY_NAME_LONG", "The name is 21 characters; the field holds 20."},
      // The characters are looked at before the length.
      {5, std::string(30, 'a') + "\u00e9", "ENEMY_NAME_CHARS",
       "The name can only use printable ASCII; \u201c\u00e9\u201d isn't one."},
      {5, "Tab\there", "ENEMY_NAME_CHARS", "The name can only use printable ASCII; \u201cU+0009\u201d isn't one."},
      {5, "evil\u202Egnp", "ENEMY_NAME_CHARS", "The name can only use printable ASCII; \u201cU+202E\u201d isn't one."},
      {5, "\u30b9\u30e9", "ENEMY_NAME_CHARS", "The name can only use printable ASCII; \u201c\u30b9\u201d isn't one."},
      {5, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = sample_file(c.n);
    const EnemyProfile p = parse(c.n, file);
    EnemyFields f = enemy_fields_from_profile(p);
    f.name = c.name;
    auto out = apply_enemy_fields(p, file, f);
    // An empty code marks a name that must be accepted.
    if (*c.code == 0) {
      ASSERT_TRUE(out) << out.error().message;
      const std::size_t field = 20 + gamedata::enemy_name_extension(c.n);
      // The name field starts at file byte 42: profile offset 40 plus 2. The expected bytes are
      // padded to the full field, so the empty name must give zeros throughout.
      const Bytes name(out->begin() + 42, out->begin() + 42 + static_cast<std::ptrdiff_t>(field));
      Bytes want(c.name.begin(), c.name.end());
      want.resize(field, 0);
      EXPECT_EQ(name, want);  // zeros to the end, the old 'Z' gone
      EXPECT_EQ(parse(c.n, *out).name, c.name);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().code, c.code);
      EXPECT_EQ(out.error().message, c.message);
    }
  }
}

TEST(EnemyFields, ShortOrMisplacedProfiles) {
  const Bytes file = sample_file(31);
  EnemyProfile p = parse(31, file);
  const EnemyFields f = enemy_fields_from_profile(p);
  // The profile offset moved near the end: the profile runs past the file.
  p.prof_ofs = static_cast<std::uint32_t>(file.size() - 320);
  auto past = apply_enemy_fields(p, file, f);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), (EditError{"ENEMY_SHORT", "enemy/31: the profile runs past the file end"}));
  // A profile inside the header: writing `size` would rewrite the profile offset itself.
  testing::EnemyFileSpec inside;
  inside.profile_offset = 0;
  inside.section_size = 600;
  const Bytes overlapping = testing::enemy_file(inside);
  // The parser accepts a profile at offset 0, so the refusal has to come from apply_enemy_fields.
  const EnemyProfile q = parse(2, overlapping);
  EnemyFields g = enemy_fields_from_profile(q);
  g.size = 0x1234;
  auto refused = apply_enemy_fields(q, overlapping, g);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (EditError{"DATA_BAD_FORMAT", "enemy/2: the profile at 0x0 overlaps the file header"}));

  // Calls the inner function directly, since apply_enemy_fields checks the length first with its
  // own message. The offset moved above doesn't matter, because write_enemy_fields works on the
  // bytes it is given. 0x140 is 320, one less than needed.
  auto few = write_enemy_fields(p, ByteSpan(file).subspan(0, 320), f);
  ASSERT_FALSE(few);
  EXPECT_EQ(few.error(), (EditError{"ENEMY_SHORT", "enemy/31 has only 0x140 profile bytes"}));
}

TEST(EnemyFields, JsonNeedsEveryKeyOnceAndKeepsItsOrder) {
  const EnemyFields f{"A", 1, 2, 3, 4, 5, -6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const std::string text = serialize_enemy_fields(f);
  EXPECT_EQ(text, R"({"name":"A","size":1,"height":2,"depth":3,"width":4,"level":5,"hpBase":-6,"spd":7,"atk":8,)"
                  R"("def":9,"stat":10,"ai":11,"aff":12,"imm":13,"gold":14,"exp":15,"dropA":16,"dropB":17,)"
                  R"("chanceA":18,"chanceB":19})");
  // Dropping the first character removes the opening brace, so the text gets one unknown key in
  // front. Such a key is ignored.
  auto back = json::from_text<EnemyFields>(R"({"extra":true,)" + text.substr(1));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, f);
  // Missing keys are an error; they don't fall back to the members' defaults of zero.
  EXPECT_FALSE(json::from_text<EnemyFields>(R"({"name":"A"})"));
  // The first 12 characters are the brace, the name entry and its comma. With them replaced, the
  // repeated name is the one thing wrong with the object.
  EXPECT_FALSE(json::from_text<EnemyFields>(R"({"name":"A","name":"B",)" + text.substr(12)));
  std::string big = text;
  // 256 is one more than a byte holds and must be refused, not wrapped to 0.
  big.replace(big.find(R"("chanceB":19)"), 12, R"("chanceB":256)");
  EXPECT_FALSE(json::from_text<EnemyFields>(big));
}

}  // namespace
}  // namespace tw::core::edit
