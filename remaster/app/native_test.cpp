// The native thread on its own: waiting for the GPU, discs checked by
// generation, ticks taken, and its end when the channel closes or on stop.

#include "app/native.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <tuple>
#include <thread>

#include "app/presenter.hpp"
#include "testing/validated_device.hpp"
#include "host/raw_disc.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "testing/chunk_draws.hpp"

namespace tw::remaster {
namespace {

using namespace std::chrono_literals;
using core::release::ReleaseId;

// Waits for a condition on the statistics, a minute at most.
template <class F>
bool stats_become(SharedState& shared, F&& test) {
  return wait_for_stats(shared, 1min, std::forward<F>(test));
}

std::shared_ptr<host::RawDisc> raw_disc(const core::testing::TempDir& dir, const core::testing::BuiltDisc& disc,
                                        const std::string& name) {
  const auto written = disc.write(dir.path(), name);
  auto file = host::open_disc_image(written.bin);
  EXPECT_TRUE(file.has_value());
  return host::new_raw_disc(std::move(*file), 0);
}

struct Running {
  std::shared_ptr<SharedState> shared = new_shared_state(false);
  std::optional<TickSender> sender;
  std::future<std::optional<std::string>> ended;

  explicit Running(std::optional<std::string> digest, DrawTick draw = {}) {
    auto [s, r] = tick_channel();
    sender.emplace(std::move(s));
    ended = std::async(std::launch::async, [this, r = std::move(r), digest, draw = std::move(draw)]() mutable {
      return native_thread(std::move(r), shared, 2, digest, draw);
    });
  }
  // A failed test still lets the thread end before its future is dropped.
  ~Running() {
    shared->stop.store(1);
    sender.reset();
  }
  bool ends_within_a_minute() { return ended.wait_for(1min) == std::future_status::ready; }
};

TEST(RemasterNativeThread, EndsOnStopWhileWaitingForTheGpuOrADisc) {
  Running waiting_for_gpu(std::nullopt);
  waiting_for_gpu.shared->stop.store(1);
  ASSERT_TRUE(waiting_for_gpu.ends_within_a_minute());
  EXPECT_EQ(waiting_for_gpu.ended.get(), std::nullopt);

  Running no_disc(std::nullopt);
  no_disc.shared->gpu_handles.store(std::make_shared<GpuHandles>());
  TickMessage m;
  ASSERT_EQ(no_disc.sender->offer(m), Offer::Accepted);
  no_disc.shared->disc_generation.fetch_add(1);  // patches with no disc: still waiting
  no_disc.shared->stop.store(1);
  ASSERT_TRUE(no_disc.ends_within_a_minute());
  EXPECT_EQ(no_disc.ended.get(), std::nullopt);
}

TEST(RemasterNativeThread, RefusesThenLoadsWhenTheDiscChanges) {
  core::testing::TempDir dir;
  core::Bytes chunk(256'000);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 31 + 7);
  const auto usa = core::testing::DiscBuilder(ReleaseId::Usa).chunk(0, chunk).build();
  Running r(core::digest::sha1_hex(usa.exe));
  r.shared->gpu_handles.store(std::make_shared<GpuHandles>());
  set_disc(*r.shared, raw_disc(dir, core::testing::DiscBuilder(ReleaseId::Eu).build(), "eu"));
  ASSERT_TRUE(stats_become(*r.shared, [](const RunStats& s) { return s.native_error.has_value(); }));
  EXPECT_EQ(r.shared->stats.native_error,
            "The game's disc is Guardian's Crusade (Europe). The remaster plays the USA release (SLUS-00811) for "
            "now.");
  EXPECT_EQ(r.shared->stats.asset_loads, 0u);

  set_disc(*r.shared, raw_disc(dir, usa, "usa"));
  ASSERT_TRUE(stats_become(*r.shared, [](const RunStats& s) { return s.asset_loads == 1; }));
  EXPECT_FALSE(r.shared->stats.native_error.has_value());
  // Ticks are counted once a second has passed.
  // A feeder keeps the slot filled, each tick offered as soon as the last was taken.
  std::atomic<bool> counted = false;
  std::thread feeder([&] {
    while (!counted.load()) {
      // The camera stands in chunk 0 (drawn at offset 0) while the area
      // word says 9; one character stands in the scene.
      TickMessage m;
      m.tick.capture.area_word = 9;
      m.tick.capture.chunks.emplace_back().chunk_id = 0;
      scene::ModelGroup& knight = m.tick.capture.model_groups.emplace_back();
      knight.owner_id = 4;
      knight.position = {1, -2, 3};
      if (r.sender->offer_within(m, 1s) == Offer::Closed) return;
    }
  });
  const bool ticks_counted = stats_become(*r.shared, [](const RunStats& s) { return s.native_ticks > 0; });
  counted.store(true);
  feeder.join();
  ASSERT_TRUE(ticks_counted);
  RunStats seen;
  {
    const std::lock_guard lock(r.shared->stats_lock);
    seen = r.shared->stats;
  }
  // 60 fps: two pictures a tick, fewer when the next tick cuts in.
  EXPECT_GE(seen.native_frames, seen.native_ticks);
  EXPECT_LE(seen.native_frames, 2 * seen.native_ticks);
  // Chunk 0's file, hashed once with 64-bit FNV-1a.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t b : chunk) hash = (hash ^ b) * 0x100000001b3ull;
  EXPECT_EQ(seen.chunk_identity, (std::pair<std::uint16_t, std::uint64_t>{0, hash}));
  EXPECT_EQ(seen.characters, (std::vector<CharacterEntry>{{4, 1, -2, 3}}));

  r.shared->disc_generation.fetch_add(1);  // patched: checked and loaded again
  ASSERT_TRUE(stats_become(*r.shared, [](const RunStats& s) { return s.asset_loads == 2; }));
  r.sender.reset();  // the emulator thread ended
  ASSERT_TRUE(r.ends_within_a_minute());
  EXPECT_EQ(r.ended.get(), std::nullopt);
}

struct Drawn {
  std::uint16_t tick;
  std::uint32_t i, n;
  std::chrono::steady_clock::time_point at;
};

// A thread past its disc check, drawing with `draw`.
struct Drawing {
  core::testing::TempDir dir;
  std::mutex lock;
  std::condition_variable more_drawn;
  std::vector<Drawn> drawn;
  std::function<void(const Drawn&)> on_draw;
  std::unique_ptr<Running> r;

  explicit Drawing(std::uint32_t fps) {
    const auto usa = core::testing::DiscBuilder(ReleaseId::Usa).build();
    r = std::make_unique<Running>(core::digest::sha1_hex(usa.exe),
                                  [this](const TickMessage& m, std::uint32_t i, std::uint32_t n, const GpuHandles&, DiscScenes&) {
                                    const Drawn d{scene::camera_chunk_id(m.tick.capture), i, n, std::chrono::steady_clock::now()};
                                    if (on_draw) on_draw(d);
                                    {
                                      const std::lock_guard guard(lock);
                                      drawn.push_back(d);
                                    }
                                    more_drawn.notify_all();
                                    NativePicture picture;
                                    picture.width = i;
                                    picture.height = n;
                                    return std::optional<NativePicture>(std::move(picture));
                                  });
    r->shared->fps.store(fps);
    r->shared->gpu_handles.store(std::make_shared<GpuHandles>());
    set_disc(*r->shared, raw_disc(dir, usa, "usa"));
    EXPECT_TRUE(stats_become(*r->shared, [](const RunStats& s) { return s.asset_loads == 1; }));
  }
  void send(std::uint16_t id, bool page_changed = false) {
    TickMessage m;
    m.tick.capture.chunks = testing::one_chunk(static_cast<std::uint16_t>(id));
    m.tick.frame.page_changed = page_changed;
    ASSERT_EQ(r->sender->offer_within(m, 1min), Offer::Accepted);
  }
  std::vector<Drawn> wait_for(std::size_t count) {
    std::unique_lock guard(lock);
    if (!more_drawn.wait_for(guard, 1min, [&] { return drawn.size() >= count; }))
      ADD_FAILURE() << "fewer than " << count << " pictures drawn";
    return drawn;
  }
};

TEST(RemasterNativeThread, PicturesSpreadOverTheTick) {
  Drawing d(120);
  const auto sent = std::chrono::steady_clock::now();
  d.send(1);
  const auto drawn = d.wait_for(4);
  ASSERT_EQ(drawn.size(), 4u);
  for (std::uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(drawn[k].i, k + 1);
    EXPECT_EQ(drawn[k].n, 4u);
    // Never before its moment: k x 8,433,125 ns after the tick arrived.
    EXPECT_GE(drawn[k].at - sent, std::chrono::nanoseconds(8'433'125) * k);
  }
  // The fourth picture reaches the slot after its draw returns: look at the
  // slot when the next tick's first picture is drawn, by which time it is in.
  std::optional<std::uint32_t> slot_width;
  d.on_draw = [&](const Drawn& x) {
    if (x.tick != 2) return;
    const std::lock_guard lock(d.r->shared->native_frame_slot_lock);
    if (d.r->shared->native_frame_slot) slot_width = d.r->shared->native_frame_slot->width;
  };
  d.send(2, true);
  d.wait_for(5);
  EXPECT_EQ(slot_width, 4u);  // the newest picture of the first tick was in the slot
}

TEST(RemasterNativeThread, APageChangeDrawsOnceAndANewerTickCutsIn) {
  Drawing d(120);
  d.send(1, true);
  d.wait_for(1);
  d.on_draw = [&](const Drawn& x) {
    if (x.tick == 2 && x.i == 1) d.send(3);  // arrives while tick 2 waits for its second picture
  };
  d.send(2);
  const auto drawn = d.wait_for(6);
  std::vector<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>> seen;
  for (const Drawn& x : drawn) seen.emplace_back(x.tick, x.i, x.n);
  EXPECT_EQ(seen, (std::vector<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>>{
                      {1, 1, 1}, {2, 1, 4}, {3, 1, 4}, {3, 2, 4}, {3, 3, 4}, {3, 4, 4}}));
}

// A picture the native thread draws on the window's device (here a texture
// it fills on its own thread) reaches the window through the slot, and the
// presenter shows it where its canvas places it, with no validation message.
TEST(RemasterNativeThread, ATextureDrawnOnTheWindowsDeviceShowsWhereItsCanvasPlacesIt) {
  std::mutex messages_lock;
  std::vector<std::string> messages;
  PresenterOptions options;
  options.width = 640;
  options.height = 480;
  options.device.on_validation_message = [&](std::string_view m) {
    const std::lock_guard guard(messages_lock);
    messages.emplace_back(m);
  };
  auto made = Presenter::create(std::move(options));
  ASSERT_TRUE(made.has_value()) << made.error();
  Presenter& presenter = **made;

  constexpr std::uint32_t kW = 64, kH = 48;
  std::vector<std::uint8_t> texels;
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) texels.insert(texels.end(), {std::uint8_t(x * 4), std::uint8_t(y * 5), 200, 255});
  }
  std::mutex lock;
  std::condition_variable more_drawn;
  int drawn = 0;
  core::testing::TempDir dir;
  const auto usa = core::testing::DiscBuilder(ReleaseId::Usa).build();
  Running r(core::digest::sha1_hex(usa.exe),
            [&](const TickMessage& m, std::uint32_t, std::uint32_t, const GpuHandles& gpu, DiscScenes&) {
              std::optional<NativePicture> picture;
              if (scene::camera_chunk_id(m.tick.capture) == 1) {
                const auto& device = dynamic_cast<const PresenterGpu&>(gpu).device;
                auto texture = std::make_shared<gpu::Texture>(
                    device, kW, kH, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
                gpu::Buffer staging(device, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
                texture->upload(texels, staging);
                picture.emplace();
                picture->texture = std::move(texture);
                picture->width = kW;
                picture->height = kH;
                picture->canvas_width = 128;
                picture->canvas_height = kH;
                picture->offset_x = 32;
              }
              {
                const std::lock_guard guard(lock);
                ++drawn;
              }
              more_drawn.notify_all();
              return picture;  // none for the second tick: the slot keeps the first
            });
  r.shared->fps.store(30);
  r.shared->gpu_handles.store(std::make_shared<const PresenterGpu>(presenter.device()));
  set_disc(*r.shared, raw_disc(dir, usa, "usa"));
  ASSERT_TRUE(stats_become(*r.shared, [](const RunStats& s) { return s.asset_loads == 1; }));
  for (std::uint16_t id : {1, 2}) {
    TickMessage m;
    m.tick.capture.chunks = testing::one_chunk(static_cast<std::uint16_t>(id));
    ASSERT_EQ(r.sender->offer_within(m, 1min), Offer::Accepted);
  }
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(more_drawn.wait_for(guard, 1min, [&] { return drawn >= 2; }));
  }
  std::optional<NativePicture> slot;
  {
    const std::lock_guard guard(r.shared->native_frame_slot_lock);
    slot = std::move(r.shared->native_frame_slot);
    r.shared->native_frame_slot.reset();
  }
  ASSERT_TRUE(slot.has_value());
  ASSERT_TRUE(slot->texture != nullptr);
  presenter.show_native_picture(*slot);
  const RgbaImage frame = presenter.capture_frame();
  ASSERT_EQ(frame.width, 640u);
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * frame.width + x) * 4;
    return std::array<int, 4>{frame.pixels[i], frame.pixels[i + 1], frame.pixels[i + 2], frame.pixels[i + 3]};
  };
  // The native area is (320, 120, 320, 240); the canvas puts the texture in
  // its middle half, (400, 120) to (560, 360), each texel 2.5 x 5 pixels.
  for (std::uint32_t tx : {0u, 10u, 63u}) {
    for (std::uint32_t ty : {0u, 20u, 47u}) {
      const auto x = 400 + static_cast<std::uint32_t>((tx + 0.5) * 2.5);
      const auto y = 120 + static_cast<std::uint32_t>((ty + 0.5) * 5);
      EXPECT_EQ(pixel(x, y), (std::array<int, 4>{int(tx * 4), int(ty * 5), 200, 255})) << tx << "," << ty;
    }
  }
  EXPECT_EQ(pixel(399, 200), (std::array<int, 4>{0, 0, 0, 255}));  // the backdrop beside the canvas's picture
  EXPECT_EQ(pixel(560, 200), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(100, 60), (std::array<int, 4>{9, 9, 11, 255}));  // the clear colour
  slot.reset();
  r.shared->stop.store(1);
  r.sender.reset();
  ASSERT_TRUE(r.ends_within_a_minute());
  const std::lock_guard guard(messages_lock);
  for (const auto& m : messages) ADD_FAILURE() << "validation: " << m;
}

