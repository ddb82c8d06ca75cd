/*
 * Answers a group of guest BIOS calls on the host: GPU command writes, RAM size, CD event setup
 * and removal, font lookups and the addresses of the kernel's call tables. hle_service_call picks
 * the handler by table and function number and returns nullopt for a number it doesn't handle. A
 * call that finds the GPU busy returns blocked before it has sent its data, so it can be repeated.
 * Asking for a table address also makes the code read the caller's next instructions, work out
 * which known kernel patches they apply, and record the names in the bus state.
 */
#include "emulator-core/hle/hle_services.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_events.hpp"
#include "emulator-core/hle/hle_font.hpp"
#include "emulator-core/hle/hle_guest.hpp"
#include "emulator-core/hle/hle_kernel.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

constexpr std::uint32_t kDma2Control = 0x1F8010A8;
constexpr std::uint32_t kRamSize = 0x1F801060;

// Whether the GPU takes a command word now; turns a pending DMA direction
// off once it does.
bool gpu_ready(Bus& bus) {
    const std::uint32_t status = read32(bus, kGp1);
    // Bits 29 and 30 hold the DMA direction. With the direction off, bit 28 alone decides. With
    // one set, the GPU must be ready and DMA channel 2 stopped (bit 24 clear) before GP1 command 4
    // with value 0 turns it off; doing that earlier could cut off a running transfer.
    if ((status & 0x60000000) == 0) {
        return (status & 0x10000000) != 0;
    }
    if ((status & 0x10000000) == 0 || (read32(bus, kDma2Control) & 0x01000000) != 0) {
        return false;
    }
    write32(bus, kGp1, 0x04000000);
    return true;
}

// Values other than 2 and 8 change nothing, and the result is 0 either way. Bits 8 and 9 are set
// for 8 and cleared for 2, and word 0x0060 is kept in step with the register.
HleCallResult set_mem(Bus& bus, std::uint32_t n) {
    if (n == 2 || n == 8) {
        std::uint32_t v = read32(bus, kRamSize);
        v = n == 8 ? (v | 0x300) : (v & ~0x300u);
        write32(bus, kRamSize, v);
        poke_word(bus, 0x0060, n);
    }
    return HleCallResult::ret(0);
}

// The position of `cell` among the present cells of a row, and the row's
// glyph count.
std::optional<std::uint32_t> cell_position(std::span<const FontCellRange> row, std::uint32_t cell) {
    std::uint32_t before = 0;
    for (const FontCellRange& r : row) {
        if (cell >= r.first && cell <= r.last) {
            // Ranges include both ends. With ranges 1-3 and 10-12, cell 11 gives 3 + 1 = 4, while
            // cell 5 falls in the gap and gives nullopt.
            return before + (cell - r.first);
        }
        before += r.last - r.first + 1u;
    }
    return std::nullopt;
}

std::uint32_t row_glyphs(std::span<const FontCellRange> row) {
    std::uint32_t n = 0;
    for (const FontCellRange& r : row) {
        n += r.last - r.first + 1u;
    }
    return n;
}

void note_requested_code(Bus& bus, std::uint16_t code) {
    std::vector<std::uint16_t>& codes = bus.hle.krom_requested;
    // The search relies on the codes being sorted; inserting at the place it finds keeps that
    // order, and a code already there is not added again.
    const auto at = std::lower_bound(codes.begin(), codes.end(), code);
    if (at == codes.end() || *at != code) {
        codes.insert(at, code);
    }
}

HleCallResult table_address(Bus& bus, const Regs& r, bool b_table) {
    // The return address is where the caller goes on, so the 64 words read from it are the code
    // about to use the table address. That address is returned whether or not a patch is
    // recognised.
    const std::uint32_t ra = r[31];
    std::array<std::uint32_t, 64> code{};
    for (std::uint32_t i = 0; i < code.size(); ++i) {
        code[i] = peek_word(bus, ra + 4 * i);
    }
    const std::vector<std::uint8_t> found = recognise_kernel_patches(code, b_table);
    record_kernel_patches(bus, found, ra);
    return HleCallResult::ret(b_table ? kTableB : kTableC);
}

