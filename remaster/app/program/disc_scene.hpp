#pragma once
// A tick of a synthetic disc's program resolved as the native thread
// resolves it: against the disc's own asset set, its memory read from the
// copy that came with the tick.

#include <expected>
#include <string>

#include "app/native.hpp"
#include "native/play/frame/tick_scene.hpp"

namespace tw::remaster {

struct DiscScene {
  LoadedDisc loaded;
  play::TickScene scene;
};

inline std::expected<DiscScene, std::string> resolve_disc_tick(const std::string& disc, const TickMessage& m) {
  auto image = core::disc::DiscImage::open(disc);
  if (!image) return std::unexpected(image.error().message());
  const auto sectors = static_cast<std::uint32_t>(image->sector_count());
  auto loaded = load_disc_assets(std::move(*image), sectors);
  if (!loaded) return std::unexpected(loaded.error());
  const assets::GuestReader read = [&m](std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> out(length);
    tick_memory_read(m, address, out);
    return out;
  };
  play::TickScene scene = play::build_tick_scene(m.tick, read, loaded->set, 4.0 / 3, 1);
  return DiscScene{std::move(*loaded), std::move(scene)};
}

}  // namespace tw::remaster
