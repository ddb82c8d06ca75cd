#include "emulator-core/spu/spu.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "emulator-core/common/types.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t kMainL = 0x1F801D80;
constexpr std::uint32_t kMainR = 0x1F801D82;
constexpr std::uint32_t kKonLo = 0x1F801D88;
constexpr std::uint32_t kKoffLo = 0x1F801D8C;
constexpr std::uint32_t kNonLo = 0x1F801D94;
constexpr std::uint32_t kEndxLo = 0x1F801D9C;
constexpr std::uint32_t kReverbBase = 0x1F801DA2;
constexpr std::uint32_t kIrqAddr = 0x1F801DA4;
constexpr std::uint32_t kTransferAddr = 0x1F801DA6;
constexpr std::uint32_t kFifo = 0x1F801DA8;
constexpr std::uint32_t kSpucnt = 0x1F801DAA;
constexpr std::uint32_t kSpustat = 0x1F801DAE;
constexpr std::uint32_t kCdL = 0x1F801DB0;
constexpr std::uint32_t kCdR = 0x1F801DB2;

std::uint32_t voice_reg(unsigned v, unsigned r) { return kSpuBase + 16 * v + r; }

// Runs n samples starting after the SPU's last one.
void run(Spu& s, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        spu_tick(s, s.sample_cycle + kSpuCyclesPerSample);
    }
}

void put_block(Spu& s, std::uint32_t addr, std::uint8_t header, std::uint8_t flags, std::uint8_t fill) {
    s.ram[addr] = header;
    s.ram[addr + 1] = flags;
    for (std::uint32_t k = 2; k < 16; ++k) {
        s.ram[addr + k] = fill;
    }
}

// A voice at full envelope right after its attack: attack +7 per sample at
// shift 0, sustain threshold 0x8000 (reached at once), rising sustain.
void setup_voice(Spu& s, unsigned v, std::uint32_t start, std::uint16_t pitch) {
    spu_write_register(s, voice_reg(v, 0x0), 0x3FFF, 0);
    spu_write_register(s, voice_reg(v, 0x2), 0x3FFF, 0);
    spu_write_register(s, voice_reg(v, 0x4), pitch, 0);
    spu_write_register(s, voice_reg(v, 0x6), static_cast<std::uint16_t>(start / 8), 0);
    spu_write_register(s, voice_reg(v, 0x8), 0x000F, 0);
    spu_write_register(s, voice_reg(v, 0xA), 0x0000, 0);
}

std::filesystem::path find_shared_table() {
    for (auto dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
        const auto p = dir / "shared" / "data" / "spu-interpolation-table.txt";
        if (std::filesystem::exists(p)) {
            return p;
        }
        if (dir == dir.root_path()) {
            break;
        }
    }
    return {};
}

TEST(SpuGaussTable, Checkpoints) {
    const auto& g = kSpuGaussTable;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(g[i], -1) << i;
    }
    for (int i = 16; i < 23; ++i) {
        EXPECT_EQ(g[i], 0) << i;
    }
    EXPECT_EQ(g[23], 1);
    EXPECT_EQ(g[240], 3910);
    EXPECT_EQ(g[271], 5888);
    EXPECT_EQ(g[511], 22963);
    for (int i = 0; i < 256; ++i) {
        const int sum = g[0xFF - i] + g[0x1FF - i] + g[0x100 + i] + g[i];
        EXPECT_GE(sum, 32639) << i;
        EXPECT_LE(sum, 32641) << i;
    }
}

TEST(SpuGaussTable, MatchesSharedData) {
    const auto path = find_shared_table();
    if (path.empty()) {
        GTEST_SKIP() << "shared/data/spu-interpolation-table.txt not found";
    }
    std::ifstream in(path);
    std::vector<int> values;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        for (char& c : line) {
            if (c == ',') {
                c = ' ';
            }
        }
        std::istringstream ls(line);
        int v = 0;
        while (ls >> v) {
            values.push_back(v);
        }
    }
    ASSERT_EQ(values.size(), 512u);
    for (std::size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(kSpuGaussTable[i], values[i]) << i;
    }
}

TEST(SpuVolume, DecodeAndSweep) {
    VolumeSweep v;
    write_volume_register(v, 0x4000);
    EXPECT_EQ(v.level, -0x8000);
    EXPECT_FALSE(v.active);
    write_volume_register(v, 0x3FFF);
    EXPECT_EQ(v.level, 0x7FFE);
    // Bits 0-6 all set start no sweep and keep the level.
    write_volume_register(v, 0x807F);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.level, 0x7FFE);
    EXPECT_EQ(v.raw, 0x807F);

    // Linear increase, shift 0, step +7: 0x3800 a sample, ending at 0x7FFF.
    VolumeSweep up;
    write_volume_register(up, 0x8000);
    ASSERT_TRUE(up.active);
    EXPECT_EQ(up.step, 7);
    sweep_step(up);
    EXPECT_EQ(up.level, 0x3800);
    sweep_step(up);
    EXPECT_EQ(up.level, 0x7000);
    sweep_step(up);
    EXPECT_EQ(up.level, 0x7FFF);
    EXPECT_FALSE(up.active);

    // Shift 12 waits one extra sample between steps.
    VolumeSweep slow;
    write_volume_register(slow, static_cast<std::uint16_t>(0x8000 | (12 << 2)));
    sweep_step(slow);
    EXPECT_EQ(slow.level, 0);
    sweep_step(slow);
    EXPECT_EQ(slow.level, 7);

    // Exponential decrease towards 0.
    VolumeSweep down;
    down.level = 0x4000;
    write_volume_register(down, 0xE000);
    EXPECT_FALSE(down.phase_negative);
    EXPECT_EQ(down.step, -8);
    sweep_step(down);
    EXPECT_EQ(down.level, 0x4000 + ((-0x4000 * 0x4000) >> 15));
    for (int i = 0; i < 100 && down.active; ++i) {
        sweep_step(down);
    }
    EXPECT_EQ(down.level, 0);
    EXPECT_FALSE(down.active);
}

TEST(SpuRegisters, KeyOnEndFlagsAndReverbBase) {
    Spu s = new_spu();
    s.end_flags = 0xFFFFFF;
    spu_write_register(s, kEndxLo, 0xFFFF, 0);
    EXPECT_EQ(s.end_flags, 0xFF0000u);
    spu_write_register(s, kKonLo + 2, 0x0003, 0);
    EXPECT_EQ(s.end_flags, 0xFC0000u);
    EXPECT_EQ(s.key_on_pending, 0x30000u);
    EXPECT_EQ(spu_read_register(s, kKonLo + 2, 0), 3);

    spu_write_register(s, kReverbBase, 0x1000, 0);
    EXPECT_EQ(s.reverb_base, 0x8000u);
    EXPECT_EQ(s.reverb.address, 0x4000u);
    s.reverb.address = 0x4123;
    s.reverb.out_left = 5;
    spu_write_register(s, kReverbBase, 0x1000, 0);  // unchanged base
    EXPECT_EQ(s.reverb.address, 0x4123u);
    EXPECT_EQ(s.reverb.out_left, 5);
    for (std::uint16_t off : {0x0000, 0x0200, 0xFFFF}) {
        s.reverb.out_left = 5;
        spu_write_register(s, kReverbBase, 0x1000, 0);
        spu_write_register(s, kReverbBase, off, 0);
        EXPECT_EQ(s.reverb_base, 0u) << off;
        EXPECT_EQ(s.reverb.address, 0u) << off;
        EXPECT_EQ(s.reverb.out_left, 0) << off;
        EXPECT_EQ(spu_read_register(s, kReverbBase, 0), off);
    }

    // Start and repeat registers keep 16-byte alignment below 0x80000.
    spu_write_register(s, voice_reg(2, 0x6), 0xFFFF, 0);
    EXPECT_EQ(s.voices[2].start_address, 0x7FFF0u);
    EXPECT_EQ(spu_read_register(s, voice_reg(2, 0x6), 0), 0xFFFF);
    spu_write_register(s, voice_reg(2, 0xC), 0x8001, 0);
    EXPECT_EQ(s.voices[2].envelope_level, -0x7FFF);
    // Unmapped gaps read 0.
    EXPECT_EQ(spu_read_register(s, 0x1F801DA0, 0), 0);
    EXPECT_EQ(spu_read_register(s, 0x1F801DBC, 0), 0);
}

