// A random stream of CD-ROM register accesses with time passing between
// them, on a small data disc: the drive must keep its bounds (FIFOs, sector
// queue, response queue) and never schedule an event in the past of one it
// has already served.

#include <cstdint>
#include <cstdlib>

#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

namespace {

// Built once and shared by later runs, so only the first input pays for the image. Its 40 sectors
// are zero but for every 97th byte, which holds its own offset modulo 256 (offset 291 holds 35).
const corvane::Disc& small_disc() {
    static const corvane::Disc disc = [] {
        std::vector<std::uint8_t> iso(std::size_t{40} * 2048, 0);
        for (std::size_t i = 0; i < iso.size(); i += 97) {
            iso[i] = static_cast<std::uint8_t>(i);
        }
        return corvane::disc_from_sector_source(corvane::testing::memory_source(corvane::testing::raw_mode2_image(
            iso, corvane::testing::mode2(true, {3, 4, 20}))));
    }();
    return disc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::CdRom cd = corvane::new_cdrom();
    if (size > 0 && (data[0] & 1)) {
        corvane::cdrom_insert_disc(cd, small_disc());
    }
    corvane::Cycle now = 0;
    // Byte 0 only decides the disc, so the three-byte records start at 1; a cut-off record at the
    // end is ignored.
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const std::uint8_t op = data[i];
        const std::uint8_t value = data[i + 1];
        const std::uint8_t wait = data[i + 2];
        const std::uint32_t reg = op & 3;
        switch ((op >> 2) & 7) {
            case 0:
            case 1:
            case 2:
                (void)corvane::cdrom_write_byte(cd, corvane::kCdromBase + reg, value, now);
                break;
            case 3:
            case 4:
                (void)corvane::cdrom_read_byte(cd, corvane::kCdromBase + reg, now);
                break;
            case 5:
                for (int k = 0; k < value; ++k) {
                    (void)corvane::cdrom_dma_read_byte(cd);
                }
                break;
            case 6:
                // Bit 7 makes the change happen and bit 6 picks a disc or an empty drive; both
                // bits also scale the wait below.
                if (op & 0x80) {
                    corvane::cdrom_insert_disc(cd, (op & 0x40) ? std::optional<corvane::Disc>(small_disc())
                                                               : std::nullopt);
                }
                break;
            default:
                // Jump to the drive's next event.
                if (cd.next_event != corvane::kNever) {
                    // One past the event, because a response is delivered only when its due cycle
                    // is strictly below now.
                    now = std::max(now, cd.next_event + 1);
                }
                break;
        }
        // The top three bits of op shift the wait by 0 to 21 bits: a wait of 255 lasts 255 cycles
        // with op 0x00 and 534,773,760 with op 0xE0.
        now += std::uint64_t{wait} << ((op >> 5) * 3);
        if (now > cd.next_event) {
            (void)corvane::cdrom_service(cd, now);
        }
        // Checked after each record, so an abort stops at the record that broke the bound.
        if (cd.parameter_fifo.size() > 16 || cd.response_fifo.size() > 16 || cd.sector_queue.size() > 7 ||
            cd.pending_responses.size() > corvane::kMaxPendingResponses || cd.index > 3) {
            std::abort();
        }
    }
    return 0;
}