// The native thread's drawing: each of a tick's pictures from the
// compositor on the window's device, the emulator's own picture when the
// page changed.
TEST(RemasterNativeDrawing, TheCompositorDrawsTheTicksPictures) {
  testing::ValidatedDevice g;
  ASSERT_TRUE(g.device);
  auto shared = new_shared_state(false);
  const DrawTick draw = compositor_draw_tick(shared, 2);
  const PresenterGpu window(g.device);
  TickMessage m;
  TakeoverFrame& f = m.tick.frame;
  f.vram.assign(takeover::kVramPixels, 0);
  f.display_width = 32;
  f.visible_height = 16;
  f.picture = {32, 16, std::vector<std::uint8_t>(32 * 16 * 4, 255)};
  f.background = {1, 0, 0, 248};  // cleared to blue
  f.draw_env = {0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000 | 15u << 10 | 31u, 0xE5000000, 0xE6000000};
  f.packets.push_back({{0x600000F8u, 0x00000000u, 0x00100008u}, 0x80100000, 5, 0});  // a red 8 x 16 tile at the left
  DiscScenes scenes;
  const std::optional<NativePicture> p = draw(m, 1, 2, window, scenes);
  ASSERT_TRUE(p.has_value());
  ASSERT_TRUE(p->texture);
  EXPECT_EQ(p->width, 64u);
  EXPECT_EQ(p->canvas_width, 64u);
  gpu::Buffer staging(g.device, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  const std::vector<std::uint8_t> px = p->texture->read_back(staging);
  EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{255, 0, 0}));  // the tile, scaled
  const std::size_t right = 4 * (10 * 64 + 40);
  EXPECT_EQ((std::array<int, 3>{px[right], px[right + 1], px[right + 2]}), (std::array<int, 3>{0, 0, 255}));
  ASSERT_TRUE(scenes.current.has_value());
  EXPECT_FALSE(scenes.previous.has_value());
  // The second picture blends towards the same tick's scene: the same picture.
  const std::optional<NativePicture> second = draw(m, 2, 2, window, scenes);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(second->texture);
  EXPECT_EQ(second->texture->read_back(staging), px);
  EXPECT_FALSE(scenes.previous.has_value());
  f.page_changed = true;
  const std::optional<NativePicture> software = draw(m, 1, 1, window, scenes);
  EXPECT_TRUE(scenes.previous.has_value());
  ASSERT_TRUE(software.has_value());
  EXPECT_FALSE(software->texture);
  EXPECT_EQ(software->width, 64u);
  EXPECT_EQ(software->rgba.size(), 64u * 32 * 4);
  EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

}  // namespace
}  // namespace tw::remaster