TEST(SpuControl, ModeDelayFifoAndIrq) {
    Spu s = new_spu();
    spu_write_register(s, kTransferAddr, 0x0200, 0);  // byte 0x1000
    // Mode 0: 32 halfwords are kept, the 33rd is lost.
    for (std::uint16_t i = 0; i < 33; ++i) {
        spu_write_register(s, kFifo, static_cast<std::uint16_t>(0x100 + i), 10);
    }
    EXPECT_EQ(s.fifo.count, 32);
    // Manual write flushes at once; SPUSTAT still shows the old mode until
    // the next 768-cycle boundary.
    spu_write_register(s, kSpucnt, 0x0010, 100);
    EXPECT_EQ(s.fifo.count, 0);
    EXPECT_EQ(load_le16(&s.ram[0x1000]), 0x100);
    EXPECT_EQ(load_le16(&s.ram[0x1000 + 62]), 0x11F);
    EXPECT_EQ(s.transfer_address, 0x1040u);
    EXPECT_EQ(s.transfer_register, 0x1040 / 8);
    EXPECT_EQ(spu_read_register(s, kSpustat, 700) & 0x3F, 0);
    EXPECT_EQ(spu_read_register(s, kSpustat, 768) & 0x3F, 0x10);
    // Further data-port writes go straight to sound RAM.
    spu_write_register(s, kFifo, 0xBEEF, 800);
    EXPECT_EQ(load_le16(&s.ram[0x1040]), 0xBEEF);
    // DMA request bits show only once the DMA controller started a transfer.
    spu_write_register(s, kSpucnt, 0x0020, 900);
    EXPECT_EQ(spu_read_register(s, kSpustat, 2000) & 0x3A0, 0x20);
    spu_dma_started(s, 2000);
    EXPECT_EQ(spu_read_register(s, kSpustat, 2000) & 0x3A0, 0x1A0);

    // IRQ on a FIFO write near the IRQ address, once until re-armed.
    spu_write_register(s, kSpucnt, 0x0050, 3000);
    spu_write_register(s, kIrqAddr, 0x1042 / 8, 3000);
    spu_write_register(s, kFifo, 1, 3000);  // 0x1042
    EXPECT_TRUE(s.irq_pending);
    EXPECT_EQ(spu_read_register(s, kSpustat, 3000) & 0x40, 0x40);
    s.irq_pending = false;
    spu_write_register(s, kTransferAddr, 0x1040 / 8, 3000);
    spu_write_register(s, kFifo, 2, 3000);
    EXPECT_FALSE(s.irq_pending);
    spu_write_register(s, kSpucnt, 0x0010, 3000);  // bit 6 cleared: acknowledged
    EXPECT_EQ(s.status & 0x40, 0);
    spu_write_register(s, kSpucnt, 0x0050, 3000);
    spu_write_register(s, kTransferAddr, 0x1040 / 8, 3000);
    spu_write_register(s, kFifo, 3, 3000);
    EXPECT_TRUE(s.irq_pending);
}

TEST(SpuControl, TimedControlWaitsForTheBoundary) {
    Spu s = new_spu();
    s.timed_control = true;
    spu_write_register(s, kTransferAddr, 0x2000 / 8, 0);
    spu_write_register(s, kFifo, 0x1234, 0);
    spu_write_register(s, kSpucnt, 0x0010, 100);
    EXPECT_EQ(s.fifo.count, 1);  // not flushed by the control write
    spu_tick(s, 768);
    EXPECT_EQ(s.fifo.count, 0);
    EXPECT_EQ(load_le16(&s.ram[0x2000]), 0x1234);
    spu_write_register(s, kSpucnt, 0x0030, 800);
    spu_write_register(s, kSpucnt, 0x0000, 900);
    ASSERT_TRUE(s.pending_mode.has_value());
    EXPECT_EQ(s.pending_mode->due, 900u + 832u);
}

TEST(SpuDma, ReadPiecesStartWithFfff) {
    Spu s = new_spu();
    for (std::uint32_t i = 0; i < 64; ++i) {
        store_le16(&s.ram[0x2000 + 2 * i], static_cast<std::uint16_t>(0x4000 + i));
    }
    s.transfer_address = 0x2000;
    std::vector<std::uint16_t> dst(16);
    spu_dma_read(s, dst, 16, false);
    EXPECT_EQ(dst[0], 0xFFFF);
    for (std::uint32_t i = 1; i < 16; ++i) {
        EXPECT_EQ(dst[i], 0x4000 + i - 1) << i;
    }
    EXPECT_EQ(s.transfer_address, 0x2020u);
    EXPECT_EQ(s.transfer_register, 0x2020 / 8);

    s.transfer_address = 0x2000;
    std::vector<std::uint16_t> two(20);
    spu_dma_read(s, two, 16, false);  // a full piece and a short one of 4
    EXPECT_EQ(two[16], 0xFFFF);
    EXPECT_EQ(two[17], 0x4010);
    EXPECT_EQ(s.transfer_address, 0x2000u + 2 * 20);

    s.transfer_address = 0x2000;
    spu_dma_read(s, dst, 16, true);
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(dst[i], 0x4000 + i) << i;
    }

    // A DMA store wraps at the end of sound RAM.
    s.transfer_address = 0x7FFFE;
    spu_dma_store(s, 0x1111);
    spu_dma_store(s, 0x2222);
    spu_transfer_done(s);
    EXPECT_EQ(load_le16(&s.ram[0x7FFFE]), 0x1111);
    EXPECT_EQ(load_le16(&s.ram[0]), 0x2222);
    EXPECT_EQ(s.transfer_register, 0);
}

TEST(SpuAdpcm, DecodeFiltersAndShifts) {
    struct Case {
        std::uint8_t header;
        std::uint8_t fill;
        std::int32_t old1;
        std::int32_t old2;
        std::int32_t first;
    };
    const Case cases[] = {
        {0x00, 0x11, 0, 0, 0x1000},
        {0x00, 0x88, 0, 0, -0x8000},
        {0x04, 0x11, 0, 0, 0x100},
        {0x0D, 0x11, 0, 0, 0x1000 >> 9},  // shift 13 acts as 9
        {0x10, 0x00, 640, 0, 600},         // filter 1: old1 × 60 / 64
        {0x20, 0x00, 64, 64, 115 - 52},     // filter 2
        {0x90, 0x00, 64, 64, 122 - 60},    // filter 9 acts as 4
        {0x10, 0x77, 0x7FFF, 0, 0x7FFF},   // clamped
        // Filter memory beyond 16 bits (only a restored record holds it)
        // is worked without wrapping and clamps.
        {0x10, 0x00, std::numeric_limits<std::int32_t>::max(), 0, 0x7FFF},
        {0x20, 0x00, 0, std::numeric_limits<std::int32_t>::min(), 0x7FFF},
        {0x40, 0x00, std::numeric_limits<std::int32_t>::min(), 0, -0x8000},
    };
    for (const Case& c : cases) {
        std::uint8_t block[16] = {c.header, 0x03};
        for (int k = 2; k < 16; ++k) {
            block[k] = c.fill;
        }
        std::int32_t o1 = c.old1;
        std::int32_t o2 = c.old2;
        std::array<std::int32_t, 28> out{};
        EXPECT_EQ(spu_decode_adpcm_block(block, o1, o2, out), 0x03);
        EXPECT_EQ(out[0], c.first) << int(c.header);
        EXPECT_EQ(o1, out[27]);
        EXPECT_EQ(o2, out[26]);
    }
}

