#include "emulator-core/spu/spu.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    Spu s = new_spu();
    s.control = 0xC000;
    spu_write_register(s, kMainL, 0x3FFF, 0);
    spu_write_register(s, kMainR, 0x3FFF, 0);
    for (std::uint32_t a = 0x1000; a < 0x1200; a += 16) {
        put_block(s, a, 0x00, 0x00, 0x77);
    }
    for (unsigned v = 0; v < 24; ++v) {
        setup_voice(s, v, 0x1000, 0x1000);
    }
    spu_write_register(s, kKonLo, 0xFFFF, 0);
    spu_write_register(s, kKonLo + 2, 0x00FF, 0);
    run(s, 20);
    const auto out = spu_take_samples(s);
    EXPECT_EQ(out.back().left, (0x7FFF * 0x7FFE) >> 15);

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

}  // namespace
}  // namespace corvane
