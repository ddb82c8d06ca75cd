#pragma once
// The GPU's video memory: 1024 x 512 16-bit words, row-major (word index =
// y * 1024 + x). A pixel holds red in bits 0-4, green 5-9, blue 10-14 and
// the mask bit in bit 15.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvane {

inline constexpr std::uint32_t kVramWidth = 1024;
inline constexpr std::uint32_t kVramHeight = 512;
inline constexpr std::size_t kVramWords = std::size_t{kVramWidth} * kVramHeight;
inline constexpr std::uint32_t kVramIndexMask = kVramWords - 1;

// Owns the 1 MiB buffer; created zero-filled. Indexing is the caller's
// business; `at` wraps columns and rows so a guest coordinate never leaves
// the buffer.
struct Vram {
    std::unique_ptr<std::uint16_t[]> words;

    [[nodiscard]] std::uint16_t* get() noexcept { return words.get(); }
    [[nodiscard]] const std::uint16_t* get() const noexcept { return words.get(); }
    [[nodiscard]] std::uint16_t& operator[](std::size_t i) noexcept { return words[i]; }
    [[nodiscard]] std::uint16_t operator[](std::size_t i) const noexcept { return words[i]; }
    [[nodiscard]] std::uint16_t& at(std::uint32_t x, std::uint32_t y) noexcept {
        return words[((y & (kVramHeight - 1)) * kVramWidth) + (x & (kVramWidth - 1))];
    }
    [[nodiscard]] std::uint16_t at(std::uint32_t x, std::uint32_t y) const noexcept {
        return words[((y & (kVramHeight - 1)) * kVramWidth) + (x & (kVramWidth - 1))];
    }
};

[[nodiscard]] Vram new_vram();

// Fills the inclusive rectangle (x0, y0)-(x1, y1) with `value`. Coordinates
// are clamped to the last column and row, not clipped; nothing is written
// when the unclamped end lies before the clamped start.
void vram_fill_rect(Vram& vram, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1,
                    std::uint16_t value) noexcept;

}  // namespace corvane
