/*
 * Records the quads that known billboard routines project, and rebuilds those whose primitive is
 * absent from the ordering table. At a stopped call, capture_billboard_projection names the caller
 * from its return address, then projects the four corners with the GTE state of that moment.
 * append_billboard_capture keeps the results in a bounded list, oldest first.
 * collect_unlinked_billboard_quads later compares that list with the table's entries, reads the
 * absent primitives from guest memory and returns them with the place where each belongs.
 */
#include "native/smoke/billboard.hpp"

#include <algorithm>
#include <unordered_map>

#include "native/draw/element_rules.hpp"
#include "scene/fixed.hpp"
#include "scene/routines.hpp"

namespace tw::remaster::smoke {

// Each row holds two addresses with the word expected at each, then a start, a size and an overlay
// number. Many rows share the start 0x8014F000, so the range alone cannot tell which overlay is
// loaded; the two words decide. The rows are tried in order and the first full match wins.
const std::array<OverlayGuard, 25> kOverlayGuardTable{{
    {0x800100B8, 0x27BDFFE0, 0x80010210, 0x27BDFFE8, 0x80010000, 0x5800, 1},
    {0x801E07BC, 0x8C830000, 0x801E080C, 0x27BDFFE0, 0x801DF000, 0x20000, 2},
    {0x80139A74, 0x28820002, 0x80139B4C, 0x28820002, 0x80139000, 0x16000, 3},
    {0x801DF6C0, 0x3C038020, 0x801DF714, 0x00803821, 0x801DF000, 0x1F800, 4},
    {0x80153750, 0x3C05801D, 0x80153810, 0x3C02801D, 0x80153000, 0x5000, 5},
    {0x8014F00C, 0x27BDFF80, 0x8014F6F0, 0x27BDFF50, 0x8014F000, 0x3000, 6},
    {0x8014F004, 0x27BDFFB0, 0x8014F908, 0x27BDFFB0, 0x8014F000, 0x1800, 7},
    {0x8014F004, 0x27BDFF90, 0x8014F45C, 0x27BDFF78, 0x8014F000, 0x3000, 8},
    {0x8014F004, 0x27BDFF80, 0x8014F4CC, 0x27BDFFA0, 0x8014F000, 0x2000, 9},
    {0x8014F084, 0x27BDFF30, 0x8014FC28, 0x27BDFF88, 0x8014F000, 0x3000, 10},
    {0x8014F09C, 0x27BDFF48, 0x8014F78C, 0x27BDFF78, 0x8014F000, 0x4000, 11},
    {0x8014F094, 0x27BDFF98, 0x8014F4D0, 0x27BDFF58, 0x8014F000, 0x3000, 12},
    {0x8014F0B4, 0x27BDFF60, 0x8014FA98, 0x27BDFFB8, 0x8014F000, 0x2800, 13},
    {0x8014F120, 0x27BDFFD0, 0x8014F360, 0x27BDFF08, 0x8014F000, 0x3000, 14},
    {0x8014F04C, 0x27BDFFC0, 0x8014F404, 0x27BDFF90, 0x8014F000, 0x1000, 15},
    {0x8014F1E8, 0x27BDFF58, 0x8014F414, 0x27BDFFA8, 0x8014F000, 0x3000, 16},
    {0x8014F130, 0x27BDFFA8, 0x8014F314, 0x27BDFF80, 0x8014F000, 0x4000, 17},
    {0x8014F068, 0x27BDFF58, 0x8014FB08, 0x27BDFF68, 0x8014F000, 0x3000, 18},
    {0x8014F004, 0x27BDFFA0, 0x8014F000, 0x00000017, 0x8014F000, 0x800, 19},
    {0x8014F00C, 0x27BDFFC0, 0x8014F2C0, 0x27BDFFC8, 0x8014F000, 0x3000, 20},
    {0x8014F084, 0x27BDFF68, 0x8014FA88, 0x27BDFF70, 0x8014F000, 0x3000, 21},
    {0x8014F01C, 0x27BDFF88, 0x8014F6C4, 0x27BDFF78, 0x8014F000, 0x2800, 22},
    {0x80153034, 0x27BDFFD0, 0x801531B4, 0x27BDFF58, 0x80153000, 0x1000, 23},
    {0x80130640, 0x3C028014, 0x8013066C, 0x27BDFFC0, 0x80130000, 0x5800, 24},
    {0x8014F7F0, 0x27BDFFB0, 0x8014F854, 0x27BDFFE0, 0x8014F000, 0x2800, 25},
}};

namespace {

// Physical addresses, the end excluded. Code in this range is looked up without an overlay and
// needs no guard words.
constexpr std::uint32_t kResidentStart = 0x1773B0;
constexpr std::uint32_t kResidentEnd = 0x1B4298;
constexpr std::size_t kCaptureListLimit = 4095;
constexpr std::size_t kCaptureListDrop = 2048;

// Reads a little-endian word. The caller must make sure that four bytes exist from at on. Each
// byte is widened first, so the shift by 24 cannot run into a sign bit.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::uint32_t return_address(const scene::HookContext& ctx) {
    // A load into register 31 that is still in its delay slot has not reached regs yet, so its
    // value is taken from the pending load; regs[31] would still hold the old address.
    if (ctx.cpu.pending_load && (ctx.cpu.pending_load->reg & 31) == 31) return ctx.cpu.pending_load->value;
    return ctx.cpu.regs[31];
}

std::optional<std::string_view> name_at(std::optional<std::uint8_t> overlay, std::uint32_t address) {
    const std::optional<scene::RoutineHit> hit = scene::game_routine_at(overlay, address);
    if (!hit) return std::nullopt;
    return hit->routine->name;
}

// What the element rules read of a stopped call.
struct HookReads {
    // Held by reference, so this object must not outlive the context. It is created and used
    // within a single capture.
    const scene::HookContext& ctx;
    std::uint32_t hook_argument(std::uint8_t n) const { return scene::hook_argument(ctx, n); }
    std::vector<std::uint8_t> hook_read_bytes(std::uint32_t address, std::size_t length) const {
        return scene::hook_read_bytes(ctx, address, static_cast<std::uint32_t>(length));
    }
};

// The primitive a capture's four output addresses are the corner words of
// (d, d + 8, d + 16, d + 24 give the POLY_FT4 at d - 8).
std::optional<std::uint32_t> targeted_primitive(const BillboardCapture& c) {
    const std::uint32_t d = c.out_addr[0];
    // Any other spacing means that the results do not go straight into one primitive of this
    // layout, and the capture cannot be tied to an address.
    if (c.out_addr[1] != d + 8 || c.out_addr[2] != d + 16 || c.out_addr[3] != d + 24) return std::nullopt;
    return d - 8;
}

}  // namespace

