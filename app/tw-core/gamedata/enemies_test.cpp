/*
 * Builds enemy files from an EnemyFileSpec and checks what the two entry points decode from them.
 * parse_enemy_file gets the bytes directly and covers the layout, the failures and the JSON round
 * trip. load_enemy_profile goes through a built disc and then through staged copies.
 */
#include "tw-core/gamedata/enemies.hpp"

#include <gtest/gtest.h>

#include "tw-core/gamedata/arena_modules.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::EnemyFileSpec;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Shared by the layout and loader tests. The two bytes of level differ, so a read that is one byte
// off gives another number instead of passing by luck.
EnemyFileSpec proto_spec() {
  EnemyFileSpec spec;
  spec.name_extension = 1;
  spec.name = text("Twentyone-letter-name");  // 21 bytes: the whole field
  spec.level = 0x0102;
  spec.attack_names[0] = text("Bite");
  return spec;
}

TEST(EnemyProfile, TheNameExtensionShiftsEveryLaterField) {
  const Bytes file = testing::enemy_file(proto_spec());
  auto p31 = parse_enemy_file("enemy/31", 31, file, false);
  ASSERT_TRUE(p31) << p31.error().message;
  EXPECT_EQ(p31->name, "Twentyone-letter-name");
  EXPECT_TRUE(p31->proto);
  EXPECT_EQ(p31->level, 0x0102);
  EXPECT_EQ(p31->atk[0].name, "Bite");
  EXPECT_EQ(p31->raw.size(), file.size() - 28);  // shorter than 921
  EXPECT_EQ(p31->mask, kAnyModule);
  EXPECT_TRUE(p31->homes.empty());
  EXPECT_EQ(p31->prof_ofs, 28u);
  EXPECT_EQ(p31->size, file.size());

  // Read as enemy 30 the same bytes have no extension: the name stops at 20
  // bytes and the level is read one byte early.
  auto p30 = parse_enemy_file("enemy/30", 30, file, false);
  ASSERT_TRUE(p30);
  EXPECT_FALSE(p30->proto);
  EXPECT_EQ(p30->name, "Twentyone-letter-nam");
  // The spec puts level at section bytes 39 and 40 as 02 01. Enemy 30 reads bytes 38 and 39, the
  // zero high byte of unk24 and then the 02, which makes 0x0200.
  EXPECT_EQ(p30->level, 0x0200);
  // The slot name is now read from byte 70, the zero high byte of the slot's head, so it ends
  // before the B of Bite.
  EXPECT_EQ(p30->atk[0].name, "");

  // 1000 bytes is over both caps, so the copy stops at 920 plus the extension; the 600 used
  // further down is under them and is kept whole.
  EnemyFileSpec big = proto_spec();
  big.section_size = 1000;
  EXPECT_EQ(parse_enemy_file("enemy/79", 79, testing::enemy_file(big), false)->raw.size(), 921u);
  EXPECT_EQ(parse_enemy_file("enemy/78", 78, testing::enemy_file(big), false)->raw.size(), 920u);
  big.section_size = 600;
  EXPECT_EQ(parse_enemy_file("enemy/53", 53, testing::enemy_file(big), false)->raw.size(), 600u);
}