// Unlinks `element` from chain 0 (the head pointer at [0x100]).
void unlink_from_chain0(Bus& bus, std::uint32_t element) {
    // `slot` is the address of a link word, first the head of chain 0 and then the first word of
    // an element, so a single store removes the element wherever it stands. If it isn't linked,
    // the chain stays as it was.
    std::uint32_t slot = peek_word(bus, 0x100);
    for (int step = 0; step < 256 && slot != 0; ++step) {
        const std::uint32_t next = peek_word(bus, slot);
        if (next == 0) {
            return;
        }
        if (next == element) {
            poke_word(bus, slot, peek_word(bus, element));
            return;
        }
        slot = next;
    }
}

// The symbolic values of the patch analysis.
struct Sym {
    // What is known of a register: a number, an address in the call table, or an address in the
    // routine that a table entry points to. Only the last two count as traced, since only they can
    // lead to an access worth recording.
    enum class Kind : std::uint8_t { Unknown, Constant, Table, Routine } kind = Kind::Unknown;
    std::uint32_t value = 0;  // constant, table offset, or routine offset
    std::int32_t entry = 0;   // routine's table entry

    static Sym constant(std::uint32_t v) { return {Kind::Constant, v, 0}; }
    bool traced() const { return kind == Kind::Table || kind == Kind::Routine; }
};

// Load and Store go through a routine's address, while Address means that the routine's address
// was itself stored somewhere. `offset` counts bytes from the routine's start and can be negative.
struct Access {
    enum class Kind : std::uint8_t { Load, Store, Address } kind;
    std::int32_t entry;
    std::int32_t offset;
};

// `s` with the constant c added to its value or offset.
Sym plus(Sym s, std::uint32_t c) {
    if (s.kind != Sym::Kind::Unknown) {
        s.value += c;
    }
    return s;
}

}  // namespace

// Turns a Shift-JIS code into a row and a cell, both counted from 1. One first byte covers two
// rows: second bytes up to 0x9E belong to the odd row and those from 0x9F to the even one. 0x7F is
// not used, which is why the two odd-row branches subtract different amounts. 0x889F gives row 16,
// cell 1, and so kanji glyph 0.
std::optional<FontGlyph> font_glyph_of(std::uint32_t c) {
    if (c > 0xFFFF) {
        return std::nullopt;
    }
    const std::uint32_t s1 = c >> 8;
    const std::uint32_t s2 = c & 0xFF;
    if (s1 < 0x81 || s1 > 0x9F) {
        return std::nullopt;
    }
    std::uint32_t row;
    std::uint32_t cell;
    if (s2 >= 0x40 && s2 <= 0x7E) {
        row = 2 * (s1 & 0x1F) - 1;
        cell = s2 - 0x3F;
    } else if (s2 >= 0x80 && s2 <= 0x9E) {
        row = 2 * (s1 & 0x1F) - 1;
        cell = s2 - 0x40;
    } else if (s2 >= 0x9F && s2 <= 0xFC) {
        row = 2 * (s1 & 0x1F);
        cell = s2 - 0x9E;
    } else {
        return std::nullopt;
    }
    if (row >= 1 && row <= 8) {
        // These rows can have gaps, so the index counts only the glyphs present: those of the
        // earlier rows plus the position in this one.
        std::uint32_t before = 0;
        for (std::uint32_t i = 0; i + 1 < row; ++i) {
            before += row_glyphs(kFontRows[i]);
        }
        const auto pos = cell_position(kFontRows[row - 1], cell);
        if (!pos) {
            return std::nullopt;
        }
        return FontGlyph{false, before + *pos};
    }
    // Rows 16 to 46 are taken as full and row 47 stops at cell 51, so the index is plain
    // arithmetic and ends at 31 * 94 + 50 = 2964.
    if ((row >= 16 && row <= 46 && cell >= 1 && cell <= 94) || (row == 47 && cell >= 1 && cell <= 51)) {
        return FontGlyph{true, (row - 16) * 94 + (cell - 1)};
    }
    return std::nullopt;
}

// A glyph takes 30 bytes. The two bases lie 0x3D68 = 15720 bytes apart, the space of 524 glyphs.
// 0x88A0 is kanji glyph 1 and gives 0xBFC69D86.
std::uint32_t krom2_raw_add(std::uint32_t code) {
    const auto g = font_glyph_of(code);
    if (!g) {
        return 0xFFFFFFFF;
    }
    // Kanji: 2820 bytes (94 glyphs) per row from the section's start.
    return (g->kanji ? 0xBFC69D68u : 0xBFC66000u) + 30 * g->index;
}

