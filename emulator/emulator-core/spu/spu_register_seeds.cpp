// Seeds for the SPU register target: what a sound driver does, in the
// target's five-byte records (op, register, value low, value high, wait).
// It turns the SPU on, uploads ADPCM blocks through the FIFO by hand and by
// DMA, sets up voices with pitch, envelope and reverb, keys them on and off,
// reads status and takes samples, with CD audio mixed in.

#include "fuzz_seeds.hpp"

namespace {

// op bits 1-3: 0-2 write, 3 read, 4 DMA read, 5 DMA word, 6 take samples,
// 7 CD audio; bit 0 selects the upper 256 halfwords; bit 7 lengthens the wait.
struct Driver {
    std::vector<std::uint8_t> bytes;
    explicit Driver(bool timed) { bytes.push_back(timed ? 1 : 0); }
    void rec(std::uint8_t op, std::uint16_t offset, std::uint16_t value, std::uint8_t wait) {
        const std::uint16_t index = offset >> 1;
        bytes.push_back(static_cast<std::uint8_t>(op | (index >> 8)));
        bytes.push_back(static_cast<std::uint8_t>(index));
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(wait);
    }
    void write(std::uint16_t offset, std::uint16_t value, std::uint8_t wait = 2) { rec(0 << 1, offset, value, wait); }
    void read(std::uint16_t offset) { rec(3 << 1, offset, 0, 1); }
    void dma_read(std::uint8_t halfwords) { rec(4 << 1, static_cast<std::uint16_t>(halfwords * 2), 0, 4); }
    void dma_word(std::uint16_t value) { rec(5 << 1, 0, value, 1); }
    void samples(std::uint8_t wait) { rec(0x80 | (6 << 1), 0, 0, wait); }
    void cd(std::uint16_t value) { rec(7 << 1, 0, value, 3); }
    void voice(unsigned v, std::uint16_t reg, std::uint16_t value) { write(static_cast<std::uint16_t>(v * 16 + reg), value); }
};

// One 16-byte ADPCM block as halfwords: filter/shift, flags, then a ramp.
std::vector<std::uint16_t> adpcm_block(std::uint8_t flags) {
    std::vector<std::uint16_t> out = {static_cast<std::uint16_t>(0x0014 | (flags << 8))};
    for (int i = 0; i < 7; ++i) out.push_back(static_cast<std::uint16_t>(0x1357 + i * 0x1111));
    return out;
}

void start(Driver& d) {
    d.write(0x1AA, 0x0000);  // SPUCNT off
    d.read(0x1AE);           // status
    d.write(0x180, 0x3FFF);  // main volume
    d.write(0x182, 0x3FFF);
    d.write(0x1B0, 0x7FFF);  // CD volume
    d.write(0x1B2, 0x7FFF);
    d.write(0x1AC, 0x0004);  // transfer control
    d.write(0x1AA, 0xC001);  // on, unmuted, CD audio in
}

void upload_by_hand(Driver& d, std::uint16_t at) {
    d.write(0x1A6, at);  // transfer address (x8)
    for (const std::uint8_t flags : {0x04, 0x00, 0x03}) {
        for (const std::uint16_t h : adpcm_block(flags)) d.write(0x1A8, h, 0);
    }
    d.write(0x1AA, 0xC011);  // manual write
    d.read(0x1AE);
    d.write(0x1AA, 0xC001);
}

void play(Driver& d, unsigned v, std::uint16_t at, std::uint16_t pitch) {
    d.voice(v, 0x0, 0x3FFF);
    d.voice(v, 0x2, 0x3FFF);
    d.voice(v, 0x4, pitch);
    d.voice(v, 0x6, at);
    d.voice(v, 0x8, 0x00FF);  // attack, decay, sustain level
    d.voice(v, 0xA, 0x1FC0);  // sustain, release
    d.voice(v, 0xE, at);      // repeat address
    d.write(v < 16 ? 0x188 : 0x18A, static_cast<std::uint16_t>(1u << (v % 16)));
}

}  // namespace

TW_FUZZ_SEEDS(spu_register) {
    tw::fuzz_seeds::Seeds seeds;
    for (const bool timed : {false, true}) {
        const std::string suffix = timed ? "-timed" : "-instant";

        Driver tone(timed);
        start(tone);
        upload_by_hand(tone, 0x0200);
        play(tone, 0, 0x0200, 0x1000);
        for (int i = 0; i < 8; ++i) tone.samples(40);
        tone.read(0x00C);  // current envelope volume
        tone.write(0x18C, 0x0001);  // key off
        for (int i = 0; i < 4; ++i) tone.samples(40);
        seeds.push_back({"tone" + suffix, tone.bytes});

        Driver dma(timed);
        start(dma);
        dma.write(0x1A6, 0x0400);
        dma.write(0x1AA, 0xC021);  // DMA write
        for (const std::uint16_t h : adpcm_block(0x04)) dma.dma_word(h);
        for (const std::uint16_t h : adpcm_block(0x03)) dma.dma_word(h);
        dma.write(0x1A6, 0x0400);
        dma.write(0x1AA, 0xC031);  // DMA read
        dma.dma_read(16);
        dma.read(0x1AE);
        seeds.push_back({"dma" + suffix, dma.bytes});

        Driver chord(timed);
        start(chord);
        upload_by_hand(chord, 0x0200);
        chord.write(0x1A2, 0xE000);  // reverb work area
        chord.write(0x184, 0x3000);  // reverb volume
        chord.write(0x186, 0x3000);
        chord.write(0x198, 0x0007);  // echo on for voices 0-2
        chord.write(0x190, 0x0002);  // voice 1 modulated by voice 0
        chord.write(0x194, 0x0004);  // voice 2 plays noise
        chord.write(0x1AA, 0xC0C1 | 0x0F00);
        for (unsigned v = 0; v < 3; ++v) play(chord, v, 0x0200, static_cast<std::uint16_t>(0x0800 << v));
        play(chord, 17, 0x0200, 0x3FFF);
        chord.write(0x1A4, 0x0041);  // IRQ address inside the block
        chord.write(0x1AA, 0xC0C1 | 0x0040);
        for (int i = 0; i < 6; ++i) {
            chord.cd(static_cast<std::uint16_t>(0x4000 + i * 0x800));
            chord.samples(60);
        }
        chord.read(0x1AE);
        seeds.push_back({"chord" + suffix, chord.bytes});
    }
    return seeds;
}
