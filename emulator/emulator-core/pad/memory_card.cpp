/*
 * Plays the card's side of the serial protocol as a state machine held in the caller's MemoryCard.
 * card_exchange sends next_reply, then the current state consumes the incoming byte and prepares
 * the reply after it, so output runs one exchange behind input. The address byte moves Idle to
 * Addressed, the command byte selects the read, write or ID handler, and that handler counts steps
 * until go_idle ends the command. Written data reaches the image only after a full sector and a
 * matching checksum have arrived.
 */
#include "emulator-core/pad/memory_card.hpp"

#include <algorithm>
#include <stdexcept>

namespace corvane {

namespace {

constexpr std::uint8_t kAddressByte = 0x81;
constexpr std::uint8_t kCardReadCommand = 0x52;
constexpr std::uint8_t kGetIdCommand = 0x53;
constexpr std::uint8_t kWriteCommand = 0x57;
constexpr std::uint8_t kStatusGood = 0x47;
constexpr std::uint8_t kStatusBad = 0x4E;

constexpr std::size_t kSector = kMemoryCardSectorBytes;
// Steps of a read or write before the first data byte.
constexpr unsigned kDataStep = 6;

// Both bytes come straight off the wire, so the result can be as high as 0xFFFF and callers must
// check it against kMemoryCardLastSector. High 0x01 and low 0x23 give 0x123, sector 291.
unsigned sector_number(const MemoryCard& card) noexcept {
    return (static_cast<unsigned>(card.sector_high) << 8) | card.sector_low;
}

std::uint8_t sector_byte(const MemoryCard& card, unsigned index) noexcept {
    const unsigned sector = sector_number(card);
    // The image is a public vector, so its size is checked along with the sector before indexing.
    // Sector 0x400 therefore reads as 0xFF bytes, and the read command still runs to its end.
    if (sector > kMemoryCardLastSector || card.image.size() != kMemoryCardBytes) {
        return 0xFF;
    }
    return card.image[sector * kSector + (index % kSector)];
}

// The caller chooses `next` because the idle card still sends that byte at the following exchange;
// a rejected write delivers its bad status this way. Sector number and checksum keep their values.
void go_idle(MemoryCard& card, std::uint8_t next) noexcept {
    card.state = CardState::Idle;
    card.step = 0;
    card.byte_index = 0;
    card.next_reply = next;
}

// Each handler receives the byte, may prepare the next reply and says
// whether an acknowledge follows. `step` counts the bytes after the command
// byte.

bool read_step(MemoryCard& card, std::uint8_t byte) noexcept {
    const unsigned s = card.step++;
    switch (s) {
        case 0: card.next_reply = 0x5D; return true;
        case 1: card.next_reply = 0x00; return true;
        case 2:
            card.sector_high = byte;
            card.next_reply = byte;
            return true;
        case 3:
            card.sector_low = byte;
            // The checksum covers the sector bytes as well, so it starts here and the data is
            // folded in later. Sector 0x3FF starts it at 0x03 ^ 0xFF = 0xFC.
            card.checksum = static_cast<std::uint8_t>(card.sector_high ^ card.sector_low);
            card.next_reply = 0x5C;
            return true;
        case 4: card.next_reply = 0x5D; return true;
        case 5: card.next_reply = card.sector_high; return true;
        case 6:
            card.next_reply = card.sector_low;
            card.byte_index = 0;
            return true;
        default: break;
    }
    // s = 7: sector low is on the wire; from 7 on, data bytes are prepared.
    if (card.byte_index < kSector) {
        const std::uint8_t data = sector_byte(card, card.byte_index);
        card.checksum ^= data;
        card.next_reply = data;
        ++card.byte_index;
        return true;
    }
    // Steps 7 to 134 prepare the 128 data bytes, step 135 the checksum and step 136 the status.
    // Step 137 puts the status on the wire and ends the command without acknowledge.
    if (s == 7 + kSector) {
        card.next_reply = card.checksum;
        return true;
    }
    if (s == 8 + kSector) {
        card.next_reply = kStatusGood;
        return true;
    }
    go_idle(card, 0xFF);
    return false;
}

bool write_step(MemoryCard& card, std::uint8_t byte) noexcept {
    const unsigned s = card.step++;
    switch (s) {
        case 0: card.next_reply = 0x5D; return true;
        case 1: card.next_reply = 0x00; return true;
        case 2:
            card.sector_high = byte;
            card.next_reply = byte;
            return true;
        case 3:
            card.sector_low = byte;
            card.checksum = static_cast<std::uint8_t>(card.sector_high ^ card.sector_low);
            card.next_reply = byte;
            card.byte_index = 0;
            return true;
        default: break;
    }
    if (card.byte_index < kSector) {
        // Steps 4 to 131 collect the data here rather than in the image, so a wrong checksum or an
        // abandoned command leaves the stored sector untouched.
        card.write_buffer[card.byte_index++] = byte;
        card.checksum ^= byte;
        card.next_reply = byte;
        return true;
    }
    if (s == 4 + kSector) {
        if (byte != card.checksum) {
            go_idle(card, kStatusBad);
            return false;
        }
        const unsigned sector = sector_number(card);
        if (sector <= kMemoryCardLastSector && card.image.size() == kMemoryCardBytes) {
            std::copy(card.write_buffer.begin(), card.write_buffer.end(),
                      card.image.begin() + static_cast<std::ptrdiff_t>(sector * kSector));
            card.fresh = false;
            card.changed = true;
        }
        card.next_reply = 0x5C;
        return true;
    }
    if (s == 5 + kSector) {
        card.next_reply = 0x5D;
        return true;
    }
    if (s == 6 + kSector) {
        card.next_reply = card.changed ? kStatusGood : kStatusBad;
        return true;
    }
    go_idle(card, 0xFF);
    return false;
}

bool get_id_step(MemoryCard& card) noexcept {
    static constexpr std::uint8_t kReplies[] = {0x5D, 0x00, 0x5C, 0x5D, 0x04, 0x00, 0x00, 0x80};
    const unsigned s = card.step++;
    // The state stays GetId after step 7, so the 0x80 prepared there still goes out at the next
    // exchange, which then returns the card to idle.
    if (s < std::size(kReplies)) {
        card.next_reply = kReplies[s];
        // The exchanges that return the trailing 0x00 and the 0x80 are not
        // acknowledged.
        return s < 7;
    }
    go_idle(card, 0xFF);
    return false;
}

}  // namespace

MemoryCard format_memory_card() {
    MemoryCard card;
    card.image.assign(kMemoryCardBytes, 0);
    auto& img = card.image;
    img[0] = 'M';
    img[1] = 'C';
    img[0x7F] = 0x0E;
    for (std::size_t frame = 1; frame <= 15; ++frame) {
        const std::size_t at = frame * kSector;
        img[at] = 0xA0;
        img[at + 8] = 0xFF;
        img[at + 9] = 0xFF;
        // The last byte is the XOR of the 127 before it: 0xA0 ^ 0xFF ^ 0xFF = 0xA0. In the header
        // frame, 'M' ^ 'C' gives 0x0E.
        img[at + 0x7F] = 0xA0;
    }
    for (std::size_t frame = 16; frame <= 35; ++frame) {
        const std::size_t at = frame * kSector;
        // These four 0xFF bytes and the two below cancel out under XOR, so the frame's last byte
        // keeps the 0x00 from assign.
        std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(at), 4, 0xFF);
        img[at + 8] = 0xFF;
        img[at + 9] = 0xFF;
    }
    card.fresh = true;
    card.changed = false;
    return card;
}

