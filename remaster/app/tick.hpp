#pragma once
// One game tick on its way from the emulator thread to the native thread:
// what the hooks recorded, with copies of main RAM and the scratchpad, sent
// through a channel with room for exactly one message. The sender never
// waits: a full channel drops the tick.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "native/play/game_tick.hpp"
#include "scene/capture.hpp"

namespace tw::remaster {

inline constexpr std::size_t kRamBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kScratchpadBytes = 1024;
inline constexpr std::uint32_t kScratchpadAddress = 0x1F800000;

// A VRAM copy the game asked for: source rectangle, destination corner.
struct ImageMove {
  std::int16_t x = 0, y = 0, w = 0, h = 0;
  std::uint16_t to_x = 0, to_y = 0;
  friend bool operator==(const ImageMove&, const ImageMove&) = default;
};

// One game frame as the takeover hooks record it (the parts this program
// moves between threads; the hooks add the rest).
struct TakeoverFrame {
  std::vector<ImageMove> loading_moves;
  std::vector<ImageMove> streamer_moves;
  bool page_changed = false;
};

// What the scene capture recorded in the same tick.
using CaptureRecord = scene::CaptureRecord;

struct NativeTick {
  TakeoverFrame frame;
  CaptureRecord capture;
};

struct TickMessage {
  NativeTick tick;
  std::vector<std::uint8_t> ram;  // kRamBytes
  std::array<std::uint8_t, kScratchpadBytes> scratchpad{};
};

// A message with copies of main RAM (kRamBytes at `ram`) and the scratchpad.
TickMessage make_tick_message(NativeTick tick, const std::uint8_t* ram,
                              const std::array<std::uint8_t, kScratchpadBytes>& scratchpad);

// Reads `out.size()` bytes of game memory from a tick's copies at a PS1
// address: the scratchpad past its end reads 0, RAM wraps at 2 MiB.
void tick_memory_read(const TickMessage& message, std::uint32_t address, std::span<std::uint8_t> out);

class TickChannel;

enum class Offer : std::uint8_t { Accepted, Full, Closed };

class TickSender {
 public:
  explicit TickSender(std::shared_ptr<TickChannel> channel);
  TickSender(TickSender&&) noexcept = default;
  TickSender& operator=(TickSender&&) noexcept = default;
  ~TickSender();
  // Never waits. On Full the message is left in `message` for the caller.
  Offer offer(TickMessage& message);
  // Waits up to `limit` for the slot to be free, then offers.
  Offer offer_within(TickMessage& message, std::chrono::nanoseconds limit);

 private:
  std::shared_ptr<TickChannel> channel_;
};

struct ChannelClosed {};

class TickReceiver {
 public:
  explicit TickReceiver(std::shared_ptr<TickChannel> channel);
  TickReceiver(TickReceiver&&) noexcept = default;
  TickReceiver& operator=(TickReceiver&&) noexcept = default;
  ~TickReceiver();
  // A message, none after `limit`, or ChannelClosed once the sender is gone
  // and the slot is empty.
  std::variant<std::optional<TickMessage>, ChannelClosed> receive_for(std::chrono::nanoseconds limit);
  // Looks without waiting: the message if one is there.
  std::optional<TickMessage> try_receive();

 private:
  std::shared_ptr<TickChannel> channel_;
};

std::pair<TickSender, TickReceiver> tick_channel();

}  // namespace tw::remaster