std::optional<std::string_view> routine_at_return_address(const scene::HookContext& ctx, std::uint32_t address) {
    // Dropping the segment bits makes mirrored addresses equal: 0xA0180000 and 0x00180000 both
    // become physical 0x180000, then 0x80180000 for the lookup.
    const std::uint32_t physical = address & 0x1FFFFFFFu;
    const std::uint32_t kseg0 = physical | 0x80000000u;
    if (physical >= kResidentStart && physical < kResidentEnd) return name_at(std::nullopt, kseg0);
    for (const OverlayGuard& row : kOverlayGuardTable) {
        // The lower bound is tested first because the unsigned subtraction would wrap for an
        // address below the start. Start 0x80010000 with size 0x5800 covers up to 0x800157FF.
        if (kseg0 < row.start || kseg0 - row.start >= row.size) continue;
        if (scene::hook_read_u32(ctx, row.address_a) != row.word_a) continue;
        if (scene::hook_read_u32(ctx, row.address_b) != row.word_b) continue;
        // The search ends at the first row whose words match, even if no routine is found at the
        // address.
        return name_at(row.overlay, kseg0);
    }
    return std::nullopt;
}

std::optional<BillboardCapture> capture_billboard_projection(const scene::HookContext& ctx) {
    const std::uint32_t ra = return_address(ctx);
    const std::optional<std::string_view> routine = routine_at_return_address(ctx, ra);
    // Calls from any other routine leave here, before GTE state or arguments are read.
    if (!routine || std::ranges::find(kBillboardRoutines, *routine) == kBillboardRoutines.end()) return std::nullopt;

    const corvane::Gte& g = ctx.cpu.gte;
    gte::ProjectionTransform p;
    // Control registers 24 and 25 hold the screen offsets, read as signed values, and 26 the
    // projection distance, of which the low 16 bits are kept.
    p.h = static_cast<std::uint16_t>(corvane::gte_read_control(g, 26));
    p.ofx = static_cast<std::int32_t>(corvane::gte_read_control(g, 24));
    p.ofy = static_cast<std::int32_t>(corvane::gte_read_control(g, 25));
    const scene::FixedTransform t = scene::read_gte_transform(g);
    p.gte_rotation = t.rotation;
    p.gte_translation = t.translation;

    std::array<gte::ShortVector, 4> corners{};
    BillboardCapture c;
    HookReads reads{ctx};
    for (std::uint8_t i = 0; i < 4; ++i) {
        const std::uint64_t v = draw::guest_short_triple(reads, i);
        // The three components sit in the low 48 bits, x lowest: 0x0003FFFF0002 unpacks to 2, -1
        // and 3.
        corners[i] = {static_cast<std::int16_t>(v), static_cast<std::int16_t>(v >> 16),
                      static_cast<std::int16_t>(v >> 32)};
        // Arguments 0 to 3 belong to the corners and 4 to 7 are the output addresses, which
        // targeted_primitive later checks for their spacing.
        c.out_addr[i] = scene::kseg0(scene::hook_argument(ctx, static_cast<std::uint8_t>(4 + i)));
    }
    std::uint32_t flags = 0;
    const std::array<gte::ProjectedPoint, 4> projected = gte::project_quad(p, corners, flags);
    c.camera = gte::camera_quad(p, corners);
    for (std::size_t i = 0; i < 4; ++i) {
        c.corner[i] = {projected[i].x, projected[i].y, projected[i].sxy, projected[i].sz};
    }
    c.routine = *routine;
    c.ofx = p.ofx;
    c.ofy = p.ofy;
    c.return_address = ra;
    c.gte_flag = flags;
    c.h = p.h;
    return c;
}