// Gives a glyph number, not a byte offset. Both sections count from 0, so the number alone doesn't
// tell which one it belongs to.
std::uint32_t krom2_offset(std::uint32_t code) {
    const auto g = font_glyph_of(code);
    return g ? (g->index & 0xFFFF) : 0xFFFF;
}

void cd_setup(Bus& bus) {
    for (const auto& [element, handler] : {std::pair{kCdIoElement, 0x15E0u}, std::pair{kCdDmaElement, 0x15E4u}}) {
        poke_word(bus, element + 0, 0);
        poke_word(bus, element + 4, 0);
        poke_word(bus, element + 8, handler);
        poke_word(bus, element + 12, 0);
        link_on_chain(bus, element, 0);
    }
    constexpr std::uint32_t kSpecs[] = {0x10, 0x20, 0x40, 0x80, 0x8000};
    for (std::uint32_t i = 0; i < 5; ++i) {
        Regs r{};
        r[kA0] = 0xF0000003;
        r[kA0 + 1] = kSpecs[i];
        r[kA0 + 2] = 0x2000;
        const std::uint32_t handle = hle_event_call_b(bus, 0x08, r)->value;
        // A failed open is not enabled, but its 0xFFFFFFFF is still stored. cd_remove then sees
        // index 0xFFFF and skips it as long as the event table is shorter than that.
        if (handle != 0xFFFFFFFF) {
            r[kA0] = handle;
            (void)hle_event_call_b(bus, 0x0C, r);
        }
        poke_word(bus, kCdEventWords + 4 * i, handle);
    }
    poke_word(bus, kCdReadyWord, 1);
}

void cd_remove(Bus& bus) {
    if (peek_word(bus, kCdReadyWord) == 0) {
        return;
    }
    const std::uint32_t events = peek_word(bus, 0x120);
    const std::uint32_t count = peek_word(bus, 0x124) / 28;
    for (std::uint32_t i = 0; i < 5; ++i) {
        // The low half of the handle is the event's index. Index 3 clears the word at events + 88
        // (28 * 3 + 4); an index past the end of the table is left alone.
        const std::uint32_t index = peek_word(bus, kCdEventWords + 4 * i) & 0xFFFF;
        if (index < count) {
            poke_word(bus, events + 28 * index + 4, 0);
        }
    }
    unlink_from_chain0(bus, kCdDmaElement);
    unlink_from_chain0(bus, kCdIoElement);
    poke_word(bus, kCdReadyWord, 0);
}

