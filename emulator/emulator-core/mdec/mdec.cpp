// MDEC registers, commands, queues and DMA entry points.
#include "emulator-core/mdec/mdec.hpp"

#include <algorithm>
#include <cstdio>

#include "emulator-core/common/types.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

// Drops address bits 13-22 and 29-31, so mirrors such as 0x9F801820 and 0xBF801820 select the same
// register as 0x1F801820.
constexpr std::uint32_t kRegisterMask = 0x1F801FFF;
constexpr std::uint64_t kLatchCycles = 13;
constexpr std::uint64_t kLatchCyclesBusy = 39;
constexpr std::uint64_t kResetWindowCycles = 5;

std::uint32_t command_number(std::uint32_t command) { return command >> 29; }

// The switch is read once, on the first register access; changing it later has no effect.
bool trace_io() {
    static const bool on = switches::trace_mdec_io();
    return on;
}

void trace(char dir, std::uint64_t cycle, std::uint32_t addr, std::uint32_t value) {
    std::fprintf(stderr, "[mdec-io] %c cycle=%llu addr=0x%08x value=0x%08x\n", dir,
                 static_cast<unsigned long long>(cycle), addr, value);
}

void clear_queues(Mdec& m) {
    m.input.clear();
    m.output.clear();
}

// The head is the slot for the next word, so once 64 are held each new command overwrites the
// oldest.
void log_command(Mdec& m, std::uint32_t value) {
    m.command_log[m.command_log_head] = value;
    m.command_log_head = (m.command_log_head + 1) % kMdecCommandLogSize;
    m.command_log_size = std::min<std::uint32_t>(m.command_log_size + 1, kMdecCommandLogSize);
}

