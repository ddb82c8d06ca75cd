#pragma once
// Game files for the remaster's asset tests: bytes by canonical id, every
// read noted, no boot executable unless one is given.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/chunk_asset.hpp"

namespace tw::remaster::testing {

class GameFiles final : public assets::GameFileSource {
 public:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  std::optional<core::release::BootExe> exe;
  mutable std::vector<std::string> reads;

  std::optional<std::vector<std::uint8_t>> read_game_file(std::string_view id) const override {
    reads.emplace_back(id);
    const auto it = files.find(id);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::optional<core::release::BootExe> boot_executable() const override { return exe; }
};

}  // namespace tw::remaster::testing
