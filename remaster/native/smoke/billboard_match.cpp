/*
 * Turns recorded particle quads into drawing positions in two stages that share only the capture
 * records. The first carries the captures of two ticks into world space, builds a search grid over
 * each, pairs quads through searches in both directions, and projects the blended corners again.
 * The second indexes a list of captures, recognises a game polygon from its command words, and
 * converts the matched corners to screen positions. Moved captures keep their original addresses
 * and screen words, so they can be indexed just like untouched ones. World records run parallel to
 * their captures, and both grid and index hold views, so the lists behind them must stay alive and
 * unchanged.
 */
#include "native/smoke/billboard_match.hpp"

#include <algorithm>
#include <cmath>

namespace tw::remaster::smoke {

namespace {

constexpr double kCellSize = 256.0;
// The bound also keeps the conversion to a 64-bit cell number well within range.
constexpr double kGridReach = 1e12;  // centres beyond it are searched one by one

double centre_distance(const Double3& a, const Double3& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The validity flag belongs to the candidate's world record; the capture being searched for is not
// checked here.
bool qualifies(const BillboardCapture& capture, const BillboardCapture& candidate, const BillboardWorld& world) {
    return candidate.routine == capture.routine && candidate.return_address == capture.return_address &&
           world.valid != 0;
}

// Rounds down rather than towards zero, so cells are equally wide on both sides of the origin: 300
// falls in cell 1, 10 in cell 0 and -10 in cell -1. The negated comparison also turns away NaN,
// which a plain "greater than" test would let through to the integer conversion.
std::optional<std::array<std::int64_t, 3>> cell_of(const Double3& centre) {
    std::array<std::int64_t, 3> at{};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!(std::fabs(centre[k]) <= kGridReach)) return std::nullopt;
        at[k] = static_cast<std::int64_t>(std::floor(centre[k] / kCellSize));
    }
    return at;
}

// The camera's projection of a world point; none behind the near plane.
std::optional<std::array<float, 2>> project_world(const draw::Transform& camera, const Double3& p,
                                                  const BillboardCapture& capture) {
    const Double3 c = draw::transform_point(camera, p);
    // Written as a negation so that a NaN depth is refused too; past this line the divisions by
    // depth cannot meet zero.
    if (!(c[2] >= 1.0)) return std::nullopt;
    const double h = capture.h;
    // The screen offsets are 16.16 fixed point, so an ofx of 0x00A00000 adds 160.0 pixels.
    return std::array<float, 2>{static_cast<float>(h * c[0] / c[2] + capture.ofx / 65536.0),
                                static_cast<float>(h * c[1] / c[2] + capture.ofy / 65536.0)};
}

// Sign-extends the low 11 bits and ignores the rest: 0x3FF gives 1023, 0x400 gives -1024 and 0x7FF
// gives -1.
std::int32_t signed_11(std::uint32_t bits) {
    const std::int32_t v = static_cast<std::int32_t>(bits & 0x7FF);
    return v >= 0x400 ? v - 0x800 : v;
}

}  // namespace

std::vector<BillboardWorld> billboard_world_corners(std::span<const BillboardCapture> captures,
                                                    const draw::Transform& camera_to_world) {
    std::vector<BillboardWorld> out(captures.size());
    for (std::size_t i = 0; i < captures.size(); ++i) {
        // The record stays in the list with valid at 0 and zeroed corners, so that indices still
        // line up with the captures; readers must test valid before using the centre.
        if (!projected_cleanly(captures[i])) continue;
        BillboardWorld& w = out[i];
        w.valid = 1;
        Double3 sum{0, 0, 0};
        for (std::size_t k = 0; k < 4; ++k) {
            w.corners[k] = draw::transform_point(camera_to_world, captures[i].camera[k]);
            for (std::size_t a = 0; a < 3; ++a) sum[a] += w.corners[k][a];
        }
        w.centre = {sum[0] * 0.25, sum[1] * 0.25, sum[2] * 0.25};
    }
    return out;
}

std::optional<BillboardPartner> nearest_billboard_partner(const BillboardCapture& capture, const Double3& centre,
                                                          std::span<const BillboardCapture> others,
                                                          std::span<const BillboardWorld> worlds) {
    std::optional<BillboardPartner> best;
    const std::size_t n = std::min(others.size(), worlds.size());
    for (std::size_t j = 0; j < n; ++j) {
        if (!qualifies(capture, others[j], worlds[j])) continue;
        const double d = centre_distance(centre, worlds[j].centre);
        // The strict comparison over ascending indices is what settles ties; the grid has to
        // reproduce this order.
        if (!best || d < best->distance) best = BillboardPartner{j, d};
    }
    return best;
}

