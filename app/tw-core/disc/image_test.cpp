/*
 * Checks the disc image reader, cue sheet resolution, atomic file writes and timestamps against
 * real files in temporary folders and images served from memory. The read tests build an image
 * from a formula, read it back through the public calls and compare the result with the same
 * formula or with a byte-by-byte model. The cue and write tests first lay out a folder, then check
 * the returned path or error and what the folder holds afterwards. Expected errors are mostly
 * compared whole, so the sector numbers, sizes and paths they carry count too.
 */
#include "tw-core/disc/image.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "tw-core/testing/memory_image.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::disc {
namespace {

using testing::TempDir;

// Binary mode keeps line ends and byte counts exact, which the size checks on images rely on. An
// existing file is truncated, so the tests also use this to set up old contents.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file that can't be opened reads as an empty string, not as a failure, so a comparison with
// non-empty text also proves the file is there.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image whose user-data byte k of sector s is (s * 7 + k) & 0xFF, and whose
// sync/header/EDC areas hold 0xEE so a read that strays into them shows.
Bytes patterned_image(std::uint32_t sectors) {
  Bytes b(std::size_t{sectors} * kRawSectorSize, 0xEE);
  for (std::uint32_t s = 0; s < sectors; ++s) {
    for (std::uint32_t k = 0; k < kUserDataSize; ++k) {
      // The step of 7 makes neighbouring sectors differ at the same position, so a read from the
      // wrong sector shows. Byte 904 of sector 3 is 21 + 904 = 925, stored as 157.
      b[std::size_t{s} * kRawSectorSize + kUserDataOffset + k] = static_cast<std::uint8_t>(s * 7 + k);
    }
  }
  return b;
}

// The expected value by the same formula as patterned_image; the two must change together.
std::uint8_t user_byte(std::uint32_t sector, std::uint32_t k) { return static_cast<std::uint8_t>(sector * 7 + k); }

// Both reader kinds must behave the same, so every read test runs on each.
class ImageReads : public ::testing::TestWithParam<bool> {
 protected:
  DiscImage make(std::uint32_t sectors) {
    Bytes bytes = patterned_image(sectors);
    // The parameter picks the source: true serves the bytes from memory, false writes them to a
    // file and opens that. Sizes are whole sectors in both cases, so value() holds an image.
    if (GetParam()) return testing::image_from_bytes(std::move(bytes)).value();
    const auto path = dir_ / "image.bin";
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return DiscImage::open(path).value();
  }
  // A member rather than a local of make, so the folder outlives the image the test reads from.
  TempDir dir_;
};

TEST_P(ImageReads, OffsetRunsIntoLaterSectors) {
  const DiscImage img = make(6);
  // 5000 is two user areas of 2048 plus 904, so the read starts at byte 904 of sector 1 + 2 = 3.
  // It stays inside one sector and takes the direct path, without the run buffer.
  auto got = img.read_sectors(1, 5000, 10);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 10u);
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ((*got)[i], user_byte(3, 904 + i));

  // A span across a sector boundary skips the 304 bytes between user areas.
  got = img.read_sectors(0, 2040, 16);
  // Eight bytes remain in sector 0 after offset 2040 and the other eight open sector 1. Two parts
  // with a gap between them go through the run buffer.
  ASSERT_TRUE(got);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ((*got)[i], user_byte(0, 2040 + i));
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ((*got)[8 + i], user_byte(1, i));

  auto file = img.read_file_sectors(4, 2);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 4096u);
  EXPECT_EQ((*file)[0], user_byte(4, 0));
  EXPECT_EQ((*file)[2048], user_byte(5, 0));
}

