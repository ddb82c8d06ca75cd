#pragma once
// Builds small, game-shaped raw disc images for tests: 2352-byte Mode 2 Form 1
// sectors with valid EDC/ECC, an ISO 9660 volume (descriptor at 16, terminator
// at 17, root and sub-directories), SYSTEM.CNF, a PS-X EXE boot executable with
// the release's licence text and hidden file table, the game files a test asks
// for by canonical id, world-archive chunk slots, and optionally a forced
// image CRC-32.
//
//   auto disc = DiscBuilder(ReleaseId::Usa).file("sys/3", bytes).chunk(12, chunk).build();
//   auto image = disc.memory_image();          // or disc.write(temp_dir) for .bin + .cue

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::testing {

using release::ReleaseId;

struct Extent {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  std::uint32_t size = 0;  // bytes
  friend bool operator==(const Extent&, const Extent&) = default;
};

// What table rows no test asked for point at.
enum class Filler : std::uint8_t {
  Distinct,  // one sector each, holding "filler <id>": no accidental aliases
  Shared,    // all share one sector: every filler row aliases every other
  Empty,     // 00:02:00 with 0 sectors, like the null row
};

struct BuiltDisc;
struct WrittenDisc;

class DiscBuilder {
 public:
  explicit DiscBuilder(ReleaseId release = ReleaseId::Usa);

  // A game file by canonical id ("sys/3", "ovr/1", "world", "npc/12"...).
  // Throws std::invalid_argument for an id the release's table has no row for.
  DiscBuilder& file(const std::string& id, Bytes bytes);
  // Makes `id`'s row point at the same sectors as `same_as`'s (which must not be an alias itself).
  DiscBuilder& alias(const std::string& id, const std::string& same_as);
  // Bytes for world-archive slot N (at most 125 sectors); the world row grows to cover it.
  DiscBuilder& chunk(std::uint32_t n, Bytes bytes);
  // Exactly these 8 bytes as table row `global` (for malformed-table tests).
  DiscBuilder& raw_row(std::uint16_t global, std::array<std::uint8_t, 8> row);
  DiscBuilder& filler(Filler mode);

  // An ISO 9660 file by path ("README.TXT", "DATA/SUB/X.BIN"); folders are made as needed.
  DiscBuilder& iso_file(const std::string& path, Bytes bytes);
  // The boot executable's ISO name (default: the release's exe name). Also the
  // name the default SYSTEM.CNF boots.
  DiscBuilder& exe_name(std::string name);
  // SYSTEM.CNF's whole text (default "BOOT = cdrom:\<exe>;1\r\nTCB = 4\r\n...").
  DiscBuilder& system_cnf(std::string text);
  DiscBuilder& no_system_cnf();
  // Replaces the licence text written at byte 76 of the executable.
  DiscBuilder& licence(std::string text);
  // Where the table sits in the executable file (default 4096); the load
  // address follows so that the table's RAM address lands there.
  DiscBuilder& table_offset(std::uint32_t offset);
  // The table's RAM address (default: the process-wide resolver's answer for
  // the release, 0x801B4304 unless one is set).
  DiscBuilder& table_address(std::uint32_t address);
  // Bytes written into the executable at a RAM address (the file grows as needed).
  DiscBuilder& exe_bytes_at(std::uint32_t address, Bytes bytes);
  // Where the executable starts running (default: its load address). Code
  // placed past the table with exe_bytes_at can be started this way.
  DiscBuilder& entry_pc(std::uint32_t address);
  // Pads the image with blank sectors to at least this many.
  DiscBuilder& total_sectors(std::uint32_t sectors);
  // Blank sectors after the volume the descriptor records: the image holds
  // this many more sectors than its volume size says, as discs mastered by
  // common tools do.
  DiscBuilder& trailing_sectors(std::uint32_t sectors);
  // Makes the image's CRC-32 (IEEE, as zlib's crc32) equal `crc`, through four
  // bytes in a Form 2 sector without EDC added at the end.
  DiscBuilder& force_crc32(std::uint32_t crc);
  DiscBuilder& volume_id(std::string id);

  BuiltDisc build() const;

  // The table's RAM address for a release when a test does not give one: the
  // identity code registers how a release's layout moves 0x801B4304.
  using TableAddressResolver = std::function<std::uint32_t(ReleaseId)>;
  static void set_table_address_resolver(TableAddressResolver resolver);
  static std::uint32_t default_table_address(ReleaseId release);

 private:
  ReleaseId release_;
  std::map<std::string, Bytes> files_;
  std::map<std::string, std::string> aliases_;
  std::map<std::uint32_t, Bytes> chunks_;
  std::map<std::uint16_t, std::array<std::uint8_t, 8>> raw_rows_;
  Filler filler_ = Filler::Distinct;
  std::vector<std::pair<std::string, Bytes>> iso_files_;
  std::string exe_name_;
  std::optional<std::string> system_cnf_;
  bool has_system_cnf_ = true;
  std::string licence_;
  std::uint32_t table_offset_ = 4096;
  std::optional<std::uint32_t> table_address_;
  std::vector<std::pair<std::uint32_t, Bytes>> exe_patches_;
  std::optional<std::uint32_t> entry_pc_;
  std::uint32_t total_sectors_ = 0;
  std::uint32_t trailing_sectors_ = 0;
  std::optional<std::uint32_t> force_crc_;
  std::string volume_id_ = "GUARDIANS_CRUSADE";
};

struct BuiltDisc {
  SharedBytes image;  // the whole raw image
  std::uint32_t sectors = 0;
  std::uint32_t volume_sectors = 0;  // the descriptor's volume size (sectors less the trailing ones)
  ReleaseId release = ReleaseId::Usa;

  Bytes exe;  // the boot executable file
  Extent exe_extent;
  std::uint32_t load_address = 0;
  std::uint32_t entry_pc = 0;
  std::uint32_t table_address = 0;
  std::uint32_t table_offset = 0;  // in the executable file
  std::uint32_t world_lba = 0;
  std::optional<std::uint32_t> crc_sector;  // the sector force_crc32 patched

  std::uint32_t root_lba = 0;
  std::uint32_t root_size = 0;
  std::map<std::string, Extent> game_files;  // canonical id -> extent of its row
  std::map<std::string, Extent> iso_files;   // ISO path (no ";1") -> extent

  // The user data of a game file as a test gave it (or the filler), for comparisons.
  std::map<std::string, Bytes> game_bytes;

  Result<disc::DiscImage> memory_image(std::filesystem::path name = "memory.bin") const;
  // Writes `<stem>.bin` and `<stem>.cue` (naming the .bin) into `folder`.
  WrittenDisc write(const std::filesystem::path& folder, const std::string& stem = "game") const;
};

struct WrittenDisc {
  std::filesystem::path bin;
  std::filesystem::path cue;
};

// The canonical id of table row `global` under a release's plan ("movie/0",
// "null", "world", "ovr/1"...). Written here from the naming rule so fixtures
// do not depend on the code they test.
std::string canonical_row_id(const release::SubTables& plan, std::uint16_t global);

// CRC-32 (IEEE, reflected, as zlib) of bytes, and the four bytes that, written
// at `position`, make the CRC of `data` equal `target`.
std::uint32_t crc32_ieee(ByteSpan data);
std::array<std::uint8_t, 4> forge_crc32_patch(ByteSpan data, std::size_t position, std::uint32_t target);

}  // namespace tw::core::testing
