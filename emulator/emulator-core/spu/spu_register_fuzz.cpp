// A random stream of SPU register writes and reads with time passing between
// them, with DMA reads and writes and samples taken now and then: the SPU
// must keep its bounds (FIFO, queues, sound-RAM addresses, capture
// positions) and never produce a frame outside the 16-bit range.

#include <array>
#include <cstdint>
#include <cstdlib>

#include "emulator-core/spu/spu.hpp"

// Reads byte 0 as a flag for timed control and the rest as five-byte records, each an operation, a
// register index, a 16-bit value and a wait. Each record first runs the samples that fall due,
// then does its operation, then checks the SPU's state and aborts on a broken bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::Spu spu = corvane::new_spu();
    if (size > 0 && (data[0] & 1)) {
        spu.timed_control = true;
    }
    std::uint64_t now = 0;
    std::uint64_t next_sample = corvane::kSpuCyclesPerSample;
    // A trailing piece shorter than five bytes is ignored: size 6 gives one record, size 10 still
    // one.
    for (std::size_t i = 1; i + 4 < size; i += 5) {
        const std::uint8_t op = data[i];
        // Index 0xD5 gives 0x1F801DAA with op bit 0 clear; with it set, 0x1F801FAA, past kSpuEnd.
        const std::uint32_t addr = corvane::kSpuBase + ((static_cast<std::uint32_t>(op & 1) << 8 | data[i + 1]) << 1);
        const auto value = static_cast<std::uint16_t>(data[i + 2] | (data[i + 3] << 8));
        // The short scale waits at most 765 cycles, under one sample; the long one reaches 24735,
        // about 32 samples.
        now += static_cast<std::uint64_t>(data[i + 4]) * ((op & 0x80) ? 97 : 3);
        while (next_sample <= now) {
            corvane::spu_tick(spu, next_sample);
            next_sample += corvane::kSpuCyclesPerSample;
        }
        switch ((op >> 1) & 7) {
            case 0:
            case 1:
            case 2:
                corvane::spu_write_register(spu, addr, value, now);
                break;
            case 3:
                (void)corvane::spu_read_register(spu, addr, now);
                break;
            case 4: {
                std::array<std::uint16_t, 64> buf{};
                corvane::spu_dma_started(spu, now);
                // The mask limits the length to 63, so the span stays inside buf; zero gives an
                // empty transfer.
                corvane::spu_dma_read(spu, std::span<std::uint16_t>(buf.data(), data[i + 1] & 63), value & 0x3F,
                                      (value & 0x8000) != 0);
                break;
            }
            case 5:
                corvane::spu_dma_store(spu, value);
                corvane::spu_transfer_done(spu);
                break;
            case 6:
                (void)corvane::spu_take_samples(spu);
                break;
            default: {
                const corvane::SamplePair f{static_cast<std::int16_t>(value), static_cast<std::int16_t>(~value)};
                corvane::spu_feed_cd_audio(spu, std::span<const corvane::SamplePair>(&f, 1));
                // Hides the DMA request bits in the status again until a later record starts a DMA
                // read.
                spu.dma_seen = false;
                break;
            }
        }
        if (spu.fifo.count > corvane::kSpuFifoCapacity || spu.transfer_address >= 0x80000 ||
            spu.capture_position > 0x3FE || spu.capture_position2 > 0x3FE || spu.output.size() > corvane::kSpuQueueFrames ||
            spu.cd_queue.size() > corvane::kSpuQueueFrames || (spu.active_voices & ~corvane::kSpuAllVoices) != 0 ||
            spu.reverb.address >= 0x40000) {
            std::abort();
        }
        for (const corvane::SpuVoice& v : spu.voices) {
            // 28 is a valid index: it means the decoded block is used up.
            if (v.current_address >= 0x80000 || v.sample_index > 28 || static_cast<unsigned>(v.phase) > 4) {
                std::abort();
            }
        }
    }
    return 0;
}
