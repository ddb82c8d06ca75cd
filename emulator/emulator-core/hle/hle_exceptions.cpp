/*
 * Assembles the guest-side MIPS code of the kernel into two word lists: the exception handler at
 * 0xC80 and a block of routines from 0x2600. An exception enters the handler, which saves the
 * registers in the current TCB, calls the verifiers and handlers linked in four chains, and leaves
 * through the exit buffer; return_from_exception later reloads that TCB. The counter and
 * default-interrupt verifiers report through deliver_event, which searches the event table.
 * build_kernel_layout assembles everything, records the label addresses and checks that both lists
 * fit their regions.
 */
#include "emulator-core/hle/hle_exceptions.hpp"

#include <string>

#include "emulator-core/hle/hle_asm.hpp"

namespace corvane {

namespace {

using namespace mips;

// Saves state in two stages, around a patch area, then walks the chains. A verifier may also end
// the walk by jumping to return_from_exception instead of returning.
void handler_program(KernelAssembler& as) {
    for (int i = 0; i < 4; ++i) {
        as.emit(nop);
    }
    // Registers the head needs are saved in the current TCB before the
    // patch area, so a call placed there may use v0 and v1.
    as.emit(addiu(k0, zero, 0x100));
    // 0x108 points to a word that holds the current TCB's address, hence two loads. The nops fill
    // load delay slots: the next instruction would still see the old k0.
    as.emit(lw(k0, 8, k0));
    as.emit(nop);
    as.emit(lw(k0, 0, k0));
    as.emit(nop);
    as.emit(addi(k0, k0, 8));
    as.emit(sw(at, 4, k0));
    as.emit(sw(v0, 8, k0));
    as.emit(sw(v1, 0xC, k0));
    as.emit(sw(ra, 0x7C, k0));
    as.emit(mfc0(v1, kEpc));
    as.emit(nop);
    as.emit(mfc0(v0, kCause));
    // The area spans 0xCC4 to 0xD2C, so its length also fixes where the code after it lies.
    for (int i = 0; i < 27; ++i) {  // patch area (a call at 0xCF0)
        as.emit(nop);
    }
    // Loaded again because a patched-in call may have changed k0, and because k0 was 8 bytes past
    // the TCB's start until here.
    as.emit(lw(k0, 0x108, zero));
    as.emit(nop);
    as.emit(lw(k0, 0, k0));
    as.emit(nop);
    // r1-r3 and ra were saved by the head; r26 is k0, which holds the TCB address itself.
    for (unsigned n = 4; n <= 30; ++n) {
        if (n != 26) {
            as.emit(sw(n, static_cast<std::int32_t>(8 + 4 * n), k0));
        }
    }
    as.emit(mfhi(t0));
    as.emit(mflo(t1));
    as.emit(sw(t0, 0x8C, k0));
    as.emit(sw(t1, 0x90, k0));
    as.emit(mfc0(t0, kSr));
    as.emit(mfc0(t1, kCause));
    as.emit(mfc0(t2, kEpc));
    as.emit(sw(t0, 0x94, k0));
    as.emit(sw(t1, 0x98, k0));
    // The EPC is stored only after this step, so that a change to t2 reaches TCB + 0x88, the
    // address return_from_exception jumps to.
    as.gte_epc_skip(t1, t2, t3, "epc_ready");
    as.emit(sw(t2, 0x88, k0));
    // From here the code runs on the kernel's exception stack; s0 is the byte offset into the
    // chain table.
    as.emit(lw(sp, 0xA48, zero));
    as.emit(move(s0, zero));
    // The four interrupt chains, priority 0 first.
    as.label("prio");
    as.emit(lw(t0, 0x100, zero));
    as.emit(nop);
    as.emit(addu(t0, t0, s0));
    as.emit(lw(s1, 0, t0));
    as.emit(nop);
    as.label("element");
    as.branch(beq(s1, zero), "prio_done");
    as.emit(nop);
    // An element holds next at 0, handler at 4 and verifier at 8. Next is read before the calls,
    // so the walk goes on correctly even if they change the element.
    as.emit(lw(s2, 0, s1));
    as.emit(lw(t1, 8, s1));
    as.emit(nop);
    as.branch(beq(t1, zero), "skip");
    as.emit(nop);
    as.emit(jalr(t1));
    as.emit(nop);
    as.branch(beq(v0, zero), "skip");
    as.emit(lw(t1, 4, s1));
    as.emit(nop);
    as.branch(beq(t1, zero), "skip");
    as.emit(nop);
    as.emit(jalr(t1));
    // Delay slot: the verifier's nonzero result becomes the handler's argument.
    as.emit(move(a0, v0));
    as.label("skip");
    as.branch(b, "element");
    as.emit(move(s1, s2));
    as.label("prio_done");
    // Table entries are 8 bytes, so offsets 0, 8, 0x10 and 0x18 are visited and 0x20 ends the
    // walk.
    as.emit(addiu(s0, s0, 8));
    as.emit(addiu(t0, zero, 0x20));
    as.branch(bne(s0, t0), "prio");
    as.emit(nop);
    // Leave through the exit buffer.
    as.emit(lw(t0, 0xA44, zero));
    as.emit(nop);
    // Works like a longjmp: ra, sp, fp, s0-s7 and gp come from the buffer, and the code at ra sees
    // v0 = 1.
    as.emit(lw(ra, 0, t0));
    as.emit(lw(sp, 4, t0));
    as.emit(lw(fp, 8, t0));
    for (unsigned i = 0; i < 8; ++i) {
        as.emit(lw(s0 + i, static_cast<std::int32_t>(0xC + 4 * i), t0));
    }
    as.emit(lw(gp, 0x2C, t0));
    as.emit(jr(ra));
    as.emit(addiu(v0, zero, 1));
}

// Resumes whatever the current TCB describes, so changing the TCB pointer beforehand switches
// threads. k0 is not restored: it ends up holding the resume address.
void return_from_exception(KernelAssembler& as) {
    as.label("return_from_exception");
    as.emit(lw(k0, 0x108, zero));
    as.emit(nop);
    as.emit(lw(k0, 0, k0));
    as.emit(nop);
    as.emit(lw(t0, 0x8C, k0));
    as.emit(lw(t1, 0x90, k0));
    as.emit(lw(t2, 0x94, k0));
    as.emit(mthi(t0));
    as.emit(mtlo(t1));
    // SR was read inside the handler, with interrupts already disabled by the exception. They can
    // come back on only with the rfe in the last delay slot, after all registers are loaded.
    as.emit(mtc0(t2, kSr));
    for (unsigned n = 1; n <= 31; ++n) {
        if (n != 26) {
            as.emit(lw(n, static_cast<std::int32_t>(8 + 4 * n), k0));
        }
    }
    as.emit(lw(k0, 0x88, k0));
    as.emit(nop);
    as.emit(jr(k0));
    as.emit(rfe);
}

// Takes a class in a0 and a spec in a1 and visits the whole table, so several blocks can match one
// call. A match must be enabled (0x2000). Mode 0x2000 marks it delivered (0x4000); mode 0x1000
// calls its function, if not null, and leaves the status alone.
void deliver_event(KernelAssembler& as) {
    as.label("deliver_event");
    as.emit(addiu(sp, sp, -0x18));
    as.emit(sw(ra, 0x14, sp));
    as.emit(sw(s0, 0x10, sp));
    as.emit(sw(s1, 0xC, sp));
    as.emit(sw(s2, 8, sp));
    as.emit(sw(s3, 4, sp));
    as.emit(move(s2, a0));
    as.emit(move(s3, a1));
    as.emit(lw(s0, 0x120, zero));
    as.emit(lw(s1, 0x124, zero));
    as.emit(nop);
    // 0x124 is the table size in bytes, so s1 is the end address: 280 bytes give ten steps of
    // 0x1C.
    as.emit(addu(s1, s0, s1));
    as.label("de_loop");
    as.emit(sltu(t0, s0, s1));
    as.branch(beq(t0, zero), "de_done");
    as.emit(nop);
    as.emit(lw(t0, 4, s0));
    as.emit(addiu(t1, zero, 0x2000));
    as.branch(bne(t0, t1), "de_next");
    // This load sits in the branch's delay slot and runs on both paths; de_next does not use t0,
    // so that does no harm.
    as.emit(lw(t0, 0, s0));
    as.emit(nop);
    as.branch(bne(t0, s2), "de_next");
    as.emit(lw(t0, 8, s0));
    as.emit(nop);
    as.branch(bne(t0, s3), "de_next");
    as.emit(lw(t0, 0xC, s0));
    as.emit(addiu(t1, zero, 0x2000));
    as.branch(bne(t0, t1), "de_callback");
    // Also a delay slot: it prepares the 0x1000 that de_callback compares with.
    as.emit(addiu(t1, zero, 0x1000));
    as.emit(addiu(t2, zero, 0x4000));
    as.branch(b, "de_next");
    as.emit(sw(t2, 4, s0));
    as.label("de_callback");
    as.branch(bne(t0, t1), "de_next");
    as.emit(lw(t2, 0x10, s0));
    as.emit(nop);
    as.branch(beq(t2, zero), "de_next");
    as.emit(nop);
    // The position and search keys stay in s0-s3, which a called function has to preserve.
    as.emit(jalr(t2));
    as.emit(nop);
    as.label("de_next");
    as.branch(b, "de_loop");
    as.emit(addiu(s0, s0, 0x1C));
    as.label("de_done");
    as.emit(lw(ra, 0x14, sp));
    as.emit(lw(s0, 0x10, sp));
    as.emit(lw(s1, 0xC, sp));
    as.emit(lw(s2, 8, sp));
    as.emit(lw(s3, 4, sp));
    as.emit(jr(ra));
    as.emit(addiu(sp, sp, 0x18));
}

// Verifier for counter n (3: VBLANK). If its interrupt is both pending and enabled, it delivers
// class 0xF2000000 + n with spec 2 and returns 1, otherwise 0. For n = 2 that is bit 0x40 and
// class 0xF2000002. I_STAT is only read, not acknowledged.
void rcnt(KernelAssembler& as, unsigned n) {
    static constexpr std::uint32_t kBits[4] = {0x10, 0x20, 0x40, 0x01};
    const std::string name = "rcnt" + std::to_string(n);
    const std::string no = name + "_no";
    as.label(name);
    as.emit(lui(t0, 0x1F80));
    as.emit(lw(t1, 0x1070, t0));
    as.emit(lw(t2, 0x1074, t0));
    as.emit(nop);
    as.emit(and_(t1, t1, t2));
    as.emit(andi(t1, t1, kBits[n]));
    as.branch(beq(t1, zero), no);
    as.emit(move(v0, zero));
    as.emit(addiu(sp, sp, -8));
    as.emit(sw(ra, 4, sp));
    as.emit(lui(a0, 0xF200));
    as.emit(ori(a0, a0, n));
    as.jump(jal, "deliver_event");
    as.emit(addiu(a1, zero, 2));
    as.emit(lw(ra, 4, sp));
    as.emit(addiu(sp, sp, 8));
    as.emit(addiu(v0, zero, 1));
    as.label(no);
    as.emit(jr(ra));
    as.emit(nop);
}

// Walks 12-byte rows at 0x30A0 (interrupt bit, event class, pointer to an acknowledge flag) until
// a row with bit 0. Returns 0 so that the chain walk continues.
void defint(KernelAssembler& as) {
    as.label("defint");
    as.emit(addiu(sp, sp, -0x18));
    as.emit(sw(ra, 0x14, sp));
    as.emit(sw(s0, 0x10, sp));
    as.emit(sw(s1, 0xC, sp));
    as.emit(sw(s2, 8, sp));
    as.emit(lui(s1, 0x1F80));
    as.emit(move(s2, zero));
    as.emit(lui(s0, 0));
    as.emit(ori(s0, s0, 0x30A0));
    as.label("di_loop");
    as.emit(lw(t0, 0, s0));
    as.emit(nop);
    as.branch(beq(t0, zero), "di_done");
    as.emit(lw(t1, 0x1070, s1));
    as.emit(lw(t2, 0x1074, s1));
    as.emit(and_(t1, t1, t0));
    as.emit(nop);
    as.emit(and_(t1, t1, t2));
    as.branch(beq(t1, zero), "di_next");
    as.emit(lw(t3, 8, s0));
    as.emit(nop);
    as.emit(lw(t3, 0, t3));
    as.emit(nop);
    as.branch(beq(t3, zero), "di_deliver");
    as.emit(nop);
    // The flag decides only about acknowledging; the event is delivered either way.
    as.emit(or_(s2, s2, t0));
    as.label("di_deliver");
    as.emit(lw(a0, 4, s0));
    as.jump(jal, "deliver_event");
    as.emit(addiu(a1, zero, 0x1000));
    as.label("di_next");
    as.branch(b, "di_loop");
    as.emit(addiu(s0, s0, 0xC));
    as.label("di_done");
    as.branch(beq(s2, zero), "di_out");
    // Writing 0 to an I_STAT bit acknowledges it and 1 leaves it. With s2 = 0x81, the word
    // 0xFFFFFF7E clears bits 0 and 7 alone.
    as.emit(not_(t0, s2));
    as.emit(sw(t0, 0x1070, s1));
    as.label("di_out");
    as.emit(lw(ra, 0x14, sp));
    as.emit(lw(s0, 0x10, sp));
    as.emit(lw(s1, 0xC, sp));
    as.emit(lw(s2, 8, sp));
    as.emit(addiu(sp, sp, 0x18));
    as.emit(jr(ra));
    as.emit(move(v0, zero));
}

// unresolved_glue calls function 0x40 through the A0h vector with ra set to return_from_exception,
// so a return from that function resumes the current TCB.
void glue(KernelAssembler& as) {
    as.label("unresolved_glue");
    as.emit(lui(ra, 0));       // high half of return_from_exception, patched
    as.emit(ori(ra, ra, 0));   // low half, patched
    as.emit(addiu(t1, zero, 0x40));
    as.emit(addiu(t0, zero, 0xA0));
    as.emit(jr(t0));
    as.emit(nop);
    as.label("syscall_stub");
    as.emit(syscall);
    as.emit(jr(ra));
    as.emit(nop);
}

// Runs a program from the header in a0, passing a1 and a2 on as its two arguments. The caller's
// sp, fp, gp, ra and s0 are kept in the header, and the header's address goes on a small stack at
// 0x312C with its depth at 0x3128.
void exec(KernelAssembler& as) {
    as.label("exec");
    as.emit(sw(sp, 0x28, a0));
    as.emit(sw(fp, 0x2C, a0));
    as.emit(sw(gp, 0x30, a0));
    as.emit(sw(ra, 0x34, a0));
    as.emit(sw(s0, 0x38, a0));
    as.emit(lw(t0, 0x3128, zero));
    // At most five entries: at depth 5 or more the index becomes 4, the last slot is reused and
    // the depth stays 5.
    as.emit(addiu(t1, zero, 5));
    as.emit(sltu(t1, t0, t1));
    as.branch(bne(t1, zero), "ex_push");
    as.emit(nop);
    as.emit(addiu(t0, zero, 4));
    as.label("ex_push");
    as.emit(sll(t1, t0, 2));
    as.emit(sw(a0, 0x312C, t1));
    as.emit(addiu(t0, t0, 1));
    as.emit(sw(t0, 0x3128, zero));
    as.emit(move(s0, a0));
    as.emit(lw(t0, 0x18, s0));
    as.emit(lw(t1, 0x1C, s0));
    as.emit(nop);
    // The fill loop stores before it compares, so size 0 must skip it. Sizes round up to whole
    // words: 6 bytes clear 8.
    as.branch(beq(t1, zero), "ex_stack");
    as.emit(addu(t1, t0, t1));
    as.label("ex_fill");
    as.emit(sw(zero, 0, t0));
    as.emit(addiu(t0, t0, 4));
    as.emit(sltu(t2, t0, t1));
    as.branch(bne(t2, zero), "ex_fill");
    as.emit(nop);
    as.label("ex_stack");
    as.emit(lw(t0, 0x20, s0));
    as.emit(lw(t1, 0x24, s0));
    as.emit(nop);
    // A zero stack base keeps the caller's sp and fp.
    as.branch(beq(t0, zero), "ex_gp");
    as.emit(addu(t0, t0, t1));
    as.emit(move(sp, t0));
    as.emit(move(fp, t0));
    as.label("ex_gp");
    as.emit(lw(gp, 4, s0));
    as.emit(lw(t2, 0, s0));
    // a1 must be copied before the delay slot below overwrites it with a2.
    as.emit(move(a0, a1));
    as.emit(jalr(t2));
    as.emit(move(a1, a2));
    // The header is found again through the stack in RAM, so the way back does not depend on the
    // program having kept s0.
    as.emit(lw(t0, 0x3128, zero));
    as.emit(nop);
    as.emit(addiu(t0, t0, -1));
    as.emit(sw(t0, 0x3128, zero));
    as.emit(sll(t1, t0, 2));
    as.emit(lw(t2, 0x312C, t1));
    as.emit(nop);
    as.emit(lw(ra, 0x34, t2));
    as.emit(lw(sp, 0x28, t2));
    as.emit(lw(fp, 0x2C, t2));
    as.emit(lw(gp, 0x30, t2));
    as.emit(lw(s0, 0x38, t2));
    as.emit(jr(ra));
    as.emit(addiu(v0, zero, 1));
}

// Stores the event count through a0, the thread count through a1 and the stack address through a2;
// the last store sits in the delay slot.
void get_conf(KernelAssembler& as) {
    as.label("get_conf");
    as.emit(lui(t0, 0));
    as.emit(lw(t1, 0xA18, t0));
    as.emit(lw(t2, 0xA14, t0));
    as.emit(lw(t3, 0xA10, t0));
    as.emit(sw(t1, 0, a2));
    as.emit(sw(t2, 0, a0));
    as.emit(jr(ra));
    as.emit(sw(t3, 0, a1));
}

// card_early fits the handler's patch area: it uses only at, v0 and v1, which the head has saved.
// It goes on to K(34h) only if the flag at 0x3B4C is set and interrupt bit 7 is enabled and
// pending.
void card_routines(KernelAssembler& as) {
    as.label("card_early");
    as.emit(lui(v1, 0x1F80));
    as.emit(lw(v0, 0x3B4C, zero));
    as.emit(lw(at, 0x1074, v1));
    as.branch(beq(v0, zero), "ce_return");
    as.emit(andi(at, at, 0x80));
    as.branch(beq(at, zero), "ce_return");
    for (int i = 0; i < 4; ++i) {  // the I_STAT read stays at card_early + 0x28
        as.emit(nop);
    }
    as.emit(lw(v0, 0x1070, v1));
    as.emit(nop);
    as.emit(andi(v0, v0, 0x80));
    as.branch(beq(v0, zero), "ce_return");
    as.emit(nop);
    // A plain jump keeps ra, so K(34h) can return straight to card_early's caller.
    as.emit(j(0x15D0));  // the K(34h) stub
    as.emit(nop);
    as.label("ce_return");
    as.emit(jr(ra));
    as.emit(nop);

    as.label("card_fast_rfe");
    // Short exit for use before the full register save: it reloads just at, v0, v1 and ra, so
    // every other register except k0 must still hold the interrupted program's value. The EPC is
    // stored here because the head only read it.
    as.emit(lw(k0, 0x108, zero));
    as.emit(nop);
    as.emit(lw(k0, 0, k0));
    as.emit(nop);
    as.emit(mfc0(v0, kCause));
    as.emit(mfc0(v1, kEpc));
    as.emit(nop);
    as.gte_epc_skip(v0, v1, at, "cf_epc");
    as.emit(sw(v1, 0x88, k0));
    as.emit(lw(at, 0xC, k0));
    as.emit(lw(v0, 0x10, k0));
    as.emit(lw(v1, 0x14, k0));
    as.emit(lw(ra, 0x84, k0));
    as.emit(lw(k0, 0x88, k0));
    as.emit(nop);
    as.emit(jr(k0));
    as.emit(rfe);

    as.label("hang");
    as.branch(b, "hang");
    as.emit(nop);
}

}  // namespace

std::array<std::uint32_t, 4> rcnt_addresses(const KernelAssembler& as) {
    return {as.address_of("rcnt0"), as.address_of("rcnt1"), as.address_of("rcnt2"), as.address_of("rcnt3")};
}

std::array<std::uint32_t, 4> exception_vector_words() {
    KernelAssembler as(0x80);
    as.emit(lui(k0, EXCEPTION_HANDLER >> 16));
    // addiu sign-extends its operand, so this pair works only while the low half of the address is
    // below 0x8000, as 0xC80 is.
    as.emit(addiu(k0, k0, EXCEPTION_HANDLER & 0xFFFF));
    as.emit(jr(k0));
    as.emit(nop);
    const std::vector<std::uint32_t> w = as.finish();
    return {w[0], w[1], w[2], w[3]};
}

KernelLayout build_kernel_layout() {
    KernelAssembler kernel(KERNEL_CODE);
    // Must stay first: this places it at 0x2600, the address the event tests expect as a jump
    // target.
    return_from_exception(kernel);
    deliver_event(kernel);
    for (unsigned n = 0; n < 4; ++n) {
        rcnt(kernel, n);
    }
    defint(kernel);
    glue(kernel);
    exec(kernel);
    get_conf(kernel);
    card_routines(kernel);

    KernelLayout layout;
    layout.return_from_exception = kernel.address_of("return_from_exception");
    KernelAssembler handler(EXCEPTION_HANDLER);
    handler_program(handler);
    layout.handler = handler.finish();

    layout.deliver_event = kernel.address_of("deliver_event");
    layout.rcnt = rcnt_addresses(kernel);
    layout.defint = kernel.address_of("defint");
    layout.unresolved_glue = kernel.address_of("unresolved_glue");
    layout.syscall_stub = kernel.address_of("syscall_stub");
    layout.exec = kernel.address_of("exec");
    layout.get_conf = kernel.address_of("get_conf");
    layout.card_early = kernel.address_of("card_early");
    layout.card_fast_rfe = kernel.address_of("card_fast_rfe");
    layout.hang = kernel.address_of("hang");
    layout.words = kernel.finish();

    const std::size_t glue_index = (layout.unresolved_glue - KERNEL_CODE) / 4;
    // The two immediates were assembled as 0, so OR is enough to fill in the address halves.
    layout.words[glue_index] |= layout.return_from_exception >> 16;
    layout.words[glue_index + 1] |= layout.return_from_exception & 0xFFFF;

    // The end is exclusive: up to 640 words fit here and 160 in the handler's region. The tables
    // the routines read, such as the one at 0x30A0, lie above this limit.
    if (KERNEL_CODE + 4 * layout.words.size() > KERNEL_CODE_END) {
        hle_build_stop("assertion failed: kernel code ends past KERNEL_CODE_END (0x3000)");
    }
    if (EXCEPTION_HANDLER + 4 * layout.handler.size() > EXCEPTION_HANDLER_END) {
        hle_build_stop("assertion failed: exception handler ends past EXCEPTION_HANDLER_END (0xF00)");
    }
    return layout;
}

// Initialisation of a local static is thread-safe, and the reference stays valid until the process
// ends.
const KernelLayout& hle_kernel_image_once() {
    static const KernelLayout layout = build_kernel_layout();
    return layout;
}

}  // namespace corvane
