#pragma once
// The guest code of the synthetic BIOS: the exception handler, the return
// from an exception, event delivery, the root-counter and default-interrupt
// verifiers and the glue routines the native calls continue into, assembled
// once per process into a layout with known guest addresses.

#include <array>
#include <cstdint>
#include <vector>

namespace corvane {

class KernelAssembler;

inline constexpr std::uint32_t KERNEL_CODE = 0x2600;
inline constexpr std::uint32_t KERNEL_CODE_END = 0x3000;
inline constexpr std::uint32_t EXCEPTION_HANDLER = 0xC80;
inline constexpr std::uint32_t EXCEPTION_HANDLER_END = 0xF00;

struct KernelLayout {
    std::vector<std::uint32_t> words;    // from KERNEL_CODE
    std::vector<std::uint32_t> handler;  // from EXCEPTION_HANDLER
    std::array<std::uint32_t, 4> rcnt{};
    std::uint32_t return_from_exception = 0;
    std::uint32_t deliver_event = 0;
    std::uint32_t defint = 0;
    std::uint32_t unresolved_glue = 0;
    std::uint32_t syscall_stub = 0;
    std::uint32_t exec = 0;
    std::uint32_t get_conf = 0;
    std::uint32_t card_early = 0;
    std::uint32_t card_fast_rfe = 0;
    std::uint32_t hang = 0;
};

// Assembles the kernel afresh (the tests' entry; the machine uses
// hle_kernel_image_once).
[[nodiscard]] KernelLayout build_kernel_layout();
// The process-wide layout, built on first use and then only read.
[[nodiscard]] const KernelLayout& hle_kernel_image_once();

// The addresses of the labels rcnt0..rcnt3.
[[nodiscard]] std::array<std::uint32_t, 4> rcnt_addresses(const KernelAssembler& as);

// The four words of the exception vector (jump to the handler).
[[nodiscard]] std::array<std::uint32_t, 4> exception_vector_words();

}  // namespace corvane
