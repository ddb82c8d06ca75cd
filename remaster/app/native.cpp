/*
 * Runs a detached worker that turns the emulator's ticks into pictures and leaves the newest one
 * in a shared slot for the window to take. Control passes through nested loops: wait for the GPU
 * objects, pick up the current disc, check and load it, then draw ticks until the disc generation
 * moves, which starts again from the disc. Ticks come in over a channel whose sending end the
 * starter returns; settings, statistics and the picture slot live in the shared state, each group
 * under its own lock. Scenes belong to one loaded disc and are changed by the draw callback as
 * ticks advance.
 */
#include "app/native.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "app/disc_check.hpp"
#include "app/presenter.hpp"
#include "assets/disc_files.hpp"
#include "assets/disc_scan.hpp"
#include "native/composite/compositor.hpp"
#include "native/play/tick_view.hpp"
#include "tw-core/edit/area/fingerprint.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/world/chunk_read.hpp"

namespace tw::remaster {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Integer division decides the count: 120 gives 4, 60 gives 2, and 59 or less gives 1, so the
// result is never 0 and can be divided by.
std::uint32_t frames_per_tick(std::uint32_t fps, bool page_changed) {
  const std::uint32_t n = fps / 30;
  return (n < 2 || page_changed) ? 1 : n;
}

// Needs i and n of at least 1, since i - 1 is unsigned and would wrap at 0. Multiplying before
// dividing keeps the precision: with n = 4, pictures 1 to 4 are due at 0, 1/4, 2/4 and 3/4 of a
// tick.
std::chrono::nanoseconds frame_offset(std::uint32_t i, std::uint32_t n) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(i - 1) * kTickNanoseconds / n);
}

NativePicture rendered_picture(std::shared_ptr<gpu::Texture> texture, std::uint32_t width, std::uint32_t height,
                               std::uint32_t scale, const DisplayArea& display) {
  NativePicture p;
  p.texture = std::move(texture);
  p.width = width;
  p.height = height;
  // The canvas is the larger of the scaled screen and the texture, worked out in 64 bits so the
  // product cannot wrap. At scale 2, a 320 wide display and an 801 wide texture give 640 + 161 =
  // 801, and clearing the lowest bit makes it 800.
  const std::uint64_t scaled = std::uint64_t{scale} * display.width;
  const std::uint64_t canvas = scaled + (width > scaled ? width - scaled : 0);
  p.canvas_width = static_cast<std::uint32_t>(canvas & ~std::uint64_t{1});
  p.canvas_height = scale * display.height;
  p.offset_x = static_cast<std::int32_t>(scale) * display.offset_x;
  p.offset_y = static_cast<std::int32_t>(scale) * display.offset_y;
  return p;
}

