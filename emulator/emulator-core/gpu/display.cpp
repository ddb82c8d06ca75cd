// The displayed picture and the GPU's vertical-blank work.
#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {

namespace {

// Builds the RGBA picture from VRAM and does the work due at each vertical blank.
// gpu_display_picture shifts and crops the displayed area, then converts it row by row from 15-bit
// or 24-bit pixels. When interlaced, gpu_vblank saves the rows of one parity into a field buffer
// and flips status bit 31, and the picture later weaves those rows in. It then lets
// wireframe_vblank fade old lines out, or put VRAM back once wireframe is switched off. Both entry
// points finish pending drawing before they touch VRAM.
std::int32_t dot_divider(std::uint16_t width) {
    switch (width) {
        case 320:
            return 8;
        case 368:
        case 384:
            return 7;
        case 512:
            return 5;
        case 640:
            return 4;
        default:
            return 10;
    }
}

// Displayed lines: the vertical range, doubled for 480-line modes.
std::uint32_t display_lines(const Gpu& gpu) {
    // A reversed range counts as 0 lines; the plain unsigned subtraction would wrap to a huge
    // number.
    const std::uint32_t l =
        gpu.display_range_y2 < gpu.display_range_y1 ? 0u : std::uint32_t{gpu.display_range_y2} - gpu.display_range_y1;
    return gpu.vertical_480 ? l * 2 : l;
}

// Opaque black RGBA pixels over columns [from, to) of a picture row.
void display_fill_black(std::uint8_t* out, std::int32_t from, std::int32_t to) {
    for (std::int32_t j = from; j < to; ++j) {
        const std::uint32_t black = 0xFF000000u;
        std::memcpy(out + std::size_t(j) * 4, &black, 4);
    }
}

// `count` 15-bit VRAM pixels as RGBA, each channel's five bits widened to
// eight (c * 8 + c / 4), alpha 255.
void display_row_15(const std::uint16_t* __restrict in, std::uint8_t* __restrict out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t p = in[k];
        const std::uint32_t r = p & 0x1F, g = (p >> 5) & 0x1F, b = (p >> 10) & 0x1F;
        // Copying the top bits into the low ones makes 31 become 248 + 7 = 255 and keeps 0 at 0,
        // so the full range is reached. Bit 15 of the pixel is dropped.
        const std::uint32_t v = ((r << 3) | (r >> 2)) | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2)) << 16 |
                                0xFF000000u;
        // On a little-endian host the low byte, red, lands first, so one store writes the bytes in
        // RGBA order; other hosts write them singly.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + 4 * k, &v, 4);
        } else {
            out[4 * k] = static_cast<std::uint8_t>(v);
            out[4 * k + 1] = static_cast<std::uint8_t>(v >> 8);
            out[4 * k + 2] = static_cast<std::uint8_t>(v >> 16);
            out[4 * k + 3] = 0xFF;
        }
    }
}

// `count` 24-bit pixels from byte `first` of a VRAM row (its halfwords'
// low byte first) as RGBA, alpha 255.
void display_row_24(const std::uint16_t* row, std::uint32_t first, std::uint8_t* __restrict out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t b = first + 3 * static_cast<std::uint32_t>(k);
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::uint32_t n = b + c;
            // Byte n is in halfword n / 2, the high half when n is odd. With first = 0, pixel 1
            // uses bytes 3, 4 and 5: the high byte of halfword 1, then both bytes of halfword 2.
            const std::uint16_t w = row[n >> 1];
            out[4 * k + c] = static_cast<std::uint8_t>(w >> ((n & 1) * 8));
        }
        out[4 * k + 3] = 0xFF;
    }
}

// Packs a position into one journal key; restore_traced unpacks it with the same 16-bit split.
std::uint32_t pixel_key(std::uint32_t x, std::uint32_t y) { return y * 65536 + x; }

void restore_traced(Gpu& gpu, std::uint32_t key, const TracedPixel& t) {
    std::uint16_t& p = gpu.vram.at(key & 0x3FF, (key >> 16) & 0x1FF);
    // Undoes a wireframe pixel only while VRAM still holds its `latest` value. If something else
    // has been written there since, that newer value stays.
    if (p == t.latest) {
        p = t.before;
    }
}