TEST(EnemyProfile, SectionAndOffsetFailures) {
  EnemyFileSpec plain;
  const Bytes exact = testing::enemy_file(plain);
  ASSERT_EQ(exact.size(), 28u + 320);
  EXPECT_TRUE(parse_enemy_file("enemy/52", 52, exact, false));
  struct Case {
    std::uint16_t n;
    Bytes bytes;
    std::string message;
  };
  Bytes far = exact;
  far[24] = 0x60;
  far[25] = 0x01;  // P = 0x160, past the 348 bytes
  // Enemy 53 needs 321 bytes, so the file that loads as enemy 52 is one short. Twenty bytes can't
  // hold the header, so the offset is reported as 0xffffffff.
  const Case cases[] = {
      {53, exact, "enemy/53: profile section is only 0x140 bytes"},
      {9, Bytes(20), "enemy/9: profile offset 0xffffffff is past the end"},
      {9, far, "enemy/9: profile offset 0x160 is past the end"},
  };
  for (const auto& c : cases) {
    auto r = parse_enemy_file(fmt::format("enemy/{}", c.n), c.n, c.bytes, false);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().code, "DATA_BAD_FORMAT");
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST(EnemyProfile, JsonKeepsSignsAndSlotArrays) {
  EnemyFileSpec spec;
  spec.name = text("Slime");
  spec.hp_base = -5;
  spec.gold = -1;
  spec.exp = -32768;
  spec.bonus = {-1, 2, -3, 4};
  // 40000 and 65535 don't fit a signed 16-bit field, so they show that dims stays unsigned while
  // the negative values above keep their sign.
  spec.dims = {40000, 1, 2, 65535};
  spec.attack_names[1] = text("Goo");
  auto p = parse_enemy_file("enemy/2", 2, testing::enemy_file(spec), false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, 2);
  EXPECT_EQ(p->file, 1);
  const std::string json = json::to_text(*p);
  EXPECT_EQ(json.substr(0, 60), R"({"id":2,"file":1,"species":0,"name":"Slime","proto":false,"s)");
  EXPECT_NE(json.find(R"("dims":[40000,1,2,65535],)"), std::string::npos);
  EXPECT_NE(json.find(R"("hpBase":-5,"bonus":[-1,2,-3,4],)"), std::string::npos);
  EXPECT_NE(json.find(R"("gold":-1,"exp":-32768,)"), std::string::npos);
  EXPECT_NE(json.find(R"("atk":[[0,"",0,0,0,0,0,0],[0,"Goo",0,0,0,0,0,0],[0,"",0,0,0,0,0,0],)"), std::string::npos);
  EXPECT_NE(json.find(R"("mask":4294967295,"homes":[]})"), std::string::npos);
  EXPECT_EQ(json.find("raw"), std::string::npos);
  EnemyProfile retail = *p;
  // A short value unlike the project's bytes shows that each raw array in the reply comes from its
  // own profile.
  retail.raw = {1, 2};
  const std::string detail = json::to_text(enemy_detail(*p, retail, true));
  EXPECT_EQ(detail.substr(0, 18), R"({"profile":{"id":2)");
  EXPECT_NE(detail.find(R"("homes":[]},"raw":[0,0,83,108,105,109,101,0,)"), std::string::npos);
  EXPECT_NE(detail.find(R"(],"retailRaw":[1,2],"staged":true})"), std::string::npos);

  auto back = json::from_text<EnemyProfile>(json);
  ASSERT_TRUE(back);
  EnemyProfile expected = *p;
  // operator== also compares raw, which the JSON leaves out, so it must be emptied before the
  // comparison.
  expected.raw.clear();
  EXPECT_EQ(*back, expected);
}

TEST(EnemyProfile, LoaderReadsThroughTheSourceWithTheModuleMask) {
  testing::GameExeTables tables;
  testing::DiscBuilder builder;
  EnemyFileSpec spec = proto_spec();
  spec.lists = {{0, {testing::EnemyScriptRecord{1, 0, 0, 0, 0, 0, 0}}}};
  tables.apply(builder).file("enemy/31", testing::enemy_file(spec));
  auto disc = testing::open_game_data_disc(builder.build());
  const std::vector<std::uint32_t> pointers = {0x8014F00C};

  auto p = load_enemy_profile(GameDataSource{disc->view(), disc->exe}, 31, pointers, {});
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->name, "Twentyone-letter-name");
  EXPECT_EQ(p->size, 2048u);  // the disc's size is whole sectors
  // Sector padding leaves 2048 - 28 = 2020 bytes after the offset, so the copy reaches its full
  // 921 however short the built section was.
  EXPECT_EQ(p->raw.size(), 921u);
  EXPECT_EQ(p->mask, 0x00100040u);

  // A staged copy of exactly P + 320 bytes loads for a plain enemy; one byte
  // less fails with the offset message.
  overlay::StagedFiles staged;
  const Bytes exact = testing::enemy_file({});
  staged["enemy/2"] = std::make_shared<const Bytes>(exact);
  // 347 bytes against the 28 + 320 needed: the offset itself is inside the file, but the profile
  // doesn't fit after it.
  staged["enemy/3"] = std::make_shared<const Bytes>(exact.begin(), exact.end() - 1);
  staged["enemy/4"] = std::make_shared<const Bytes>(Bytes(10));
  const GameDataSource source{disc->view(&staged), disc->exe};
  EXPECT_TRUE(load_enemy_profile(source, 2, pointers, {}));
  auto short3 = load_enemy_profile(source, 3, pointers, {});
  ASSERT_FALSE(short3);
  EXPECT_EQ(short3.error().message, "enemy/3: profile offset 0x1c is past the end");
  auto tiny = load_enemy_profile(source, 4, pointers, {});
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error().message, "enemy/4: profile offset 0xffffffff is past the end");
}

}  // namespace
}  // namespace tw::core::gamedata
