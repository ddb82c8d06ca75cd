// A stream of MDEC register writes and reads, DMA-in transfers and DMA-out
// reads with time passing: the MDEC must keep its queues bounded (the input
// at its cap, the output at most a macroblock beyond what was asked for) and
// its status consistent with them.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "emulator-core/mdec/mdec.hpp"

namespace {

std::uint32_t word_at(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Records of 6 bytes: op, wait, value (4 bytes, little-endian).
//   op & 7: 0-1 data write, 2 control write, 3 data read, 4 status read,
//           5 DMA in of (op >> 3) + 1 words that follow the record (as
//           many as there are), 6 DMA out of (op >> 3) * 4 words, 7 a
//           long wait.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::Mdec m;
    std::uint64_t now = 0;
    std::vector<std::uint32_t> buf;
    std::size_t next = 0;
    for (std::size_t i = 0; i + 6 <= size; i = next) {
        next = i + 6;
        const std::uint8_t op = data[i];
        now += data[i + 1];
        const std::uint32_t value = word_at(&data[i + 2]);
        switch (op & 7) {
            case 0:
            case 1:
                corvane::mdec_write_register(m, corvane::kMdecData, value, now);
                break;
            case 2:
                corvane::mdec_write_register(m, corvane::kMdecControl, value, now);
                break;
            case 3:
                (void)corvane::mdec_read_register(m, corvane::kMdecData, now);
                break;
            case 4:
                (void)corvane::mdec_read_register(m, corvane::kMdecControl | (value & 0xFFFFE000u), now);
                break;
            case 5: {
                buf.clear();
                const std::size_t want = (op >> 3) + 1u;
                while (buf.size() < want && next + 4 <= size) {
                    buf.push_back(word_at(&data[next]));
                    next += 4;
                }
                corvane::mdec_dma_in(m, buf);
                break;
            }
            case 6:
                buf.assign(4u * (op >> 3), 0);
                corvane::mdec_dma_out(m, buf);
                break;
            default:
                now += value & 0xFFFF;
                break;
        }
        const std::uint32_t status = corvane::mdec_read_register(m, corvane::kMdecControl, now + 40);
        if (m.input.size() > corvane::kMdecInputCapacity || m.output.size() > 388 ||
            ((status >> 31) != 0) != m.output.empty() || m.param_index > 0x10000 ||
            (m.output.empty() && (status & (1u << 27)))) {
            std::abort();
        }
    }
    return 0;
}
