/*
 * Drives the billboard capture hook on a fake guest machine and checks what is recorded, for which
 * callers, and how the capture list is trimmed. An overlay counts as loaded when its guard words
 * are in guest memory, so the tests write those words before they set up a call. The later tests
 * feed hand-made captures, an ordering table and a small primitive memory to the collector of
 * unlinked quads, and check which quads are accepted and where they are inserted.
 */
#include <gtest/gtest.h>

#include <map>

#include "native/smoke/billboard.hpp"
#include "testing/guest_scene.hpp"

namespace tw::remaster::smoke {
namespace {

constexpr std::uint32_t kCorners = 0x80100000;
constexpr std::uint32_t kStack = 0x80180000;
// An address inside the routine's body, as a return address would be; the lookup has to find the
// routine from it.
constexpr std::uint32_t kInNpcDraw = 0x801E9E90 + 0x40;
constexpr std::uint32_t kInTorchFlames = 0x801EB4AC + 0x40;

// `row` counts from 1, so 0 would index outside the table. With `both` false just the first guard
// word is written, which must not be enough to count as loaded.
void load_overlay(testing::GuestScene& s, std::size_t row, bool both = true) {
    const OverlayGuard& g = kOverlayGuardTable[row - 1];
    s.put_u32(g.address_a, g.word_a);
    if (both) s.put_u32(g.address_b, g.word_b);
}

// A RotTransPers4 call: four corners at kCorners, screen words to `out`
// (physical addresses, as the game may pass them).
void set_billboard_call(testing::GuestScene& s, std::uint32_t ra, std::uint32_t out = 0x00101008,
                        std::uint32_t spacing = 8) {
    // The fourth corner is 30 deeper than the others, so a mixed-up corner order shows in its
    // depth.
    const std::vector<scene::ShortVector> corners{{-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, {10, 10, 30}};
    s.put_short_vectors(kCorners, corners);
    s.cpu().regs[29] = kStack;
    // By the MIPS calling convention the first four arguments are in registers and the fifth
    // starts at sp + 16, which is where the output pointers go.
    for (std::uint32_t i = 0; i < 4; ++i) s.put_u32(kStack + 16 + 4 * i, out + spacing * i);
    s.set_call(ra, {kCorners, kCorners + 8, kCorners + 16, kCorners + 24});
    scene::FixedTransform t;
    // 4096 is 1.0 in the GTE's 4.12 format, so camera points are the corners plus the translation.
    t.rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    t.translation = {5, -3, 300};
    s.set_gte_transform(t);
    s.set_projection(160, 120, 256);
}

std::optional<BillboardCapture> capture(testing::GuestScene& s) {
    return s.with_context(0, [](scene::HookContext& ctx) { return capture_billboard_projection(ctx); });
}

std::optional<std::string_view> routine_at(testing::GuestScene& s, std::uint32_t address) {
    return s.with_context(0, [&](scene::HookContext& ctx) { return routine_at_return_address(ctx, address); });
}

TEST(SmokeBillboardCapture, ProjectsTheFourCornersTwice) {
    testing::GuestScene s;
    load_overlay(s, 2);
    set_billboard_call(s, kInNpcDraw);
    const std::optional<BillboardCapture> c = capture(s);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->routine, "Npc_DrawIfVisible");
    // The pointers were passed as physical addresses (0x00101008) and are recorded in their KSEG0
    // form, so they can be compared with other guest addresses.
    EXPECT_EQ(c->out_addr, (std::array<std::uint32_t, 4>{0x80101008, 0x80101010, 0x80101018, 0x80101020}));
    EXPECT_EQ(c->return_address, kInNpcDraw);
    EXPECT_EQ(c->ofx, 160 << 16);
    EXPECT_EQ(c->ofy, 120 << 16);
    EXPECT_EQ(c->h, 256);
    EXPECT_EQ(c->gte_flag, 0u);
    EXPECT_TRUE(projected_cleanly(*c));
    // The exact words are the machine GTE's own RTPS results.
    const std::array<scene::ShortVector, 4> corners{{{-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, {10, 10, 30}}};
    for (std::size_t i = 0; i < 4; ++i) {
        // A fresh copy for each corner leaves the scene's GTE alone and starts each projection
        // from the same registers.
        corvane::Gte g = s.cpu().gte;
        g.v[0] = {corners[i][0], corners[i][1], corners[i][2]};
        corvane::gte_execute(g, gte::kRtps);
        // Data register 14 is the newest entry of the screen FIFO, and sz[3] the newest depth, so
        // both belong to the point just projected.
        EXPECT_EQ(c->corner[i].sxy, corvane::gte_read_data(g, 14)) << i;
        EXPECT_EQ(c->corner[i].sz, g.sz[3]) << i;
    }
    // Corner (10, 10, 30) plus translation (5, -3, 300).
    EXPECT_EQ(c->camera[3], (gte::Double3{15, 7, 330}));
    // The precise position is kept unrounded: 256 x 15 / 330 + 160 is about 171.64.
    EXPECT_EQ(c->corner[3].sx, static_cast<float>(256.0 * 15 / 330 + 160));
    EXPECT_EQ(c->corner[0].sy, static_cast<float>(256.0 * -13 / 300 + 120));

    // A pending load into ra is what the routine will return to.
    s.cpu().regs[31] = 0;
    // On this CPU a loaded value reaches its register one instruction late. With ra still 0 in the
    // register file, the capture must take the caller from the pending load; once that is cleared,
    // 0 names no routine.
    s.cpu().pending_load = corvane::RegLoad{31, kInNpcDraw};
    ASSERT_TRUE(capture(s).has_value());
    s.cpu().pending_load.reset();
    EXPECT_FALSE(capture(s).has_value());
}

TEST(SmokeBillboardCapture, OnlyListedCallersInLoadedOverlays) {
    struct Case {
        const char* what;
        std::uint32_t ra;
        bool guards;
        bool captured;
    };
    // The guards are tied to an overlay and the range to a routine, and both have to fit. The
    // torch flames are refused even with the guards in place, and the address 4 bytes before the
    // routine's start shows the lower bound.
    const Case cases[] = {
        {"a listed routine", kInNpcDraw, true, true},
        {"the same routine in KSEG1", kInNpcDraw | 0xA0000000u, true, true},
        {"the torch flames", kInTorchFlames, true, false},
        {"overlay 2 not loaded", kInNpcDraw, false, false},
        {"no routine there", 0x801E9E90 - 4, true, false},
        {"outside every table", 0x80001000, true, false},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps the guard words of one case out of the next.
        testing::GuestScene s;
        if (c.guards) load_overlay(s, 2);
        set_billboard_call(s, c.ra);
        EXPECT_EQ(capture(s).has_value(), c.captured) << c.what;
    }
}

TEST(SmokeBillboardCapture, RoutineLookupWalksTheGuardTableInOrder) {
    constexpr std::uint32_t kInOverlay25 = 0x8015046C + 0x10;
    {
        testing::GuestScene s;
        EXPECT_EQ(routine_at(s, 0x8017B610), "ExecTaskTree");  // resident code needs no guard
        // The same code by its physical address.
        EXPECT_EQ(routine_at(s, 0x0017B610), "ExecTaskTree");
        EXPECT_FALSE(routine_at(s, kInOverlay25).has_value());
        load_overlay(s, 25, false);
        EXPECT_FALSE(routine_at(s, kInOverlay25).has_value()) << "one guard of two";
        load_overlay(s, 25);
        EXPECT_EQ(routine_at(s, kInOverlay25), "func_8015046C");
    }
    {
        // An earlier row whose guards match wins, even without the routine.
        testing::GuestScene s;
        // Row 25 is written first, yet row 7 wins: the order of the table decides, not the order
        // of loading.
        load_overlay(s, 25);
        load_overlay(s, 7);
        EXPECT_FALSE(routine_at(s, kInOverlay25).has_value());
    }
}

// The return address serves as a serial number here. Reaching 4096 entries removes nothing; the
// next append drops the oldest 2048 first, which leaves 2048 + 1 entries, from number 2048 to
// 4096.
TEST(SmokeBillboardCapture, TheListKeepsItsNewestCaptures) {
    std::vector<BillboardCapture> list;
    for (std::uint32_t n = 0; n < 4096; ++n) {
        BillboardCapture c;
        c.return_address = n;
        append_billboard_capture(list, c);
    }
    EXPECT_EQ(list.size(), 4096u);
    BillboardCapture newest;
    newest.return_address = 4096;
    append_billboard_capture(list, newest);
    ASSERT_EQ(list.size(), 4096u - 2048u + 1u);
    EXPECT_EQ(list.front().return_address, 2048u);
    EXPECT_EQ(list.back().return_address, 4096u);
}

// A quad capture from the unlinked call site, its corners to the POLY_FT4 at `primitive`.
BillboardCapture quad_capture(std::uint32_t primitive, std::uint16_t min_sz = 400, std::uint32_t spacing = 8) {
    BillboardCapture c;
    c.routine = "FUN_801821ac";
    c.return_address = kUnlinkedQuadReturn;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The tag word and the command word come first, so the vertex words of a textured quad are
        // at +8, +16, +24 and +32. Another spacing does not fit this layout.
        c.out_addr[i] = primitive + 8 + spacing * i;
        // Depth grows with i, so corner 0 holds the minimum that the bucket is derived from.
        c.corner[i].sz = static_cast<std::uint16_t>(min_sz + 3 * i);
    }
    return c;
}

struct Memory {
    std::map<std::uint32_t, std::vector<std::uint8_t>> primitives;
    void put_quad(std::uint32_t address, std::uint8_t count = 9, std::uint8_t command = 0x2C) {
        // One tag word and nine command words. Byte 3 is the word count in the tag, and byte 7 is
        // the top byte of the first command word.
        std::vector<std::uint8_t> b(40);
        b[3] = count;
        b[7] = command;
        for (std::size_t w = 1; w < 9; ++w) b[4 + 4 * w] = static_cast<std::uint8_t>(address + w);
        b[14] = 0x34;  // CLUT of word 2
        b[15] = 0x12;
        primitives[address] = b;
    }
    GuestReader reader() const {
        // The reader keeps a pointer to this Memory, which must outlive it. An unknown address
        // reads as zeros, as does anything past the 40 bytes.
        return [this](std::uint32_t address, std::uint32_t length) {
            const auto it = primitives.find(address);
            std::vector<std::uint8_t> out(length);
            if (it != primitives.end()) std::copy_n(it->second.begin(), std::min<std::size_t>(length, 40), out.begin());
            return out;
        };
    }
};

OrderingTableEntry entry(std::uint32_t address, std::uint32_t bucket, std::uint32_t clut = 0) {
    return {{0x2C808080, 0, clut << 16, 0, 0, 0, 0, 0, 0}, address, bucket, 1};
}

TEST(SmokeBillboardQuads, PlacedByDepthWithoutAnAnchor) {
    Memory m;
    for (std::uint32_t a : {0x80110000u, 0x80110100u, 0x80110200u}) m.put_quad(a);
    // Buckets fall along the list, from far to near. None of these addresses belongs to a capture,
    // so there is no anchor and depth alone decides.
    const std::vector<OrderingTableEntry> ot{entry(0x80120000, 3000), entry(0x80120100, 100), entry(0x80120200, 5)};
    const std::vector<BillboardCapture> captures{quad_capture(0x80110000, 20),     // bucket 5: after the last
                                                 quad_capture(0x80110100, 20000),  // bucket 3071: before 3000
                                                 quad_capture(0x80110200, 5)};     // 5 / 4 = 1, raised to 2
    const std::vector<ExtraBillboardQuad> got = collect_unlinked_billboard_quads(captures, ot, m.reader());
    ASSERT_EQ(got.size(), 3u);
    // The result is ordered by place, so the second capture comes out first. Its depth gives 20000
    // / 4 = 5000, held to 3071.
    EXPECT_EQ(got[0].address, 0x80110100u);
    EXPECT_EQ(got[0].bucket, 3071u);
    EXPECT_EQ(got[0].insert_before, 0u);
    EXPECT_EQ(got[1].address, 0x80110000u);
    EXPECT_EQ(got[1].bucket, 5u);
    EXPECT_EQ(got[1].insert_before, 3u);
    EXPECT_EQ(got[2].address, 0x80110200u);  // same place: capture order kept
    EXPECT_EQ(got[2].bucket, 2u);
    EXPECT_EQ(got[2].insert_before, 3u);
    EXPECT_EQ(got[1].words.size(), 9u);
    EXPECT_EQ(got[1].words[0], 0x2C000000u);
    // Without an anchor the quad keeps the CLUT found in its own memory, 0x1234.
    EXPECT_EQ(got[1].words[2], 0x12340002u);
    EXPECT_EQ(got[1].reserved, 0);
}

TEST(SmokeBillboardQuads, AnAnchorGivesPlaceBucketAndClut) {
    Memory m;
    m.put_quad(0x80110000);
    const std::vector<OrderingTableEntry> ot{entry(0x80120000, 900, 0x7777), entry(0x80120100, 800, 0x5555),
                                             entry(0x80120200, 700, 0x6666)};
    // Held primitives at indexes 1 and 0: the anchor is 1.
    const std::vector<BillboardCapture> captures{quad_capture(0x80120100), quad_capture(0x80110000),
                                                 quad_capture(0x80120000)};
    const std::vector<ExtraBillboardQuad> got = collect_unlinked_billboard_quads(captures, ot, m.reader());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].insert_before, 2u);
    // Its own depth would give 400 / 4 = 100 and a place after all three entries; the anchor
    // overrides both.
    EXPECT_EQ(got[0].bucket, 800u);
    // Only the upper half, the CLUT, is taken from the anchor; the texture coordinates below it
    // stay.
    EXPECT_EQ(got[0].words[2], 0x55550002u);
}

