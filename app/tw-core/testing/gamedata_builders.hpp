#pragma once
// Game-data fixtures written from the formats, independently of the readers:
// the boot executable's tables (items, templates, texts, the growth code
// assembled at build time), the overlays ovr/2 (shop lists) and ovr/4 (drop
// remap, RAM pointer list), and a DiscBuilder disc opened for the readers.
//
//   GameExeTables exe;
//   exe.text(0x80100000, "Herb").item(1, {.name = 0x80100000, .price = 10});
//   auto disc = open_game_data_disc(exe.apply(DiscBuilder()).file("ovr/2", shop_overlay(...)).build());

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

// Where the fixtures' executable loads; every table address lies above it.
inline constexpr std::uint32_t kGameExeLoadAddress = 0x80010000;

// One 20-byte row of the item table.
struct ItemRowBytes {
  std::uint32_t name = 0;
  std::uint16_t price = 0;
  std::uint16_t cls = 0;
  std::uint8_t stat = 0;
  std::uint8_t val = 0;
  std::uint8_t stat2 = 0;
  std::int8_t val2 = 0;
  std::uint16_t elem = 0;
  std::uint16_t unused = 0;
  std::uint32_t desc = 0;
};

// One 24-byte row of the toy roster.
struct ToyRowBytes {
  std::uint32_t name = 0;
  std::uint16_t pp = 0;
  std::uint16_t hp = 0;
  std::uint16_t max_hp = 0;
  std::uint8_t row_byte = 0;
  std::uint8_t category = 0;
  std::uint16_t flags = 0;
  std::uint16_t target = 0;
  std::uint32_t fx = 0;
  std::uint32_t desc = 0;
};

// Bytes of a game executable by RAM address, laid over zeros.
class GameExeTables {
 public:
  // Raw bytes at a RAM address.
  GameExeTables& bytes_at(std::uint32_t address, Bytes bytes);
  // Little-endian words at a RAM address.
  GameExeTables& words_at(std::uint32_t address, const std::vector<std::uint32_t>& words);
  // A zero-terminated text at a RAM address (its bytes as given).
  GameExeTables& text(std::uint32_t address, std::string_view text);
  // Row `row` of the item table at 0x801B5614 (or at `table` for a moved one).
  GameExeTables& item(std::uint32_t row, const ItemRowBytes& fields, std::uint32_t table = 0x801B5614);
  // Row `row` of the toy roster at 0x801B69E0.
  GameExeTables& toy(std::uint32_t row, const ToyRowBytes& fields);
  // The two party templates (80 bytes at 0x801B552C), zeros unless given.
  GameExeTables& templates(Bytes bytes);
  // The assembled growth code at 0x8017D808: EXP step 15, level-up compare 5
  // and cases pp, spd, atk, def. False when the cross assembler was missing at
  // build time (the caller skips).
  bool growth_code();

  // A standalone PS-X EXE loading at kGameExeLoadAddress, long enough for every
  // byte given and at least `min_end` (a RAM address) when set.
  Bytes exe(std::uint32_t min_end = 0) const;
  // The same parsed, with an optional layout.
  release::BootExe boot_exe(std::shared_ptr<const layout::Layout> layout = nullptr, std::uint32_t min_end = 0) const;
  // Places the executable's load address at kGameExeLoadAddress and writes the bytes.
  DiscBuilder& apply(DiscBuilder& disc) const;

 private:
  std::vector<std::pair<std::uint32_t, Bytes>> patches_;  // laid in order, later over earlier
};

// The assembled growth blob (placed at 0x8017D808), none without the assembler.
std::optional<Bytes> assembled_growth_code();

// ovr/2 with the shop pool at 0x1DD04 and the 23 pointers at 0x1DE00: `lists`
// stored in order from the pool's start (each zero-terminated, the next at
// `align`), shop i pointing at list `list_of_shop[i]`.
Bytes shop_overlay(const std::vector<Bytes>& lists, const std::vector<std::size_t>& list_of_shop,
                   std::uint32_t align = 1, std::size_t size = 0x1DE5C);
// ovr/4 with the drop remap at 0x1EAFC and the RAM pointer list at 0x1EC98.
Bytes drop_overlay(const std::vector<std::uint16_t>& remap, const std::vector<std::uint32_t>& pointers,
                   std::size_t size = 0x1EC98 + 0x400);

