// The GP0 command machine: gathering, the drawing-state commands and the
// dispatch of complete commands.
#include <algorithm>
#include <array>
#include <limits>

#include "emulator-core/gpu/cost.hpp"
#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/gp0_internal.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/transfer.hpp"

namespace corvane {

namespace {

// Turns GP0 words into drawing state, drawing calls and busy time. gp0_process_word gives each
// word to an open VRAM write or polyline first; otherwise the word count of the command byte
// decides, with one-word commands run at once and longer ones gathered in command_words until
// whole. complete_command then works out the cost, runs the command and charges the cost to the
// busy counters. The gathering state lives in the Gpu record, so the words of a command may arrive
// over many calls.
constexpr std::array<std::uint8_t, 256> make_word_counts() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        // Bytes in none of the ranges below keep 1. No entry may be 0, because a command_length of
        // 0 means that nothing is being gathered.
        std::uint8_t n = 1;
        if (c == 0x02) {
            n = 3;
        } else if (c >= 0x20 && c <= 0x23) {
            n = 4;
        } else if (c >= 0x24 && c <= 0x27) {
            n = 7;
        } else if (c >= 0x28 && c <= 0x2B) {
            n = 5;
        } else if (c >= 0x2C && c <= 0x2F) {
            n = 9;
        } else if (c >= 0x30 && c <= 0x33) {
            n = 6;
        } else if (c >= 0x34 && c <= 0x37) {
            n = 9;
        } else if (c >= 0x38 && c <= 0x3B) {
            n = 8;
        } else if (c >= 0x3C && c <= 0x3F) {
            n = 12;
        } else if (c >= 0x40 && c <= 0x4F) {
            // For 48 to 4F this covers the first segment only; the polyline's later words go to
            // gp0_polyline_word.
            n = 3;
        } else if (c >= 0x50 && c <= 0x5F) {
            n = 4;
        } else if (c >= 0x60 && c <= 0x7F) {
            // Rectangles: variable size adds a size word, textured a texcoord word.
            const unsigned size_kind = (c >> 3) & 3;  // 0 variable, 1 1x1, 2 8x8, 3 16x16
            // 64 has a variable size and a texture, 2 + 1 + 1 = 4 words; 68 has neither, so 2.
            n = static_cast<std::uint8_t>(2 + ((c & 4) ? 1 : 0) + (size_kind == 0 ? 1 : 0));
        } else if (c >= 0x80 && c <= 0x9F) {
            n = 4;
        } else if (c >= 0xA0 && c <= 0xDF) {
            // Pixel data is not counted: after an A0 to BF it arrives through the open vram_write.
            n = 3;
        }
        t[c] = n;
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> kWordCounts = make_word_counts();

// Adds a command's cost to the busy time; 0 while the GPU is timing-free.
void charge(Gpu& gpu, std::uint64_t cost, bool from_dma) {
    const std::uint64_t charged = gpu.timing_free ? 0 : cost;
    gpu.busy_cycles = sat_add_u64(gpu.busy_cycles, charged);
    if (from_dma) {
        // DMA-busy takes over the whole total, including what earlier CPU commands left: 100
        // cycles left and a cost of 20 put 120 in both counters.
        gpu.dma_busy_cycles = gpu.busy_cycles;
    }
    if (charged != 0) {
        // Raised to at least 12 and not added up, so a run of commands does not pile up delay.
        gpu.ready_delay_cycles = std::max<std::uint64_t>(gpu.ready_delay_cycles, 12);
    }
}

void one_word_command(Gpu& gpu, std::uint32_t w, bool from_dma) {
    const std::uint8_t c = static_cast<std::uint8_t>(w >> 24);
    switch (c) {
        case 0xE1:
            gpu.texture_page_x = static_cast<std::uint16_t>((w & 0xF) * 64);
            // Bit 11 counts only while texture_disable_allowed is set, both here and for status
            // bit 15 below.
            gpu.texture_page_y = static_cast<std::uint16_t>(((w >> 4) & 1) * 256 +
                                                            (((w & (1u << 11)) && gpu.texture_disable_allowed) ? 512 : 0));
            // The two mode bits give 0 to 3, stored as BlendMode values 1 to 4.
            gpu.semi_transparency = static_cast<BlendMode>(((w >> 5) & 3) + 1);
            gpu.texture_depth = static_cast<std::uint8_t>((w >> 7) & 3);
            gpu.dither = (w & (1u << 9)) != 0;
            gpu.rect_flip_x = (w & (1u << 12)) != 0;
            gpu.rect_flip_y = (w & (1u << 13)) != 0;
            // Bits 0 to 10 are copied to the same places in the status; bit 11 belongs at bit 15
            // and needs its own step.
            gpu.status = (gpu.status & ~0x7FFu) | (w & 0x7FF);
            gpu.status = (gpu.status & ~(1u << 15)) |
                         (((w & (1u << 11)) && gpu.texture_disable_allowed) ? (1u << 15) : 0);
            break;
        case 0xE2:
            gpu.texture_window_bits = w & 0xFFFFF;
            // The window fields count in steps of 8: a field of 3 gives 24, and the largest, 31,
            // gives 248, which still fits the byte.
            gpu.texture_window_mask_x = static_cast<std::uint8_t>((w & 0x1F) * 8);
            gpu.texture_window_mask_y = static_cast<std::uint8_t>(((w >> 5) & 0x1F) * 8);
            gpu.texture_window_offset_x = static_cast<std::uint8_t>(((w >> 10) & 0x1F) * 8);
            gpu.texture_window_offset_y = static_cast<std::uint8_t>(((w >> 15) & 0x1F) * 8);
            break;
        case 0xE3:
            gpu.draw_area_top_left_bits = w & 0xFFFFF;
            gpu.draw_area_left = static_cast<std::uint16_t>(w & 0x3FF);
            gpu.draw_area_top = static_cast<std::uint16_t>((w >> 10) & 0x1FF);
            break;
        case 0xE4:
            gpu.draw_area_bottom_right_bits = w & 0xFFFFF;
            gpu.draw_area_right = static_cast<std::uint16_t>(w & 0x3FF);
            gpu.draw_area_bottom = static_cast<std::uint16_t>((w >> 10) & 0x1FF);
            break;
        case 0xE5:
            gpu.draw_offset_bits = w & 0x3FFFFF;
            // x is in the low 11 bits and y in the 11 above them.
            gpu.draw_offset_x = sign_extend11(w);
            gpu.draw_offset_y = sign_extend11(w >> 11);
            break;
        case 0xE6:
            gpu.mask_set = (w & 1) != 0;
            gpu.mask_check = (w & 2) != 0;
            gpu.status = (gpu.status & ~(3u << 11)) | ((w & 3) << 11);
            break;
        case 0x01:
            gpu.clut16_id = kClutNone;
            gpu.clut256_id = kClutNone;
            break;
        case 0x1F: {
            gpu.status |= 1u << 24;
            gpu.irq_raise_pending = true;
            // Every source sets the DMA-busy time for an interrupt request.
            charge(gpu, 12, true);
            return;
        }
        default:
            break;
    }
    (void)from_dma;  // the other one-word commands cost nothing
}

// a, b and c are indices of vertex words in w, which lets a quad draw its two halves from one
// command. Colour and blending come from w[0].
void flat_triangle(Gpu& gpu, std::span<const std::uint32_t> w, unsigned a, unsigned b, unsigned c) {
    draw_flat_triangle(gpu, {command_vertex(gpu, w[a]), command_vertex(gpu, w[b]), command_vertex(gpu, w[c])},
                       colour15(w[0]), command_blend(gpu, w[0]));
}

void textured_triangle(Gpu& gpu, std::span<const std::uint32_t> w) {
    // The page sits in the upper half of the second texcoord word. It has to be set before the
    // draw for this triangle to use it, and it stays set for later commands.
    apply_texture_page(gpu, static_cast<std::uint16_t>(w[4] >> 16));
    draw_textured_triangle(gpu, {command_vertex(gpu, w[1]), command_vertex(gpu, w[3]), command_vertex(gpu, w[5])},
                           {command_texcoord(w[2]), command_texcoord(w[4]), command_texcoord(w[6])},
                           static_cast<std::uint16_t>(w[2] >> 16), (w[0] & (1u << 25)) != 0,
                           command_modulation(w[0]));
}

// 0x40-0x4F: one colour, dithered segments through the shaded rasteriser.
void mono_segment(Gpu& gpu, ScreenPoint a, ScreenPoint b, std::uint16_t c15, std::uint32_t c24, BlendMode blend) {
    if (gpu.dither) {
        draw_shaded_line(gpu, a.x, a.y, b.x, b.y, c24, c24, blend);
    } else {
        draw_line(gpu, a.x, a.y, b.x, b.y, c15, blend);
    }
}

void mono_line(Gpu& gpu, std::span<const std::uint32_t> w, bool open_polyline) {
    const ScreenPoint a = command_vertex(gpu, w[1]);
    const ScreenPoint b = command_vertex(gpu, w[2]);
    const std::uint32_t c24 = w[0] & 0xFFFFFF;
    const std::uint16_t c15 = colour15(w[0]);
    const BlendMode blend = command_blend(gpu, w[0]);
    mono_segment(gpu, a, b, c15, c24, blend);
    if (open_polyline) {
        // Keeps the end point, colours and blending for the next segment. While this is set,
        // gp0_process_word sends every word to the polyline and decodes no command, unless a VRAM
        // write is open.
        gpu.polyline = MonochromePolyline{c15, c24, blend, b.x, b.y};
    }
}

// Expects w to hold at least the words kWordCounts gives for its command byte, which
// complete_command checks first; the triangle and line helpers here index w without a test.
void run_command(Gpu& gpu, std::span<const std::uint32_t> w) {
    const std::uint8_t c = static_cast<std::uint8_t>(w[0] >> 24);
    if (c == 0x02) {
        gp0_fill_vram(gpu, w);
    } else if (c >= 0x20 && c <= 0x23) {
        flat_triangle(gpu, w, 1, 2, 3);
    } else if (c >= 0x24 && c <= 0x27) {
        textured_triangle(gpu, w);
    } else if (c >= 0x28 && c <= 0x2B) {
        // The halves share the edge between vertices 2 and 3. The half with vertex 4 goes first,
        // so where both cover a pixel the other one is drawn last.
        flat_triangle(gpu, w, 2, 4, 3);
        flat_triangle(gpu, w, 1, 2, 3);
    } else if (c >= 0x2C && c <= 0x2F) {
        gp0_textured_quad(gpu, w);
    } else if (c >= 0x30 && c <= 0x33) {
        gp0_shaded_triangle(gpu, w);
    } else if (c >= 0x34 && c <= 0x37) {
        gp0_shaded_textured_triangle(gpu, w);
    } else if (c >= 0x38 && c <= 0x3B) {
        gp0_shaded_quad(gpu, w);
    } else if (c >= 0x3C && c <= 0x3F) {
        gp0_shaded_textured_quad(gpu, w);
    } else if (c >= 0x40 && c <= 0x4F) {
        mono_line(gpu, w, c >= 0x48);
    } else if (c >= 0x50 && c <= 0x57) {
        gp0_shaded_line(gpu, w);
    } else if (c >= 0x58 && c <= 0x5F) {
        gp0_shaded_polyline(gpu, w);
    } else if (c >= 0x60 && c <= 0x7F) {
        static constexpr std::uint32_t kSizes[4] = {0, 1, 8, 16};
        // Bits 3 and 4 choose the size, and 0 means that the command carries a size word. A 74
        // gives index 2, so 8, and its bit 2 selects the textured form.
        const std::uint32_t size = kSizes[(c >> 3) & 3];
        const bool textured = (c & 4) != 0;
        if (size == 0) {
            textured ? gp0_textured_rect(gpu, w) : gp0_mono_rect_variable(gpu, w);
        } else {
            textured ? gp0_textured_rect_fixed(gpu, w, size) : gp0_mono_rect_fixed(gpu, w, size);
        }
    } else if (c >= 0x80 && c <= 0x9F) {
        gp0_vram_copy(gpu, w);
    } else if (c >= 0xA0 && c <= 0xBF) {
        gp0_cpu_to_vram_start(gpu, w);
    } else if (c >= 0xC0 && c <= 0xDF) {
        gp0_vram_to_cpu_start(gpu, w);
    }
}

void complete_command(Gpu& gpu, bool from_dma) {
    // A view into command_words, so the vector must not change until the command has run.
    const std::span<const std::uint32_t> w(gpu.command_words);
    const std::uint8_t c = static_cast<std::uint8_t>(w[0] >> 24);
    if (w.size() < kWordCounts[c]) {
        // Only a damaged restored state gets here; the words are dropped.
        gpu.command_words.clear();
        gpu.command_length = 0;
        return;
    }
    gpu.cost_pixels = 0;
    gpu.cost_area = 0;
    // Worked out before run_command, which can switch the texture page or open a polyline or
    // transfer: the cost is based on the state the command found.
    std::uint64_t cost = gp0_command_cost(gpu, w, c);
    if (gp0_is_textured(c)) {
        cost = sat_add_u64(cost, gp0_texture_cost(gpu, w, c));
    }
    run_command(gpu, w);
    // The command's effects are already in place when its time is charged; the cost only delays
    // what waits for the GPU afterwards.
    charge(gpu, cost, from_dma);
    gpu.command_words.clear();
    // Back to 0 so that the next word is read as the start of a command.
    gpu.command_length = 0;
}

}  // namespace

std::uint32_t gp0_word_count(std::uint8_t command) noexcept { return kWordCounts[command]; }

// Decodes the page as E1 does, but copies only bits 0 to 8 to the status. Dithering and the
// rectangle flips keep what the last E1 set.
void apply_texture_page(Gpu& gpu, std::uint16_t a) {
    const bool disabled = (a & (1u << 11)) && gpu.texture_disable_allowed;
    gpu.texture_page_x = static_cast<std::uint16_t>((a & 0xF) * 64);
    gpu.texture_page_y = static_cast<std::uint16_t>(((a >> 4) & 1) * 256 + (disabled ? 512 : 0));
    gpu.semi_transparency = static_cast<BlendMode>(((a >> 5) & 3) + 1);
    gpu.texture_depth = static_cast<std::uint8_t>((a >> 7) & 3);
    gpu.status = (gpu.status & ~0x1FFu) | (a & 0x1FF);
    gpu.status = (gpu.status & ~(1u << 15)) | (disabled ? (1u << 15) : 0);
}

void gp0_process_word(Gpu& gpu, std::uint32_t word, bool from_dma) {
    // Open transfers and polylines come before any decoding, so data that happens to look like a
    // command is not run as one.
    if (gpu.vram_write) {
        gp0_cpu_to_vram_word(gpu, word);
        return;
    }
    if (gpu.polyline) {
        gp0_polyline_word(gpu, word);
        return;
    }
    if (gpu.command_length == 0) {
        const std::uint32_t n = kWordCounts[word >> 24];
        if (n == 1) {
            one_word_command(gpu, word, from_dma);
            return;
        }
        gpu.command_length = n;
    }
    gpu.command_words.push_back(word);
    // A restored state may bring more gathered words than expected; a
    // command runs once its count is reached and never reads past it.
    if (gpu.command_words.size() >= gpu.command_length) {
        gpu.command_words.resize(gpu.command_length);
        // from_dma is that of the last word, so a command begun by the CPU and completed by DMA
        // sets the DMA-busy time.
        complete_command(gpu, from_dma);
    }
}

}  // namespace corvane