// Acts on the change between the last blank and this one: switching on saves VRAM and clears the
// visible areas, staying on removes old lines, and switching off undoes both.
void wireframe_vblank(Gpu& gpu) {
    const bool previous = gpu.wireframe_was_on;
    gpu.wireframe_was_on = gpu.wireframe;
    if (gpu.wireframe && !previous) {
        // The backup must be taken before the rectangles below are cleared, since it is the source
        // for refilling them.
        gpu.wireframe_vram_backup.emplace(gpu.vram.get(), gpu.vram.get() + kVramWords);
        gpu.wireframe_cleared_rects.clear();
        gpu.wireframe_cleared_rects.push_back(
            VramRect{gpu.draw_area_left, gpu.draw_area_top, gpu.draw_area_right, gpu.draw_area_bottom});
        const std::uint32_t lines = display_lines(gpu);
        if (gpu.display_width != 0 && lines != 0) {
            // A 24-bit pixel takes one and a half halfwords, so 320 pixels cover 480 VRAM columns.
            const std::uint32_t width = gpu.display_width + (gpu.colour_24bit ? gpu.display_width / 2u : 0u);
            gpu.wireframe_cleared_rects.push_back(VramRect{
                gpu.display_start_x, gpu.display_start_y,
                static_cast<std::uint16_t>(std::min<std::uint32_t>(gpu.display_start_x + width - 1, 1023)),
                static_cast<std::uint16_t>(std::min<std::uint32_t>(gpu.display_start_y + lines - 1, 511))});
        }
        for (const VramRect& r : gpu.wireframe_cleared_rects) {
            vram_fill_rect(gpu.vram, r.x1, r.y1, r.x2, r.y2, 0);
        }
    }
    if (gpu.wireframe) {
        // With no new wireframe pixels the lists do not rotate, so a still picture keeps its
        // lines.
        if (!gpu.wireframe_pixels.empty()) {
            std::unordered_set<std::uint32_t> recent;
            for (const auto* list : {&gpu.wireframe_pixels, &gpu.wireframe_pixels_previous}) {
                for (const PixelPoint& p : *list) {
                    recent.insert(pixel_key(p.x, p.y));
                }
            }
            // Pixels pass through three lists: new, previous, older. One is restored at the third
            // blank that has new pixels, counting the blank that collected it, unless it was drawn
            // again in the two newer lists.
            for (const PixelPoint& p : gpu.wireframe_pixels_older) {
                const std::uint32_t key = pixel_key(p.x, p.y);
                if (recent.contains(key)) {
                    continue;
                }
                if (auto it = gpu.wireframe_journal.find(key); it != gpu.wireframe_journal.end()) {
                    restore_traced(gpu, key, it->second);
                    gpu.wireframe_journal.erase(it);
                }
            }
            gpu.wireframe_pixels_older = std::move(gpu.wireframe_pixels_previous);
            gpu.wireframe_pixels_previous = std::move(gpu.wireframe_pixels);
            // A moved-from vector has an unspecified value, so it is cleared explicitly for the
            // next field.
            gpu.wireframe_pixels.clear();
        }
        return;
    }
    if (previous) {
        // The journal goes first: it puts back the earlier values, and those that are 0 can then
        // be refilled from the backup below.
        for (const auto& [key, traced] : gpu.wireframe_journal) {
            restore_traced(gpu, key, traced);
        }
        gpu.wireframe_journal.clear();
        gpu.wireframe_pixels.clear();
        gpu.wireframe_pixels_previous.clear();
        gpu.wireframe_pixels_older.clear();
        if (gpu.wireframe_vram_backup) {
            const std::vector<std::uint16_t>& backup = *gpu.wireframe_vram_backup;
            for (const VramRect& r : gpu.wireframe_cleared_rects) {
                const std::uint32_t x0 = std::min<std::uint32_t>(r.x1, 1023);
                const std::uint32_t y0 = std::min<std::uint32_t>(r.y1, 511);
                // Skips inverted rectangles and those starting outside VRAM. The ends are
                // inclusive.
                if (r.x2 < x0 || r.y2 < y0) {
                    continue;
                }
                const std::uint32_t x1 = std::min<std::uint32_t>(r.x2, 1023);
                const std::uint32_t y1 = std::min<std::uint32_t>(r.y2, 511);
                for (std::uint32_t y = y0; y <= y1; ++y) {
                    for (std::uint32_t x = x0; x <= x1; ++x) {
                        const std::size_t i = y * kVramWidth + x;
                        // A loaded backup may be short; its missing words stay 0.
                        if (gpu.vram[i] == 0 && i < backup.size()) {
                            gpu.vram[i] = backup[i];
                        }
                    }
                }
            }
            gpu.wireframe_vram_backup.reset();
        }
        gpu.wireframe_cleared_rects.clear();
    }
}

}  // namespace

std::int32_t display_x_offset(const Gpu& gpu) {
    // The cast to signed lets a range starting before 608 give a negative shift. At width 320, a
    // start of 648 gives 40 / 8 = 5 columns and 568 gives -5.
    return (static_cast<std::int32_t>(gpu.display_range_x1) - 608) / dot_divider(gpu.display_width);
}