TEST_P(ImageReads, RangeErrors) {
  const DiscImage img = make(4);
  EXPECT_EQ(img.sector_count(), 4u);

  // A zero length returns before the sector is looked at, so even sector 1000 of a four-sector
  // image gives empty bytes instead of an error.
  auto empty = img.read_sectors(1000, 0, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  EXPECT_EQ(img.read_sectors(3, 0, 2048)->size(), 2048u);  // exactly the last sector
  // The start is inside the image but just 2048 bytes remain for 4096. The error names sector 4,
  // the first one past the end, not the sector the read began at.
  auto over = img.read_sectors(3, 0, 4096);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), CoreError::sector_out_of_range(4, 4));

  // The offset alone moves the start out: 2 + 4096 / 2048 is sector 4, so here the range check on
  // the start refuses the read.
  auto past = img.read_sectors(2, 4096, 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), CoreError::sector_out_of_range(4, 4));

  // A huge length from outside input is refused before anything is allocated.
  EXPECT_EQ(img.read_sectors(0, 0, ~0ull).error(), CoreError::sector_out_of_range(4, 4));
  // The start sector no longer fits in 32 bits and is clamped for the error, so the test checks
  // the kind and leaves the number open.
  EXPECT_EQ(img.read_sectors(0xFFFFFFFF, ~0ull, 1).error().kind(), CoreErrorKind::SectorOutOfRange);

  auto raw = img.read_raw_sector(3);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), kRawSectorSize);
  // A raw sector comes with its sync and header bytes, so the filler is at the front and user data
  // begins at offset 24.
  EXPECT_EQ((*raw)[0], 0xEE);
  EXPECT_EQ((*raw)[kUserDataOffset], user_byte(3, 0));
  EXPECT_EQ(img.read_raw_sector(4).error(), CoreError::sector_out_of_range(4, 4));

  std::array<std::uint8_t, 4> four{};
  EXPECT_TRUE(img.read_image_at(img.size() - 4, four));
  EXPECT_TRUE(img.read_image_at(img.size() + 100, std::span<std::uint8_t>()));  // empty buffer: no read
  // Two of the four bytes lie past the end. Both sources must report this as end of file with the
  // image's path, not as a short read.
  auto eof = img.read_image_at(img.size() - 2, four);
  ASSERT_FALSE(eof);
  EXPECT_EQ(eof.error(), CoreError::io_eof(img.path()));
}

// Long reads go to the image a run of sectors at a time; every span, however
// it falls across sectors and runs, gives the bytes a sector-by-sector read gives.
TEST_P(ImageReads, LongReadsMatchSectorBySectorReads) {
  // A run is 512 sectors, so 1300 sectors take runs of 512, 512 and 276.
  constexpr std::uint32_t kSectors = 1300;  // more than two runs
  const DiscImage img = make(kSectors);
  const Bytes whole = patterned_image(kSectors);
  // A model that finds the place of each byte on its own, with no runs or copying, so it shares no
  // grouping logic with the code under test.
  auto user_data = [&](std::uint32_t lba, std::uint64_t offset, std::uint64_t length) {
    Bytes want;
    for (std::uint64_t pos = offset; pos < offset + length; ++pos) {
      want.push_back(whole[(lba + pos / kUserDataSize) * kRawSectorSize + kUserDataOffset + pos % kUserDataSize]);
    }
    return want;
  };
  struct Span {
    std::uint32_t lba;
    std::uint64_t offset;
    std::uint64_t length;
  };
  // The spans sit around the 512-sector run. The second ends 107 bytes into its 512th sector, so
  // one run covers it. The third takes the last byte of sector 0, then 512 whole sectors and one
  // byte of sector 513, so it needs a second run. The fourth starts at byte 904 of sector 602 and
  // touches 601 sectors.
  const Span spans[] = {
      {0, 0, std::uint64_t{kSectors} * kUserDataSize},  // the whole image
      {3, 100, 511 * 2048 + 7},                           // ends just inside a run
      {0, 2047, 512 * 2048 + 2},                          // one byte before and after a run
      {600, 5000, 600 * 2048},                            // starts inside a sector, crosses runs
      {1299, 1, 2047},                                    // the last byte of the image
  };
  for (const Span& sp : spans) {
    SCOPED_TRACE(::testing::Message() << sp.lba << " " << sp.offset << " " << sp.length);
    auto got = img.read_sectors(sp.lba, sp.offset, sp.length);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_TRUE(*got == user_data(sp.lba, sp.offset, sp.length));
  }

  // Parts of raw sectors: a movie's Form 2 sectors, whole sectors, one byte each.
  struct Parts {
    std::uint32_t lba, count, offset, bytes;
  };
  // The first case leaves a 16-byte gap between parts and takes runs of 512, 512 and 176 sectors.
  // Whole raw sectors have no gap and become one read. The third takes the very last byte of three
  // sectors, and the single part of the fourth is read directly.
  const Parts parts[] = {{5, 1200, 16, 2336}, {0, 1300, 0, kRawSectorSize}, {1000, 3, 2351, 1}, {9, 1, 16, 2336}};
  for (const Parts& p : parts) {
    SCOPED_TRACE(::testing::Message() << p.lba << " " << p.count << " " << p.offset << " " << p.bytes);
    Bytes want;
    for (std::uint32_t s = p.lba; s < p.lba + p.count; ++s) {
      const auto* raw = whole.data() + std::size_t{s} * kRawSectorSize + p.offset;
      want.insert(want.end(), raw, raw + p.bytes);
    }
    auto got = img.read_sector_parts(p.lba, p.count, p.offset, p.bytes);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_TRUE(*got == want);
  }
  // No sectors give no bytes even when the start is far past the image, because the count is
  // tested first.
  EXPECT_TRUE(img.read_sector_parts(5000, 0, 16, 2336)->empty());
  EXPECT_EQ(img.read_sector_parts(1300, 1, 16, 2336).error(), CoreError::sector_out_of_range(1300, 1300));
  EXPECT_EQ(img.read_sector_parts(1299, 2, 16, 2336).error(), CoreError::sector_out_of_range(1300, 1300));
  // The count is compared with the sectors left, 1299 here, instead of being added to the start,
  // where a 32-bit sum would wrap to a small number.
  EXPECT_EQ(img.read_sector_parts(1, 0xFFFFFFFF, 16, 2336).error(), CoreError::sector_out_of_range(1300, 1300));
  // 2000 + 400 is past the 2352 bytes of a sector, so the error names the requested sector 7,
  // although it is inside the image.
  EXPECT_EQ(img.read_sector_parts(7, 1, 2000, 400).error(), CoreError::sector_out_of_range(7, 1300));
}

