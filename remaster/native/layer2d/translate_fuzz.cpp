// Arbitrary GP0 packet lists through the decoder and the translation: no
// crash, no write outside the lists, and a result that keeps its contract
// (batches cover the vertices in order without gaps, clips inside VRAM,
// blends 0 to 4, opaque colour alphas).
//
// Input: a scale byte, then records of a word count byte (0 to 31) and that
// many little-endian words; each record is one packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "native/layer2d/translator.hpp"

namespace {

using namespace tw::remaster::layer2d;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static Translator translator = new_translator();
    translator.state = DrawState{};
    set_scale(translator, data[0] & 7);
    std::vector<Gp0Packet> packets;
    std::vector<std::uint32_t> words;
    std::size_t at = 1;
    while (at < size && packets.size() < 512) {
        const std::size_t n = data[at++] & 31;
        words.clear();
        for (std::size_t i = 0; i < n && at + 4 <= size; ++i, at += 4)
            words.push_back(std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                            std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24);
        packets.push_back(make_packet(words, static_cast<std::uint32_t>(packets.size())));
        DrawState probe = translator.state;
        (void)decode_packet(probe, packets.back());
    }
    const Translation r = translate_packets(translator, packets);
    std::uint32_t next = 0;
    for (const DrawBatch& b : r.batches) {
        check(b.first == next && b.count > 0);
        check(b.clip.left <= 1023 && b.clip.right <= 1023 && b.clip.top <= 511 && b.clip.bottom <= 511);
        check(static_cast<std::uint8_t>(b.blend) <= 4);
        next += b.count;
    }
    check(next == r.vertices.size());
    for (const HwVertex& v : r.vertices) check(v.colour[3] == 255);
    return 0;
}
