// The disc file lookup: path normalisation, ISO 9660 directory search, the
// extent reader, the boot errors' debug forms, and agreement with iso-info on
// volumes made by xorriso.
#include "emulator-core/cdrom/disc_files.hpp"

#include <gtest/gtest.h>

#include "emulator-core/testing/disc_fixtures.hpp"
#include "emulator-core/testing/lookup_input.hpp"

namespace corvane {
namespace {

using K = BootError::Kind;

TEST(DiscPath, Normalisation) {
    using V = std::vector<std::string>;
    struct Case {
        std::string in;
        V out;
    };
    // The cases pin these rules: one leading device prefix is removed, so CDROM0:CDROM:X keeps its
    // second CDROM:. Both slashes separate and empty components vanish, so cdrom0:/data//movie.str
    // gives two names. Only ASCII letters are raised, so the bytes of é pass through unchanged.
    // NULs are trimmed along with spaces, and the explicit length 19 is needed because a C string
    // would stop at the first NUL.
    const std::vector<Case> cases{
        {"cdrom:\\SYSTEM.CNF;1", V{"SYSTEM.CNF;1"}},
        {"cdrom0:/data//movie.str", V{"DATA;1", "MOVIE.STR;1"}},
        {"   \t ", V{}},
        {"cdrom:\\", V{}},
        {"", V{}},
        {std::string("  \0\0slus_008.11;2\0 ", 19), V{"SLUS_008.11;2"}},
        {"\xE3\x80\x80" "a\\b\xC3\xA9" "\xC2\xA0", V{"A;1", "B\xC3\xA9;1"}},  // U+3000, U+00A0 trimmed
        {"CDROM0:CDROM:X", V{"CDROM:X;1"}},
        {"\\\\A\\\\", V{"A;1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalise_disc_path(c.in), c.out) << c.in;
    }
}

// ---- A volume written record by record --------------------------------------

std::vector<std::uint8_t> record(std::uint32_t lba, std::uint32_t size, std::uint8_t flags, std::string_view name) {
    // A record is 33 fixed bytes plus the name, padded to an even length. DATA gives 33 + 4 + 1 =
    // 38, and a one-byte name gives 34 with no padding. The total must stay below 256, as it is
    // stored in one byte.
    const std::size_t len = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
    std::vector<std::uint8_t> r(len, 0);
    r[0] = static_cast<std::uint8_t>(len);
    // ISO 9660 stores these numbers in both byte orders. Only the little-endian halves are filled,
    // and the big-endian ones stay zero.
    store_le32(&r[2], lba);
    store_le32(&r[10], size);
    r[25] = flags;
    r[32] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 33);
    return r;
}

// A volume held as plain user data, which the tests may damage at any byte before disc() wraps it
// in raw sectors. Nothing here checks bounds, so the caller must keep each write inside the
// sectors it asked for.
struct Volume {
    std::vector<std::uint8_t> user;  // 2048-byte sectors
    explicit Volume(std::uint32_t sectors) : user(std::size_t{sectors} * 2048, 0) {}
    std::uint8_t* sector(std::uint32_t lba) { return &user[std::size_t{lba} * 2048]; }
    void put(std::uint32_t lba, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), sector(lba) + offset);
    }
    void pvd(std::uint32_t root_lba, std::uint32_t root_size) {
        // ISO 9660 puts the primary volume descriptor in sector 16, so the volume needs at least
        // 17 sectors. It starts with type 1, the identifier CD001 and version 1.
        std::uint8_t* s = sector(16);
        s[0] = 1;
        std::copy_n("CD001", 5, s + 1);
        s[6] = 1;
        const auto root = record(root_lba, root_size, 2, std::string_view("\0", 1));
        // The root's own record sits at byte 156 of the descriptor. Its name is a single zero
        // byte, which needs a string_view with an explicit length.
        std::copy(root.begin(), root.end(), s + 156);
    }
    Disc disc(bool pregap = true) const {
        // The image is built anew from the current bytes, so a change to the volume shows only in
        // discs made after it.
        return disc_from_sector_source(testing::memory_source(testing::raw_mode2_image(user, testing::mode2(pregap))));
    }
};

// Records one after another from `offset` on.
void put_records(Volume& v, std::uint32_t lba, std::size_t offset, const std::vector<std::vector<std::uint8_t>>& records) {
    for (const auto& r : records) {
        v.put(lba, offset, r);
        // The step is the vector's real size, so a record resized by a test must have its length
        // byte updated to match, or the reader would walk to different offsets.
        offset += r.size();
    }
}

// Root at 20 (4096 bytes: the first sector ends early with a zero length
// byte at offset 1500), DATA at 22, files at 30 and 31.
Volume sample_volume() {
    Volume v(40);
    v.pvd(20, 4096);
    // These records take 34 + 34 + 46 = 114 bytes. The volume starts zeroed, so the length byte
    // that follows them is already zero, and the search has to go on at the next sector to find
    // DATA.
    put_records(v, 20, 0,
                {record(20, 4096, 2, std::string_view("\0", 1)), record(20, 4096, 2, std::string_view("\1", 1)),
                 record(31, 10, 0, "SYSTEM.CNF;1")});
    v.put(20, 1500, {0});
    v.put(20, 1501, record(99, 1, 0, "HIDDEN.BIN;1"));  // after the zero byte: never seen
    put_records(v, 21, 0, {record(22, 2048, 2, "DATA"), record(30, 5000, 0, "SLUS_008.11;1")});
    // The mixed-case name is looked up as FILE.BIN, which requires the comparison to ignore the
    // case of the recorded name too.
    put_records(v, 22, 0, {record(30, 3000, 0, "File.Bin;1"), record(30, 0, 0, "EMPTY.BIN;1")});
    return v;
}

TEST(DiscFiles, FindsFilesAndReportsErrors) {
    const Volume v = sample_volume();
    const Disc disc = v.disc();
    struct Case {
        std::string path;
        std::optional<DiscFile> file;
        BootError error;
    };
    // Asking for version 2 still finds the record with version 1, so a version mismatch doesn't
    // hide a file. FileNotFound carries the whole path as the caller wrote it, prefix included,
    // while NotDirectory names just the component that couldn't be entered. A path with no
    // components is FileNotFound and doesn't yield the root.
    const std::vector<Case> cases{
        {"cdrom:\\SYSTEM.CNF;1", DiscFile{31, 10}, {}},
        {"SLUS_008.11", DiscFile{30, 5000}, {}},  // found in the root's second sector
        {"slus_008.11;2", DiscFile{30, 5000}, {}},
        {"cdrom:\\DATA\\FILE.BIN;1", DiscFile{30, 3000}, {}},
        {"DATA", DiscFile{22, 2048}, {}},  // a directory found as a file
        {"HIDDEN.BIN", std::nullopt, {K::FileNotFound, "HIDDEN.BIN", 0, 0, {}}},
        {"SYSTEM.CNF;1\\X", std::nullopt, {K::NotDirectory, "SYSTEM.CNF;1", 0, 0, {}}},
        {"DATA\\NOPE", std::nullopt, {K::FileNotFound, "DATA\\NOPE", 0, 0, {}}},
        {"", std::nullopt, {K::FileNotFound, "", 0, 0, {}}},
        {"cdrom:\\", std::nullopt, {K::FileNotFound, "cdrom:\\", 0, 0, {}}},
    };
    for (const Case& c : cases) {
        const auto r = find_disc_file(disc, c.path);
        if (c.file) {
            // The streamed text is evaluated only when the assertion fails. That matters because
            // error() may not be called on a result that holds a value.
            ASSERT_TRUE(r) << c.path << ": " << boot_error_debug(r.error());
            EXPECT_EQ(*r, *c.file) << c.path;
        } else {
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error(), c.error) << c.path << ": " << boot_error_debug(r.error());
        }
    }
}

