/*
 * Answers guest BIOS calls in host code. hle_bios_dispatch finds a call's stub word, either
 * through the entry tables in guest RAM or directly at the pc, and reads the table and function
 * number from it. One handler per table asks helper layers in a fixed order, then its own switch,
 * and hands back a Result. Dispatch turns that into a return, a jump, a retry at the same pc or a
 * recorded unimplemented call. Kernel variables sit at fixed guest RAM addresses, while call
 * counts and unimplemented records are kept in bus.hle.
 */
#include "emulator-core/hle/hle_bios.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_card_calls.hpp"
#include "emulator-core/hle/hle_card_driver.hpp"
#include "emulator-core/hle/hle_clib.hpp"
#include "emulator-core/hle/hle_cd_device.hpp"
#include "emulator-core/hle/hle_console.hpp"
#include "emulator-core/hle/hle_events.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_files.hpp"
#include "emulator-core/hle/hle_font.hpp"
#include "emulator-core/hle/hle_heap.hpp"
#include "emulator-core/hle/hle_idle.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/hle/hle_pad.hpp"
#include "emulator-core/hle/hle_services.hpp"
#include "emulator-core/hle/hle_syscalls.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

// Indexed by function number, so position matters: a name dropped or added in the middle would
// shift all those after it. The static_assert below catches a change in the count, though not two
// swapped names. The last entry is 0xB4, which gives 181 names.
constexpr std::string_view kNamesA[] = {
    "open", "lseek", "read", "write", "close", "ioctl", "exit", "isatty",  // 00-07
    "getc", "putc", "todigit", "atof", "strtoul", "strtol", "abs", "labs",  // 08-0F
    "atoi", "atol", "atob", "setjmp", "longjmp", "strcat", "strncat", "strcmp",  // 10-17
    "strncmp", "strcpy", "strncpy", "strlen", "index", "rindex", "strchr", "strrchr",  // 18-1F
    "strpbrk", "strspn", "strcspn", "strtok", "strstr", "toupper", "tolower", "bcopy",  // 20-27
    "bzero", "bcmp", "memcpy", "memset", "memmove", "memcmp", "memchr", "rand",  // 28-2F
    "srand", "qsort", "strtod", "malloc", "free", "lsearch", "bsearch", "calloc",  // 30-37
    "realloc", "InitHeap", "_exit", "getchar", "putchar", "gets", "puts", "printf",  // 38-3F
    "SystemErrorUnresolvedException", "LoadTest", "Load", "Exec", "FlushCache", "init_a0_b0_c0_vectors",
    "GPU_dw", "gpu_send_dma",  // 40-47
    "SendGP1Command", "GPU_cw", "GPU_cwp", "send_gpu_linked_list", "gpu_abort_dma", "GetGPUStatus", "gpu_sync",
    "SystemError",  // 48-4F
    "SystemError", "LoadExec", "GetSysSp", "SystemError", "_96_init", "_bu_init", "_96_remove",
    "return_zero",  // 50-57
    "return_zero", "return_zero", "return_zero", "dev_tty_init", "dev_tty_open", "dev_tty_in_out",
    "dev_tty_ioctl", "dev_cd_open",  // 58-5F
    "dev_cd_read", "dev_cd_close", "dev_cd_firstfile", "dev_cd_nextfile", "dev_cd_chdir", "dev_card_open",
    "dev_card_read", "dev_card_write",  // 60-67
    "dev_card_close", "dev_card_firstfile", "dev_card_nextfile", "dev_card_erase", "dev_card_undelete",
    "dev_card_format", "dev_card_rename", "card_clear_error",  // 68-6F
    "_bu_init", "_96_init", "_96_remove", "return_zero", "return_zero", "return_zero", "return_zero",
    "return_zero",  // 70-77
    "CdAsyncSeekL", "return_zero", "return_zero", "return_zero", "CdAsyncGetStatus", "return_zero",
    "CdAsyncReadSector", "return_zero",  // 78-7F
    "return_zero", "CdAsyncSetMode", "return_zero", "return_zero", "return_zero", "return_zero", "return_zero",
    "return_zero",  // 80-87
    "return_zero", "return_zero", "return_zero", "return_zero", "return_zero", "return_zero", "return_zero",
    "return_zero",  // 88-8F
    "CdromIoIrqFunc1", "CdromDmaIrqFunc1", "CdromIoIrqFunc2", "CdromDmaIrqFunc2", "CdromGetInt5errCode",
    "CdInitSubFunc", "AddCDROMDevice", "AddMemCardDevice",  // 90-97
    "AddDuartTtyDevice", "add_nullcon_driver", "SystemError", "SystemError", "SetConf", "GetConf",
    "SetCdromIrqAutoAbort", "SetMem",  // 98-9F
    "_boot", "SystemError", "EnqueueCdIntr", "DequeueCdIntr", "CdGetLbn", "CdReadSector", "CdGetStatus",
    "bufs_cb_0",  // A0-A7
    "bufs_cb_1", "bufs_cb_2", "bufs_cb_3", "_card_info", "_card_load", "_card_auto", "bufs_cb_4",
    "card_write_test",  // A8-AF
    "return_zero", "return_zero", "ioabort_raw", "return_zero", "GetSystemInfo",  // B0-B4
};
static_assert(std::size(kNamesA) == 181);

