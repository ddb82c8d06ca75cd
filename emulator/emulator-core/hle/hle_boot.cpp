/*
 * Brings a power-on machine to the point where a disc's executable starts. load_boot_files reads
 * the configuration and the executable without touching the machine. boot_from_disc then places
 * the drive, clears and fills RAM, sets the device registers and the processor, and lays out the
 * kernel last. The disc lookups that can fail all come before the first write to the machine.
 */
#include "emulator-core/hle/hle_boot.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/fetch.hpp"
#include "emulator-core/hle/hle_guest.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/spu/spu.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

constexpr std::uint32_t kBootArgs = 0x180;
// With the terminating zero, 127 bytes fill 0x180 to 0x1FF exactly.
constexpr std::size_t kBootArgsMax = 127;
constexpr std::uint32_t kKernelRamEnd = 0x10000;
// Drops the segment bits and keeps the offset in 2 MiB of RAM: 0x801FFDD8 becomes 0x1FFDD8.
constexpr std::uint32_t kRamMaskBoot = 0x1FFFFF;

// The two memory-control registers the console's BIOS changes from their
// reset values before it starts a program: the common delay and the CD-ROM
// delay (no longer using COM0). Written through the bus so the access-time
// table is rebuilt from them.
constexpr std::uint32_t kCommonDelay = 0x1F801020;
constexpr std::uint32_t kCommonDelayAfterBios = 0x00031125;
constexpr std::uint32_t kCdromDelay = 0x1F801018;
constexpr std::uint32_t kCdromDelayAfterBios = 0x00020843;

// Rounds up to whole 2048-byte sectors: 6144 gives 3, 6145 gives 4, 0 gives 0. Adding 2047 before
// dividing could wrap for sizes near the 32-bit limit.
std::uint32_t sectors_for(std::uint32_t size) { return size / 2048 + (size % 2048 != 0 ? 1 : 0); }

BootError exe_error(const ExeError& e) {
    BootError b;
    b.kind = BootError::Kind::Exe;
    b.exe = e;
    return b;
}

// The processor as the BIOS shell leaves it for the executable.
void set_start_state(Cpu& cpu, const PsxExe& exe, std::uint32_t sp, std::uint32_t fp) {
    // A default Cpu supplies the reset values below, so no branch, load or coprocessor delay from
    // before the boot reaches the first instruction.
    const Cpu power_on;
    cpu.pc = exe.pc;
    cpu.regs[28] = exe.gp;
    cpu.regs[29] = sp;
    cpu.regs[30] = fp;
    cpu.regs[4] = 1;
    cpu.regs[5] = 0;
    // Bit 30 makes coprocessor 2, the GTE, usable; without it the program's first GTE instruction
    // would raise an exception. The other status bits are kept.
    cpu.cop0[kCop0Sr] |= 1u << 30;
    cpu.cache_control = 0x0001E988;
    cpu.branch_target = power_on.branch_target;
    cpu.pending_load = power_on.pending_load;
    cpu.delayed_load = power_on.delayed_load;
    cpu.staged_vector = power_on.staged_vector;
    cpu.load_window = power_on.load_window;
    cpu.next_in_delay_slot = power_on.next_in_delay_slot;
    cpu.in_delay_slot = power_on.in_delay_slot;
    cpu.gte_busy_until = power_on.gte_busy_until;
    cpu.mac0_latch_until = power_on.mac0_latch_until;
    cpu.lzcr_latch_until = power_on.lzcr_latch_until;
    cpu.gte_irq_memo = power_on.gte_irq_memo;
    cpu.fetch_override = power_on.fetch_override;
    cpu.replay_cursor = power_on.replay_cursor;
    icache_flush(cpu);
}

}  // namespace

