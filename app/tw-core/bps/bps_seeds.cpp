// Seeds for the BPS target: patches of every action kind (source read,
// target read, source copy backwards and forwards, overlapping target copy)
// against the target's own source bytes, with the right target checksum. As
// the target expects, each ends before the patch's own checksum, which the
// target fills in.

#include "fuzz_seeds.hpp"
#include "tw-core/bps/number.hpp"
#include "tw-core/digest/digest.hpp"

using tw::core::Bytes;

namespace {

// Writes a patch and the target it describes side by side: the constructor emits the header, each
// action appends to both `out` and `target`, and finish() adds the checksums and so has to come
// last. The target_size given must equal the sum of the action lengths.
struct Patch {
  Bytes source;
  Bytes target;
  Bytes out;
  std::int64_t source_at = 0;
  std::int64_t target_at = 0;

  Patch(std::uint64_t source_size, std::uint64_t target_size, std::string_view metadata) : source(source_size) {
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 31 + 7);
    out = {'B', 'P', 'S', '1'};
    tw::core::bps::write_bps_number(out, source_size);
    tw::core::bps::write_bps_number(out, target_size);
    tw::core::bps::write_bps_number(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());
  }
  // Stores length minus one above two mode bits, so length must be at least 1: 16 bytes in mode 0
  // become 15 << 2 | 0 = 60.
  void action(std::uint64_t length, std::uint64_t mode) { tw::core::bps::write_bps_number(out, (length - 1) << 2 | mode); }
  // The sign goes in the lowest bit and the magnitude above it: 40 becomes 80, -30 becomes 61.
  static std::uint64_t relative(std::int64_t delta) {
    return static_cast<std::uint64_t>(delta < 0 ? -delta : delta) << 1 | (delta < 0 ? 1 : 0);
  }
  void source_read(std::uint64_t n) {
    action(n, 0);
    const std::size_t at = target.size();
    for (std::uint64_t i = 0; i < n; ++i) target.push_back(source[at + i]);
  }
  void target_read(std::string_view bytes) {
    action(bytes.size(), 1);
    out.insert(out.end(), bytes.begin(), bytes.end());
    target.insert(target.end(), bytes.begin(), bytes.end());
  }
  void source_copy(std::uint64_t n, std::int64_t delta) {
    action(n, 2);
    tw::core::bps::write_bps_number(out, relative(delta));
    source_at += delta;
    for (std::uint64_t i = 0; i < n; ++i) target.push_back(source[static_cast<std::size_t>(source_at++)]);
  }
  void target_copy(std::uint64_t n, std::int64_t delta) {
    action(n, 3);
    tw::core::bps::write_bps_number(out, relative(delta));
    target_at += delta;
    // Bytes are pushed one at a time so that a copy may read what it has itself just written.
    for (std::uint64_t i = 0; i < n; ++i) target.push_back(target[static_cast<std::size_t>(target_at++)]);
  }
  std::vector<std::uint8_t> finish() {
    const auto put = [&](std::uint32_t v) { tw::fuzz_seeds::put_u32le(out, v); };
    put(tw::core::digest::crc32(source));
    put(tw::core::digest::crc32(target));
    return out;
  }
};

}  // namespace

TW_FUZZ_SEEDS(bps) {
  tw::fuzz_seeds::Seeds seeds;
  {
    Patch p(64, 16 + 8 + 10 + 12 + 6, "");
    p.source_read(16);
    p.target_read("patched!");
    p.source_copy(10, 40);
    // The copy before left source_at at 50, so -30 reads source bytes 20 to 25.
    p.source_copy(6, -30);
    p.target_copy(12, 4);
    seeds.push_back({"every-action", p.finish()});
  }
  {
    Patch p(0, 40, R"({"name":"x"})");
    p.target_read("ab");
    // Starting from "ab", the copy repeats the pair until the target holds 2 + 38 = 40 bytes.
    p.target_copy(38, 0);  // run-length fill
    seeds.push_back({"no-source", p.finish()});
  }
  {
    Patch p(4096, 4096, "");
    p.source_read(4096);
    seeds.push_back({"identity", p.finish()});
  }
  return seeds;
}