// Walks the code in a straight line, without following branches, and keeps one symbolic value per
// register. Register 2 starts as the table's address, since that is the call's result. Accesses
// made through routines loaded from the table are collected first and matched by offset
// afterwards. The result holds each patch number once, in the order found.
std::vector<std::uint8_t> recognise_kernel_patches(std::span<const std::uint32_t> code, bool b_table) {
    std::array<Sym, 32> reg{};
    reg[0] = Sym::constant(0);
    reg[2] = Sym{Sym::Kind::Table, 0, 0};
    std::vector<Access> accesses;
    bool ending = false;  // the next instruction is a jump's delay slot
    for (std::size_t i = 0; i < code.size() && i < 64; ++i) {
        const std::uint32_t w = code[i];
        const std::uint32_t op = w >> 26;
        const std::uint32_t rs = (w >> 21) & 31;
        const std::uint32_t rt = (w >> 16) & 31;
        const std::uint32_t rd = (w >> 11) & 31;
        const auto imm = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(w & 0xFFFF)));
        bool jump = false;
        if (op == 0x00) {
            const std::uint32_t fn = w & 0x3F;
            if (fn == 0x20 || fn == 0x21) {
                const Sym a = reg[rs];
                const Sym b = reg[rt];
                if (a.kind == Sym::Kind::Constant) {
                    reg[rd] = plus(b, a.value);
                } else if (b.kind == Sym::Kind::Constant) {
                    reg[rd] = plus(a, b.value);
                } else {
                    reg[rd] = Sym{};
                }
            } else if (fn == 0x25) {
                const Sym a = reg[rs];
                const Sym b = reg[rt];
                // An OR with a known zero is a register move, so the other operand's symbol
                // survives it.
                if (a.kind == Sym::Kind::Constant && a.value == 0) {
                    reg[rd] = b;
                } else if (b.kind == Sym::Kind::Constant && b.value == 0) {
                    reg[rd] = a;
                } else {
                    reg[rd] = Sym{};
                }
            } else if (fn <= 0x07 || fn == 0x10 || fn == 0x12 || (fn >= 0x22 && fn <= 0x2B)) {
                reg[rd] = Sym{};
            } else if (fn == 0x08) {
                jump = true;
            } else if (fn == 0x09) {
                reg[rd] = Sym{};
                jump = true;
            }
        } else if (op == 0x02) {
            jump = true;
        } else if (op == 0x03) {
            reg[31] = Sym{};
            jump = true;
        } else if (op == 0x0F) {
            reg[rt] = Sym::constant(imm << 16);
        } else if (op == 0x0D) {
            // This instruction zero-extends, so the raw 16 bits are used instead of `imm`:
            // 0x1F800000 with 0x8010 gives 0x1F808010, where the sign-extended value would give
            // 0xFFFF8010.
            reg[rt] = reg[rs].kind == Sym::Kind::Constant ? Sym::constant(reg[rs].value | (w & 0xFFFF)) : Sym{};
        } else if (op == 0x08 || op == 0x09) {
            reg[rt] = plus(reg[rs], imm);
        } else if (op >= 0x20 && op <= 0x26) {  // loads
            const Sym base = reg[rs];
            const std::uint32_t at = base.value + imm;
            // An aligned word read from the table is a routine's address, and the offset gives its
            // entry: 0x16C is entry 0x5B and 0x18 is entry 6, the two that the matching below
            // looks at.
            if (op == 0x23 && base.kind == Sym::Kind::Table && at % 4 == 0) {
                reg[rt] = Sym{Sym::Kind::Routine, 0, static_cast<std::int32_t>(at) / 4};
            } else {
                if (base.kind == Sym::Kind::Routine) {
                    accesses.push_back({Access::Kind::Load, base.entry, static_cast<std::int32_t>(at)});
                }
                reg[rt] = Sym{};
            }
        } else if (op == 0x28 || op == 0x29 || op == 0x2B) {  // sb, sh, sw
            const Sym base = reg[rs];
            const Sym value = reg[rt];
            if (base.kind == Sym::Kind::Routine) {
                accesses.push_back({Access::Kind::Store, base.entry, static_cast<std::int32_t>(base.value + imm)});
            } else if (value.kind == Sym::Kind::Routine) {
                accesses.push_back({Access::Kind::Address, value.entry, static_cast<std::int32_t>(value.value)});
            }
        } else if ((op == 0x10 || op == 0x12) && rs == 0) {  // mfc0, mfc2
            reg[rt] = Sym{};
        } else if (op >= 0x0A && op <= 0x39) {
            reg[rt] = Sym{};
        }
        // Register 0 reads as zero whatever an instruction wrote to it, so its symbol is restored
        // after each one.
        reg[0] = Sym::constant(0);
        // The instruction after a jump still runs, so the walk ends one pass later than the jump;
        // stopping at once would miss a store placed there.
        if (ending) {
            break;
        }
        ending = jump;
        // An access is recorded only through a traced register, so once none is left the remaining
        // code can't add one.
        if (std::none_of(reg.begin(), reg.end(), [](const Sym& s) { return s.traced(); })) {
            break;
        }
    }

    std::vector<std::uint8_t> found;
    const auto add = [&](std::uint8_t n) {
        if (std::find(found.begin(), found.end(), n) == found.end()) {
            found.push_back(n);
        }
    };
    const auto in = [](std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; };
    for (const Access& a : accesses) {
        const std::int32_t o = a.offset;
        if (b_table) {
            if (a.entry != 0x5B) {
                continue;
            }
            if (a.kind == Access::Kind::Address) {
                if (o == 0x7A0) {
                    add(7);
                } else if (o == 0x884 || o == 0x894) {
                    add(6);
                }
            } else if (a.kind == Access::Kind::Store) {
                if (in(o, 0x9C0, 0x9DF)) {
                    add(4);
                } else if (o == 0x1988) {
                    add(5);
                } else if (in(o, 0x594, 0x5BF)) {
                    add(6);
                } else if (in(o, 0x3D8, 0x3E7) || in(o, 0x4DC, 0x4EF)) {
                    add(7);
                } else if (in(o, 0x62C, 0x64F)) {
                    add(8);
                }
            }
        } else {
            if (a.entry != 6) {
                continue;
            }
            // The kind matters as much as the offset: at 0x70 to 0x77 a load means 1 and a store
            // means 2, so code that does both yields both numbers.
            if (a.kind == Access::Kind::Load) {
                if (in(o, 0x70, 0x77)) {
                    add(1);
                }
            } else if (a.kind == Access::Kind::Store) {
                if (o < 0x70) {
                    add(0);
                } else if (o <= 0x7F) {
                    add(2);
                } else if (o <= 0x8F) {
                    add(3);
                }
            }
        }
    }
    return found;
}

