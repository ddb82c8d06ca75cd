#pragma once
// The fake game's disc and knobs, for the Play tests and benchmarks: a
// game-shaped disc whose executable is the fake game guest (loaded at
// 0x80010000, its field variables at the retail addresses), built where
// TW_FAKE_GAME_BIN names the compiled program.

#include <cstdint>
#include <optional>

#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::editor::commands::testing {

inline constexpr std::uint32_t kFakeGameAddress = 0x80010000;
// The knobs word (kFakeGame* bits), the frame count, the pad buttons seen.
inline constexpr std::uint32_t kFakeGameControl = 0x801E0000;
inline constexpr std::uint32_t kFakeGameFrame = 0x801E0004;
inline constexpr std::uint32_t kFakeGamePadSeen = 0x801E0008;
inline constexpr std::uint32_t kFakeGameGoField = 1u << 0;   // leave the title for chunk 78 now
inline constexpr std::uint32_t kFakeGameBusy = 1u << 1;      // never takes a warp request
inline constexpr std::uint32_t kFakeGameNoSettle = 1u << 2;  // a taken warp never settles
inline constexpr std::uint32_t kFakeGameOffField = 1u << 3;  // mode 2 while set
inline constexpr std::uint32_t kFakeGameFlagWriter = 1u << 4;
// Where the game puts the Knight when it enters a chunk.
inline constexpr std::int16_t kFakeGameArrivalX = 100;
inline constexpr std::int16_t kFakeGameArrivalZ = 200;

// The fake game's disc (the table offset puts the load address at the
// game's), with the caller's chunks; none without the cross compiler.
inline std::optional<core::testing::DiscBuilder> fake_game_disc() {
#ifdef TW_FAKE_GAME_BIN
  core::Bytes code = core::testing::file_bytes(TW_FAKE_GAME_BIN);
  if (code.empty()) return std::nullopt;
  core::testing::DiscBuilder disc(core::release::ReleaseId::Usa);
  const std::uint32_t table = core::testing::DiscBuilder::default_table_address(core::release::ReleaseId::Usa);
  disc.table_offset(table - kFakeGameAddress + 2048).exe_bytes_at(kFakeGameAddress, std::move(code)).entry_pc(kFakeGameAddress);
  return disc;
#else
  return std::nullopt;
#endif
}

// A story pack for the page runner: actors (six by default) at home in
// chunk 78, each with a program of its own (each one "end").
inline core::testing::BuiltPack fake_game_story_pack(std::size_t actors = 6) {
  core::testing::PackSpec spec;
  for (std::size_t i = 0; i < actors; ++i) {
    spec.programs.push_back(core::Bytes(4, 0));
    core::testing::PackActor a;
    a.home = 78;
    a.program = i;
    spec.actors.push_back(a);
  }
  return core::testing::build_npc_pack(spec);
}

}  // namespace tw::editor::commands::testing
