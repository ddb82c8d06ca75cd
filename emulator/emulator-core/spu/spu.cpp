/*
 * Produces sound one output sample at a time. Each spu_tick applies a due transfer mode, steps
 * noise and main volume sweeps, mixes the active voices and CD input, fills the capture buffers,
 * runs one side of the reverb, queues a stereo pair and applies key-on and key-off last. Register
 * accesses between ticks change the shared Spu record; key strobes and transfer modes wait there
 * as pending work until a tick or a later access picks them up. Voices pull 16-byte ADPCM blocks
 * from sound RAM, interpolate them and scale them by envelope and volume. Transfers, block fetches
 * and capture writes compare their addresses with the interrupt address and latch a single flag,
 * which blocks further interrupts until control bit 6 goes from 1 to 0.
 */
#include "emulator-core/spu/spu.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "emulator-core/common/types.hpp"

namespace corvane {

namespace {

constexpr std::uint32_t kSpuRamMask = 0x7FFFF;
constexpr std::uint16_t kIrqFlag = 0x40;

// Takes 64 bits so that a wide sum saturates instead of wrapping before the clamp; the result
// stays 32-bit for further products.
[[nodiscard]] constexpr std::int32_t clamp16(std::int64_t x) noexcept {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, -0x8000, 0x7FFF));
}