// The lookup fuzz target's input: the path and the disc's data come back
// apart whatever bytes either holds (a line feed in the disc's data once
// ended the path there, so a seed's disc never reached the target whole).
TEST(DiscFiles, LookupFuzzInputKeepsPathAndDiscApart) {
    Volume v = sample_volume();
    v.put(31, 0, {'\n', 'x'});  // SYSTEM.CNF's first byte
    // The input leaves out the 16 sectors before the volume descriptor, so its first disc byte
    // belongs to sector 16.
    const std::vector<std::uint8_t> user(v.user.begin() + 16 * 2048, v.user.end());
    // The path's length travels in one byte, which makes 255 the longest path that fits. The path
    // with a line feed shows that no byte value acts as a separator.
    for (const std::string& path : {std::string("cdrom:\\SYSTEM.CNF;1"), std::string("A\nB"), std::string(255, 'p')}) {
        const auto input = testing::make_lookup_input(path, user);
        const testing::LookupInput split = testing::split_lookup_input(input);
        EXPECT_EQ(split.path, path);
        ASSERT_TRUE(std::ranges::equal(split.user, user)) << path;
    }
    // Sixteen blank sectors go back in front, so that the LBAs recorded in the directories match
    // the positions in the image again.
    std::vector<std::uint8_t> sectors(16 * 2048, 0);
    const auto input = testing::make_lookup_input("cdrom:\\SYSTEM.CNF;1", user);
    const auto split = testing::split_lookup_input(input);
    sectors.insert(sectors.end(), split.user.begin(), split.user.end());
    const Disc disc = disc_from_sector_source(testing::memory_source(testing::raw_mode2_image(sectors, testing::mode2(true))));
    EXPECT_EQ(find_disc_file(disc, split.path), (DiscFile{31, 10}));
    // Any bytes split without reading past them.
    const std::vector<std::uint8_t> short_input{200, 'a', 'b'};
    // The length byte promises 200 path bytes but two follow. The path is cut to those two, and
    // nothing is left for the disc.
    EXPECT_EQ(testing::split_lookup_input(short_input).path, "ab");
    EXPECT_TRUE(testing::split_lookup_input(short_input).user.empty());
    EXPECT_TRUE(testing::split_lookup_input({}).path.empty());
}

