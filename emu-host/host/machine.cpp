/*
 * Builds, resets, saves and restores the emulated machine, and reads its picture, memory and
 * counters for the host. Boot and reset both go through new_machine, which returns a complete CPU
 * and bus or an error. The memory card lives twice, in the emulated port and as card_copy; the
 * copy carries it across resets and state loads, which is why changes are collected from the port
 * before a bus is replaced or overwritten.
 */
#include "host/machine.hpp"

#include <algorithm>
#include <cstring>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cdrom/disc_files.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_boot.hpp"
#include "emulator-core/pad/sio.hpp"

#include "state/state.hpp"

namespace tw::host {

StateCodec default_state_codec() {
  return {[](const corvane::Cpu& cpu, const corvane::Bus& bus) { return state::save_state(cpu, bus); },
          [](corvane::Cpu& cpu, corvane::Bus& bus, protocol::ByteView payload) {
            return state::load_state(cpu, bus, payload);
          }};
}

// Nothing outside the new core is touched, so a caller can drop a failed attempt and keep the
// machine it has.
std::expected<MachineCore, std::string> new_machine(const std::shared_ptr<RawDisc>& disc) {
  auto limits = corvane::limits_from_env_checked();
  if (!limits) return std::unexpected(std::move(limits.error()));
  const corvane::Disc model = corvane::disc_from_sector_source(std::make_shared<RawDiscSource>(disc));
  MachineCore core{std::make_unique<corvane::Cpu>(corvane::new_cpu()),
                   std::make_unique<corvane::Bus>(corvane::new_bus(std::move(*limits)))};
  const auto booted = corvane::boot_from_disc(*core.bus, *core.cpu, model);
  if (!booted) {
    return std::unexpected("the disc didn't boot: " + corvane::boot_error_debug(booted.error()));
  }
  // The boot took its data from the model directly; the emulated drive needs the disc as well for
  // reads made by the running program.
  corvane::cdrom_insert_disc(core.bus->cdrom, model);
  corvane::reset_controller_ports(core.bus->sio0);
  // Drawing on the host's spare cores, frame by frame only while that is
  // faster than drawing inline (the GPU's rule); the picture is the same.
  corvane::gpu_set_draw_workers(core.bus->gpu, corvane::host_draw_workers());
  // A starting card only: boot_machine and reset_machine insert their own over it.
  corvane::insert_memory_card(core.bus->sio0, {});
  return core;
}

std::expected<HostMachine, std::string> boot_machine(const std::shared_ptr<RawDisc>& disc, protocol::Bytes card) {
  auto core = new_machine(disc);
  if (!core) return std::unexpected(std::move(core.error()));
  corvane::insert_memory_card(core->bus->sio0, card);
  HostMachine m;
  m.cpu = std::move(core->cpu);
  m.bus = std::move(core->bus);
  // Moved only after the card has been inserted from it; the other way round the port would get an
  // empty one.
  m.card_copy = std::move(card);
  m.disc = disc;
  return m;
}

std::expected<void, std::string> reset_machine(HostMachine& machine) {
  // The replacement is built first. If it fails, the running machine and its pending card change
  // stay as they were.
  auto core = new_machine(machine.disc);
  if (!core) return std::unexpected(std::move(core.error()));
  // Writes made since the last poll exist only in the old port, so they are collected before that
  // bus is destroyed and go into the new one.
  if (auto changed = corvane::take_changed_card(machine.bus->sio0)) machine.card_copy = std::move(*changed);
  corvane::insert_memory_card(core->bus->sio0, machine.card_copy);
  machine.cpu = std::move(core->cpu);
  machine.bus = std::move(core->bus);
  machine.frame_counter = 0;
  return {};
}

std::expected<protocol::Bytes, std::string> save_state(const HostMachine& machine) {
  if (!machine.codec.save) return std::unexpected(std::string("this host cannot save states"));
  return machine.codec.save(*machine.cpu, *machine.bus);
}

std::expected<void, std::string> load_state(HostMachine& machine, std::uint64_t frame, protocol::ByteView payload) {
  if (!machine.codec.load) {
    return std::unexpected(std::string("the state doesn't read: this host cannot load states"));
  }
  // The card's change is taken before the old bus goes; a refused payload
  // puts the mark back so the change is still reported.
  auto changed = corvane::take_changed_card(machine.bus->sio0);
  auto loaded = machine.codec.load(*machine.cpu, *machine.bus, payload);
  if (!loaded) {
    if (changed) {
      // The card may be absent, as the load ran on this same bus, so it is checked before the mark
      // is set.
      auto& card = machine.bus->sio0.ports[0].card;
      if (card) card->changed = true;
    }
    return loaded;
  }
  if (changed) machine.card_copy = std::move(*changed);
  // Whatever card the load left in the port is replaced by the current one, so going back to an
  // older state doesn't undo later saves to the card.
  corvane::insert_memory_card(machine.bus->sio0, machine.card_copy);
  machine.frame_counter = frame;
  return {};
}

void insert_card_bytes(HostMachine& machine, protocol::Bytes card) {
  corvane::insert_memory_card(machine.bus->sio0, card);
  machine.card_copy = std::move(card);
}

std::optional<protocol::Bytes> poll_card_change(HostMachine& machine) {
  auto changed = corvane::take_changed_card(machine.bus->sio0);
  if (!changed) return std::nullopt;
  // Copied and not moved, as the same bytes are also returned to the caller.
  machine.card_copy = *changed;
  return changed;
}

corvane::Picture display_picture(const corvane::Bus& bus) { return corvane::gpu_display_picture(bus.gpu, 0); }

std::pair<std::uint32_t, std::uint32_t> display_size(const HostMachine& machine) {
  const auto picture = display_picture(*machine.bus);
  return {picture.width, picture.height};
}

// The result has exactly length bytes, with 0 for each one that can't be read.
protocol::Bytes peek_bytes(const corvane::Bus& bus, std::uint32_t address, std::uint32_t length) {
  protocol::Bytes out(length);
  const std::uint32_t offset = address & corvane::kRamMask;
  // The mask ignores the segment bits, so 0x80001000 counts as RAM while 0x1F801000 doesn't. The
  // sum is taken in 64 bits because a length near the 32-bit limit would wrap and pass the test. A
  // range running past the end of RAM takes the bytewise path.
  if ((address & 0x1F800000u) == 0 && std::uint64_t{offset} + length <= corvane::kRamBytes) {
    std::memcpy(out.data(), bus.ram.get() + offset, length);
    return out;
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    out[i] = corvane::peek_byte(bus, address + i).value_or(0);
  }
  return out;
}

protocol::reply::Diag make_diag(const corvane::Bus& bus) {
  protocol::reply::Diag d;
  d.mdec_macroblocks = bus.mdec.macroblocks;
  d.cd_dropped = bus.cdrom.dropped_sectors;
  std::string first = corvane::first_unimplemented(bus);
  // Left unset when nothing was recorded, so the reader can tell that from a name.
  if (!first.empty()) d.first_unimplemented = std::move(first);
  d.cycles = bus.cycle;
  return d;
}

}  // namespace tw::host