[[nodiscard]] constexpr std::int64_t sat32(std::int64_t x) noexcept {
    return std::clamp<std::int64_t>(x, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
}

// The mask drops bit 0 as well as wrapping, so an access never straddles the end of RAM: 0x7FFFF
// reads the halfword at 0x7FFFE.
[[nodiscard]] inline std::uint16_t ram16(const Spu& s, std::uint32_t byte_addr) noexcept {
    return load_le16(&s.ram[byte_addr & 0x7FFFE]);
}

inline void put16(Spu& s, std::uint32_t byte_addr, std::uint16_t v) noexcept {
    store_le16(&s.ram[byte_addr & 0x7FFFE], v);
}

// The next multiple of 768 cycles above `cycle`, saturating.
[[nodiscard]] constexpr std::uint64_t next_sample_boundary(std::uint64_t cycle) noexcept {
    // Adding 1 before multiplying makes the result strictly later: cycle 767 gives 768, but 768
    // gives 1536, so a mode written on a boundary waits a full sample.
    const std::uint64_t q = cycle / kSpuCyclesPerSample + 1;
    return sat_mul(q, kSpuCyclesPerSample);
}

// Needs the enable bit set and the flag still clear, so a match that repeats sample after sample
// raises only one interrupt.
[[nodiscard]] inline bool irq_armed(const Spu& s) noexcept {
    return (s.control & 0x40) != 0 && (s.status & kIrqFlag) == 0;
}

inline void raise_irq(Spu& s) noexcept {
    s.status = static_cast<std::uint16_t>(s.status | kIrqFlag);
    s.irq_pending = true;
}

// FIFO flush, DMA write and DMA read test point.
inline void transfer_irq_test(Spu& s, std::uint32_t addr) noexcept {
    // The XOR is below 8 when both addresses lie in the same 8-byte unit. With irq_address 0x1000,
    // 0x1006 matches and 0x1008 does not.
    if (irq_armed(s) && (s.irq_address ^ addr) < 8) {
        raise_irq(s);
    }
}

inline void capture_irq_test(Spu& s, std::uint32_t addr) noexcept {
    if (irq_armed(s) && (s.irq_address & ~7u) == (addr & ~7u)) {
        raise_irq(s);
    }
}

// A rate shift below 11 enlarges the step and one above 11 lengthens the wait. Shift 8 moves by
// step * 8 every sample; shift 13 moves by the plain step every 4 samples.
[[nodiscard]] constexpr int shift_left_amount(int shift) noexcept { return std::max(11 - shift, 0); }
[[nodiscard]] constexpr int wait_shift(int shift) noexcept { return std::max(shift - 11, 0); }

// The counter rule shared by the sweeps and the envelope: true when a step
// is due this sample.
[[nodiscard]] inline bool count_down(std::uint32_t& counter, std::uint32_t wait) noexcept {
    // A running count finishes under its old wait even if the rate has changed since. From zero
    // with wait 4 the counter goes 3, 2, 1, 0 and the fourth call is due; with wait 1 every call
    // is due. The wait must be at least 1, or the subtraction wraps.
    if (counter != 0) {
        --counter;
        return counter == 0;
    }
    counter = wait - 1;
    return counter == 0;
}

// Moves the one pending mode into effect once its cycle has come. spu_tick asks for the FIFO flush
// on entering mode 1; spu_write_control calls this only so that a mode already due is not lost
// when the slot is overwritten.
void apply_due_mode(Spu& s, std::uint64_t cycle, bool flush_on_manual) noexcept {
    if (s.pending_mode && s.pending_mode->due <= cycle) {
        s.applied_mode = s.pending_mode->mode;
        s.pending_mode.reset();
        if (flush_on_manual && ((s.applied_mode >> 4) & 3) == 1) {
            spu_fifo_flush(s);
        }
    }
}

// Read-only twin of apply_due_mode: status reads and FIFO pushes see a mode whose time has come
// even if no tick has applied it yet.
[[nodiscard]] std::uint16_t effective_mode(const Spu& s, std::uint64_t cycle) noexcept {
    if (s.pending_mode && s.pending_mode->due <= cycle) {
        return s.pending_mode->mode;
    }
    return s.applied_mode;
}

// For the reverb, CD and external volumes: the 16 bits are the signed level itself, with no
// doubling and no sweep mode, unlike write_volume_register.
void write_fixed(VolumeSweep& v, std::uint16_t value) noexcept {
    v.raw = value;
    v.level = static_cast<std::int16_t>(value);
    v.active = false;
}

constexpr std::int32_t kFilter[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Advances the envelope by one sample. Moving to Decay or Sustain zeroes the counter, so the new
// phase starts on its own rate instead of sitting out the old wait.
void envelope_step(SpuVoice& vc) noexcept {
    std::int64_t level = vc.envelope_level;
    switch (vc.phase) {
        case AdsrPhase::Attack: {
            const int shift = (vc.adsr_low >> 10) & 0x1F;
            // The exponential attack keeps its step size but waits four times as long above
            // 0x6000, which bends the curve near the top.
            const std::uint32_t base = ((vc.adsr_low & 0x8000) != 0 && level > 0x6000) ? 4 : 1;
            if (count_down(vc.envelope_counter, base << wait_shift(shift))) {
                // The two step bits give 7 down to 4. At shift 0 with bits 0 the step is 7 << 11 =
                // 14336, so a linear attack from zero passes 0x7FFF on its third sample and is
                // capped below.
                level += static_cast<std::int64_t>(7 - ((vc.adsr_low >> 8) & 3)) << shift_left_amount(shift);
            }
            if (level >= 0x7FFF) {
                level = 0x7FFF;
                vc.envelope_counter = 0;
                vc.phase = AdsrPhase::Decay;
            }
            break;
        }
        case AdsrPhase::Decay: {
            const int shift = (vc.adsr_low >> 4) & 0xF;
            if (count_down(vc.envelope_counter, 1u << wait_shift(shift))) {
                // The fall is proportional to the level: at shift 11 and level 0x4000 it is -4.
                // The right shift rounds down, so even level 1 still loses 1 and the decay cannot
                // stall above zero.
                const std::int64_t delta = (-8ll * (1ll << shift_left_amount(shift)) * level) >> 15;
                level = std::max<std::int64_t>(level + delta, 0);
            }
            // Checked on samples without a step too. Nibble 3 gives a threshold of 0x2000; nibble
            // 15 gives 0x8000, above the highest level, so decay hands over to Sustain on its
            // first sample.
            if (level < static_cast<std::int64_t>((vc.adsr_low & 0xF) + 1) * 0x800) {
                vc.phase = AdsrPhase::Sustain;
                vc.envelope_counter = 0;
            }
            break;
        }
        case AdsrPhase::Sustain: {
            const int shift = (vc.adsr_high >> 8) & 0x1F;
            const bool exponential = (vc.adsr_high & 0x8000) != 0;
            const bool decreasing = (vc.adsr_high & 0x4000) != 0;
            const std::uint32_t base = (exponential && !decreasing && level > 0x6000) ? 4 : 1;
            if (count_down(vc.envelope_counter, base << wait_shift(shift))) {
                const int bits = (vc.adsr_high >> 6) & 3;
                // Falling steps run from -8 to -5 and rising ones from 7 to 4, as the two bits go
                // from 0 to 3.
                const std::int64_t step = decreasing ? bits - 8 : 7 - bits;
                std::int64_t delta = step * (1ll << shift_left_amount(shift));
                // Only an exponential fall scales with the level; an exponential rise is shaped by
                // the longer wait chosen above.
                if (exponential && decreasing) {
                    delta = (delta * level) >> 15;
                }
                level = std::clamp<std::int64_t>(level + delta, 0, 0x7FFF);
            }
            break;
        }
        case AdsrPhase::Release: {
            const int shift = vc.adsr_high & 0x1F;
            if (count_down(vc.envelope_counter, 1u << wait_shift(shift))) {
                std::int64_t delta = -8ll * (1ll << shift_left_amount(shift));
                // Bit 5 selects the proportional fall; otherwise each step takes the same amount
                // whatever the level.
                if ((vc.adsr_high & 0x20) != 0) {
                    delta = (delta * level) >> 15;
                }
                level += delta;
            }
            // The voice stays in active_voices after this. voice_step removes it later, once both
            // volume sweeps have finished as well.
            if (level <= 0) {
                level = 0;
                vc.phase = AdsrPhase::Off;
            }
            break;
        }
        case AdsrPhase::Off:
            break;
    }
    vc.envelope_level = static_cast<std::int32_t>(std::clamp<std::int64_t>(level, std::numeric_limits<std::int32_t>::min(),
                                                                           std::numeric_limits<std::int32_t>::max()));
}

// Fetches the voice's next block; false when the voice stops instead.
bool fetch_block(Spu& s, unsigned v) noexcept {
    SpuVoice& vc = s.voices[v];
    const std::uint32_t bit = 1u << v;
    // End and stop requests found while decoding a block are acted on here, when the next block is
    // wanted, so the last block plays its 28 samples before the end flag shows or the voice goes
    // silent.
    if (vc.endx_pending) {
        s.end_flags |= bit;
        vc.endx_pending = false;
    }
    if (vc.stop_pending) {
        vc.phase = AdsrPhase::Off;
        vc.envelope_level = 0;
        vc.stop_pending = false;
        vc.output = 0;
        return false;
    }
    // Matches an interrupt address anywhere in the same 16-byte unit: block 0x1000 with
    // irq_address 0x1008 gives 8 and fires.
    if (irq_armed(s) && (s.irq_address ^ vc.current_address) <= 15) {
        raise_irq(s);
    }
    std::uint8_t block[16];
    for (std::uint32_t k = 0; k < 16; ++k) {
        block[k] = s.ram[(vc.current_address + k) & kSpuRamMask];
    }
    // adpcm_old1 and adpcm_old2 carry on from the previous block, because the filter predicts
    // across block borders.
    const std::uint8_t flags = spu_decode_adpcm_block(block, vc.adpcm_old1, vc.adpcm_old2, vc.decoded);
    vc.sample_index = 0;
    // Saturates so that a long-playing voice cannot wrap to a small count, which would change how
    // write_voice_register treats a repeat address write.
    if (vc.blocks_decoded != std::numeric_limits<std::uint32_t>::max()) {
        ++vc.blocks_decoded;
    }
    // A loop-start flag sets the repeat address unless a register write has pinned it. This comes
    // before the end test so that a block with flags 7 can loop onto itself.
    if ((flags & 4) != 0 && !vc.repeat_written) {
        vc.repeat_address = vc.current_address;
        vc.repeat_register = static_cast<std::uint16_t>(vc.current_address / 8);
    }
    if ((flags & 1) != 0) {
        vc.endx_pending = true;
        vc.current_address = vc.repeat_address;
        // The end flag without the repeat flag stops the voice at the next fetch, except when it
        // is set to noise. Flags 3 jump to repeat_address and go on.
        vc.stop_pending = (flags & 2) == 0 && (s.noise_on & bit) == 0;
    } else {
        vc.current_address = (vc.current_address + 16) & kSpuRamMask;
        vc.stop_pending = false;
    }
    return true;
}

// Signed left and right share of one voice, after envelope and volume. The zero defaults let
// silent paths return {}.
struct Contribution {
    std::int32_t left = 0;
    std::int32_t right = 0;
};

// Runs one voice for one sample. Voices must be stepped in ascending order, since pitch modulation
// reads the output that voice v - 1 has just produced.
Contribution voice_step(Spu& s, unsigned v) noexcept {
    SpuVoice& vc = s.voices[v];
    // During the key-on delay the envelope, the sample position and the volume sweeps all stand
    // still.
    if (vc.key_on_delay > 0) {
        --vc.key_on_delay;
        vc.output = 0;
        return {};
    }
    bool silent = false;
    if (vc.phase == AdsrPhase::Off) {
        // A voice that is Off but still sweeping a volume must keep running, silently, until the
        // sweeps end. Only then does it leave the active set; a key-on or a volume write puts it
        // back.
        if (!vc.volume_left.active && !vc.volume_right.active) {
            vc.output = 0;
            s.active_voices &= ~(1u << v);
            return {};
        }
        silent = true;
    }
    std::int32_t source = 0;
    if (!silent) {
        std::uint32_t step = vc.pitch;
        if (v > 0 && ((s.pitch_mod >> v) & 1) != 0) {
            // The neighbour's output becomes a factor from 0 to 0xFFFF with 0x8000 as unity.
            // Output 0 leaves the pitch as it is; output 0x4000 gives 0xC000, so pitch 0x1000
            // becomes 0x1800.
            const std::int32_t factor = static_cast<std::int32_t>(s.voices[v - 1].output) + 0x8000;
            const std::int32_t product = static_cast<std::int16_t>(vc.pitch) * factor;
            step = (static_cast<std::uint32_t>(product) >> 15) & 0xFFFF;
        }
        // 0x1000 is one source sample per output sample, so this caps playback at four.
        step = std::min<std::uint32_t>(step, 0x4000);
        // With control bit 14 clear the samples are replaced by zeros but decoding goes on. A
        // voice that modulates its successor is exempt, since its output is still needed; v < 23
        // guards the last voice, which has none.
        const bool muted = (s.control & 0x4000) == 0 && !(v < 23 && ((s.pitch_mod >> (v + 1)) & 1) != 0);
        // Consumes whole source samples and leaves the fraction in pitch_counter. Noise voices go
        // through this too, so their block fetches still raise end flags and interrupts.
        while (vc.pitch_counter >= 0x1000) {
            if (vc.sample_index >= 28 && !fetch_block(s, v)) {
                silent = true;
                break;
            }
            const std::int16_t value = muted ? 0 : static_cast<std::int16_t>(vc.decoded[vc.sample_index]);
            // history runs from oldest at 0 to newest at 3, the order the interpolation weights
            // below expect.
            vc.history[0] = vc.history[1];
            vc.history[1] = vc.history[2];
            vc.history[2] = vc.history[3];
            vc.history[3] = value;
            ++vc.sample_index;
            vc.pitch_counter -= 0x1000;
        }
        if (!silent) {
            if (((s.noise_on >> v) & 1) != 0) {
                source = static_cast<std::int16_t>(s.noise_level);
            } else {
                // Bits 4-11 of the counter pick one of 256 positions between samples. At 0x800, i
                // is 0x80 and the weights are entries 0x7F, 0x17F, 0x180 and 0x80, oldest sample
                // first.
                const std::uint32_t i = (vc.pitch_counter >> 4) & 0xFF;
                const auto& g = kSpuGaussTable;
                const std::int32_t sum = g[0xFF - i] * vc.history[0] + g[0x1FF - i] * vc.history[1] +
                                         g[0x100 + i] * vc.history[2] + g[i] * vc.history[3];
                source = clamp16(sum >> 15);
            }
            // The position moves after the interpolation, so a changed pitch is first heard in the
            // next sample; the envelope moves before it is read below, so its new level applies to
            // this one.
            vc.pitch_counter += step;
            envelope_step(vc);
        }
    }
    // A register write can leave the level negative; such a level counts as silence here.
    const std::int32_t env = std::clamp(vc.envelope_level, 0, 0x7FFF);
    vc.output = static_cast<std::int16_t>((source * env) >> 15);
    // Both levels are taken before the sweeps step, so a sweep's move is first heard in the next
    // sample.
    const std::int32_t lv = vc.volume_left.level;
    const std::int32_t rv = vc.volume_right.level;
    if (vc.volume_left.active) {
        sweep_step(vc.volume_left);
    }
    if (vc.volume_right.active) {
        sweep_step(vc.volume_right);
    }
    return {std::min((vc.output * lv) >> 15, 0x7FFF), std::min((vc.output * rv) >> 15, 0x7FFF)};
}

void key_on_off(Spu& s) noexcept {
    // Taking and clearing the strobes first means each one acts once. When both bits are set for a
    // voice, key-on wins.
    const std::uint32_t on = s.key_on_pending & kSpuAllVoices;
    const std::uint32_t off = s.key_off_pending & kSpuAllVoices;
    s.key_on_pending = 0;
    s.key_off_pending = 0;
    std::uint32_t todo = on | off;
    while (todo != 0) {
        const unsigned v = static_cast<unsigned>(std::countr_zero(todo));
        todo &= todo - 1;
        SpuVoice& vc = s.voices[v];
        if (((on >> v) & 1) != 0) {
            vc.envelope_level = 0;
            vc.envelope_counter = 0;
            vc.current_address = vc.start_address;
            // 28 marks the decoded block as used up, which makes voice_step fetch from the start
            // address on its first running sample.
            vc.sample_index = 28;
            vc.history = {};
            vc.endx_pending = false;
            // Three source samples' worth of position, so the first running sample loads three
            // samples into the cleared history before interpolating.
            vc.pitch_counter = 0x3000;
            vc.adpcm_old1 = vc.adpcm_old2 = 0;
            vc.blocks_decoded = 0;
            // The next eight ticks return silence; the ninth fetches the first block.
            vc.key_on_delay = 8;
            vc.phase = AdsrPhase::Attack;
            // Unpins the repeat address, so loop-start flags in the new sound can set it again.
            vc.repeat_written = false;
            vc.stop_pending = false;
            vc.output = 0;
            s.active_voices |= 1u << v;
        } else if (vc.phase != AdsrPhase::Off) {
            vc.phase = AdsrPhase::Release;
            vc.envelope_counter = 0;
        }
    }
}

void write_voice_register(Spu& s, unsigned v, unsigned reg, std::uint16_t value) noexcept {
    SpuVoice& vc = s.voices[v];
    switch (reg) {
        case 0x0:
            write_volume_register(vc.volume_left, value);
            // Puts an idle voice back in the active set so that a newly written sweep runs;
            // voice_step drops it again if neither volume is sweeping.
            s.active_voices |= 1u << v;
            break;
        case 0x2:
            write_volume_register(vc.volume_right, value);
            s.active_voices |= 1u << v;
            break;
        case 0x4:
            vc.pitch = value;
            break;
        case 0x6:
            vc.start_register = value;
            // The value counts 8-byte units, but the mask aligns the address to 16: 0x0201 becomes
            // 0x1008, then 0x1000. start_register keeps 0x0201 for reading back.
            vc.start_address = (static_cast<std::uint32_t>(value) * 8) & 0x7FFF0;
            break;
        case 0x8:
            vc.adsr_low = value;
            break;
        case 0xA:
            vc.adsr_high = value;
            break;
        case 0xC:
            vc.envelope_level = static_cast<std::int16_t>(value);
            break;
        default:  // 0xE
            vc.repeat_register = value;
            vc.repeat_address = (static_cast<std::uint32_t>(value) * 8) & 0x7FFF0;
            // Pins the address only when the voice is Off or has decoded two blocks. Before that,
            // a loop-start flag in a following block may still replace it.
            if (vc.phase == AdsrPhase::Off || vc.blocks_decoded >= 2) {
                vc.repeat_written = true;
            }
            break;
    }
}

// Replaces one 16-bit half of a voice mask and keeps the other, since 24 voice bits are spread
// over two registers.
inline void set_half(std::uint32_t& word, bool high, std::uint16_t value) noexcept {
    word = high ? ((word & 0xFFFFu) | (static_cast<std::uint32_t>(value) << 16))
                : ((word & 0xFFFF0000u) | value);
}

[[nodiscard]] inline std::uint16_t get_half(std::uint32_t word, bool high) noexcept {
    return static_cast<std::uint16_t>(high ? word >> 16 : word);
}

}  // namespace

Spu new_spu() {
    Spu spu;
    // make_unique value-initialises the array, so sound RAM starts as zeros.
    spu.ram = std::make_unique<std::uint8_t[]>(kSpuRamBytes);
    return spu;
}

void write_volume_register(VolumeSweep& v, std::uint16_t value) noexcept {
    v.raw = value;
    if ((value & 0x8000) == 0) {
        // Bits 0-14 hold half the level, so doubling moves bit 14 into the sign: 0x3FFF gives
        // 0x7FFE, while 0x4000 gives -0x8000.
        v.level = static_cast<std::int16_t>(static_cast<std::uint16_t>(value << 1));
        v.active = false;
        return;
    }
    // Sweep mode leaves level alone, so the sweep starts from whatever the volume was before this
    // write.
    v.exponential = (value & 0x4000) != 0;
    v.decrease = (value & 0x2000) != 0;
    // The negative-phase bit is ignored for an exponential decrease, which then heads for zero
    // from the positive side.
    v.phase_negative = (value & 0x1000) != 0 && !((value & 0x6000) == 0x6000);
    v.shift = static_cast<std::uint8_t>((value >> 2) & 0x1F);
    const int bits = value & 3;
    // The step's sign follows the direction of travel: with negative phase, a decrease climbs
    // towards zero and takes 7 to 4, while an increase goes down and takes -8 to -5.
    v.step = static_cast<std::int8_t>(v.phase_negative != v.decrease ? bits - 8 : 7 - bits);
    v.counter = 0;
    // With all seven rate bits set the sweep does not run and the level holds.
    v.active = (value & 0x7F) != 0x7F;
}

// Callers check active first. The sweep clears that flag itself on reaching its end point, and for
// a voice this is what finally lets voice_step retire it.
void sweep_step(VolumeSweep& v) noexcept {
    const std::uint32_t base = (v.exponential && v.step > 0 && v.level > 0x6000) ? 4 : 1;
    // A register write gives 0-31; a loaded state may hold any byte.
    const int shift = v.shift & 0x1F;
    if (!count_down(v.counter, base << wait_shift(shift))) {
        return;
    }
    std::int64_t delta = static_cast<std::int64_t>(v.step) * (1ll << shift_left_amount(shift));
    if (v.exponential && v.step < 0) {
        delta = (delta * v.level) >> 15;
    }
    const std::int64_t next = v.level + delta;
    // An increase ends at 0x7FFF, or at -0x8000 with negative phase; a decrease ends at 0 and is
    // kept from crossing it.
    if (!v.decrease) {
        v.level = static_cast<std::int16_t>(clamp16(next));
        v.active = v.level != (v.phase_negative ? -0x8000 : 0x7FFF);
    } else {
        v.level = static_cast<std::int16_t>(v.phase_negative ? std::clamp<std::int64_t>(next, -0x8000, 0)
                                                              : std::clamp<std::int64_t>(next, 0, 0x7FFF));
        v.active = v.level != 0;
    }
}

// Changes nothing, since s is const. Odd addresses round down to the halfword, and addresses
// outside the register range or without a case read as 0.
std::uint16_t spu_read_register(const Spu& s, std::uint32_t addr, std::uint64_t cycle) noexcept {
    addr &= ~1u;
    if (addr < kSpuBase || addr > kSpuEnd) {
        return 0;
    }
    const std::uint32_t off = addr - kSpuBase;
    // 24 voices of 16 bytes each fill the first 0x180 bytes, so the offset's upper bits are the
    // voice and its low four bits the register.
    if (off < 0x180) {
        const SpuVoice& vc = s.voices[off >> 4];
        switch (off & 0xF) {
            case 0x0: return vc.volume_left.raw;
            case 0x2: return vc.volume_right.raw;
            case 0x4: return vc.pitch;
            case 0x6: return vc.start_register;
            case 0x8: return vc.adsr_low;
            case 0xA: return vc.adsr_high;
            case 0xC: return static_cast<std::uint16_t>(clamp16(vc.envelope_level));
            default: return vc.repeat_register;
        }
    }
    if (addr >= 0x1F801DC0) {
        return s.reverb_registers[(addr - 0x1F801DC0) / 2];
    }
    const bool high = (addr & 2) != 0;
    switch (addr) {
        case 0x1F801D80: return s.main_left.raw;
        case 0x1F801D82: return s.main_right.raw;
        case 0x1F801D84: return s.reverb_out_left.raw;
        case 0x1F801D86: return s.reverb_out_right.raw;
        case 0x1F801D88: case 0x1F801D8A: return get_half(s.key_on, high);
        case 0x1F801D8C: case 0x1F801D8E: return get_half(s.key_off, high);
        case 0x1F801D90: case 0x1F801D92: return get_half(s.pitch_mod, high);
        case 0x1F801D94: case 0x1F801D96: return get_half(s.noise_on, high);
        case 0x1F801D98: case 0x1F801D9A: return get_half(s.reverb_on, high);
        case 0x1F801D9C: case 0x1F801D9E: return get_half(s.end_flags, high);
        case 0x1F801DA2: return s.reverb_base_register;
        case 0x1F801DA4: return static_cast<std::uint16_t>(s.irq_address / 8);
        case 0x1F801DA6: return s.transfer_register;
        // Shows the halfword at the current transfer address without advancing it, so repeated
        // reads return the same place.
        case 0x1F801DA8: return ram16(s, s.transfer_address);
        case 0x1F801DAA: return s.control;
        case 0x1F801DAC: return s.transfer_control;
        case 0x1F801DAE: {
            // The low six bits come from the mode in effect at this cycle, not from control, so a
            // program polling status sees a new mode only after its delay.
            std::uint16_t r = static_cast<std::uint16_t>((s.status & 0xFFC0) | (effective_mode(s, cycle) & 0x3F));
            // These transfer bits appear only once a DMA has started: mode 2 adds 0x180, mode 3
            // adds 0x280.
            if (s.dma_seen) {
                const unsigned m = (s.control >> 4) & 3;
                r = static_cast<std::uint16_t>(r | (m == 2 ? 0x180 : m == 3 ? 0x280 : 0));
            }
            return r;
        }
        case 0x1F801DB0: return s.cd_left.raw;
        case 0x1F801DB2: return s.cd_right.raw;
        case 0x1F801DB4: return s.ext_left.raw;
        case 0x1F801DB6: return s.ext_right.raw;
        case 0x1F801DB8: return s.current_main_left;
        case 0x1F801DBA: return s.current_main_right;
        default: return 0;
    }
}

std::uint32_t spu_read_register32(const Spu& s, std::uint32_t addr, std::uint64_t cycle) noexcept {
    return spu_read_register(s, addr, cycle) | (static_cast<std::uint32_t>(spu_read_register(s, addr + 2, cycle)) << 16);
}

void spu_write_register(Spu& s, std::uint32_t addr, std::uint16_t value, std::uint64_t cycle) noexcept {
    addr &= ~1u;
    if (addr < kSpuBase || addr > kSpuEnd) {
        return;
    }
    const std::uint32_t off = addr - kSpuBase;
    if (off < 0x180) {
        write_voice_register(s, off >> 4, off & 0xF, value);
        return;
    }
    if (addr >= 0x1F801DC0) {
        s.reverb_registers[(addr - 0x1F801DC0) / 2] = value;
        return;
    }
    const bool high = (addr & 2) != 0;
    const std::uint32_t shifted = high ? static_cast<std::uint32_t>(value) << 16 : value;
    switch (addr) {
        case 0x1F801D80: write_volume_register(s.main_left, value); break;
        case 0x1F801D82: write_volume_register(s.main_right, value); break;
        case 0x1F801D84: write_fixed(s.reverb_out_left, value); break;
        case 0x1F801D86: write_fixed(s.reverb_out_right, value); break;
        case 0x1F801D88: case 0x1F801D8A:
            set_half(s.key_on, high, value);
            // Strobes are ORed together, so several writes between two ticks all count, while the
            // readable register keeps only the last value. Keying a voice on also clears its end
            // flag at once.
            s.key_on_pending |= shifted;
            s.end_flags &= ~shifted;
            break;
        case 0x1F801D8C: case 0x1F801D8E:
            set_half(s.key_off, high, value);
            s.key_off_pending |= shifted;
            break;
        case 0x1F801D90: case 0x1F801D92: set_half(s.pitch_mod, high, value); break;
        case 0x1F801D94: case 0x1F801D96: set_half(s.noise_on, high, value); break;
        case 0x1F801D98: case 0x1F801D9A: set_half(s.reverb_on, high, value); break;
        // A 1 bit clears that voice's end flag; a 0 bit leaves it.
        case 0x1F801D9C: case 0x1F801D9E: s.end_flags &= ~shifted; break;
        case 0x1F801DA2:
            s.reverb_base_register = value;
            // Values up to 0x200 would place the work area at or below byte 0x1000, where the
            // capture buffers end. Base 0 is the mark spu_tick uses to skip the reverb.
            if (value <= 0x200 || value == 0xFFFF) {
                s.reverb_base = 0;
                s.reverb.address = 0;
                s.reverb.out_left = s.reverb.out_right = 0;
            } else if (static_cast<std::uint32_t>(value) * 8 != s.reverb_base) {
                s.reverb_base = static_cast<std::uint32_t>(value) * 8;
                // The base is in bytes but the position is in halfwords: 0xE128 gives base 0x70940
                // and position 0x384A0.
                s.reverb.address = static_cast<std::uint32_t>(value) * 4;
                s.reverb.out_left = s.reverb.out_right = 0;
            }
            break;
        case 0x1F801DA4: s.irq_address = static_cast<std::uint32_t>(value) * 8; break;
        case 0x1F801DA6:
            s.transfer_register = value;
            // Sets the working address as well as the readable register. The register then stays
            // put while data moves, until spu_transfer_done refreshes it.
            s.transfer_address = static_cast<std::uint32_t>(value) * 8;
            break;
        case 0x1F801DA8: spu_fifo_push(s, value, cycle); break;
        case 0x1F801DAA: spu_write_control(s, value, cycle); break;
        case 0x1F801DAC: s.transfer_control = value; break;
        case 0x1F801DB0: write_fixed(s.cd_left, value); break;
        case 0x1F801DB2: write_fixed(s.cd_right, value); break;
        case 0x1F801DB4: write_fixed(s.ext_left, value); break;
        case 0x1F801DB6: write_fixed(s.ext_right, value); break;
        case 0x1F801DB8: s.current_main_left = value; break;
        case 0x1F801DBA: s.current_main_right = value; break;
        default: break;
    }
}

void spu_write_register32(Spu& s, std::uint32_t addr, std::uint32_t value, std::uint64_t cycle) noexcept {
    // Low half first, as two separate register writes, so each half has its own side effects.
    spu_write_register(s, addr, static_cast<std::uint16_t>(value), cycle);
    spu_write_register(s, addr + 2, static_cast<std::uint16_t>(value >> 16), cycle);
}

// The control value counts at once, but its low six bits reach the status register only when the
// pending mode falls due.
void spu_write_control(Spu& s, std::uint16_t value, std::uint64_t cycle) noexcept {
    apply_due_mode(s, cycle, false);
    const std::uint16_t old = s.control;
    s.control = value;
    const unsigned m = (value >> 4) & 3;
    const auto mode = static_cast<std::uint16_t>(value & 0x3F);
    if (s.timed_control) {
        std::uint64_t due = 0;
        if (m != 0) {
            s.last_transfer_mode = static_cast<std::uint8_t>(m);
            due = next_sample_boundary(cycle);
        } else {
            // Stopping is timed from the write, not from a sample boundary, and takes less time
            // after mode 3. A write of mode 1 at cycle 1000 is due at 1536; a stop there after
            // mode 3 is due at 1832.
            due = sat_add(cycle, s.last_transfer_mode == 3 ? 832 : 928);
        }
        s.pending_mode = PendingMode{mode, due};
    } else {
        s.pending_mode = PendingMode{mode, next_sample_boundary(cycle)};
        // Without timed control the waiting FIFO data moves at once, and only the reported mode is
        // delayed.
        if (m == 1) {
            spu_fifo_flush(s);
        }
    }
    // Turning the enable bit off acknowledges the interrupt. Writing control with the bit still
    // set leaves the flag latched and further matches blocked.
    if ((value & 0x40) == 0 && (old & 0x40) != 0) {
        s.status = static_cast<std::uint16_t>(s.status & ~kIrqFlag);
    }
}

void spu_fifo_push(Spu& s, std::uint16_t value, std::uint64_t cycle) noexcept {
    // A full FIFO drops the new value and keeps the older ones.
    if (s.fifo.count >= kSpuFifoCapacity) {
        return;
    }
    s.fifo.data[s.fifo.count++] = value;
    // In mode 1 the value goes straight to RAM; otherwise it waits for a flush. Timed control goes
    // by the mode in effect, not the one just written.
    const std::uint16_t mode = s.timed_control ? effective_mode(s, cycle) : s.control;
    if (((mode >> 4) & 3) == 1) {
        spu_fifo_flush(s);
    }
}

void spu_fifo_flush(Spu& s) noexcept {
    for (std::uint8_t i = 0; i < s.fifo.count; ++i) {
        put16(s, s.transfer_address, s.fifo.data[i]);
        // Tested before the address moves on, so the interrupt belongs to the halfword just
        // written.
        transfer_irq_test(s, s.transfer_address);
        s.transfer_address = (s.transfer_address + 2) & kSpuRamMask;
    }
    s.fifo.count = 0;
    spu_transfer_done(s);
}

// Stores one halfword past the FIFO and leaves transfer_register alone; spu_transfer_done brings
// that up to date after a batch.
void spu_dma_store(Spu& s, std::uint16_t value) noexcept {
    put16(s, s.transfer_address, value);
    transfer_irq_test(s, s.transfer_address);
    s.transfer_address = (s.transfer_address + 2) & kSpuRamMask;
}

void spu_transfer_done(Spu& s) noexcept { s.transfer_register = static_cast<std::uint16_t>(s.transfer_address / 8); }

void spu_dma_read(Spu& s, std::span<std::uint16_t> dst, std::uint32_t block, bool plain) noexcept {
    auto read_one = [&s]() {
        const std::uint16_t h = ram16(s, s.transfer_address);
        transfer_irq_test(s, s.transfer_address);
        s.transfer_address = (s.transfer_address + 2) & kSpuRamMask;
        return h;
    };
    // A block of 0 must take this path, because in the loop below it would give n = 0 and i would
    // never advance.
    if (plain || block == 0) {
        for (auto& h : dst) {
            h = read_one();
        }
    } else {
        std::size_t i = 0;
        while (i < dst.size()) {
            const std::size_t n = std::min<std::size_t>(block, dst.size() - i);
            // Each piece starts with a filler 0xFFFF, so only n - 1 halfwords come from RAM, and
            // the skip below makes up the difference. With block 16, each full piece delivers the
            // filler and 15 halfwords and moves the address by 32 bytes.
            dst[i] = 0xFFFF;
            for (std::size_t k = 1; k < n; ++k) {
                dst[i + k] = read_one();
            }
            // The halfword after the piece is passed over, not delivered.
            transfer_irq_test(s, s.transfer_address);
            s.transfer_address = (s.transfer_address + 2) & kSpuRamMask;
            i += n;
        }
    }
    spu_transfer_done(s);
}

// Switches on the transfer bits in status reads and, in mode 3, queues the current mode again for
// the next sample boundary, replacing a mode still pending.
void spu_dma_started(Spu& s, std::uint64_t cycle) noexcept {
    s.dma_seen = true;
    if (((s.control >> 4) & 3) == 3) {
        s.pending_mode = PendingMode{static_cast<std::uint16_t>(s.control & 0x3F), next_sample_boundary(cycle)};
    }
}

// Expands 14 data bytes into 28 samples and returns the flag byte, which fetch_block interprets.
// old1 and old2 are both input and output.
std::uint8_t spu_decode_adpcm_block(const std::uint8_t* block, std::int32_t& old1, std::int32_t& old2,
                                    std::span<std::int32_t, 28> out) noexcept {
    int shift = block[0] & 0xF;
    // Shifts 13 to 15 are treated as 9.
    if (shift > 12) {
        shift = 9;
    }
    const int filter = std::min(block[0] >> 4, 4);
    const std::int32_t f0 = kFilter[filter][0];
    const std::int32_t f1 = kFilter[filter][1];
    for (int i = 0; i < 28; ++i) {
        const std::uint8_t byte = block[2 + i / 2];
        // The low nibble of each byte comes first.
        const int nibble = (i & 1) != 0 ? byte >> 4 : byte & 0xF;
        // The nibble goes to the top of a 16-bit word so that its sign bit is the word's sign,
        // then shifts down: 0xF becomes -4096, and at shift 4 it ends as -256.
        const std::int32_t s = static_cast<std::int16_t>(static_cast<std::uint16_t>(nibble << 12)) >> shift;
        // In 64 bits: restored filter memory may hold any 32-bit value.
        const std::int32_t sample = clamp16(static_cast<std::int64_t>(s) + ((std::int64_t{old1} * f0) >> 6) +
                                            ((std::int64_t{old2} * f1) >> 6));
        out[static_cast<std::size_t>(i)] = sample;
        // The filter memory takes the clamped sample, so saturation feeds into the prediction of
        // later samples.
        old2 = old1;
        old1 = sample;
    }
    return block[1];
}

// Runs one side for one sample and returns its wet output. spu_tick alternates the sides and moves
// the shared position only after the right one, so both work at the same place in the delay area.
std::int32_t reverb_step(Spu& s, int side, std::int32_t input, std::int16_t out_volume) noexcept {
    // Per side: COMB1-4, SAME, dSAME, DIFF, other side's dDIFF, APF1, APF2, vIN.
    static constexpr unsigned kSide[2][11] = {{12, 14, 20, 22, 10, 16, 18, 25, 26, 28, 30},
                                              {13, 15, 21, 23, 11, 17, 19, 24, 27, 29, 31}};
    const unsigned* k = kSide[side & 1];
    auto reg = [&s](unsigned i) -> std::int64_t { return static_cast<std::int16_t>(s.reverb_registers[i]); };
    // From here on positions are in halfwords: w is the start of the work area and e its length up
    // to the end of sound RAM.
    const std::int64_t w = s.reverb_base / 2;
    const std::int64_t e = 0x40000 - w;
    if (e <= 0) {
        // A base at or past the end of sound RAM (only a restored record can
        // hold one) leaves no area: nothing is read or written.
        return 0;
    }
    const std::int64_t b = static_cast<std::int64_t>(s.reverb.address) - w;
    auto pos = [&](std::int64_t r, std::int64_t d) -> std::uint32_t {
        // Register offsets count 8-byte units, hence 4 halfwords each. The remainder can be
        // negative in C++, so e is added back: with w = 0x384A0 and b = r = 0, d = -1 gives x =
        // -1, then 0x7B5F, which is halfword 0x3FFFF, the last in RAM.
        std::int64_t x = (b + 4 * r + d) % e;
        if (x < 0) {
            x += e;
        }
        return static_cast<std::uint32_t>(w + x);
    };
    auto rd = [&s](std::uint32_t x) -> std::int64_t { return static_cast<std::int16_t>(ram16(s, x * 2)); };
    // Control bit 7 gates only the writes. With it clear the delay area is still read and heard,
    // but no longer changes.
    const bool write = (s.control & 0x80) != 0;
    auto wr = [&s, write](std::uint32_t x, std::int64_t v) {
        if (write) {
            put16(s, x * 2, static_cast<std::uint16_t>(clamp16(v)));
        }
    };
    const std::int64_t v_iir = reg(2);
    const std::int64_t v_wall = reg(7);
    const std::int64_t v_apf1 = reg(8);
    const std::int64_t v_apf2 = reg(9);
    const std::int64_t in = (reg(k[10]) * input) >> 15;
    {
        // A one-pole low-pass: the stored value moves from the previous one towards input plus
        // wall reflection by the fraction v_iir / 0x8000. Zero keeps the previous value.
        const std::int64_t prev = rd(pos(reg(k[4]), -1));
        wr(pos(reg(k[4]), 0), prev + (((in + ((rd(pos(reg(k[5]), 0)) * v_wall) >> 15) - prev) * v_iir) >> 15));
    }
    {
        // The same filter, but the reflection is read from the other side's delay line, which
        // crosses the channels.
        const std::int64_t prev = rd(pos(reg(k[6]), -1));
        wr(pos(reg(k[6]), 0), prev + (((in + ((rd(pos(reg(k[7]), 0)) * v_wall) >> 15) - prev) * v_iir) >> 15));
    }
    const std::int64_t comb = ((rd(pos(reg(k[0]), 0)) * reg(3)) >> 15) + ((rd(pos(reg(k[1]), 0)) * reg(4)) >> 15) +
                              ((rd(pos(reg(k[2]), 0)) * reg(5)) >> 15) + ((rd(pos(reg(k[3]), 0)) * reg(6)) >> 15);
    // Two all-pass stages in a row. Each reads its delayed value before writing the new one,
    // because the two positions may coincide; the first stage's result feeds the second.
    const std::int64_t a1 = rd(pos(reg(k[8]) - reg(0), 0));
    const std::int64_t t1 = comb - ((v_apf1 * a1) >> 15);
    wr(pos(reg(k[8]), 0), t1);
    const std::int64_t a2 = rd(pos(reg(k[9]) - reg(1), 0));
    const std::int64_t t2 = a1 + ((t1 * v_apf1) >> 15) - ((v_apf2 * a2) >> 15);
    wr(pos(reg(k[9]), 0), t2);
    return static_cast<std::int32_t>(sat32(((a2 + ((t2 * v_apf2) >> 15)) * out_volume) >> 15));
}

void spu_tick(Spu& s, std::uint64_t cycle) noexcept {
    s.sample_cycle = cycle;
    apply_due_mode(s, cycle, true);

    // In 64 bits: a restored timer may sit at the bottom of its range.
    std::int64_t timer = std::int64_t{s.noise_timer} - (4 + ((s.control >> 8) & 3));
    if (timer < 0) {
        const unsigned l = s.noise_level;
        // Inverted parity of bits 15, 12, 11 and 10 is shifted in. The inversion lets the
        // generator leave zero: 0 becomes 1, then 3.
        const unsigned bit = 1u ^ (((l >> 15) ^ (l >> 12) ^ (l >> 11) ^ (l >> 10)) & 1u);
        s.noise_level = static_cast<std::uint16_t>((l << 1) | bit);
        const std::int64_t reload = 0x20000 >> ((s.control >> 10) & 0xF);
        timer += reload;
        // At the highest rate the reload is only 4 while the timer can drop by 7, so one reload
        // may not be enough: 0 - 7 + 4 = -3, then 1.
        if (timer < 0) {
            timer += reload;
        }
    }
    s.noise_timer = static_cast<std::int32_t>(sat32(timer));

    // The main sweeps step before the mix, so this sample already uses their new level, unlike the
    // voice volumes.
    if (s.main_left.active) {
        sweep_step(s.main_left);
    }
    if (s.main_right.active) {
        sweep_step(s.main_right);
    }

    std::int64_t dry_l = 0;
    std::int64_t dry_r = 0;
    std::int64_t rev_l = 0;
    std::int64_t rev_r = 0;
    // A snapshot of the active set, as voice_step may clear bits in the original. Taking the
    // lowest set bit each time gives the ascending order that pitch modulation needs.
    std::uint32_t todo = s.active_voices & kSpuAllVoices;
    while (todo != 0) {
        const unsigned v = static_cast<unsigned>(std::countr_zero(todo));
        todo &= todo - 1;
        const Contribution c = voice_step(s, v);
        dry_l += c.left;
        dry_r += c.right;
        if (((s.reverb_on >> v) & 1) != 0) {
            rev_l += c.left;
            rev_r += c.right;
        }
    }

    // CD input. The drive's frames arrive through spu_feed_cd_audio.
    std::int32_t cd_l = 0;
    std::int32_t cd_r = 0;
    bool cd_input = false;
    // One CD frame is used per tick. When the queue runs dry the last frame is repeated for four
    // ticks, then the input falls silent.
    if (!s.cd_queue.empty()) {
        s.cd_last = s.cd_queue.pop_front();
        s.cd_hold = 0;
        cd_input = true;
    } else if (s.cd_hold < 4) {
        ++s.cd_hold;
        cd_input = true;
    } else {
        s.cd_last = {};
    }
    if (cd_input) {
        cd_l = (s.cd_last.left * s.cd_left.level) >> 15;
        cd_r = (s.cd_last.right * s.cd_right.level) >> 15;
        // Bit 0 sends CD audio to the direct mix and bit 2 to the reverb. The capture below
        // records it whatever these bits say.
        if ((s.control & 1) != 0) {
            dry_l += cd_l;
            dry_r += cd_r;
        }
        if ((s.control & 4) != 0) {
            rev_l += cd_l;
            rev_r += cd_r;
        }
    }

    // Four 1 KiB rings at 0, 0x400, 0x800 and 0xC00 share this even offset and hold CD left, CD
    // right, voice 1 and voice 3.
    const std::uint32_t p = s.capture_position & 0x3FE;
    // -0x8000 times -0x8000 gives 0x8000 after the shift, which would be stored as a negative
    // sample without the cap.
    put16(s, p, static_cast<std::uint16_t>(std::min(cd_l, 0x7FFF)));
    capture_irq_test(s, p);
    put16(s, 0x400 + p, static_cast<std::uint16_t>(std::min(cd_r, 0x7FFF)));
    capture_irq_test(s, 0x400 + p);
    put16(s, 0x800 + p, static_cast<std::uint16_t>(s.voices[1].output));
    capture_irq_test(s, 0x800 + p);
    put16(s, 0xC00 + p, static_cast<std::uint16_t>(s.voices[3].output));
    capture_irq_test(s, 0xC00 + p);
    s.capture_position = static_cast<std::uint16_t>((p + 2) & 0x3FF);
    // Moves bit 9 of the new position into status bit 11, which shows the half of the rings in
    // use: after offset 0x1FE it becomes set.
    s.status = static_cast<std::uint16_t>((s.status & ~0x800) | ((s.capture_position & 0x200) << 2));

    if (s.reverb_base == 0 || s.reverb_base >= 0x80000) {
        s.reverb.out_left = 0;
        s.reverb.out_right = 0;
    } else if (!s.reverb.right_turn) {
        // Each side runs every other tick, and its output is held and mixed again in the tick
        // between.
        s.reverb.out_left = reverb_step(s, 0, static_cast<std::int32_t>(sat32(rev_l)), s.reverb_out_left.level);
        s.reverb.right_turn = true;
    } else {
        s.reverb.out_right = reverb_step(s, 1, static_cast<std::int32_t>(sat32(rev_r)), s.reverb_out_right.level);
        s.reverb.right_turn = false;
        const std::uint32_t first = s.reverb_base / 2;
        const std::uint32_t next = s.reverb.address + 1;
        // Returns to the base at the end of RAM, or when the position has strayed below the work
        // area.
        s.reverb.address = (next >= 0x40000 || next <= first) ? first : next;
    }

    const std::int64_t l = clamp16(sat32(sat32(dry_l) + s.reverb.out_left));
    const std::int64_t r = clamp16(sat32(sat32(dry_r) + s.reverb.out_right));
    // The cap covers a single case: level -0x8000 times sample -0x8000 gives 0x8000, one too many
    // for 16 bits.
    const auto out_l = static_cast<std::int16_t>(std::min<std::int64_t>((s.main_left.level * l) >> 15, 0x7FFF));
    const auto out_r = static_cast<std::int16_t>(std::min<std::int64_t>((s.main_right.level * r) >> 15, 0x7FFF));
    s.output.push({out_l, out_r});

    // A second capture test, run on its own ring position and limited to the 0x1000 bytes the
    // rings occupy. It does nothing if a write above has already latched the flag.
    if (irq_armed(s) && s.irq_address < 0x1000) {
        const std::uint32_t q = s.capture_position2;
        for (std::uint32_t base : {0u, 0x400u, 0x800u, 0xC00u}) {
            if (s.irq_address >= q + base && s.irq_address < q + base + 2) {
                raise_irq(s);
                break;
            }
        }
    }
    s.capture_position2 = s.capture_position2 + 2 >= 0x400 ? 0 : s.capture_position2 + 2;

    // Last in the tick, so a strobe written before it leaves this sample unchanged and takes hold
    // from the next.
    key_on_off(s);
}

// Empties the output queue, oldest pair first, so each sample is handed out once.
std::vector<SamplePair> spu_take_samples(Spu& s) {
    std::vector<SamplePair> out;
    out.reserve(s.output.size());
    while (!s.output.empty()) {
        out.push_back(s.output.pop_front());
    }
    return out;
}

void spu_feed_cd_audio(Spu& s, std::span<const SamplePair> frames) noexcept {
    for (const SamplePair& f : frames) {
        s.cd_queue.push(f);
    }
    // Excess frames are dropped from the old end to limit delay. A batch larger than kCdInputPairs
    // raises the limit to its own size, so this trim does not cut into it.
    const std::size_t keep = std::max(kCdInputPairs, frames.size());
    if (s.cd_queue.size() > keep) {
        s.cd_queue.drop_front(s.cd_queue.size() - keep);
    }
}

namespace {

constexpr std::uint16_t kAfterBiosReverb[32] = {
    0x033D, 0x0231, 0x7E00, 0x5000, 0xB400, 0xB000, 0x4C00, 0xB000, 0x6000, 0x5400, 0x1ED6,
    0x1A31, 0x1D14, 0x183B, 0x1BC2, 0x16B2, 0x1A32, 0x15EF, 0x15EE, 0x1055, 0x1334, 0x0F2D,
    0x11F6, 0x0C5D, 0x1056, 0x0AE1, 0x0AE0, 0x07A2, 0x0464, 0x0232, 0x8000, 0x8000,
};

}  // namespace

// Puts the register-visible state in place for a start without running the BIOS. The mode is
// assigned directly at the end, because a control write would leave it pending instead of in
// effect.
void spu_set_after_bios_state(Spu& spu) noexcept {
    // Through the register writes, so the volume levels and the reverb
    // position follow the values as they do on the console.
    spu_write_register(spu, 0x1F801D80, 0x3FFF, 0);  // main volume left
    spu_write_register(spu, 0x1F801D82, 0x37EF, 0);  // main volume right
    spu_write_register(spu, 0x1F801D84, 0x5EBC, 0);  // reverb output left
    spu_write_register(spu, 0x1F801D86, 0x5EBC, 0);  // reverb output right
    spu_write_register(spu, 0x1F801D98, 0xFFFF, 0);  // EON, voices 0-15
    spu_write_register(spu, 0x1F801D9A, 0x00FF, 0);  // EON, voices 16-23
    spu_write_register(spu, 0x1F801DA2, 0xE128, 0);  // reverb work-area start
    spu_write_register(spu, 0x1F801DAC, 0x0004, 0);  // transfer control
    for (std::uint32_t a = 0x1F801DB0; a <= 0x1F801DB6; a += 2) {
        spu_write_register(spu, a, 0, 0);  // CD and external input
    }
    for (std::uint32_t i = 0; i < 32; ++i) {
        spu_write_register(spu, 0x1F801DC0 + 2 * i, kAfterBiosReverb[i], 0);
    }
    // SPUCNT and the mode SPUSTAT reports are already in effect.
    spu.control = 0xC085;
    // Equals the low six bits of the control value 0xC085, so status reads agree with control from
    // the first cycle.
    spu.applied_mode = 0x05;
    spu.pending_mode.reset();
    // The mask clears the mode bits and bit 11 but keeps the rest, including a latched interrupt
    // flag; bit 11 is then set.
    spu.status = static_cast<std::uint16_t>((spu.status & 0xF7C0) | 0x0800);
}

}  // namespace corvane
