/*
 * Reads a file of the opened disc by its id, giving none for a failed read and dropping its error.
 */
#include "assets/disc_files.hpp"

#include "tw-core/fs/read_file.hpp"

namespace tw::remaster::assets {

std::optional<std::vector<std::uint8_t>> DiscFileSource::read_game_file(std::string_view id) const {
  auto bytes = core::fs::read_disc_file(*disc_, id);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace tw::remaster::assets