// Mixes the family and the three cell coordinates in wrapping unsigned arithmetic, then folds high
// bits down into the low ones. Collisions cost only time, since the map still compares whole
// cells.
std::size_t BillboardGrid::CellHash::operator()(const Cell& c) const {
    std::uint64_t h = 0xcbf29ce484222325ull ^ c.family;
    for (const std::int64_t v : c.at) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

BillboardGrid::BillboardGrid(std::span<const BillboardCapture> others, std::span<const BillboardWorld> worlds)
    : others_(others), worlds_(worlds) {
    const std::size_t n = std::min(others.size(), worlds.size());
    for (std::size_t j = 0; j < n; ++j) {
        if (worlds[j].valid == 0) continue;
        std::size_t f = 0;
        // Each pair of routine and return address gets one family, and its position in the list
        // becomes the family number in the cell keys. Families are only ever appended, so those
        // numbers stay good.
        while (f < families_.size() &&
               (families_[f].routine != others[j].routine || families_[f].return_address != others[j].return_address)) {
            ++f;
        }
        if (f == families_.size()) families_.push_back({others[j].routine, others[j].return_address, {}, {}, {}, false, false});
        Family& family = families_[f];
        const auto at = cell_of(worlds[j].centre);
        if (!at) {
            // A single member without a cell sends the whole family to the linear scan, because a
            // walk over cells would never meet that member.
            family.scan_only = true;
        } else {
            if (!family.has_box) {
                family.low = family.high = *at;
                family.has_box = true;
            }
            for (std::size_t k = 0; k < 3; ++k) {
                family.low[k] = std::min(family.low[k], (*at)[k]);
                family.high[k] = std::max(family.high[k], (*at)[k]);
            }
            cells_[Cell{static_cast<std::uint32_t>(f), *at}].push_back(j);
        }
        // Done for members with and without a cell, so the scan sees the complete family.
        family.members.push_back(j);
    }
}

// Members are in ascending order, so the strict comparison keeps the lower index on a tie, as the
// plain search does.
std::optional<BillboardPartner> BillboardGrid::scan(const Family& family, const Double3& centre) const {
    std::optional<BillboardPartner> best;
    for (const std::size_t j : family.members) {
        const double d = centre_distance(centre, worlds_[j].centre);
        if (!best || d < best->distance) best = BillboardPartner{j, d};
    }
    return best;
}

// Walks cubic shells of cells outwards from the centre's own cell. It ends when no unseen cell can
// hold anything nearer, when the shells have covered the family's box, or when a linear scan
// becomes the cheaper way; all three give the same answer.
std::optional<BillboardPartner> BillboardGrid::nearest(const BillboardCapture& capture, const Double3& centre) const {
    const auto family_it = std::find_if(families_.begin(), families_.end(), [&](const Family& f) {
        return f.routine == capture.routine && f.return_address == capture.return_address;
    });
    if (family_it == families_.end()) return std::nullopt;
    const Family& family = *family_it;
    const auto at = cell_of(centre);
    if (family.scan_only || !at) return scan(family, centre);
    const auto f = static_cast<std::uint32_t>(family_it - families_.begin());

    std::optional<BillboardPartner> best;  // least distance, then least index
    const auto visit = [&](const std::array<std::int64_t, 3>& cell) {
        // Cells outside the family's box are empty, so the hash lookup is spared.
        for (std::size_t k = 0; k < 3; ++k) {
            if (cell[k] < family.low[k] || cell[k] > family.high[k]) return;
        }
        const auto it = cells_.find(Cell{f, cell});
        if (it == cells_.end()) return;
        for (const std::size_t j : it->second) {
            const double d = centre_distance(centre, worlds_[j].centre);
            // Cells are met in spatial order, not index order, so a tie must be settled by
            // comparing indices explicitly.
            if (!best || d < best->distance || (d == best->distance && j < best->index)) best = BillboardPartner{j, d};
        }
    };
    for (std::int64_t r = 0;; ++r) {
        const std::int64_t side = 2 * r + 1;
        // Number of cells in the shell at radius r: 1, then 27 - 1 = 26, then 125 - 27 = 98. Once
        // that exceeds the member count, measuring every member is less work; a family of 30
        // switches at r = 2. This also bounds the loop when the centre lies far from the family.
        const std::int64_t shell = r == 0 ? 1 : side * side * side - (side - 2) * (side - 2) * (side - 2);
        if (shell > static_cast<std::int64_t>(family.members.size())) return scan(family, centre);
        for (std::int64_t dx = -r; dx <= r; ++dx) {
            for (std::int64_t dy = -r; dy <= r; ++dy) {
                const bool edge = std::max(std::llabs(dx), std::llabs(dy)) == r;
                // Columns on the rim of the shell are walked in full, while inner ones touch only
                // their two end cells, so no cell is visited twice. For r = 1 that is 8 x 3 + 2 =
                // 26 cells. A step of 2 * r at r = 0 would never advance.
                for (std::int64_t dz = -r; dz <= r; dz += (edge || r == 0) ? 1 : 2 * r) {
                    visit({(*at)[0] + dx, (*at)[1] + dy, (*at)[2] + dz});
                }
            }
        }
        // Every cell not yet seen is more than r cells away, so more than
        // r x 256 units (a unit kept in hand for rounding).
        if (best && best->distance + 1.0 <= static_cast<double>(r) * kCellSize) return best;
        // When the visited cube encloses the box on all three axes, no member is left outside it.
        bool covered = true;
        for (std::size_t k = 0; k < 3; ++k) {
            covered = covered && (*at)[k] - r <= family.low[k] && (*at)[k] + r >= family.high[k];
        }
        if (covered) return best;
    }
}

InterpolatedBillboards interpolate_billboards(std::span<const BillboardCapture> previous,
                                              std::span<const BillboardCapture> current,
                                              const draw::InterpolatedTick& tick) {
    const std::vector<BillboardWorld> previous_world = billboard_world_corners(previous, tick.previous_camera_to_world);
    const std::vector<BillboardWorld> current_world = billboard_world_corners(current, tick.current_camera_to_world);
    const BillboardGrid previous_grid(previous, previous_world);
    const BillboardGrid current_grid(current, current_world);

    InterpolatedBillboards out;
    const std::size_t n = std::min(current.size(), current_world.size());
    out.captures.reserve(n);
    out.pairing.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Pushed before any early exit so that pairing and captures both keep one entry per
        // current capture.
        out.pairing.push_back({0, 0});
        const BillboardWorld& world = current_world[i];
        if (world.valid == 0) {
            // An uncleanly projected capture passes through unchanged and is counted in none of
            // the three totals.
            out.captures.push_back(current[i]);
            continue;
        }
        // Starts as the current tick's corners, so a quad without a partner is still projected
        // through the frame's camera, just without blending.
        draw::Matrix4x3d corners{world.corners[0], world.corners[1], world.corners[2], world.corners[3]};
        const std::optional<BillboardPartner> partner = previous_grid.nearest(current[i], world.centre);
        bool mutual = false;
        // The partner must choose this quad in return. If two current quads are both nearest to
        // one previous quad, only the one it picks is blended, and two particles never start from
        // the same place.
        if (partner && previous_world[partner->index].valid != 0) {
            const std::optional<BillboardPartner> back =
                current_grid.nearest(previous[partner->index], previous_world[partner->index].centre);
            mutual = back && back->index == i;
        }
        if (partner && mutual && partner->distance <= kBillboardPairingLimit) {
            out.pairing.back() = {1, partner->index};
            ++out.interpolated;
            const BillboardWorld& from = previous_world[partner->index];
            // The four corners travel as the four rows of a matrix, corner k with corner k.
            corners = draw::blend_matrix_rows({from.corners[0], from.corners[1], from.corners[2], from.corners[3]},
                                              corners, tick.t);
        } else if (partner && partner->distance > kBillboardPairingLimit) {
            ++out.too_far;
        } else {
            ++out.unmatched;
        }
        BillboardCapture moved = current[i];
        for (std::size_t k = 0; k < 4; ++k) {
            // A corner that cannot be projected keeps the sub-pixel position it was captured with.
            // Only sx and sy change; the exact screen word must survive because polygons are
            // matched by it.
            if (const auto p = project_world(tick.camera, corners[k], moved)) {
                moved.corner[k].sx = (*p)[0];
                moved.corner[k].sy = (*p)[1];
            }
        }
        out.captures.push_back(moved);
    }
    return out;
}

