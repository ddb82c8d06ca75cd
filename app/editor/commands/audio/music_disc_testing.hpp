#pragma once
// A builder disc for the streamed-music tests: bgm/0, bgm/3 and bgm/4 hold
// song banks, and with the player its executable is a base with spare files
// and a stream table (the layout registered by digest and by header); and a
// song to stream.

#include <cmath>
#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::editor::commands::testing {

// Where the base's spare rows and stream table lie in the test executable:
// far enough out that its text size is its own.
inline constexpr std::uint32_t kSpareRows = 4;
inline constexpr std::uint32_t kStreamSlots = 3;

inline std::uint32_t music_spare_address() {
  return core::testing::DiscBuilder::default_table_address(core::release::ReleaseId::Usa) + 0x10000;
}

// The disc, with or without the music player.
inline core::testing::BuiltDisc music_disc(bool player) {
  namespace t = core::testing;
  t::DiscBuilder b;
  b.file("bgm/0", t::song_music_bank()).file("bgm/3", t::song_music_bank()).file("bgm/4", t::song_music_bank());
  if (player) b.exe_bytes_at(music_spare_address(), core::Bytes(8 * kSpareRows + 4 * kStreamSlots + 0x2F3C0, 0));
  return b.build();
}

// Makes the player disc's executable known as a base with the music player.
inline void register_music_player_layout(const core::testing::BuiltDisc& built) {
  core::layout::Layout base;
  base.exe_sha1 = core::digest::sha1_hex(built.exe);
  base.pc0 = built.entry_pc;
  base.t_size = static_cast<std::uint32_t>(built.exe.size() - 2048);
  base.spare_files = {true, music_spare_address(), kSpareRows};
  base.music = {true, music_spare_address() + 8 * kSpareRows, kStreamSlots};
  core::layout::register_exe_layout(base);
}

// Half a second of a stereo tone at 22050 Hz.
inline core::Bytes song_wav() {
  std::vector<std::int16_t> pcm;
  for (std::size_t i = 0; i < 11025; ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(9000 * std::sin(2 * 3.14159265358979 * 330 * double(i) / 22050)));
    pcm.insert(pcm.end(), {v, v});
  }
  return core::testing::wav_pcm16(pcm, 2, 22050);
}

}  // namespace tw::editor::commands::testing
