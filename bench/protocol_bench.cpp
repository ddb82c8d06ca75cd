// Throughput of the host protocol's hot paths: the Play stream's picture
// frames (about 70 MB/s at 640 × 480 and 60 frames a second) and a save-state
// payload of about 4 MB in the compact serialisation. Each rate is printed with
// its time as a multiple of a memcpy of the same bytes measured in this run;
// the picture frames' goal is the stream's own rate, at least 70 MB/s (a
// 640 × 480 frame in a sixtieth of a second).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "protocol/frame.hpp"
#include "protocol/state_payload.hpp"
#include "run_timing.hpp"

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

// The rate of `step` (which handles `bytes` bytes) in MB/s.
template <class Step>
double rate(std::size_t bytes, Step step) {
  return double(bytes) / tw::bench::seconds_per_run(step) / 1e6;
}

// The rate of a memcpy of `bytes` bytes between two buffers already in use.
double memcpy_rate(std::size_t bytes) {
  Bytes from(bytes, 0x5A);
  Bytes to(bytes, 0);
  return rate(bytes, [&] {
    std::memcpy(to.data(), from.data(), bytes);
    asm volatile("" : : "r"(to.data()) : "memory");
  });
}

// Prints the rate of `step`; with a goal (a least rate in MB/s), beside it
// and judged.
template <class Step>
void measure(const char* name, std::size_t bytes, Step step, double goal_mb_s = 0) {
  const double anchor = memcpy_rate(bytes);
  const double mb_s = rate(bytes, step);
  std::printf("%-36s %9.1f MB/s  %6.1f x memcpy time  (memcpy %.1f MB/s, %zu bytes)%s\n", name, mb_s, anchor / mb_s,
              anchor, bytes, goal_mb_s > 0 ? "; goal at least the Play stream's rate" : "");
  if (goal_mb_s > 0) {
    tw::bench::judge_goal(mb_s >= goal_mb_s, (std::string(name) + " at least the Play stream's rate").c_str());
  }
}

// The Play stream's rate: 640 × 480 RGBA frames, 60 a second.
constexpr double kPlayStreamMbS = 640.0 * 480 * 4 * 60 / 1e6;

void read_picture(ByteSource& src, std::size_t size) {
  auto r = read_host_message(src);
  if (!r || std::get<PictureFrame>(*r).pixels.size() != size) std::abort();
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
  }, kPlayStreamMbS);
  const Bytes frame = sink.bytes;
  measure("picture frame read", frame.size(), [&] {
    MemorySource src(frame);
    read_picture(src, pixels.size());
  }, kPlayStreamMbS);
  // A stream of frames from a pipe that hands over a few KiB at a time,
  // through the read buffer a reader puts in front of it.
  constexpr std::size_t kStreamFrames = 8;
  Bytes stream;
  for (std::size_t i = 0; i < kStreamFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  for (const std::size_t piece : {std::size_t{64} * 1024, std::size_t{4096}}) {
    const std::string name = "picture frames, " + std::to_string(piece / 1024) + " KiB pieces";
    measure(name.c_str(), stream.size(), [&] {
      MemorySource src(stream, piece);
      BufferedSource buffered(src);
      for (std::size_t i = 0; i < kStreamFrames; ++i) read_picture(buffered, pixels.size());
    }, kPlayStreamMbS);
  }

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
