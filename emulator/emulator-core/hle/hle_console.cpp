/*
 * Turns guest text into console bytes: characters and strings are read from guest memory, printf
 * formats are rendered into a host string first, and the result goes through console_write to the
 * machine's sink or, without one, to standard output. Formatting takes its arguments from the
 * guest register file and stack and sends nothing itself. Text reads are capped, because guest
 * memory need not hold a terminator.
 */
#include "emulator-core/hle/hle_console.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_guest.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

// Bounds a string read and, separately, the format bytes read outside specifications (%5d counts
// as 1), so the rendered text can still come out longer.
constexpr std::size_t kTextCap = 4096;

// Digits come out lowest first and go in at the front. The loop body runs once even for 0, which
// gives "0" and not an empty text. The base may be at most 16, the length of the digit table.
std::string to_base(std::uint32_t v, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % base]);
        v /= base;
    } while (v != 0);
    return s;
}

}  // namespace

void console_write(Bus& bus, std::string_view bytes) {
    if (bus.hle.console) {
        bus.hle.console(bytes);
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void hle_putchar(Bus& bus, std::uint32_t a0) {
    const char c = static_cast<char>(a0 & 0xFF);
    console_write(bus, std::string_view(&c, 1));
}

void hle_puts(Bus& bus, std::uint32_t address) {
    // Address 0 is readable RAM, so null has to be caught here; %s in hle_format has no such case
    // and reads from there.
    if (address == 0) {
        console_write(bus, "<NULL>");
        return;
    }
    const std::string s = guest_string(bus, address, kTextCap);
    for (const char c : s) {  // one putchar each
        console_write(bus, std::string_view(&c, 1));
    }
}

std::string hle_format(const Bus& bus, const std::array<std::uint32_t, 32>& regs) {
    std::string out;
    out.reserve(128);
    const std::uint32_t fmt = regs[4];
    std::uint32_t pos = fmt;
    std::size_t top_level = 0;
    unsigned consumed = 0;
    // The next argument; nullopt when a stack argument is unreadable (it
    // still counts as consumed).
    const auto next_arg = [&]() -> std::optional<std::uint32_t> {
        const unsigned k = consumed++;
        if (k < 3) {
            return regs[5 + k];
        }
        // The first three arguments sit in registers 5 to 7; the fourth, k = 3, is at sp + 16,
        // past the four words the calling convention reserves for register arguments.
        const std::uint32_t at = regs[29] + 4 + 4 * k;
        std::uint32_t v = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::optional<std::uint8_t> b = peek_byte(bus, at + i);
            if (!b) {
                return std::nullopt;
            }
            v |= std::uint32_t{*b} << (8 * i);
        }
        return v;
    };
    while (top_level < kTextCap) {
        const std::optional<std::uint8_t> byte = peek_byte(bus, pos);
        if (!byte || *byte == 0) {
            break;
        }
        ++pos;
        ++top_level;
        if (*byte != '%') {
            out.push_back(static_cast<char>(*byte));
            continue;
        }
        bool alt = false;
        bool left = false;
        bool zero = false;
        bool width_digit = false;
        std::uint32_t width = 0;
        std::optional<std::uint8_t> conv;
        // Flags and width may come in any order. A 0 is the flag only once and only before a width
        // digit, so %05d sets zero and width 5, while the 0 in %10d makes the width 10. An l is
        // skipped, as int and long are both 32 bits on the guest.
        for (;;) {
            conv = peek_byte(bus, pos);
            if (!conv || *conv == 0) {
                break;
            }
            ++pos;
            const std::uint8_t c = *conv;
            if (c == '#') {
                alt = true;
            } else if (c == '-') {
                left = true;
            } else if (c == '0' && !width_digit && !zero) {
                zero = true;
            } else if (c >= '0' && c <= '9') {
                width = width * 10 + (c - '0');
                width_digit = true;
            } else if (c == 'l') {
            } else {
                break;
            }
        }
        // A format cut short inside a specification ends there: the
        // terminator is not copied into the output.
        if (!conv || *conv == 0) {
            break;
        }
        const std::uint8_t c = *conv;
        std::string text;
        bool numeric = false;
        switch (c) {
            case 'd':
            case 'i': {
                numeric = true;
                const auto v = next_arg();
                if (!v) {
                    // This continues the outer loop: the conversion yields no text and no padding,
                    // but its argument stays consumed, so the ones after it keep their places.
                    continue;
                }
                const auto sv = static_cast<std::int32_t>(*v);
                // Negating as unsigned keeps 0x80000000 right: the digits are those of 2147483648,
                // where negating the signed value would overflow.
                text = sv < 0 ? "-" + to_base(0u - *v, 10, false) : to_base(*v, 10, false);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                numeric = true;
                const auto v = next_arg();
                if (!v) {
                    continue;
                }
                if (c == 'u') {
                    text = to_base(*v, 10, false);
                } else {
                    text = to_base(*v, 16, c == 'X');
                    if (alt && *v != 0) {
                        text.insert(0, c == 'X' ? "0X" : "0x");
                    }
                }
                break;
            }
            case 'c': {
                const auto v = next_arg();
                if (!v) {
                    continue;
                }
                text.push_back(static_cast<char>(*v & 0xFF));
                break;
            }
            case 's': {
                const auto v = next_arg();
                if (!v) {
                    continue;
                }
                text = guest_string(bus, *v, kTextCap);
                break;
            }
            case '%':
                out.push_back('%');
                continue;
            default:
                // No argument is consumed, and the flags are written back in the fixed order 0, -,
                // #, width. In %.2f the dot counts as the conversion: %. is written here and 2f
                // follows as plain text.
                out.push_back('%');
                if (zero) {
                    out.push_back('0');
                }
                if (left) {
                    out.push_back('-');
                }
                if (alt) {
                    out.push_back('#');
                }
                if (width != 0) {
                    out += std::to_string(width);
                }
                out.push_back(static_cast<char>(c));
                continue;
        }
        std::size_t pad = 0;
        if (c == 'c') {
            pad = width >= 2 ? width - 1 : 0;
        } else if (width > text.size()) {
            pad = width - text.size();
        }
        // Padding goes before a sign or 0x prefix, as both are already in the text: -42 under %05d
        // gives 00-42. Left-justified numbers get their zeros behind them, so 42 under %-05d gives
        // 42000.
        const char pad_char = (numeric && zero) ? '0' : ' ';
        if (left) {
            out += text;
            out.append(pad, pad_char);
        } else {
            out.append(pad, pad_char);
            out += text;
        }
    }
    return out;
}

void hle_printf(Bus& bus, const std::array<std::uint32_t, 32>& regs) {
    const std::string text = hle_format(bus, regs);
    console_write(bus, text);
}

std::uint32_t kernel_tty_io(Bus& bus, std::uint32_t fcb, std::uint32_t direction) {
    if (direction != 2) {
        return 0;
    }
    const std::uint32_t buffer = peek_word(bus, fcb + 8);
    const std::uint32_t length = peek_word(bus, fcb + 12);
    // The cap bounds what is sent, not what is reported: a length of 0x200000 sends 0x100000 bytes
    // and still returns 0x200000, so the guest sees the whole transfer as done.
    const std::uint32_t n = std::min<std::uint32_t>(length, 0x100000);
    for (std::uint32_t i = 0; i < n; ++i) {
        const char c = static_cast<char>(peek_byte(bus, buffer + i).value_or(0));
        console_write(bus, std::string_view(&c, 1));
    }
    return length;
}

}  // namespace corvane

