#include <gtest/gtest.h>

#include <initializer_list>

#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"
#include "native/takeover/takeover.hpp"
#include "testing/guest_scene.hpp"

namespace tw::remaster::takeover {
namespace {

using scene::kCaptureHookCount;

constexpr std::uint32_t kTable = 0x80100000;           // ordering table, 3072 words
constexpr std::uint32_t kHead = kTable + 0x2FFC;
constexpr std::uint32_t kLoadingScreen = 0x80183C9C;
constexpr std::uint32_t kStreamer = 0x8018B2EC;

struct Rig {
    testing::GuestScene g;
    TakeoverState s = init_takeover_state(kCaptureHookCount);
    std::vector<scene::HookEntry> entries = native_hook_entries();

    Rig() {
        // An empty ordering table: each entry links to the one before.
        for (std::uint32_t i = 0; i < kOrderingTableWords; ++i) {
            g.put_u32(kTable + 4 * i, i == 0 ? 0x00FFFFFF : (kTable + 4 * (i - 1)) & 0xFFFFFF);
        }
        auto& gpu = g.bus().gpu;
        gpu.display_width = 320;
        gpu.display_range_y1 = 16;
        gpu.display_range_y2 = 256;
        gpu.draw_area_bottom = 239;
        gpu.draw_area_right = 319;
    }
    // Hangs a packet of `words` at `address` from `bucket`.
    void packet(std::uint32_t bucket, std::uint32_t address, std::initializer_list<std::uint32_t> words) {
        const std::uint32_t slot = kTable + 4 * bucket;
        const std::uint32_t old = corvane::peek_word(g.bus(), slot);
        g.put_u32(address, static_cast<std::uint32_t>(words.size()) << 24 | (old & 0xFFFFFF));
        std::uint32_t at = address + 4;
        for (const std::uint32_t w : words) g.put_u32(at, w), at += 4;
        g.put_u32(slot, address & 0xFFFFFF);
    }
    scene::HookAnswer fire(std::uint32_t index, std::uint32_t ra = 0, std::initializer_list<std::uint32_t> args = {}) {
        g.set_call(ra, args);
        std::vector<corvane::QueuedWrite> writes;
        corvane::HookContext ctx{index, index, entries[index].address, g.cpu(), g.bus(), writes, entries[index].name};
        return dispatch_hook(s, ctx);
    }
    void arm(std::uint32_t arm, std::uint32_t ra = 0, std::initializer_list<std::uint32_t> args = {}) {
        EXPECT_EQ(fire(kCaptureHookCount + arm, ra, args).action, scene::HookAction::Continue);
    }
    void tick() {
        fire(0);
        fire(1);
    }
    TakeoverFrame& close() {
        arm(kArmDrawOTag, 0, {kHead});
        return s.closed.back();
    }
};

TEST(Takeover, TheTableRecordsAndNeverReplaces) {
    const std::vector<scene::HookEntry> t = takeover_table();
    ASSERT_EQ(t.size(), kTakeoverEntryCount);
    struct Row {
        const char* label;
        std::uint32_t address;
        std::optional<std::uint32_t> guard;
    };
    const Row rows[] = {
        {"takeover: WorldChunk_DrawObjects", 0x801E080C, 0x27BDFFE0},
        {"takeover: Model_DrawParts", 0x8019DD70, std::nullopt},
        {"takeover: Model_DrawParts (second entry)", 0x8019DD68, std::nullopt},
        {"takeover: Dbg_PutDrawEnv", 0x801A4D18, std::nullopt},
        {"takeover: Dbg_DrawOTag", 0x801A4CA8, std::nullopt},
        {"takeover: RotTransPers4", 0x801AA118, std::nullopt},
        {"takeover: RotAverage4", 0x801AA198, std::nullopt},
        {"takeover: RotTransPers", 0x801AA028, std::nullopt},
        {"takeover: func_80133914 (OVR24 sky cell)", 0x80133914, 0x27BDFFD8},
        {"takeover: FUN_8014c97c (OVR03 lit arena)", 0x8014C97C, 0x18E0017E},
        {"takeover: MoveImage", 0x801A4A20, std::nullopt},
        {"takeover: FUN_8018afa0 (the frozen frame)", 0x8018AFA0, std::nullopt},
    };
    for (std::size_t i = 0; i < kTakeoverEntryCount; ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(t[i].name, rows[i].label);
        EXPECT_EQ(t[i].address, rows[i].address);
        EXPECT_EQ(t[i].guard, rows[i].guard);
        EXPECT_FALSE(t[i].replaces_function);
    }
    const std::vector<scene::HookEntry> all = native_hook_entries();
    ASSERT_EQ(all.size(), kCaptureHookCount + kTakeoverEntryCount);
    EXPECT_EQ(all[kCaptureHookCount].name, rows[0].label);
    auto table = scene::new_hook_table(all);
    ASSERT_TRUE(table) << table.error();
}

// main calls WorldChunk_DrawObjects (a0 = 0, a1 = a world address) in a
// loop, counting passes in r16; the routine's first word is `first`.
struct Running {
    corvane::testing::TestMachine m;
    corvane::HookTable table;
    std::vector<corvane::HookHandler> handlers;
    TakeoverState s = init_takeover_state(kCaptureHookCount);

