// The disc model: addresses, the track table of an image, the sector
// readers and the PS-X EXE parser.
#include "emulator-core/cdrom/disc.hpp"

#include <gtest/gtest.h>

#include "emulator-core/testing/disc_fixtures.hpp"

namespace corvane {
namespace {

using testing::raw_mode2_image;

// 2048-byte sectors whose first byte is the sector number (low 8 bits) and
// whose second is 0xA5.
std::vector<std::uint8_t> marked_user_data(std::uint32_t sectors) {
    std::vector<std::uint8_t> iso(std::size_t{sectors} * 2048, 0);
    for (std::uint32_t i = 0; i < sectors; ++i) {
        iso[std::size_t{i} * 2048] = static_cast<std::uint8_t>(i);
        // Sectors 0 and 256 have a zero first byte, so this second byte tells a sector that was
        // really read from a blank one.
        iso[std::size_t{i} * 2048 + 1] = 0xA5;
    }
    return iso;
}

TEST(DiscAddress, MsfToLbaAndBcd) {
    struct Case {
        std::uint8_t m, s, f;
        std::uint32_t lba;
    };
    // The arguments are BCD, and the LBA is (m * 60 + s) * 75 + f - 150, held at 0 for addresses
    // before 00:02:00. A byte that isn't valid BCD counts as 255: seconds of 0xAA or 0x1A give 255
    // * 75 - 150 = 18975.
    for (const Case c : {Case{0x00, 0x02, 0x00, 0}, Case{0x00, 0x00, 0x00, 0}, Case{0x00, 0x01, 0x74, 0},
                         Case{0x74, 0x59, 0x74, (74 * 60 + 59) * 75 + 74 - 150}, Case{0x00, 0xAA, 0x00, 18975},
                         Case{0x00, 0x1A, 0x00, 18975}, Case{0x01, 0x00, 0x00, 4350}}) {
        EXPECT_EQ(msf_to_lba(c.m, c.s, c.f), c.lba) << std::hex << int(c.m) << ":" << int(c.s) << ":" << int(c.f);
    }
    // Two BCD digits end at 99, so larger values are held there and don't wrap.
    for (const auto& [in, out] : {std::pair{99, 0x99}, {100, 0x99}, {255, 0x99}, {0, 0x00}, {42, 0x42}, {9, 0x09}}) {
        EXPECT_EQ(bcd_from_binary(static_cast<std::uint8_t>(in)), out) << in;
    }
}

TEST(DiscModel, PregapImageOfAThousandSectors) {
    // 850 LBAs after a 150-sector pregap whose first header is 00:00:00.
    const auto image = raw_mode2_image(marked_user_data(850), testing::mode2(true));
    ASSERT_EQ(image.size(), 1000u * kRawSectorBytes);
    const Disc disc = disc_from_sector_source(testing::memory_source(image));
    ASSERT_EQ(disc.tracks.size(), 1u);
    const Track& t = disc.tracks[0];
    EXPECT_EQ(t.number, 1);
    EXPECT_FALSE(t.audio);
    // LBA 0 is the first sector after the pregap. The length leaves the pregap out, and the source
    // offset of 150 leads from an LBA to its image sector.
    EXPECT_EQ(t.start, 0u);
    EXPECT_EQ(t.length, 850u);
    EXPECT_EQ(t.pregap, 150u);
    EXPECT_EQ(t.source_offset, 150u);
    const auto lba0 = locate_sector(disc, 0);
    ASSERT_TRUE(lba0);
    EXPECT_EQ((*lba0)[0], 0);  // image sector 150 holds user sector 0
    EXPECT_EQ((*lba0)[1], 0xA5);
    // 849 is 3 * 256 + 81, so the marker is 81. This is the last sector, and 850 is already
    // outside the track.
    EXPECT_EQ((*locate_sector(disc, 849))[0], static_cast<std::uint8_t>(849));
    EXPECT_FALSE(locate_sector(disc, 850));
    // The fields are track, index, the time within the track and the absolute time, in binary. The
    // absolute time includes the 150 sectors before LBA 0, hence 00:02:00.
    EXPECT_EQ(disc_position(disc, 0), (DiscPosition{1, 1, 0, 0, 0, 0, 2, 0}));
    const auto header = disc_read_header(disc, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)[0], 0x00);
    EXPECT_EQ((*header)[1], 0x02);
    EXPECT_EQ((*header)[3], 2);
}

TEST(DiscModel, StartAtTwoSecondsAndNoSync) {
    const auto image = raw_mode2_image(marked_user_data(1000), testing::mode2(false));
    const Disc disc = disc_from_sector_source(testing::memory_source(image));
    EXPECT_EQ(disc.tracks[0].length, 1000u);
    EXPECT_EQ(disc.tracks[0].source_offset, 0u);
    EXPECT_EQ((*locate_sector(disc, 7))[0], 7);

    auto broken = image;
    // A raw sector begins with 00, ten bytes of FF and 00, so this breaks the pattern in the first
    // sector. The track then still starts at image sector 0.
    broken[1] = 0x00;  // no sync pattern
    EXPECT_EQ(disc_from_sector_source(testing::memory_source(broken)).tracks[0].source_offset, 0u);
    auto non_bcd = raw_mode2_image(marked_user_data(10), testing::mode2(true));
    // The header follows the 12 sync bytes, so byte 13 holds the seconds. With a value that isn't
    // BCD, the address is not used and the 150 leading sectors don't count as a pregap.
    non_bcd[13] = 0x1A;
    EXPECT_EQ(disc_from_sector_source(testing::memory_source(non_bcd)).tracks[0].pregap, 0u);
    // Not even a whole sector: one empty track, every read fails.
    const Disc tiny = disc_from_sector_source(testing::memory_source(std::vector<std::uint8_t>(100)));
    EXPECT_EQ(tiny.tracks[0].length, 0u);
    EXPECT_FALSE(disc_read_sector(tiny, 0));
}

TEST(DiscModel, TracksPregapsAndAudio) {
    auto data = testing::memory_source(raw_mode2_image(marked_user_data(100), testing::mode2(false)));
    // 60 sectors: 10 of pregap and 50 of track. The source's first sector is therefore LBA 100,
    // and the track ends before LBA 160.
    auto audio = testing::memory_source(std::vector<std::uint8_t>(std::size_t{60} * kRawSectorBytes, 0x11));
    Disc disc;
    disc.tracks.push_back(Track{data, 0, 100, 0, 0, 1, false});
    // Track 2 starts at LBA 110 with a 10-sector pregap held by its source.
    disc.tracks.push_back(Track{audio, 110, 50, 10, 10, 2, true});
    EXPECT_EQ(find_track(disc, 99)->number, 1);
    EXPECT_EQ(find_track(disc, 100)->number, 2);  // pregap of track 2
    EXPECT_EQ(find_track(disc, 159)->number, 2);
    EXPECT_EQ(find_track(disc, 160), nullptr);
    EXPECT_EQ(track_start(disc, 2), 110u);
    EXPECT_FALSE(track_start(disc, 3));
    // In the pregap the index is 0 and the time within the track counts down to the start: 110 - 1
    // - 100 = 9, then 0 at LBA 109. The absolute time keeps rising: 100 + 150 = 250 sectors is 3
    // seconds and 25 frames.
    EXPECT_EQ(disc_position(disc, 100), (DiscPosition{2, 0, 0, 0, 9, 0, 3, 25}));
    EXPECT_EQ(disc_position(disc, 109), (DiscPosition{2, 0, 0, 0, 0, 0, 3, 34}));
    EXPECT_EQ(disc_position(disc, 111), (DiscPosition{2, 1, 0, 0, 1, 0, 3, 36}));
    EXPECT_TRUE(disc_read_audio_sector(disc, 110));
    EXPECT_FALSE(disc_read_audio_sector(disc, 105));  // before the start
    EXPECT_FALSE(disc_read_audio_sector(disc, 5));    // a data track
    // The plain reader does return pregap sectors, unlike the audio reader, which refused this
    // same LBA.
    EXPECT_TRUE(disc_read_sector(disc, 105));
}

TEST(DiscModel, AvailabilityAndPrefetchRuns) {
    auto src = std::make_shared<testing::NotReadySectorSource>(
        raw_mode2_image(marked_user_data(20), testing::mode2(false)));
    Disc disc = disc_from_sector_source(src);
    src->ready_below = 10;
    EXPECT_TRUE(sectors_available(disc, 0, 10));
    // The range is 5 to 10, and sector 10 is the first one not ready. A single missing sector
    // makes the whole range unavailable.
    EXPECT_FALSE(sectors_available(disc, 5, 6));
    EXPECT_TRUE(sectors_available(disc, 500, 3));  // outside every track: reads fail later
    // Clearing the log first means that the count below covers just the next call.
    src->prefetches.clear();
    disc_prefetch(disc, 18, 10);  // 18, 19 exist; the rest lie past the image
    ASSERT_EQ(src->prefetches.size(), 1u);
    EXPECT_EQ(src->prefetches[0], (std::pair<std::uint64_t, std::uint64_t>{18 * kRawSectorBytes, 2 * kRawSectorBytes}));
}

std::vector<std::uint8_t> exe_image(std::uint32_t t_size, std::size_t body) {
    // The body is 0x77 throughout, which sets real payload apart from the zeros a parser adds. The
    // first 2048 bytes are then cleared for the header.
    std::vector<std::uint8_t> b(2048 + body, 0x77);
    std::fill_n(b.begin(), 2048, 0);
    const char magic[] = "PS-X EXE";
    std::copy_n(magic, 8, b.begin());
    store_le32(&b[0x10], 0x80010000);
    store_le32(&b[0x14], 0x8001F000);
    store_le32(&b[0x18], 0x80010000);
    // The declared size is independent of the body's real size, so a test can make the two
    // disagree.
    store_le32(&b[0x1C], t_size);
    store_le32(&b[0x28], 0x80100000);
    store_le32(&b[0x2C], 0x400);
    store_le32(&b[0x30], 0x801FFF00);
    store_le32(&b[0x34], 0x100);
    return b;
}

TEST(PsxExe, TruncationRules) {
    struct Case {
        std::uint32_t t_size;
        std::size_t body;
        bool ok;
    };
    // The results match rounding the body up to whole 2048-byte sectors and comparing that with
    // t_size. 0x801 rounds to 0x1000 and passes, 0x800 stays short, and 0x1000 fails for 0x1001
    // although one byte is missing. A longer body is accepted.
    for (const Case c : {Case{0x1000, 0x1000, true}, Case{0x1000, 0x1400, true}, Case{0x1000, 0xC00, true},
                         Case{0x1000, 0x801, true}, Case{0x1000, 0x800, false}, Case{0x1001, 0x1000, false},
                         Case{0x1001, 0x1001, true}, Case{0, 0, true}}) {
        const auto r = parse_psx_exe(exe_image(c.t_size, c.body));
        ASSERT_EQ(r.has_value(), c.ok) << std::hex << c.t_size << " " << c.body;
        if (!c.ok) {
            // The error reports the body's real size, before any rounding.
            EXPECT_EQ(r.error(), (ExeError{ExeTruncatedPayload{c.t_size, c.body}}));
        }
    }
    const auto padded = parse_psx_exe(exe_image(0x1000, 0xC00));
    ASSERT_TRUE(padded);
    ASSERT_EQ(padded->text.size(), 0x1000u);
    // 0xBFF is the last byte present in the image. The 0x400 bytes after it are zero padding up to
    // the declared size.
    EXPECT_EQ(padded->text[0xBFF], 0x77);
    EXPECT_TRUE(std::all_of(padded->text.begin() + 0xC00, padded->text.end(), [](std::uint8_t v) { return v == 0; }));
    EXPECT_EQ(padded->pc, 0x80010000u);
    EXPECT_EQ(padded->gp, 0x8001F000u);
    EXPECT_EQ(padded->t_addr, 0x80010000u);
    EXPECT_EQ(padded->b_addr, 0x80100000u);
    EXPECT_EQ(padded->b_size, 0x400u);
    EXPECT_EQ(padded->s_addr, 0x801FFF00u);
    EXPECT_EQ(padded->s_size, 0x100u);

    // One byte short of a header. These zeros lack the magic as well, so the length must be
    // checked first.
    EXPECT_EQ(parse_psx_exe(std::vector<std::uint8_t>(2047)).error(), (ExeError{ExeTooShort{}}));
    auto bad = exe_image(0, 0);
    bad[7] = 'F';
    EXPECT_EQ(parse_psx_exe(bad).error(), (ExeError{ExeBadMagic{}}));
}

}  // namespace
}  // namespace corvane
