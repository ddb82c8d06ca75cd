#pragma once
// The DMA controller's operations on the machine. A transfer's data moves
// when its channel starts; what takes time is the completion, which a
// scheduler event brings. The GPU linked list under the FIFO model is the
// exception: it is walked step by step as the bus clock advances.
//
// Public API:
//   dma_write_register           word write (may start a channel, raise IRQ 3)
//   dma_start_channel            run when a CHCR write sets bit 24
//   dma_complete                 the common completion step of the events
//   dma_update_block_progress    MADR/BCR of channels 2 and 4 brought to now
//   gpu_dma_feeding              channel 2 moves words to the GPU (GPUSTAT)
//   gpu_ll_advance               bus_advance's stepped walk over n cycles
//   gpu_ll_step, gpu_ll_idle_cycles, gpu_ll_burst, gpu_ll_settle
//   gpu_dma_flush_payload        a CHCR2 write that clears bit 24
//   dma_retry_deferred_gpu, dma_place_horizon   the end of bus_advance

#include <cstdint>

#include "emulator-core/common/types.hpp"

namespace corvane {

struct Bus;

// Printed to standard error, once per machine, when a GPU linked-list walk
// is given up at its node limit (more than 0xFFFFFF headers: a list that
// loops back on itself); the channel completes and the machine runs on.
inline constexpr const char* kGpuListCycleMessage = "experimental GPU linked-list cycle";
// Counts such a walk in `Dma::ll_cycles`, printing the line for the first.
void dma_note_list_cycle(Bus& bus);

// Word write to a DMA register (after the bus emptied the block-progress
// record of the channel written); returns true on a DMA interrupt edge.
bool dma_write_register(Bus& bus, std::uint32_t phys, std::uint32_t value);
void dma_start_channel(Bus& bus, unsigned channel);
// Returns true when the completion is a DMA interrupt edge.
bool dma_complete(Bus& bus, unsigned channel);
void dma_update_block_progress(Bus& bus);
// Whether channel 2 is moving words from RAM to the GPU: started (not
// deferred or wedged) and not yet complete, a linked list until its walk
// ends. GPUSTAT reads show the GPU busy then (gpu_status).
[[nodiscard]] bool gpu_dma_feeding(const Bus& bus);

// One unit of work of the stepped walk.
void gpu_ll_step(Bus& bus);
// Cycles that can pass before a step could change anything, at most `limit`.
[[nodiscard]] std::uint32_t gpu_ll_idle_cycles(Bus& bus, std::uint32_t limit);
// Moves payload words straight into the GPU FIFO while the GPU is busy;
// returns how many (at most `cycles_left`).
std::uint32_t gpu_ll_burst(Bus& bus, std::uint32_t cycles_left);
// Runs the walk to its end with no time passing (the "gpu" limits oracle).
void gpu_ll_settle(Bus& bus);
void gpu_dma_flush_payload(Bus& bus);
// Consumes n cycles with a walk in flight (bursts, idle stretches, steps).
void gpu_ll_advance(Bus& bus, std::uint32_t n);
// The plain clock advance: cycle += n and the GPU's time with it.
void advance_clock_plain(Bus& bus, std::uint64_t n);
// A channel-2 start still waiting is retried.
void dma_retry_deferred_gpu(Bus& bus);
// A GPU channel asleep (started, waiting for the GPU's request, which only a
// register write can change) tries again: called after every GPU and DPCR
// write.
void dma_wake_gpu(Bus& bus);
// device_horizon after an advance while a walk is in flight.
void dma_place_horizon(Bus& bus);

// A GPU linked list that loops over empty nodes, asleep (see the .cpp),
// takes bus time from the processor as the console's endless list does:
// 384 cycles of every 1,024, the processor's share 640 (the same work takes
// 1.6 times as long). The GpuListSteal event due at `deadline` charges the
// 384 cycles to the processor and places the next one; run after the pass
// of due events that took it. Pieces this size keep the event's own cost
// below what the processor's emulation saves while it waits.
inline constexpr Cycle kListStealPeriod = 1024;
inline constexpr Cycle kListStealCycles = 384;
void gpu_list_takes_bus(Bus& bus, Cycle deadline);

}  // namespace corvane
