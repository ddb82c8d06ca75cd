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
#include "native/takeover/takeover.hpp"
#include "scene/capture_views.hpp"

namespace tw::remaster {

inline constexpr std::size_t kRamBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kScratchpadBytes = 1024;
inline constexpr std::uint32_t kScratchpadAddress = 0x1F800000;

// A VRAM copy the game asked for: source rectangle, destination corner.
using ImageMove = takeover::ImageMove;
// One game tick as the takeover and the scene capture record it.
using TakeoverFrame = takeover::TakeoverFrame;
using CaptureRecord = scene::CaptureRecord;
using NativeTick = takeover::NativeTick;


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