// Table T of ghost.npc (4544 bytes): species records at 0, zones at 640,
// story battles at 3968, each written from its fields.
class GhostTable {
 public:
  GhostTable& species(std::uint32_t id, std::array<std::uint8_t, 4> group, std::uint8_t level);
  GhostTable& zone(std::uint32_t id, const std::array<std::array<std::uint8_t, 2>, 5>& pairs, std::uint8_t arena,
                   std::uint8_t flags, std::uint8_t area);
  // `id` 0x100 to 0x13F.
  GhostTable& story(std::uint32_t id, const std::array<std::array<std::uint8_t, 2>, 3>& formation,
                    std::uint8_t arena, std::uint8_t flags, std::uint8_t area);
  const Bytes& bytes() const { return table_; }

 private:
  Bytes table_ = Bytes(4544, 0);
};
// A ghost.npc copy: a 36-byte header (bytes 0 to 31 a fixed pattern, T at 32),
// filler up to T, the table, then `tail` bytes of 0xEE.
Bytes ghost_npc(std::uint32_t t, const GhostTable& table, std::size_t tail = 0);

// One 44-byte ability record of a toy file.
struct ToyPhaseBytes {
  Bytes name{};  // at most 20 bytes
  std::uint8_t flag = 0;
  std::uint8_t attr = 0;
  std::uint32_t resist = 0;
  std::uint16_t status = 0;
  std::uint16_t target = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::uint8_t timing = 0;
  std::uint8_t kind = 0;
  std::uint16_t effect = 0;
};

// A toy file: eight section offsets, then sections 0 to 7 back to back.
// Section 1 is the ability block (three records, the word at 132, the id at
// 136, the dims at 138), the six sequence slots at 144, the empty mark at 156
// and the sequence data from 168.
struct ToyFileSpec {
  std::array<ToyPhaseBytes, 3> phases{};
  std::uint32_t unk84 = 0;
  std::uint16_t legacy_id = 0;
  std::array<std::uint16_t, 3> dims{};
  std::array<std::uint16_t, 6> slots{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  std::uint16_t empty_mark = 0xFFFF;
  Bytes sequence_data{};
  Bytes poses{};         // section 0
  Bytes effect_model{};  // section 4
  Bytes texture{};       // section 6
  Bytes model{};         // section 7
};
// Section 1 alone: the 144-byte ability block and what follows it.
Bytes toy_ability_section(const ToyFileSpec& spec);
Bytes toy_file(const ToyFileSpec& spec);

// One script record of an enemy: seven u16 values, the fifth an action number.
using EnemyScriptRecord = std::array<std::uint16_t, 7>;

// An enemy file: the 28-byte header with the profile offset at bytes 24 to 27,
// zeros up to it, then the profile (its fields after the name one byte later
// when `name_extension` is 1) and the script lists after it.
struct EnemyFileSpec {
  unsigned name_extension = 0;  // 1 for enemies 31, 53 and 79
  std::uint32_t profile_offset = 28;
  std::uint16_t species = 0;
  Bytes name{};  // at most 20 + name_extension bytes
  std::array<std::uint16_t, 4> dims{};
  std::uint16_t level = 0;
  std::int16_t hp_base = 0;
  std::array<std::int16_t, 4> bonus{};
  std::int16_t gold = 0;
  std::int16_t exp = 0;
  std::uint16_t drop_b = 0;
  std::uint16_t drop_a = 0;
  std::array<Bytes, 6> attack_names{};
  std::array<std::uint16_t, 6> scr{};
  // Script lists by list offset v: stored from section offset 326 + E + v, each
  // followed by a record of seven zeros unless `unterminated`.
  std::map<std::uint16_t, std::vector<EnemyScriptRecord>> lists{};
  bool unterminated = false;
  std::size_t section_size = 0;  // at least the profile and the lists
};
Bytes enemy_file(const EnemyFileSpec& spec);

// A built disc opened as the game-data readers see it.
struct GameDataDisc {
  BuiltDisc built;
  disc::DiscImage image;
  release::BootExe exe;
  fs::FileTable table;
  fs::DiscView view(const overlay::StagedFiles* staged = nullptr) const { return {image, table, staged}; }
};
std::unique_ptr<GameDataDisc> open_game_data_disc(BuiltDisc built);

}  // namespace tw::core::testing
