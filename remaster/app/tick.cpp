/*
 * Copies the state of a tick into a self-contained message, reads game addresses back out of those
 * copies, and passes messages between threads through a single slot. Sender and receiver share one
 * channel object, and every access to its slot and its two departure flags happens under its
 * mutex. Filling the slot wakes the receiver and emptying it wakes a waiting sender. Destroying
 * either end sets its flag, so the other side stops waiting and learns that the channel is closed.
 */
#include "app/tick.hpp"

#include <algorithm>
#include <cstring>

namespace tw::remaster {

TickMessage make_tick_message(NativeTick tick, const std::uint8_t* ram,
                              const std::array<std::uint8_t, kScratchpadBytes>& scratchpad) {
  // Copy-constructed: no zero fill before the copy.
  return TickMessage{.tick = std::move(tick), .ram = std::vector<std::uint8_t>(ram, ram + kRamBytes),
                     .scratchpad = scratchpad};
}

void tick_memory_read(const TickMessage& message, std::uint32_t address, std::span<std::uint8_t> out) {
  // The mask drops the three segment bits and the low ten offset bits: 0x9F800010 becomes
  // 0x1F800000 and matches, while 0x1F800400 keeps bit 10 and is read as RAM.
  if ((address & 0x1FFFFC00u) == kScratchpadAddress) {
    const std::size_t at = address & 0x3FFu;
    const std::size_t have = std::min(out.size(), kScratchpadBytes - at);
    std::memcpy(out.data(), message.scratchpad.data() + at, have);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(have), out.end(), std::uint8_t{0});
    return;
  }
  // A default-constructed message has an empty vector, so this check keeps the copy below from
  // reading outside it.
  if (message.ram.size() != kRamBytes) {
    std::ranges::fill(out, std::uint8_t{0});
    return;
  }
  std::size_t at = address & 0x1FFFFFu;
  std::size_t done = 0;
  while (done < out.size()) {
    // Four bytes at 0x801FFFFE take two from the end of RAM, then two from offset 0.
    const std::size_t run = std::min(out.size() - done, kRamBytes - at);
    std::memcpy(out.data() + done, message.ram.data() + at, run);
    done += run;
    at = 0;
  }
}

class TickChannel {
 public:
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable emptied;  // the slot was taken or the receiver left
  std::optional<TickMessage> slot;
  bool sender_gone = false;
  bool receiver_gone = false;
};

TickSender::TickSender(std::shared_ptr<TickChannel> channel) : channel_(std::move(channel)) {}

TickSender::~TickSender() {
  // A moved-from sender holds a null pointer, and its destruction must not close the channel.
  if (!channel_) return;
  {
    const std::lock_guard lock(channel_->mutex);
    channel_->sender_gone = true;
  }
  channel_->ready.notify_all();
}

Offer TickSender::offer(TickMessage& message) {
  {
    const std::lock_guard lock(channel_->mutex);
    if (channel_->receiver_gone) return Offer::Closed;
    if (channel_->slot) return Offer::Full;
    channel_->slot.emplace(std::move(message));
  }
  channel_->ready.notify_one();
  return Offer::Accepted;
}

Offer TickSender::offer_within(TickMessage& message, std::chrono::nanoseconds limit) {
  {
    std::unique_lock lock(channel_->mutex);
    // The predicate is rechecked under the lock, so a spurious wake does not end the wait early.
    channel_->emptied.wait_for(lock, limit, [&] { return !channel_->slot || channel_->receiver_gone; });
    if (channel_->receiver_gone) return Offer::Closed;
    if (channel_->slot) return Offer::Full;
    channel_->slot.emplace(std::move(message));
  }
  channel_->ready.notify_one();
  return Offer::Accepted;
}

TickReceiver::TickReceiver(std::shared_ptr<TickChannel> channel) : channel_(std::move(channel)) {}

TickReceiver::~TickReceiver() {
  if (!channel_) return;
  {
    const std::lock_guard lock(channel_->mutex);
    channel_->receiver_gone = true;
    channel_->slot.reset();
  }
  channel_->emptied.notify_all();
}

std::variant<std::optional<TickMessage>, ChannelClosed> TickReceiver::receive_for(std::chrono::nanoseconds limit) {
  std::unique_lock lock(channel_->mutex);
  channel_->ready.wait_for(lock, limit, [&] { return channel_->slot.has_value() || channel_->sender_gone; });
  // The slot is tested before the flag so that a message sent just before the sender left is still
  // delivered.
  if (channel_->slot) {
    std::optional<TickMessage> out = std::move(channel_->slot);
    // Moving out of an optional leaves it engaged; without the reset the slot would still count as
    // full.
    channel_->slot.reset();
    lock.unlock();
    channel_->emptied.notify_all();
    return out;
  }
  if (channel_->sender_gone) return ChannelClosed{};
  return std::optional<TickMessage>{};
}

std::optional<TickMessage> TickReceiver::try_receive() {
  std::optional<TickMessage> out;
  {
    const std::lock_guard lock(channel_->mutex);
    out = std::move(channel_->slot);
    channel_->slot.reset();
  }
  if (out) channel_->emptied.notify_all();
  return out;
}

std::pair<TickSender, TickReceiver> tick_channel() {
  auto channel = std::make_shared<TickChannel>();
  return {TickSender(channel), TickReceiver(channel)};
}

}  // namespace tw::remaster