TEST(SpuVoiceEngine, KeyOnDelayLoopAndStop) {
    Spu s = new_spu();
    spu_write_register(s, kSpucnt, 0xC000, 0);
    spu_write_register(s, kMainL, 0x3FFF, 0);
    spu_write_register(s, kMainR, 0x3FFF, 0);
    // Voice 0 loops on one block; voice 1 plays a block with end and no
    // repeat, once without and once with noise.
    put_block(s, 0x1000, 0x00, 0x07, 0x33);
    put_block(s, 0x2000, 0x00, 0x01, 0x33);
    setup_voice(s, 0, 0x1000, 0x1000);
    setup_voice(s, 1, 0x2000, 0x1000);
    spu_write_register(s, kKonLo, 0x0003, 0);
    run(s, 1);
    (void)spu_take_samples(s);
    run(s, 8);
    for (const SamplePair& p : spu_take_samples(s)) {
        EXPECT_EQ(p, SamplePair{});
    }
    run(s, 1);
    EXPECT_NE(s.voices[0].output, 0);
    EXPECT_EQ(s.voices[0].blocks_decoded, 1u);
    EXPECT_EQ(s.voices[0].repeat_address, 0x1000u);

    // 28 samples per block at pitch 0x1000: voice 1 reaches its next fetch
    // after 26 more samples; the fetch sets its end flag and stops it.
    run(s, 25);
    EXPECT_EQ(s.end_flags & 2, 0u);
    EXPECT_NE(s.voices[1].phase, AdsrPhase::Off);
    run(s, 1);
    EXPECT_EQ(s.end_flags & 2, 2u);
    EXPECT_EQ(s.voices[1].phase, AdsrPhase::Off);
    EXPECT_EQ(s.voices[1].envelope_level, 0);
    EXPECT_EQ(s.end_flags & 1, 1u);  // the looping voice sets its flag too
    EXPECT_NE(s.voices[0].phase, AdsrPhase::Off);
    run(s, 1);
    EXPECT_EQ(s.active_voices & 2, 0u);  // idle voices drop out

    spu_write_register(s, voice_reg(1, 0xE), 0x2000 / 8, s.sample_cycle);
    spu_write_register(s, kNonLo, 0x0002, s.sample_cycle);
    spu_write_register(s, kKonLo, 0x0002, s.sample_cycle);
    run(s, 1 + 8 + 1 + 26);
    EXPECT_NE(s.voices[1].phase, AdsrPhase::Off);
    EXPECT_EQ(s.voices[1].current_address, 0x2000u);

    // Key-off enters release; key-on wins over key-off in the same sample.
    spu_write_register(s, voice_reg(0, 0xA), 0x0000, s.sample_cycle);
    spu_write_register(s, kKoffLo, 0x0003, s.sample_cycle);
    spu_write_register(s, kKonLo, 0x0002, s.sample_cycle);
    run(s, 1);
    EXPECT_EQ(s.voices[0].phase, AdsrPhase::Release);
    EXPECT_EQ(s.voices[1].phase, AdsrPhase::Attack);
    run(s, 8);  // release shift 0: -0x4000 a sample
    EXPECT_EQ(s.voices[0].phase, AdsrPhase::Off);
}

TEST(SpuVoiceEngine, PitchLimitAndModulation) {
    Spu s = new_spu();
    spu_write_register(s, kSpucnt, 0xC000, 0);
    for (std::uint32_t a = 0x1000; a < 0x1100; a += 16) {
        put_block(s, a, 0x00, 0x00, 0x11);
    }
    setup_voice(s, 0, 0x1000, 0x3FFF);
    setup_voice(s, 1, 0x1000, 0x7000);
    spu_write_register(s, kKonLo, 0x0003, 0);
    run(s, 1 + 8 + 1);
    const std::uint32_t base0 = s.voices[0].pitch_counter;
    const std::uint32_t base1 = s.voices[1].pitch_counter;
    EXPECT_EQ(base1 & 0xFFF, 0u);  // 0x4000 steps: whole samples only
    run(s, 1);
    EXPECT_EQ(s.voices[1].pitch_counter & 0xFFF, base1 & 0xFFF);
    EXPECT_NE(s.voices[0].pitch_counter & 0xFFF, base0 & 0xFFF);

    // With modulation a negative previous output slows the voice down.
    Spu m = new_spu();
    m.control = 0xC000;
    m.pitch_mod = 2;
    m.voices[0].output = -0x4000;
    m.voices[0].key_on_delay = 0;
    m.voices[0].phase = AdsrPhase::Off;
    m.voices[1].phase = AdsrPhase::Sustain;
    m.voices[1].pitch = 0x1000;
    m.voices[1].pitch_counter = 0;
    m.active_voices = 2;
    spu_tick(m, 768);
    EXPECT_EQ(m.voices[1].pitch_counter, (0x1000u * 0x4000u) >> 15);
}

TEST(SpuTick, OutputQueueKeepsTheNewest88200) {
    Spu s = new_spu();
    s.control = 1;
    spu_write_register(s, kCdL, 0x7FFF, 0);
    spu_write_register(s, kCdR, 0x7FFF, 0);
    spu_write_register(s, kMainL, 0x3FFF, 0);
    spu_write_register(s, kMainR, 0x3FFF, 0);
    auto value = [](std::uint32_t i) { return static_cast<std::int16_t>(1000 + i % 20000); };
    for (std::uint32_t i = 0; i < 88201; ++i) {
        const SamplePair f{value(i), value(i)};
        spu_feed_cd_audio(s, std::span<const SamplePair>(&f, 1));
        spu_tick(s, s.sample_cycle + kSpuCyclesPerSample);
    }
    const auto out = spu_take_samples(s);
    ASSERT_EQ(out.size(), 88200u);
    auto expect = [](std::int32_t x) { return static_cast<std::int16_t>((((x * 0x7FFF) >> 15) * 0x7FFE) >> 15); };
    EXPECT_EQ(out.front().left, expect(value(1)));
    EXPECT_EQ(out.back().left, expect(value(88200)));
    EXPECT_TRUE(spu_take_samples(s).empty());
}

