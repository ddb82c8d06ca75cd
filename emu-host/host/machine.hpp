#pragma once
// One emulated machine as the host serves it: built and booted for a disc,
// rebuilt for a reset, saved and loaded, with the host's copy of the memory
// card kept in step with the emulated card, and read without side effects.
// Everything here runs on the runner's thread.
//
// Every operation that replaces the machine builds the new one aside and
// swaps it in last, so a failure leaves the running machine as it was.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cdrom/disc.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "host/raw_disc.hpp"
#include "protocol/messages.hpp"

namespace tw::host {

// The core's version text, as `Hello` shows it.
inline constexpr const char* kCoreVersion = "corvane-d4d8006";
// CPU cycles per emulated second.
inline constexpr double kCyclesPerSecond = 33'868'800.0;

// The `RawDisc` as the drive's sector reader: the disc's reported size,
// reads with counting on.
class RawDiscSource final : public corvane::SectorSource {
 public:
  explicit RawDiscSource(std::shared_ptr<RawDisc> disc) : disc_(std::move(disc)) {}
  std::uint64_t length() const override { return disc_->size_bytes(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return disc_->read_disc_bytes(offset, out, true);
  }
  bool ready(std::uint64_t, std::uint64_t) override { return true; }
  void prefetch(std::uint64_t, std::uint64_t) override {}

 private:
  std::shared_ptr<RawDisc> disc_;
};

// How a machine becomes a payload and back. `load` replaces the CPU and the
// bus only when the whole payload reads (keeping the replaced bus's BIOS
// region, disc and console sink) and gives "the state doesn't read: {}"
// otherwise.
struct StateCodec {
  std::function<protocol::Bytes(const corvane::Cpu&, const corvane::Bus&)> save;
  std::function<std::expected<void, std::string>(corvane::Cpu&, corvane::Bus&, protocol::ByteView)> load;
};

// The save-state library's `save_state` and `load_state`.
StateCodec default_state_codec();

struct MachineCore {
  std::unique_ptr<corvane::Cpu> cpu;
  std::unique_ptr<corvane::Bus> bus;
};

struct HostMachine {
  std::unique_ptr<corvane::Cpu> cpu;
  std::unique_ptr<corvane::Bus> bus;
  // The bytes last given by Boot or SetCard, replaced by the emulated card's
  // image each time that card reports a change.
  protocol::Bytes card_copy;
  std::shared_ptr<RawDisc> disc;
  std::uint64_t frame_counter = 0;
  StateCodec codec = default_state_codec();
};

// A CPU and bus booted from the disc, the disc in the drive, fresh ports
// and a freshly formatted card; or "the disc didn't boot: {}". The bus takes
// the CORVANE_LIMIT_ variables as they read now; a bad configuration is
// answered "CORVANE_LIMIT_*: {}" and no machine is made. Its GPU draws on
// corvane::host_draw_workers() workers in the frames where they are faster
// than inline drawing.
std::expected<MachineCore, std::string> new_machine(const std::shared_ptr<RawDisc>& disc);

// `new_machine` with the card bytes inserted (exactly 128 KiB become the
// card's image, any other length a freshly formatted card); `card_copy`
// keeps the bytes as given.
std::expected<HostMachine, std::string> boot_machine(const std::shared_ptr<RawDisc>& disc, protocol::Bytes card);

// A fresh machine from the same disc carrying the card; frame counter 0.
// Whatever `new_machine` refuses leaves the running machine as it was.
std::expected<void, std::string> reset_machine(HostMachine& machine);

// The CPU record followed by the bus record.
std::expected<protocol::Bytes, std::string> save_state(const HostMachine& machine);

// Replaces the CPU and bus with a payload's, keeping the disc, the BIOS
// region and the host's card; the frame counter becomes `frame`. A payload
// that does not read, or a bad limits configuration, leaves the machine as
// it was.
std::expected<void, std::string> load_state(HostMachine& machine, std::uint64_t frame, protocol::ByteView payload);

void insert_card_bytes(HostMachine& machine, protocol::Bytes card);

// The emulated card's new image when it was written since the last poll
// (`card_copy` follows it), else none.
std::optional<protocol::Bytes> poll_card_change(HostMachine& machine);

std::pair<std::uint32_t, std::uint32_t> display_size(const HostMachine& machine);
corvane::Picture display_picture(const corvane::Bus& bus);

// Guest memory without device side effects: RAM straight when the range
// stays inside one 2 MiB mirror, else byte by byte with unmapped bytes 0.
protocol::Bytes peek_bytes(const corvane::Bus& bus, std::uint32_t address, std::uint32_t length);

protocol::reply::Diag make_diag(const corvane::Bus& bus);

}  // namespace tw::host