constexpr std::string_view kNamesB[] = {
    "alloc_kernel_memory", "free_kernel_memory", "init_timer", "get_timer", "enable_timer_irq",
    "disable_timer_irq", "restart_timer", "DeliverEvent",  // 00-07
    "OpenEvent", "CloseEvent", "WaitEvent", "TestEvent", "EnableEvent", "DisableEvent", "OpenTh",
    "CloseTh",  // 08-0F
    "ChangeTh", "jump_to_00000000h", "InitPAD2", "StartPAD2", "StopPAD2", "PAD_init2", "PAD_dr",
    "ReturnFromException",  // 10-17
    "ResetEntryInt", "HookEntryInt", "SystemError", "SystemError", "SystemError", "SystemError", "SystemError",
    "SystemError",  // 18-1F
    "UnDeliverEvent", "SystemError", "SystemError", "SystemError", "jump_to_00000000h", "jump_to_00000000h",
    "jump_to_00000000h", "jump_to_00000000h",  // 20-27
    "jump_to_00000000h", "jump_to_00000000h", "SystemError", "SystemError", "jump_to_00000000h",
    "jump_to_00000000h", "jump_to_00000000h", "jump_to_00000000h",  // 28-2F
    "jump_to_00000000h", "jump_to_00000000h", "open", "lseek", "read", "write", "close", "ioctl",  // 30-37
    "exit", "isatty", "getc", "putc", "getchar", "putchar", "gets", "puts",  // 38-3F
    "cd", "format", "firstfile2", "nextfile", "rename", "erase", "undelete", "AddDrv",  // 40-47
    "DelDrv", "PrintInstalledDevices", "InitCARD2", "StartCARD2", "StopCARD2", "_card_info_subfunc",
    "_card_write", "_card_read",  // 48-4F
    "_new_card", "Krom2RawAdd", "SystemError", "Krom2Offset", "_get_errno", "_get_error", "GetC0Table",
    "GetB0Table",  // 50-57
    "_card_chan", "testdevice", "SystemError", "ChangeClearPAD", "_card_status", "_card_wait",  // 58-5D
};
static_assert(std::size(kNamesB) == 94);

constexpr std::string_view kNamesC[] = {
    "EnqueueTimerAndVblankIrqs", "EnqueueSyscallHandler", "SysEnqIntRP", "SysDeqIntRP", "get_free_EvCB_slot",
    "get_free_TCB_slot", "ExceptionHandler", "InstallExceptionHandlers",  // 00-07
    "SysInitMemory", "SysInitKernelVariables", "ChangeClearRCnt", "SystemError", "InitDefInt", "SetIrqAutoAck",
    "return_zero", "return_zero",  // 08-0F
    "return_zero", "return_zero", "InstallDevices", "FlushStdInOutPut", "return_zero", "_cdevinput",
    "_cdevscan", "_circgetc",  // 10-17
    "_circputc", "_ioabort", "set_card_find_mode", "KernelRedirect", "AdjustA0Table", "get_card_find_mode",  // 18-1D
};
static_assert(std::size(kNamesC) == 30);

// A switch rather than an array, because the numbers in use are sparse. Gaps such as 0x08 give
// "?".
std::string_view kernel_name(std::uint8_t n) {
    switch (n) {
        case 0x00: return "SetPadEnableFlag";
        case 0x01: return "ClearPadEnableFlag";
        case 0x02: return "SetPadOutput";
        case 0x03: return "kernel_syscall_check";
        case 0x04: case 0x05: case 0x06: case 0x07: return "kernel_timer_irq";
        case 0x10: return "kernel_file_continue";
        case 0x1F: return "kernel_nop";
        case 0x20: return "kernel_tty_io";
        case 0x28: return "kernel_cd_open";
        case 0x29: return "kernel_cd_read";
        case 0x30: return "kernel_pad_card_check";
        case 0x31: return "kernel_pad_card_irq";
        case 0x32: return "kernel_card_check";
        case 0x33: return "kernel_card_irq";
        case 0x34: return "kernel_card_early_byte";
        case 0x38: return "kernel_cd_io_irq";
        case 0x39: return "kernel_cd_dma_irq";
        case 0x3E: return "kernel_event_next";
        default: return "?";
    }
}

