// Seeds for the CD-ROM register target: command sequences a driver sends
// (status, test, ID, set location, seek, read with data taken by DMA, pause,
// init, mode and filter settings, audio commands), with the interrupt
// acknowledged between them, in the target's records (op, value, wait).

#include "fuzz_seeds.hpp"

namespace {

// op bits 2-4: 0-2 write, 3-4 read, 5 DMA read, 6 disc change, 7 jump to the
// next event; bits 0-1: register; bits 5-7 scale the wait.
struct Driver {
    std::vector<std::uint8_t> bytes;
    explicit Driver(bool disc) { bytes.push_back(disc ? 1 : 0); }
    void rec(std::uint8_t op, std::uint8_t value, std::uint8_t wait = 1) {
        bytes.push_back(op);
        bytes.push_back(value);
        bytes.push_back(wait);
    }
    void write(std::uint8_t reg, std::uint8_t value) { rec(reg & 3, value); }
    void read(std::uint8_t reg) { rec(static_cast<std::uint8_t>(3 << 2 | (reg & 3)), 0); }
    void next_event() { rec(7 << 2, 0, 0); }
    void command(std::uint8_t cmd, std::initializer_list<std::uint8_t> params) {
        write(0, 0);
        for (const std::uint8_t p : params) write(2, p);
        write(1, cmd);
        next_event();
        write(0, 1);
        read(3);
        write(3, 0x1F);  // acknowledge
        write(0, 0);
        read(0);
        read(1);
        read(1);
        next_event();
        write(0, 1);
        write(3, 0x1F);
    }
};

}  // namespace

TW_FUZZ_SEEDS(cd_register) {
    tw::fuzz_seeds::Seeds seeds;
    for (const bool disc : {true, false}) {
        const std::string suffix = disc ? "-disc" : "-empty";
        Driver boot(disc);
        boot.command(0x0A, {});                   // Init
        boot.command(0x01, {});                   // GetStat
        boot.command(0x19, {0x20});               // Test: version
        boot.command(0x1A, {});                   // GetID
        boot.command(0x1E, {});                   // ReadTOC
        boot.command(0x13, {});                   // GetTN
        boot.command(0x14, {0x01});               // GetTD
        seeds.push_back({"boot" + suffix, boot.bytes});

        Driver read(disc);
        read.command(0x0E, {0x80});               // Setmode: double speed
        read.command(0x02, {0x00, 0x02, 0x16});   // Setloc 00:02:16
        read.command(0x15, {});                   // SeekL
        read.command(0x06, {});                   // ReadN
        for (int i = 0; i < 3; ++i) {
            read.next_event();
            read.write(0, 0);
            read.write(3, 0x80);                  // want data
            read.rec(5 << 2, 255);                // DMA
            read.rec(5 << 2, 255);
            read.write(0, 1);
            read.write(3, 0x1F);
        }
        read.command(0x09, {});                   // Pause
        read.command(0x0E, {0x20});               // Setmode: whole sectors
        read.command(0x0D, {0x01, 0x02});         // Setfilter
        read.command(0x1B, {});                   // ReadS
        read.next_event();
        read.rec(0x80 | 6 << 2, 0);               // disc taken out mid-read
        read.next_event();
        read.command(0x01, {});
        seeds.push_back({"read" + suffix, read.bytes});

        Driver audio(disc);
        audio.command(0x0E, {0x07});
        audio.command(0x03, {0x01});              // Play track 1
        audio.command(0x11, {});                  // GetlocP
        audio.command(0x10, {});                  // GetlocL
        audio.command(0x04, {});                  // Forward
        audio.command(0x05, {});                  // Backward
        audio.command(0x0B, {});                  // Mute
        audio.command(0x0C, {});                  // Demute
        audio.command(0x08, {});                  // Stop
        audio.command(0x1C, {});                  // Reset
        seeds.push_back({"audio" + suffix, audio.bytes});
    }
    return seeds;
}