MemoryCard memory_card_from_image(std::span<const std::uint8_t> image) {
    if (image.size() != kMemoryCardBytes) {
        throw std::invalid_argument("memcard buffer must be 128 KiB");
    }
    MemoryCard card;
    card.image.assign(image.begin(), image.end());
    card.fresh = false;
    card.changed = false;
    return card;
}

// Drops the command in progress but keeps image, fresh and changed, so a release in mid-command
// loses no completed write.
void card_release(MemoryCard& card) noexcept {
    go_idle(card, 0xFF);
    card.sector_high = 0;
    card.sector_low = 0;
    card.checksum = 0;
}

ByteReply card_exchange(MemoryCard& card, std::uint8_t byte) noexcept {
    // Must be taken first, because the handlers overwrite next_reply.
    const std::uint8_t reply = card.next_reply;
    switch (card.state) {
        case CardState::Idle:
            if (byte != kAddressByte) {
                return {reply, false};
            }
            card.state = CardState::Addressed;
            card.step = 0;
            card.next_reply = card_flag(card);
            return {reply, true};
        case CardState::Addressed:
            card.step = 0;
            card.next_reply = 0x5A;
            switch (byte) {
                case kCardReadCommand: card.state = CardState::Read; return {reply, true};
                case kWriteCommand: card.state = CardState::Write; return {reply, true};
                case kGetIdCommand: card.state = CardState::GetId; return {reply, true};
                default: go_idle(card, 0xFF); return {reply, false};
            }
        case CardState::Read: return {reply, read_step(card, byte)};
        case CardState::Write: return {reply, write_step(card, byte)};
        case CardState::GetId: return {reply, get_id_step(card)};
    }
    return {reply, false};
}

}  // namespace corvane