// Indexed by table number; 'K' stands for table 3, which has no vector in kVectors and is reached
// only through stub words.
constexpr char kLetters[4] = {'A', 'B', 'C', 'K'};

struct Vector {
    std::uint32_t entries;  // entry table in RAM
    std::uint32_t count;
    std::uint8_t table;
};

// In the order of the vectors 0xA0, 0xB0 and 0xC0. The counts are those of the RAM tables and
// exceed the name lists, so A(B5h) to A(BFh) can be dispatched but are named "?".
constexpr Vector kVectors[3] = {{0x0200, 0xC0, 0}, {0x0874, 0x60, 1}, {0x0674, 0x20, 2}};

// How an implementation ended.
struct Result {
    // Unimplemented is the default, so a handler that ends in "return {}" reports a call it does
    // not know.
    enum class How : std::uint8_t { Return, Jump, Blocked, Unimplemented } how = How::Unimplemented;
    std::uint32_t value = 0;  // v0 for Return, the address for Jump
    bool flush = false;

    static Result ret(std::uint32_t v) { return {How::Return, v, false}; }
    static Result jump(std::uint32_t a) { return {How::Jump, a, false}; }
};

// Event results carry no flush request, so flush stays false on each path.
Result from_event(const EventCallResult& e) {
    switch (e.how) {
        case EventCallResult::How::Jump:
            return Result::jump(e.value);
        case EventCallResult::How::Blocked:
            return {Result::How::Blocked, 0, false};
        case EventCallResult::How::Return:
            break;
    }
    return Result::ret(e.value);
}

// Unlike from_event, this passes on the flush request for returns and jumps. An Unimplemented
// result becomes the default Result.
Result from_hle(const HleCallResult& h) {
    switch (h.how) {
        case HleCallResult::How::Return:
            return {Result::How::Return, h.value, h.flush};
        case HleCallResult::How::Jump:
            return {Result::How::Jump, h.value, h.flush};
        case HleCallResult::How::Blocked:
            return {Result::How::Blocked, 0, false};
        case HleCallResult::How::Unimplemented:
            break;
    }
    return {};
}

// The file layer and the system services, for tables A and B.
std::optional<Result> file_or_service(Bus& bus, std::uint8_t table, std::uint8_t fn, std::array<std::uint32_t, 32>& r) {
    // An empty optional means the layer does not handle this number and the next one is asked. A
    // layer that does answer ends the search, even if its answer is Unimplemented. Empty from all
    // three lets the caller go on to its own cases.
    if (const auto f = hle_file_call(bus, table, fn, r)) {
        return from_hle(*f);
    }
    if (const auto s = hle_service_call(bus, table, fn, r)) {
        return from_hle(*s);
    }
    if (const auto c = hle_cd_call(bus, table, fn, r)) {
        return from_hle(*c);
    }
    return std::nullopt;
}

