#pragma once
// The kernel's two-pass assembler: guest routines that must run as MIPS code
// inside the machine are written here as labelled instruction words, then
// their branches and jumps are resolved. Only built-in programs go through
// it, so a bad label or an out-of-range branch is a broken build and stops
// the process with its message.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Stops the process with `message` on standard error (a broken built-in
// program or data file).
[[noreturn]] void hle_build_stop(const std::string& message);

class KernelAssembler {
public:
    enum class FixupKind : std::uint8_t { Branch, Jump };

    explicit KernelAssembler(std::uint32_t base) : base_(base) {}

    void emit(std::uint32_t word) { words_.push_back(word); }
    // Defines `name` at the next word's address; a second definition stops.
    void label(std::string_view name);
    // Appends `word` with its 16-bit offset field to be set to `name`.
    void branch(std::uint32_t word, std::string_view name);
    // Appends `word` with its 26-bit target field to be set to `name`.
    void jump(std::uint32_t word, std::string_view name);
    // With `cause` holding CAUSE and `epc` EPC: steps `epc` past an
    // interrupted GTE command (exception code 0 and the word at EPC a GTE
    // command), using `scratch`; defines `name` after the sequence.
    void gte_epc_skip(unsigned cause, unsigned epc, unsigned scratch, std::string_view name);

    // The address of a defined label; an undefined one stops.
    [[nodiscard]] std::uint32_t address_of(std::string_view name) const;
    [[nodiscard]] std::uint32_t base() const noexcept { return base_; }
    [[nodiscard]] std::size_t size() const noexcept { return words_.size(); }

    // Resolves every fix-up in recording order and returns the words.
    [[nodiscard]] std::vector<std::uint32_t> finish();

private:
    struct Label {
        std::string name;
        std::uint32_t address;
    };
    struct Fixup {
        std::string name;
        std::size_t index;
        FixupKind kind;
    };

    std::uint32_t base_;
    std::vector<std::uint32_t> words_;
    std::vector<Label> labels_;
    std::vector<Fixup> fixups_;
};

// Instruction encoders for the kernel's programs (register numbers 0-31).
namespace mips {
// Register numbers by their MIPS names.
enum Reg : unsigned {
    zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7,
    t0 = 8, t1 = 9, t2 = 10, t3 = 11, s0 = 16, s1 = 17, s2 = 18, s3 = 19,
    k0 = 26, gp = 28, sp = 29, fp = 30, ra = 31,
};
inline constexpr unsigned kSr = 12;
inline constexpr unsigned kCause = 13;
inline constexpr unsigned kEpc = 14;

constexpr std::uint32_t itype(unsigned op, unsigned rs, unsigned rt, std::uint32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
constexpr std::uint32_t rtype(unsigned rs, unsigned rt, unsigned rd, unsigned sa, unsigned fn) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
inline constexpr std::uint32_t nop = 0;
constexpr std::uint32_t addiu(unsigned rt, unsigned rs, std::int32_t imm) { return itype(0x09, rs, rt, static_cast<std::uint32_t>(imm)); }
constexpr std::uint32_t addi(unsigned rt, unsigned rs, std::int32_t imm) { return itype(0x08, rs, rt, static_cast<std::uint32_t>(imm)); }
constexpr std::uint32_t andi(unsigned rt, unsigned rs, std::uint32_t imm) { return itype(0x0C, rs, rt, imm); }
constexpr std::uint32_t ori(unsigned rt, unsigned rs, std::uint32_t imm) { return itype(0x0D, rs, rt, imm); }
constexpr std::uint32_t xori(unsigned rt, unsigned rs, std::uint32_t imm) { return itype(0x0E, rs, rt, imm); }
constexpr std::uint32_t lui(unsigned rt, std::uint32_t imm) { return itype(0x0F, 0, rt, imm); }
constexpr std::uint32_t lw(unsigned rt, std::int32_t off, unsigned base) { return itype(0x23, base, rt, static_cast<std::uint32_t>(off)); }
constexpr std::uint32_t sw(unsigned rt, std::int32_t off, unsigned base) { return itype(0x2B, base, rt, static_cast<std::uint32_t>(off)); }
// Offset field 0: the assembler's branch() fills it.
constexpr std::uint32_t beq(unsigned rs, unsigned rt) { return itype(0x04, rs, rt, 0); }
constexpr std::uint32_t bne(unsigned rs, unsigned rt) { return itype(0x05, rs, rt, 0); }
inline constexpr std::uint32_t b = itype(0x04, 0, 0, 0);
constexpr std::uint32_t j(std::uint32_t target) { return (0x02u << 26) | ((target >> 2) & 0x3FFFFFF); }
inline constexpr std::uint32_t jal = 0x03u << 26;
constexpr std::uint32_t jr(unsigned rs) { return rtype(rs, 0, 0, 0, 0x08); }
constexpr std::uint32_t jalr(unsigned rs) { return rtype(rs, 0, ra, 0, 0x09); }
constexpr std::uint32_t addu(unsigned rd, unsigned rs, unsigned rt) { return rtype(rs, rt, rd, 0, 0x21); }
constexpr std::uint32_t and_(unsigned rd, unsigned rs, unsigned rt) { return rtype(rs, rt, rd, 0, 0x24); }
constexpr std::uint32_t or_(unsigned rd, unsigned rs, unsigned rt) { return rtype(rs, rt, rd, 0, 0x25); }
constexpr std::uint32_t nor(unsigned rd, unsigned rs, unsigned rt) { return rtype(rs, rt, rd, 0, 0x27); }
constexpr std::uint32_t sltu(unsigned rd, unsigned rs, unsigned rt) { return rtype(rs, rt, rd, 0, 0x2B); }
constexpr std::uint32_t move(unsigned rd, unsigned rs) { return addu(rd, rs, zero); }
constexpr std::uint32_t not_(unsigned rd, unsigned rs) { return nor(rd, rs, zero); }
constexpr std::uint32_t sll(unsigned rd, unsigned rt, unsigned sa) { return rtype(0, rt, rd, sa, 0x00); }
constexpr std::uint32_t srl(unsigned rd, unsigned rt, unsigned sa) { return rtype(0, rt, rd, sa, 0x02); }
constexpr std::uint32_t mfhi(unsigned rd) { return rtype(0, 0, rd, 0, 0x10); }
constexpr std::uint32_t mthi(unsigned rs) { return rtype(rs, 0, 0, 0, 0x11); }
constexpr std::uint32_t mflo(unsigned rd) { return rtype(0, 0, rd, 0, 0x12); }
constexpr std::uint32_t mtlo(unsigned rs) { return rtype(rs, 0, 0, 0, 0x13); }
inline constexpr std::uint32_t syscall = 0x0000000C;
constexpr std::uint32_t mfc0(unsigned rt, unsigned rd) { return (0x10u << 26) | (rt << 16) | (rd << 11); }
constexpr std::uint32_t mtc0(unsigned rt, unsigned rd) { return (0x10u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
inline constexpr std::uint32_t rfe = 0x42000010;
}  // namespace mips

}  // namespace corvane