TEST(SmokeBillboardQuads, CapturesAndPrimitivesThatTakeNoPart) {
    Memory m;
    m.put_quad(0x80110000);
    m.put_quad(0x80110100, 8);
    m.put_quad(0x80110200, 9, 0x24);
    // 0x2F differs from 0x2C just in the semi-transparency and raw-texture bits, so it is still a
    // textured quad and is accepted. 0x24 is a triangle.
    m.put_quad(0x80110300, 9, 0x2F);
    BillboardCapture elsewhere = quad_capture(0x80110000);
    elsewhere.return_address = kUnlinkedQuadReturn + 4;
    BillboardCapture overflowed = quad_capture(0x80110000);
    // Bit 14 reports that the screen x was clamped, so the corner's word is not its real position.
    overflowed.gte_flag = 1u << 14;
    BillboardCapture colour_flag = quad_capture(0x80110300);
    colour_flag.gte_flag = 1u << 19 | 1u << 12;  // colour and IR0 flags do not count
    // The spacing of 4 in the first capture does not fit the quad's vertex words, so it is refused
    // although the primitive itself is valid.
    const std::vector<BillboardCapture> captures{quad_capture(0x80110000, 400, 4), elsewhere, overflowed,
                                                 quad_capture(0x80110100), quad_capture(0x80110200), colour_flag};
    const std::vector<ExtraBillboardQuad> got = collect_unlinked_billboard_quads(captures, {}, m.reader());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].address, 0x80110300u);
    EXPECT_EQ(got[0].insert_before, 0u);
}

}  // namespace
}  // namespace tw::remaster::smoke