Result call_a(Bus& bus, std::uint8_t fn, std::array<std::uint32_t, 32>& r) {
    // The card layer comes first here but after the file and service layers in call_b, so a number
    // claimed by two layers would be decided by this order.
    if (const auto c = hle_card_call(bus, 0, fn, r)) {
        return from_hle(*c);
    }
    if (const auto f = file_or_service(bus, 0, fn, r)) {
        return *f;
    }
    const std::uint32_t a0 = r[4];
    const std::uint32_t a1 = r[5];
    switch (fn) {
        case 0x0C: case 0x0D: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15:
        case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E:
        case 0x1F: case 0x27: case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D:
        case 0x2E: case 0x2F: case 0x30:
            // The optional is dereferenced without a check, so each number listed above must be
            // one that hle_clib_call answers. Add a number here only together with its
            // implementation there.
            return Result::ret(*hle_clib_call(bus, fn, r));
        case 0x0E:  // abs
        case 0x0F:  // labs
            // Negating as unsigned avoids signed overflow: 0x80000000 has no positive counterpart
            // and comes back unchanged, while 0xFFFFFFFF gives 1.
            return Result::ret(static_cast<std::int32_t>(a0) < 0 ? 0u - a0 : a0);
        case 0x25: {  // toupper
            const std::uint32_t c = a0 & 0xFF;
            // Only the low byte of the argument counts and the result is never wider than a byte:
            // 0x161 is cut to 0x61 ('a') and returns 0x41 ('A').
            return Result::ret(c >= 'a' && c <= 'z' ? c & ~0x20u : c);
        }
        case 0x26: {  // tolower
            const std::uint32_t c = a0 & 0xFF;
            return Result::ret(c >= 'A' && c <= 'Z' ? c | 0x20u : c);
        }
        case 0x33:
            return Result::ret(heap_alloc(bus, HeapIndex::User, a0));
        case 0x34:
            heap_free(bus, a0);
            return Result::ret(0);
        case 0x37:
            return Result::ret(heap_calloc(bus, a0, a1));
        case 0x38:
            return Result::ret(heap_realloc(bus, a0, a1));
        case 0x39:
            heap_init(bus, HeapIndex::User, a0, a1);
            return Result::ret(0);
        case 0x3C:
            hle_putchar(bus, a0);
            return Result::ret(0);
        case 0x3E:
            hle_puts(bus, a0);
            return Result::ret(0);
        case 0x3F:
            hle_printf(bus, r);
            return Result::ret(0);
        case 0x44: {  // FlushCache
            Result res = Result::ret(0);
            // Dispatch copies this into out.flush_code, which is how the request leaves this file;
            // no guest memory is touched here.
            res.flush = true;
            return res;
        }
        case 0x9C:
            hle_set_conf(bus, a0, a1, r[6]);
            return Result::ret(0);
        case 0x9D:
            hle_get_conf(bus, a0, a1, r[6]);
            return Result::ret(0);
        case 0xAD: {  // _card_auto
            // Read before the write, since the call returns the previous setting.
            const std::uint32_t old = peek_word(bus, 0x3B0C);
            poke_word(bus, 0x3B0C, a0);
            return Result::ret(old);
        }
        default:
            return {};
    }
}

Result call_b(Bus& bus, std::uint8_t fn, std::array<std::uint32_t, 32>& r) {
    // The event layer is asked before everything else, so the switch below sees only numbers that
    // no layer has claimed.
    if (const auto e = hle_event_call_b(bus, fn, r)) {
        return from_event(*e);
    }
    if (const auto f = file_or_service(bus, 1, fn, r)) {
        return *f;
    }
    if (const auto c = hle_card_call(bus, 1, fn, r)) {
        return from_hle(*c);
    }
    const std::uint32_t a0 = r[4];
    switch (fn) {
        case 0x00:
            return Result::ret(heap_alloc(bus, HeapIndex::Kernel, a0));
        case 0x01:
            heap_free(bus, a0);
            return Result::ret(0);
        case 0x12:
            return Result::ret(pad_init_buffers(bus, a0, r[5], r[6], r[7]));
        case 0x13:
        case 0x14:
        case 0x15: {  // StartPAD2, StopPAD2, PAD_init2: leave through system call 2
            // Zero means the pad call is finished and returns normally. Otherwise v0 is loaded by
            // hand, because a Jump outcome carries no return value, and a0 is set to 2 as the
            // system call number before control moves to the guest's syscall stub. ra is left
            // alone.
            const std::uint32_t v = fn == 0x13   ? pad_start(bus)
                                    : fn == 0x14 ? pad_stop(bus)
                                                 : pad_init_type(bus, a0, r[5], r[6], r[7], r[29]);
            if (v == 0) {
                return Result::ret(0);
            }
            r[2] = v;
            r[4] = 2;
            return Result::jump(hle_kernel_image_once().syscall_stub);
        }
        case 0x16:
            return Result::ret(pad_read_buttons(bus));
        case 0x18:  // ResetEntryInt
            // Both hook calls write the same word at 0x0A44: this one restores the default exit
            // buffer and returns its address, the next one stores the caller's pointer.
            poke_word(bus, 0x0A44, kExitBufferDefault);
            return Result::ret(kExitBufferDefault);
        case 0x19:  // HookEntryInt
            poke_word(bus, 0x0A44, a0);
            return Result::ret(0);
        case 0x3D:
            hle_putchar(bus, a0);
            return Result::ret(0);
        case 0x3F:
            hle_puts(bus, a0);
            return Result::ret(0);
        case 0x50:  // _new_card
            poke_word(bus, 0x3B58, 1);
            // Handing back r[2] keeps v0 as the caller had it, for a call that has no result of
            // its own. ChangeClearPAD does the same.
            return Result::ret(r[2]);
        case 0x54:  // _get_errno
            return Result::ret(peek_word(bus, 0x0A90));
        case 0x58:  // _card_chan
            return Result::ret(peek_word(bus, 0x3B5C));
        case 0x5B:  // ChangeClearPAD
            poke_word(bus, 0x0A1C, a0);
            return Result::ret(r[2]);
        case 0x5C: {  // _card_status
            // Accepts a plain port number or a channel with the port in bit 4: 0x10 gives (0x10 >>
            // 4) & 1 = 1, so the word at 0x3B14 is read.
            const std::uint32_t port = a0 < 2 ? a0 : (a0 >> 4) & 1;
            return Result::ret(peek_word(bus, 0x3B10 + 4 * port));
        }
        default:
            return {};
    }
}

