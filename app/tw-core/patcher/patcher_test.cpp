/*
 * Drives the patcher through its public functions, first the pure text and path helpers, then
 * whole runs on real files. The fixture writes a small source image and builds a patch from it to
 * a longer target in a temporary folder. Inspection tests compare what is read from a file with
 * the in-memory reader. Apply tests check both the returned record and the bytes on disk, and the
 * refusal tests also check that existing files keep their content and that no output appeared.
 */
#include "tw-core/patcher/patcher.hpp"

#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tw-core/bps/writer.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/testing/bps_reference.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::patcher {
namespace {

namespace fs = std::filesystem;
using testing::RawBpsPatch;

// Copies the characters without a terminator. A view made from a plain literal ends at its first
// zero byte.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A file that can't be opened gives empty bytes rather than an error, so comparing with non-empty
// content still fails when the file is absent.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

TEST(Patcher, ForeignFormatsAreRecognisedByTheirFirstBytes) {
  const CommandError ppf{"PATCH_FORMAT", "PPF and xdelta patches can't be applied yet; BPS can"};
  const CommandError ips{"PATCH_IPS", "IPS patches can't be applied; use BPS"};
  struct Case {
    Bytes bytes;
    std::optional<CommandError> refusal;
  };
  const Case cases[] = {
      {text_bytes("PPF30"), ppf},
      {{0xD6, 0xC3, 0xC4, 0x00}, ppf},
      {text_bytes("PATCH"), ips},
      {text_bytes("PATC"), std::nullopt},  // IPS needs all five bytes
      {text_bytes("PP"), std::nullopt},
      {text_bytes("BPS1"), std::nullopt},
  };
  // No image size is passed here, so IPS gets the general wording without a size.
  for (const auto& c : cases) EXPECT_EQ(refuse_foreign_patch(c.bytes), c.refusal);

  // With an open image the IPS refusal names its size: past IPS's 16 MiB reach, or within it.
  const std::pair<std::uint64_t, std::string> sized[] = {
      {437'436'720, "IPS can't address a 437 MB image; use BPS"},
      {731'808'000, "IPS can't address a 732 MB image; use BPS"},
      {2'116'800, "IPS patches can't be applied, only BPS ones; this image is 2.1 MB"},
      {2'250'000, "IPS patches can't be applied, only BPS ones; this image is 2.3 MB"},
      {16'777'216, "IPS patches can't be applied, only BPS ones; this image is 17 MB"},
      {16'777'217, "IPS can't address a 17 MB image; use BPS"},
  };
  // From 10,000,000 bytes on, whole megabytes are shown, below that tenths, with halves rounded
  // up: 2,250,000 + 50,000 over 100,000 is 23, hence 2.3 MB. The last two rows sit on either side
  // of the limit: 16,777,216 bytes are still within reach, and one more byte changes the sentence
  // though both round to 17 MB.
  for (const auto& [bytes, message] : sized) {
    EXPECT_EQ(refuse_foreign_patch(text_bytes("PATCH"), bytes), (CommandError{"PATCH_IPS", message})) << bytes;
  }
}

TEST(Patcher, ErrorCodesComeFromTheApplierText) {
  struct Case {
    const char* text;
    const char* code;
  };
  // The code is derived from the wording of the failure, so rewording an applier message can
  // silently turn its code into PATCH_FAILED, which is what unrecognised text gets.
  const Case cases[] = {
      {"the patch's own checksum doesn't match", "PATCH_CORRUPT"},
      {"the patch needs 4 bytes with CRC32 00000000", "PATCH_WRONG_SOURCE"},
      {"the result doesn't match the patch's target CRC32", "PATCH_BAD_RESULT"},
      // A code written before the sentence is no longer the applier's form.
      {"PATCH_CORRUPT: the patch's own checksum doesn't match", "PATCH_FAILED"},
      {"the patch produced 3 bytes, not 4", "PATCH_FAILED"},
      {"PATCH: x", "PATCH_FAILED"},
      {"PATCH_", "PATCH_FAILED"},
      {"an action writes past the target size", "PATCH_FAILED"},
  };
  for (const auto& c : cases) EXPECT_EQ(patch_error_code(c.text), c.code) << c.text;
}

TEST(Patcher, NamesOfFilesAndCueSheets) {
  EXPECT_EQ(file_name_text("/a/b/game.bin"), "game.bin");
  // Trailing slashes are stripped first, because the standard filename() of a path ending in a
  // slash is empty. A lone slash is kept and yields no name.
  EXPECT_EQ(file_name_text("/a/b/"), "b");
  EXPECT_EQ(file_name_text("/"), "");
  EXPECT_EQ(file_name_text("/a/.."), "");
  // The byte 0xFF can't occur in UTF-8, so it becomes the three bytes of U+FFFD while its
  // neighbours stay.
  EXPECT_EQ(file_name_text("/a/x\xFFy.bps"), "x\xEF\xBF\xBDy.bps");
  EXPECT_EQ(cue_sheet_path("/o/new.img"), fs::path("/o/new.cue"));
  EXPECT_EQ(cue_sheet_path("/o/new"), fs::path("/o/new.cue"));
  EXPECT_EQ(cue_sheet_text("/o/new.img"), "FILE \"new.img\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
}

class PatcherFiles : public ::testing::Test {
 protected:
  // The source is four sectors of 2352 bytes, 9408 in all. The target differs from it at byte 5000
  // and has a fifth sector, 11760 bytes in all, so the patch must cover unchanged data, a changed
  // byte and growth.
  void SetUp() override {
    source = Bytes(4 * 2352, 0x5A);
    source[100] = 1;
    target = source;
    target[5000] = 2;
    target.resize(target.size() + 2352, 0x33);
    write(image_path, source);
    auto w = bps::BpsWriter::create(source.size(), target.size(), text_bytes("{\"name\":\"fix\"}\n"));
    // The target is fed in order in two parts: the first 9408 bytes against the source at the same
    // offsets, then the added sector with an empty source, as nothing lies opposite it.
    w.feed_same_offset(source, ByteSpan(target).first(source.size()));
    w.feed_same_offset({}, ByteSpan(target).subspan(source.size()));
    patch = w.finish(digest::crc32(source), digest::crc32(target)).value();
    write(patch_path, patch);
  }
  // Returns void because ASSERT_TRUE needs it. A failed write leaves only this helper; the calling
  // test runs on.
  void write(const fs::path& path, const Bytes& bytes) { ASSERT_TRUE(platform::write_file_durable(path, bytes)); }
  // One candidate for the source image. Passing nullopt means its CRC32 is unknown, so it can fit
  // by size only. The size comes from the bytes in memory, not from the file, so it stays the same
  // when a test rewrites the image.
  std::vector<SourceCandidate> disc(std::optional<std::string> crc) const {
    return {{image_path, std::move(crc), "disc", source.size()}};
  }

  // Declared before the paths because their initialisers use it; members are initialised in the
  // order of declaration.
  testing::TempDir dir;
  fs::path image_path = dir / "game.bin";
  fs::path patch_path = dir / "fix.bps";
  Bytes source, target, patch;
};

TEST_F(PatcherFiles, InspectReadsBpsAndRefusesTheRest) {
  auto inspected = inspect_patch_file(patch_path.string());
  ASSERT_TRUE(inspected) << inspected.error().message;
  EXPECT_EQ(inspected->file_name, "fix.bps");
  // The metadata was written with a final newline; inspection trims surrounding white space.
  EXPECT_EQ(inspected->info.metadata, "{\"name\":\"fix\"}");
  EXPECT_TRUE(inspected->info.patch_ok);
  const std::string json = json::to_text(*inspected);
  EXPECT_TRUE(json.starts_with(fmt::format(R"({{"path":"{}","fileName":"fix.bps","format":"BPS","info":{{"size":)",
                                           patch_path.string())))
      << json;

  Bytes damaged = patch;
  // The last four bytes hold the patch's own CRC32, so this flip leaves the header readable and
  // makes only the checksum comparison fail.
  damaged.back() ^= 1;
  write(dir / "damaged.bps", damaged);
  auto d = inspect_patch_file((dir / "damaged.bps").string());
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->info.patch_ok);

  write(dir / "old.ips", text_bytes("PATCH\x00\x00\x01"));
  EXPECT_EQ(inspect_patch_file((dir / "old.ips").string()).error().code, "PATCH_IPS");
  // Two bytes are too few for the foreign format check, which lets them pass, so the refusal comes
  // from the BPS reader.
  write(dir / "two", text_bytes("BP"));
  EXPECT_EQ(inspect_patch_file((dir / "two").string()).error(),
            (CommandError{"PATCH_FORMAT", "not a BPS patch (no BPS1 header)"}));
  const auto missing = (dir / "missing.bps").string();
  EXPECT_EQ(inspect_patch_file(missing).error(),
            (CommandError{"IO", "could not read " + missing + ": No such file or directory"}));
}

// The inspection streams the file: for any patch, well-formed or not, it
// answers what reading it whole would.
TEST_F(PatcherFiles, StreamedInspectionAnswersAsTheWholeFileWould) {
  // 300 KiB pushes a file past the 64 KiB head, so it takes the piecewise route and not the short
  // one. The bytes needn't form valid actions, since that route never runs them.
  const Bytes body(300u << 10, 0x6B);
  const std::string long_notes = "  notes " + std::string(100u << 10, 'n') + " \n";
  // The flip lands in the body, so the header still reads and the checksum taken in pieces must
  // report the mismatch.
  Bytes damaged = RawBpsPatch(10, 20, "x").bytes(body).finish({}, {});
  damaged[damaged.size() / 2] ^= 1;
  Bytes not_bps = RawBpsPatch(1, 1).bytes(body).finish({}, {});
  not_bps[3] = '2';
  // The two declared metadata lengths test the bound on either side. 400 KiB exceeds what a 300
  // KiB body leaves, while 300 KiB + 12 covers the body and the 12 checksum bytes and so ends
  // exactly at the file size.
  const Bytes cases[] = {
      patch,                                                          // short: read whole
      RawBpsPatch(1u << 20, 2u << 20, "{\"a\":1}").bytes(body).finish({}, {}),
      RawBpsPatch(5, 6, long_notes).bytes(body).finish({}, {}),        // metadata past the head
      RawBpsPatch(5, 6, "\xff\xfe bad text").bytes(body).finish({}, {}),
      damaged,
      not_bps,
      RawBpsPatch::declaring_metadata(1, 1, 400u << 10).bytes(body).finish({}, {}),  // runs past the end
      RawBpsPatch::declaring_metadata(1, 1, (300u << 10) + 12).bytes(body).finish({}, {}),  // to the very end
      RawBpsPatch(1, 1).bytes(Bytes(11, 0x00)).bytes(body).finish({}, {}),
  };
  Bytes overflow = text_bytes("BPS1");
  overflow.resize(overflow.size() + 12, 0x00);  // a number that never ends within 64 bits
  // The added bytes also lack the high bit that ends a number, and the length takes the file past
  // the 64 KiB head.
  overflow.resize(200u << 10, 0x01);
  int i = 0;
  for (const Bytes& bytes : {cases[0], cases[1], cases[2], cases[3], cases[4], cases[5], cases[6], cases[7],
                             cases[8], overflow}) {
    const fs::path path = dir / fmt::format("case{}.bps", i++);
    write(path, bytes);
    auto streamed = inspect_patch_file(path.string());
    auto whole = bps::inspect_bps(bytes);
    // The in-memory reader decides what is expected, so the cases carry no expected values of
    // their own. Both routes must agree on success as well as on the exact error text; a change to
    // one reader must be made in the other.
    if (whole) {
      ASSERT_TRUE(streamed) << path << ": " << streamed.error().message;
      EXPECT_EQ(streamed->info, *whole) << path;
    } else {
      ASSERT_FALSE(streamed) << path;
      EXPECT_EQ(streamed.error(), (CommandError{"PATCH_FORMAT", whole.error()})) << path;
    }
  }
}

// A file over the cap is refused before any of it is read, by both
// commands; a pipe is refused without waiting for a writer.
TEST_F(PatcherFiles, OversizedFilesAndPipesAreRefusedUnread) {
  const fs::path huge = dir / "huge.bps";
  { std::ofstream(huge, std::ios::binary).put('B'); }
  // One byte over the cap is the smallest size refused, as a file of exactly kMaxPatchBytes passes
  // the check.
  fs::resize_file(huge, kMaxPatchBytes + 1);  // sparse: nothing is stored
  const CommandError too_large{
      "IO", "could not read " + huge.string() + ": " + std::make_error_code(std::errc::file_too_large).message()};
  EXPECT_EQ(inspect_patch_file(huge.string()).error(), too_large);
  EXPECT_EQ(apply_patch_file(huge.string(), (dir / "out.bin").string(), disc(std::nullopt)).error(), too_large);

  const fs::path pipe = dir / "pipe.bps";
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here, so
  // a blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto piped = inspect_patch_file(pipe.string());
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error(), (CommandError{"IO", "could not read " + pipe.string() + ": not a regular file"}));
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

TEST_F(PatcherFiles, SourceAnswerDescribesTheFit) {
  const auto crc = bps::crc32_hex(source);
  // The letter case of the CRC32 text must not matter: ABC matches abc.
  auto match = describe_patch_source(source.size(), "ABC", disc("abc"));
  EXPECT_EQ(match.value().fit, SourceFit::Match);
  auto size_only = describe_patch_source(source.size(), crc, disc(std::nullopt));
  EXPECT_EQ(json::to_text(size_only.value()),
            fmt::format(R"({{"path":"{}","fileName":"game.bin","size":{},"crc32":null,"role":"disc","fit":"sizeOnly"}})",
                        image_path.string(), source.size()));
  // With no fit the answer still describes a candidate, the first one, marked as wrong; only an
  // empty list is an error.
  EXPECT_EQ(describe_patch_source(1, crc, disc(crc)).value().fit, SourceFit::Wrong);
  EXPECT_EQ(describe_patch_source(1, crc, {}).error().code, "NO_DISC");
}

TEST_F(PatcherFiles, ApplyWritesTheImageAndItsCueSheet) {
  const fs::path out = dir / "new.img";
  auto applied = apply_patch_file(patch_path.string(), out.string(), disc(bps::crc32_hex(source)));
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(*applied, (PatchApplied{out.string(), (dir / "new.cue").string(), target.size(),
                                    bps::crc32_hex(target), image_path.string()}));
  EXPECT_EQ(read_file(out), target);
  EXPECT_EQ(read_file(dir / "new.cue"), text_bytes("FILE \"new.img\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
  EXPECT_EQ(read_file(image_path), source);

  // Without a known CRC32 the size alone selects the source. The name has no extension, so the cue
  // sheet's is appended.
  auto bare = apply_patch_file(patch_path.string(), (dir / "bare").string(), disc(std::nullopt));
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(bare->cue, (dir / "bare.cue").string());
}

TEST_F(PatcherFiles, NeverOverwritesTheSourceImageHoweverItIsNamed) {
  const fs::path sub = dir / "sub";
  fs::create_directory(sub);
  fs::create_symlink(image_path, dir / "link.bin");
  fs::create_hard_link(image_path, dir / "hard.bin");
  const CommandError refusal{"PATCH_OVERWRITE", "choose a new file; the source image is never overwritten"};
  // The first spelling equals the candidate's path text. The others differ as text and are caught
  // only by comparing the files themselves, which is why the folder and links must exist.
  const std::string spellings[] = {
      image_path.string(),
      fs::relative(image_path, fs::current_path()).string(),
      (sub / ".." / "game.bin").string(),
      (dir / "link.bin").string(),
      (dir / "hard.bin").string(),
  };
  for (const auto& out : spellings) {
    auto r = apply_patch_file(patch_path.string(), out, disc(std::nullopt));
    ASSERT_FALSE(r) << out;
    EXPECT_EQ(r.error(), refusal) << out;
  }
  // An image whose cue sheet would land on the source image.
  write(dir / "odd.cue", source);
  // Here the candidate itself ends in .cue, so odd.bin is harmless as an output but its cue sheet
  // would replace the source.
  const std::vector<SourceCandidate> odd{{dir / "odd.cue", std::nullopt, "disc", source.size()}};
  EXPECT_EQ(apply_patch_file(patch_path.string(), (dir / "odd.bin").string(), odd).error(), refusal);
  EXPECT_EQ(read_file(dir / "odd.cue"), source);
  EXPECT_EQ(read_file(image_path), source);
  EXPECT_FALSE(fs::exists(dir / "odd.bin"));
}

// Written beside the source, the new image's cue sheet would take the
// source disc's own cue sheet's name: only a cue sheet this output already
// had from the patcher is ever replaced.
TEST_F(PatcherFiles, NeverReplacesACueSheetItDidNotWriteForThisOutput) {
  const Bytes source_cue = text_bytes("FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  write(dir / "game.cue", source_cue);
  const std::string refusal_start = "choose a new file; ";
  // Returns "applied" or the refusal's code, so a case can expect either. The wording is checked
  // only by its start, because the two overwrite refusals differ after it.
  auto refused = [&](const fs::path& out) {
    auto r = apply_patch_file(patch_path.string(), out.string(), disc(std::nullopt));
    if (r) return std::string("applied");
    EXPECT_EQ(r.error().code, "PATCH_OVERWRITE") << out;
    EXPECT_TRUE(r.error().message.starts_with(refusal_start)) << r.error().message;
    return r.error().code;
  };
  // The source's own cue sheet, reached by the image's name, a hard link or a link.
  EXPECT_EQ(refused(dir / "game.xyz"), "PATCH_OVERWRITE");
  EXPECT_FALSE(fs::exists(dir / "game.xyz"));
  // A hard link is an ordinary file to the status check, so it too is refused by its content. The
  // symbolic link below is refused for its type, before it is opened.
  fs::create_hard_link(dir / "game.cue", dir / "hard.cue");
  EXPECT_EQ(refused(dir / "hard.bin"), "PATCH_OVERWRITE");
  fs::create_symlink(dir / "game.cue", dir / "soft.cue");
  EXPECT_EQ(refused(dir / "soft.bin"), "PATCH_OVERWRITE");
  // An image named as a cue sheet would be its own.
  EXPECT_EQ(refused(dir / "game.cue"), "PATCH_OVERWRITE");
  // Nothing exists at this path, yet it is refused: replacing the extension gives the same path,
  // so image and cue sheet would share one file.
  EXPECT_EQ(refused(dir / "fresh.cue"), "PATCH_OVERWRITE");
  EXPECT_FALSE(fs::exists(dir / "fresh.cue"));
  // A folder in the way.
  fs::create_directory(dir / "dir.cue");
  EXPECT_EQ(refused(dir / "dir.bin"), "PATCH_OVERWRITE");
  EXPECT_EQ(read_file(dir / "game.cue"), source_cue);
  EXPECT_FALSE(fs::exists(dir / "hard.bin"));
  EXPECT_FALSE(fs::exists(dir / "soft.bin"));
  EXPECT_FALSE(fs::exists(dir / "dir.bin"));

  // The output's own cue sheet from an earlier apply is rewritten as it was.
  EXPECT_EQ(refused(dir / "new.img"), "applied");
  // The first run finds no cue sheet; the second finds the very text it is about to write and may
  // go on. The image itself may be replaced, since it is no candidate.
  EXPECT_EQ(refused(dir / "new.img"), "applied");
  EXPECT_EQ(read_file(dir / "new.cue"), text_bytes(cue_sheet_text(dir / "new.img")));
  // ...but not once it has been edited.
  write(dir / "new.cue", text_bytes("REM mine\n"));
  EXPECT_EQ(refused(dir / "new.img"), "PATCH_OVERWRITE");
  EXPECT_EQ(read_file(dir / "new.cue"), text_bytes("REM mine\n"));
}

TEST_F(PatcherFiles, ApplyRefusals) {
  const std::string out = (dir / "out.bin").string();
  // Each call uses the same output path, so the single check at the end shows that none of these
  // refusals left an image behind.
  auto apply = [&](const Bytes& patch_bytes, const std::vector<SourceCandidate>& candidates) {
    write(dir / "p.bps", patch_bytes);
    return apply_patch_file((dir / "p.bps").string(), out, candidates);
  };
  // Applying skips the check for foreign formats that inspection makes, so an IPS file gets the
  // plain BPS header refusal here and not PATCH_IPS.
  EXPECT_EQ(apply(text_bytes("PATCH....EOF"), disc(std::nullopt)).error(),
            (CommandError{"PATCH_FORMAT", "not a BPS patch (no BPS1 header)"}));
  Bytes damaged = patch;
  damaged.back() ^= 1;
  // Reading the header accepts a patch with a bad checksum and merely notes it, so this refusal
  // comes from the applier.
  EXPECT_EQ(apply(damaged, disc(std::nullopt)).error(),
            (CommandError{"PATCH_CORRUPT", "the patch's own checksum doesn't match"}));

  // Fits by size only, but the CRC differs: the applier's own text.
  Bytes other = source;
  other[0] ^= 1;
  // The file on disk changes while its length stays, so the candidate is still chosen by size and
  // the mismatch shows only once the image has been read.
  write(image_path, other);
  const auto needs = fmt::format("the patch needs {} bytes with CRC32 {}", source.size(),
                                 bps::crc32_hex(source));
  EXPECT_EQ(apply(patch, disc(std::nullopt)).error(), (CommandError{"PATCH_WRONG_SOURCE", needs}));

  // Fits nothing: every candidate is listed.
  std::vector<SourceCandidate> two = disc("12345678");
  // The first candidate has the right size but a known, different CRC32, which rules it out; this
  // one has the wrong size. With no choice made, no source image is read.
  two.push_back({dir / "retail.bin", std::nullopt, "retail", 7});
  EXPECT_EQ(apply(patch, two).error(),
            (CommandError{"PATCH_WRONG_SOURCE",
                          needs + fmt::format("; game.bin is {} bytes with CRC32 12345678, retail.bin is 7 bytes "
                                              "with CRC32 unknown",
                                              source.size())}));
  EXPECT_EQ(apply_patch_file((dir / "missing.bps").string(), out, disc(std::nullopt)).error().code, "IO");
  // The empty list is checked before the patch file is read.
  EXPECT_EQ(apply_patch_file(patch_path.string(), out, {}).error().code, "NO_DISC");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PatcherFiles, BaseImageOpenUsesTheRetailDiscBeside) {
  // Three sectors against the four the patch needs, so the open disc can't fit and the second
  // candidate must be picked.
  const Bytes base_image(3 * 2352, 0x77);
  write(dir / "base.bin", base_image);
  const std::vector<SourceCandidate> candidates{{dir / "base.bin", bps::crc32_hex(base_image), "disc", base_image.size()},
                                                {image_path, bps::crc32_hex(source), "retail", source.size()}};
  auto answer = describe_patch_source(source.size(), bps::crc32_hex(source), candidates);
  EXPECT_EQ(answer.value().role, "retail");
  auto applied = apply_patch_file(patch_path.string(), (dir / "out.bin").string(), candidates);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(applied->source, image_path.string());
  // The overwrite check goes through the whole candidate list before a source is chosen, so the
  // image beside the open disc is protected as well.
  EXPECT_EQ(apply_patch_file(patch_path.string(), image_path.string(), candidates).error().code, "PATCH_OVERWRITE");
}

}  // namespace
}  // namespace tw::core::patcher