// Captures are taken in list order, so for an address written more than once the last one decides.
// The word index keeps every clean occurrence instead.
BillboardIndex index_billboards(std::span<const BillboardCapture> captures) {
    BillboardIndex index;
    index.captures = captures;
    for (std::size_t c = 0; c < captures.size(); ++c) {
        if (projected_cleanly(captures[c])) {
            for (std::size_t k = 0; k < 4; ++k) {
                index.by_address[captures[c].out_addr[k]] = {c, k};
                index.by_screen_word[captures[c].corner[k].sxy].push_back({c, k});
            }
        } else {
            // This capture wrote over those addresses, so an earlier clean entry there no longer
            // describes what they hold.
            for (const std::uint32_t address : captures[c].out_addr) index.by_address.erase(address);
        }
    }
    return index;
}

// Reads the layout from the command's bits: 0x08 for four vertices, 0x10 for a colour word before
// each later vertex, 0x04 for a texture word after each vertex. Command 0x2C gives positions 1, 3,
// 5, 7 and 0x3C gives 1, 4, 7, 10. Commands outside 0x20 to 0x3F are not polygons.
std::optional<PolygonVertexWords> polygon_vertex_words(std::uint8_t command) {
    if ((command & 0xE0) != 0x20) return std::nullopt;
    PolygonVertexWords out;
    out.count = (command & 0x08) != 0 ? 4 : 3;
    const bool shaded = (command & 0x10) != 0;
    const std::size_t step = (command & 0x04) != 0 ? 2 : 1;
    std::size_t at = 1;
    for (std::size_t k = 0; k < out.count; ++k) {
        if (k > 0 && shaded) ++at;
        out.positions[k] = at;
        at += step;
    }
    return out;
}

