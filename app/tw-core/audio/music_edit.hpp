#pragma once
// The music table of a Brimvale base's executable (which cue of which music
// bank is streamed from which spare file) and the checks and bank rebuild
// that putting a streamed song in place of a cue needs.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/audio/stream.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::layout {
struct Layout;
}

namespace tw::core::audio {

// One 4-byte slot: bank, cue (0: free), spare file `new/` N, flags (bit 0:
// the stream borrows bank 2's region).
struct MusicTableEntry {
  std::uint8_t bank = 0;
  std::uint8_t cue = 0;
  std::uint8_t file = 0;
  std::uint8_t flags = 0;
  friend bool operator==(const MusicTableEntry&, const MusicTableEntry&) = default;
};

inline constexpr std::uint32_t kMusicBanks = 61;  // bgm/0 to bgm/60
inline constexpr std::uint32_t kFlightBank = 57;

// The executable's table through `layout` (which must declare spareFiles and
// music); the overloads without one look the layout up in the registry.
bool has_music_table(ByteSpan exe, const layout::Layout* layout);
bool has_music_table(ByteSpan exe);
std::uint32_t music_table_size(ByteSpan exe, const layout::Layout* layout);
std::uint32_t music_table_size(ByteSpan exe);
std::vector<MusicTableEntry> list_music_zones(ByteSpan exe, const layout::Layout* layout);
std::vector<MusicTableEntry> list_music_zones(ByteSpan exe);

EditError music_needs_brimvale_error();

// Nothing when cue `cue` of bgm/`bank` is a song that may be streamed.
std::optional<EditError> check_stream_cue(std::uint32_t bank, std::uint64_t cue, ByteSpan music);

// The slot of (bank, cue) set to the spare file and flags, or cleared when
// `file` is none; new executable bytes.
EditResult<Bytes> set_music_zone(ByteSpan exe, const layout::Layout* layout, std::uint8_t bank, std::uint8_t cue,
                                 std::optional<std::uint8_t> file, std::uint8_t flags);
EditResult<Bytes> set_music_zone(ByteSpan exe, std::uint8_t bank, std::uint8_t cue, std::optional<std::uint8_t> file,
                                 std::uint8_t flags);

struct StrippedMusicBank {
  Bytes file;
  StreamRing ring;
  bool whole_region = false;
};

// The music file without the streamed cues and the ring their streams use.
EditResult<StrippedMusicBank> strip_streamed_cues(std::uint32_t bank, ByteSpan music, std::span<const std::uint64_t> cues);

}  // namespace tw::core::audio