TEST(SpuTick, CdHoldAndReverbOnlyPath) {
    Spu s = new_spu();
    s.control = 1;
    spu_write_register(s, kCdL, 0x4000, 0);
    spu_write_register(s, kCdR, 0x4000, 0);
    spu_write_register(s, kMainL, 0x3FFF, 0);
    spu_write_register(s, kMainR, 0x3FFF, 0);
    const SamplePair f{0x2000, -0x2000};
    spu_feed_cd_audio(s, std::span<const SamplePair>(&f, 1));
    run(s, 6);
    const auto out = spu_take_samples(s);
    ASSERT_EQ(out.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(out[i].left, 0) << i;  // the frame and 4 repeats
    }
    EXPECT_EQ(out[5], SamplePair{});
    // The capture buffer got min(cdL, 0x7FFF) at position 0.
    EXPECT_EQ(static_cast<std::int16_t>(load_le16(&s.ram[0])), (0x2000 * 0x4000) >> 15);

    // Feeding keeps at most 22,050 waiting unless the batch is larger.
    std::vector<SamplePair> many(30000, f);
    spu_feed_cd_audio(s, many);
    EXPECT_EQ(s.cd_queue.size(), 30000u);
    spu_feed_cd_audio(s, std::span<const SamplePair>(&f, 1));
    EXPECT_EQ(s.cd_queue.size(), kCdInputPairs);
}

TEST(SpuTick, ReverbOffDoesNotToggleAndReverbRuns) {
    Spu s = new_spu();
    run(s, 3);
    EXPECT_FALSE(s.reverb.right_turn);
    EXPECT_EQ(s.reverb.out_left, 0);

    spu_set_after_bios_state(s);
    EXPECT_EQ(s.main_left.level, 0x7FFE);
    EXPECT_EQ(s.reverb_out_left.level, 0x5EBC);
    EXPECT_EQ(s.reverb_base, 0xE128u * 8);
    EXPECT_EQ(s.reverb.address, 0xE128u * 4);
    EXPECT_EQ(spu_read_register(s, kSpustat, 0) & 0x3F, 0x05);
    // CD audio into the reverb only: the dry path stays silent at first, the
    // reverb output follows after its delay lines fill.
    s.control = 0xC084;
    spu_write_register(s, kCdL, 0x7FFF, 0);
    spu_write_register(s, kCdR, 0x7FFF, 0);
    std::vector<SamplePair> tone(4000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i].left = tone[i].right = static_cast<std::int16_t>((i % 64) < 32 ? 0x3000 : -0x3000);
    }
    spu_feed_cd_audio(s, tone);
    run(s, 2);
    EXPECT_TRUE(s.reverb.right_turn == false);
    EXPECT_EQ(s.reverb.address, 0xE128u * 4 + 1);
    run(s, 3998);
    bool heard = false;
    for (const SamplePair& p : spu_take_samples(s)) {
        heard = heard || p.left != 0;
    }
    EXPECT_TRUE(heard);
}

TEST(SpuTick, FullScaleVoicesClampAndCaptureIrq) {
    // 24 voices at full scale either way clamp to 0x7FFF / -0x8000 before the
    // main volume; -0x8000 times a main volume of -0x8000 stays 0x7FFF.
    struct Case {
        std::uint8_t fill;
        std::uint16_t main;
        std::int16_t out;
    };
    for (const Case& c : {Case{0x77, 0x3FFF, 0x7FFD}, Case{0x88, 0x3FFF, -0x7FFE}, Case{0x88, 0x4000, 0x7FFF},
                          Case{0x77, 0x4000, -0x7FFF}}) {
        Spu s = new_spu();
        s.control = 0xC000;
        spu_write_register(s, kMainL, c.main, 0);
        spu_write_register(s, kMainR, c.main, 0);
        for (std::uint32_t a = 0x1000; a < 0x1200; a += 16) {
            put_block(s, a, 0x00, 0x00, c.fill);
        }
        for (unsigned v = 0; v < 24; ++v) {
            setup_voice(s, v, 0x1000, 0x1000);
        }
        spu_write_register(s, kKonLo, 0xFFFF, 0);
        spu_write_register(s, kKonLo + 2, 0x00FF, 0);
        run(s, 20);
        const auto out = spu_take_samples(s);
        EXPECT_EQ(out.back().left, c.out) << std::hex << int(c.fill) << " " << c.main;
        EXPECT_EQ(out.back().right, c.out);
    }

    // An IRQ address in the first capture buffer fires when the capture
    // position reaches its 8-byte group.
    Spu c = new_spu();
    c.control = 0x40;
    spu_write_register(c, kIrqAddr, 0x20 / 8, 0);
    run(c, 16);  // positions 0x00..0x1E
    EXPECT_FALSE(c.irq_pending);
    run(c, 1);  // position 0x20
    EXPECT_TRUE(c.irq_pending);
}


TEST(SpuVolume, DecodeTable) {
    struct Case {
        std::uint16_t value;
        bool active;
        std::int8_t step;
        std::uint8_t shift;
        bool exponential;
        bool decrease;
        bool phase_negative;
    };
    const Case cases[] = {
        {0x8000, true, 7, 0, false, false, false},
        {0x8003, true, 4, 0, false, false, false},
        {0x807C, true, 7, 31, false, false, false},
        {0x807E, true, 5, 31, false, false, false},
        {0x807F, false, 4, 31, false, false, false},  // bits 0-6 all set: no sweep
        {0xFFFF, false, 4, 31, true, true, false},    // bits 13 and 14 clear the negative phase
        {0x9000, true, -8, 0, false, false, true},    // increase toward -0x8000
        {0x9003, true, -5, 0, false, false, true},
        {0xA000, true, -8, 0, false, true, false},    // decrease toward 0
        {0xB001, true, 6, 0, false, true, true},      // decrease from below toward 0
        {0xF000, true, -8, 0, true, true, false},
        {0xC030, true, 7, 12, true, false, false},
    };
    for (const Case& c : cases) {
        VolumeSweep v;
        v.level = 0x1234;
        write_volume_register(v, c.value);
        EXPECT_EQ(v.raw, c.value);
        EXPECT_EQ(v.level, 0x1234) << std::hex << c.value;  // a sweep keeps the level
        EXPECT_EQ(v.active, c.active) << std::hex << c.value;
        if (c.active) {
            EXPECT_EQ(v.step, c.step) << std::hex << c.value;
        }
        EXPECT_EQ(v.shift, c.shift) << std::hex << c.value;
        EXPECT_EQ(v.exponential, c.exponential) << std::hex << c.value;
        EXPECT_EQ(v.decrease, c.decrease) << std::hex << c.value;
        EXPECT_EQ(v.phase_negative, c.phase_negative) << std::hex << c.value;
    }
    // Fixed volumes: bit 14 becomes the sign.
    const std::pair<std::uint16_t, std::int16_t> fixed[] = {
        {0x0000, 0}, {0x0001, 2}, {0x3FFF, 0x7FFE}, {0x4000, -0x8000}, {0x7FFF, -2}};
    for (const auto& [value, level] : fixed) {
        VolumeSweep v;
        v.active = true;
        write_volume_register(v, value);
        EXPECT_EQ(v.level, level) << std::hex << value;
        EXPECT_FALSE(v.active);
    }
}

