/*
 * Reads the game program from the path set at build time and wraps it in a disc, passing nullopt
 * on when there is none.
 */
#include "tw-core/testing/play_game.hpp"

#include "tw-core/testing/file_bytes.hpp"

namespace tw::core::testing {

std::optional<Bytes> play_game_code() {
#ifdef TW_PLAY_GAME_BIN
  Bytes code = file_bytes(TW_PLAY_GAME_BIN);
  // An empty read counts as no program.
  if (code.empty()) return std::nullopt;
  return code;
#else
  return std::nullopt;
#endif
}

std::optional<DiscBuilder> play_game_disc() {
  auto code = play_game_code();
  if (!code) return std::nullopt;
  DiscBuilder disc(ReleaseId::Usa);
  disc.exe_bytes_at(kPlayGameAddress, std::move(*code)).entry_pc(kPlayGameAddress);
  return disc;
}

}  // namespace tw::core::testing