    explicit Running(std::uint32_t first) {
        using namespace corvane::testing::mips;
        m.program({first, nop, jr(31), nop}, 0x801E080C);
        m.program({lui(5, 0x800D), j(0x03, 0x801E080C), nop, addiu(16, 16, 1), beq(0, 0, -5), nop});
        auto t = scene::new_hook_table(native_hook_entries());
        EXPECT_TRUE(t);
        table = std::move(*t);
        for (std::size_t i = 0; i < kCaptureHookCount + kTakeoverEntryCount; ++i) {
            handlers.push_back([this](corvane::HookContext& ctx) { return dispatch_hook(s, ctx); });
        }
        scene::install_hook_addresses(table, m.cpu);
        m.bus.limits.batching = true;
        (void)corvane::cpu_run_frame(m.cpu, m.bus, table, handlers);
    }
};

TEST(Takeover, AnArmWhoseGuardDiffersNeverFires) {
    {
        SCOPED_TRACE("another routine stands at the address: the arm never runs");
        Running r(0x27BDFFE8);
        const corvane::HookEntry& e = r.table.entries[kCaptureHookCount + kArmWorldChunk];
        EXPECT_EQ(e.hits, 0u);
        EXPECT_GT(e.guard_mismatches, 0u);
        EXPECT_FALSE(r.s.world_range_set);
        EXPECT_GT(r.m.cpu.regs[16], 1u);  // the routine ran every time
    }
    {
        SCOPED_TRACE("the game's routine: the arm records and the routine still runs");
        Running r(0x27BDFFE0);
        const corvane::HookEntry& e = r.table.entries[kCaptureHookCount + kArmWorldChunk];
        EXPECT_GT(e.hits, 0u);
        EXPECT_EQ(e.replacements, 0u);
        EXPECT_TRUE(r.s.world_range_set);
        EXPECT_EQ(r.s.world_start, 0x800D0000u);
        EXPECT_GT(r.m.cpu.regs[16], 1u);
    }
}

TEST(Takeover, WorldRanges) {
    struct Case {
        const char* what;
        std::uint32_t arm, argument;
        std::uint8_t scene_byte;
        bool set;
        std::uint32_t start, end;
    };
    const Case cases[] = {
        {"object list below the chunk area", kArmWorldChunk, 0x800C7FFF, 0, false, 0, 0},
        {"first block", kArmWorldChunk, 0x800C8000, 0, true, 0x800C8000, 0x800D0000},
        {"a KUSEG address", kArmWorldChunk, 0x000D0004, 0, true, 0x800D0004, 0x800D8000},
        {"wide blocks", kArmWorldChunk, 0x800D0004, 3, true, 0x800D0004, 0x800D7000},
        {"sky cell below its area", kArmSkyCell, 0x8005FFFF, 0, false, 0, 0},
        {"sky cell", kArmSkyCell, 0x80071234, 0, true, 0x80071234, 0x80080000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.g.put_u8(0x1F800043, c.scene_byte);
        if (c.arm == kArmWorldChunk) r.arm(c.arm, 0, {0, c.argument});
        else r.arm(c.arm, 0, {0, 0, c.argument});
        EXPECT_EQ(r.s.world_range_set, c.set);
        if (c.set) {
            EXPECT_EQ(r.s.world_start, c.start);
            EXPECT_EQ(r.s.world_end, c.end);
        }
        // The first qualifying call of a frame wins.
        r.arm(kArmWorldChunk, 0, {0, 0x80150000});
        if (c.set) {
          EXPECT_EQ(r.s.world_start, c.start);
        }
        EXPECT_EQ(r.s.sky_seen, c.arm == kArmSkyCell);
        const TakeoverFrame& f = r.close();
        EXPECT_EQ(f.sky_seen, c.arm == kArmSkyCell);
        EXPECT_FALSE(r.s.world_range_set);
        EXPECT_FALSE(r.s.sky_seen);
    }
}

TEST(Takeover, OrderingTableWalk) {
    Rig r;
    // The world range [0x800C8000, 0x800D0000) and an arena from a model
    // header: two 80-byte and one 52-byte packets from 0x800CF000.
    r.arm(kArmWorldChunk, 0, {0, 0x800C8000});
    std::vector<std::uint8_t> header(44, 0);
    header[0] = 2;
    header[32] = 1;
    for (std::size_t i = 0; i < 4; ++i) header[40 + i] = static_cast<std::uint8_t>(0x000CF000u >> (8 * i));
    r.g.put_bytes(0x80110000, header);
    r.arm(kArmLitArena, 0, {0x80110000});
    ASSERT_EQ(r.s.model_arenas.size(), 1u);
    EXPECT_EQ(r.s.model_arenas[0], (std::pair<std::uint32_t, std::uint32_t>{0x800CF000, 0x800CF000 + 212}));
    header[40 + 2] = 0x12;  // a second arena at 0x8012F000, outside the world range
    r.g.put_bytes(0x80110100, header);
    r.arm(kArmLitArena, 0, {0x80110100});

    r.packet(3071, 0x80120000, {0xE3000000 | 5 | 7 << 10});  // before the first replaced
    r.packet(3000, 0x800CF010, {0x20FF0000, 1, 2, 3});      // world and arena: world only
    r.packet(3000, 0x8012F000, {0x20FF0000, 1, 2, 3});      // arena
    r.packet(2000, 0x80147DA0, {0x02000000, 0, 0});          // an overlay packet
    r.packet(1000, 0x80120100, {});                          // no words
    r.packet(5, 0x80010000 + 1036 + 176, {0x02000000, 0, 0});  // hidden only in scene 2
    r.packet(4, 0x80010000 + 2 * 1036 + 304, {0x02000000, 0, 0});
    r.g.put_u8(0x1F800043, 2);
    const TakeoverFrame& f = r.close();

    struct Want {
        std::uint32_t address, bucket;
        std::uint8_t flag;
        std::size_t words;
    };
    // The table is walked from its last entry down; a bucket's newest packet first.
    const Want want[] = {
        {0x80120000, 3071, 0, 1},
        {0x8012F000, 3000, kPacketReplaced, 4},
        {0x800CF010, 3000, kPacketReplaced, 4},
        {0x80147DA0, 2000, kPacketHidden, 3},
        {0x80010000 + 1036 + 176, 5, kPacketHidden, 3},
        {0x80010000 + 2 * 1036 + 304, 4, 0, 3},
    };
    ASSERT_EQ(f.packets.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.packets[i].address, want[i].address);
        EXPECT_EQ(f.packets[i].bucket, want[i].bucket);
        EXPECT_EQ(f.packets[i].flag, want[i].flag);
        EXPECT_EQ(f.packets[i].words.size(), want[i].words);
    }
    EXPECT_EQ(f.world_packets, 1u);
    EXPECT_EQ(f.model_packets, 1u);
    EXPECT_EQ(f.packets[1].words[0], 0x20FF0000u);
    // The first replaced packet stands after an E3 of (5, 7).
    EXPECT_EQ(f.has_replaced, 1);
    EXPECT_EQ(f.first_replaced_area, (DrawArea{5, 7, 319, 239}));
    EXPECT_TRUE(r.s.model_arenas.empty());
}

TEST(Takeover, WalksWithoutRangesAndBadTables) {
    {
        SCOPED_TRACE("no world range and no arena: nothing is replaced");
        Rig r;
        r.packet(10, 0x800CF010, {0x20FF0000, 1, 2, 3});
        const TakeoverFrame& f = r.close();
        ASSERT_EQ(f.packets.size(), 1u);
        EXPECT_EQ(f.packets[0].flag, 0);
        EXPECT_EQ(f.has_replaced, 0);
        EXPECT_EQ(f.first_replaced_area, (DrawArea{0, 0, 319, 239}));
    }
    {
        SCOPED_TRACE("a packet linking to itself ends after the link limit");
        Rig r;
        r.g.put_u32(0x80120000, 0x00120000);  // no words, links to itself
        r.g.put_u32(kHead, 0x00120000);
        const TakeoverFrame& f = r.close();
        EXPECT_TRUE(f.packets.empty());
        EXPECT_EQ(r.s.closed.size(), 1u);
    }
}

TEST(Takeover, AParticleRoutinesQuadsAreNotHidden) {
    Rig r;
    const std::uint32_t a = 0x80147E00;  // inside the hidden range
    r.packet(100, a - 8, {0x2C808080, 0, 0, 0, 0, 0, 0, 0, 0});
    r.packet(90, 0x80147F00, {0x02000000, 0, 0});
    smoke::BillboardCapture c;
    c.routine = "func_801FB9E0";
    c.out_addr = {a, a + 8, a + 16, a + 24};
    r.s.billboards.push_back(c);
    smoke::BillboardCapture other = c;
    other.routine = "Dust_DrawPuffs";
    other.out_addr = {0x80147F08, 0x80147F10, 0x80147F18, 0x80147F20};
    r.s.billboards.push_back(other);
    const TakeoverFrame& f = r.close();
    ASSERT_EQ(f.packets.size(), 2u);
    EXPECT_EQ(f.packets[0].flag, 0);            // shown: its routine drew it
    EXPECT_EQ(f.packets[1].flag, kPacketHidden);  // another routine's: still hidden
    EXPECT_EQ(f.billboards.size(), 2u);
    EXPECT_TRUE(r.s.billboards.empty());
}

TEST(Takeover, DisplayAndDrawingState) {
    Rig r;
    auto& gpu = r.g.bus().gpu;
    gpu.vram.at(100, 20) = 31 | 16 << 5 | 1 << 10;  // (255, 132, 8)
    gpu.display_start_x = 100;
    gpu.display_start_y = 20;
    gpu.draw_area_top = 20;
    gpu.draw_area_bottom = 100;
    gpu.draw_offset_x = -3;
    gpu.draw_offset_y = 5;
    gpu.semi_transparency = corvane::BlendMode::Sub;
    gpu.mask_check = true;
    gpu.texture_window_bits = 0x12345;
    r.g.put_bytes(0x80130000 + 24, std::vector<std::uint8_t>{1, 10, 20, 30});
    r.arm(kArmPutDrawEnv, 0, {0x80130000});
    const TakeoverFrame f = r.close();
    EXPECT_EQ(f.picture.width, 320u);
    EXPECT_EQ(f.picture.height, 240u);
    EXPECT_EQ(std::vector<std::uint8_t>(f.picture.rgba.begin(), f.picture.rgba.begin() + 4),
              (std::vector<std::uint8_t>{255, 132, 8, 255}));
    EXPECT_EQ(f.draw_env[0] & 0x60, 0x40u);
    EXPECT_EQ(f.draw_env[1], 0xE2012345u);
    EXPECT_EQ(f.draw_env[2], 0xE3000000u | 20 << 10);
    EXPECT_EQ(f.draw_env[3], 0xE4000000u | 319 | 100 << 10);
    EXPECT_EQ(f.draw_env[4], 0xE5000000u | 0x7FD | 5 << 11);
    EXPECT_EQ(f.draw_env[5], 0xE6000002u);
    EXPECT_EQ(f.display_x, 100);
    EXPECT_EQ(f.draw_top, 20);
    EXPECT_EQ(f.visible_height, 81);
    EXPECT_EQ(f.top_offset, 0);  // y1 16 - 16
    EXPECT_EQ(f.background, (std::array<std::uint8_t, 4>{1, 10, 20, 30}));
    EXPECT_EQ(f.vram.size(), kVramPixels);
    EXPECT_EQ(f.vram[20 * 1024 + 100], gpu.vram.at(100, 20));
    EXPECT_FALSE(f.page_changed);  // no frame before it

    // The next frame shows the page the last one drew into (0, 20): no
    // change; one showing another page has.
    gpu.display_start_x = 0;
    EXPECT_FALSE(r.close().page_changed);
    gpu.display_start_y = 256;
    const TakeoverFrame& g = r.close();
    EXPECT_TRUE(g.page_changed);
    EXPECT_EQ(g.background[0], 1);  // the background state carries over

    // An interlaced display whose range runs backwards is 0 rows high.
    gpu.status |= 1u << 22;
    gpu.display_range_y2 = 10;
    EXPECT_EQ(r.close().picture.height, 0u);
    gpu.display_range_y2 = 200;
    EXPECT_EQ(r.close().picture.height, 368u);
}

TEST(Takeover, DisplayPictureConversion) {
    std::vector<std::uint16_t> vram(kVramPixels, 0);
    vram[0] = 0x1F;                     // 15-bit red
    vram[1023] = 0x7C00;                // the column before wraps from the right
    vram[511 * 1024] = 0x03E0;          // the row before wraps from the bottom
    DisplayPicture p = display_picture_rgba(vram.data(), 1023, 511, 2, 2, false);
    EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255}));
    // Rows that stay within the columns: the bottom row, then the top one.
    p = display_picture_rgba(vram.data(), 0, 511, 2, 2, false);
    EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255}));
    // 24-bit: bytes 3j .. 3j + 2 of the row.
    vram[0] = 0x2211;
    vram[1] = 0x4433;
    vram[2] = 0x6655;
    p = display_picture_rgba(vram.data(), 0, 0, 2, 1, true);
    EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255}));

    // Every 15-bit word (the mask bit set and clear) in rows whose width
    // leaves a few pixels past the last group of eight, checked against the
    // channel rule pixel by pixel.
    for (std::uint32_t w = 0; w < 65536; ++w) vram[w] = static_cast<std::uint16_t>(w);
    for (std::uint32_t width : {1u, 7u, 8u, 13u, 1000u}) {
        p = display_picture_rgba(vram.data(), 3, 0, width, 64, false);
        ASSERT_EQ(p.rgba.size(), 4u * width * 64);
        for (std::uint32_t row = 0; row < 64; ++row)
            for (std::uint32_t column = 0; column < width; ++column) {
                const std::uint16_t word = vram[row * 1024 + 3 + column];
                const std::uint8_t* got = p.rgba.data() + 4 * (row * width + column);
                for (std::uint32_t c = 0; c < 3; ++c) {
                    const std::uint32_t v = (word >> (5 * c)) & 31;
                    ASSERT_EQ(got[c], v << 3 | v >> 2) << "word " << word << " channel " << c;
                }
                ASSERT_EQ(got[3], 255);
            }
    }
}

