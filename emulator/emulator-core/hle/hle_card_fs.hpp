#pragma once
// The kernel's memory-card file system, lower half: the card layout (1024
// frames of 128 bytes; block k is frames 64k..64k+63; frame 0 the "MC"
// header, frames 1-15 the directory, 16-35 the broken-frame list, 36-55 the
// replacement frames, 63 the write-test frame), the copy of each port's
// directory kept in guest RAM, and resumable frame-level steps on top of the
// port driver. A step keeps at most one card request outstanding and all its
// progress in kernel words; the caller calls it again with the same
// arguments until it answers finished. No host-side state.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

struct Bus;

namespace card_fs {
inline constexpr std::uint32_t auto_format = 0x3B0C;
inline constexpr std::uint32_t valid = 0x3B80;      // + 4p
inline constexpr std::uint32_t issued = 0x3B88;     // + 4p
inline constexpr std::uint32_t load_state = 0x3B90; // + 4p
inline constexpr std::uint32_t load_frame = 0x3B98; // + 4p
inline constexpr std::uint32_t format_count = 0x3BA0;  // + 4p
inline constexpr std::uint32_t dirty_mask = 0x3BB8;
inline constexpr std::uint32_t last_slot = 0x3BBC;
inline constexpr std::uint32_t frame_buffer = 0x3C00;  // + 128p
inline constexpr std::uint32_t cache = 0x3D00;         // + 480p + 32s
inline constexpr std::uint32_t broken = 0x40C0;        // + 80p + 4k

inline constexpr std::uint32_t kFirst = 0x51;
inline constexpr std::uint32_t kMiddle = 0x52;
inline constexpr std::uint32_t kLast = 0x53;
inline constexpr std::uint32_t kFree = 0xA0;
inline constexpr std::uint32_t kDeletedFirst = 0xA1;

[[nodiscard]] constexpr std::uint32_t entry(std::uint32_t p, std::uint32_t slot) { return cache + 480 * p + 32 * slot; }
[[nodiscard]] constexpr std::uint32_t buffer(std::uint32_t p) { return frame_buffer + 128 * p; }
}  // namespace card_fs

// The answer of a step: not finished, or finished with a value.
struct CardStep {
    bool finished = false;
    std::uint32_t value = 0;

    static CardStep pending() { return {false, 0}; }
    static CardStep done(std::uint32_t v) { return {true, v}; }
};

struct CardFind {
    bool found = false;
    std::uint32_t value = 0;  // the frame, or the slot (15 when nothing matched)
};

// Submits (first call) or collects (later calls) one frame transfer of the
// port in bit 4 of `device_word`; a refused request finishes with 5.
[[nodiscard]] CardStep card_frame_op(Bus& bus, std::uint32_t device_word, std::uint32_t frame,
                                     std::uint32_t guest_buffer, bool write);
// Loads the port's directory into the cache: 1 loaded, else a result code
// (3 also: no header; 5 also: a rejected frame).
[[nodiscard]] CardStep card_load_step(Bus& bus, std::uint32_t port, bool write_test);
[[nodiscard]] CardStep card_format_step(Bus& bus, std::uint32_t port);
// Writes the dirty directory frames, the last slot after all others.
[[nodiscard]] CardStep card_writeback_step(Bus& bus, std::uint32_t port);

// The card frame holding byte `offset` of the file starting at `slot`.
[[nodiscard]] CardFind card_file_frame(const Bus& bus, std::uint32_t port, std::uint32_t slot, std::uint32_t offset);
[[nodiscard]] std::vector<std::uint32_t> card_block_chain(const Bus& bus, std::uint32_t port, std::uint32_t first);
[[nodiscard]] std::vector<std::uint32_t> card_free_blocks(const Bus& bus, std::uint32_t port, std::uint32_t wanted);
[[nodiscard]] CardFind card_find_entry(const Bus& bus, std::uint32_t port, std::uint32_t from, std::uint32_t state,
                                       std::span<const std::uint8_t> pattern, bool star);
// Whether a 21-byte directory name matches `pattern`.
[[nodiscard]] bool card_name_matches(std::span<const std::uint8_t> name, std::span<const std::uint8_t> pattern,
                                     bool star);
[[nodiscard]] std::array<std::uint8_t, 21> card_entry_name(const Bus& bus, std::uint32_t port, std::uint32_t slot);
void card_store_name(Bus& bus, std::uint32_t port, std::uint32_t slot, std::span<const std::uint8_t> name);
void card_clear_cache(Bus& bus, std::uint32_t port);
void card_free_entry(Bus& bus, std::uint32_t port, std::uint32_t slot);

// Bytes from `address` up to a NUL, an unreadable byte or `limit` bytes.
[[nodiscard]] std::vector<std::uint8_t> read_guest_cstring(const Bus& bus, std::uint32_t address, std::uint32_t limit);

// XOR of the first 127 bytes: the checksum byte of a card frame.
[[nodiscard]] std::uint8_t card_frame_checksum(std::span<const std::uint8_t> frame);

}  // namespace corvane
