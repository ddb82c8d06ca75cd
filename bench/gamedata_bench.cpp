// Game-table loading against an anchor measured in the same run: decoding
// every table of the full synthetic set (the executable, ovr/2, ovr/4, two
// ghost.npc headers and 183 enemy and toy files) against a plain read of the
// same files from the same disc image (goal: at most 2 times the read). The
// image is read from its file, as the editor reads an open disc; the same
// figures over an image held in memory follow for comparison. The executable
// is held in memory once the disc is open, so the read leaves it out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/gamedata/game_tables.hpp"
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw::core;
using Clock = std::chrono::steady_clock;

template <class F>
double best_seconds(int rounds, int reps, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) f();
    const std::chrono::duration<double> d = Clock::now() - t0;
    best = std::min(best, d.count() / reps);
  }
  return best;
}

template <class T>
T need(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().message().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

void measure(const char* label, const disc::DiscImage& image, const release::BootExe& exe, const fs::FileTable& table,
             const std::vector<std::string>& ids) {
  const gamedata::GameDataSource source{fs::DiscView{image, table, nullptr}, exe};
  volatile std::size_t sink = 0;
  const double t_read = best_seconds(15, 20, [&] {
    std::vector<Bytes> files;
    files.reserve(ids.size());
    for (const std::string& id : ids) files.push_back(need(fs::read_game_file(source.disc, id), "read"));
    sink = sink + files.back().size();
  });
  const double t_load = best_seconds(15, 20, [&] {
    auto tables = gamedata::load_game_tables(source, exe);
    if (!tables) {
      std::fprintf(stderr, "load failed: %s\n", tables.error().message.c_str());
      std::exit(1);
    }
    sink = sink + tables->enemies.size();
  });
  std::printf("%s: load_game_tables %.2f ms; plain read of the same files %.2f ms; ratio %.2f x (goal <= 2 x)\n",
              label, t_load * 1e3, t_read * 1e3, t_load / t_read);
  tw::bench::judge_goal(t_load / t_read <= 2, "load_game_tables within 2 x the plain read");
}

}  // namespace

int main() {
  const testing::GameTablesSet set = testing::full_game_tables_set();
  testing::DiscBuilder builder;
  set.apply(builder);
  const testing::BuiltDisc built = builder.build();
  std::vector<std::string> ids;
  for (const auto& [id, bytes] : set.files) ids.push_back(id);
  std::printf("files read: %zu\n", ids.size());

  const release::BootExe exe = need(release::parse_boot_exe(built.exe_extent.lba, built.exe), "exe");
  const fs::FileTable table = need(fs::read_file_table(exe, built.sectors), "file table");
  testing::TempDir dir;
  const testing::WrittenDisc written = built.write(dir.path());
  measure("image file", need(disc::DiscImage::open(written.bin), "open"), exe, table, ids);
  measure("image in memory", need(built.memory_image(), "memory image"), exe, table, ids);
  return 0;
}
