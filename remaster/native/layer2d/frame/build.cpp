/*
 * Turns a captured frame's GP0 packets into one vertex list and an ordered list of draws for the
 * 2D layer. Each packet is cut into commands, each command is translated on its own, and its
 * vertices are then adjusted for billboards, frozen pictures and the edge packets. In a widened
 * view, commands that fill the screen also get copies or strips to the left and right. Margin
 * packets are woven in between the main ones at their recorded places but keep a drawing state of
 * their own. Packets must be walked in frame order, since each command is read under the state
 * left by those before it.
 */
#include "native/layer2d/frame/build.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "native/smoke/billboard_match.hpp"

namespace tw::remaster::layer2d {

namespace {

// Copies and billboard corners lose dither, corner sampling and planes, or
// keep corner sampling only.
constexpr std::uint32_t kPlainCopyFlags = 0x07FFFFFF;
constexpr std::uint32_t kInterpolatedFlags = 0x0FFFFFFF;

// Keeps the low 16 bits, so a sum outside the range wraps as the vertex format does: 40000 becomes
// -25536.
std::int16_t wrap16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// Starts inside out, so the first vertex sets all four sides. The sides are the vertices' own
// positions, relative to the drawing offset.
struct Box {
    std::int32_t left = std::numeric_limits<std::int32_t>::max(), top = left;
    std::int32_t right = std::numeric_limits<std::int32_t>::min(), bottom = right;
};

Box box_of(std::span<const Layer2dVertex> vs, std::int32_t ox, std::int32_t oy) {
    Box b;
    for (const Layer2dVertex& v : vs) {
        b.left = std::min(b.left, v.x - ox);
        b.right = std::max(b.right, v.x - ox);
        b.top = std::min(b.top, v.y - oy);
        b.bottom = std::max(b.bottom, v.y - oy);
    }
    return b;
}

// Every vertex on a corner of the bounding box, and the box a rectangle.
bool axis_rectangle(std::span<const Layer2dVertex> vs, const Box& b, std::int32_t ox, std::int32_t oy) {
    // A box without width or height is refused; a copy of it would cover nothing, and its width is
    // the step between copies.
    if (b.left == b.right || b.top == b.bottom) return false;
    return std::ranges::all_of(vs, [&](const Layer2dVertex& v) {
        const std::int32_t x = v.x - ox, y = v.y - oy;
        return (x == b.left || x == b.right) && (y == b.top || y == b.bottom);
    });
}

// The quad is one colour throughout: the same tint everywhere and, textured,
// the same texel over its whole coordinate range.
bool one_colour(std::span<const Layer2dVertex> vs, std::span<const std::uint16_t> vram) {
    const Layer2dVertex& first = vs.front();
    const auto same_tint = [&] {
        return std::ranges::all_of(vs, [&](const Layer2dVertex& v) {
            return v.colour[0] == first.colour[0] && v.colour[1] == first.colour[1] && v.colour[2] == first.colour[2];
        });
    };
    if ((first.flags & TEXTURED) == 0) return same_tint();
    // Raw textures ignore the tint, so differing tints matter only for the others.
    if ((first.flags & RAW_TEXTURE) == 0 && !same_tint()) return false;
    // Without a full VRAM image the texels cannot be compared, and the quad counts as not uniform.
    if (vram.size() < 1024 * 512) return false;
    std::uint32_t u0 = 255, u1 = 0, v0 = 255, v1 = 0;
    for (const Layer2dVertex& v : vs) {
        u0 = std::min<std::uint32_t>(u0, std::min<std::uint32_t>(v.u, 255));
        u1 = std::max<std::uint32_t>(u1, std::min<std::uint32_t>(v.u, 255));
        v0 = std::min<std::uint32_t>(v0, std::min<std::uint32_t>(v.v, 255));
        v1 = std::max<std::uint32_t>(v1, std::min<std::uint32_t>(v.v, 255));
    }
    // The flags carry the page and CLUT in units: low bits 0x1A mean page x 10 * 64 = 640 and page
    // y 256.
    const std::uint32_t f = first.flags;
    const auto texel = [&](std::uint32_t u, std::uint32_t v) {
        return fetch_texel(first.tex_window, (f & 15) * 64, ((f >> 4) & 1) * 256, ((f >> 7) & 63) * 16,
                           (f >> 13) & 511, (f >> 5) & 3, vram, u, v);
    };
    const std::uint16_t want = texel(u0, v0);
    // Up to 65536 texels are read for a full page, but the first different one ends the search.
    for (std::uint32_t v = v0; v <= v1; ++v)
        for (std::uint32_t u = u0; u <= u1; ++u)
            if (texel(u, v) != want) return false;
    return true;
}

// The state of one pass over the frame. It refers to the frame without owning it, and
// build_layer2d fills the fields by position, so their order matters.
struct Walk {
    const takeover::TakeoverFrame& frame;
    std::uint32_t flags;
    std::optional<smoke::BillboardIndex> index;
    std::int32_t width, height;
    std::uint32_t serial = 0;
    Layer2dOutput out;