// Word i (0..31) of the quantisation tables: 0-15 luminance, 16-31 chrominance.
void store_quant_word(Mdec& m, std::uint32_t i, std::uint32_t word) {
    std::uint8_t* table = i < 16 ? m.quant_luma.data() : m.quant_chroma.data();
    const std::uint32_t at = 4 * (i & 15);
    for (unsigned b = 0; b < 4; ++b) {
        table[at + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
}

// Word i (0..31) of the scale table: entries 2i and 2i + 1, divided by 8 and
// stored transposed.
void store_scale_word(Mdec& m, std::uint32_t i, std::uint32_t word) {
    const std::uint32_t base = (i & 3) * 16 + i / 4;
    m.scale[base] = static_cast<std::int16_t>(static_cast<std::int16_t>(word & 0xFFFF) >> 3);
    m.scale[base + 8] = static_cast<std::int16_t>(static_cast<std::int16_t>(word >> 16) >> 3);
    m.matrix_ready = false;
}

void push_word(Mdec& m, std::uint32_t word) {
    // A word that does not fit is dropped whole, so the two halves never get separated.
    if (m.input.size() + 2 > kMdecInputCapacity) {
        return;
    }
    m.input.push(static_cast<std::uint16_t>(word));
    m.input.push(static_cast<std::uint16_t>(word >> 16));
}

std::uint32_t status_value(const Mdec& m) {
    // Keeps only bits 16-22, 29 and 30 of the stored status. Bits 23-26 come from bits 25-28 of a
    // decode command, and bits 27, 28 and 31 follow the queues and DMA enables at the moment of
    // the read.
    std::uint32_t s = m.status & 0x607F0000;
    if (m.output.empty()) {
        s |= 1u << 31;
    }
    if (m.dma_in_enabled && (m.status & kMdecBusy)) {
        s |= 1u << 28;
    }
    if (m.dma_out_enabled && !m.output.empty()) {
        s |= 1u << 27;
    }
    if (command_number(m.command) == 1) {
        s |= ((m.command >> 25) & 0xF) << 23;
    }
    // The field shows the remaining count minus one, so 32 words read as 31 and none as 0xFFFF.
    // After a reset it stays 0 until a command is written.
    if (!m.idle) {
        s |= (m.remaining - 1) & 0xFFFF;
    }
    return s;
}

// For some cycles after a reset, reads return the latched value while the live state underneath
// has already changed.
std::uint32_t read_status(const Mdec& m, std::uint64_t cycle) {
    return cycle < m.reset_latch_until ? m.latched_status : status_value(m);
}

// With nothing decodable, the read returns the last command word. A lone halfword is returned with
// a zero upper half.
std::uint32_t read_data(Mdec& m) {
    if (m.output.size() < 2) {
        mdec_decode_pending(m, 1);
    }
    if (m.output.empty()) {
        return m.command;
    }
    std::uint32_t v = m.output.at(0);
    if (m.output.size() >= 2) {
        v |= static_cast<std::uint32_t>(m.output.at(1)) << 16;
        m.output.drop(2);
    } else {
        m.output.drop(1);
    }
    // Decodes ahead once the output runs dry, because status reads do not decode and would
    // otherwise report it empty while usable input is still queued.
    if (m.output.empty()) {
        mdec_decode_pending(m, 1);
    }
    return v;
}

void write_control(Mdec& m, std::uint32_t value, std::uint64_t cycle) {
    if (value & (1u << 31)) {
        // Must be sampled before the state is cleared, and through read_status, because a latch
        // from an earlier reset may still decide what is visible.
        const bool busy_shown = (read_status(m, cycle) & kMdecBusy) != 0;
        m.command = 0;
        // The quantisation and scale tables are left alone, so they survive a reset.
        m.status = kMdecStatusAfterReset;
        m.remaining = 0;
        m.param_index = 0;
        m.idle = true;
        clear_queues(m);
        m.dma_in_enabled = false;
        m.dma_out_enabled = false;
        // A busy bit visible before the reset stays visible for the longer latch: a reset at cycle
        // 100 then reads 0xA0040000 through cycle 138 and live status from 139.
        m.latched_status = kMdecStatusAfterReset | (busy_shown ? kMdecBusy : 0);
        m.reset_latch_until = sat_add(cycle, busy_shown ? kLatchCyclesBusy : kLatchCycles);
        m.reset_window_until = sat_add(cycle, kResetWindowCycles);
        return;
    }
    // A control write this soon after a reset replaces the latched status and leaves the DMA
    // enables unchanged. Closing the window means only one write is treated this way.
    if (cycle < m.reset_window_until && cycle < m.reset_latch_until) {
        m.latched_status = value;
        m.reset_latch_until = sat_add(cycle, (value & kMdecBusy) ? kLatchCyclesBusy : kLatchCycles);
        m.reset_window_until = 0;
        return;
    }
    m.dma_in_enabled = (value & (1u << 30)) != 0;
    m.dma_out_enabled = (value & (1u << 29)) != 0;
}

// Reached only when no parameter words are outstanding. A non-zero `remaining` set here makes the
// following data writes parameters.
void write_command(Mdec& m, std::uint32_t value) {
    m.command = value;
    m.idle = false;
    log_command(m, value);
    m.param_index = 0;
    switch (command_number(value)) {
        case 1:
            m.remaining = value & 0xFFFF;
            // A decode command with a zero count leaves the queues and busy bit as they were; any
            // other count discards waiting input and output.
            if (m.remaining != 0) {
                m.status |= kMdecBusy;
                clear_queues(m);
            }
            break;
        case 2:
            m.remaining = 16 + 16 * (value & 1);
            m.status |= kMdecBusy;
            break;
        case 3:
            m.remaining = 32;
            m.status |= kMdecBusy;
            break;
        default:
            m.remaining = 0;
            break;
    }
}

// Requires `remaining` to be non-zero, as the decrement below would otherwise wrap. The index
// checks keep table writes within their 32 words.
void write_parameter(Mdec& m, std::uint32_t value) {
    const std::uint32_t cmd = command_number(m.command);
    if (cmd == 3) {
        if (m.param_index < 32) {
            store_scale_word(m, m.param_index, value);
        }
    } else if (cmd == 2) {
        if (m.param_index < 32) {
            store_quant_word(m, m.param_index, value);
        }
    } else if (cmd == 1) {
        push_word(m, value);
    }
    --m.remaining;
    ++m.param_index;
    if (m.remaining != 0) {
        return;
    }
    // Busy may be cleared only when nothing was produced and nothing is left to decode, since
    // mdec_decode_pending refuses to work without it.
    if (cmd == 1) {
        mdec_decode_pending(m, 1);
        if (m.output.empty() && (!(m.status & kMdecBusy) || m.input.empty())) {
            m.status &= ~kMdecBusy;
        }
    } else if (cmd == 2 || cmd == 3) {
        m.status &= ~kMdecBusy;
    }
}

// Takes a complete transfer, with `word_at` hiding whether it comes from words or bytes. The
// current command decides its meaning, whatever the number of words still expected.
template <typename WordAt>
void dma_in(Mdec& m, std::size_t n, WordAt word_at) {
    m.status |= kMdecInputTaken;
    switch (command_number(m.command)) {
        case 1: {
            m.status |= kMdecBusy;
            // Stops at 0 when the transfer is longer than the command asked for, so the count
            // cannot wrap.
            m.remaining = n >= m.remaining ? 0 : m.remaining - static_cast<std::uint32_t>(n);
            clear_queues(m);
            const std::size_t kept = std::min(n, kMdecInputCapacity / 2);
            m.input.reserve_more(2 * kept);
            for (std::size_t i = 0; i < kept; ++i) {
                push_word(m, word_at(i));
            }
            mdec_decode_pending(m, 1);
            const bool keep_busy = command_number(m.command) == 1 && (m.status & kMdecBusy) && !m.input.empty();
            if (!keep_busy && m.output.empty()) {
                m.status &= ~kMdecBusy;
            }
            break;
        }
        case 2:
            // Table words are numbered from the start of the transfer, not from param_index. Up to
            // 32 are stored whatever bit 0 of the command says, and a shorter transfer leaves the
            // later entries unchanged.
            for (std::size_t i = 0; i < std::min<std::size_t>(n, 32); ++i) {
                store_quant_word(m, static_cast<std::uint32_t>(i), word_at(i));
            }
            // Ends the command even after a short transfer, so the next data register write is
            // taken as a new command.
            m.remaining = 0;
            m.status &= ~kMdecBusy;
            break;
        case 3:
            for (std::size_t i = 0; i < std::min<std::size_t>(n, 32); ++i) {
                store_scale_word(m, static_cast<std::uint32_t>(i), word_at(i));
            }
            m.matrix_ready = false;
            m.remaining = 0;
            m.status &= ~kMdecBusy;
            break;
        default:
            break;
    }
}

// Copies whole words in batches and decodes more when fewer than two halfwords wait. A 256-word
// request on 24-bit colour takes 192 words from the first macroblock and 64 from the second,
// leaving 256 halfwords queued.
template <typename Store>
void dma_out(Mdec& m, std::size_t count, Store store) {
    std::size_t i = 0;
    while (i < count) {
        if (m.output.size() <= 1) {
            mdec_decode_pending(m, 2);
        }
        const std::size_t whole = std::min(m.output.size() / 2, count - i);
        // No full word could be made, so a leftover halfword is zero-extended, or 0 is stored.
        // Each pass stores at least one word, so the loop ends even without input.
        if (whole == 0) {
            std::uint32_t v = 0;
            if (!m.output.empty()) {
                v = m.output.at(0);
                m.output.drop(1);
            }
            store(i++, v);
            continue;
        }
        for (std::size_t k = 0; k < whole; ++k) {
            store(i++, m.output.at(2 * k) | (static_cast<std::uint32_t>(m.output.at(2 * k + 1)) << 16));
        }
        m.output.drop(2 * whole);
    }
}

}  // namespace

void MdecQueue::drop(std::size_t n) noexcept {
    head_ += std::min(n, size());
    if (head_ == items_.size()) {
        clear();
    } else if (head_ >= 4096 && 2 * head_ >= items_.size()) {
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

// Other addresses read as 0. Reading the data register consumes output and may decode, so it is
// not a passive peek.
std::uint32_t mdec_read_register(Mdec& mdec, std::uint32_t addr, std::uint64_t cycle) {
    const std::uint32_t a = addr & kRegisterMask;
    std::uint32_t v = 0;
    if (a == kMdecControl) {
        v = read_status(mdec, cycle);
    } else if (a == kMdecData) {
        v = read_data(mdec);
    }
    if (trace_io()) {
        trace('r', cycle, addr, v);
    }
    return v;
}

void mdec_write_register(Mdec& mdec, std::uint32_t addr, std::uint32_t value, std::uint64_t cycle) {
    if (trace_io()) {
        trace('w', cycle, addr, value);
    }
    const std::uint32_t a = addr & kRegisterMask;
    if (a == kMdecControl) {
        write_control(mdec, value, cycle);
    } else if (a == kMdecData) {
        // The data register has no separate command port: the outstanding count alone tells a
        // command from a parameter.
        if (mdec.remaining == 0) {
            write_command(mdec, value);
        } else {
            write_parameter(mdec, value);
        }
    }
}

void mdec_dma_in(Mdec& mdec, std::span<const std::uint32_t> words) {
    dma_in(mdec, words.size(), [&](std::size_t i) { return words[i]; });
}

void mdec_dma_in_bytes(Mdec& mdec, std::span<const std::uint8_t> bytes) {
    dma_in(mdec, bytes.size() / 4, [&](std::size_t i) { return load_le32(&bytes[4 * i]); });
}

void mdec_dma_out(Mdec& mdec, std::span<std::uint32_t> dst) {
    dma_out(mdec, dst.size(), [&](std::size_t i, std::uint32_t v) { dst[i] = v; });
}

// Up to three trailing bytes of a destination that is not a multiple of four are left untouched.
void mdec_dma_out_bytes(Mdec& mdec, std::span<std::uint8_t> dst) {
    dma_out(mdec, dst.size() / 4, [&](std::size_t i, std::uint32_t v) { store_le32(&dst[4 * i], v); });
}

bool mdec_requests_input(const Mdec& mdec) noexcept {
    return mdec.dma_in_enabled && (mdec.status & kMdecBusy) && mdec.remaining != 0;
}

bool mdec_decoding(const Mdec& mdec) noexcept {
    return command_number(mdec.command) == 1 && (mdec.status & kMdecBusy);
}

// Does not try to decode, so it can be true for input holding only padding or a cut-off
// macroblock; a DMA-out transfer then gets zeros.
bool mdec_can_output(const Mdec& mdec) noexcept {
    return !mdec.output.empty() || (mdec_decoding(mdec) && !mdec.input.empty());
}

std::uint32_t mdec_last_command(const Mdec& mdec) noexcept {
    if (mdec.command_log_size == 0) {
        return 0;
    }
    // Adding the size before subtracting 1 avoids unsigned wrap: a head of 0 gives slot 63.
    return mdec.command_log[(mdec.command_log_head + kMdecCommandLogSize - 1) % kMdecCommandLogSize];
}

std::string_view mdec_input_state(const Mdec& mdec) noexcept {
    // Waiting output takes precedence over the busy bit.
    if (!mdec.output.empty()) {
        return "DecodeReady";
    }
    return (mdec.status & kMdecBusy) ? "AwaitingData" : "Idle";
}

}  // namespace corvane
