/*
 * Reads and edits the table in the game's executable that assigns streamed files to songs, and
 * prepares music banks whose songs are streamed. Table access goes through one lookup, which turns
 * the layout's memory address into a checked file offset. Edits return a new copy of the
 * executable or an error. The overloads without a layout look it up from the executable itself.
 */
#include "tw-core/audio/music_edit.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tw-core/audio/tsq.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/layout/registry.hpp"

namespace tw::core::audio {
namespace {

// The file's bytes before the part that is loaded into memory; an address's file offset is its
// distance from the load address plus this.
constexpr std::size_t kExeHeader = 2048;

// The offset counts from the start of the file, and each slot takes four bytes: bank, cue, file,
// flags.
struct Table {
  std::size_t offset = 0;
  std::uint32_t slots = 0;
};

// Returns nothing unless the layout has both features and the whole table lies inside the file.
// With a load address of 0x80010000, a table at 0x80010100 sits at 0x100 + 2048 = 2304.
std::optional<Table> find_table(ByteSpan exe, const layout::Layout* layout) {
  if (!layout || !layout->spare_files.present || !layout->music.present || exe.size() < 32) return std::nullopt;
  const std::uint32_t load = load_u32le(exe.data() + 24);
  // An address below the load address would make the subtraction wrap around.
  if (layout->music.address < load) return std::nullopt;
  const std::uint64_t offset = std::uint64_t{layout->music.address} - load + kExeHeader;
  if (!fits(exe.size(), offset, std::uint64_t{layout->music.count} * 4)) return std::nullopt;
  return Table{static_cast<std::size_t>(offset), layout->music.count};
}

}  // namespace

bool has_music_table(ByteSpan exe, const layout::Layout* layout) { return find_table(exe, layout).has_value(); }
// The layout object lives until the end of the full expression, so the raw pointer stays valid for
// the call. The same holds for the other overloads.
bool has_music_table(ByteSpan exe) { return has_music_table(exe, layout::find_exe_layout(exe).get()); }

std::uint32_t music_table_size(ByteSpan exe, const layout::Layout* layout) {
  const auto t = find_table(exe, layout);
  return t ? t->slots : 0;
}
std::uint32_t music_table_size(ByteSpan exe) { return music_table_size(exe, layout::find_exe_layout(exe).get()); }

std::vector<MusicTableEntry> list_music_zones(ByteSpan exe, const layout::Layout* layout) {
  std::vector<MusicTableEntry> out;
  const auto t = find_table(exe, layout);
  if (!t) return out;
  for (std::uint32_t i = 0; i < t->slots; ++i) {
    const std::uint8_t* p = exe.data() + t->offset + 4 * i;
    // A cue of 0 marks a free slot. Free slots are skipped, so a position in the result isn't a
    // slot number.
    if (p[1] != 0) out.push_back({p[0], p[1], p[2], p[3]});
  }
  return out;
}
std::vector<MusicTableEntry> list_music_zones(ByteSpan exe) {
  return list_music_zones(exe, layout::find_exe_layout(exe).get());
}

EditError music_needs_brimvale_error() {
  return {"MUSIC_NEEDS_BRIMVALE",
          "Streamed music needs a Brimvale base with the music player (brimvale-blank 1.1 or later). Put the project "
          "on one first."};
}

std::optional<EditError> check_stream_cue(std::uint32_t bank, std::uint64_t cue, ByteSpan music) {
  if (bank >= kMusicBanks) {
    return EditError{"MUSIC_BGM", fmt::format("bgm/{} isn't a music file (bgm/0 to bgm/{}).", bank, kMusicBanks - 1)};
  }
  if (bank == kFlightBank) {
    return EditError{"MUSIC_FLIGHT",
                     "bgm/57 is the flight's music bank, which uses both of the game's music banks at once; it can't be "
                     "streamed."};
  }
  // A bank that is too short or has bad offsets leaves this list empty, so the cue is refused as
  // not being a song.
  std::vector<std::uint64_t> songs;
  if (music.size() >= 8) {
    const std::uint32_t first = load_u32le(music.data());
    const std::uint32_t second = load_u32le(music.data() + 4);
    // The order matters: second - first can't wrap once second >= first, and second <= size keeps
    // the subspan inside the file.
    if (second >= first && music.size() >= second && second - first >= kTsqHeaderSize) {
      for (const auto& c : list_tsq_cues(music.subspan(first, second - first))) {
        if (!c.sound_effect) songs.push_back(c.cue);
      }
    }
  }
  if (std::ranges::find(songs, cue) != songs.end()) return std::nullopt;
  return EditError{"MUSIC_NOT_A_SONG", fmt::format("Cue {} of bgm/{} isn't a song (songs: [{}]).", cue, bank,
                                                   fmt::join(songs, ", "))};
}

EditResult<Bytes> set_music_zone(ByteSpan exe, const layout::Layout* layout, std::uint8_t bank, std::uint8_t cue,
                                 std::optional<std::uint8_t> file, std::uint8_t flags) {
  const auto t = find_table(exe, layout);
  if (!t) return std::unexpected(music_needs_brimvale_error());
  // Cue 0 stands for a free slot, so an entry stored with it would be lost.
  if (cue == 0) return edit_error("MUSIC_CUE", "Cue 0 is the sequence bank's dummy.");
  std::optional<std::uint32_t> slot;
  for (std::uint32_t i = 0; i < t->slots && !slot; ++i) {
    const std::uint8_t* p = exe.data() + t->offset + 4 * i;
    if (p[0] == bank && p[1] == cue) slot = i;
  }
  if (!slot) {
    if (!file) return Bytes(exe.begin(), exe.end());
    // Free slots are searched after the whole table has been checked for the pair, so an existing
    // entry is updated and not duplicated.
    for (std::uint32_t i = 0; i < t->slots && !slot; ++i) {
      if (exe[t->offset + 4 * i + 1] == 0) slot = i;
    }
    if (!slot) return edit_error("MUSIC_FULL", "The base streams at most {} songs; take one out first.", t->slots);
  }
  Bytes out(exe.begin(), exe.end());
  std::uint8_t* p = out.data() + t->offset + 4 * *slot;
  if (file) {
    p[0] = bank;
    p[1] = cue;
    p[2] = *file;
    p[3] = flags;
  } else {
    // Clearing the cue byte is what frees the slot.
    std::fill_n(p, 4, 0);
  }
  return out;
}

EditResult<Bytes> set_music_zone(ByteSpan exe, std::uint8_t bank, std::uint8_t cue, std::optional<std::uint8_t> file,
                                 std::uint8_t flags) {
  return set_music_zone(exe, layout::find_exe_layout(exe).get(), bank, cue, file, flags);
}

// Banks 0 and kFlightBank are rebuilt without a ring of their own; other banks get the ring that
// stream_ring_for_bank places. With no cues, the bank comes back unchanged.
EditResult<StrippedMusicBank> strip_streamed_cues(std::uint32_t bank, ByteSpan music, std::span<const std::uint64_t> cues) {
  const bool whole = bank == 0 || bank == kFlightBank;
  if (cues.empty()) return StrippedMusicBank{Bytes(music.begin(), music.end()), kWholeRegionRing, whole};
  if (whole) {
    auto rebuilt = rebuild_music_bank(music, cues);
    if (!rebuilt) return edit_error("MUSIC_BANK", "{}", rebuilt.error());
    return StrippedMusicBank{std::move(rebuilt->file), kWholeRegionRing, true};
  }
  auto placed = stream_ring_for_bank(music, cues);
  if (!placed) return edit_error("MUSIC_BANK", "{}", placed.error());
  return StrippedMusicBank{std::move(placed->file), placed->ring, false};
}

}  // namespace tw::core::audio
