/*
 * Checks the kernel code words that the emulator builds for guest RAM: fixed addresses and chosen
 * instructions, then the whole image against the same listing run through a cross assembler.
 * Another test drives the assembler helper to its branch limit and its label errors. The last one
 * starts an emulated processor at the exception vector, lets it run the handler and reads what was
 * saved. A test that needs a layout or a machine builds its own, so their order does not matter.
 */
#include "emulator-core/hle/hle_exceptions.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_asm.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The address must be word aligned and inside the image, since the index is not checked. The code
// starts at 0x2600, so 0x279C is byte 0x19C, word 103.
std::uint32_t word_at(const KernelLayout& k, std::uint32_t address) { return k.words[(address - KERNEL_CODE) / 4]; }

TEST(HleKernelImage, SizesAndRoutineAddresses) {
    const KernelLayout k = build_kernel_layout();
    EXPECT_EQ(k.words.size(), 323u);
    EXPECT_EQ(k.handler.size(), 139u);
    EXPECT_EQ(k.rcnt, (std::array<std::uint32_t, 4>{0x276C, 0x27B8, 0x2804, 0x2850}));
    EXPECT_EQ(k.return_from_exception, 0x2600u);
    EXPECT_EQ(k.deliver_event, 0x26B0u);
    EXPECT_EQ(k.defint, 0x289Cu);
    EXPECT_EQ(k.unresolved_glue, 0x293Cu);
    EXPECT_EQ(k.syscall_stub, 0x2954u);
    EXPECT_EQ(k.exec, 0x2960u);
    EXPECT_EQ(k.get_conf, 0x2A30u);
    EXPECT_EQ(k.card_early, 0x2A50u);
    EXPECT_EQ(k.card_fast_rfe, 0x2A9Cu);
    // 323 words are 0x50C bytes, so the image ends at 0x2B0C and this routine is its last two
    // words: the branch checked below and its delay slot.
    EXPECT_EQ(k.hang, 0x2B04u);
    // Resolved jumps and branches, and the patched glue.
    EXPECT_EQ(word_at(k, 0x279C), 0x0C0009ACu);  // jal deliver_event
    // A branch counts words from its delay slot: 0xFFEF is -17, so from 0xE58 it goes back 68
    // bytes to 0xE14.
    EXPECT_EQ(k.handler[(0xE54 - EXCEPTION_HANDLER) / 4], 0x1000FFEFu);  // b element
    // The pair lui ra, 0 and ori ra, ra, 0x2600 makes ra the address of return_from_exception.
    EXPECT_EQ(word_at(k, 0x293C), 0x3C1F0000u);
    EXPECT_EQ(word_at(k, 0x2940), 0x37FF2600u);
    EXPECT_EQ(word_at(k, 0x2A8C), 0x08000574u);  // j 0x15D0
    EXPECT_EQ(word_at(k, 0x2B04), 0x1000FFFFu);
    EXPECT_EQ(&hle_kernel_image_once(), &hle_kernel_image_once());
    EXPECT_EQ(hle_kernel_image_once().words, k.words);
}

// The words equal the listing written out as assembly and built by the
// cross assembler. Without the tool the test is skipped, except under
// CI=true, where a missing tool fails.
TEST(HleKernelImage, EqualsTheAssembledListing) {
    const char* ci = std::getenv("CI");
    const bool in_ci = ci != nullptr && std::string(ci) == "true";
    if (std::system("mipsel-linux-gnu-as --version >/dev/null 2>&1") != 0 ||
        std::system("mipsel-linux-gnu-ld --version >/dev/null 2>&1") != 0 ||
        std::system("mipsel-linux-gnu-objcopy --version >/dev/null 2>&1") != 0) {
        if (in_ci) {
            FAIL() << "mipsel-linux-gnu-as/ld/objcopy is missing and CI=true";
        }
        GTEST_SKIP() << "mipsel-linux-gnu binutils not found";
    }
    // __FILE__ may be relative to the build tree's root: try it from the
    // test program's folder and each folder above it.
    const fs::path relative = fs::path(__FILE__).parent_path() / "hle_kernel_listing.S";
    fs::path source = relative;
    // Each round tries the folder above, and the walk ends at the root, which has no relative
    // part. An absolute path is left unchanged when joined to dir, so then the walk has no effect.
    for (fs::path dir = fs::read_symlink("/proc/self/exe").parent_path(); !fs::exists(source) && dir.has_relative_path();
         dir = dir.parent_path()) {
        source = dir / relative;
    }
    ASSERT_TRUE(fs::exists(source)) << source;
    const fs::path dir = fs::temp_directory_path() / ("hle_kernel_listing_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string();
    // Linking at the run addresses matters because j and jal hold absolute targets. The two
    // sections are extracted one by one, as a single flat binary would also hold the gap between
    // 0xC80 and 0x2600. With && a failure at any stage gives a non-zero status.
    const std::string cmd = "mipsel-linux-gnu-as -EL -mips1 -o " + d + "/k.o " + source.string() +
                            " && mipsel-linux-gnu-ld -EL -e 0 -Ttext=0x2600 --section-start=.handler=0xC80 -o " + d +
                            "/k.elf " + d + "/k.o && mipsel-linux-gnu-objcopy -O binary -j .text " + d + "/k.elf " +
                            d + "/text.bin && mipsel-linux-gnu-objcopy -O binary -j .handler " + d + "/k.elf " + d +
                            "/handler.bin";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto read_words = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::uint32_t> words(bytes.size() / 4);
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i] = load_le32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 4 * i);
        }
        return words;
    };
    std::vector<std::uint32_t> text = read_words(dir / "text.bin");
    const std::vector<std::uint32_t> handler = read_words(dir / "handler.bin");
    fs::remove_all(dir);
    const KernelLayout k = build_kernel_layout();
    // The linked section may be longer than the image, but only by zero words: the loop checks the
    // tail before resize drops it.
    ASSERT_GE(text.size(), k.words.size());
    for (std::size_t i = k.words.size(); i < text.size(); ++i) {
        EXPECT_EQ(text[i], 0u) << "section padding";
    }
    text.resize(k.words.size());
    for (std::size_t i = 0; i < k.words.size(); ++i) {
        EXPECT_EQ(k.words[i], text[i]) << std::hex << "at 0x" << KERNEL_CODE + 4 * i;
    }
    ASSERT_EQ(handler.size(), k.handler.size());
    for (std::size_t i = 0; i < k.handler.size(); ++i) {
        EXPECT_EQ(k.handler[i], handler[i]) << std::hex << "at 0x" << EXCEPTION_HANDLER + 4 * i;
    }
}

