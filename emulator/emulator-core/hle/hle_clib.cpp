/*
 * Carries out the kernel's C library functions directly on guest memory and registers, chosen by
 * function number. Arguments come from a0 to a2, and the returned value is the function's result;
 * an empty one means that the number is not handled here. Strings and blocks are walked a byte at
 * a time through small access helpers, where an unreadable byte counts as zero and so ends a
 * string. No state is kept on the host: the random seed and the jump buffers live in guest memory.
 */
#include "emulator-core/hle/hle_clib.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"

namespace corvane {

namespace {

// 2 MiB: an upper bound for string and block loops, so that a missing terminator or a huge guest
// length cannot keep the host walking the whole address space.
constexpr std::uint32_t kCap = 0x200000;

std::uint8_t rd(const Bus& bus, std::uint32_t a) { return peek_byte(bus, a).value_or(0); }
void wr(Bus& bus, std::uint32_t a, std::uint8_t v) { (void)poke_byte(bus, a, v); }
bool negative(std::uint32_t v) { return static_cast<std::int32_t>(v) < 0; }
// Takes the length as unsigned, so a negative one becomes the full cap unless the caller has
// refused it first.
std::uint32_t capped(std::uint32_t n) { return std::min(n, kCap); }

struct Parsed {
    std::uint32_t value;
    std::uint32_t end;
};

// Reads blanks, an optional minus sign, a prefix and digits. `end` is the address of the first
// byte not used. Overflow wraps to 32 bits, and the minus is applied afterwards, so -5 gives
// 0xFFFFFFFB.
Parsed scan_number(const Bus& bus, std::uint32_t s, std::uint32_t base, bool is_signed, bool zero_octal) {
    std::uint32_t p = s;
    for (;;) {
        const std::uint8_t c = rd(bus, p);
        if ((c >= 0x09 && c <= 0x0D) || c == 0x20) {
            ++p;
            continue;
        }
        break;
    }
    bool minus = false;
    if (is_signed && rd(bus, p) == '-') {
        minus = true;
        ++p;
    }
    // A base outside 2 to 36 becomes 10, and a prefix then overrides either: "0x1F" gives 31 even
    // when base 10 was asked for. With `zero_octal`, "017" is 15; without it that is 17 in base
    // 10, and "o17" is 15.
    std::uint32_t b = (base >= 2 && base <= 36) ? base : 10;
    const auto lower = [](std::uint8_t c) -> std::uint8_t { return (c >= 'A' && c <= 'Z') ? c | 0x20 : c; };
    const std::uint8_t c0 = lower(rd(bus, p));
    const std::uint8_t c1 = lower(rd(bus, p + 1));
    if (c0 == '0' && c1 == 'b') {
        b = 2;
        p += 2;
    } else if (c0 == '0' && c1 == 'x') {
        b = 16;
        p += 2;
    } else if (c0 == '0' && zero_octal) {
        b = 8;
        p += 1;
    } else if (c0 == 'o' && !zero_octal) {
        b = 8;
        p += 1;
    }
    std::uint32_t value = 0;
    std::uint32_t i = 0;
    for (; i < kCap; ++i) {
        const std::uint8_t c = lower(rd(bus, p + i));
        // Bytes that are no digit come out as 36 or more, so one comparison stops at them for any
        // base: a space is 0x20 - 0x30, which wraps to 240, and '[' gives 36. For 'f', (0x66 -
        // 0x41) & ~0x20 is 5, plus 10 makes 15.
        const std::uint8_t digit =
            c <= '9' ? static_cast<std::uint8_t>(c - '0') : static_cast<std::uint8_t>(((c - 'A') & ~0x20) + 10);
        if (digit >= b) {
            break;
        }
        value = value * b + digit;
    }
    return {minus ? 0u - value : value, p + i};
}

int signed_byte(std::uint8_t b) { return static_cast<std::int8_t>(b); }

// A null string sorts before a non-null one. Bytes are compared as signed, so 0x80 against 0x01
// gives -129, not a positive difference.
std::uint32_t compare_strings(const Bus& bus, std::uint32_t a, std::uint32_t b, std::uint32_t n) {
    if (a == 0) {
        return b != 0 ? 0xFFFFFFFFu : 0;
    }
    if (b == 0) {
        return 1;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t x = rd(bus, a + i);
        const std::uint8_t y = rd(bus, b + i);
        if (x != y) {
            return static_cast<std::uint32_t>(signed_byte(x) - signed_byte(y));
        }
        if (x == 0) {
            return 0;
        }
    }
    return 0;
}

// Ascending order: if the destination overlaps the source from above, bytes already written are
// read again. Moving 3 bytes from 0x100 to 0x101 fills the target with the first byte.
void copy_up(Bus& bus, std::uint32_t dst, std::uint32_t src, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        wr(bus, dst + i, rd(bus, src + i));
    }
}

}  // namespace