Result call_c(Bus& bus, std::uint8_t fn, std::array<std::uint32_t, 32>& r) {
    // Events first, then the exception chain; chain results are plain values, so they can only
    // return, not jump or block.
    if (const auto e = hle_event_call_c(bus, fn, r)) {
        return from_event(*e);
    }
    if (const auto v = hle_chain_call_c(bus, fn, r)) {
        return Result::ret(*v);
    }
    const std::uint32_t a0 = r[4];
    const std::uint32_t a1 = r[5];
    switch (fn) {
        case 0x00:
            enqueue_timer_and_vblank_irqs(bus, a0, true);
            return Result::ret(0);
        case 0x07: {
            install_exception_handlers(bus);
            Result res = Result::ret(0);
            // Installing the handlers asks for the same code flush as FlushCache.
            res.flush = true;
            return res;
        }
        case 0x08:
            heap_init(bus, HeapIndex::Kernel, a0, a1);
            return Result::ret(0);
        case 0x0C:
            init_def_int(bus, a0);
            return Result::ret(0);
        case 0x0D:  // SetIrqAutoAck
            // The table has eleven words, 0x0A60 to 0x0A88. A larger index is ignored, as it would
            // overwrite the kernel variables that follow, such as the error number at 0x0A90.
            if (a0 <= 10) {
                poke_word(bus, 0x0A60 + 4 * a0, a1);
            }
            return Result::ret(0);
        case 0x1A:  // set_card_find_mode
            poke_word(bus, 0x3BC4, a0);
            return Result::ret(0);
        case 0x1D:  // get_card_find_mode
            return Result::ret(peek_word(bus, 0x3BC4));
        default:
            return {};
    }
}

Result call_kernel(Bus& bus, std::uint8_t fn, std::array<std::uint32_t, 32>& r) {
    // Names such as kernel_card_check (0x32) and kernel_card_irq (0x33) have no case below, so the
    // card layer is the only one that can answer them.
    if (const auto c = hle_card_call(bus, 3, fn, r)) {
        return from_hle(*c);
    }
    switch (fn) {
        case 0x00:
            poke_word(bus, 0x0A2C, 1);
            return Result::ret(0);
        case 0x01:
            poke_word(bus, 0x0A2C, 0);
            return Result::ret(0);
        case 0x02:
            // Copies a0 to a3 into four consecutive words, 0x0A30 to 0x0A3C.
            for (std::uint32_t i = 0; i < 4; ++i) {
                poke_word(bus, 0x0A30 + 4 * i, r[4 + i]);
            }
            return Result::ret(0);
        case 0x04: case 0x05: case 0x06: case 0x07:
            // Functions 4 to 7 map to indexes 0 to 3.
            return from_event(kernel_timer_irq(bus, fn - 0x04u));
        case 0x3E:
            return from_event(kernel_event_next(bus, r));
        case 0x03:
            return from_event(kernel_syscall_check(bus, r));
        case 0x39:
            return from_event(kernel_cd_dma_irq(bus));
        case 0x10:
            return from_hle(kernel_file_continue(bus, r));
        case 0x28:
        case 0x29:
        case 0x38:
            // Another unchecked dereference: hle_cd_call must answer these three numbers for table
            // 3.
            return from_hle(*hle_cd_call(bus, 3, fn, r));
        case 0x1F:
            return Result::ret(0);
        case 0x30:
            return Result::ret(kernel_pad_card_check(bus) ? 1 : 0);
        case 0x31:
            // While the handler reports false the call blocks and is retried. Once it is through,
            // queued events are delivered, and a result from that delivery replaces the plain
            // return of 1, since it may have to jump into guest code.
            if (!kernel_pad_card_irq(bus)) {
                return {Result::How::Blocked, 0, false};
            }
            if (const auto e = deliver_queued_events(bus, r, r[31], 1)) {
                return from_event(*e);
            }
            return Result::ret(1);
        case 0x20:
            return Result::ret(kernel_tty_io(bus, r[4], r[5]));
        default:
            return {};
    }
}