TEST(Takeover, BoundedListsOfMovesAndFrozenFrames) {
    Rig r;
    r.g.put_bytes(0x80130000, std::vector<std::uint8_t>{1, 0, 2, 0, 0xFF, 0xFF, 4, 0});
    for (int i = 0; i < 70; ++i) r.arm(kArmMoveImage, kLoadingScreen + 8, {0x80130000, 0x10123, 0x456});
    for (int i = 0; i < 10; ++i) r.arm(kArmMoveImage, kStreamer + 7636, {0x80130000, 7, 8});
    r.arm(kArmMoveImage, 0x8018AF14 + 4, {0x80130000, 7, 8});  // a full streamer list
    r.arm(kArmMoveImage, 0x80100000, {0x80130000, 7, 8});      // another caller
    r.arm(kArmMoveImage, kStreamer, {0x80130000, 7, 8});       // the first word is not inside
    for (std::uint32_t i = 0; i < 5; ++i) r.arm(kArmFrozenFrame, 0, {0x00100000 + i, 0x80200000});
    const TakeoverFrame& f = r.close();
    ASSERT_EQ(f.loading_moves.size(), kMaxLoadingMoves);
    EXPECT_EQ(f.loading_moves[0], (ImageMove{{1, 2, -1, 4}, 0x0123, 0x456}));
    EXPECT_EQ(f.streamer_moves.size(), kMaxStreamerMoves);
    EXPECT_EQ(f.frozen_addresses, (std::vector<std::uint32_t>{0x801001D8, 0x80200200, 0x801001D9, 0x80200200,
                                                              0x801001DA, 0x80200200, 0x801001DB, 0x80200200}));
    // The lists begin again with the next frame.
    EXPECT_TRUE(r.close().loading_moves.empty());
}

