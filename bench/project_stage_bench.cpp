// One staging into a project that already holds many changed files: the
// manifest write, the overlay update for that file and the summary, against
// rebuilding the overlay from every object. A staging flushes the object,
// its folders and the manifest's temporary file at once, then the folder the
// manifest was renamed into; one folder flush alone is the anchor for what
// durability costs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tw-core/platform/file.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/project_overlay.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"
#include "tw-core/project/summary.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace {

namespace cp = tw::core::project;
using tw::core::Bytes;

constexpr std::size_t kFileBytes = 64 * 1024;

struct Filled {
  tw::core::testing::TempDir dir;
  cp::Project project;
  cp::ProjectOverlay overlay;
  Bytes disc = Bytes(kFileBytes, 0);

  explicit Filled(int files) {
    cp::DiscRef disc_ref{"Guardian's Crusade (USA)", "SLUS-00811", "unverified", std::nullopt, "game.bin"};
    project = *cp::create_project({dir.path(), "Bench", disc_ref, std::nullopt, "bench"});
    for (int i = 0; i < files; ++i) {
      Bytes bytes(kFileBytes, static_cast<std::uint8_t>(i));
      bytes[0] = static_cast<std::uint8_t>(i >> 8);
      const std::string id = "npc/" + std::to_string(i);
      (void)cp::stage_into_project(project, id, std::vector<std::string>{id}, disc,
                                   std::make_shared<const Bytes>(std::move(bytes)), "editor");
    }
    overlay = cp::build_project_overlay(project.objects_dir(), project.manifest);
    for (int i = 0; i < 5; ++i) (void)cp::create_snapshot(project, "s" + std::to_string(i), "named");
  }
};

void BM_StageOneFile(benchmark::State& state) {
  Filled f(static_cast<int>(state.range(0)));
  std::uint8_t n = 0;
  for (auto _ : state) {
    auto snapshots = cp::list_snapshots(f.project);
    auto change = cp::stage_into_project(f.project, "sys/3", std::vector<std::string>{"sys/3"}, f.disc,
                                         std::make_shared<const Bytes>(kFileBytes, ++n), "editor");
    cp::apply_staged_change(f.overlay, f.project.objects_dir(), f.project.manifest, *change);
    benchmark::DoNotOptimize(cp::project_summary_with(f.project, std::move(*snapshots), cp::kSummaryHistory));
  }
}
BENCHMARK(BM_StageOneFile)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RebuildOverlay(benchmark::State& state) {
  Filled f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(cp::build_project_overlay(f.project.objects_dir(), f.project.manifest));
  }
}
BENCHMARK(BM_RebuildOverlay)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SyncFolder(benchmark::State& state) {
  tw::core::testing::TempDir dir;
  for (auto _ : state) benchmark::DoNotOptimize(tw::core::platform::sync_folder(dir.path()));
}
BENCHMARK(BM_SyncFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
