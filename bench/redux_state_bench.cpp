// Reading an emulator save state against reading its file: an 8 MiB RAM and
// a 64 KiB scratchpad in a state written plain and gzip-wrapped. Each line
// gives the time of reading the file and finding the RAM and scratchpad in
// it, and its ratio to the anchor measured in the same run: reading the same
// file alone (plain ratio, goal at most 1.5 x), and reading it plus one bare
// gzip inflate of it (gzip ratio, goal at most 1.3 x).
//   tw_bench_redux_state [rounds]

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tw-core/platform/capped_read.hpp"
#include "tw-core/savestate/redux_state.hpp"
#include "tw-core/testing/redux_state.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "run_timing.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tw::core::Bytes;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

Bytes gzip_bytes(const Bytes& plain) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, plain.size()) + 64);
  z.next_in = const_cast<Bytes::value_type*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A bare gzip inflate into a buffer of the known size.
std::size_t bare_inflate(const Bytes& packed, Bytes& into) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  z.next_in = const_cast<Bytes::value_type*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = into.data();
  z.avail_out = static_cast<uInt>(into.size());
  inflate(&z, Z_FINISH);
  const std::size_t n = z.total_out;
  inflateEnd(&z);
  return n;
}

Bytes read_state_file(const std::filesystem::path& path) {
  auto bytes = tw::core::platform::read_file_capped(path, tw::core::savestate::kStateFileCap);
  if (!bytes) std::exit(1);
  return std::move(*bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  tw::core::testing::ReduxStateParts parts;
  parts.scratchpad = Bytes(64 * 1024);
  std::uint32_t seed = 2024;
  for (auto& b : parts.ram) {
    seed = seed * 1103515245u + 12345u;
    // Game-like RAM: runs of zeros between varied bytes, so it packs as a game's does.
    b = (seed >> 24) < 96 ? 0 : static_cast<std::uint8_t>(seed >> 16);
  }
  const Bytes plain = tw::core::testing::redux_state_bytes(parts);
  const Bytes packed = gzip_bytes(plain);
  const tw::core::testing::TempDir dir;
  for (const auto& [name, bytes] : {std::pair{"plain.sstate", &plain}, std::pair{"packed.sstate", &packed}}) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }

  double read_plain = 0, parse_plain = 0, read_inflate = 0, parse_packed = 0;
  Bytes into(plain.size());
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    Bytes raw = read_state_file(dir / "plain.sstate");
    read_plain += seconds_since(t);
    if (raw.size() != plain.size()) return 1;

    t = Clock::now();
    const auto state = tw::core::savestate::read_redux_save_state(read_state_file(dir / "plain.sstate"));
    parse_plain += seconds_since(t);
    if (!state || tw::core::savestate::save_state_ram(*state).size() != 0x800000) return 1;

    t = Clock::now();
    const Bytes file = read_state_file(dir / "packed.sstate");
    const std::size_t n = bare_inflate(file, into);
    read_inflate += seconds_since(t);
    if (n != plain.size()) return 1;

    t = Clock::now();
    const auto inflated = tw::core::savestate::read_redux_save_state(read_state_file(dir / "packed.sstate"));
    parse_packed += seconds_since(t);
    if (!inflated || inflated->bytes != plain) return 1;
  }
  std::printf("redux_state: %zu bytes plain, %zu gzip-wrapped, %d rounds\n", plain.size(), packed.size(), rounds);
  std::printf("redux_state: plain %.3f ms against reading %.3f ms: plain ratio %.2f x; goal at most 1.5 x\n",
              parse_plain / rounds * 1e3, read_plain / rounds * 1e3, parse_plain / read_plain);
  tw::bench::judge_goal(parse_plain / read_plain <= 1.5, "plain state within 1.5 x the read");
  std::printf("redux_state: gzip %.3f ms against reading and inflating %.3f ms: gzip ratio %.2f x; goal at most 1.3 x\n",
              parse_packed / rounds * 1e3, read_inflate / rounds * 1e3, parse_packed / read_inflate);
  tw::bench::judge_goal(parse_packed / read_inflate <= 1.3, "gzip state within 1.3 x reading and inflating");
  return 0;
}
