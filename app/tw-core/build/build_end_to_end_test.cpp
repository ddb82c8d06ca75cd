/*
 * Runs whole builds against a small generated disc and judges them by what they leave on the file
 * system. The BuildRun fixture writes the disc to a temporary folder, opens it and passes it to
 * run_build with a project whose callbacks note snapshots and history. The tests then reopen the
 * built image as a disc, apply the patch with a reference reader and parse the stored record and
 * log. Builds in one test share the project folder, so their numbers go up and their leftovers
 * meet the next run. The last tests cover record parsing and the generated texts without a disc.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"

#include "build_fixture_test.hpp"
#include "tw-core/build/execute.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/cdrom/sector.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/testing/bps_reference.hpp"
#include "tw-core/testing/file_size_limit.hpp"
#include "tw-core/testing/small_filesystem.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::build {
namespace {

using test::filled;
using test::staged;

// A file that cannot be opened gives no bytes and no error, so a missing output shows up in the
// tests as a wrong size or text.
Bytes slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What a shell command prints; a failed command fails the test.
std::string command_output(const std::string& cmd) {
  FILE* pipe = popen(cmd.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << cmd;
  // EXPECT only notes the failure, so the null pipe has to be left here before fread uses it.
  if (pipe == nullptr) return {};
  std::string output;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // pclose returns the command's wait status, which is 0 only when it ran and exited with 0.
  // Callers add 2>&1 so that the output printed on failure holds the command's own errors too.
  EXPECT_EQ(pclose(pipe), 0) << output;
  return output;
}

std::string text_of(const std::filesystem::path& p) {
  Bytes b = slurp(p);
  return std::string(b.begin(), b.end());
}

class BuildRun : public ::testing::Test {
 protected:
  void SetUp() override {
    use_disc(test::small_disc());
    project.folder = tmp / "project";
    project.name = "Demo";
    project.manifest_rev = 7;
    // The returned name comes back in the record: snap-1 is stored as snapshots/snap-1 in the
    // build's inputs.
    project.create_snapshot = [this](std::string_view label, std::string_view) -> Result<std::string> {
      snapshots.emplace_back(label);
      return "snap-1";
    };
    project.append_history = [this](std::string_view kind, const std::map<std::string, json::Value>&) -> Result<void> {
      history.emplace_back(kind);
      return {};
    };
  }

  // The source disc the builds read: `builder`'s, with the verified dump's CRC-32.
  void use_disc(testing::DiscBuilder builder) {
    // The generated image is made to have the CRC-32 of the USA release, the same value that the
    // identity below carries, so image and identity agree.
    builder.force_crc32(release::release_info(release::ReleaseId::Usa).crc32);
    built = builder.build();
    written = built.write(tmp.path(), "retail");
    auto image = disc::DiscImage::open(written.bin);
    // A fatal assertion only leaves this function and not the calling test, which is why a test
    // that calls use_disc itself wraps it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(image);
    disc = test::open_disc(std::move(*image));
    identity = identity::DiscIdentity{digest::crc32_hex(release::release_info(release::ReleaseId::Usa).crc32),
                                      std::string(40, '0'), disc->image.size(), disc->image.sector_count(), true,
                                      release::ReleaseId::Usa, false};
  }

  BuildRecord run(const std::vector<StagedFile>& files, BuildRequest request, std::uint32_t floor = 0) {
    // Only the events belong to the latest run; snapshots and history keep growing over all runs
    // of a test. The floor is the lowest sector for relocated files. A floor below the end of the
    // image has no effect, because they are then placed right at that end.
    events.clear();
    return run_build(project, *disc, identity, files, request, std::nullopt, cancel,
                     [this](const progress::DownloadEvent& e) { events.push_back(e); }, BuildTuning{floor});
  }

  // A build killed mid-way: its folder holds a "running" record and an owner
  // that is gone.
  void plant_stale_build(const std::filesystem::path& dead, std::uint32_t number, const std::string& label,
                         const std::filesystem::path& out_dir) {
    // dead is the folder that holds the record, while out_dir is where the record says the outputs
    // lie. They are separate so that a test can point the record at a place outside the project.
    std::filesystem::create_directories(dead);
    BuildRecord running;
    running.number = number;
    running.label = label;
    running.status = "running";
    running.started = "2025-01-01T00:00:00Z";
    running.inputs.out_dir = out_dir.string();
    ASSERT_TRUE(write_build_record(dead / "build.json", running));
    { std::ofstream(dead / "owner") << "999999999"; }
  }

  // Members are destroyed in reverse order, so the folder declared first goes last, after the disc
  // that was opened from a file inside it.
  testing::TempDir tmp;
  testing::BuiltDisc built;
  testing::WrittenDisc written;
  std::shared_ptr<const fs::OpenDisc> disc;
  std::optional<identity::DiscIdentity> identity;
  BuildProject project;
  std::vector<std::string> snapshots;
  std::vector<std::string> history;
  std::vector<progress::DownloadEvent> events;
  // Setting this makes the next run end as cancelled, and it stays set until the test clears it.
  std::atomic<bool> cancel{false};
};

TEST_F(BuildRun, InPlaceAndRelocatedFilesRoundTrip) {
  const std::uint32_t source = disc->image.sector_count();
  // The sizes pick the path through the build. 5 * 2048 + 17 bytes round up to 6 sectors and 8 *
  // 2048 + 1 to 9, and both of these files are expected at the end of the image. The ten bytes for
  // bgm/56 leave the rest of its extent to be filled with zeros.
  Bytes sys = filled(3 * 2048, 40);  // same size: in place
  Bytes npc = filled(5 * 2048 + 17, 41);  // grows: relocated with its alias
  Bytes ovr = filled(8 * 2048 + 1, 42);   // grows past 8 sectors: relocated
  Bytes chunk = filled(100 * 2048, 43);
  Bytes small = filled(10, 44);           // shorter than its extent
  std::vector<StagedFile> files = {staged("npc/0", npc), staged("sys/3", sys), staged("ovr/5", ovr),
                                   staged("chunk/0", chunk), staged("bgm/56", small)};
  BuildRequest req{"My Build", true, true, true, {}, std::nullopt, std::nullopt};
  BuildRecord record = run(files, req, source + 5);  // a floor past the end leaves a blank gap
  ASSERT_EQ(record.status, "built") << (record.error ? record.error->message : "");
  ASSERT_TRUE(record.result);
  const BuildOutputs& out = *record.result;
  const std::filesystem::path folder = build_folder(project.folder, 1);
  EXPECT_EQ(record.dir, folder.string());
  EXPECT_EQ(out.bin->path, (folder / "My Build.bin").string());
  EXPECT_EQ(out.volume_from, source);
  // After the source come 5 blank sectors up to the floor, 6 and 9 sectors of relocated files and
  // a postgap of 150. The next check counts just the files, 6 + 9 = 15.
  EXPECT_EQ(out.volume_to, source + 5 + 6 + 9 + 150);
  EXPECT_EQ(out.sectors_appended, 15u);
  // Two files moved but three entries change, because npc/1 is an alias of npc/0 and must follow
  // it.
  EXPECT_EQ(out.entries_rewritten, 3u);
  EXPECT_EQ(out.files_verified, 5u);
  EXPECT_EQ(snapshots, std::vector<std::string>{"pre-build #1"});
  EXPECT_EQ(history, (std::vector<std::string>{"build.started", "build.finished"}));
  EXPECT_EQ(record.inputs.snapshot, "snapshots/snap-1");

  Bytes image = slurp(out.bin->path);
  ASSERT_EQ(image.size(), out.image_bytes);
  EXPECT_EQ(digest::crc32_hex(digest::crc32(image)), out.crc32);
  // Every sector carries valid EDC/ECC (the forced-CRC sector is Form 2 without EDC).
  for (std::uint32_t lba = 0; lba < image.size() / 2352; ++lba) {
    // The sector's own address goes into the check, so a sector copied to another place without a
    // new header would be noticed as well.
    auto problem = cdrom::check_mode2_sector(ByteSpan(image).subspan(std::size_t{lba} * 2352, 2352), lba);
    ASSERT_FALSE(problem.has_value()) << "sector " << lba << " " << cdrom::sector_problem_name(*problem);
  }
  // The new image opens like a disc: volume size, table and every staged id read back.
  auto reopened = disc::DiscImage::open(out.bin->path);
  ASSERT_TRUE(reopened);
  auto fresh = test::open_disc(std::move(*reopened));
  EXPECT_EQ(fresh->volume.volume_space_size, out.volume_to);
  const fs::FileEntry* npc0 = fs::find_file_entry(*fresh->table, "npc/0");
  const fs::FileEntry* npc1 = fs::find_file_entry(*fresh->table, "npc/1");
  const fs::FileEntry* ovr5 = fs::find_file_entry(*fresh->table, "ovr/5");
  // Relocated files are laid out in plan order and not in the order they were staged: ovr/5 takes
  // the 9 sectors from the floor on, and npc/0 starts right behind it although it is first in the
  // list.
  EXPECT_EQ(ovr5->lba, source + 5);
  EXPECT_EQ(npc0->lba, source + 5 + 9);
  EXPECT_EQ(npc0->sectors, 6u);
  EXPECT_EQ(npc1->lba, npc0->lba);
  for (const auto& f : files) {
    auto read = fs::read_disc_file(*fresh, f.id);
    ASSERT_TRUE(read) << f.id;
    // A file is read back in whole sectors, so it may be longer than what was staged. The staged
    // bytes must come first and the remainder must be zero, or old data would show through.
    ASSERT_GE(read->size(), f.bytes->size());
    EXPECT_TRUE(std::equal(f.bytes->begin(), f.bytes->end(), read->begin())) << f.id;
    EXPECT_TRUE(std::all_of(read->begin() + static_cast<std::ptrdiff_t>(f.bytes->size()), read->end(),
                            [](std::uint8_t b) { return b == 0; })) << f.id;
  }
  // The patch, applied by an independent reader, gives the image byte for byte.
  Bytes patch = slurp(out.bps->path);
  std::string why;
  auto applied = testing::reference_bps_apply(patch, *built.image, &why);
  ASSERT_TRUE(applied) << why;
  EXPECT_TRUE(*applied == image);

  // Plan rows: files in plan order, actions and the relocation's new place.
  ASSERT_EQ(record.plan.size(), 5u);
  EXPECT_EQ(record.plan[0].id, "sys/3");
  EXPECT_EQ(record.plan[0].action, "inPlace");
  EXPECT_EQ(record.plan[1].action, "chunk");
  EXPECT_EQ(record.plan[2].action, "relocate");
  EXPECT_EQ(record.plan[2].to, (Span{source + 5, 9}));
  EXPECT_EQ(record.plan[0].sectors_changed, 3u);

  // Folder, log, cue sheet and readme.
  EXPECT_EQ(text_of(out.cue.value()), "FILE \"My Build.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  std::string log = text_of(folder / "log.txt");
  // rfind with position 0 matches at the start of the text or not at all, so this tests a prefix.
  EXPECT_EQ(log.rfind("build #1 My Build \xC2\xB7 Tarnwick 0.1.27 \xC2\xB7 ", 0), 0u) << log;
  EXPECT_NE(log.find("\nplan sys/3           6144 B  lba "), std::string::npos) << log;
  EXPECT_NE(log.find("RELOCATED"), std::string::npos);
  EXPECT_NE(log.find("\npostgap: 150 sector(s) at LBA "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "My Build.bin.partial"));
  auto stored = parse_build_record(text_of(folder / "build.json"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "built");
  // The record on disk must carry the same result as the one returned, since later listings see
  // just the file.
  EXPECT_EQ(stored->result, record.result);
  std::string readme = text_of(out.readme.value());
  EXPECT_EQ(readme.rfind("My Build\n========\n\n", 0), 0u);
  // Events: started with seven steps, step 0 done first.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(std::get<progress::Started>(events[0]).steps.size(), 7u);
  // The sum is 146. The staged chunk has 100 sectors but counts as 125, the whole slot, and the
  // last two ones are sectors that belong to none of the five files.
  EXPECT_EQ(std::get<progress::StepDone>(events[1]).detail, fmt::format("5 files \xC2\xB7 {} sectors", with_commas(3 + 125 + 9 + 6 + 1 + 1 + 1)));
  // The patch is made beside the read-back, but its records follow the read-back's.
  auto step_of = [](const progress::DownloadEvent& e) -> std::optional<std::uint64_t> {
    if (const auto* p = std::get_if<progress::Progress>(&e)) return p->step;
    if (const auto* d = std::get_if<progress::StepDone>(&e)) return d->step;
    return std::nullopt;
  };
  std::vector<std::uint64_t> steps;
  for (const auto& e : events) {
    if (auto step = step_of(e)) steps.push_back(*step);
  }
  // Equal neighbours are fine, as a step reports progress several times; what must not happen is a
  // return to an earlier step.
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << fmt::format("{}", fmt::join(steps, ","));
  EXPECT_EQ(steps.back(), kStepBps);

  // The next build is #2; list is newest first.
  auto again = run(files, BuildRequest{"My Build", true, false, false, {}, std::nullopt, std::nullopt}, source);
  EXPECT_EQ(again.number, 2u);
  auto listed = list_build_records(project.folder);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].number, 2u);
}

// Mastering tools often record a volume smaller than the image: the sectors
// past it are kept, an in-place build leaves the recorded size alone, and an
// appending one records the new image's size.
TEST_F(BuildRun, SectorsPastTheRecordedVolumeAreKept) {
  auto builder = test::small_disc();
  // The image becomes 700 sectors longer than the volume size it records, and the two asserts on
  // sectors and volume confirm that before the cases rely on it.
  builder.trailing_sectors(700);
  ASSERT_NO_FATAL_FAILURE(use_disc(builder));
  const std::uint32_t sectors = disc->image.sector_count();
  const std::uint32_t volume = built.volume_sectors;
  ASSERT_EQ(sectors, volume + 700);
  ASSERT_EQ(disc->volume.volume_space_size, volume);

  struct Case {
    std::string what;
    std::vector<StagedFile> files;
    std::uint32_t image_sectors;
    std::uint32_t recorded;
  };
  // The last two fields are the size of the new image and the volume size it must record. In
  // place, both keep their old and different values; after a relocation of 9 sectors both are
  // sectors + 9. No postgap is asked for here, so 150 is not added.
  const std::vector<Case> cases = {
      {"in place", {staged("sys/3", filled(3 * 2048, 50)), staged("bgm/56", filled(100, 51))}, sectors, volume},
      {"relocated", {staged("ovr/5", filled(9 * 2048, 52))}, sectors + 9, sectors + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanOptions options;
    // The plan computed here uses the same floor as the build below, so the two describe the same
    // layout.
    options.relocation_floor = 0;
    const BuildPlan plan = compute_build_plan(*disc, c.files, options);
    EXPECT_EQ(plan.source_sectors, sectors);
    EXPECT_EQ(plan.source_volume, volume);
    EXPECT_EQ(plan.new_volume, c.image_sectors);
    EXPECT_EQ(plan.pvd_volume, c.recorded);
    EXPECT_EQ(plan.pvd_changed, c.recorded != volume);
    EXPECT_NE(build_plan_json(plan).find(fmt::format("\"sourceVolume\":{},\"pvdVolume\":{}", volume, c.recorded)),
              std::string::npos);

    BuildRecord record = run(c.files, BuildRequest{c.what, true, true, false, {}, std::nullopt, std::nullopt}, 0);
    ASSERT_EQ(record.status, "built") << (record.error ? record.error->message : "");
    const BuildOutputs& out = *record.result;
    EXPECT_EQ(out.volume_from, volume);
    EXPECT_EQ(out.volume_to, c.recorded);
    Bytes image = slurp(out.bin->path);
    ASSERT_EQ(image.size(), std::size_t{c.image_sectors} * 2352);
    auto reopened = disc::DiscImage::open(out.bin->path);
    ASSERT_TRUE(reopened);
    auto fresh = test::open_disc(std::move(*reopened));
    EXPECT_EQ(fresh->volume.volume_space_size, c.recorded);
    // The trailing sectors come through untouched.
    const std::size_t tail = std::size_t{volume} * 2352;
    EXPECT_TRUE(std::equal(built.image->begin() + static_cast<std::ptrdiff_t>(tail), built.image->end(),
                           image.begin() + static_cast<std::ptrdiff_t>(tail)));
    for (const auto& f : c.files) {
      auto read = fs::read_disc_file(*fresh, f.id);
      ASSERT_TRUE(read) << f.id;
      EXPECT_TRUE(std::equal(f.bytes->begin(), f.bytes->end(), read->begin())) << f.id;
    }
    std::string why;
    auto applied = testing::reference_bps_apply(slurp(out.bps->path), *built.image, &why);
    ASSERT_TRUE(applied) << why;
    EXPECT_TRUE(*applied == image);
  }
}

TEST_F(BuildRun, RefusalsEndAsFailedRecords) {
  const std::uint32_t source = disc->image.sector_count();
  struct Case {
    std::string what;
    std::vector<StagedFile> files;
    BuildRequest req;
    std::string code;
    std::string message;
  };
  // The other requests are copies of this one with a single field changed, so a refusal can be
  // traced to that field.
  BuildRequest ok{"x", true, false, false, {}, std::nullopt, std::nullopt};
  BuildRequest none = ok;
  none.image = false;
  BuildRequest excl = ok;
  excl.excluded = {"sys/3"};
  // Excluding the one staged file gives the same answer as staging none, so exclusions apply
  // before the emptiness check. In the blocked case the valid sys/3 does not help: one blocked
  // file stops the whole build. The base case claims a hash that the disc's bytes do not have.
  const std::vector<Case> cases = {
      {"no output", {staged("sys/3", filled(10, 1))}, none, "BUILD_NO_OUTPUT", "choose a disc image, a BPS patch or both"},
      {"nothing", {}, ok, "BUILD_NOTHING", "Nothing to build: your project matches the retail disc."},
      {"all excluded", {staged("sys/3", filled(10, 1))}, excl, "BUILD_NOTHING", "Nothing to build: your project matches the retail disc."},
      {"blocked", {staged("sys/3", filled(10, 1)), staged("nope/1", filled(1, 1))}, ok, "TABLE_UNKNOWN_ENTRY", "\u201Cnope/1\u201D isn't a file-table entry"},
      {"base", {staged("sys/3", filled(10, 1), std::string(64, 'a'))}, ok, "BASE_MISMATCH",
       "sys/3's bytes on the disc aren't the ones the edit was made against"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildRecord r = run(c.files, c.req, source);
    EXPECT_EQ(r.status, "failed");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, c.code);
    EXPECT_EQ(r.error->message, c.message);
    // A refused build still returns a record with its error, but without plan rows or a result.
    EXPECT_TRUE(r.plan.empty());
    EXPECT_FALSE(r.result);
  }
  // An excluded blocked file does not stop the build.
  BuildRequest skip = ok;
  skip.excluded = {"nope/1"};
  EXPECT_EQ(run({staged("sys/3", filled(10, 1)), staged("nope/1", filled(1, 1))}, skip, source).status, "built");
  // Capacity, at full relocation size: a huge relocated file goes past 333000 sectors.
  BuildRecord big = run({staged("ovr/5", filled(std::size_t{150000} * 2048, 1))}, ok, kRelocationStart);
  ASSERT_TRUE(big.error);
  EXPECT_EQ(big.error->code, "BUILD_CAPACITY");
  // Of the 335,985 sectors the file itself takes 150,000, so 185,985 lie before it. That is why
  // this run uses the real relocation start as its floor and not the small disc's end.
  EXPECT_EQ(big.error->message, "the image would be 335,985 sectors; a 74-minute CD-R holds 333,000");
}

// A disk that takes no more of the image: the build fails with the system's
// own reason for the write (as every writer gives it), not a bare I/O
// error, and keeps no part of the image. A full disk, where this process
// may mount a small one; a size limit on files everywhere.
TEST_F(BuildRun, AWriteTheDiskRefusesGivesItsOwnReason) {
  const std::uint32_t source = disc->image.sector_count();
  const auto build_into = [&](const std::filesystem::path& out) {
    BuildRecord r = run({staged("sys/3", filled(10, 1))},
                        BuildRequest{"Out", true, false, false, {}, std::nullopt, out.string()}, source);
    // Both names are checked here and not after the run, because in the full-disk case the output
    // folder is a mount that exists only while the callback runs.
    EXPECT_FALSE(std::filesystem::exists(out / "Out.bin.partial"));
    EXPECT_FALSE(std::filesystem::exists(out / "Out.bin"));
    return r;
  };
  struct Case {
    std::string what;
    // No value means that the condition could not be set up here, which the loop takes as a skip
    // and not as a failure.
    std::function<std::optional<BuildRecord>(const std::filesystem::path&)> build;
    std::string reason;
  };
  const Case cases[] = {
      {"a full disk",
       [&](const std::filesystem::path& out) -> std::optional<BuildRecord> {
         std::optional<BuildRecord> r;
         // The folder has to exist before a file system can be mounted on it. Half the image's
         // size lets the write begin and then fail partway.
         std::filesystem::create_directories(out);
         if (!testing::with_small_filesystem(out, disc->image.size() / 2, [&] { r = build_into(out); })) {
           return std::nullopt;
         }
         return r;
       },
       "No space left on device"},
      {"a file size limit",
       [&](const std::filesystem::path& out) -> std::optional<BuildRecord> {
         // The limit is lifted when this object goes out of scope, which is after the build has
         // returned its record.
         testing::FileSizeLimit limit(disc->image.size() / 2);
         return build_into(out);
       },
       "File too large"},
  };
  std::size_t ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path out = tmp / ("out-" + std::to_string(ran + 1));
    const std::optional<BuildRecord> r = c.build(out);
    if (!r) continue;  // no small disk can be mounted here
    ++ran;
    EXPECT_EQ(r->status, "failed");
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->code, "IO");
    // The path in the message is the .partial name, since the image is written under that name
    // first.
    EXPECT_EQ(r->error->message, (out / "Out.bin.partial").string() + ": " + c.reason);
  }
  // The size-limit case returns a record on any system, so at least one case must have run;
  // without this check a loop that skipped everything would pass.
  EXPECT_GE(ran, 1u);
}

TEST_F(BuildRun, CancelAndStaleLeftovers) {
  const std::uint32_t source = disc->image.sector_count();
  // The flag is already set when the build starts, so this covers a build cancelled from its
  // beginning.
  cancel = true;
  BuildRecord r = run({staged("sys/3", filled(10, 1))}, BuildRequest{"c", true, false, false, {}, std::nullopt, std::nullopt}, source);
  EXPECT_EQ(r.status, "cancelled");
  EXPECT_EQ(r.error->message, "The build was cancelled. Nothing was kept.");
  // A cancelled build keeps its folder with the log, although no output remains.
  std::string log = text_of(std::filesystem::path(r.dir) / "log.txt");
  EXPECT_NE(log.find("CANCELLED BUILD_CANCELLED: The build was cancelled. Nothing was kept.\n"), std::string::npos);
  cancel = false;

  // A run killed mid-way: "running" record, owner gone, partial image left behind.
  const std::filesystem::path dead = build_folder(project.folder, 5);
  ASSERT_NO_FATAL_FAILURE(plant_stale_build(dead, 5, "k", dead));
  { std::ofstream(dead / "k.bin.partial") << "half"; }
  // The new build uses the dead build's folder as its output and the same label, so its own
  // k.bin.partial has the name of the leftover. It can succeed only if the leftover does not stand
  // in its way, and on the way it must turn the old record from running to failed.
  auto next = run({staged("sys/3", filled(10, 1))}, BuildRequest{"k", true, false, false, {}, std::nullopt, dead.string()}, source);
  EXPECT_EQ(next.status, "built") << (next.error ? next.error->message : "");
  auto mended = parse_build_record(text_of(dead / "build.json"));
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->status, "failed");
  EXPECT_EQ(mended->error->code, "BUILD_INTERRUPTED");
  EXPECT_TRUE(mended->finished.has_value());
}

// A shared project's record names where its leftover lies: one outside the
// project is never deleted by the recovery.
TEST_F(BuildRun, StaleRecoveryDeletesNothingOutsideTheProject) {
  const std::filesystem::path outside = tmp / "elsewhere";
  std::filesystem::create_directories(outside);
  { std::ofstream(outside / "precious.bin.partial") << "keep"; }
  const std::filesystem::path dead = build_folder(project.folder, 7);
  ASSERT_NO_FATAL_FAILURE(plant_stale_build(dead, 7, "precious", outside));
  // Build 7 is still reported as recovered; its record names the outside folder, but the file
  // there must be left alone.
  EXPECT_EQ(recover_stale_builds(project.folder), (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(text_of(outside / "precious.bin.partial"), "keep");
}

TEST_F(BuildRun, SymbolicLinksPlantedInTheProjectAreNotWrittenThrough) {
  const std::uint32_t source = disc->image.sector_count();
  const BuildRequest req{"x", true, false, false, {}, std::nullopt, std::nullopt};
  const std::filesystem::path outside = tmp / "outside";
  std::filesystem::create_directories(outside / "0041");
  std::filesystem::create_directories(project.folder);
  auto entries_of = [](const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  // builds itself leads elsewhere: the run fails without a file written there.
  std::filesystem::create_directory_symlink(outside, project.folder / "builds");
  // The listing is taken after the link is made and before the run, so whatever the build created
  // behind the link would show as a difference.
  const auto before = entries_of(outside);
  BuildRecord r = run({staged("sys/3", filled(10, 1))}, req, source);
  EXPECT_EQ(r.status, "failed");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, "IO");
  // The refusal names the link.
  EXPECT_EQ(r.error->message, project::link_refused(project.folder, "builds", true).message());
  EXPECT_EQ(entries_of(outside), before);

  // A numbered build folder leads elsewhere: a stale "running" record behind
  // it is not rewritten there, and the new build goes into a real folder.
  std::filesystem::remove(project.folder / "builds");
  std::filesystem::create_directories(project.folder / "builds");
  BuildRecord running;
  running.number = 3;
  running.label = "k";
  running.status = "running";
  running.started = "2025-01-01T00:00:00Z";
  // The record lies outside under 0041 but calls itself build 3, and the link to it is named 0003.
  // If recovery followed the link, it would rewrite this file as failed.
  ASSERT_TRUE(write_build_record(outside / "0041" / "build.json", running));
  const std::string stale = text_of(outside / "0041" / "build.json");
  std::filesystem::create_directory_symlink(outside / "0041", project.folder / "builds" / "0003");
  BuildRecord ok = run({staged("sys/3", filled(10, 1))}, req, source);
  EXPECT_EQ(ok.status, "built") << (ok.error ? ok.error->message : "");
  // The link still takes up its number: with 0003 present the next build is 4, although nothing
  // was read through it.
  EXPECT_EQ(ok.dir, build_folder(project.folder, 4).string());
  EXPECT_TRUE(std::filesystem::is_regular_file(build_folder(project.folder, 4) / "x.bin"));
  EXPECT_EQ(text_of(outside / "0041" / "build.json"), stale);
  EXPECT_EQ(entries_of(outside), (std::vector<std::string>{(outside / "0041").string(), (outside / "0041" / "build.json").string()}));
}

// Records are read whole: one that is a link (to an endless device, or to a
// record elsewhere), a FIFO or an oversized file is skipped, not followed.
TEST_F(BuildRun, RecordsAreReadThroughNoLinkAndWithinACap) {
  BuildRecord ok = run({staged("sys/3", filled(10, 1))}, BuildRequest{"ok", true, false, false, {}, std::nullopt, std::nullopt},
                       disc->image.sector_count());
  ASSERT_EQ(ok.status, "built");
  const std::filesystem::path builds = project.folder / "builds";
  const std::filesystem::path good = builds / "0001" / "build.json";
  for (auto name : {"0002", "0003", "0004", "0005"}) std::filesystem::create_directories(builds / name);
  // /dev/zero has no end, so a reader that followed this link and read the record whole would not
  // finish.
  std::filesystem::create_symlink("/dev/zero", builds / "0002" / "build.json");
  std::filesystem::create_symlink(good, builds / "0003" / "build.json");
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
  // would hang the listing.
  ASSERT_EQ(mkfifo((builds / "0004" / "build.json").c_str(), 0600), 0);
  {
    // A well-formed record padded with blanks past the cap.
    std::string big = text_of(good);
    // The blanks go in front of the final newline, after the closing brace. The JSON therefore
    // stays valid and the size is the one reason left to skip the record.
    big.insert(big.size() - 1, std::size_t(kMaxBuildRecordBytes), ' ');
    std::ofstream(builds / "0005" / "build.json", std::ios::binary) << big;
  }
  // A whole builds folder behind a link lists nothing.
  std::filesystem::create_directories(tmp / "other");
  std::filesystem::create_directory_symlink(builds, tmp / "other" / "builds");

  auto listed = list_build_records(project.folder);
  // The link in 0003 leads to the record of build 1, so following it would list that build twice.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].number, 1u);
  EXPECT_TRUE(list_build_records(tmp / "other").empty());
  // A file longer than the cap gives no text at all, rather than its first ten bytes.
  EXPECT_EQ(read_text_beneath(project.folder, "builds/0001/build.json", 10), std::nullopt);
  EXPECT_EQ(read_text_beneath(project.folder, "builds/0001/build.json", kMaxBuildRecordBytes), text_of(good));
}

// On a small image the lowest new-area slot ends below the relocation start;
// the build still writes it into its slot, grows the image and the volume
// size over it and verifies what it wrote.
TEST_F(BuildRun, NewAreaBelowTheRelocationStartIsBuilt) {
  const std::uint32_t source = disc->image.sector_count();
  // A chunk slot has 125 sectors, so chunk 1328 begins 166,000 sectors after the start of the
  // world archive. The two asserts below make sure that this lies past the source and before the
  // relocation start, the situation under test.
  const std::uint32_t slot = fs::find_file_entry(*disc->table, "world")->lba + 125 * 1328;
  ASSERT_GT(slot, source);
  ASSERT_LT(slot + 125, kRelocationStart);
  Bytes area = filled(3 * 2048 + 5, 60);
  std::vector<StagedFile> files = {staged("chunk/1328", area), staged("sys/3", filled(3 * 2048, 61))};
  BuildRecord record = run(files, BuildRequest{"area", true, true, true, {}, std::nullopt, std::nullopt}, kRelocationStart);
  ASSERT_EQ(record.status, "built") << (record.error ? record.error->message : "");
  const BuildOutputs& out = *record.result;
  EXPECT_EQ(out.volume_from, source);
  // The data needs 4 sectors, but the image grows over the whole slot of 125, and the postgap
  // follows.
  EXPECT_EQ(out.volume_to, slot + 125 + 150);
  EXPECT_EQ(out.files_verified, 2u);
  Bytes image = slurp(out.bin->path);
  ASSERT_EQ(image.size(), std::size_t{slot + 125 + 150} * 2352);
  auto reopened = disc::DiscImage::open(out.bin->path);
  ASSERT_TRUE(reopened);
  auto fresh = test::open_disc(std::move(*reopened));
  EXPECT_EQ(fresh->volume.volume_space_size, slot + 125 + 150);
  for (const auto& f : files) {
    auto read = fs::read_disc_file(*fresh, f.id);
    ASSERT_TRUE(read) << f.id;
    ASSERT_GE(read->size(), f.bytes->size());
    EXPECT_TRUE(std::equal(f.bytes->begin(), f.bytes->end(), read->begin())) << f.id;
  }
  // Between the source's end and the slot, and after it, blank sectors.
  for (std::uint32_t lba : {source, slot - 1, slot + 125, slot + 125 + 149}) {
    // The four addresses are the first and last sector of the gap before the slot and of the
    // postgap after it. A blank sector is made for one address, so a blank copied from elsewhere
    // would not match.
    auto blank = cdrom::blank_mode2_sector(lba);
    EXPECT_TRUE(std::equal(blank.begin(), blank.end(), image.begin() + static_cast<std::ptrdiff_t>(std::size_t{lba} * 2352)))
        << lba;
  }
  ASSERT_EQ(record.plan.size(), 2u);
  // An existing chunk has the action chunk; one past the end of the source is newArea. It is the
  // second row although it was staged first.
  EXPECT_EQ(record.plan[1].action, "newArea");
  // An independent reader sees the grown volume and the disc's files.
  const std::string listing = command_output("cd-info --no-header --no-device-info --iso9660 --cue-file \"" +
                                             out.cue.value() + "\" 2>&1");
  EXPECT_NE(listing.find(fmt::format("ISO 9660: {} blocks", slot + 125 + 150)), std::string::npos) << listing;
  EXPECT_NE(listing.find("slus_008.11"), std::string::npos) << listing;
  std::string why;
  auto applied = testing::reference_bps_apply(slurp(out.bps->path), *built.image, &why);
  ASSERT_TRUE(applied) << why;
  EXPECT_TRUE(*applied == image);
}

TEST_F(BuildRun, CdInfoListsTheBuiltImage) {
  BuildRecord r = run({staged("npc/0", filled(5 * 2048, 3))}, BuildRequest{"cdinfo", true, false, false, {}, std::nullopt, std::nullopt},
                      disc->image.sector_count());
  ASSERT_EQ(r.status, "built");
  const std::string output = command_output("cd-info --no-header --no-device-info --iso9660 --cue-file \"" +
                                            r.result->cue.value() + "\" 2>&1");
  // cd-info prints the names in lower case, so they are searched for that way.
  EXPECT_NE(output.find("system.cnf"), std::string::npos) << output;
  EXPECT_NE(output.find("slus_008.11"), std::string::npos) << output;
}

TEST(BuildRecords, FileFormAndLenientReading) {
  BuildRecord r;
  r.number = 3;
  r.label = "L";
  r.status = "running";
  r.started = "2025-03-01T09:30:00Z";
  r.inputs.app = "0.1.27";
  std::string doc = build_record_document(r);
  // The stored document has its keys in alphabetical order and writes absent values as null, while
  // the compact form below begins with the schema.
  EXPECT_EQ(doc.rfind("{\n  \"dir\": \"\",\n  \"error\": null,\n  \"finished\": null,", 0), 0u) << doc;
  EXPECT_NE(doc.find("\"excluded\": [],"), std::string::npos);
  EXPECT_NE(doc.find("\"plan\": [],"), std::string::npos);
  EXPECT_EQ(doc.substr(doc.size() - 15), "\"test\": null\n}\n");
  EXPECT_EQ(build_record_json(r).rfind("{\"schema\":1,\"number\":3,", 0), 0u);
  BuildError e = build_error_from_core_error(CoreError::disc_no_pvd());
  // Here an absent optional field is left out altogether, unlike the nulls of the record, so not
  // even its key may appear.
  EXPECT_EQ(json::to_text(e).find("asset"), std::string::npos);
  OutputFile patch{"p", 1, "00000000", std::nullopt};
  EXPECT_EQ(json::to_text(patch).find("sha1"), std::string::npos);

  // A higher schema, an unfamiliar status and an extra key are accepted, and the missing dir and
  // plan become empty.
  const std::string minimal = R"({"schema":2,"number":1,"label":"a","status":"odd","started":"t","extra":{"x":1}})";
  auto read = parse_build_record(minimal);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->dir, "");
  EXPECT_TRUE(read->plan.empty());
  // Leniency ends where a value cannot be held: -1 and 4,294,967,296, which is 2 to the 32nd, do
  // not fit a 32-bit number, and 65536 does not fit a 16-bit entry. A null label and a repeated
  // key are refused too.
  for (std::string bad : {R"({"schema":1,"number":-1,"label":"a","status":"s","started":"t"})",
                          R"({"schema":1,"number":4294967296,"label":"a","status":"s","started":"t"})",
                          R"({"schema":1,"number":1,"label":null,"status":"s","started":"t"})",
                          R"({"schema":1,"number":1,"number":1,"label":"a","status":"s","started":"t"})",
                          R"({"schema":1,"number":1,"label":"a","status":"s","started":"t","plan":[{"id":"a","action":"b","bytes":1,"from":{"lba":1,"sectors":1},"entries":[65536]}]})"}) {
    EXPECT_FALSE(parse_build_record(bad)) << bad;
  }
}

TEST(BuildTexts, LabelsNumbersAndNotes) {
  // Spaces and dots are cut from both ends and the colon, which some file systems refuse, becomes
  // a dash. When nothing is left, the build number makes the name.
  EXPECT_EQ(build_label("  ..My: Build  ", 3), "My- Build");
  EXPECT_EQ(build_label(" . . ", 3), "build-3");
  testing::TempDir tmp;
  for (auto name : {"0001", "0007", "notes"}) std::filesystem::create_directories(tmp / "builds" / name);
  // The next number is one above the highest folder, 7 + 1, and not the count of folders; a name
  // that is not a number is ignored.
  EXPECT_EQ(next_build_number(tmp.path()), 8u);
  EXPECT_EQ(next_build_number(tmp / "missing"), 1u);
  // The title is one character stored in two bytes, and its underline must be one sign long, so
  // characters are counted and not bytes.
  std::string notes = build_readme_text("\xC3\x9C", "P", 1, "x.bps", 1234567, "cdc72c62", 2000, "00000001");
  EXPECT_EQ(notes.rfind("\xC3\x9C\n=\n\n", 0), 0u);
  EXPECT_NE(notes.find("   1,234,567 bytes with CRC32 cdc72c62 (the Redump dump of the USA disc).\n"), std::string::npos);
}

// The notes' patch command, run by a shell, names exactly the files, whatever
// their names hold.
TEST(BuildTexts, PatchCommandQuotesEveryFileName) {
  for (const std::string label : {"My Build", "Tom's $HOME `id` build; rm x", "-rf", "plain"}) {
    SCOPED_TRACE(label);
    const std::string notes = build_readme_text(label, "P", 1, label + ".bps", 1, "00000000", 1, "00000001");
    const std::string marker = "flips --apply ";
    const std::size_t at = notes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // This takes the rest of the command's line, from behind the marker up to the newline.
    const std::string words = notes.substr(at + marker.size(), notes.find('\n', at) - at - marker.size());
    // printf repeats its format for each argument, so the shell's words come out one on a line. A
    // name that was split, expanded or run as a command would change the output.
    FILE* pipe = popen(("printf '%s\\n' " + words).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0);
    // A name that starts with a dash would be read as an option, so the command has to put ./ in
    // front of it.
    const std::string lead = label.front() == '-' ? "./" : "";
    EXPECT_EQ(output, lead + label + ".bps\nyour game.bin\n" + lead + label + ".bin\n");
  }
}

}  // namespace
}  // namespace tw::core::build
