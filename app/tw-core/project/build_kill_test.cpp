// A process building from a project is killed (SIGKILL) at random moments;
// after each kill the project opens again with no temporary file, no half
// image and no build folder without its record, every build it finished is
// there, and the next build runs.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <sstream>

#include "tw-core/build/build_fixture_test.hpp"
#include "tw-core/build/execute.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;
using build::test::filled;
using build::test::staged;

// Each round kills one child and reopens the same project folder, so damage left by one round
// would carry into the next.
constexpr int kBuildKills = 12;

// The disc that all builds read from. `tmp` is declared first and therefore destroyed last, so the
// image's folder outlives the open disc.
struct Source {
  testing::TempDir tmp;
  std::shared_ptr<const fs::OpenDisc> disc;
  std::optional<identity::DiscIdentity> identity;

  Source() {
    auto builder = build::test::small_disc();
    // Gives the small test image the checksum listed for the USA release, the same value the
    // identity below reports.
    builder.force_crc32(release::release_info(release::ReleaseId::Usa).crc32);
    const auto written = builder.build().write(tmp.path(), "retail");
    auto image = disc::DiscImage::open(written.bin);
    EXPECT_TRUE(image.has_value());
    disc = build::test::open_disc(std::move(*image));
    identity = identity::DiscIdentity{digest::crc32_hex(release::release_info(release::ReleaseId::Usa).crc32),
                                      std::string(40, '0'), disc->image.size(), disc->image.sector_count(), true,
                                      release::ReleaseId::Usa, false};
  }
};

// Builds from the open project as the editor does, once.
build::BuildRecord build_once(Project& project, const Source& source) {
  build::BuildProject target;
  target.folder = project.folder;
  target.name = project.file.name;
  target.manifest_rev = project.manifest.rev;
  // These callbacks hold the project by reference, which is enough because `target` does not
  // outlive this call. A failed snapshot passes its error on to the build.
  target.create_snapshot = [&](std::string_view label, std::string_view reason) -> Result<std::string> {
    auto info = create_snapshot(project, label, reason);
    if (!info) return std::unexpected(std::move(info.error()));
    return info->file;
  };
  target.append_history = [&](std::string_view kind, const HistoryFields& fields) {
    return append_history(project, kind, fields);
  };
  // The sizes differ on purpose of coverage: 8 * 2048 + 1 is 16385 bytes, one byte past a multiple
  // of 2048, while the other two are exact multiples.
  const std::vector<build::StagedFile> files = {staged("sys/3", filled(3 * 2048, 40)),
                                                staged("ovr/5", filled(8 * 2048 + 1, 42)),
                                                staged("chunk/0", filled(60 * 2048, 43))};
  const build::BuildRequest request{"Killed", true, true, false, {}, std::nullopt, std::nullopt};
  // Stays false throughout, so a build in the child is cut short by the kill and not by a cancel.
  std::atomic<bool> cancel{false};
  return build::run_build(target, *source.disc, source.identity, files, request, std::nullopt, cancel, {},
                          build::BuildTuning{0});
}

// The child: builds until it is killed, saying "D <number> <status>" after each.
[[noreturn]] void build_until_killed(const fsys::path& folder, const Source& source, int fd) {
  auto project = open_project_for_editing(folder);
  // _exit skips the exit handlers and static destructors that the forked child shares with the
  // test runner. The codes 2 and 3 tell the parent which step failed.
  if (!project) ::_exit(2);
  for (;;) {
    const build::BuildRecord record = build_once(*project, source);
    // The line is sent after run_build has returned, so a number the parent reads belongs to a
    // build whose answer was already given.
    const std::string line = "D " + std::to_string(record.number) + " " + record.status + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
  }
}

