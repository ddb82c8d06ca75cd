/*
 * Builds a machine, puts a guest program into its RAM and runs it until it sends a done marker or
 * the budget is spent. A caller uses make_machine, then load_words or load_psx_exe, which set pc,
 * and then one of the two runners; cached_exe_machine joins the first two steps and turns the
 * instruction cache on. The markers on the bus's debug port link the parts: the runners watch them
 * for the end, and the query functions read values and text from the same port afterwards.
 */
#include "harness/guest_harness.hpp"

#include <fstream>
#include <iterator>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/step.hpp"

namespace corvane::testing {

namespace {

constexpr std::size_t kExeHeaderBytes = 0x800;
constexpr char kExeMagic[] = "PS-X EXE";

// Does not check the offset itself; load_psx_exe tests the image length before the first call.
std::uint32_t header_word(std::span<const std::uint8_t> image, std::size_t offset) {
    return load_le32(image.data() + offset);
}

bool done(const GuestMachine& m) {
    const DebugMarkerPort& port = *m.bus.debug_port;
    for (std::size_t i = 0; i < port.marker_count(); ++i) {
        if (port.marker(i).code == kMarkerDone) {
            return true;
        }
    }
    return false;
}

}  // namespace

GuestMachine make_machine() {
    GuestMachine m{new_bus(), new_cpu()};
    m.cpu.pc = kGuestLoadAddress;
    m.cpu.regs[29] = kGuestStackTop;
    // Bit 30 makes coprocessor 2, the GTE, usable; without it, its instructions raise an
    // exception. The plain assignment clears the other bits, so the program starts in kernel mode
    // with interrupts disabled.
    m.cpu.cop0[kCop0Sr] = 1u << 30;  // CU2
    return m;
}

void load_words(GuestMachine& m, std::span<const std::uint32_t> words, std::uint32_t address) {
    std::vector<std::uint8_t> bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        store_le32(&bytes[i * 4], words[i]);
    }
    ram_copy_in(m.bus, address, bytes);
    m.cpu.pc = address;
}

std::expected<void, std::string> load_psx_exe(GuestMachine& m, std::span<const std::uint8_t> image) {
    if (image.size() < kExeHeaderBytes) {
        return std::unexpected("executable shorter than its header");
    }
    // Compares eight characters only, since the array also holds a closing zero byte.
    if (!std::equal(kExeMagic, kExeMagic + 8, image.begin())) {
        return std::unexpected("not a PS-X EXE image");
    }
    const std::uint32_t pc = header_word(image, 0x10);
    const std::uint32_t gp = header_word(image, 0x14);
    const std::uint32_t dest = header_word(image, 0x18);
    const std::uint32_t size = header_word(image, 0x1C);
    const std::uint32_t sp_base = header_word(image, 0x30);
    const std::uint32_t sp_offset = header_word(image, 0x34);
    // The subtraction cannot wrap, because the image is known to hold at least the header. An
    // image of exactly 0x800 bytes therefore allows only a size of 0.
    if (size > kRamBytes || size > image.size() - kExeHeaderBytes) {
        return std::unexpected("payload size does not fit");
    }
    if ((dest & kPhysMask) >= kRamWindowEnd) {
        return std::unexpected("load address outside RAM");
    }
    // All checks lie before this point, so a refused image leaves the machine unchanged.
    ram_copy_in(m.bus, dest, image.subspan(kExeHeaderBytes, size));
    m.cpu.pc = pc;
    m.cpu.regs[28] = gp;
    // A stack base of 0 keeps the stack pointer from make_machine. Otherwise $sp (29) and $fp (30)
    // both start at base plus offset.
    if (sp_base != 0) {
        m.cpu.regs[29] = sp_base + sp_offset;
        m.cpu.regs[30] = m.cpu.regs[29];
    }
    return {};
}

std::expected<GuestMachine, std::string> cached_exe_machine(std::span<const std::uint8_t> image, bool blocks) {
    GuestMachine m = make_machine();
    if (auto loaded = load_psx_exe(m, image); !loaded) {
        return std::unexpected(loaded.error());
    }
    m.cpu.cache_control = kCacheEnable;
    m.cpu.block_cache_enabled = blocks;
    return m;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot open " + path.string());
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

RunResult run_to_done(GuestMachine& m, std::uint64_t max_steps) {
    RunResult r;
    // The count at the start spares the marker scan in done until the program sends something in
    // this run.
    const std::size_t before = m.bus.debug_port->marker_count();
    for (; r.instructions < max_steps; ++r.instructions) {
        auto step = cpu_step(m.cpu, m.bus);
        if (!step) {
            r.error = step_error_text(step.error());
            return r;
        }
        // The step itself succeeded here, but the bus asked for a stop; its text becomes the error
        // and finished stays false.
        if (m.bus.run_stop) {
            r.error = *m.bus.run_stop;
            return r;
        }
        if (m.bus.debug_port->marker_count() != before && done(m)) {
            r.finished = true;
            // The return skips the loop's own increment, so the last instruction is counted here.
            ++r.instructions;
            return r;
        }
    }
    // Out of steps: error is empty and finished is false, which is how callers tell this from a
    // failure.
    return r;
}

RunResult run_frames_to_done(GuestMachine& m, std::uint64_t max_frames) {
    RunResult r;
    for (std::uint64_t f = 0; f < max_frames; ++f) {
        auto n = cpu_run_frame(m.cpu, m.bus);
        if (!n) {
            r.error = n.error();
            return r;
        }
        r.instructions += *n;
        // Looked at only between frames, so the count includes instructions run after the marker,
        // up to the end of that frame.
        if (done(m)) {
            r.finished = true;
            return r;
        }
    }
    return r;
}

std::uint32_t result(const GuestMachine& m, std::uint16_t id) { return m.bus.debug_port->value_last(id); }

// result returns a bare number, so this is the way to tell a reported 0 from no report.
bool reported(const GuestMachine& m, std::uint16_t id) {
    const DebugMarkerPort& port = *m.bus.debug_port;
    for (std::size_t i = 0; i < port.marker_count(); ++i) {
        if (port.marker(i).code == kMarkerValue && port.marker(i).id == id) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> text_lines(const GuestMachine& m) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < m.bus.debug_port->line_count(); ++i) {
        lines.emplace_back(m.bus.debug_port->line(i).text());
    }
    return lines;
}

std::optional<std::filesystem::path> guest_program_dir() {
#ifdef EMU_GUEST_DIR
    return std::filesystem::path(EMU_GUEST_DIR);
#else
    // Without the macro there is no folder of built programs, and the tests that need one skip
    // themselves.
    return std::nullopt;
#endif
}

}  // namespace corvane::testing
