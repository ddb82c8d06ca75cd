#pragma once
// The toys: the 72-row roster of the boot executable (name, description, PP
// and HP values, category, flags, target) joined with the ability block of
// each toy file toy/0 to toy/71, and toy/72, the one file without a row.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/locations.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint16_t kToyFileCount = 73;  // toy/0 to toy/72
inline constexpr std::uint32_t kAbilityBlockSize = 144;
inline constexpr std::uint32_t kAbilityRecordSize = 44;
inline constexpr std::uint32_t kAbilityNameSize = 20;

// One ability record of a toy file.
struct PhaseFields {
  std::string name;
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

  friend bool operator==(const PhaseFields&, const PhaseFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = PhaseFields;
    return record<P>("PhaseFields", field("name", &P::name), field("flag", &P::flag), field("attr", &P::attr),
                     field("resist", &P::resist), field("status", &P::status), field("target", &P::target),
                     field("min", &P::min), field("max", &P::max), field("timing", &P::timing),
                     field("kind", &P::kind), field("effect", &P::effect));
  }
};

// The ability block of one toy file.
struct ToyFile {
  std::string asset;       // "toy/N"
  std::uint32_t size = 0;  // as the file system reports it
  std::array<PhaseFields, 3> phases{};
  std::uint32_t unk84 = 0;
  std::uint16_t legacy_id = 0;
  std::array<std::uint16_t, 3> dims{};

  friend bool operator==(const ToyFile&, const ToyFile&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ToyFile>("ToyFile", field("asset", &ToyFile::asset), field("size", &ToyFile::size),
                           field("phases", &ToyFile::phases), field("unk84", &ToyFile::unk84),
                           field("legacyId", &ToyFile::legacy_id), field("dims", &ToyFile::dims));
  }
};

struct ToyRosterRow {
  std::uint8_t row = 0;
  std::string name;
  std::uint16_t pp = 0;
  std::uint16_t hp = 0;
  std::uint16_t max_hp = 0;
  std::uint8_t row_byte = 0;
  std::uint8_t category = 0;  // 6 support, 7 attack all, 8 special
  std::uint16_t flags = 0;
  std::uint16_t target = 0;
  std::uint32_t fx = 0;
  std::string desc;
  std::uint32_t name_ptr = 0;
  std::uint32_t desc_ptr = 0;
  std::uint8_t name_room = 0;  // measured in the disc's own EXE
  std::uint8_t desc_room = 0;
  std::optional<ToyFile> file;

  friend bool operator==(const ToyRosterRow&, const ToyRosterRow&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ToyRosterRow;
    return record<R>("ToyRosterRow", field("row", &R::row), field("name", &R::name), field("pp", &R::pp),
                     field("hp", &R::hp), field("maxHp", &R::max_hp), field("rowByte", &R::row_byte),
                     field("category", &R::category), field("flags", &R::flags), field("target", &R::target),
                     field("fx", &R::fx), field("desc", &R::desc), field("namePtr", &R::name_ptr),
                     field("descPtr", &R::desc_ptr), field("nameRoom", &R::name_room),
                     field("descRoom", &R::desc_room), field("file", &R::file));
  }
};

struct ToyTables {
  std::vector<ToyRosterRow> roster;
  std::vector<ToyFile> unlisted;  // toy/72 when it has an ability block

  friend bool operator==(const ToyTables&, const ToyTables&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ToyTables>("ToyTables", field("roster", &ToyTables::roster),
                             field("unlisted", &ToyTables::unlisted));
  }
};

// One 44-byte ability record (its name through decode_name_field).
PhaseFields read_toy_phase(ByteSpan record, bool wide);

// The ability block's offset: the u32 at bytes 4 to 7, none in a file of
// fewer than 8 bytes.
std::optional<std::uint32_t> ability_block_offset(ByteSpan file);

// The ability block of a toy file held whole: none when the file is under 8
// bytes or the block doesn't fit in `size` bytes.
std::optional<ToyFile> parse_toy_header(std::string asset, std::uint32_t size, ByteSpan file, bool wide);

// toy/n through the source: its size, then the header and the block through
// the checked range read; none without a complete block. Read errors keep
// their codes.
EditResult<std::optional<ToyFile>> read_toy_header(const GameDataSource& source, std::uint16_t n);

// The roster from the source's EXE (EXE_ADDRESS when it doesn't lie inside),
// rooms measured in `disc_exe`, each row joined with its toy file.
EditResult<ToyTables> read_toy_roster(const GameDataSource& source, const release::BootExe& disc_exe);

}  // namespace tw::core::gamedata
