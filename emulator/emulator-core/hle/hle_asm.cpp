/*
 * Collects guest instruction words whose branches and jumps may name a label before it is defined.
 * Each such reference is stored with the index of its word, and finish() patches the word once the
 * labels are known.
 */
#include "emulator-core/hle/hle_asm.hpp"

#include <cstdio>
#include <cstdlib>

namespace corvane {

void hle_build_stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

void KernelAssembler::label(std::string_view name) {
    for (const Label& l : labels_) {
        if (l.name == name) {
            hle_build_stop("duplicate label " + std::string(name));
        }
    }
    labels_.push_back(Label{std::string(name), base_ + 4 * static_cast<std::uint32_t>(words_.size())});
}

void KernelAssembler::branch(std::uint32_t word, std::string_view name) {
    fixups_.push_back(Fixup{std::string(name), words_.size(), FixupKind::Branch});
    words_.push_back(word);
}

void KernelAssembler::jump(std::uint32_t word, std::string_view name) {
    fixups_.push_back(Fixup{std::string(name), words_.size(), FixupKind::Jump});
    words_.push_back(word);
}

void KernelAssembler::gte_epc_skip(unsigned cause, unsigned epc, unsigned scratch, std::string_view name) {
    using namespace mips;
    emit(andi(scratch, cause, 0x7C));
    branch(bne(scratch, zero), name);
    emit(nop);
    emit(lw(scratch, 0, epc));
    emit(nop);
    // The top seven bits identify a GTE command: 0x4A000000 >> 25 is 0x25, which the xori turns
    // into zero. The nop before this gives the loaded word time to arrive, as a load's result is
    // not ready for the next instruction.
    emit(srl(scratch, scratch, 25));
    emit(xori(scratch, scratch, 0x25));
    branch(bne(scratch, zero), name);
    emit(nop);
    emit(addiu(epc, epc, 4));
    label(name);
}

std::uint32_t KernelAssembler::address_of(std::string_view name) const {
    for (const Label& l : labels_) {
        if (l.name == name) {
            return l.address;
        }
    }
    hle_build_stop("undefined label " + std::string(name));
}

std::vector<std::uint32_t> KernelAssembler::finish() {
    for (const Fixup& f : fixups_) {
        const std::uint32_t target = address_of(f.name);
        std::uint32_t& word = words_[f.index];
        if (f.kind == FixupKind::Jump) {
            word |= (target >> 2) & 0x3FFFFFF;
            continue;
        }
        const std::uint32_t at = base_ + 4 * static_cast<std::uint32_t>(f.index);
        // Offsets count words from the delay slot: a branch at index 2 to a label at index 10 gets
        // (40 - 8 - 4) >> 2 = 7.
        const std::int64_t offset = (static_cast<std::int64_t>(target) - at - 4) >> 2;
        if (offset < -32768 || offset > 32767) {
            hle_build_stop("branch to " + f.name + " out of range");
        }
        word |= static_cast<std::uint32_t>(offset) & 0xFFFF;
    }
    // Labels are gone after this, so address_of() must be called before finish().
    labels_.clear();
    fixups_.clear();
    return std::move(words_);
}

}  // namespace corvane
