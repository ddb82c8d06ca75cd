#pragma once
// DMA channels 0 (RAM to MDEC) and 1 (MDEC to RAM). Both are paced by the
// MDEC: the input channel waits until the MDEC requests data, the output
// channel moves only while output exists or can be decoded, and while a
// decode runs the input channel completes only when the output side has
// drained the macroblocks (in the MdecOut event).
//
// Public API:
//   mdec_in_dma_start    channel 0's start (CHCR write, retry)
//   mdec_out_dma_start   channel 1's start (CHCR write, an input start)
//   mdec_in_dma_retry    after every MDEC register write
//   mdec_out_dma_due     the MdecOut event (5); returns an IRQ 3 edge
//   mdec_in_dma_due      the MdecIn event (7); returns an IRQ 3 edge
//   mdec_write_and_retry the bus's MDEC register write followed by the retry
//
// Transfers larger than RAM are cut to what can be observed: the input takes
// at most one RAM's worth of words (the MDEC's input cap), and once the MDEC
// can produce no more output the rest of an output transfer writes zeros for
// at most one pass over RAM. Registers and the completion time still count
// every word.

#include <cstdint>

namespace corvane {

struct Bus;

void mdec_in_dma_start(Bus& bus);
void mdec_out_dma_start(Bus& bus);
void mdec_in_dma_retry(Bus& bus);
bool mdec_out_dma_due(Bus& bus);
bool mdec_in_dma_due(Bus& bus);
void mdec_write_and_retry(Bus& bus, std::uint32_t addr, std::uint32_t value);

}  // namespace corvane