// Collects what arrives until the deadline. The time left is worked out anew on each pass, so a
// steady stream of lines cannot extend the wait. It returns early with what it has on end of file
// or an error.
std::string read_for(int fd, std::chrono::milliseconds run_for) {
  std::string out;
  const auto until = std::chrono::steady_clock::now() + run_for;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

TEST(KilledWhileBuilding, TheProjectOpensCleanAndBuildsAgain) {
  testing::place_tables_by_builtin_layouts();
  Source source;
  testing::TempDir dir;
  DiscRef disc_ref{"Guardian's Crusade (USA)", "SLUS-00811", "unverified", std::nullopt, "game.bin"};
  fsys::path folder;
  {
    auto made = create_project({dir.path(), "Killed", disc_ref, std::nullopt, "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    // Just the path leaves this block; the created project is destroyed here, before a child opens
    // the folder.
    folder = made->folder;
  }
  // The fixed seed repeats the same delays on each run, though where in a build a kill lands still
  // depends on the machine's timing.
  std::mt19937 random(20261217);
  std::set<std::uint32_t> finished;  // builds the child answered as built
  for (int kill = 0; kill < kBuildKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      // Does not return, so the child never runs the parent's checks below.
      build_until_killed(folder, source, fds[1]);
    }
    ::close(fds[1]);
    // The delay is 20 to 219 milliseconds, counted from after the fork, so it also covers the
    // child's opening of the project.
    std::string said = read_for(fds[0], std::chrono::milliseconds(20 + random() % 200));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that left through _exit is not signalled, so this catches a failed open or a failed
    // write that would otherwise pass for a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    said += read_for(fds[0], std::chrono::milliseconds(0));
    ::close(fds[0]);
    std::istringstream lines(said);
    std::string line;
    // getline sets eof when the text ends without a newline, so an unfinished last line is dropped
    // and not parsed as a shorter number or status.
    while (std::getline(lines, line) && !lines.eof()) {
      std::istringstream words(line);
      std::string d, state;
      std::uint32_t number = 0;
      words >> d >> number >> state;
      EXPECT_EQ(state, "built") << line;
      if (state == "built") finished.insert(number);
    }

    // The editor opening the project again, then listing its builds.
    auto project = open_project_for_editing(folder);
    ASSERT_TRUE(project.has_value()) << project.error().message();
    (void)build::recover_stale_builds(folder);
    EXPECT_EQ(unrecorded_build_folders(folder), std::vector<fsys::path>{});
    const auto records = build::list_build_records(folder);
    std::set<std::uint32_t> listed;
    for (const auto& r : records) {
      // The recovery above must have settled the record of the build that was interrupted; none
      // may still claim to be running.
      EXPECT_NE(r.status, build::kStatusRunning) << r.number;
      if (r.status == build::kStatusBuilt) listed.insert(r.number);
    }
    // Checked in one direction: a build may be listed as built without having been answered, if
    // the kill came between its record and its line. `finished` grows over the rounds, so earlier
    // builds are checked again after each kill.
    for (std::uint32_t n : finished) EXPECT_TRUE(listed.contains(n)) << "build " << n << " was answered built";
    for (const auto& e : fsys::recursive_directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(is_temp_file_name(name)) << e.path();
      EXPECT_FALSE(name.ends_with(".partial")) << e.path();
    }
    const HistoryTail history = read_history_file(project->history_jsonl(), 1000);
    EXPECT_FALSE(history.events.empty());
    // A kill in the middle of an append may spoil one history line, so after the first kill one
    // skipped line is allowed, after the second two, and so on.
    EXPECT_LE(history.skipped, static_cast<std::uint64_t>(kill + 1));
  }
  // After all that the project still builds.
  auto project = open_project_for_editing(folder);
  ASSERT_TRUE(project.has_value());
  EXPECT_EQ(build_once(*project, source).status, build::kStatusBuilt);
  // Puts the number of answered builds in the test report. It is not asserted, since on a slow
  // machine the kills may come before a build finishes.
  RecordProperty("finished", static_cast<int>(finished.size()));
}

}  // namespace
}  // namespace tw::core::project