    // A draw that continues the last one (same blend, area, side and
    // clipping, the next vertices) extends it: one host draw, same pixels.
    void push_draw(const Layer2dDraw& d) {
        // Only the last draw may grow, which keeps the drawing order. A draw of vertices 12 to 17
        // followed by one that starts at 18 becomes a single draw of both.
        if (!out.draws.empty()) {
            Layer2dDraw& last = out.draws.back();
            if (last.blend == d.blend && last.scissor == d.scissor && last.side == d.side &&
                last.unclipped == d.unclipped && last.first + last.count == d.first) {
                last.count += d.count;
                return;
            }
        }
        out.draws.push_back(d);
    }

    [[nodiscard]] bool widened() const { return ((flags >> 16) & 0xFF) != 0; }
    [[nodiscard]] std::uint8_t subpixel() const { return static_cast<std::uint8_t>(flags >> 8); }

    // Batch ranges count from the start of the command's vertices, so the copy must have as many
    // vertices, in the same order, as the translation.
    void append_copy(std::vector<Layer2dVertex> copy, const Translation& t, std::uint8_t side) {
        const auto first = static_cast<std::uint32_t>(out.vertices.size());
        out.vertices.insert(out.vertices.end(), copy.begin(), copy.end());
        for (const DrawBatch& b : t.batches)
            push_draw({static_cast<std::uint64_t>(b.blend), b.clip, first + b.first, b.count, side, 0});
    }

    void packet(Translator& t, std::span<const std::uint32_t> words, std::uint32_t address, std::uint32_t bucket,
                std::uint8_t packet_flags, bool margin) {
        const bool frozen = std::ranges::find(frame.frozen_addresses, address) != frame.frozen_addresses.end();
        const bool edge = widened() && frame.sky_seen && (address == kEdgePacketA || address == kEdgePacketB);
        for (std::size_t k = 0; k < words.size();) {
            const auto command = static_cast<std::uint8_t>(words[k] >> 24);
            // At least one word is taken, so the loop moves on even for a command with no length,
            // and never more than are left, so a cut-off command stays inside the packet.
            const std::size_t n = std::min<std::size_t>(std::max<std::uint32_t>(corvane::gp0_word_count(command), 1),
                                                        words.size() - k);
            const std::span<const std::uint32_t> cw = words.subspan(k, n);
            const Gp0Packet gp = make_packet(cw, serial++);
            ++out.counters[kCommandsTranslated];
            // Translated even when it will not be drawn, because its state words and page words
            // still apply to the commands after it.
            const Translation tr = translate_packets(t, std::span<const Gp0Packet>(&gp, 1));
            if (tr.vertices.empty()) ++out.counters[kCommandsWithoutVertices];
            const bool hidden = (packet_flags & takeover::kPacketHidden) != 0;
            // A replaced packet is left out whatever the flags say; a hidden one only when the
            // caller asks for it.
            const bool drawn = (packet_flags & takeover::kPacketReplaced) == 0 &&
                               !(hidden && (flags & kLeaveOutHidden) != 0) && !tr.vertices.empty();
            if (drawn) command_drawn(t, tr, cw, address, bucket, k, frozen, edge, hidden, margin);
            k += n;
        }
    }