// The modelled cost of a Return, from the arguments at the call.
std::uint32_t return_cycles(std::uint8_t table, std::uint8_t fn, const std::array<std::uint32_t, 4>& args,
                            std::uint32_t v0) {
    // Caps the length at 2 MiB so the products fit in 32 bits: the largest, 405 * 0x200000 / 2, is
    // 424673280. The multiplication itself is done in 64 bits.
    const auto bytes = [](std::uint32_t n) -> std::uint64_t {
        return std::min<std::uint64_t>(n, 0x200000);
    };
    if (table == 0) {
        // The length is tested as signed, so zero and negative lengths fall through to the flat
        // cost of 2. For 16 bytes the cost is 322 + 132 * 16 = 2434.
        if (fn == 0x28 && static_cast<std::int32_t>(args[1]) > 0) {
            return static_cast<std::uint32_t>(322 + 132 * bytes(args[1]));
        }
        if (fn == 0x2A && static_cast<std::int32_t>(args[2]) > 0) {
            // Costs 202.5 cycles per byte, multiplied before halving to keep the fraction: 3 bytes
            // give 243 + 1215 / 2 = 850 in integer arithmetic.
            return static_cast<std::uint32_t>(243 + (405 * bytes(args[2])) / 2);
        }
        if (fn == 0x2B && static_cast<std::int32_t>(args[2]) > 0) {
            return static_cast<std::uint32_t>(314 + 132 * bytes(args[2]));
        }
    }
    if (table == 1 && fn == 0x0B) {
        // TestEvent is priced by its result, which is why v0 is passed in.
        return v0 == 1 ? 48 : 43;
    }
    return 2;
}

bool trace_on() {
    // The switch is read once, on first use; a later change to it has no effect.
    static const bool on = switches::trace_hle_bios();
    return on;
}

// The table and function of the call at pc, or nothing.
struct Decoded {
    std::uint8_t table;
    std::uint8_t function;
};

}  // namespace

std::string_view bios_call_name(std::uint8_t table, std::uint8_t function) {
    switch (table) {
        case 0:
            // The bound is the length of the name list, not the size of the RAM table, so any byte
            // is a valid argument.
            return function < std::size(kNamesA) ? kNamesA[function] : "?";
        case 1:
            return function < std::size(kNamesB) ? kNamesB[function] : "?";
        case 2:
            return function < std::size(kNamesC) ? kNamesC[function] : "?";
        case 3:
            return kernel_name(function);
        default:
            return "?";
    }
}

std::string format_bios_call_record(const BiosCallRecord& r) {
    char buf[256];
    // The mask keeps the letter index within the four entries of kLetters, and the precision
    // argument prints the name by length. snprintf cuts a line that would exceed the buffer.
    std::snprintf(buf, sizeof buf,
                  "%c(%02Xh) %.*s a0=0x%08x a1=0x%08x a2=0x%08x a3=0x%08x ra=0x%08x cycle=%" PRIu64,
                  kLetters[r.table & 3], r.function, static_cast<int>(r.name.size()), r.name.data(), r.a0, r.a1,
                  r.a2, r.a3, r.ra, r.cycle);
    std::string out = buf;
    return out;
}

void hle_note_call(Bus& bus, std::uint8_t table, std::uint8_t function) {
    // Kernel-internal calls (table 3) are neither counted nor traced.
    if (table > 2) {
        return;
    }
    std::uint32_t& c = bus.hle.hle_call_counts[table][function];
    // The counter stops at its maximum instead of wrapping to zero, so a function that was called
    // never looks uncalled.
    if (c != std::numeric_limits<std::uint32_t>::max()) {
        ++c;
    }
    if (trace_on()) {
        std::fprintf(stderr, "[hle-bios] %c(%02xh)\n", kLetters[table], function);
    }
}

void hle_record_unimplemented(Bus& bus, std::uint8_t table, std::uint8_t function, std::uint8_t status,
                              std::array<std::uint32_t, 4> args, std::uint32_t ra) {
    // There is one record per table and function. A repeat only raises its count, so the
    // arguments, return address and cycle stay those of the first call, and the message is printed
    // once even if a game makes the call in every frame.
    for (BiosCallRecord& r : bus.hle.unimplemented_calls) {
        if (r.table == table && r.function == function) {
            if (r.count != std::numeric_limits<std::uint64_t>::max()) {
                ++r.count;
            }
            return;
        }
    }
    BiosCallRecord r;
    r.a0 = args[0];
    r.a1 = args[1];
    r.a2 = args[2];
    r.a3 = args[3];
    r.name = std::string(bios_call_name(table, function));
    r.cycle = bus.cycle;
    r.count = 1;
    r.ra = ra;
    r.function = function;
    r.table = table;
    r.status = status;
    std::fprintf(stderr, "[hle-bios] unimplemented %s\n", format_bios_call_record(r).c_str());
    bus.hle.unimplemented_calls.push_back(std::move(r));
}

