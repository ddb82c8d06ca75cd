#include "state/state.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "emulator-core/limits/limits.hpp"
#include "protocol/state_payload.hpp"
#include "state/codec.hpp"

namespace tw::state {

void write_cpu_state(const corvane::Cpu& cpu, protocol::Writer& out) { put(out, cpu); }

void write_bus_state(const corvane::Bus& bus, protocol::Writer& out) {
  // VRAM as the queued draws leave it.
  corvane::gpu_finish_drawing(bus.gpu);
  put(out, bus);
}

void read_cpu_state(protocol::Reader& in, corvane::Cpu& cpu) {
  cpu = corvane::Cpu{};
  get(in, cpu);
  if (!in.ok()) return;
  // Members the payload does not hold: the block cache starts empty and
  // follows the environment; the geometry read-latency model is on and the
  // stale-VX0 model off, whatever the environment says.
  cpu.block_cache_enabled = corvane::read_block_cache_switch();
  cpu.gte_read_latency_off = false;
  cpu.v0x_stale = false;
  cpu.v0x_window = 0;
  cpu.gte.has_vx0_substitute = false;
  cpu.gte.has_ir3_substitute = false;
}

void read_bus_state(protocol::Reader& in, corvane::Bus& bus, corvane::Limits limits) {
  // A machine built as at creation, with a zeroed BIOS region: a fresh
  // instance number for the page counters, the limits profile, the core
  // buffers and the switches read again, the unsaved device parts new.
  static const std::vector<std::uint8_t> zero_bios(corvane::kBiosBytes, 0);
  auto fresh = corvane::new_bus_with_bios(zero_bios, std::move(limits));
  if (!fresh) return in.fail(protocol::DecodeError::Invalid);
  bus = std::move(*fresh);
  bus.page_generations.fill(0);
  // A loaded port holds no card until the host inserts one.
  for (auto& port : bus.sio0.ports) port.card.reset();

  get(in, bus);
  if (!in.ok()) return;

  bus.gpu.strict_fifo = false;
  bus.gpu.fifo_words = static_cast<std::uint32_t>(bus.gpu.fifo.size());
  bus.gpu.deferred_word_full = bus.gpu.held_command.has_value();
  // The controller is serviced at its first check; from then on it runs
  // from the loaded deadlines.
  bus.cdrom.next_event = 0;
  bus.spu.active_voices = corvane::kSpuAllVoices;
  // A GPU DMA transfer that was waiting when the state was saved is tried
  // again right after the load.
  bus.gpu_dma_deferred = true;
}

protocol::Bytes save_state(const corvane::Cpu& cpu, const corvane::Bus& bus) {
  protocol::Bytes out;
  out.reserve(4u << 20);
  protocol::Writer w(out);
  write_cpu_state(cpu, w);
  write_bus_state(bus, w);
  return out;
}

std::expected<std::unique_ptr<DecodedMachine>, std::string> read_state(protocol::ByteView payload) {
  // The limits variables are read again for the loaded machine; a bad
  // configuration refuses the load (the running machine stays).
  auto limits = corvane::limits_from_env_checked();
  if (!limits) return std::unexpected(std::move(limits.error()));
  auto machine = std::make_unique<DecodedMachine>();
  protocol::Reader r(payload);
  read_cpu_state(r, machine->cpu);
  if (r.ok()) read_bus_state(r, machine->bus, std::move(*limits));
  if (!r.ok()) return std::unexpected(protocol::state_read_error_text(r));
  return machine;
}

std::expected<void, std::string> load_state(corvane::Cpu& cpu, corvane::Bus& bus, protocol::ByteView payload) {
  auto decoded = read_state(payload);
  if (!decoded) return std::unexpected(decoded.error());
  corvane::Bus& loaded = (*decoded)->bus;
  corvane::carry_over_unsaved(loaded, bus);
  // The drive keeps the running machine's disc; the cached CD-DA sector of
  // both drives is dropped.
  loaded.cdrom.disc = std::move(bus.cdrom.disc);
  bus.cdrom.disc.reset();
  loaded.cdrom.cdda_sector_lba.reset();
  bus.cdrom.cdda_sector_lba.reset();
  cpu = std::move((*decoded)->cpu);
  bus = std::move(loaded);
  return {};
}

}  // namespace tw::state