TEST(SpuVolume, SweepStepTable) {
    struct Case {
        std::uint16_t value;
        std::int16_t start;
        int calls;
        std::int16_t level;
        bool active;
    };
    const Case cases[] = {
        // Exponential increase waits four times as long above 0x6000.
        {0xC030, 0x6001, 7, 0x6001, true},
        {0xC030, 0x6001, 8, 0x6008, true},
        {0xC030, 0x6000, 2, 0x6007, true},
        {0x8030, 0x6001, 2, 0x6008, true},  // linear: no extra wait
        // Increase toward the negative end stops there.
        {0x9000, 0, 1, -0x4000, true},
        {0x9000, 0, 2, -0x8000, false},
        // Decreases stop at zero from either side.
        {0xA000, 0x5000, 1, 0x1000, true},
        {0xA000, 0x5000, 2, 0, false},
        {0xB000, -0x4000, 1, -0x800, true},
        {0xB000, -0x4000, 2, 0, false},
        // Exponential decrease scales the step by the level.
        {0xE000, 0x4000, 1, 0x2000, true},
        {0xE000, 0x7FFF, 1, 0x3FFF, true},
        // Shift 11 and above: the step itself is the delta.
        {0x802C, 0, 1, 7, true},
        {0xA02C, 0x100, 1, 0xF8, true},
    };
    for (const Case& c : cases) {
        VolumeSweep v;
        v.level = c.start;
        write_volume_register(v, c.value);
        for (int i = 0; i < c.calls; ++i) {
            sweep_step(v);
        }
        EXPECT_EQ(v.level, c.level) << std::hex << c.value << " from " << c.start << " after " << std::dec << c.calls;
        EXPECT_EQ(v.active, c.active) << std::hex << c.value << " from " << c.start;
    }
}

TEST(SpuRegisters, ReadBackAndHalves) {
    Spu s = new_spu();
    // ENDX's high half clears voices 16-23.
    s.end_flags = 0xFFFFFF;
    spu_write_register(s, kEndxLo + 2, 0x00F0, 0);
    EXPECT_EQ(s.end_flags, 0x0FFFFFu);
    EXPECT_EQ(spu_read_register32(s, kEndxLo, 0), 0x0FFFFFu);
    // 32-bit writes are the two halves, low first.
    spu_write_register32(s, 0x1F801D90, 0x00AB1234, 0);
    EXPECT_EQ(s.pitch_mod, 0x00AB1234u);
    EXPECT_EQ(spu_read_register(s, 0x1F801D92, 0), 0x00AB);
    // Bit 0 of the address is ignored.
    spu_write_register(s, voice_reg(5, 0x4) + 1, 0x1234, 0);
    EXPECT_EQ(s.voices[5].pitch, 0x1234);
    EXPECT_EQ(spu_read_register(s, voice_reg(5, 0x4) + 1, 0), 0x1234);
    // The envelope level reads clamped; the IRQ address reads back / 8.
    s.voices[4].envelope_level = 0x12345;
    EXPECT_EQ(spu_read_register(s, voice_reg(4, 0xC), 0), 0x7FFF);
    s.voices[4].envelope_level = -0x12345;
    EXPECT_EQ(spu_read_register(s, voice_reg(4, 0xC), 0), 0x8000);
    spu_write_register(s, kIrqAddr, 0xFFFF, 0);
    EXPECT_EQ(s.irq_address, 0x7FFF8u);
    EXPECT_EQ(spu_read_register(s, kIrqAddr, 0), 0xFFFF);
    // The data port reads sound RAM without moving the address.
    store_le16(&s.ram[0x7FFF8], 0xCAFE);
    spu_write_register(s, kTransferAddr, 0xFFFF, 0);
    EXPECT_EQ(spu_read_register(s, kFifo, 0), 0xCAFE);
    EXPECT_EQ(s.transfer_address, 0x7FFF8u);
    // Reverb output, CD and external volumes are fixed: level = value.
    for (std::uint32_t a : {0x1F801D84u, 0x1F801DB0u, 0x1F801DB6u}) {
        spu_write_register(s, a, 0x8001, 0);
        EXPECT_EQ(spu_read_register(s, a, 0), 0x8001) << std::hex << a;
    }
    EXPECT_EQ(s.reverb_out_left.level, -0x7FFF);
    EXPECT_FALSE(s.reverb_out_left.active);
    EXPECT_EQ(s.cd_left.level, -0x7FFF);
    // Writing a voice volume brings an idle voice back to the tick.
    s.active_voices = 0;
    spu_write_register(s, voice_reg(7, 0x2), 0x1000, 0);
    EXPECT_EQ(s.active_voices, 1u << 7);
    // Outside the SPU's range nothing is written and reads give 0.
    spu_write_register(s, kSpuBase - 2, 0xFFFF, 0);
    spu_write_register(s, kSpuEnd + 1, 0xFFFF, 0);
    EXPECT_EQ(spu_read_register(s, kSpuEnd + 1, 0), 0);
    EXPECT_EQ(s.voices[0].volume_left.raw, 0);
}

TEST(SpuControl, StatusModeAndDueTable) {
    struct Case {
        bool timed;
        std::uint8_t last_mode;
        std::uint16_t value;
        std::uint64_t cycle;
        std::uint64_t due;
    };
    const Case cases[] = {
        {false, 0, 0x0010, 100, 768},
        {false, 0, 0x0000, 768, 1536},  // a boundary itself waits for the next one
        {true, 0, 0x0020, 100, 768},
        {true, 3, 0x0000, 900, 900 + 832},
        {true, 2, 0x0000, 900, 900 + 928},
        {true, 0, 0x0000, 900, 900 + 928},
        {false, 0, 0x0000, ~std::uint64_t{0} - 5, ~std::uint64_t{0}},  // saturates
        {true, 2, 0x0000, ~std::uint64_t{0} - 5, ~std::uint64_t{0}},
    };
    for (const Case& c : cases) {
        Spu s = new_spu();
        s.timed_control = c.timed;
        s.last_transfer_mode = c.last_mode;
        spu_write_control(s, c.value, c.cycle);
        ASSERT_TRUE(s.pending_mode.has_value());
        EXPECT_EQ(s.pending_mode->due, c.due) << c.timed << " " << int(c.last_mode) << " " << c.cycle;
        EXPECT_EQ(s.pending_mode->mode, c.value & 0x3F);
    }
    // A timed write of a non-zero mode remembers it.
    Spu t = new_spu();
    t.timed_control = true;
    spu_write_control(t, 0x0030, 0);
    EXPECT_EQ(t.last_transfer_mode, 3);

    // The DMA request bits follow the mode once a DMA transfer started.
    const std::pair<std::uint16_t, std::uint16_t> request[] = {
        {0x0000, 0x000}, {0x0010, 0x000}, {0x0020, 0x180}, {0x0030, 0x280}};
    for (const auto& [control, bits] : request) {
        Spu s = new_spu();
        s.control = control;
        EXPECT_EQ(spu_read_register(s, kSpustat, 0) & 0x380, 0) << std::hex << control;
        s.dma_seen = true;
        EXPECT_EQ(spu_read_register(s, kSpustat, 0) & 0x380, bits) << std::hex << control;
    }
    // A newer control write replaces an older pending change.
    Spu r = new_spu();
    spu_write_control(r, 0x0020, 10);
    spu_write_control(r, 0x0001, 20);
    EXPECT_EQ(spu_read_register(r, kSpustat, 768) & 0x3F, 0x01);
}