// Tries the addresses first, since they tell apart particles that share a screen word, then falls
// back to the words alone. Addresses are compared exactly, so base must be in the same KSEG0 form
// as the captured output addresses.
std::optional<BillboardMatch> match_billboard_polygon(const BillboardIndex& index, std::uint32_t base,
                                                      std::uint32_t word_offset, std::span<const std::uint32_t> words) {
    if (words.empty()) return std::nullopt;
    const std::optional<PolygonVertexWords> vertices = polygon_vertex_words(static_cast<std::uint8_t>(words[0] >> 24));
    if (!vertices) return std::nullopt;
    // Checked once for all vertices; the lookups below index the words without further tests.
    for (std::size_t k = 0; k < vertices->count; ++k) {
        if (vertices->positions[k] >= words.size()) return std::nullopt;
    }
    const auto corner = [&](const BillboardCornerRef& ref) -> const BillboardCorner& {
        return index.captures[ref.first].corner[ref.second];
    };

    BillboardMatch match;
    bool by_address = true;
    for (std::size_t k = 0; k < vertices->count && by_address; ++k) {
        const std::size_t position = vertices->positions[k];
        // The last 4 bytes step over the tag word: with base 0x80100000, offset 0 and position 1
        // the address is 0x80100008.
        const std::uint32_t address =
            base + 4u * (word_offset + static_cast<std::uint32_t>(position)) + 4u;
        const auto it = index.by_address.find(address);
        // The address alone is not enough: memory may have been rewritten since the capture, so
        // the word there must still be the recorded one.
        if (it == index.by_address.end() || corner(it->second).sxy != words[position]) {
            by_address = false;
            break;
        }
        match.entries.push_back({words[position], corner(it->second).sx, corner(it->second).sy});
        match.routine = index.captures[it->second.first].routine;
    }
    if (by_address) return match;

    const auto first = index.by_screen_word.find(words[vertices->positions[0]]);
    if (first == index.by_screen_word.end()) return std::nullopt;
    // Every vertex must be found within one and the same capture, otherwise corners of different
    // particles with equal words could be mixed. Captures holding the first vertex's word are the
    // only possible candidates, tried in capture order.
    for (const BillboardCornerRef& candidate : first->second) {
        const std::size_t c = candidate.first;
        // Drops what the address pass or the previous candidate left behind.
        match.entries.clear();
        bool covered = true;
        for (std::size_t k = 0; k < vertices->count && covered; ++k) {
            const std::uint32_t word = words[vertices->positions[k]];
            const auto list = index.by_screen_word.find(word);
            covered = false;
            if (list == index.by_screen_word.end()) break;
            for (const BillboardCornerRef& ref : list->second) {
                if (ref.first != c) continue;
                match.entries.push_back({word, corner(ref).sx, corner(ref).sy});
                covered = true;
                break;
            }
        }
        if (covered) {
            match.routine = index.captures[c].routine;
            return match;
        }
    }
    return std::nullopt;
}

std::vector<std::array<float, 2>> billboard_match_positions(std::span<const BillboardMatchEntry> entries,
                                                            std::uint8_t precise, std::int32_t offset_x,
                                                            std::int32_t offset_y) {
    std::vector<std::array<float, 2>> out;
    out.reserve(entries.size());
    for (const BillboardMatchEntry& e : entries) {
        if (precise != 0) {
            out.push_back({e.sx + static_cast<float>(offset_x), e.sy + static_cast<float>(offset_y)});
        } else {
            // The sum is made in 64 bits so that a large offset cannot overflow. With word
            // 0x0010FFF8 and offsets 160 and 120, x is -8 + 160 = 152 and y is 16 + 120 = 136.
            out.push_back({static_cast<float>(std::int64_t{signed_11(e.word)} + offset_x),
                           static_cast<float>(std::int64_t{signed_11(e.word >> 16)} + offset_y)});
        }
    }
    return out;
}

}  // namespace tw::remaster::smoke