void append_billboard_capture(std::vector<BillboardCapture>& list, BillboardCapture capture) {
    // At 4,096 captures the oldest 2,048 go at once, leaving 2,049 after the append. Dropping a
    // block spares the list from being shifted on every call once it is full.
    if (list.size() > kCaptureListLimit) list.erase(list.begin(), list.begin() + kCaptureListDrop);
    list.push_back(std::move(capture));
}

std::uint32_t unlinked_quad_bucket(const BillboardCapture& capture) {
    std::uint32_t sz = capture.corner[0].sz;
    for (const BillboardCorner& k : capture.corner) sz = std::min<std::uint32_t>(sz, k.sz);
    // The smallest depth of the four corners decides. A smallest sz of 360 gives bucket 90, 5
    // gives 1 and is raised to 2, and 65,535 gives 16,383 and is lowered to 3,071.
    return std::clamp<std::uint32_t>(sz / 4, 2, 3071);
}

// Works in two passes. The first sorts the captures into those found in the table, which set the
// anchor, and those absent from it. Quads are built only afterwards, because a capture late in the
// list can still move the anchor for all of them.
std::vector<ExtraBillboardQuad> collect_unlinked_billboard_quads(std::span<const BillboardCapture> captures,
                                                                 std::span<const OrderingTableEntry> entries,
                                                                 const GuestReader& read) {
    std::unordered_map<std::uint32_t, std::size_t> index_of;
    index_of.reserve(entries.size());
    // emplace keeps the first index if an address occurs twice.
    for (std::size_t i = 0; i < entries.size(); ++i) index_of.emplace(entries[i].address, i);

    struct Kept {
        const BillboardCapture* capture;
        std::uint32_t primitive;
    };
    std::vector<Kept> kept;
    std::optional<std::size_t> anchor;
    for (const BillboardCapture& c : captures) {
        if (c.return_address != kUnlinkedQuadReturn || !projected_cleanly(c)) continue;
        const std::optional<std::uint32_t> primitive = targeted_primitive(c);
        if (!primitive) continue;
        if (const auto it = index_of.find(*primitive); it != index_of.end()) {
            // The anchor ends up as the highest table index among the linked quads.
            anchor = std::max(anchor.value_or(0), it->second);
        } else {
            // The pointer refers into the caller's span, which stays unchanged during this call.
            kept.push_back({&c, *primitive});
        }
    }

    std::vector<ExtraBillboardQuad> out;
    for (const Kept& k : kept) {
        const std::vector<std::uint8_t> bytes = read(k.primitive, 40);
        // The size test comes first so that the later reads stay in range. The tag's top byte must
        // announce nine words, and the mask ignores the two lowest command bits, so 0x2C to 0x2F
        // all pass as textured quads.
        if (bytes.size() < 40 || bytes[3] != 9 || (u32_at(bytes, 4) & 0xFC000000u) != 0x2C000000u) continue;
        ExtraBillboardQuad quad;
        quad.address = k.primitive;
        quad.words.resize(9);
        for (std::size_t w = 0; w < 9; ++w) quad.words[w] = u32_at(bytes, 4 + 4 * w);
        if (anchor) {
            const OrderingTableEntry& a = entries[*anchor];
            // One past the anchor places the quad directly after it, in the same bucket.
            quad.insert_before = *anchor + 1;
            quad.bucket = a.bucket;
            // The upper half, the palette id, comes from the anchor while the texture coordinates
            // stay: 0x1234ABCD with an anchor word of 0x78000010 becomes 0x7800ABCD.
            if (a.words.size() > 2) quad.words[2] = (quad.words[2] & 0xFFFFu) | (a.words[2] & 0xFFFF0000u);
        } else {
            quad.bucket = unlinked_quad_bucket(*k.capture);
            // This relies on entries running from high buckets to low. With buckets 100, 90, 90,
            // 40 and a quad in 90 the result is index 3, after its equals. If no entry is lower,
            // the quad goes to the end.
            const auto lower = std::ranges::find_if(entries, [&](const OrderingTableEntry& e) { return e.bucket < quad.bucket; });
            quad.insert_before = static_cast<std::uint64_t>(lower - entries.begin());
        }
        out.push_back(std::move(quad));
    }
    // Quads with the same index keep their capture order, which a plain sort would not promise.
    // The indexes count the original entries, without the quads inserted before them.
    std::ranges::stable_sort(out, {}, &ExtraBillboardQuad::insert_before);
    return out;
}

}  // namespace tw::remaster::smoke