// Each row arms the IRQ at one test point and says whether it must fire.
TEST(SpuIrq, TestPointTable) {
    struct Case {
        const char* name;
        std::uint32_t irq_address;
        void (*act)(Spu&);
        bool fires;
    };
    const Case cases[] = {
        {"fifo in group", 0x1040, [](Spu& s) { s.transfer_address = 0x1046; spu_fifo_push(s, 1, 0); spu_fifo_flush(s); }, true},
        {"fifo next group", 0x1040, [](Spu& s) { s.transfer_address = 0x1048; spu_fifo_push(s, 1, 0); spu_fifo_flush(s); }, false},
        {"dma store", 0x2000, [](Spu& s) { s.transfer_address = 0x1FFE; spu_dma_store(s, 1); spu_dma_store(s, 1); }, true},
        {"dma read skipped halfword", 0x108,
         [](Spu& s) {
             s.transfer_address = 0x100;
             std::uint16_t buf[5];
             spu_dma_read(s, buf, 5, false);
         },
         true},
        {"dma read plain stops short", 0x108,
         [](Spu& s) {
             s.transfer_address = 0x100;
             std::uint16_t buf[4];
             spu_dma_read(s, buf, 5, true);
         },
         false},
        {"block fetch within 15", 0x1008,
         [](Spu& s) {
             s.voices[0].current_address = 0x1000;
             s.voices[0].phase = AdsrPhase::Sustain;
             s.voices[0].key_on_delay = 0;
             s.active_voices = 1;
             spu_tick(s, 768);
         },
         true},
        {"block fetch 16 away", 0x1010,
         [](Spu& s) {
             s.voices[0].current_address = 0x1000;
             s.voices[0].phase = AdsrPhase::Sustain;
             s.voices[0].key_on_delay = 0;
             s.active_voices = 1;
             spu_tick(s, 768);
         },
         false},
        {"second capture test alone", 0x0,
         [](Spu& s) {
             s.capture_position = 0x100;
             s.capture_position2 = 0;
             s.active_voices = 0;
             spu_tick(s, 768);
         },
         true},
        {"second capture test, last buffer", 0xC00,
         [](Spu& s) {
             s.capture_position = 0x100;
             s.capture_position2 = 0;
             s.active_voices = 0;
             spu_tick(s, 768);
         },
         true},
        {"second capture test above 0x1000", 0x1000,
         [](Spu& s) {
             s.capture_position = 0x100;
             s.capture_position2 = 0;
             s.active_voices = 0;
             spu_tick(s, 768);
         },
         false},
    };
    for (const Case& c : cases) {
        Spu s = new_spu();
        s.control = 0x40;
        s.irq_address = c.irq_address;
        c.act(s);
        EXPECT_EQ(s.irq_pending, c.fires) << c.name;
        EXPECT_EQ((s.status & 0x40) != 0, c.fires) << c.name;
        // Without IRQ enable nothing fires.
        Spu off = new_spu();
        off.irq_address = c.irq_address;
        c.act(off);
        EXPECT_FALSE(off.irq_pending) << c.name;
    }
}

// Drives one voice's envelope through the tick from a given state.
TEST(SpuVoiceEngine, EnvelopeTable) {
    struct Case {
        std::uint16_t adsr_low;
        std::uint16_t adsr_high;
        AdsrPhase phase;
        std::int32_t start;
        int ticks;
        std::int32_t level;
        AdsrPhase after;
    };
    using P = AdsrPhase;
    const Case cases[] = {
        // Attack: +7 << 11 a sample at shift 0, then Decay at 0x7FFF.
        {0x000F, 0, P::Attack, 0, 1, 0x3800, P::Attack},
        {0x000F, 0, P::Attack, 0, 3, 0x7FFF, P::Decay},
        {0x030F, 0, P::Attack, 0, 1, 0x2000, P::Attack},  // step bits 3: +4
        {0x300F, 0, P::Attack, 0, 1, 0, P::Attack},       // shift 12 waits a sample
        {0x300F, 0, P::Attack, 0, 2, 7, P::Attack},
        {0xB00F, 0, P::Attack, 0x6001, 7, 0x6001, P::Attack},  // exponential above 0x6000: 4 × the wait
        {0xB00F, 0, P::Attack, 0x6001, 8, 0x6008, P::Attack},
        {0xB00F, 0, P::Attack, 0x5000, 2, 0x5007, P::Attack},
        {0x300F, 0, P::Attack, 0x6001, 2, 0x6008, P::Attack},  // linear attack: no extra wait
        // Decay: exponential, -8 << (11 - shift) times level >> 15.
        {0x0007, 0, P::Decay, 0x7FFF, 1, 0x3FFF, P::Sustain},
        {0x00B0, 0, P::Decay, 0x4000, 1, 0x3FFC, P::Decay},
        {0x00FF, 0, P::Decay, 0x7FFF, 1, 0x7FFF, P::Sustain},  // below (15 + 1) × 0x800 at once
        // Sustain.
        {0, 0x0000, P::Sustain, 0x6000, 1, 0x7FFF, P::Sustain},  // rising, clamped
        {0, 0x4000, P::Sustain, 0x3000, 1, 0, P::Sustain},       // falling linearly, clamped at 0
        {0, 0x40C0, P::Sustain, 0x3000, 1, 0x0800, P::Sustain},  // step bits 3: -5 << 11
        {0, 0xC000, P::Sustain, 0x4000, 1, 0x2000, P::Sustain},  // falling exponentially
        {0, 0x8C00, P::Sustain, 0x6001, 7, 0x6001, P::Sustain},  // rising exponentially above 0x6000
        {0, 0x8C00, P::Sustain, 0x6001, 8, 0x6008, P::Sustain},
        {0, 0x8C00, P::Sustain, 0x6000, 2, 0x6007, P::Sustain},
        {0, 0xCC00, P::Sustain, 0x7000, 2, 0x6FF9, P::Sustain},  // falling: no extra wait
        // Release.
        {0, 0x0000, P::Release, 0x5000, 1, 0x1000, P::Release},
        {0, 0x0000, P::Release, 0x5000, 2, 0, P::Off},
        {0, 0x0020, P::Release, 0x5000, 1, 0x2800, P::Release},  // exponential
        {0, 0x000C, P::Release, 0x0010, 1, 0x0010, P::Release},  // shift 12 waits a sample
        {0, 0x000C, P::Release, 0x0010, 2, 0x0008, P::Release},
    };
    for (const Case& c : cases) {
        Spu s = new_spu();
        s.control = 0xC000;
        SpuVoice& v = s.voices[0];
        v.adsr_low = c.adsr_low;
        v.adsr_high = c.adsr_high;
        v.phase = c.phase;
        v.envelope_level = c.start;
        v.key_on_delay = 0;
        v.pitch_counter = 0;
        v.sample_index = 0;
        s.active_voices = 1;
        run(s, static_cast<unsigned>(c.ticks));
        EXPECT_EQ(v.envelope_level, c.level) << std::hex << c.adsr_low << " " << c.adsr_high << " from " << c.start;
        EXPECT_EQ(v.phase, c.after) << std::hex << c.adsr_low << " " << c.adsr_high << " from " << c.start;
    }
}

TEST(SpuVoiceEngine, RepeatWriteDuringFirstBlockKeepsTheLoopStart) {
    // Blocks: plain, loop start, end with repeat. A repeat-address write
    // while the first block plays leaves the loop-start block in charge; a
    // write after the second fetch wins over it.
    struct Case {
        std::uint32_t write_after_blocks;
        std::uint32_t loop_target;
    };
    for (const Case& c : {Case{1, 0x1010}, Case{2, 0x3000}}) {
        Spu s = new_spu();
        s.control = 0xC000;
        put_block(s, 0x1000, 0x00, 0x00, 0x11);
        put_block(s, 0x1010, 0x00, 0x04, 0x11);
        put_block(s, 0x1020, 0x00, 0x03, 0x11);
        setup_voice(s, 0, 0x1000, 0x4000);
        spu_write_register(s, kKonLo, 1, 0);
        SpuVoice& v = s.voices[0];
        for (int i = 0; i < 100 && v.blocks_decoded < c.write_after_blocks; ++i) {
            run(s, 1);
        }
        ASSERT_EQ(v.blocks_decoded, c.write_after_blocks);
        spu_write_register(s, voice_reg(0, 0xE), 0x3000 / 8, s.sample_cycle);
        EXPECT_EQ(v.repeat_written, c.write_after_blocks >= 2);
        for (int i = 0; i < 100 && v.blocks_decoded < 3; ++i) {
            run(s, 1);
        }
        ASSERT_EQ(v.blocks_decoded, 3u);
        EXPECT_EQ(v.current_address, c.loop_target) << c.write_after_blocks;
        EXPECT_EQ(v.repeat_address, c.loop_target);
        EXPECT_EQ(v.repeat_register, c.loop_target / 8);
    }
}

