#pragma once
// The remaster's game files read from the opened disc image, as the disc
// holds them (a project's edits are the editor's business, not the player's).

#include <memory>

#include "assets/chunk_asset.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::remaster::assets {

class DiscFileSource final : public GameFileSource {
 public:
  explicit DiscFileSource(std::shared_ptr<const core::fs::OpenDisc> disc) : disc_(std::move(disc)) {}
  // A table file's whole sectors or a world-archive slot; none when the id
  // names no file or its sectors can't be read.
  std::optional<std::vector<std::uint8_t>> read_game_file(std::string_view id) const override;
  std::optional<core::release::BootExe> boot_executable() const override { return disc_->exe; }

 private:
  std::shared_ptr<const core::fs::OpenDisc> disc_;
};

}  // namespace tw::remaster::assets