TEST(DiscFiles, BadVolumesAndRecords) {
    {
        Volume v(40);
        v.pvd(20, 2048);
        // Byte 3 is the first 0 of CD001, so the identifier now reads CDX01.
        v.sector(16)[3] = 'X';
        EXPECT_EQ(find_disc_file(v.disc(), "A").error().kind, K::BadPrimaryVolumeDescriptor);
        // Writing the descriptor again repairs the identifier, so the next failure can come only
        // from the root record. A length of 33 covers the fixed part alone, without the one-byte
        // name.
        v.pvd(20, 2048);
        v.sector(16)[156] = 33;
        EXPECT_EQ(find_disc_file(v.disc(), "A").error().kind, K::BadRootDirectoryRecord);
    }
    {
        Volume v(10);  // no sector 16
        EXPECT_EQ(find_disc_file(v.disc(), "A").error().kind, K::MissingPrimaryVolumeDescriptor);
    }
    {
        // Records up to offset 2030, then one of length 40 there: it runs
        // past the 2048-byte directory.
        Volume v(40);
        v.pvd(20, 2048);
        std::vector<std::vector<std::uint8_t>> records;
        for (int i = 0; i < 8; ++i) {
            auto r = record(31, 10, 0, "A.BIN;1");
            // Seven records of 254 bytes and one of 252 make 1778 + 252 = 2030. The stretched
            // records keep a name length of 7, so each still reads as A.BIN;1.
            r.resize(i < 7 ? 254 : 252);
            r[0] = static_cast<std::uint8_t>(r.size());
            records.push_back(r);
        }
        put_records(v, 20, 0, records);
        // 2030 + 40 = 2070, which is 22 bytes past the end of the directory.
        v.put(20, 2030, {40});
        EXPECT_EQ(find_disc_file(v.disc(), "B.BIN").error().kind, K::BadDirectoryRecord);
        // The match comes from the first record, before the walk reaches the bad one, so damage
        // further on doesn't stop an earlier file from being found.
        EXPECT_TRUE(find_disc_file(v.disc(), "A.BIN"));
    }
    {
        // The last record is shorter than a record's fixed part and ends
        // with the directory: it has no name, and nothing past the
        // directory is read.
        Volume v(40);
        v.pvd(20, 2048);
        std::vector<std::vector<std::uint8_t>> records;
        for (int i = 0; i < 8; ++i) {
            auto r = record(31, 10, 0, "A.BIN;1");
            r.resize(i < 7 ? 254 : 252);
            r[0] = static_cast<std::uint8_t>(r.size());
            records.push_back(r);
        }
        put_records(v, 20, 0, records);
        // 2030 + 18 = 2048, so this record fits the directory exactly. It is passed over without
        // an error, and the search simply ends with no match.
        v.put(20, 2030, {18});
        EXPECT_EQ(find_disc_file(v.disc(), "B.BIN").error().kind, K::FileNotFound);
        EXPECT_TRUE(find_disc_file(v.disc(), "A.BIN"));
    }
    {
        // The root claims to be 4 GiB: refused before anything is read or
        // allocated.
        Volume v(40);
        v.pvd(20, 0xFFFFFFFF);
        EXPECT_EQ(find_disc_file(v.disc(), "A").error(),
                  (BootError{K::DirectoryExtentUnreadable, {}, 20, 0xFFFFFFFF, {}}));
    }
}