std::string_view kernel_patch_name(std::uint8_t number) {
    // The position in this list is the number that recognise_kernel_patches returns, so the order
    // must not change without changing the numbers there.
    static constexpr std::string_view kNames[] = {
        "patch_missing_cop0r13_in_exception_handler",
        "early_card_irq_patch",
        "patch_uninstall_early_card_irq_handler",
        "patch_install_lightgun_irq_handler",
        "patch_card_specific_delay",
        "patch_card_info_step4",
        "patch_pad_error_handling_and_get_pad_enable_functions",
        "patch_optional_pad_output",
        "patch_no_pad_card_auto_ack",
    };
    return number < std::size(kNames) ? kNames[number] : "?";
}

void record_kernel_patches(Bus& bus, std::span<const std::uint8_t> numbers, std::uint32_t ra) {
    // A name is kept once, with the return address of its first appearance.
    const auto record = [&](std::string name) {
        for (const KernelPatch& p : bus.hle.kernel_patches) {
            if (p.name == name) {
                return;
            }
        }
        bus.hle.kernel_patches.push_back({std::move(name), ra});
    };
    if (numbers.empty()) {
        std::fprintf(stderr, "[hle-bios] unrecognised kernel patch routine at ra=0x%08x\n", ra);
        char name[32];
        // With the address in the name, each unrecognised caller gets an entry of its own. The
        // text takes 21 characters, so it fits the buffer.
        std::snprintf(name, sizeof name, "unrecognised:%08x", ra);
        record(name);
        return;
    }
    for (const std::uint8_t n : numbers) {
        record(std::string(kernel_patch_name(n)));
    }
}

std::optional<HleCallResult> hle_service_call(Bus& bus, std::uint8_t table, std::uint8_t function, Regs& r) {
    const std::uint32_t a0 = r[kA0];
    if (table == 0) {
        switch (function) {
            case 0x48:  // SendGP1Command
                write32(bus, kGp1, a0);
                return HleCallResult::ret(r[2]);
            case 0x49:  // GPU_cw
                if (!gpu_ready(bus)) {
                    return HleCallResult::blocked();
                }
                write32(bus, kGp0, a0);
                return HleCallResult::ret(0);
            case 0x4A: {  // GPU_cwp
                if (!gpu_ready(bus)) {
                    return HleCallResult::blocked();
                }
                // Readiness is tested once for the whole list, and the words then go out in one
                // run. The cap of 0x100000 words bounds that run whatever count the guest passes.
                const std::uint32_t n = std::min<std::uint32_t>(r[kA0 + 1], 0x100000);
                for (std::uint32_t i = 0; i < n; ++i) {
                    write32(bus, kGp0, peek_word(bus, a0 + 4 * i));
                }
                return HleCallResult::ret(0);
            }
            case 0x4D:  // GetGPUStatus
                return HleCallResult::ret(read32(bus, kGp1));
            case 0x4E:  // gpu_sync
                return gpu_ready(bus) ? HleCallResult::ret(0) : HleCallResult::blocked();
            case 0x54:
            case 0x71:  // _96_init
                // Removing first keeps a repeated init from linking the two elements again while
                // the old events stay open; with no setup in place cd_remove returns at once.
                cd_remove(bus);
                cd_setup(bus);
                return HleCallResult::ret(0);
            case 0x56:
            case 0x72:  // _96_remove
                cd_remove(bus);
                return HleCallResult::ret(0);
            case 0x9F:
                return set_mem(bus, a0);
            default:
                return std::nullopt;
        }
    }
    if (table == 1) {
        switch (function) {
            case 0x51:  // Krom2RawAdd
                // The low half of the code is noted even when no glyph exists for it, while the
                // lookup sees the full value and fails above 0xFFFF.
                note_requested_code(bus, static_cast<std::uint16_t>(a0 & 0xFFFF));
                return HleCallResult::ret(krom2_raw_add(a0));
            case 0x53:  // Krom2Offset
                return HleCallResult::ret(krom2_offset(a0));
            case 0x56:
                return table_address(bus, r, false);
            case 0x57:
                return table_address(bus, r, true);
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace corvane
