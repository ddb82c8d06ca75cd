#pragma once
// The native renderer's thread "tw-remaster-native": waits for the window's
// GPU objects, checks each disc the emulator thread sets (again whenever its
// generation moves), and takes every tick handed over, pacing 1, 2 or 4
// pictures a tick for 30, 60 or 120 frames a second.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shared_state.hpp"
#include "app/tick.hpp"
#include "assets/asset_set.hpp"
#include "native/play/frame/tick_scene.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::remaster {

// Pictures drawn for a tick: fps / 30, at least 1, and 1 when the page changed.
std::uint32_t frames_per_tick(std::uint32_t fps, bool page_changed);
// When picture i (1-based) of n is due after the tick's arrival.
std::chrono::nanoseconds frame_offset(std::uint32_t i, std::uint32_t n);

// The tick's display picture: its size in console pixels and where the
// drawn area sits in it.
struct DisplayArea {
  std::uint32_t width = 0, height = 0;
  std::int32_t offset_x = 0, offset_y = 0;
};

// The slot's content for a picture the native renderer drew, a texture of
// width x height at the internal scale: its canvas is the console screen
// widened by the margins (an even width), the texture placed at the scaled
// display offsets.
NativePicture rendered_picture(std::shared_ptr<gpu::Texture> texture, std::uint32_t width, std::uint32_t height,
                               std::uint32_t scale, const DisplayArea& display);

// What the native thread keeps for the loaded disc: the asset set the
// ticks' captures resolve against, and the scenes of the last two ticks.
struct DiscScenes {
  assets::AssetSet set;
  play::LitStores lit;
  crowd::CrowdState crowd;
  std::optional<play::TickScene> previous;
  std::optional<play::TickScene> current;
};

// A checked game disc's files opened (its file table read for `sectors`
// sectors) and the asset set the ticks' captures resolve against, as the
// native thread loads a disc; else what failed, in a sentence.
struct LoadedDisc {
  std::shared_ptr<const core::fs::OpenDisc> disc;
  assets::AssetSet set;
};
std::expected<LoadedDisc, std::string> load_disc_assets(core::disc::DiscImage image, std::uint32_t sectors);

// Draws picture i of n for a tick with the window's GPU objects and the
// disc's scenes; none when it made no picture.
using DrawTick = std::function<std::optional<NativePicture>(const TickMessage& tick, std::uint32_t i, std::uint32_t n,
                                                            const GpuHandles& gpu, DiscScenes& scenes)>;

// Draws each tick's pictures with the native compositor on the window's
// device (made the first time it draws, and again when the device changes).
// Picture 1 turns the tick into its scene against the disc's asset set;
// picture i of n stands at x = i / n between the previous tick and this one:
// the native 3D (in the game's own colours or lit, with the view's light
// switches) over the game's display picture or clear colour, with the 2D
// layer over both, at the internal scale and the view's margins and draw
// distance. A tick whose page changed shows the emulator's own picture,
// scaled and placed.
DrawTick compositor_draw_tick(std::shared_ptr<SharedState> shared, std::uint32_t scale);

// The thread's body; an error text ends it. Discs are checked against the
// retail executable's digest.
std::optional<std::string> native_thread(TickReceiver ticks, std::shared_ptr<SharedState> shared,
                                         std::uint32_t scale, std::optional<std::string> expected_exe_sha1,
                                         const DrawTick& draw);

// Starts the thread (never joined); its error text becomes `native_error`.
TickSender start_native_thread(std::shared_ptr<SharedState> shared, std::uint32_t scale);

}  // namespace tw::remaster
