/*
 * Fills a GameTablesSet with made-up but regular data: tables and texts placed in the boot
 * executable, and overlay, ghost, enemy and toy files keyed by canonical id. Values follow from
 * row or file numbers, so a test can work out what a reader should return. apply then hands the
 * executable's tables and the files to a DiscBuilder, which lays them out on a disc.
 */
#include "tw-core/testing/game_tables_set.hpp"

#include <fmt/format.h>

namespace tw::core::testing {
namespace {

constexpr std::uint32_t kItemTexts = 0x801B8000;   // "Item r" at 16 bytes a row
constexpr std::uint32_t kToyTexts = 0x801B9000;    // "Toy n" at 16 bytes a row
constexpr std::uint32_t kExeEnd = 0x801BA000;

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

DiscBuilder& GameTablesSet::apply(DiscBuilder& disc) const {
  exe.apply(disc);
  // Ids must exist in the disc's release, or the builder throws std::invalid_argument.
  for (const auto& [id, bytes] : files) disc.file(id, bytes);
  return disc;
}

GameTablesSet full_game_tables_set() {
  GameTablesSet set;
  GameExeTables& exe = set.exe;
  // Row 0 gets no item. Row 2 has its text at 0x801B8020 and costs 20.
  for (std::uint32_t r = 1; r < 215; ++r) {
    const std::uint32_t name = kItemTexts + 16 * r;
    exe.text(name, fmt::format("Item {}", r));
    exe.item(r, {.name = name, .price = static_cast<std::uint16_t>(10 * r), .cls = 1, .desc = name});
  }
  for (std::uint32_t n = 0; n < 72; ++n) {
    const std::uint32_t name = kToyTexts + 16 * n;
    exe.text(name, fmt::format("Toy {}", n));
    exe.toy(n, {.name = name, .pp = 3, .hp = 20, .max_hp = 20, .desc = name});
  }
  // Two records of 40 bytes. The zero fill ends each name, as only its letters are copied.
  Bytes templates(80, 0);
  for (std::size_t k = 0; k < 5; ++k) templates[k] = static_cast<std::uint8_t>("Knigh"[k]);
  for (std::size_t k = 0; k < 4; ++k) templates[40 + k] = static_cast<std::uint8_t>("Baby"[k]);
  exe.templates(std::move(templates));
  // Scripted battles: map 0x0101 with species 7, map 0x0202 with species 12.
  exe.bytes_at(0x801B53A4, {0x01, 0x01, 4, 7, 0, 0, 0, 0, 0x02, 0x02, 5, 12, 0, 0, 0, 0});
  exe.growth_code();  // defaults without the assembler
  exe.bytes_at(kExeEnd - 4, {0, 0, 0, 0});

  std::vector<std::uint16_t> remap(206);
  // Values run from 1 to 197 and then start again, so entries 197 to 205 repeat 1 to 9.
  for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<std::uint16_t>(i % 197 + 1);
  set.files["ovr/4"] = drop_overlay(remap, {0x801E0000, 0x801E0100, 0x801E0200});

  std::vector<Bytes> lists;
  std::vector<std::size_t> list_of_shop;
  for (std::uint8_t i = 0; i < 23; ++i) {
    // Shop 0 sells 1 and 2, shop 22 sells 23 and 24, so neighbouring shops share one item.
    lists.push_back({static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 2)});
    list_of_shop.push_back(i);
  }
  set.files["ovr/2"] = shop_overlay(lists, list_of_shop);

  GhostTable ghost;
  // The last value stays within 1 to 99: id 98 gives 99 and id 99 gives 1 again.
  for (std::uint32_t id = 0; id < 128; ++id) ghost.species(id, {1, 2, 3, 4}, static_cast<std::uint8_t>(id % 99 + 1));
  ghost.zone(5, {{{7, 8}, {7, 9}, {0, 0}, {0, 0}, {0, 0}}}, 3, 0, 1);
  ghost.zone(6, {{{0, 0}, {10, 7}, {0, 0}, {0, 0}, {0, 0}}}, 3, 0, 1);  // after an empty pair: not read
  ghost.zone(9, {{{11, 7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 4, 0, 2);
  ghost.story(0x105, {{{7, 1}, {0, 0}, {0, 0}}}, 6, 0, 1);
  ghost.story(0x106, {{{7, 0}, {0, 0}, {0, 0}}}, 6, 0, 1);  // no count: not there
  set.files["sys/9"] = ghost_npc(0x40, ghost, 16);
  set.files["sys/10"] = ghost_npc(0x80, ghost, 16);

  // Enemies 0 and 1 get no file here, so their table rows are left to the builder's filler.
  for (std::uint16_t n = 2; n <= 111; ++n) {
    EnemyFileSpec spec;
    spec.name_extension = n == 31 || n == 53 || n == 79 ? 1 : 0;
    spec.species = n;
    spec.name = text_bytes(fmt::format("Enemy {}", n));
    spec.dims = {10, 20, 30, 40};
    spec.level = n;
    spec.hp_base = static_cast<std::int16_t>(100 + n);
    spec.bonus = {1, 2, 3, 4};
    spec.gold = static_cast<std::int16_t>(n);
    spec.exp = static_cast<std::int16_t>(2 * n);
    spec.drop_a = 1;
    spec.drop_b = 2;
    spec.attack_names[0] = text_bytes("Bite");
    spec.section_size = 1000;
    set.files[fmt::format("enemy/{}", n)] = enemy_file(spec);
  }
  // Runs to 72 inclusive, one file more than the 72 toy rows written to the executable.
  for (std::uint16_t n = 0; n <= 72; ++n) {
    ToyFileSpec toy;
    toy.phases[0].name = text_bytes("Spin");
    toy.legacy_id = n;
    toy.dims = {10, 20, 30};
    set.files[fmt::format("toy/{}", n)] = toy_file(toy);
  }
  return set;
}

}  // namespace tw::core::testing