Picture gpu_display_picture(const Gpu& gpu, std::uint8_t /*deinterlace_mode*/) {
    gpu_finish_drawing(gpu);
    const std::uint32_t lines = display_lines(gpu);
    const std::uint32_t dx = gpu.display_start_x;
    const std::uint32_t dy = gpu.display_start_y;
    const std::int32_t height = dy > 512 ? 0 : static_cast<std::int32_t>(std::min<std::uint32_t>(lines, 512 - dy));
    std::uint32_t available;
    if (gpu.colour_24bit) {
        // Multiplying by 21846 and shifting by 16 divides by 3, turning the bytes left in the row
        // into whole 24-bit pixels: for dx = 0, 2046 bytes give 682. The test on dx keeps the
        // subtraction from wrapping.
        available = dx >= 1024 ? 0 : (2 * (1023 - dx) * 21846) >> 16;
    } else {
        available = dx > 1024 ? 0 : 1024 - dx;
    }
    const auto width = static_cast<std::int32_t>(std::min<std::uint32_t>(available, gpu.display_width));
    // Limiting both shifts to the picture size means a shift past the edge gives a black picture
    // and no out-of-range index.
    const std::int32_t hs =
        std::clamp(display_x_offset(gpu), -width, width);
    const std::int32_t y1 = gpu.display_range_y1;
    const std::int32_t vs = std::clamp(lines <= 240 ? y1 - 16 : y1 - 35, -height, height);

    Picture pic;
    pic.width = static_cast<std::uint32_t>(width);
    pic.height = static_cast<std::uint32_t>(height);
    pic.rgba.resize(std::size_t{pic.width} * pic.height * 4);
    // Weave: once two interlaced fields have passed, the rows of the field
    // now being drawn show the field finished at the last vertical blank.
    const bool weave = interlaced_drawing(gpu) && gpu.field_count == 2 && gpu.field_buffer;
    const std::uint32_t weave_end = std::min<std::uint32_t>(dy + lines, 512);
    const std::uint32_t field = gpu.status >> 31;
    const std::int32_t first_col = std::max(hs, 0);
    // With width 320, a shift of 5 fills columns 5 to 319 from pixel 0 on, and a shift of -5 fills
    // columns 0 to 314 from pixel 5 on. The rest of the row is black.
    const std::int32_t end_col = std::max(first_col, std::min(width, width + hs));
    // Row by row: opaque black where no VRAM shows, and the shown columns
    // converted in one branch-free loop per row.
    for (std::int32_t i = 0; i < height; ++i) {
        std::uint8_t* out = pic.rgba.data() + std::size_t(i) * pic.width * 4;
        const std::int32_t src = i - vs;
        if (src < 0 || src >= height) {
            display_fill_black(out, 0, width);
            continue;
        }
        const std::uint32_t r = dy + static_cast<std::uint32_t>(src);
        // gpu_vblank saves rows matching bit 31 and then flips the bit, so the rows saved last are
        // those that differ from it now.
        const bool from_field = weave && r >= dy && r < weave_end && (r & 1) != field;
        const std::uint16_t* row = (from_field ? gpu.field_buffer.get() : gpu.vram.get()) + r * kVramWidth;
        display_fill_black(out, 0, first_col);
        display_fill_black(out, end_col, width);
        const auto first_k = static_cast<std::uint32_t>(first_col - hs);
        const auto count = static_cast<std::size_t>(end_col - first_col);
        std::uint8_t* px = out + std::size_t(first_col) * 4;
        if (gpu.colour_24bit) {
            // This reader counts in bytes, so the start column is doubled and each skipped pixel
            // adds 3.
            display_row_24(row, 2 * dx + 3 * first_k, px, count);
        } else {
            display_row_15(row + dx + first_k, px, count);
        }
    }
    return pic;
}

void gpu_vblank(Gpu& gpu) {
    // The field copy and the wireframe's clean-up read or write VRAM.
    if (interlaced_drawing(gpu) || gpu.wireframe || gpu.wireframe_was_on) {
        gpu_finish_drawing(gpu);
    }
    if (interlaced_drawing(gpu)) {
        if (!gpu.field_buffer) {
            gpu.field_buffer = std::make_unique<std::uint16_t[]>(kVramWords);
        }
        const std::uint32_t end = std::min<std::uint32_t>(gpu.display_start_y + display_lines(gpu), 512);
        const std::uint32_t field = gpu.status >> 31;
        for (std::uint32_t r = gpu.display_start_y; r < end; ++r) {
            // This must use the bit before it is flipped below, or the other field's rows would be
            // saved.
            if ((r & 1) == field) {
                std::copy_n(gpu.vram.get() + r * kVramWidth, kVramWidth, gpu.field_buffer.get() + r * kVramWidth);
            }
        }
        // Stops at 2, when both parities have been saved and weaving may begin. Leaving interlaced
        // drawing resets it, so rows from an earlier interlaced period are not shown on return.
        gpu.field_count = static_cast<std::uint8_t>(std::min(gpu.field_count + 1, 2));
    } else {
        gpu.field_count = 0;
    }
    gpu.status ^= 1u << 31;
    // Runs after the field copy, so the saved rows still contain the lines this call may remove.
    wireframe_vblank(gpu);
}

}  // namespace corvane