    void command_drawn(const Translator& t, const Translation& tr, std::span<const std::uint32_t> cw,
                       std::uint32_t address, std::uint32_t bucket, std::size_t word_index, bool frozen, bool edge,
                       bool hidden, bool margin) {
        if (hidden) ++out.counters[kHiddenCommandsDrawn];
        const std::int32_t ox = t.state.offset_x, oy = t.state.offset_y;
        std::optional<smoke::BillboardMatch> match;
        if (index && (subpixel() != 0 || widened()))
            match = smoke::match_billboard_polygon(*index, address, static_cast<std::uint32_t>(word_index), cw);
        if (match) {
            ++out.counters[kBillboardMatches];
            if (margin) ++out.counters[kMarginBillboardMatches];
        }
        const auto first = static_cast<std::uint32_t>(out.vertices.size());
        for (const HwVertex& hw : tr.vertices) {
            Layer2dVertex v = layer_vertex(hw, static_cast<float>(bucket), frozen ? 1 : 0);
            if (match && subpixel() != 0) {
                for (const smoke::BillboardMatchEntry& e : match->entries) {
                    // The match gives no vertex order, so corners are paired by screen position:
                    // the entry's two 11-bit halves against the vertex less the drawing offset. A
                    // vertex without a partner keeps its whole-pixel position.
                    if (sign_extend_11(e.word) != v.x - ox || sign_extend_11(e.word >> 16) != v.y - oy) continue;
                    v.fpos_x = e.sx + static_cast<float>(ox);
                    v.fpos_y = e.sy + static_cast<float>(oy);
                    break;
                }
                v.flags = (v.flags & kInterpolatedFlags) | CORNER_SAMPLED;
            }
            if (edge) {
                // Pushes the two sides 1024 pixels outwards: with no offset, x 0 goes to -1024 and
                // x 320 to 1344. The float position is set again, as it may already hold a
                // billboard's.
                v.x = wrap16(v.x + (v.x - ox <= 0 ? -1024 : 1024));
                v.fpos_x = static_cast<float>(v.x);
                v.flags = (v.flags & kInterpolatedFlags) | CORNER_SAMPLED;
            }
            out.vertices.push_back(v);
        }
        // A view into the growing list, valid until something is appended. The copies and the
        // strips below exclude each other through `frozen`, so it is handed to one of them at
        // most.
        const std::span<const Layer2dVertex> own(out.vertices.data() + first, tr.vertices.size());

        if (widened() && !match && !edge && !frozen) full_screen_copies(tr, own, ox, oy, address);
        if (frozen) {
            ++out.counters[kFrozenCommands];
            if (widened()) frozen_strips(tr, own, ox, oy);
        }
        const std::uint8_t unclipped = widened() && (edge || match) ? 1 : 0;
        // Comes after the copies, so a command's side draws stand before its own in the list. Side
        // 2 is the command itself, 0 its left copies and 1 its right ones.
        for (const DrawBatch& b : tr.batches)
            push_draw({static_cast<std::uint64_t>(b.blend), b.clip, first + b.first, b.count, 2, unclipped});
        if (match)
            out.billboard_matches.push_back(
                {smoke::billboard_match_positions(match->entries, subpixel(), ox, oy), margin ? std::uint8_t{1} : std::uint8_t{0}});
    }

    void full_screen_copies(const Translation& tr, std::span<const Layer2dVertex> own, std::int32_t ox,
                            std::int32_t oy, std::uint32_t address) {
        const Box b = box_of(own, ox, oy);
        if (!axis_rectangle(own, b, ox, oy)) return;
        // Only a rectangle that covers the whole display is continued sideways; a smaller one is
        // an object with edges of its own.
        if (b.left > 0 || b.top > 0 || b.right < width || b.bottom < height) return;
        if (!one_colour(own, frame.vram)) return;
        const std::vector<Layer2dVertex> source(own.begin(), own.end());  // `own` moves as the list grows
        const std::int32_t w = b.right - b.left;
        bool added = false;
        // For a quad from 0 to 320 on a 320 wide display, shifts of -640 and -320 go to the left
        // and 320 and 640 to the right. One that overhangs both edges, such as -8 to 328, also
        // gets a copy on each side at shift 0.
        for (std::int32_t k = -2; k <= 2; ++k) {
            const std::int32_t shift = w * k;
            if (b.left + shift < 0) {
                append_copy(copy_shifted(source, shift), tr, 0);
                ++out.counters[kFullScreenCopies];
                added = true;
            }
            if (b.right + shift > width) {
                append_copy(copy_shifted(source, shift), tr, 1);
                ++out.counters[kFullScreenCopies];
                added = true;
            }
        }
        if (added && std::ranges::find(out.extended_packets, address) == out.extended_packets.end())
            out.extended_packets.push_back(address);
    }