TEST(HleKernelAssembler, BranchRangeAndLabelErrors) {
    {
        KernelAssembler as(0);
        // The offset is a signed 16-bit word count from the delay slot. The branch is word 0 and
        // 32767 words follow, so the label is word 32768 and the offset 32768 - 1 = 0x7FFF; one
        // more word would not fit.
        as.branch(mips::b, "far");
        for (int i = 0; i < 32767; ++i) {
            as.emit(mips::nop);
        }
        as.label("far");  // exactly 32767 words after the delay slot
        EXPECT_EQ(as.finish()[0], 0x10007FFFu);
    }
    EXPECT_DEATH(
        {
            KernelAssembler as(0);
            as.branch(mips::b, "far");
            for (int i = 0; i < 32768; ++i) {
                as.emit(mips::nop);
            }
            as.label("far");
            (void)as.finish();
        },
        "branch to far out of range");
    EXPECT_DEATH(
        {
            KernelAssembler as(0);
            as.label("x");
            as.label("x");
        },
        "duplicate label x");
    EXPECT_DEATH(
        {
            KernelAssembler as(0);
            as.jump(mips::jal, "nowhere");
            (void)as.finish();
        },
        "undefined label nowhere");
}

// A booted kernel, with the processor entering the handler as the vector
// would: the interrupted pc's GTE command is stepped over only for an
// interrupt.
struct HandlerRun {
    testing::TestMachine m;
    std::uint32_t tcb = 0;

    HandlerRun(std::uint32_t cause, std::uint32_t word_at_epc) {
        m.bus.hle_booted = true;
        ::testing::internal::CaptureStderr();
        prepare_kernel_memory(m.bus, 4, 16, 0x801FFF00);
        // Without the system-call element the walk finds no taker and the
        // handler leaves through the exit buffer.
        unlink_from_all_chains(m.bus, kSyscallElement);
        // Word 0x108 points to a block whose first word is the address of the tcb, hence two
        // reads.
        tcb = peek_word(m.bus, peek_word(m.bus, 0x108));
        poke_word(m.bus, 0x80010000, word_at_epc);
        m.cpu.cop0[kCop0Epc] = 0x80010000;
        m.cpu.cop0[kCop0Cause] = cause;
        m.cpu.cop0[kCop0Sr] = 0;
        m.cpu.pc = 0x80000080;
        // Stops before the word at 0x2600 runs, so the state is read as the handler left it. The
        // mask drops the segment bits, turning 0x80002600 into 0x2600, and the step limit ends a
        // run that does not arrive.
        for (int i = 0; i < 5000 && (m.cpu.pc & 0x1FFFFFFF) != 0x2600; ++i) {
            if (!cpu_step(m.cpu, m.bus).has_value()) {
                break;
            }
        }
        (void)::testing::internal::GetCapturedStderr();
    }
};

TEST(HleKernelImage, HandlerStepsOverAnInterruptedGteCommand) {
    struct Case {
        std::uint32_t cause;
        std::uint32_t word;
        std::uint32_t saved_epc;
    };
    // The cause code is in bits 2 to 6, so 0x20 is code 8 and 0x00 an interrupt. An interrupted
    // GTE command has already been issued and would run twice if resumed at 0x80010000, so its
    // saved epc is 4 higher.
    const Case cases[] = {
        {0x00, 0x4A180001, 0x80010004},  // interrupt at a GTE command
        {0x20, 0x4A180001, 0x80010000},  // system call (code 8)
        {0x00, 0x00000000, 0x80010000},  // interrupt at another instruction
    };
    for (const Case& c : cases) {
        HandlerRun run(c.cause, c.word);
        ASSERT_EQ(run.m.cpu.pc & 0x1FFFFFFF, 0x2600u);
        EXPECT_EQ(peek_word(run.m.bus, run.tcb + 0x88), c.saved_epc) << std::hex << c.cause;
        EXPECT_EQ(peek_word(run.m.bus, run.tcb + 0x98), c.cause);
        // The default exit buffer: sp 0x25FC, then return_from_exception.
        EXPECT_EQ(run.m.cpu.regs[29], 0x25FCu);
    }
}

}  // namespace
}  // namespace corvane