std::optional<std::uint32_t> hle_clib_call(Bus& bus, std::uint8_t function, std::array<std::uint32_t, 32>& r) {
    const std::uint32_t a0 = r[4];
    const std::uint32_t a1 = r[5];
    const std::uint32_t a2 = r[6];
    switch (function) {
        case 0x0C:  // strtoul
        case 0x0D: {  // strtol
            if (a0 == 0) {
                return 0;
            }
            // Only strtol accepts a minus sign; for strtoul it ends the number at once, with 0.
            const Parsed p = scan_number(bus, a0, a2, function == 0x0D, false);
            if (a1 != 0) {
                poke_word(bus, a1, p.end);
            }
            return p.value;
        }
        case 0x10:  // atoi
        case 0x11:  // atol
            // Here a leading 0 means octal, so "010" gives 8, unlike in strtol and atob.
            return a0 == 0 ? 0 : scan_number(bus, a0, 10, true, true).value;
        case 0x12: {  // atob: stores through a1 even when it is 0
            if (a0 == 0) {
                return 0;
            }
            const Parsed p = scan_number(bus, a0, 10, true, false);
            poke_word(bus, a1, p.value);
            return p.end;
        }
        case 0x13: {  // setjmp
            // Twelve words: ra, sp, fp, s0 to s7 and gp, at offsets 0 to 44. longjmp reads the
            // same layout, so the two must change together.
            poke_word(bus, a0, r[31]);
            poke_word(bus, a0 + 4, r[29]);
            poke_word(bus, a0 + 8, r[30]);
            for (std::uint32_t i = 0; i < 8; ++i) {
                poke_word(bus, a0 + 12 + 4 * i, r[16 + i]);
            }
            poke_word(bus, a0 + 44, r[28]);
            return 0;
        }
        case 0x14: {  // longjmp: returns a1 to the restored ra
            r[31] = peek_word(bus, a0);
            r[29] = peek_word(bus, a0 + 4);
            r[30] = peek_word(bus, a0 + 8);
            for (std::uint32_t i = 0; i < 8; ++i) {
                r[16 + i] = peek_word(bus, a0 + 12 + 4 * i);
            }
            r[28] = peek_word(bus, a0 + 44);
            return a1;
        }
        case 0x15: {  // strcat
            if (a0 == 0 || a1 == 0) {
                return 0;
            }
            std::uint32_t end = 0;
            while (end < kCap && peek_byte(bus, a0 + end).value_or(0) != 0) {
                ++end;
            }
            for (std::uint32_t i = 0; i < kCap; ++i) {
                const std::uint8_t c = rd(bus, a1 + i);
                wr(bus, a0 + end + i, c);
                if (c == 0) {
                    break;
                }
            }
            return a0;
        }
        case 0x17:
            return compare_strings(bus, a0, a1, kCap);
        case 0x18:
            return compare_strings(bus, a0, a1, capped(a2));
        case 0x19: {  // strcpy
            if (a0 == 0 || a1 == 0) {
                return 0;
            }
            for (std::uint32_t i = 0; i < kCap; ++i) {
                const std::uint8_t c = rd(bus, a1 + i);
                wr(bus, a0 + i, c);
                if (c == 0) {
                    break;
                }
            }
            return a0;
        }
        case 0x1A: {  // strncpy
            if (a0 == 0 || a1 == 0) {
                return 0;
            }
            const std::uint32_t n = capped(a2);
            std::uint32_t i = 0;
            for (; i < n; ++i) {
                const std::uint8_t c = rd(bus, a1 + i);
                wr(bus, a0 + i, c);
                if (c == 0) {
                    // Steps past the terminator just written, so the padding below starts after
                    // it: "ab" with n = 5 leaves i at 3 and fills offsets 3 and 4. A source of n
                    // or more characters gets no terminator.
                    ++i;
                    break;
                }
            }
            for (; i < n; ++i) {
                wr(bus, a0 + i, 0);
            }
            return a0;
        }
        case 0x1B: {  // strlen
            if (a0 == 0) {
                return 0;
            }
            std::uint32_t n = 0;
            while (n < kCap && rd(bus, a0 + n) != 0) {
                ++n;
            }
            return n;
        }
        case 0x1C:  // index
        case 0x1E: {  // strchr
            if (a0 == 0) {
                return 0;
            }
            const auto c = static_cast<std::uint8_t>(a1);
            for (std::uint32_t i = 0; i < kCap; ++i) {
                const std::uint8_t b = rd(bus, a0 + i);
                // Tested before the terminator, so searching for 0 finds the terminator itself.
                if (b == c) {
                    return a0 + i;
                }
                if (b == 0) {
                    return 0;
                }
            }
            return 0;
        }
        case 0x1D:  // rindex
        case 0x1F: {  // strrchr
            if (a0 == 0) {
                return 0;
            }
            const auto c = static_cast<std::uint8_t>(a1);
            std::uint32_t last = 0;
            for (std::uint32_t i = 0; i < kCap; ++i) {
                const std::uint8_t b = rd(bus, a0 + i);
                if (b == 0) {
                    return c == 0 ? a0 + i : last;
                }
                if (b == c) {
                    last = a0 + i;
                }
            }
            return c == 0 ? 0 : last;
        }
        case 0x27:  // bcopy(src, dst, n)
            // The source comes first here, the reverse of memcpy, and the source address is also
            // what is returned.
            if (a0 != 0 && !negative(a2)) {
                copy_up(bus, a1, a0, capped(a2));
            }
            return a0;
        case 0x28:  // bzero(dst, n)
        case 0x2B: {  // memset(dst, byte, n)
            const std::uint32_t len = function == 0x28 ? a1 : a2;
            const auto fill = function == 0x28 ? std::uint8_t{0} : static_cast<std::uint8_t>(a1);
            // A length below 1 writes nothing and returns 0, not the destination.
            if (a0 == 0 || static_cast<std::int32_t>(len) < 1) {
                return 0;
            }
            for (std::uint32_t i = 0; i < capped(len); ++i) {
                wr(bus, a0 + i, fill);
            }
            return a0;
        }
        case 0x29:  // bcmp
        case 0x2D: {  // memcmp: the difference of the bytes after the first differing pair
            if (a0 == 0 || a1 == 0 || static_cast<std::int32_t>(a2) <= 0) {
                return 0;
            }
            for (std::uint32_t i = 0; i < capped(a2); ++i) {
                if (rd(bus, a0 + i) != rd(bus, a1 + i)) {
                    // Bytes {1, 2, 9} and {1, 3, 4} differ at offset 1, so the result is 9 - 4 =
                    // 5.
                    return static_cast<std::uint32_t>(int{rd(bus, a0 + i + 1)} - int{rd(bus, a1 + i + 1)});
                }
            }
            return 0;
        }
        case 0x2A:  // memcpy(dst, src, n)
            if (a0 != 0 && static_cast<std::int32_t>(a2) > 0) {
                copy_up(bus, a0, a1, capped(a2));
            }
            return a0;
        case 0x2C: {  // memmove(dst, src, n)
            if (a0 == 0 || negative(a2)) {
                return a0;
            }
            const std::uint32_t n = capped(a2);
            if (a1 >= a0) {
                copy_up(bus, a0, a1, n);
            } else {
                // A destination above the source, apart from it or
                // overlapping it, is copied downwards, n + 1 bytes from
                // offset n: the overlapping case then moves the block
                // intact instead of repeating its first bytes.
                for (std::uint32_t i = n + 1; i-- > 0;) {
                    wr(bus, a0 + i, rd(bus, a1 + i));
                }
            }
            return a0;
        }
        case 0x2E: {  // memchr
            if (a0 == 0 || negative(a2)) {
                return 0;
            }
            const auto c = static_cast<std::uint8_t>(a1);
            for (std::uint32_t i = 0; i < capped(a2); ++i) {
                // Unlike in strchr, a zero byte does not end the search.
                if (rd(bus, a0 + i) == c) {
                    return a0 + i;
                }
            }
            return 0;
        }
        case 0x2F: {  // rand
            // With a seed of 1 the new seed is 1103527590, and its bits 16 to 30 give 16838. The
            // whole seed is stored, not just the returned part.
            const std::uint32_t seed = peek_word(bus, 0x0A40) * 1103515245u + 12345u;
            poke_word(bus, 0x0A40, seed);
            return (seed >> 16) & 0x7FFF;
        }
        case 0x30:  // srand
            poke_word(bus, 0x0A40, a0);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace corvane