    void frozen_strips(const Translation& tr, std::span<const Layer2dVertex> own, std::int32_t ox, std::int32_t oy) {
        const Box b = box_of(own, ox, oy);
        const std::vector<Layer2dVertex> source(own.begin(), own.end());
        // A picture that reaches both edges gets two strips, one that touches neither gets none.
        if (b.left < 1) {
            append_copy(frozen_edge_strip(source, ox, b.left, b.left - 1024), tr, 0);
            ++out.counters[kFrozenStrips];
        }
        if (b.right >= width) {
            append_copy(frozen_edge_strip(source, ox, b.right, b.right + 1024), tr, 1);
            ++out.counters[kFrozenStrips];
        }
    }
};

}  // namespace

std::uint16_t fetch_texel(std::uint32_t window, std::uint32_t page_x, std::uint32_t page_y, std::uint32_t clut_x,
                          std::uint32_t clut_y, std::uint32_t depth, std::span<const std::uint16_t> vram,
                          std::uint32_t u, std::uint32_t v) {
    const std::uint32_t mask_x = window & 0xFF, mask_y = (window >> 8) & 0xFF;
    const std::uint32_t offset_x = (window >> 16) & 0xFF, offset_y = (window >> 24) & 0xFF;
    u = ((u & ~mask_x) | (offset_x & mask_x)) & 0xFF;
    v = ((v & ~mask_y) | (offset_y & mask_y)) & 0xFF;
    // Addresses wrap at VRAM's edges, but the span itself is not checked: it must hold 1024 * 512
    // entries.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return vram[(y & 511) * 1024 + (x & 1023)]; };
    const std::uint32_t row = (page_y + v) & 511;
    // Four texels share a halfword, the lowest bits first: u = 6 reads the second halfword and
    // shifts by 8. The index then counts along the CLUT's row.
    if (depth == 0) return at(clut_x + ((at(page_x + u / 4, row) >> (4 * (u & 3))) & 15), clut_y);
    if (depth == 1) return at(clut_x + ((at(page_x + u / 2, row) >> (8 * (u & 1))) & 255), clut_y);
    return at(page_x + u, row);
}

std::vector<Layer2dVertex> copy_shifted(std::span<const Layer2dVertex> vertices, std::int32_t shift) {
    std::vector<Layer2dVertex> out(vertices.begin(), vertices.end());
    for (Layer2dVertex& v : out) {
        v.x = wrap16(v.x + shift);
        // The float positions are taken again from the whole ones, which drops any sub-pixel part.
        v.fpos_x = static_cast<float>(v.x);
        v.fpos_y = static_cast<float>(v.y);
        v.flags &= kPlainCopyFlags;
    }
    return out;
}

std::vector<Layer2dVertex> frozen_edge_strip(std::span<const Layer2dVertex> vertices, std::int32_t offset_x,
                                             std::int32_t keep_x, std::int32_t to_x) {
    std::vector<Layer2dVertex> out(vertices.begin(), vertices.end());
    for (Layer2dVertex& v : out) {
        // Vertices on the kept edge stay and all others go to the far side, so the quad is
        // stretched outwards: for one from 0 to 320 the left strip moves 320 to -1024. Texture
        // coordinates are not touched.
        if (v.x - offset_x != keep_x) v.x = wrap16(to_x + offset_x);
        v.fpos_x = static_cast<float>(v.x);
        v.fpos_y = static_cast<float>(v.y);
        v.flags &= kPlainCopyFlags;
        // Tells a strip from the frozen command itself, whose vertices carry 1.
        v.frozen = 2;
    }
    return out;
}

Layer2dOutput build_layer2d(const takeover::TakeoverFrame& frame, std::span<const smoke::BillboardCapture> billboards,
                            std::uint32_t scale, std::uint32_t flags) {
    // Two translators, so state set by margin packets cannot leak into the main ones. Both start
    // from the frame's drawing environment.
    Translator main = new_translator(), margin = new_translator();
    for (Translator* t : {&main, &margin}) {
        apply_state_words(*t, frame.draw_env);
        set_scale(*t, scale);
    }
    Walk walk{frame, flags, std::nullopt, std::max<std::int32_t>(frame.display_width, 1),
              std::max<std::int32_t>(frame.visible_height, 1), 0, {}};
    if ((flags & (kSubPixelBillboards * 0xFF | kWidenedView * 0xFF)) != 0 && !billboards.empty()) {
        walk.index = smoke::index_billboards(billboards);
        // An empty index is dropped, so no command is looked up in vain.
        if (walk.index->by_address.empty() && walk.index->by_screen_word.empty()) walk.index.reset();
    }
    const bool widened = walk.widened();
    walk.out.vertices.reserve(6 * frame.packets.size());  // a quad's two triangles each
    std::size_t next_margin = 0;
    // Needs the margin packets sorted by insert_before, as the position only moves forward. One
    // with insert_before 3 is drawn after packet 2 and before packet 3.
    const auto margins_before = [&](std::uint64_t limit) {
        if (!widened) return;
        for (; next_margin < frame.margin_packets.size() && frame.margin_packets[next_margin].insert_before <= limit;
             ++next_margin) {
            const takeover::MarginPacket& m = frame.margin_packets[next_margin];
            walk.packet(margin, m.words, m.address, m.bucket, 0, true);
        }
    };
    for (std::size_t i = 0; i < frame.packets.size(); ++i) {
        margins_before(i);
        const takeover::CapturedPacket& p = frame.packets[i];
        walk.packet(main, p.words, p.address, p.bucket, p.flag, false);
    }
    // Takes the margin packets placed after the last main packet, or all of them when there are no
    // main packets.
    margins_before(std::numeric_limits<std::uint64_t>::max());
    // A member is not moved on return by itself; without the move the whole output would be
    // copied.
    return std::move(walk.out);
}

}  // namespace tw::remaster::layer2d
