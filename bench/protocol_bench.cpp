// Throughput of the host protocol's hot paths: the Play stream's picture
// frames (about 70 MB/s at 640 × 480 and 60 frames a second) and a save-state
// payload of about 4 MB in the compact serialisation.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "protocol/frame.hpp"
#include "protocol/state_payload.hpp"

using namespace tw::protocol;

namespace {

// The payload's large blocks in their wire forms.
struct PayloadBlocks {
  RamBlock ram;
  ScratchpadBlock scratchpad;
  IoPageBlock io_page;
  std::array<std::uint16_t, kVramWords> vram{};
  std::array<std::uint16_t, kSoundRamWords> sound_ram{};
  TW_WIRE_FIELDS(ram, scratchpad, io_page, vram, sound_ram)
};

// Runs `step` (which handles `bytes` bytes) until half a second has passed
// and prints the rate.
template <class Step>
void measure(const char* name, std::size_t bytes, Step step) {
  using clock = std::chrono::steady_clock;
  step();  // warm up
  const auto start = clock::now();
  std::size_t runs = 0;
  double seconds = 0;
  do {
    step();
    ++runs;
    seconds = std::chrono::duration<double>(clock::now() - start).count();
  } while (seconds < 0.5);
  std::printf("%-28s %9.1f MB/s  (%zu bytes, %zu runs)\n", name, double(bytes) * double(runs) / seconds / 1e6,
              bytes, runs);
}

}  // namespace

int main() {
  std::mt19937 rng(1);

  // 640 × 480 RGBA picture frames.
  Bytes pixels(640 * 480 * 4);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  const PictureHeader header{600, 10.0, 4.5f, 640, 480, 1.7e12};
  VectorSink sink;
  sink.bytes.reserve(pixels.size() + 64);
  measure("picture frame write", pixels.size() + 37, [&] {
    sink.bytes.clear();
    if (!write_picture_frame(sink, header, pixels)) std::abort();
  });
  const Bytes frame = sink.bytes;
  measure("picture frame read", frame.size(), [&] {
    MemorySource src(frame);
    auto r = read_host_message(src);
    if (!r || std::get<PictureFrame>(*r).pixels.size() != pixels.size()) std::abort();
  });

  // A payload with RAM, VRAM and sound RAM of mixed content: varints of one
  // to three bytes.
  auto blocks = std::make_unique<PayloadBlocks>();
  for (std::size_t i = 0; i < kRamBytes; ++i) blocks->ram[i] = static_cast<std::uint8_t>(rng());
  for (auto& w : blocks->vram) w = static_cast<std::uint16_t>(rng());
  for (auto& w : blocks->sound_ram) w = static_cast<std::uint16_t>(rng() & 0x3FFF);
  Bytes payload;
  measure("state payload encode", encode_to_bytes(*blocks).size(), [&] {
    payload.clear();
    Writer w(payload);
    encode(w, *blocks);
  });
  auto loaded = std::make_unique<PayloadBlocks>();
  measure("state payload decode", payload.size(), [&] {
    if (!decode_into(payload, *loaded)) std::abort();
  });
  return 0;
}
