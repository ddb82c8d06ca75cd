// Content packs against reading their bytes: packs_list over two packs shaped
// like the built-in ones (8 files of 250 KB sources each, their patches
// stored) against CRC-32 over the same source bytes, measured in the same run
// ("packs_list ratio R", goal: R <= 10); and a pack's files and executable
// computed up to their staging against CRC-32 over that pack's sources
// ("pack apply ratio R", goal: R <= 10).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/bases/packs.hpp"
#include "run_timing.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/testing/content_packs.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace {

using namespace tw::core;
namespace pk = tw::core::pack;
namespace commands = tw::editor::commands;

constexpr std::size_t kPackBenchFiles = 8;
// 256000 bytes for each file, so 2048000 for a pack and 4096000 for both.
constexpr std::size_t kPackBenchSource = 125 * 2048;  // 250 KB

// A linear congruential generator, stepped inside the expression; the top byte is taken because
// the low bits of such a generator repeat after short periods. The same seed gives the same bytes
// in every run.
Bytes pack_bench_bytes(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  return b;
}

// Builds a disc and two packs with stored patches, checks that listing and applying work, then
// times each against a CRC-32 of the source bytes involved.
int run() {
  testing::TempDir temp;
  // Points the user data directory into the temporary one before packs_dir is called, to keep the
  // benchmark's patches apart from the user's own data.
  setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
  testing::DiscBuilder builder;
  const char* kinds[2] = {"sys", "npc"};
  for (int p = 0; p < 2; ++p) {
    for (std::size_t i = 0; i < kPackBenchFiles; ++i) {
      // Seeds run from 1 to 8 for the first kind and from 101 to 108 for the second, so no two
      // files are made from the same seed.
      builder.file(std::string(kinds[p]) + "/" + std::to_string(i),
                   pack_bench_bytes(kPackBenchSource, static_cast<std::uint32_t>(p * 100 + i + 1)));
    }
  }
  tw::editor::state::AppState app;
  const tw::editor::state::DiscHandle disc = testing::open_built_disc(builder.build());
  app.set_disc(disc);
  auto packs = commands::packs_dir();
  if (!disc || !packs) return 1;

  pk::PackList list;
  Bytes all_sources;
  Bytes first_sources;
  for (int p = 0; p < 2; ++p) {
    pk::PackManifest m;
    m.id = std::string("bench-") + kinds[p];
    m.version = 1;
    m.title = m.id;
    const auto dir = commands::pack_download_dir(*packs, m);
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < kPackBenchFiles; ++i) {
      const std::string id = std::string(kinds[p]) + "/" + std::to_string(i);
      // Read back through the disc, so the sizes and checksums in the manifest describe what the
      // disc reader returns.
      const Bytes source = *fs::read_disc_file(*disc, id);
      Bytes target = source;
      // The target is the first half of the source, 128000 bytes, with every 997th byte changed
      // from offset 0 on: 129 bytes in all. The patch thus mixes long unchanged stretches with
      // small edits.
      target.resize(source.size() / 2);
      for (std::size_t k = 0; k < target.size(); k += 997) target[k] ^= 0x5A;
      const Bytes patch = testing::content_pack_patch(source, target);
      const std::string name = std::string(kinds[p]) + "-" + std::to_string(i) + ".bps";
      // Records size and checksum of patch, source and target. They must be taken from the very
      // bytes written below, and the name must match the stored file.
      m.files.push_back({id, name, patch.size(), digest::sha256_hex(patch), source.size(),
                         digest::crc32_hex(digest::crc32(source)), target.size(),
                         digest::crc32_hex(digest::crc32(target)), {}});
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(patch.data()), static_cast<std::streamsize>(patch.size()));
      all_sources.insert(all_sources.end(), source.begin(), source.end());
      // Only the first pack is applied later, so its sources are also gathered apart as the anchor
      // for that ratio.
      if (p == 0) first_sources.insert(first_sources.end(), source.begin(), source.end());
    }
    list.push_back(std::make_shared<const pk::PackManifest>(std::move(m)));
  }
  // Must exist before the first packs_list call and stay in scope through the timed ones, which
  // are meant to see these two packs.
  pk::BuiltinPacksOverride over(list);
  volatile std::uint64_t sink = 0;

  auto listed = commands::packs_list(app);
  // Without the downloaded check, a pack whose patches were not found could be listed and timed as
  // if they were there.
  if (!listed || !(*listed)[0].downloaded) {
    std::fprintf(stderr, "the pack list fails\n");
    return 1;
  }
  const double list_time = tw::bench::seconds_per_run([&] { sink = sink + commands::packs_list(app)->size(); });
  const double crc_all = tw::bench::seconds_per_run([&] { sink = sink + digest::crc32(all_sources); });
  std::printf("anchor: CRC-32 over %zu source bytes %.3f ms\n", all_sources.size(), crc_all * 1e3);
  std::printf("packs_list %.3f ms\n", list_time * 1e3);

  const auto edit = app.lock_edits();
  // One untimed call proves that the apply succeeds; the timed lambda below dereferences its
  // result without looking.
  auto planned = commands::pack_addition_files(app, edit, disc, *packs, *list[0]);
  if (!planned) {
    std::fprintf(stderr, "the apply fails: %s\n", planned.error().message.c_str());
    return 1;
  }
  const double apply_time = tw::bench::seconds_per_run(
      [&] { sink = sink + commands::pack_addition_files(app, edit, disc, *packs, *list[0])->size(); });
  // The anchor covers this pack's 2048000 source bytes, not both packs' as above; using all of
  // them would halve the ratio.
  const double crc_one = tw::bench::seconds_per_run([&] { sink = sink + digest::crc32(first_sources); });
  std::printf("pack apply up to its staging %.3f ms\n", apply_time * 1e3);
  std::printf("packs_list ratio %.2f (goal <= 10)\n", list_time / crc_all);
  tw::bench::judge_goal(list_time / crc_all <= 10, "packs_list within 10 x the CRC");
  std::printf("pack apply ratio %.2f (goal <= 10)\n", apply_time / crc_one);
  tw::bench::judge_goal(apply_time / crc_one <= 10, "pack apply within 10 x the CRC");
  return 0;
}

}  // namespace

int main() { return run(); }
