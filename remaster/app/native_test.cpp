// The native thread on its own: waiting for the GPU, discs checked by
// generation, ticks taken, and its end when the channel closes or on stop.

#include "app/native.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "host/raw_disc.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::remaster {
namespace {

using namespace std::chrono_literals;
using core::release::ReleaseId;

// Waits for a condition on the statistics, a minute at most.
template <class F>
bool stats_become(SharedState& shared, F&& test) {
  const auto limit = std::chrono::steady_clock::now() + 1min;
  while (std::chrono::steady_clock::now() < limit) {
    {
      const std::lock_guard lock(shared.stats_lock);
      if (test(shared.stats)) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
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

  explicit Running(std::optional<std::string> digest) {
    auto [s, r] = tick_channel();
    sender.emplace(std::move(s));
    ended = std::async(std::launch::async, [this, r = std::move(r), digest]() mutable {
      return native_thread(std::move(r), shared, 2, digest);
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
  const auto usa = core::testing::DiscBuilder(ReleaseId::Usa).build();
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
  TickMessage m;
  while (r.sender->offer(m) == Offer::Full) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(stats_become(*r.shared, [](const RunStats& s) { return s.native_ticks == 1; }));

  r.shared->disc_generation.fetch_add(1);  // patched: checked and loaded again
  ASSERT_TRUE(stats_become(*r.shared, [](const RunStats& s) { return s.asset_loads == 2; }));
  r.sender.reset();  // the emulator thread ended
  ASSERT_TRUE(r.ends_within_a_minute());
  EXPECT_EQ(r.ended.get(), std::nullopt);
}

}  // namespace
}  // namespace tw::remaster