DrawTick compositor_draw_tick(std::shared_ptr<SharedState> shared, std::uint32_t scale) {
  struct Drawing {
    std::shared_ptr<gpu::Device> device;
    std::unique_ptr<composite::Compositor> compositor;
  };
  // The compositor has to survive from one call to the next, and std::function needs a copyable
  // callable, so the state sits behind a shared pointer that copies of the callback have in
  // common.
  auto drawing = std::make_shared<Drawing>();
  return [drawing, shared, scale](const TickMessage& message, std::uint32_t i, std::uint32_t n,
                                  const GpuHandles& handles, DiscScenes& scenes) -> std::optional<NativePicture> {
    // Plain GpuHandles carry no device, so they give no picture, as does an i outside 1 to n.
    const auto* window = dynamic_cast<const PresenterGpu*>(&handles);
    if (window == nullptr || !window->device || i < 1 || i > n) return std::nullopt;
    // The view is read afresh for each picture, so a changed light switch shows within the tick.
    // Aspect and distance also go into building the scene, which normally happens only at picture
    // 1.
    play::ViewInputs view;
    view.scale = std::max<std::uint32_t>(scale, 1);
    {
      const std::lock_guard lock(shared->view_values_lock);
      view.aspect = shared->aspect_ratio;
      view.distance = shared->distance;
    }
    view.lit = shared->look_lit.load() != 0;
    {
      const std::lock_guard lock(shared->light_switches_lock);
      view.shadows = shared->shadows;
      view.lamps = shared->lamps;
      view.water = shared->water;
    }
    if (i == 1 || !scenes.current) {
      // Captures the message by reference, so the reader may be used only during this call.
      const assets::GuestReader read = [&message](std::uint32_t address, std::uint32_t length) {
        std::vector<std::uint8_t> out(length);
        tick_memory_read(message, address, out);
        return out;
      };
      // The old scene must move to previous before current is overwritten, as blending needs both.
      // On a disc's first tick current is empty, so previous stays empty too and a null pointer is
      // passed on below.
      scenes.previous = std::move(scenes.current);
      scenes.current =
          play::build_tick_scene(message.tick, read, scenes.set, view.aspect, view.distance, &scenes.crowd);
      std::vector<std::uint16_t> crowd;
      for (const crowd::CrowdRecord& r : scenes.current->crowd) crowd.push_back(static_cast<std::uint16_t>(r.actor));
      with_stats(*shared, [&](RunStats& st) { st.crowd = std::move(crowd); });
    }
    // A compositor is tied to the device it was made with. The device is noted after construction,
    // so if that throws, the next call tries again.
    if (drawing->device != window->device) {
      drawing->compositor = std::make_unique<composite::Compositor>(window->device);
      drawing->device = window->device;
    }
    const play::TickScene* previous = scenes.previous ? &*scenes.previous : nullptr;
    // With n = 4 the pictures stand at 0.25, 0.5, 0.75 and 1, so the last one shows this tick's
    // own state; a single picture goes straight to 1.
    const double x = static_cast<double>(i) / n;
    play::FramePicture drawn =
        play::render_frame(previous, *scenes.current, x, view, scenes.set, *drawing->compositor, &scenes.lit);
    const TakeoverFrame& frame = scenes.current->tick.frame;
    // Without a rendered frame the pixels travel in rgba, the texture stays null, and the canvas
    // equals the picture with no offset.
    if (!drawn.rendered) {
      NativePicture p;
      p.width = p.canvas_width = drawn.software.width;
      p.height = p.canvas_height = drawn.software.height;
      p.rgba = std::move(drawn.software.rgba);
      return p;
    }
    const composite::RenderedFrame& r = *drawn.rendered;
    // Holds the scale really used when it was clamped, and 0 otherwise. That same scale, not the
    // requested one, places the picture below so that canvas and texture agree.
    with_stats(*shared, [&](RunStats& st) { st.native_scale_clamped = r.scale_clamped ? r.scale : 0; });
    return rendered_picture(r.picture, r.width, r.height, r.scale,
                            {frame.picture.width, frame.picture.height,
                             static_cast<std::int32_t>(frame.display_x_offset), frame.top_offset});
  };
}

namespace {

// The window shows one short line; the whole reason goes to the run report
// and, said once, to standard error.
void set_native_error(SharedState& shared, std::optional<std::string> text) {
  // Printing comes first because the text is moved into the statistics afterwards.
  if (text) {
    std::fprintf(stderr, "tw-remaster: the native view stopped: %s\n", text->c_str());
    std::fflush(stderr);
  }
  with_stats(shared, [&](RunStats& s) { s.native_error = std::move(text); });
}

struct NativeStatsWindow {
  Clock::time_point start;
  std::uint64_t ticks = 0;
  std::uint64_t frames = 0;
  double sum_ms = 0;
  double max_ms = 0;
};

// The chunk the scene last loaded and its file's hash, read again only when
// the chunk changes (hash 0 when the file cannot be read).
void note_chunk(SharedState& shared, const core::fs::DiscView& view, std::uint16_t chunk) {
  {
    const std::lock_guard lock(shared.stats_lock);
    if (shared.stats.chunk_identity && shared.stats.chunk_identity->first == chunk) return;
  }
  // The file is read and hashed with the statistics lock released, so readers of the statistics do
  // not wait for the disc. A failed read is remembered as hash 0 and not tried again while the
  // chunk stays the same.
  const auto bytes = core::world::read_chunk_file(view, chunk);
  const std::uint64_t hash =
      bytes ? core::edit::fnv1a(core::edit::kFnvOffsetBasis, bytes->data(), bytes->size()) : 0;
  with_stats(shared, [&](RunStats& s) { s.chunk_identity = std::pair{chunk, hash}; });
}

enum class Wait : std::uint8_t { Timeout, Message, Closed };

// Takes ticks off the channel and drops them while there is no disc to draw them with; the time
// limit lets the caller look at its own conditions in between.
Wait wait_and_discard(TickReceiver& ticks, std::chrono::milliseconds limit) {
  auto got = ticks.receive_for(limit);
  if (std::holds_alternative<ChannelClosed>(got)) return Wait::Closed;
  return std::get<0>(got) ? Wait::Message : Wait::Timeout;
}

}  // namespace

