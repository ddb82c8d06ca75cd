#pragma once
// The three releases of the game: their built-in records, the file-table plan
// of each, and the boot executable with the address helpers over it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/layout/layout.hpp"

namespace tw::core::layout {
class LayoutRegistry;
}

namespace tw::core::release {

// A release's position in the built-in records.
enum class ReleaseId : std::uint8_t { Usa = 0, Eu = 1, Jp = 2 };

inline constexpr std::array<ReleaseId, 3> kAllReleases = {ReleaseId::Usa, ReleaseId::Eu, ReleaseId::Jp};

// "usa", "eu" or "jp".
constexpr std::string_view release_id_text(ReleaseId id) {
  switch (id) {
    case ReleaseId::Usa: return "usa";
    case ReleaseId::Eu: return "eu";
    case ReleaseId::Jp: return "jp";
  }
  return "usa";
}

// --- Executable format -----------------------------------------------------

inline constexpr std::string_view kExeMagic = "PS-X EXE";
// The header is one CD sector; the text follows it and loads at the load address.
inline constexpr std::uint32_t kExeHeaderSize = 2048;
inline constexpr std::uint32_t kExeEntryPcOffset = 0x10;
inline constexpr std::uint32_t kExeLoadAddressOffset = 0x18;
inline constexpr std::uint32_t kExeTextSizeOffset = 0x1C;
// Where the licence text sits inside the header.
inline constexpr std::uint32_t kLicenceOffset = 0x4C;

inline constexpr std::string_view kLicenceUsa = "Sony Computer Entertainment Inc. for North America area";
inline constexpr std::string_view kLicenceEu = "Sony Computer Entertainment Inc. for Europe area";
inline constexpr std::string_view kLicenceJp = "Sony Computer Entertainment Inc. for Japan area";

// USA RAM address of the hidden file table; other executables move it through their layout.
inline constexpr std::uint32_t kFileTableAddress = 0x801B4304;
// Bytes per file-table row.
inline constexpr std::uint32_t kFileTableRowSize = 8;

// --- Records ---------------------------------------------------------------

inline constexpr std::size_t kSubTableCount = 14;

// One row of a release's file-table plan: which table rows hold which kind of file.
struct SubTable {
  std::optional<std::uint32_t> cap_sectors;  // load limit of a file of this kind
  std::string_view prefix;                   // short name, the id prefix
  std::string_view label;                    // display name
  std::string_view symbol;                   // game symbol
  std::string_view loaded_to;                // loader note
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::uint8_t kind = 0;  // the row's position, 0 to 13
};

using SubTables = std::array<SubTable, kSubTableCount>;

namespace detail {
constexpr SubTables make_sub_tables(const std::array<std::array<std::uint16_t, 2>, kSubTableCount>& ranges) {
  constexpr std::string_view kStaging = "staging 0x80153000";
  SubTables t = {{
      {std::nullopt, "movie", "Movies", "D_801B4304", "streamed (OVR01 Fmv_DecodeFrameTask)", 0, 0, 0},
      {std::nullopt, "null", "Null entry", "\xE2\x80\x94", "unused (00:02:00, 0 sectors)", 0, 0, 1},
      {std::nullopt, "sys", "System", "FileTable_CharacterPackets", "various loaders", 0, 0, 2},
      {std::nullopt, "world", "World archive", "FileTable_AreaOverlays[0]", "chunk slots 0x80010000 \xC3\x97 4", 0, 0, 3},
      {std::nullopt, "ovr", "Overlays", "FileTable_AreaOverlays[1..]", "overlay slots", 0, 0, 4},
      {98u, "npc", "NPC packs", "FileTable_NpcBin", "0x80111600", 0, 0, 5},
      {64u, "npcsnd", "NPC sounds", "FileTable_NpcSpecialSound", kStaging, 0, 0, 6},
      {64u, "fe", "Field textures", "FileTable_ChunkTextureSets", "staging \xE2\x86\x92 VRAM (512,256)", 0, 0, 7},
      {64u, "bgm", "Music", "FileTable_AreaBGM", kStaging, 0, 0, 8},
      {64u, "bf", "Arenas", "FileTable_BattleFieldGfx", kStaging, 0, 0, 9},
      {64u, "toy", "Zazizi Ruzs", "FileTable_LivingToy", kStaging, 0, 0, 10},
      {std::nullopt, "pb", "Baby forms", "FileTable_BabyForm", "0x80101800", 0, 0, 11},
      {std::nullopt, "knight", "Knight", "D_801B4EE4", "battle heap (ctx+0x54)", 0, 0, 12},
      {std::nullopt, "enemy", "Enemies", "FileTable_Enemy", "battle heap (ctx+0x54)", 0, 0, 13},
  }};
  for (std::size_t i = 0; i < kSubTableCount; ++i) {
    t[i].first = ranges[i][0];
    t[i].count = ranges[i][1];
  }
  return t;
}
}  // namespace detail

// List A (USA, Europe) and list B (Japan): 493 and 491 rows without gaps.
inline constexpr SubTables kSubTablesA = detail::make_sub_tables({{{0, 14}, {14, 1}, {15, 22}, {37, 1}, {38, 25},
                                                                   {63, 50}, {113, 9}, {122, 57}, {179, 61},
                                                                   {240, 48}, {288, 73}, {361, 19}, {380, 1},
                                                                   {381, 112}}});
inline constexpr SubTables kSubTablesB = detail::make_sub_tables({{{0, 11}, {11, 1}, {12, 23}, {35, 1}, {36, 25},
                                                                   {61, 50}, {111, 9}, {120, 57}, {177, 61},
                                                                   {238, 48}, {286, 73}, {359, 19}, {378, 1},
                                                                   {379, 112}}});

struct ReleaseInfo {
  ReleaseId id;
  std::string_view title;
  std::string_view region;
  std::string_view serial;
  std::string_view exe_name;
  std::string_view licence_text;
  std::string_view dump;
  const SubTables* sub_tables;
  std::string_view save_name;
  std::uint64_t table_len;
  std::uint32_t crc32;  // of the verified dump named by `dump`
  std::uint32_t sectors;
  std::uint32_t world_lba;  // first sector of the world archive
  char console_region;      // 'A', 'E' or 'J'
  bool wide_text;           // game text holds two-byte Shift-JIS characters
  bool pal;
};

inline constexpr std::array<ReleaseInfo, 3> kReleases = {{
    {ReleaseId::Usa, "Guardian's Crusade (USA)", "USA", "SLUS-00811", "SLUS_008.11", kLicenceUsa, "Redump", &kSubTablesA,
     "BASLUSP00811KNIGHT", 493, 0xcdc72c62u, 185985, 20011, 'A', false, false},
    {ReleaseId::Eu, "Guardian's Crusade (Europe)", "Europe", "SLES-01793", "SLES_017.93", kLicenceEu, "Trurip",
     &kSubTablesA, "BESLES-01793KNIGHT", 493, 0xb1a3672fu, 186066, 19999, 'E', false, true},
    {ReleaseId::Jp, "Knight & Baby (Japan)", "Japan", "SLPS-01531", "SLPS_015.31", kLicenceJp, "Redump", &kSubTablesB,
     "BISLPS-01531KNIGHT", 491, 0xde78f968u, 172194, 20103, 'J', true, false},
}};

constexpr const ReleaseInfo& release_info(ReleaseId id) { return kReleases[static_cast<std::size_t>(id)]; }

// The release whose verified dump has this CRC-32.
std::optional<ReleaseId> release_by_image_crc32(std::uint32_t crc32);
// The release whose serial equals `serial`, hyphens removed and ASCII upper-cased on both sides.
std::optional<ReleaseId> release_by_serial(std::string_view serial);
// The serial without its hyphen: SLUS00811.
std::string release_serial_compact(ReleaseId id);
// The release whose executable is named `name` (ASCII case ignored).
std::optional<ReleaseId> release_by_exe_name(std::string_view name);

// The release a licence text at offset 0x4C names, tried USA, Europe, Japan; none
// for any other text or a header too short to hold it.
inline std::optional<ReleaseId> release_by_licence(ByteSpan exe) {
  for (ReleaseId id : kAllReleases) {
    std::string_view text = release_info(id).licence_text;
    if (fits(exe.size(), kLicenceOffset, text.size()) &&
        std::string_view(reinterpret_cast<const char*>(exe.data()) + kLicenceOffset, text.size()) == text) {
      return id;
    }
  }
  return std::nullopt;
}

// The JSON view of a release for the pages.
struct ReleaseView {
  std::string id;
  std::string title;
  std::string region;
  std::string serial;
  std::string exe_name;
  std::string dump;
  std::string crc32;  // 8 lower-case hex digits
  std::uint32_t sectors = 0;
  std::uint64_t table_len = 0;
  bool editable = false;  // only the USA release
  bool pal = false;
  friend bool operator==(const ReleaseView&, const ReleaseView&) = default;
};

ReleaseView release_view(ReleaseId id);

// --- Boot executable -------------------------------------------------------

struct BootExe {
  Bytes bytes;                                   // the whole file
  std::shared_ptr<const layout::Layout> layout;  // none for the USA executable
  std::uint32_t lba = 0;                         // first sector of the boot file
  std::uint32_t load_address = 0;
  std::uint32_t text_size = 0;
  std::uint32_t entry_pc = 0;
  ReleaseId release = ReleaseId::Usa;  // from the licence text
};

// Tests the header and reads its fields; the layout comes from the process-wide registry
// (EXE_BAD_HEADER).
Result<BootExe> parse_boot_exe(std::uint32_t lba, Bytes bytes);
// The same, with the layout looked up in `layouts`.
Result<BootExe> parse_boot_exe(std::uint32_t lba, Bytes bytes, const layout::LayoutRegistry& layouts);

// The boot file a SYSTEM.CNF names: BOOT = cdrom:\SLUS_008.11;1 gives SLUS_008.11.
std::optional<std::string> parse_boot_line(ByteSpan system_cnf);

// Byte offset of a RAM address inside the executable file (EXE_ADDRESS).
Result<std::uint32_t> exe_offset_of(const BootExe& exe, std::uint32_t address);
// `length` bytes of the executable from a RAM address (EXE_ADDRESS).
Result<ByteSpan> exe_slice_at(const BootExe& exe, std::uint32_t address, std::uint64_t length);

}  // namespace tw::core::release