TEST(DiscFiles, ReadExtent) {
    Volume v(40);
    for (std::uint32_t i = 0; i < 40; ++i) {
        // Each sector starts with its own number, which shows below which sectors were read.
        v.sector(i)[0] = static_cast<std::uint8_t>(i);
    }
    // Without a pregap, LBA n is image sector n, so the expected prefetch offsets need no shift.
    auto src = std::make_shared<testing::NotReadySectorSource>(testing::raw_mode2_image(v.user, testing::mode2(false)));
    const Disc disc = disc_from_sector_source(src);
    // One byte more than a sector: two sectors are read, and the second gives just its first byte,
    // at index 2048.
    const auto three = read_extent(disc, 5, 2049);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->size(), 2049u);
    EXPECT_EQ((*three)[0], 5);
    EXPECT_EQ((*three)[2048], 6);
    ASSERT_FALSE(src->prefetches.empty());
    // The pair is a byte offset and a byte length in the raw image. The two sectors are requested
    // as one run before reading.
    EXPECT_EQ(src->prefetches.back(),
              (std::pair<std::uint64_t, std::uint64_t>{5 * kRawSectorBytes, 2 * kRawSectorBytes}));

    src->reads = 0;
    EXPECT_EQ(read_extent(disc, 7, 0).value().size(), 0u);  // touches no sector
    EXPECT_EQ(src->reads, 0u);

    // Sector 39 exists but 40 doesn't. The whole extent fails, with no partial data, and the error
    // repeats the request.
    EXPECT_EQ(read_extent(disc, 39, 4096).error(), (BootError{K::DirectoryExtentUnreadable, {}, 39, 4096, {}}));
    src->reads = 0;
    EXPECT_EQ(read_extent(disc, 0, 0xFFFFFFFF).error(),
              (BootError{K::DirectoryExtentUnreadable, {}, 0, 0xFFFFFFFF, {}}));
    EXPECT_EQ(src->reads, 0u);
}