std::expected<LoadedDisc, std::string> load_disc_assets(core::disc::DiscImage image, std::uint32_t sectors) {
  auto exe = core::release::open_release(image);
  if (!exe) return std::unexpected(exe.error().message());
  auto table = core::fs::read_file_table(*exe, sectors);
  if (!table) return std::unexpected(table.error().message());
  auto volume = core::iso9660::read_pvd(image);
  if (!volume) return std::unexpected(volume.error().message());
  LoadedDisc out;
  // The image is moved only now, after the executable and the volume have been read from it.
  out.disc = std::make_shared<const core::fs::OpenDisc>(
      core::fs::OpenDisc{std::move(image), std::move(*volume), std::move(*exe),
                         std::make_shared<const core::fs::FileTable>(std::move(*table)), std::nullopt});
  const auto source = std::make_shared<const assets::DiscFileSource>(out.disc);
  out.set = assets::new_asset_set(source, assets::scan_disc_models(*source));
  return out;
}

// An empty result means an ordinary end, by stop or a closed channel. A disc that fails its check
// does not end the thread, but one that fails to open or load does.
std::optional<std::string> native_thread(TickReceiver ticks, std::shared_ptr<SharedState> shared,
                                         std::uint32_t /*scale: the compositor's*/,
                                         std::optional<std::string> expected_exe_sha1, const DrawTick& draw) {
  SharedState& s = *shared;
  std::shared_ptr<const GpuHandles> gpu;
  while (!(gpu = s.gpu_handles.load())) {
    if (s.stop.load()) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  for (;;) {
    if (s.stop.load()) return std::nullopt;
    // The generation is read before the disc, so a bump that comes later makes the loops below see
    // a mismatch and load again, rather than keep an outdated disc under a current number.
    const std::uint64_t generation = s.disc_generation.load();
    std::shared_ptr<host::RawDisc> disc;
    {
      const std::lock_guard lock(s.disc_lock);
      disc = s.disc;
    }
    if (!disc) {
      if (wait_and_discard(ticks, 20ms) == Wait::Closed) return std::nullopt;
      continue;
    }
    const auto load_start = Clock::now();
    if (disc->reported_sectors() == 0) {
      return std::string("the game's disc: the image is 0 bytes, which is not a whole number of 2352-byte sectors");
    }
    auto image = running_disc_image(disc);
    if (!image) return image.error().message();
    auto checked = check_game_disc(*image, "The game's disc", expected_exe_sha1);
    if (!checked) {
      set_native_error(s, std::move(checked.error()));
      // The refused disc is not checked again until the generation moves. Its error stays in the
      // statistics until a later load succeeds.
      while (s.disc_generation.load() == generation) {
        if (s.stop.load()) return std::nullopt;
        if (wait_and_discard(ticks, 50ms) == Wait::Closed) return std::nullopt;
      }
      continue;
    }
    auto loaded = load_disc_assets(std::move(*image), disc->reported_sectors());
    if (!loaded) return std::move(loaded.error());
    const core::fs::DiscView view{loaded->disc->image, *loaded->disc->table};
    // Fresh for each load, so the first tick of a new or patched disc never blends from a scene of
    // the one before.
    DiscScenes scenes;
    scenes.set = std::move(loaded->set);
    with_stats(s, [&](RunStats& st) {
      ++st.asset_loads;
      st.asset_ms = std::chrono::duration<double, std::milli>(Clock::now() - load_start).count();
      st.native_error.reset();
      // Forces the hash to be read again even if the chunk number is unchanged, since a patched
      // disc may hold other bytes there.
      st.chunk_identity.reset();
    });
    // The tick loop: 1, 2 or 4 pictures a tick, spread over the tick from
    // its arrival; a newer tick cuts the rest short.
    NativeStatsWindow window{.start = Clock::now()};
    // Holds a tick that arrived during pacing, so that it is drawn next instead of lost. One still
    // held when the generation moves is dropped.
    std::optional<TickMessage> kept;
    while (s.disc_generation.load() == generation) {
      TickMessage message;
      if (kept) {
        message = std::move(*kept);
        kept.reset();
      } else {
        auto got = ticks.receive_for(50ms);
        if (std::holds_alternative<ChannelClosed>(got)) return std::nullopt;
        if (!std::get<0>(got)) continue;
        message = std::move(*std::get<0>(got));
      }
      const auto tick_start = Clock::now();
      ++window.ticks;
      note_chunk(s, view, scene::camera_chunk_id(message.tick.capture));
      with_stats(s, [&](RunStats& st) { st.characters = scene::character_list(message.tick.capture); });
      const std::uint32_t n = frames_per_tick(s.fps.load(), message.tick.frame.page_changed);
      for (std::uint32_t i = 1; i <= n; ++i) {
        if (i > 1) {
          // Due times count from the tick's start, so drawing time does not add up from picture to
          // picture. A tick that arrives during the sleep is noticed before the picture after this
          // one.
          if ((kept = ticks.try_receive())) break;
          std::this_thread::sleep_until(tick_start + frame_offset(i, n));
        }
        const auto draw_start = Clock::now();
        std::optional<NativePicture> picture = draw ? draw(message, i, n, *gpu, scenes) : std::nullopt;
        // No picture leaves the slot as it was; a new one replaces whatever the window has not yet
        // taken.
        if (picture) {
          const std::lock_guard lock(s.native_frame_slot_lock);
          s.native_frame_slot = std::move(picture);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - draw_start).count();
        ++window.frames;
        window.sum_ms += ms;
        window.max_ms = std::max(window.max_ms, ms);
      }
      const auto now = Clock::now();
      // Checked only after a tick, so the figures stand still when none arrive. Totals accumulate
      // while rates are replaced: 60 pictures in 1.2 seconds taking 300 ms together give 50 a
      // second and 5 ms each.
      if (now - window.start >= 1s) {
        const double seconds = std::chrono::duration<double>(now - window.start).count();
        with_stats(s, [&](RunStats& st) {
          st.native_ticks += window.ticks;
          st.native_frames += window.frames;
          st.native_fps = static_cast<double>(window.frames) / seconds;
          st.native_ms = window.sum_ms / static_cast<double>(std::max<std::uint64_t>(window.frames, 1));
          st.native_max_ms = window.max_ms;
        });
        window = NativeStatsWindow{.start = now};
      }
    }
  }
}

TickSender start_native_thread(std::shared_ptr<SharedState> shared, std::uint32_t scale) {
  auto [sender, receiver] = tick_channel();
  try {
    // The thread is detached, so it owns the receiver and its own reference to the shared state.
    std::thread t([receiver = std::move(receiver), shared, scale]() mutable {
      const auto digest = configured_usa_exe_sha1();
      auto error = native_thread(std::move(receiver), shared, scale,
                                 digest ? std::optional<std::string>(*digest) : std::nullopt,
                                 compositor_draw_tick(shared, scale));
      if (error) set_native_error(*shared, std::move(error));
    });
    pthread_setname_np(t.native_handle(), "tw-remaster-native");
    t.detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "tw-remaster: native thread: %s\n", e.what());
    std::fflush(stderr);
    std::_Exit(1);
  }
  // A structured binding is not moved by a plain return, so the move is spelled out.
  return std::move(sender);
}

}  // namespace tw::remaster
