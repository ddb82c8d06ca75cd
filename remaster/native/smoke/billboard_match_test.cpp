/*
 * Checks how billboard captures are paired and blended between two ticks, and how polygon words
 * are traced back to the captured corners that produced them. The captures are built by one helper
 * with marker screen positions, so a reprojected corner can be told from one that was kept. The
 * matching tests first build an index from a capture list, then look a polygon up in it by address
 * and, failing that, by its screen words. The entries of a match finally become draw positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "native/smoke/billboard_match.hpp"

namespace tw::remaster::smoke {
namespace {

// Corner k gets sx = k, sy = 10 + k and screen word 0x00100010 + k. These are markers, not the
// projection of `camera`: a result near 160 was reprojected, while one of 0 to 3 is untouched. Two
// captures built here share the same four screen words unless a test changes them.
BillboardCapture at(Double3 centre, std::string_view routine = "Dust_DrawPuffs", std::uint32_t ra = 0x801E0000,
                    std::uint32_t flag = 0) {
    BillboardCapture c;
    c.routine = routine;
    c.return_address = ra;
    c.gte_flag = flag;
    c.h = 100;
    c.ofx = 160 << 16;
    c.ofy = 120 << 16;
    const std::array<Double3, 4> offsets{{{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}}};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t a = 0; a < 3; ++a) c.camera[k][a] = centre[a] + offsets[k][a];
        c.corner[k] = {static_cast<float>(k), static_cast<float>(10 + k), static_cast<std::uint32_t>(0x00100010 + k), 0};
    }
    return c;
}

// With identity cameras on both sides, camera space is world space, so movement in the result
// comes from the captures alone.
draw::InterpolatedTick still_tick(double t) {
    draw::InterpolatedTick tick;
    tick.t = t;
    tick.camera = draw::kIdentityTransform;
    tick.previous_camera_to_world = draw::kIdentityTransform;
    tick.current_camera_to_world = draw::kIdentityTransform;
    return tick;
}

// The plain search over the whole list is the reference. The grid must return the same index, not
// just an equally near one, so both have to settle ties the same way.
TEST(BillboardInterpolation, GridSearchFindsThePlainSearchsPartners) {
    std::mt19937 rng(202);
    const std::array<std::string_view, 3> routines{"Dust_DrawPuffs", "func_801E2F84", "Npc_DrawIfVisible"};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Spread {
        double extent;
        std::size_t count;
    };
    // Dense clumps, a tick-sized spread, far-flung points, ties on a lattice.
    for (const Spread spread : {Spread{300, 400}, Spread{5000, 1500}, Spread{1e7, 300}, Spread{0, 200}}) {
        for (int round = 0; round < 4; ++round) {
            std::uniform_real_distribution<double> where(-spread.extent, spread.extent);
            std::uniform_int_distribution<int> pick(0, 99);
            const auto make = [&](std::size_t n) {
                std::vector<BillboardCapture> list;
                for (std::size_t i = 0; i < n; ++i) {
                    Double3 c{where(rng), where(rng), where(rng)};
                    // An extent of 0 makes every drawn coordinate 0, so the centres are put on a
                    // 10 by 10 lattice with a step of 128 instead. With 200 captures on 100
                    // places, duplicates and equal distances are certain.
                    if (spread.extent == 0) c = {std::floor(pick(rng) / 10.0) * 128, 0, (pick(rng) % 10) * 128.0};
                    // About one capture in a hundred gets a NaN coordinate, one a coordinate far
                    // outside the spread and one an unclean flag, so the grid also meets centres
                    // that are hard to put in a cell.
                    const int odd = pick(rng);
                    if (odd == 0) c[0] = nan;
                    if (odd == 1) c[1] = 1e14;
                    list.push_back(at(c, routines[pick(rng) % 3], 0x801E0000 + 4 * (pick(rng) % 2),
                                      odd == 2 ? 0x00400000u : 0u));
                }
                return list;
            };
            const std::vector<BillboardCapture> others = make(spread.count);
            const std::vector<BillboardCapture> queries = make(spread.count / 2);
            // Entry i belongs to capture i. Both searches rely on this shared index, so the two
            // lists must stay in step.
            const auto worlds = billboard_world_corners(others, draw::kIdentityTransform);
            const auto query_worlds = billboard_world_corners(queries, draw::kIdentityTransform);
            const BillboardGrid grid(others, worlds);
            for (std::size_t i = 0; i < queries.size(); ++i) {
                const auto plain = nearest_billboard_partner(queries[i], query_worlds[i].centre, others, worlds);
                const auto fast = grid.nearest(queries[i], query_worlds[i].centre);
                ASSERT_EQ(plain.has_value(), fast.has_value()) << spread.extent << " " << i;
                if (!plain) continue;
                EXPECT_EQ(plain->index, fast->index) << spread.extent << " " << i;
                // NaN compares unequal to itself, so the distances can be compared only when they
                // are numbers. The index check above still covers the NaN case.
                if (!std::isnan(plain->distance)) {
                    EXPECT_EQ(plain->distance, fast->distance);
                }
            }
        }
    }
}

// The limit is inclusive: a distance of exactly 256 is blended, while 256.5 counts as too far and
// not as unmatched.
TEST(BillboardInterpolation, PairsMutualNearestWithin256Units) {
    struct Case {
        const char* name;
        double apart;
        std::uint32_t interpolated, too_far;
    } cases[] = {{"256.0 apart", 256.0, 1, 0}, {"256.5 apart", 256.5, 0, 1}};
    for (const Case& c : cases) {
        const std::vector<BillboardCapture> previous{at({0, 0, 1000})};
        const std::vector<BillboardCapture> current{at({c.apart, 0, 1000})};
        const InterpolatedBillboards out = interpolate_billboards(previous, current, still_tick(0.5));
        EXPECT_EQ(out.interpolated, c.interpolated) << c.name;
        EXPECT_EQ(out.too_far, c.too_far) << c.name;
        EXPECT_EQ(out.unmatched, 0u) << c.name;
        ASSERT_EQ(out.captures.size(), 1u);
        // Corner 0 sits at x - 1 of the blended (or current) centre, z 1000.
        const double x = (c.interpolated ? c.apart * 0.5 : c.apart) - 1.0;
        // At 256.0 the blended centre is x = 128, so corner 0 is at 127 and lands on 100 x 127 /
        // 1000 + 160 = 172.7. At 256.5 the capture is still reprojected, but from its own centre:
        // x = 255.5 gives 185.55.
        EXPECT_EQ(out.captures[0].corner[0].sx, static_cast<float>(100.0 * x / 1000.0 + 160.0)) << c.name;
        EXPECT_EQ(out.pairing[0], (BillboardPairing{c.interpolated, 0})) << c.name;
    }
}

TEST(BillboardInterpolation, NonMutualPartnersStayAndBehindTheCameraKeepsItsCorner) {
    // Previous P at 10; current A at 0 and B at 12: P's nearest is B, so A is
    // unmatched and keeps its own corners; B is interpolated.
    const std::vector<BillboardCapture> previous{at({10, 0, 1000})};
    std::vector<BillboardCapture> current{at({0, 0, 1000}), at({12, 0, 1000}), at({0, 0, 1000}, "x", 0, 0x00400000)};
    current[0].camera[3][2] = 0.5;  // one corner behind the near plane
    const InterpolatedBillboards out = interpolate_billboards(previous, current, still_tick(0.5));
    EXPECT_EQ(out.interpolated, 1u);
    // The unclean third capture is in neither count; only A is unmatched.
    EXPECT_EQ(out.unmatched, 1u);
    EXPECT_EQ(out.pairing[0], (BillboardPairing{0, 0}));
    EXPECT_EQ(out.pairing[1], (BillboardPairing{1, 0}));
    // This is 159.9 and not the marker 0: an unmatched capture is still projected again from its
    // own camera points.
    EXPECT_EQ(out.captures[0].corner[0].sx, static_cast<float>(100.0 * -1.0 / 1000.0 + 160.0));
    EXPECT_EQ(out.captures[0].corner[3].sx, current[0].corner[3].sx);  // kept
    // B's centre is halfway between 10 and 12, so its corner 0 is at x = 10 and lands on 161.
    EXPECT_EQ(out.captures[1].corner[0].sx, static_cast<float>(100.0 * 10.0 / 1000.0 + 160.0));
    EXPECT_EQ(out.captures[2], current[2]);  // unclean: copied as it was
}

// The step between vertex words is 1 for a flat polygon, 2 when it has either texture or shading,
// and 3 when it has both. A triangle leaves the fourth position 0, and commands that are not
// polygons give no value.
TEST(BillboardMatching, VertexWordPositions) {
    struct Case {
        std::uint8_t command;
        std::optional<PolygonVertexWords> want;
    } cases[] = {{0x20, PolygonVertexWords{{1, 2, 3, 0}, 3}},  {0x2C, PolygonVertexWords{{1, 3, 5, 7}, 4}},
                 {0x30, PolygonVertexWords{{1, 3, 5, 0}, 3}},  {0x3C, PolygonVertexWords{{1, 4, 7, 10}, 4}},
                 {0x40, std::nullopt},                          {0x02, std::nullopt}};
    // The cast prints the command as a number; a uint8_t would be streamed as a character.
    for (const Case& c : cases) EXPECT_EQ(polygon_vertex_words(c.command), c.want) << int(c.command);
}

TEST(BillboardMatching, IndexKeepsTheLaterAddressAndUncleanOnesRemoveIt) {
    std::vector<BillboardCapture> list{at({0, 0, 0}), at({0, 0, 0})};
    list[0].out_addr = {0x100, 0x104, 0x108, 0x10C};
    list[1].out_addr = {0x100, 0x200, 0x204, 0x208};
    BillboardIndex index = index_billboards(list);
    // The reference is capture 1, corner 0: on a shared address the later capture replaces the
    // earlier one.
    EXPECT_EQ(index.by_address.at(0x100), (BillboardCornerRef{1, 0}));
    // Screen words keep every clean corner that has them, here corner 0 of both captures.
    EXPECT_EQ(index.by_screen_word.at(0x00100010).size(), 2u);
    list.push_back(at({0, 0, 0}, "Dust_DrawPuffs", 0, 0x00040000));
    list[2].out_addr = {0x100, 0x300, 0x304, 0x308};
    index = index_billboards(list);
    // The unclean capture is the last with this address, and the entry goes away instead of
    // falling back to capture 0 or 1. The other addresses of those two stay, as 0x104 shows.
    EXPECT_FALSE(index.by_address.contains(0x100));
    EXPECT_EQ(index.by_address.at(0x104), (BillboardCornerRef{0, 1}));
    EXPECT_EQ(index.by_screen_word.at(0x00100010).size(), 2u);
}

TEST(BillboardMatching, ByAddressThenByScreenWord) {
    // A POLY_FT4 (0x2C) of 9 words at word 6 of the block at 0x80100000: its
    // vertex words at positions 1, 3, 5, 7 sit at base + 4 (6 + k) + 4.
    const std::uint32_t base = 0x80100000, offset = 6;
    BillboardCapture c = at({0, 0, 0}, "func_801FB9E0");
    for (std::size_t k = 0; k < 4; ++k) {
        // For k = 0 this is 0x80100000 + 4 x 7 + 4 = 0x80100020 and for k = 3 it is 0x80100038.
        // The steps of 8 bytes skip the texture word after each vertex.
        c.out_addr[k] = base + 4 * (offset + 1 + 2 * static_cast<std::uint32_t>(k)) + 4;
        c.corner[k] = {0.25f + k, 0.5f + k, 0x00200030u + static_cast<std::uint32_t>(k), 0};
    }
    // The first capture has other screen words, so a match has to name the second one's routine.
    const std::vector<BillboardCapture> list{at({0, 0, 0}), c};
    const BillboardIndex index = index_billboards(list);
    std::vector<std::uint32_t> words{0x2C808080, 0x00200030, 0, 0x00200031, 0, 0x00200032, 0, 0x00200033, 0};
    std::optional<BillboardMatch> m = match_billboard_polygon(index, base, offset, words);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->routine, "func_801FB9E0");
    ASSERT_EQ(m->entries.size(), 4u);
    EXPECT_EQ(m->entries[2], (BillboardMatchEntry{0x00200032, 2.25f, 2.5f}));

    // Elsewhere in memory: the address test fails, the words still match.
    m = match_billboard_polygon(index, base + 0x1000, offset, words);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->routine, "func_801FB9E0");
    EXPECT_EQ(m->entries[3], (BillboardMatchEntry{0x00200033, 3.25f, 3.5f}));

    // A word the game changed after projection matches neither way.
    words[5] = 0x00200040;
    // Three of the four vertices still agree; one that does not is enough to refuse the whole
    // polygon.
    EXPECT_FALSE(match_billboard_polygon(index, base, offset, words).has_value());
    // Eight words are too few for the fourth vertex at position 7.
    words[5] = 0x00200032;
    // Seven words end at position 6, before the fourth vertex word. Eight reach it, although the
    // full primitive has nine.
    EXPECT_FALSE(match_billboard_polygon(index, base, offset, std::span(words).first(7)).has_value());
    EXPECT_TRUE(match_billboard_polygon(index, base, offset, std::span(words).first(8)).has_value());
    // Not a polygon.
    words[0] = 0x65000000;
    EXPECT_FALSE(match_billboard_polygon(index, base, offset, words).has_value());
}

TEST(BillboardMatching, PositionsPreciseOrFromTheWords) {
    const std::vector<BillboardMatchEntry> entries{{0x07FF0010, 16.25f, -0.75f}, {0x04000400, 3.5f, 4.5f}};
    using P = std::vector<std::array<float, 2>>;
    // With 1 the entry's own floats are used plus the offset: 16.25 + 10 and -0.75 + 20.
    EXPECT_EQ(billboard_match_positions(entries, 1, 10, 20), (P{{26.25f, 19.25f}, {13.5f, 24.5f}}));
    // With 0 the position comes from the word, each half read as a signed 11-bit number: 0x7FF is
    // -1, so y is -1 + 20 = 19, and 0x400 is -1024, so x is -1014.
    EXPECT_EQ(billboard_match_positions(entries, 0, 10, 20), (P{{26, 19}, {-1014, -1004}}));
}

}  // namespace
}  // namespace tw::remaster::smoke
