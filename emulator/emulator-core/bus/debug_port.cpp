/*
 * Turns word writes to the three port registers into a bounded record of markers and text lines.
 * Markers go straight into their ring with the argument last written, while text bytes collect in
 * a line buffer that enters its own ring when a line end arrives. Both rings drop their oldest
 * entry when full, but the counters and per-id statistics cover everything ever written.
 */
#include "emulator-core/bus/debug_port.hpp"

#include <algorithm>
#include <limits>

#include "emulator-core/common/types.hpp"

namespace corvane {

DebugMarkerPort::DebugMarkerPort()
    : markers_(std::make_unique<DebugMarker[]>(kDebugMarkerCapacity)),
      lines_(std::make_unique<DebugTextLine[]>(kDebugLineCapacity)) {}

std::unique_ptr<DebugMarkerPort> init_core_buffers() { return std::make_unique<DebugMarkerPort>(); }

bool DebugMarkerPort::write(std::uint32_t phys, std::uint32_t value, std::uint64_t cycle) noexcept {
    switch (phys) {
        case kDebugMarkerAddress:
            add_marker(value, cycle);
            return true;
        case kDebugArgumentAddress:
            argument_ = value;
            return true;
        case kDebugTextAddress:
            add_text_byte(static_cast<std::uint8_t>(value), cycle);
            return true;
        default:
            return false;
    }
}

void DebugMarkerPort::add_marker(std::uint32_t word, std::uint64_t cycle) noexcept {
    const auto code = static_cast<std::uint8_t>(word >> 24);
    const auto id = static_cast<std::uint16_t>(word & 0xFFFF);
    // Codes 1 to 6 become kinds 0 to 5; 0 and everything from 7 up share kind 6, and the raw code
    // is stored beside it.
    const std::uint8_t kind = (code >= 1 && code <= 6) ? static_cast<std::uint8_t>(code - 1) : 6;
    if (code == 1) {
        code1_count_ = sat_add(code1_count_, std::uint64_t{1});
    }
    // The bound protects the statistics arrays. A larger id still gets its marker below.
    if (code == 4 && id < kDebugValueIds) {
        value_sum_[id] = sat_add(value_sum_[id], std::uint64_t{argument_});
        value_max_[id] = std::max(value_max_[id], argument_);
        value_last_[id] = argument_;
    }
    // Moving the head frees the oldest slot, and with the size reduced by one the index below
    // lands on exactly that slot.
    if (marker_size_ == kDebugMarkerCapacity) {
        marker_head_ = (marker_head_ + 1) % kDebugMarkerCapacity;
        --marker_size_;
    }
    markers_[(marker_head_ + marker_size_) % kDebugMarkerCapacity] = DebugMarker{cycle, argument_, id, kind, code};
    ++marker_size_;
}

void DebugMarkerPort::add_text_byte(std::uint8_t byte, std::uint64_t cycle) noexcept {
    if (byte == 0x0D) {
        return;
    }
    if (byte == 0x00 || byte == 0x0A) {
        end_line();
        return;
    }
    // A line carries the cycle and code 1 count of its first byte, not of its end.
    if (line_length_ == 0) {
        line_first_cycle_ = cycle;
        line_first_count_ = code1_count_;
    } else if (line_length_ >= kDebugLineMax) {
        line_truncated_ = true;
        return;
    }
    const bool printable = byte == 0x20 || byte == 0x09 || (byte >= 0x21 && byte <= 0x7E);
    line_text_[line_length_++] = printable ? static_cast<char>(byte) : '.';
}

void DebugMarkerPort::end_line() noexcept {
    // Blank lines leave no entry, so a line feed followed by a zero byte ends only one line.
    if (line_length_ == 0) {
        return;
    }
    if (line_size_ == kDebugLineCapacity) {
        line_head_ = (line_head_ + 1) % kDebugLineCapacity;
        --line_size_;
    }
    DebugTextLine& out = lines_[(line_head_ + line_size_) % kDebugLineCapacity];
    std::copy_n(line_text_.begin(), line_length_, out.bytes.begin());
    std::size_t len = line_length_;
    // The slot is three bytes longer than the line buffer, so the dots fit even after a full 384
    // characters.
    if (line_truncated_) {
        out.bytes[len++] = '.';
        out.bytes[len++] = '.';
        out.bytes[len++] = '.';
    }
    out.length = static_cast<std::uint16_t>(len);
    out.first_cycle = line_first_cycle_;
    out.code1_count = line_first_count_;
    ++line_size_;
    // The zero length is what makes the next byte stamp a new line.
    line_length_ = 0;
    line_truncated_ = false;
    line_first_cycle_ = 0;
    line_first_count_ = 0;
}

std::vector<std::string_view> active_oracle_names(std::span<const LimitOracleName> table, std::uint32_t mask) {
    // The names are views of the table's text and stay valid only as long as that text does. Mask
    // bits that no entry has are ignored.
    std::vector<std::string_view> names;
    for (const LimitOracleName& o : table) {
        if ((o.bit & mask) != 0) {
            names.push_back(o.name);
        }
    }
    return names;
}

}  // namespace corvane