TEST(SpuVoiceEngine, FirstSampleInterpolatesZerosAndThreeSamples) {
    // The first audible sample after a key-on has the history {0, s0, s1, s2}
    // at position 0: (g[0x1FF]·s0 + g[0x100]·s1 + g[0]·s2) >> 15 =
    // (22963·0x1000 + 4871·0x2000 - 0x3000) >> 15 = 4087, times the first
    // attack step's envelope 0x3800.
    Spu s = new_spu();
    s.control = 0xC000;
    put_block(s, 0x1000, 0x00, 0x00, 0x00);
    s.ram[0x1002] = 0x21;
    s.ram[0x1003] = 0x03;
    setup_voice(s, 0, 0x1000, 0x1000);
    spu_write_register(s, kKonLo, 1, 0);
    run(s, 1 + 8);
    EXPECT_EQ(s.voices[0].output, 0);
    run(s, 1);
    EXPECT_EQ(s.voices[0].output, (4087 * 0x3800) >> 15);
    EXPECT_EQ(s.voices[0].sample_index, 3u);
}

TEST(SpuVoiceEngine, MuteSilencesHistoryUnlessTheNextVoiceIsModulated) {
    struct Case {
        std::uint16_t control;
        std::uint32_t pitch_mod;
        bool heard;
    };
    for (const Case& c : {Case{0xC000, 0, true}, Case{0x0000, 0, false}, Case{0x0000, 2, true}}) {
        Spu s = new_spu();
        s.control = c.control;
        s.pitch_mod = c.pitch_mod;
        for (std::uint32_t a = 0x1000; a < 0x1100; a += 16) {
            put_block(s, a, 0x00, 0x00, 0x33);
        }
        setup_voice(s, 0, 0x1000, 0x1000);
        spu_write_register(s, kKonLo, 1, 0);
        run(s, 1 + 8 + 4);
        EXPECT_EQ(s.voices[0].output != 0, c.heard) << std::hex << c.control << " " << c.pitch_mod;
        EXPECT_GT(s.voices[0].envelope_level, 0);
    }
}

TEST(SpuVoiceEngine, PitchModulationStepTable) {
    struct Case {
        std::uint16_t pitch;
        std::int16_t previous;
        std::uint32_t step;
    };
    const Case cases[] = {
        {0x1000, -0x4000, 0x0800},
        {0x1000, 0x0000, 0x1000},
        {0x1000, 0x4000, 0x1800},
        {0x2000, 0x7FFF, 0x3FFF},
        {0x3000, 0x7FFF, 0x4000},  // limited after the product
        {0xC000, 0x0000, 0x4000},  // negative pitch: low 16 bits 0xC000, limited
        {0x8000, -0x8000, 0x0000},
        {0xFFFF, 0x7FFF, 0x4000},  // 0x1FFFE..: low 16 bits 0xFFFE, limited
        {0x7FFF, 0x0003, 0x4000},  // 0x8002: bit 15 of the result is kept, so limited
    };
    for (const Case& c : cases) {
        Spu m = new_spu();
        m.control = 0xC000;
        m.pitch_mod = 2;
        m.voices[0].output = c.previous;
        m.voices[1].phase = AdsrPhase::Sustain;
        m.voices[1].key_on_delay = 0;
        m.voices[1].pitch = c.pitch;
        m.voices[1].pitch_counter = 0;
        m.active_voices = 2;
        spu_tick(m, 768);
        EXPECT_EQ(m.voices[1].pitch_counter, c.step) << std::hex << c.pitch << " " << c.previous;
    }
}

TEST(SpuTick, NoiseGenerator) {
    // Step 7 and shift 15: the level changes every sample. Feedback is 1
    // XOR bits 15, 12, 11 and 10, so it fills with ones up to bit 10 first.
    Spu s = new_spu();
    s.control = 0x3F00;
    s.active_voices = 0;
    std::vector<std::uint16_t> levels;
    for (int i = 0; i < 12; ++i) {
        run(s, 1);
        levels.push_back(s.noise_level);
    }
    const std::vector<std::uint16_t> want = {0x3,   0x7,   0xF,   0x1F,  0x3F,   0x7F,
                                             0xFF,  0x1FF, 0x3FF, 0x7FF, 0xFFE, 0x1FFD};
    EXPECT_EQ(levels, want);
    // Step 4 and shift 0: one change, then the next after 0x20000 / 4 samples.
    Spu slow = new_spu();
    slow.active_voices = 0;
    run(slow, 32768);
    EXPECT_EQ(slow.noise_level, 3);
    run(slow, 1);
    EXPECT_EQ(slow.noise_level, 7);
    // A timer at the bottom of its range (a restored record) still counts
    // as run out: it steps the level and takes both reloads, without wrapping.
    Spu low = new_spu();
    low.active_voices = 0;
    low.noise_timer = std::numeric_limits<std::int32_t>::min();
    run(low, 1);
    EXPECT_EQ(low.noise_level, 3);
    EXPECT_EQ(low.noise_timer, std::numeric_limits<std::int32_t>::min() + (2 * 0x20000 - 4));
    // A noise voice sounds the generator's level.
    Spu n = new_spu();
    n.control = 0xC000;
    n.noise_on = 1;
    n.noise_level = 0x4000;
    n.voices[0].phase = AdsrPhase::Sustain;
    n.voices[0].envelope_level = 0x7FFF;
    n.voices[0].adsr_high = 0x000F << 8;  // slow sustain
    n.voices[0].key_on_delay = 0;
    n.voices[0].pitch_counter = 0;
    n.active_voices = 1;
    run(n, 1);
    EXPECT_EQ(n.noise_level, 0x8001);  // 0x4000 shifted, feedback 1
    EXPECT_EQ(n.voices[0].output, (-0x7FFF * 0x7FFF) >> 15);
}