TEST(BootErrorText, DebugForms) {
    struct Case {
        BootError e;
        std::string text;
    };
    const std::vector<Case> cases{
        {{K::MissingPrimaryVolumeDescriptor, {}, 0, 0, {}}, "MissingPrimaryVolumeDescriptor"},
        {{K::BadPrimaryVolumeDescriptor, {}, 0, 0, {}}, "BadPrimaryVolumeDescriptor"},
        {{K::BadRootDirectoryRecord, {}, 0, 0, {}}, "BadRootDirectoryRecord"},
        {{K::DirectoryExtentUnreadable, {}, 23, 2048, {}}, "DirectoryExtentUnreadable { extent_lba: 23, size: 2048 }"},
        {{K::BadDirectoryRecord, {}, 0, 0, {}}, "BadDirectoryRecord"},
        {{K::FileNotFound, "cdrom:\\X\"y\t\n\r", 0, 0, {}}, "FileNotFound(\"cdrom:\\\\X\\\"y\\t\\n\\r\")"},
        {{K::FileNotFound, std::string("a\0\x01", 3), 0, 0, {}}, "FileNotFound(\"a\\0\\u{1}\")"},
        {{K::NotDirectory, "SYSTEM.CNF;1", 0, 0, {}}, "NotDirectory(\"SYSTEM.CNF;1\")"},
        {{K::MissingBootPath, {}, 0, 0, {}}, "MissingBootPath"},
        {{K::Exe, {}, 0, 0, ExeTooShort{}}, "Exe(TooShort)"},
        {{K::Exe, {}, 0, 0, ExeBadMagic{}}, "Exe(BadMagic)"},
        {{K::Exe, {}, 0, 0, ExeTruncatedPayload{4096, 2048}}, "Exe(TruncatedPayload { expected: 4096, actual: 2048 })"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boot_error_debug(c.e), c.text);
    }
}

// ---- Volumes made by xorriso, checked against iso-info ------------------------

TEST(DiscFiles, AgreesWithIsoInfoOnXorrisoVolumes) {
    if (!testing::tool_available("xorriso -version >/dev/null 2>&1") ||
        !testing::tool_available("command -v iso-info >/dev/null 2>&1")) {
        // A missing tool skips the test on a developer's machine but fails it in CI, where a skip
        // could go unnoticed.
        if (testing::ci_requires_tools()) {
            FAIL() << "xorriso or iso-info is missing and CI=true";
        }
        GTEST_SKIP() << "xorriso or iso-info not found";
    }
    testing::ScratchDir dir("cd_lookup");
    // 5000 bytes fill two sectors and 904 bytes of a third, so the comparison at the end covers a
    // partly used last sector.
    std::vector<std::uint8_t> big(5000);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::map<std::string, std::vector<std::uint8_t>> files{
        {"SYSTEM.CNF", {'B', 'O', 'O', 'T', '\n'}},
        {"MAIN.EXE", std::vector<std::uint8_t>(4096, 1)},
        {"DATA/FILE.BIN", big},
        {"DATA/EMPTY.BIN", {}},
        {"DATA/SUB/DEEP.TXT", {'x'}},
        {"MOVIES/A.STR", std::vector<std::uint8_t>(70000, 3)},
    };
    const auto iso = testing::make_iso(dir, files);
    ASSERT_FALSE(iso.empty());
    const auto listing = testing::iso_info_listing(dir.path / "volume.iso");
    ASSERT_GE(listing.size(), files.size() + 3);  // files and the three folders
    // The pregap moves the data within the image but not its LBAs, so both layouts must give the
    // same answers.
    for (const bool pregap : {true, false}) {
        const Disc disc = disc_from_sector_source(
            testing::memory_source(testing::raw_mode2_image(iso, testing::mode2(pregap, {}))));
        // The folders in the listing are looked up like files, which works because the lookup
        // accepts a directory as the last component.
        for (const testing::IsoInfoEntry& e : listing) {
            const auto found = find_disc_file(disc, "cdrom:" + e.path);
            ASSERT_TRUE(found) << e.path << ": " << boot_error_debug(found.error());
            EXPECT_EQ(found->lba, e.lsn) << e.path;
            EXPECT_EQ(found->size, e.size) << e.path;
        }
        const auto file = find_disc_file(disc, "cdrom:\\DATA\\FILE.BIN;1");
        ASSERT_TRUE(file);
        const auto bytes = read_extent(disc, file->lba, file->size);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, big);
    }
}

}  // namespace
}  // namespace corvane