TEST(Takeover, ModelDrawsOutsideTheCaptureAddNoArena) {
    Rig r;
    r.arm(kArmModelParts, 0x80100000, {0x80110000});
    r.arm(kArmModelPartsSecond, 0x80100000, {0x80110000});
    EXPECT_TRUE(r.s.model_arenas.empty());
}

TEST(Takeover, TorchRuns) {
    Rig r;
    r.g.put_u32(0x801E07BC, 0x8C830000);  // overlay 2 is loaded
    r.g.put_u32(0x801E080C, 0x27BDFFE0);
    const std::uint32_t base = 0x80140000;
    r.g.put_u32(smoke::kEffectTablePointer, base);
    r.g.put_u16(smoke::kEffectTableCount, 3);
    r.g.put_bytes(base, std::vector<std::uint8_t>{10, 0, 20, 0, 30, 0, 0, 0, 5, 9});
    r.g.put_bytes(base + 16, std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 4});
    r.g.put_bytes(base + 32, std::vector<std::uint8_t>{1, 0, 2, 0, 3, 0, 0, 0, 5});
    r.g.set_projection(160, 120, 256);
    r.g.set_gte_transform({{0, 0, 1000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}});
    const std::uint32_t stack = 0x801FFE00;
    r.g.put_u32(stack - 316 + 36, 77);  // the phase counter
    const std::uint32_t torch_ra = 0x801EB4AC + 0x40;
    r.arm(kArmRotTransPers, torch_ra, {base + 32, 0, stack});
    r.arm(kArmRotTransPers, torch_ra, {base, 0, stack});  // a lower index than the last: not in this run
    r.arm(kArmRotTransPers, 0x80100000, {base, 0, stack});  // another caller
    ASSERT_EQ(r.s.torch_runs.size(), 1u);
    const smoke::TorchRun& run = r.s.torch_runs[0];
    EXPECT_EQ(run.phase, 77u);
    ASSERT_EQ(run.emitters.size(), 2u);
    EXPECT_EQ(run.emitters[0], (smoke::TorchEmitter{0, {10, 20, 30}, 9}));
    EXPECT_EQ(run.emitters[1].index, 2u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].torch, 2u);
    EXPECT_EQ(run.calls[0].sx, 160);
    EXPECT_EQ(run.calls[0].flag, 0u);
    const TakeoverFrame& f = r.close();
    EXPECT_EQ(f.torch_runs.size(), 1u);
    // Torch 0 was left out by the game: its eight puffs are rebuilt.
    ASSERT_EQ(f.margin_packets.size(), 8u);
    EXPECT_EQ(f.margin_packets[7].address, smoke::kSmokeAddressBase + 7 * 40);
    ASSERT_EQ(f.billboards.size(), 8u);
    EXPECT_EQ(f.billboards[0].routine, smoke::kRebuiltSmokeRoutine);
    EXPECT_FALSE(r.s.in_run);
    EXPECT_EQ(r.s.smoke_table.size(), smoke::kSmokeSineEntries);
}