void hle_log_call(Bus& bus, std::uint8_t table, std::uint8_t function, std::uint8_t status,
                  std::array<std::uint32_t, 4> args, std::uint32_t ra) {
    // Unimplemented calls are counted as well as recorded.
    if (status == kBiosStatusUnimplemented) {
        hle_record_unimplemented(bus, table, function, status, args, ra);
    }
    hle_note_call(bus, table, function);
}

std::string first_unimplemented(const Bus& bus) {
    // Records are appended as they first occur, so the first match is the earliest. The result is
    // an empty string when there is none.
    for (const BiosCallRecord& r : bus.hle.unimplemented_calls) {
        if (r.status == kBiosStatusUnimplemented) {
            return format_bios_call_record(r);
        }
    }
    return {};
}

void write_synthetic_bios(std::span<std::uint8_t> bios) { build_bios_image(bios); }

BiosCallOutcome hle_bios_dispatch(std::uint32_t pc, Bus& bus, std::array<std::uint32_t, 32>& regs) {
    BiosCallOutcome out;
    // Drops the segment bits and accepts only the first 64 KiB: 0x800000A0 and 0xA00000A0 both
    // pass as 0xA0, while 0x80010000 is turned away with the default outcome. This runs before any
    // memory is read.
    if ((pc & 0x1FFF0000) != 0) {
        return out;
    }
    const std::uint32_t low = pc & 0xFFFF;
    // Copied before the handler runs, because handlers get the registers by reference and may
    // change them; call_b sets a0 to 2 on its pad path. Costs and records need the values at the
    // call.
    const std::array<std::uint32_t, 4> args{regs[4], regs[5], regs[6], regs[7]};
    Decoded call{};
    if (low == 0xA0 || low == 0xB0 || low == 0xC0) {
        const Vector& v = kVectors[(low - 0xA0) >> 4];
        // t1 holds the function number at the three vectors.
        const std::uint32_t n = regs[9];
        if (n >= v.count) {
            const auto fn = static_cast<std::uint8_t>(n & 0xFF);
            // Numbers beyond the RAM table must not index it. The call is recorded under its low
            // byte and returns 0 to ra, but is not added to the call counts.
            hle_record_unimplemented(bus, v.table, fn, kBiosStatusUnimplemented, args, regs[31]);
            out.kind = BiosCallKind::Return;
            out.v0 = 0;
            out.target = regs[31];
            out.cycles = 2;
            out.status = kBiosStatusUnimplemented;
            out.table = v.table;
            out.function = fn;
            return out;
        }
        // The table is read from RAM on each call, so a replaced entry takes effect at once.
        const std::uint32_t entry = peek_word(bus, v.entries + 4 * n);
        const std::uint32_t w = peek_word(bus, entry);
        if (!is_bios_stub_word(w)) {
            // The entry leads somewhere else (a game patched the table).
            out.kind = BiosCallKind::Jump;
            out.target = entry;
            out.cycles = 2;
            out.table = v.table;
            out.function = static_cast<std::uint8_t>(n);
            return out;
        }
        // Table and function come from the stub, not from t1, so an entry pointing at another
        // function's stub runs that function. Bits 14-15 hold the table and bits 6-13 the number:
        // 0x42C0 in the low bits decodes to table 1, function 0x0B.
        call = {static_cast<std::uint8_t>((w >> 14) & 3), static_cast<std::uint8_t>((w >> 6) & 0xFF)};
    } else {
        // The pc may also stand on a stub itself, when the guest jumps to an entry's address
        // without using a vector. Any other word is ordinary guest code and yields the default
        // outcome.
        const std::uint32_t w = load_le32(&bus.ram[low]);
        if (!is_bios_stub_word(w)) {
            return out;
        }
        call = {static_cast<std::uint8_t>((w >> 14) & 3), static_cast<std::uint8_t>((w >> 6) & 0xFF)};
    }

    Result res;
    switch (call.table) {
        case 0: res = call_a(bus, call.function, regs); break;
        case 1: res = call_b(bus, call.function, regs); break;
        case 2: res = call_c(bus, call.function, regs); break;
        default: res = call_kernel(bus, call.function, regs); break;
    }
    out.table = call.table;
    out.function = call.function;
    out.flush_code = res.flush ? 1 : 0;
    switch (res.how) {
        case Result::How::Return:
            out.kind = BiosCallKind::Return;
            out.v0 = res.value;
            // Read after the handler has run, so a handler that changes ra also changes where the
            // call returns.
            out.target = regs[31];
            out.cycles = return_cycles(call.table, call.function, args, res.value);
            hle_note_call(bus, call.table, call.function);
            break;
        case Result::How::Jump:
            out.kind = BiosCallKind::Jump;
            out.target = res.value;
            out.cycles = 2;
            hle_note_call(bus, call.table, call.function);
            break;
        case Result::How::Blocked:
            out.kind = BiosCallKind::Jump;
            // The target is the call's own pc, so the same call runs again until it can finish. It
            // is not counted here; only the attempt that completes is. Handlers that block must
            // leave the registers fit for that second run.
            out.target = pc;
            out.cycles = 2;
            out.blocked = 1;
            // The guest waits on a device or an event: the step brings the
            // devices (the CD-ROM drive among them) up to date and takes
            // a pending interrupt, as it would in the guest's own wait loop.
            out.check_interrupts = 1;
            break;
        case Result::How::Unimplemented:
            // The guest goes on with 0 in v0, so an unknown call does not stop it.
            out.kind = BiosCallKind::Return;
            out.v0 = 0;
            out.target = regs[31];
            out.cycles = 2;
            out.status = kBiosStatusUnimplemented;
            hle_log_call(bus, call.table, call.function, out.status, args, regs[31]);
            break;
    }
    return out;
}

