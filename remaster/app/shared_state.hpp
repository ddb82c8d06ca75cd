#pragma once
// The one record the player's threads share: pictures towards the window,
// view settings and the pad word from it, the running disc towards the
// native thread, the run statistics, and the stop, raise and host-done
// signals. Each group under a mutex is one lock; never hold two.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/audio.hpp"
#include "host/raw_disc.hpp"
#include "host/runner.hpp"
#include "scene/capture_views.hpp"

namespace tw::gpu {
class Texture;
}

namespace tw::remaster {

using CharacterEntry = scene::CharacterEntry;

struct RunStats {
  std::optional<std::pair<std::uint16_t, std::uint64_t>> chunk_identity;
  std::string sound_device;
  std::vector<std::pair<std::string, std::uint64_t>> hook_counters;
  std::vector<CharacterEntry> characters;
  std::vector<std::uint16_t> crowd;
  std::optional<std::string> native_error;
  std::optional<std::string> halted;
  std::uint64_t frames = 0;
  double fps = 0;
  double field_hz = 0;
  double core_ms = 0;
  double core_max_ms = 0;
  std::uint64_t late = 0;
  std::uint64_t underruns = 0;
  double queued_ms = 0;
  std::uint64_t native_ticks = 0;
  // The scale the compositor last drew at when the device's image limit
  // made it lower than the one asked for; 0 otherwise.
  std::uint32_t native_scale_clamped = 0;
  std::uint64_t native_frames = 0;
  double native_fps = 0;
  double native_ms = 0;
  double native_max_ms = 0;
  std::uint64_t dropped = 0;
  std::uint64_t asset_loads = 0;
  double asset_ms = 0;
  std::uint16_t chunk = 0;
  std::uint8_t mode = 0;
};

// The emulator's own picture: RGBA8 of the displayed area.
struct EmulatorPicture {
  std::vector<std::uint8_t> rgba;
  std::uint64_t frame = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
inline constexpr std::size_t kPictureQueueLimit = 6;

// The newest picture of the native thread: a software picture in RGBA8, or
// a texture drawn on the window's device (finished and left in the
// shader-read layout before it is put in the slot), of width x height
// placed at the offset in a canvas (the console screen widened by its
// margins).
struct NativePicture {
  std::vector<std::uint8_t> rgba;
  std::shared_ptr<gpu::Texture> texture;
  std::uint32_t width = 0, height = 0;
  std::uint32_t canvas_width = 0, canvas_height = 0;
  std::int32_t offset_x = 0, offset_y = 0;
};

// The window's GPU objects the native thread draws with; set once. The
// presenter's device and queue derive from it.
struct GpuHandles {
  virtual ~GpuHandles() = default;
};

struct SharedState {
  host::AudioSettings sound;

  std::mutex picture_queue_lock;
  std::deque<std::shared_ptr<const EmulatorPicture>> picture_queue;

  std::mutex native_frame_slot_lock;
  std::optional<NativePicture> native_frame_slot;

  std::atomic<std::shared_ptr<const GpuHandles>> gpu_handles;

  std::mutex view_values_lock;
  double aspect_ratio = 4.0 / 3.0;
  double distance = 1.0;

  std::mutex stats_lock;
  std::condition_variable stats_changed;  // notified after every change
  RunStats stats;

  std::mutex disc_lock;
  std::shared_ptr<host::RawDisc> disc;
  std::atomic<std::uint64_t> disc_generation{0};

  std::mutex host_outbox_lock;
  std::optional<host::HostOutbox> host_outbox;

  std::atomic<std::uint32_t> fps{60};
  std::atomic<std::uint16_t> pad_word{0};
  std::atomic<std::uint8_t> original_beside{1};
  std::atomic<std::uint8_t> look_lit{1};

  std::mutex light_switches_lock;
  bool shadows = true;
  bool lamps = true;
  bool water = true;

  std::atomic<std::uint8_t> stop{0};
  std::atomic<std::uint8_t> show_request{0};
  std::atomic<std::uint8_t> host_done{0};
};

std::shared_ptr<SharedState> new_shared_state(bool muted);

// Replaces the running disc and raises the generation, under the disc lock.
void set_disc(SharedState& shared, std::shared_ptr<host::RawDisc> disc);

// Appends under the queue lock, dropping the oldest beyond six.
void queue_picture(SharedState& shared, std::shared_ptr<const EmulatorPicture> picture);

// Runs `change` on the statistics under their lock.
template <class F>
void with_stats(SharedState& shared, F&& change) {
  {
    const std::lock_guard lock(shared.stats_lock);
    change(shared.stats);
  }
  shared.stats_changed.notify_all();
}

// Waits up to `limit` for the statistics to pass `test`; false if they don't.
template <class F>
bool wait_for_stats(SharedState& shared, std::chrono::nanoseconds limit, F&& test) {
  std::unique_lock lock(shared.stats_lock);
  return shared.stats_changed.wait_for(lock, limit, [&] { return test(std::as_const(shared.stats)); });
}

}  // namespace tw::remaster