// One side of the reverb on a hand-computed fixture: every path reads its
// own value, so a register taken from the wrong side or the wrong table
// entry changes the result. Base 0x1000: the area starts at halfword
// w = 0x4000 and the position is w, so P(r, d) = w + 4r + d.
TEST(SpuReverb, StepOnAFixtureForEitherSide) {
    struct Side {
        int side;
        unsigned m_same, d_same, m_diff, d_other, d_own, m_comb1, m_apf1, m_apf2, v_in;
    };
    constexpr std::uint32_t w = 0x4000;
    auto half = [](Spu& s, std::uint32_t x) -> std::int16_t { return static_cast<std::int16_t>(load_le16(&s.ram[2 * x])); };
    auto set = [](Spu& s, std::uint32_t x, std::uint16_t v) { store_le16(&s.ram[2 * x], v); };
    for (const Side& k : {Side{0, 10, 16, 18, 25, 24, 12, 26, 28, 30}, Side{1, 11, 17, 19, 24, 25, 13, 27, 29, 31}}) {
        for (const bool writes : {true, false}) {
            Spu s = new_spu();
            s.control = writes ? 0x80 : 0;
            spu_write_register(s, kReverbBase, 0x1000, 0);
            ASSERT_EQ(s.reverb.address, w);
            auto& r = s.reverb_registers;
            r[0] = 1;        // dAPF1
            r[1] = 1;        // dAPF2
            r[2] = 0x4000;   // vIIR
            r[3] = 0x4000;   // vCOMB1
            r[7] = 0x4000;   // vWALL
            r[8] = 0x4000;   // vAPF1
            r[9] = 0x4000;   // vAPF2
            r[k.v_in] = 0x4000;
            r[k.m_same] = 0xFFFF;  // -1: wraps to the end of the area
            r[k.d_same] = 0x08;
            r[k.m_diff] = 0x20;
            r[k.d_other] = 0x30;
            r[k.d_own] = 0x38;
            r[k.m_comb1] = 0x70;
            r[k.m_apf1] = 0x50;
            r[k.m_apf2] = 0x60;
            set(s, 0x3FFFB, 0x200);     // same-side previous
            set(s, w + 0x20, 0x800);    // dSAME
            set(s, w + 0xC0, 0x800);    // the other side's dDIFF
            set(s, w + 0xE0, 0x7000);   // this side's dDIFF, not used here
            set(s, w + 0x1C0, 0x4000);  // comb 1
            set(s, w + 0x13C, 0x1000);  // a1 = RAM[P(mAPF1 - dAPF1)]
            set(s, w + 0x17C, 0x2000);  // a2
            // in = 0x1000; same = 0x200 + ((0x1000 + 0x400 - 0x200) / 2);
            // diff = (0x1000 + 0x400) / 2; comb = 0x2000; t1 = 0x2000 - 0x800;
            // t2 = 0x1000 + 0xC00 - 0x1000; out = (0x2000 + 0x600) / 2.
            EXPECT_EQ(reverb_step(s, k.side, 0x2000, 0x4000), 0x1300) << k.side;
            EXPECT_EQ(half(s, 0x3FFFC), writes ? 0xB00 : 0) << k.side;
            EXPECT_EQ(half(s, w + 0x80), writes ? 0xA00 : 0) << k.side;
            EXPECT_EQ(half(s, w + 0x140), writes ? 0x1800 : 0) << k.side;
            EXPECT_EQ(half(s, w + 0x180), writes ? 0xC00 : 0) << k.side;
        }
    }
}

TEST(SpuReverb, SecondAllPassUsesTheUnclampedFirst) {
    // comb = 4 × 0x7FFE overflows 16 bits: the first all-pass stores 0x7FFF
    // but the second works on 0x1FFF8.
    Spu s = new_spu();
    s.control = 0x80;
    spu_write_register(s, kReverbBase, 0x1000, 0);
    constexpr std::uint32_t w = 0x4000;
    auto& r = s.reverb_registers;
    for (unsigned i = 0; i < 4; ++i) {
        r[3 + i] = 0x7FFF;                                      // vCOMB1-4
        r[std::array<unsigned, 4>{12, 14, 20, 22}[i]] = 0x70 + 4 * i;  // mLCOMB1-4
        store_le16(&s.ram[2 * (w + 0x1C0 + 16 * i)], 0x7FFF);
    }
    r[0] = r[1] = 1;
    r[8] = r[9] = 0x4000;
    r[26] = 0x50;
    r[28] = 0x60;
    EXPECT_EQ(reverb_step(s, 0, 0, 0x4000), 0x3FFF);
    EXPECT_EQ(load_le16(&s.ram[2 * (w + 0x140)]), 0x7FFF);
    EXPECT_EQ(load_le16(&s.ram[2 * (w + 0x180)]), 0x7FFF);
}

TEST(SpuReverb, PositionWrapsAndEmptyArea) {
    struct Case {
        std::uint32_t address;
        std::uint32_t next;
    };
    // Base 0x1000: the area is halfwords 0x4000..0x3FFFF.
    for (const Case& c : {Case{0x4000, 0x4001}, Case{0x3FFFE, 0x3FFFF}, Case{0x3FFFF, 0x4000}, Case{0x100, 0x4000}}) {
        Spu s = new_spu();
        s.active_voices = 0;
        spu_write_register(s, kReverbBase, 0x1000, 0);
        s.reverb.address = c.address;
        run(s, 1);  // left turn: the position stays
        EXPECT_EQ(s.reverb.address, c.address);
        run(s, 1);
        EXPECT_EQ(s.reverb.address, c.next) << std::hex << c.address;
    }
    // A base at or above the end of sound RAM (only a restored record holds
    // one) is no area: the reverb is silent and touches nothing.
    for (const std::uint32_t base : {0x80000u, 0xFFFFFFF8u}) {
        Spu s = new_spu();
        s.control = 0x80;
        s.reverb_base = base;
        s.reverb_registers[30] = 0x7FFF;
        s.reverb_registers[10] = 0x10;
        EXPECT_EQ(reverb_step(s, 0, 0x4000, 0x7FFF), 0) << std::hex << base;
        s.active_voices = 0;
        run(s, 2);
        EXPECT_EQ(s.reverb.out_left, 0);
        EXPECT_FALSE(s.reverb.right_turn);
    }
}


// Where CD audio goes: bit 0 to the dry mix, bit 2 to the reverb input,
// either without the other. The reverb here feeds its input through to its
// output within the same call (mLCOMB1 reads what mLSAME just wrote).
TEST(SpuTick, CdAudioRouting) {
    struct Case {
        std::uint16_t control;
        std::uint16_t base;
        bool dry;
        bool reverb;
    };
    const Case cases[] = {
        {0x0001, 0, true, false},       {0x0004, 0, false, false},     {0x0000, 0, false, false},
        {0x0085, 0x1000, true, true},   {0x0084, 0x1000, false, true}, {0x0081, 0x1000, true, false},
        {0x0080, 0x1000, false, false},
    };
    for (const Case& c : cases) {
        Spu s = new_spu();
        s.active_voices = 0;
        s.control = c.control;
        spu_write_register(s, kCdL, 0x4000, 0);
        spu_write_register(s, kCdR, 0x4000, 0);
        spu_write_register(s, kMainL, 0x3FFF, 0);
        spu_write_register(s, kMainR, 0x3FFF, 0);
        spu_write_register(s, 0x1F801D84, 0x7FFF, 0);  // reverb output volume
        spu_write_register(s, kReverbBase, c.base, 0);
        auto& r = s.reverb_registers;
        r[2] = 0x7FFF;   // vIIR
        r[3] = 0x7FFF;   // vCOMB1
        r[8] = 0x4000;   // vAPF1
        r[9] = 0x4000;   // vAPF2
        r[30] = 0x7FFF;  // vLIN
        r[10] = 0x10;    // mLSAME
        r[12] = 0x10;    // mLCOMB1
        r[26] = 0x20;    // mLAPF1
        r[28] = 0x30;    // mLAPF2
        const SamplePair f{0x2000, 0x2000};
        spu_feed_cd_audio(s, std::span<const SamplePair>(&f, 1));
        run(s, 1);  // a left turn
        const auto out = spu_take_samples(s);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(s.reverb.out_left != 0, c.reverb) << std::hex << c.control;
        const std::int32_t dry = c.dry ? (0x2000 * 0x4000) >> 15 : 0;
        EXPECT_EQ(out[0].left, (0x7FFE * (dry + s.reverb.out_left)) >> 15) << std::hex << c.control;
        EXPECT_EQ(out[0].right, (0x7FFE * dry) >> 15) << std::hex << c.control;
    }
}

}  // namespace
}  // namespace corvane