// Tells whether a dispatch at this pc would block, without running the call: the bus and registers
// are const. The decoding has to match hle_bios_dispatch, and a call there that gains a way to
// block needs a test here too.
bool bios_call_would_block(std::uint32_t pc, const Bus& bus, const std::array<std::uint32_t, 32>& regs) {
    if ((pc & 0x1FFF0000) != 0) {
        return false;
    }
    const std::uint32_t low = pc & 0xFFFF;
    std::uint32_t w;
    if (low == 0xA0 || low == 0xB0 || low == 0xC0) {
        const Vector& v = kVectors[(low - 0xA0) >> 4];
        if (regs[9] >= v.count) {
            return false;
        }
        // The inner read gives the entry address, the outer one the word stored there.
        w = peek_word(bus, peek_word(bus, v.entries + 4 * regs[9]));
    } else {
        w = load_le32(&bus.ram[low]);
    }
    if (!is_bios_stub_word(w)) {
        return false;
    }
    const std::uint32_t table = (w >> 14) & 3;
    const std::uint32_t fn = (w >> 6) & 0xFF;
    if (table == 1 && fn == 0x0A) {  // WaitEvent
        // The low half of the handle is the index into 28-byte event blocks, and 0x124 holds the
        // table's size in bytes. Handle 0xF1000003 gives index 3, whose status is at base + 88. A
        // missing table or an index past its end does not block.
        const std::uint32_t index = regs[4] & 0xFFFF;
        const std::uint32_t base = peek_word(bus, 0x120);
        const std::uint32_t count = peek_word(bus, 0x124) / 28;
        return base != 0 && index < count && peek_word(bus, base + 28 * index + 4) == 0x2000;
    }
    if (table == 0 && (fn == 0x55 || fn == 0x70)) {  // _bu_init
        // Any nonzero word at 0x3BC0 selects port 1, whose two words are at 0x3B8C and 0x3B1C.
        // Both must be nonzero for the call to wait.
        const std::uint32_t p = peek_word(bus, 0x3BC0) == 0 ? 0 : 1;
        return peek_word(bus, 0x3B88 + 4 * p) != 0 && peek_word(bus, 0x3B18 + 4 * p) != 0;
    }
    if (cd_call_would_block(bus, table, fn)) {  // the cdrom device waiting on the drive
        return true;
    }
    if (table == 1 && fn == 0x5D) {  // _card_wait while the port's transfer runs
        return !card_wait_ready(bus, regs[4]).ready;
    }
    return false;
}

std::uint32_t current_tcb_pointer(const Bus& bus) {
    // Goes through two pointers: the word at 0x108 gives the address of a holder, and the holder's
    // first word is the result. A zero at 0x108 returns 0 instead of reading address 0.
    const std::uint32_t holder = load_le32(&bus.ram[0x108]);
    if (holder == 0) {
        return 0;
    }
    return peek_word(bus, holder);
}

}  // namespace corvane