TEST(Takeover, FramesPairWithTheirTicks) {
    Rig r;
    (void)r.close();  // before any tick: not fresh
    r.tick();
    (void)r.close();  // tick 0
    (void)r.close();  // a second within the same tick: dropped
    r.tick();
    r.tick();
    (void)r.close();  // tick 2; tick 1 had no frame
    ASSERT_EQ(r.s.closed.size(), 4u);
    EXPECT_EQ(r.s.closed[0].fresh, 0u);
    EXPECT_EQ(r.s.closed[1].fresh, 1u);
    EXPECT_EQ(r.s.closed[1].capture_tick, 0u);
    EXPECT_EQ(r.s.closed[2].fresh, 0u);
    EXPECT_EQ(r.s.closed[3].capture_tick, 2u);
    const std::vector<NativeTick> ticks = pair_frames_with_captures(r.s);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].capture.tick_index, 0u);
    EXPECT_EQ(ticks[1].capture.tick_index, 2u);
    EXPECT_EQ(ticks[1].frame.capture_tick, 2u);
    EXPECT_TRUE(r.s.closed.empty());
    EXPECT_TRUE(r.s.pending.empty());

    // A tick whose frame closes in the next emulated frame is still paired.
    r.tick();
    EXPECT_TRUE(pair_frames_with_captures(r.s).empty());
    (void)r.close();
    const std::vector<NativeTick> later = pair_frames_with_captures(r.s);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].capture.tick_index, 3u);
}

}  // namespace
}  // namespace tw::remaster::takeover
