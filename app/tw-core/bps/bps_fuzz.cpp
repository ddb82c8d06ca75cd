// Patch reading and both appliers on arbitrary bytes. The input is taken as a
// patch whose own CRC (and, for a small declared source, the source CRC) is
// made right, so the actions are reached; the appliers must agree with each
// other and with the replay.

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "tw-core/bps/apply.hpp"
#include "tw-core/bps/build_patch.hpp"
#include "tw-core/bps/header.hpp"
#include "tw-core/digest/digest.hpp"

namespace {

using namespace tw::core;

class MemorySource final : public bps::BpsSource {
 public:
  explicit MemorySource(ByteSpan bytes) : bytes_(bytes) {}
  bps::BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (!fits(bytes_.size(), offset, out.size())) return std::unexpected("end of source");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }

 private:
  ByteSpan bytes_;
};

class MemorySink final : public bps::BpsSink {
 public:
  bps::BpsResult<void> append(ByteSpan b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return {};
  }
  bps::BpsResult<void> read_back_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (!fits(bytes.size(), offset, out.size())) std::abort();  // the applier asked for bytes it never wrote
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }
  Bytes bytes;
};

constexpr std::uint64_t kMaxSource = 1u << 16;
constexpr std::uint64_t kMaxTarget = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan raw(data, size);
  (void)bps::inspect_bps(raw);
  (void)bps::apply_bps_in_memory(raw, {});

  Bytes patch(raw.begin(), raw.end());
  patch.resize(patch.size() + 4);
  auto header = bps::parse_bps_header(patch);
  if (!header || header->info.source_size > kMaxSource || header->info.target_size > kMaxTarget) return 0;
  Bytes source(header->info.source_size);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 31 + 7);
  store_u32le(patch.data() + patch.size() - 12, digest::crc32(source));
  store_u32le(patch.data() + patch.size() - 4, digest::crc32(ByteSpan(patch).first(patch.size() - 4)));

  auto in_memory = bps::apply_bps_in_memory(patch, source);
  std::atomic<bool> cancel{false};
  MemorySource src(source);
  MemorySink sink;
  auto streamed = bps::apply_bps(patch, cancel, src, sink);
  if (in_memory.has_value() != streamed.has_value()) std::abort();
  if (in_memory && *in_memory != sink.bytes) std::abort();

  MemorySource replay_src(source);
  bps::ReplayProgress progress{header->info.target_size, 0, nullptr, &cancel};
  auto replay = bps::replay_bps_crc(patch, replay_src, progress);
  if (in_memory && replay &&
      (replay->length != in_memory->size() || replay->crc32 != digest::crc32(*in_memory))) {
    std::abort();
  }
  return 0;
}