// Runs the whole suite twice and ends the test names in File or Memory, so a failure tells which
// source it came from.
INSTANTIATE_TEST_SUITE_P(FileAndMemory, ImageReads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST(DiscImageOpen, RefusesWhatIsNotARawImage) {
  TempDir dir;
  // One byte more than a sector. The empty file below has a remainder of zero too, so it needs the
  // separate test for size zero.
  write_file(dir / "short.bin", std::string(2353, 'x'));
  EXPECT_EQ(DiscImage::open(dir / "short.bin").error(), CoreError::disc_not_raw(2353));
  write_file(dir / "empty.bin", "");
  EXPECT_EQ(DiscImage::open(dir / "empty.bin").error(), CoreError::disc_not_raw(0));
  auto missing = DiscImage::open(dir / "missing.bin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), CoreErrorKind::Io);
  EXPECT_NE(missing.error().message().find("missing.bin"), std::string::npos);
  // The size is refused before the reader is used, so a null reader does no harm here.
  EXPECT_EQ(DiscImage::from_reader("m", nullptr, 100).error(), CoreError::disc_not_raw(100));
}

TEST(DiscImageOpen, ARawImageCutMidSectorOpensItsWholeSectors) {
  TempDir dir;
  // The body is 0x55 and the first 12 bytes carry the sync pattern, 00, ten FF and 00, which
  // open_cut_raw looks for in the first sector.
  std::string sector(kRawSectorSize, '\x55');
  sector[0] = '\0';
  std::fill_n(sector.begin() + 1, 10, '\xFF');
  sector[11] = '\0';
  const struct {
    std::string name;
    std::string bytes;
    std::uint32_t sectors;  // 0: refused as not raw
  } cases[] = {
      {"cut.bin", sector + sector + sector.substr(0, 1000), 2},
      {"whole.bin", sector + sector, 2},
      {"part.bin", sector.substr(0, 2000), 0},
      {"iso.bin", std::string(3 * kUserDataSize, '\0'), 0},
      {"compressed.bin", "MComprHD" + std::string(3000, '\x01'), 0},
  };
  // cut.bin has 5704 bytes and loses the last 1000, leaving 4704 or two sectors. part.bin has a
  // good sync pattern but is shorter than one sector. The last two are long enough but fail on the
  // pattern.
  for (const auto& c : cases) {
    write_file(dir / c.name, c.bytes);
    auto image = DiscImage::open_cut_raw(dir / c.name);
    if (c.sectors == 0) {
      // A refusal carries the file's full size, not the size rounded down to sectors.
      EXPECT_EQ(image.error(), CoreError::disc_not_raw(c.bytes.size())) << c.name;
    } else {
      ASSERT_TRUE(image) << c.name << ": " << image.error().message();
      EXPECT_EQ(image->sector_count(), c.sectors) << c.name;
      EXPECT_EQ(image->size(), std::uint64_t{c.sectors} * kRawSectorSize) << c.name;
      // Sector 1 is the last whole one in both accepted files, so it must come back uncut.
      EXPECT_EQ(*image->read_raw_sector(1), Bytes(sector.begin(), sector.end())) << c.name;
    }
  }
}

TEST(DiscImageOpen, SharedReaderFailureIsEndOfFileNamingTheImage) {
  // The reader reports the image as bigger than its bytes.
  auto lying = DiscImage::from_reader("served.bin", std::make_shared<testing::MemoryReader>(
                                                        std::make_shared<const Bytes>(Bytes(kRawSectorSize))),
                                      2 * kRawSectorSize)
                   .value();
  // The image claims two sectors, so sector 1 passes the range check and the failure comes from
  // the reader, which holds one sector. A reader's false becomes end of file under the path given
  // to from_reader.
  auto r = lying.read_raw_sector(1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::io_eof("served.bin"));
}

// --- cue sheets ---

TEST(CueSheet, ParsesTheFirstQualifyingLine) {
  struct Case {
    std::string_view text;
    std::optional<std::string> name;
  };
  // Keywords match in either case, and a leading byte-order mark, indentation and trailing blanks
  // are allowed. A bare name may hold spaces but needs one before BINARY. A line with an unclosed
  // quote is passed over and the search goes on, so second.bin is found.
  const Case cases[] = {
      {"FILE \"Game (USA).bin\" BINARY\n  TRACK 01 MODE2/2352\n", "Game (USA).bin"},
      {"\xEF\xBB\xBFREM\r\nfile \"a.bin\" binary\r\n", "a.bin"},
      {"  FILE game.bin BINARY  \r\n", "game.bin"},
      {"FILE my game.bin BINARY", "my game.bin"},
      {"FILE \"unterminated.bin BINARY\nFILE second.bin BINARY\n", "second.bin"},
      {"FILE nospaceBINARY\n", std::nullopt},
      {"FILE \"track.wav\" WAVE\n", std::nullopt},
      {"FILE \"a.bin\" BINARY extra\n", std::nullopt},
      {"", std::nullopt},
      {"FILE \"\" BINARY", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cue_binary_name(c.text), c.name) << c.text;
}

TEST(CueSheet, NormalisedNames) {
  EXPECT_EQ(file_name_slug("Guardian's Crusade (USA).bin"), "guardian_s crusade (usa).bin");
  EXPECT_EQ(file_name_slug("A:B[1]-&,+!.bin"), "a_b[1]-&,+!.bin");
  // Replacement goes by character, not by byte: the three bytes of ’ become a single underscore.
  EXPECT_EQ(file_name_slug("Caf\xC3\xA9\xE2\x80\x99s\tx"), "caf\xC3\xA9_s_x");  // é kept, ’ and tab replaced
  // A byte that isn't valid UTF-8 becomes one underscore. The literal is split because the hex
  // escape would otherwise take the A as another digit.
  EXPECT_EQ(file_name_slug("\xFF" "A"), "_a");
  EXPECT_EQ(file_name_slug("Guardian's Crusade (USA).BIN"), "guardian_s crusade (usa).bin");
  EXPECT_EQ(file_name_slug("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // a capital outside A-Z stays
}

TEST(CueSheet, FindsEachFileWithTheSlugInTurn) {
  TempDir dir;
  write_file(dir / "Game's.bin", "x");
  write_file(dir / "game_s.bin", "x");
  write_file(dir / "other.bin", "x");
  // This folder's name has the wanted slug as well, so its absence from the result shows that
  // folders are passed over.
  std::filesystem::create_directory(dir / "GAME'S.BIN");
  std::filesystem::directory_iterator listing(dir.path());
  std::vector<std::string> found;
  while (auto next = find_file_by_slug(listing, "game_s.bin")) found.push_back(next->filename().string());
  // Directory listings come in no fixed order, so the names are sorted before comparing.
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<std::string>{"Game's.bin", "game_s.bin"}));
  // The first listing has been read to its end, so a new one is needed to show that a search
  // without a match gives none.
  std::filesystem::directory_iterator none(dir.path());
  EXPECT_FALSE(find_file_by_slug(none, "missing.bin").has_value());
}

TEST(CueSheet, ResolvesTheNamedImage) {
  TempDir dir;
  write_file(dir / "game.bin", "x");
  write_file(dir / "game.CUE", "FILE \"game.bin\" BINARY\n");
  EXPECT_EQ(resolve_cue_binary(dir / "game.CUE").value(), dir / "game.bin");

  // Not a cue sheet by its extension: the path is the image, however it ends.
  EXPECT_EQ(resolve_cue_binary(dir / "game.bin.txt").value(), dir / "game.bin.txt");
  write_file(dir / "game.bin.txt", std::string(100, 'x'));
  EXPECT_EQ(DiscImage::open(dir / "game.bin.txt").error(), CoreError::disc_not_raw(100));

  write_file(dir / "wave.cue", "FILE \"track.wav\" WAVE\n");
  EXPECT_EQ(resolve_cue_binary(dir / "wave.cue").error(), CoreError::cue_no_binary(dir / "wave.cue"));

  // A lone C3 is an unfinished UTF-8 sequence. The sheet does name a binary, so the failure is IO
  // and not the missing-binary error used for wave.cue.
  write_file(dir / "bad.cue", "FILE \"\xC3\" BINARY\n");
  EXPECT_EQ(resolve_cue_binary(dir / "bad.cue").error().kind(), CoreErrorKind::Io);
  EXPECT_EQ(resolve_cue_binary(dir / "absent.cue").error().kind(), CoreErrorKind::Io);

  // An absolute name replaces the cue sheet's folder.
  TempDir other;
  // Joining a path with an absolute one yields the absolute one, so the image may lie outside the
  // cue sheet's folder.
  write_file(other / "elsewhere.bin", "x");
  write_file(dir / "abs.cue", "FILE \"" + (other / "elsewhere.bin").string() + "\" BINARY\n");
  EXPECT_EQ(resolve_cue_binary(dir / "abs.cue").value(), other / "elsewhere.bin");
}

TEST(CueSheet, FallsBackToTheOneFileWithTheSameNormalisedName) {
  TempDir dir;
  write_file(dir / "g.cue", "FILE \"Guardian's Crusade (USA).bin\" BINARY\n");
  // No file has the exact name from the sheet; this one has the same slug, since the apostrophe
  // becomes an underscore and capitals are lowered.
  write_file(dir / "guardian_s crusade (usa).bin", "x");
  std::filesystem::create_directory(dir / "GUARDIAN'S CRUSADE (USA).BIN");  // a folder never matches
  EXPECT_EQ(resolve_cue_binary(dir / "g.cue").value(), dir / "guardian_s crusade (usa).bin");

  // A second match makes the choice ambiguous: the joined path stays.
  write_file(dir / "Guardian's Crusade (USA).BIN_", "x");  // differs: not a match
  write_file(dir / "GUARDIAN_S CRUSADE (USA).bin", "x");
  // The returned path names no existing file. Handing back the name from the sheet lets the later
  // open fail on it instead of picking one of two candidates.
  EXPECT_EQ(resolve_cue_binary(dir / "g.cue").value(), dir / "Guardian's Crusade (USA).bin");
}

TEST(CueSheet, SymbolicLinksAndFoldersAreNotCandidates) {
  TempDir dir;
  write_file(dir / "g.cue", "FILE \"Game's.bin\" BINARY\n");
  write_file(dir / "real.bin", "x");
  std::filesystem::create_symlink(dir / "real.bin", dir / "game_s.bin");
  std::filesystem::create_directory(dir / "GAME_S.bin");
  // Both the link and the folder have the slug game_s.bin. As neither counts, the result is the
  // name from the sheet, which doesn't exist here.
  EXPECT_EQ(resolve_cue_binary(dir / "g.cue").value(), dir / "Game's.bin");
}

// --- atomic writes and timestamps ---

TEST(WriteFileAtomic, ReplacesTheTargetThroughATemporaryBesideIt) {
  TempDir dir;
  const Bytes first{'o', 'l', 'd'};
  const Bytes second{'n', 'e', 'w', '!'};
  ASSERT_TRUE(write_file_atomic(dir / "data", first));
  EXPECT_EQ(read_file(dir / "data"), "old");
  ASSERT_TRUE(write_file_atomic(dir / "data", second));
  EXPECT_EQ(read_file(dir / "data"), "new!");
  // Nothing is left behind after success.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  const std::string stamp = atomic_temp_stamp();
  EXPECT_TRUE(std::regex_match(stamp, std::regex("[0-9]+[0-9a-f]{4}"))) << stamp;
  EXPECT_EQ(atomic_temp_path(dir / "data", "123abcd"), dir / "data.tmp-123abcd");
  EXPECT_EQ(atomic_temp_path(dir / "project.json", "9"), dir / "project.tmp-9");
  // Just the last extension is replaced; a name without one, like data above, gets the temporary
  // extension added.
  EXPECT_EQ(atomic_temp_path(dir / "a.b.c", "9"), dir / "a.b.tmp-9");
  // A long name the file system takes gets a temporary name it takes too,
  // cut between characters.
  const std::string long_stem = std::string(240, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9";
  // The stem is 246 bytes and the target name 251, within the limit of 255. A 23-character stamp
  // would make the temporary name 274 bytes, so the stem has to be cut.
  const std::string stamp_now = atomic_temp_stamp();
  const std::string cut = atomic_temp_path(dir / (long_stem + ".json"), stamp_now).filename().string();
  EXPECT_LE(cut.size(), kMaxFileNameBytes);
  EXPECT_TRUE(cut.ends_with(".tmp-" + stamp_now)) << cut;
  // Taking off the stamp and the five characters of ".tmp-" leaves the kept stem, which must be an
  // unchanged beginning of the long one.
  EXPECT_TRUE(long_stem.starts_with(cut.substr(0, cut.size() - stamp_now.size() - 5))) << cut;
  // This is the last byte of the kept stem. C3 is the first byte of é, so finding it there would
  // mean a character was split.
  EXPECT_NE(static_cast<unsigned char>(cut[cut.size() - stamp_now.size() - 6]), 0xC3) << cut;
  ASSERT_TRUE(write_file_atomic(dir / (long_stem + ".json"), first));
  EXPECT_EQ(read_file(dir / (long_stem + ".json")), std::string(first.begin(), first.end()));

  // A failure names the target, never the temporary file.
  auto failed = write_file_atomic(dir / "missing-folder" / "x.json", first);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), CoreErrorKind::Io);
  EXPECT_EQ(failed.error().message(),
            "could not write " + (dir / "missing-folder" / "x.json").string() + ": No such file or directory");

  // A rename onto a folder fails and names the target; the target folder stays.
  std::filesystem::create_directory(dir / "folder");
  // The file inside shows that the failed rename left the folder's contents alone.
  write_file(dir / "folder" / "keep", "k");
  auto onto_dir = write_file_atomic(dir / "folder", first);
  ASSERT_FALSE(onto_dir);
  // Searching backwards from position 0 tests for a prefix; the system's own reason after the
  // colon is left open.
  EXPECT_EQ(onto_dir.error().message().rfind("could not write " + (dir / "folder").string() + ":", 0), 0u)
      << onto_dir.error().message();
  EXPECT_EQ(read_file(dir / "folder" / "keep"), "k");
}

TEST(WriteFilesAtomic, ReplacesEachInOrderAndLeavesNoTemporaryFile) {
  const Bytes a{'a', '2'};
  const Bytes b{'b', '2'};
  const Bytes record{'r', '2'};
  const auto files_in = [](const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  };
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& dir)> prepare;
    std::string failure;  // the file a failure names; empty: succeeds
    std::string a, b, record;  // what the three hold afterwards
  };
  // Each case prepares the folder before the same three files are written. In the third, a folder
  // stands where b.png should go: a.bin is already renamed and stays new, and the record is not
  // reached. In the fourth, a.bin and b.png are in place before the link at the record is refused.
  const std::vector<Case> cases = {
      {"new files", [](const std::filesystem::path&) {}, "", "a2", "b2", "r2"},
      {"replacing old ones",
       [](const std::filesystem::path& dir) {
         for (const char* n : {"a.bin", "b.png", "r.json"}) write_file(dir / n, "old");
       },
       "", "a2", "b2", "r2"},
      {"the second can't be put in place: the first stays new, the record old",
       [](const std::filesystem::path& dir) {
         write_file(dir / "a.bin", "old");
         std::filesystem::create_directories(dir / "b.png" / "inside");
         write_file(dir / "r.json", "old");
       },
       "b.png", "a2", "", "old"},
      {"a link at the record is refused, not followed",
       [](const std::filesystem::path& dir) {
         write_file(dir / "elsewhere", "theirs");
         std::filesystem::create_symlink(dir / "elsewhere", dir / "r.json");
       },
       "r.json", "a2", "b2", "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir.path());
    // The order matters: the record comes last, so it is renamed after the other two are in place
    // and their folders flushed.
    const std::vector<FileToWrite> files = {{dir / "a.bin", a}, {dir / "b.png", b}, {dir / "r.json", record}};
    auto written = write_files_atomic(files);
    if (c.failure.empty()) {
      EXPECT_TRUE(written.has_value()) << written.error().message();
    } else {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().message().rfind("could not write " + (dir / c.failure).string() + ":", 0), 0u)
          << written.error().message();
    }
    EXPECT_EQ(read_file(dir / "a.bin"), c.a);
    // An empty expectation marks the case where b.png is a folder, which can't be read as a file.
    if (!c.b.empty()) {
      EXPECT_EQ(read_file(dir / "b.png"), c.b);
    }
    // Reading follows a link, so in the link case this shows that the file behind it kept its
    // text.
    EXPECT_EQ(read_file(dir / "r.json"), c.record);
    // Holds for the failing cases too: temporaries not yet renamed must be gone when the call
    // returns.
    for (const std::string& name : files_in(dir.path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
  // Nothing written when a folder is missing; no files, nothing to do.
  TempDir dir;
  // The first file's temporary is already written when the second file's folder turns out to be
  // missing, so the empty listing below proves that it was removed again.
  const std::vector<FileToWrite> missing = {{dir / "a.bin", a}, {dir / "gone" / "r.json", record}};
  auto failed = write_files_atomic(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "could not write " + (dir / "gone" / "r.json").string() + ": No such file or directory");
  EXPECT_EQ(files_in(dir.path()), std::set<std::string>{});
  EXPECT_TRUE(write_files_atomic({}).has_value());
}

TEST(Timestamps, Iso8601InUtc) {
  EXPECT_EQ(format_utc_iso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc_iso8601(-5), "1970-01-01T00:00:00Z");
  // Day 11016 exactly, a leap day in a century year that is a leap year because 400 divides it.
  EXPECT_EQ(format_utc_iso8601(951782400), "2000-02-29T00:00:00Z");
  // Day 20620 with 69454 seconds left: 19 hours, 17 minutes and 34 seconds.
  EXPECT_EQ(format_utc_iso8601(1781637454), "2026-06-16T19:17:34Z");
  EXPECT_EQ(format_utc_iso8601(253402300799), "9999-12-31T23:59:59Z");
  // One second after the line above. Four digits is a minimum width for the year, so it grows to
  // five instead of being cut.
  EXPECT_EQ(format_utc_iso8601(253402300800), "10000-01-01T00:00:00Z");
  // The clock moves, so just the shape of the text is checked.
  EXPECT_TRUE(std::regex_match(now_utc_iso8601(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

}  // namespace
}  // namespace tw::core::disc