// A missing SYSTEM.CNF is the one failure that is tolerated: the default configuration then names
// the executable. Every other error goes back to the caller.
std::expected<BootFiles, BootError> load_boot_files(const Disc& disc) {
    BootFiles files;
    const auto cnf = find_disc_file(disc, "SYSTEM.CNF;1");
    if (cnf) {
        const auto bytes = read_extent(disc, cnf->lba, cnf->size);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        auto parsed = parse_system_cnf(*bytes);
        if (!parsed) {
            return std::unexpected(BootError{BootError::Kind::MissingBootPath, {}, 0, 0, {}});
        }
        files.config = std::move(*parsed);
    } else if (cnf.error().kind != BootError::Kind::FileNotFound) {
        return std::unexpected(cnf.error());
    }
    const auto exe_file = find_disc_file(disc, files.config.boot_path);
    if (!exe_file) {
        return std::unexpected(exe_file.error());
    }
    const auto image = read_extent(disc, exe_file->lba, exe_file->size);
    if (!image) {
        return std::unexpected(image.error());
    }
    auto exe = parse_psx_exe(*image);
    if (!exe) {
        return std::unexpected(exe_error(exe.error()));
    }
    files.exe = std::move(*exe);
    return files;
}

std::expected<void, BootError> boot_from_disc(Bus& bus, Cpu& cpu, const Disc& disc) {
    auto files = load_boot_files(disc);
    if (!files) {
        return std::unexpected(files.error());
    }
    const BootConfig& cfg = files->config;
    const PsxExe& exe = files->exe;
    // BootFiles doesn't keep the file's place on the disc, so it is looked up again for the drive
    // position.
    const auto where = find_disc_file(disc, cfg.boot_path);
    if (!where) {
        return std::unexpected(where.error());
    }
    // The drive stands after the executable, as the BIOS's read left it.
    const std::uint64_t after = std::uint64_t{where->lba} + sectors_for(where->size);
    bus.cdrom.position = static_cast<std::uint32_t>(std::min<std::uint64_t>(after, 0xFFFFFFFF));

    // Without a configured stack the two registers get different fallbacks; a configured value
    // goes into both.
    const std::uint32_t sp = cfg.stack != 0 ? cfg.stack : 0x801FFDD8;
    const std::uint32_t fp = cfg.stack != 0 ? cfg.stack : 0x801FFF00;
    const std::uint32_t sp_offset = sp & kRamMaskBoot;
    if (sp_offset > kKernelRamEnd) {
        // This must come before the executable is copied in, because its text normally lies inside
        // the cleared range. The check above also keeps the subtraction from wrapping for a stack
        // at or below 0x10000.
        ram_fill_zero(bus, kKernelRamEnd, sp_offset - kKernelRamEnd);
    }
    ram_copy_in(bus, exe.t_addr, exe.text);
    if (exe.b_size != 0) {
        // Cleared after the text is copied, so zeros win where the two overlap.
        ram_fill_zero(bus, exe.b_addr, exe.b_size);
    }
    if (cfg.boot_args) {
        const std::size_t n = std::min(cfg.boot_args->size(), kBootArgsMax);
        for (std::size_t i = 0; i < n; ++i) {
            poke_byte(bus, kBootArgs + static_cast<std::uint32_t>(i), (*cfg.boot_args)[i]);
        }
        poke_byte(bus, kBootArgs + static_cast<std::uint32_t>(n), 0);
    }

    bus_write32(bus, kCommonDelay, kCommonDelay, kCommonDelayAfterBios);
    bus_write32(bus, kCdromDelay, kCdromDelay, kCdromDelayAfterBios);
    bus_write32(bus, kDmaControl, kDmaControl, 0x00009099);
    // Stored directly: a register write would acknowledge the flags.
    bus.dma.dicr = 0x8C8C0000;
    bus_write32(bus, kIMask, kIMask, 0x0000000C);

    spu_set_after_bios_state(bus.spu);

    // The top byte is the command: GP1(08h) sets the display mode, GP0(E1h) the drawing mode, and
    // GP1(03h) with parameter 0 turns the display on.
    bus_write32(bus, kGp1, kGp1, 0x08000027);
    bus_write32(bus, kGp0, kGp0, 0xE1000600);
    bus_write32(bus, kGp1, kGp1, 0x03000000);

    set_start_state(cpu, exe, sp, fp);
    // Compiled code from before the boot is stale.
    for (std::uint32_t& g : bus.page_generations) {
        ++g;
    }

    bus.hle_booted = true;
    // The configured stack is passed as it is, so an empty STACK stays 0 in the kernel's word
    // although the registers received the fallbacks.
    prepare_kernel_memory(bus, cfg.tcb_count, cfg.event_count, cfg.stack);
    return {};
}

}  // namespace corvane
