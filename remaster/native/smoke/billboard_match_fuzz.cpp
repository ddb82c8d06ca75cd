// Arbitrary billboard captures and primitive words through the index and the
// polygon match: no crash, no read outside the words, and a match that keeps
// its contract (one entry per polygon vertex, each entry's word the vertex
// word, its position that of a clean capture's corner with that word).
//
// Input: a capture count byte (0 to 15), per capture four address words, four
// screen words and a flag byte (bit 0: not clean); then the block address and
// word offset words; the rest is the primitive's words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "native/smoke/billboard_match.hpp"

namespace {

using namespace tw::remaster::smoke;

void check(bool ok) {
    if (!ok) std::abort();
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= std::uint32_t{byte()} << (8 * k);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    std::vector<BillboardCapture> captures(in.byte() & 15);
    for (std::size_t c = 0; c < captures.size(); ++c) {
        for (std::uint32_t& a : captures[c].out_addr) a = in.word();
        for (std::size_t k = 0; k < 4; ++k) {
            captures[c].corner[k].sxy = in.word();
            captures[c].corner[k].sx = static_cast<float>(c * 4 + k);
        }
        captures[c].gte_flag = (in.byte() & 1) != 0 ? kUncleanProjectionFlags : 0;
        captures[c].routine = kBillboardRoutines[c % kBillboardRoutines.size()];
    }
    const std::uint32_t base = in.word();
    const std::uint32_t offset = in.word();
    std::vector<std::uint32_t> words;
    while (in.at + 4 <= size && words.size() < 16) words.push_back(in.word());

    const BillboardIndex index = index_billboards(captures);
    const std::optional<BillboardMatch> match = match_billboard_polygon(index, base, offset, words);
    if (!match) return 0;
    const std::optional<PolygonVertexWords> vertices = polygon_vertex_words(static_cast<std::uint8_t>(words[0] >> 24));
    check(vertices.has_value() && match->entries.size() == vertices->count);
    for (std::size_t k = 0; k < vertices->count; ++k) {
        const BillboardMatchEntry& e = match->entries[k];
        check(e.word == words[vertices->positions[k]]);
        bool found = false;
        for (const BillboardCapture& c : captures) {
            for (const BillboardCorner& corner : c.corner) {
                found = found || (projected_cleanly(c) && corner.sxy == e.word && corner.sx == e.sx);
            }
        }
        check(found);
    }
    check(billboard_match_positions(match->entries, words[0] & 1, static_cast<std::int32_t>(base),
                                    static_cast<std::int32_t>(offset))
              .size() == match->entries.size());
    return 0;
}
