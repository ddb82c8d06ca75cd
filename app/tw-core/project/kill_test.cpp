// A process staging, reverting and snapshotting through the store is killed
// (SIGKILL) at random moments; after each kill the project opens again with
// every staging it acknowledged, a history that reads and no temporary file.
// A staging of two files together is found whole or not at all.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>

#include "tw-core/digest/digest.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;

constexpr int kKills = 30;
constexpr std::size_t kFileBytes = 8 * 1024;
const std::vector<std::string> kIds = {"sys/1", "sys/2", "npc/3", "npc/4", "chunk/5"};

Bytes disc_bytes() { return Bytes(kFileBytes, 0); }

void write_line(int fd, const std::string& line) {
  std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ::_exit(3);
    done += static_cast<std::size_t>(n);
  }
}

// The child: opens the project and edits it until it is killed. Before each
// change it says which file it is about to change ("B id"), after it what the
// store answered ("A id digest|- rev"); a snapshot is "N rev". Two files
// staged together are "B id digest id digest" and "A id digest id digest rev".
[[noreturn]] void edit_until_killed(const fsys::path& folder, std::uint32_t seed, int fd) {
  auto project = open_project_for_editing(folder);
  if (!project) ::_exit(2);
  std::mt19937 random(seed);
  const Bytes disc = disc_bytes();
  for (std::uint32_t n = 0;; ++n) {
    const int pick = static_cast<int>(random() % 10);
    if (pick == 0) {
      write_line(fd, "B -");
      if (!create_snapshot(*project, "s" + std::to_string(n), kSnapshotNamed)) ::_exit(4);
      write_line(fd, "N " + std::to_string(project->manifest.rev));
      continue;
    }
    if (pick == 1) {
      const std::size_t first = random() % kIds.size();
      const std::size_t second = (first + 1 + random() % (kIds.size() - 1)) % kIds.size();
      std::vector<FileToStage> files;
      std::string said;
      for (const std::size_t i : {first, second}) {
        Bytes bytes = disc;
        for (std::size_t k = 0; k < 64; ++k) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        bytes[1] = 1;
        said += " " + kIds[i] + " " + digest::sha256_hex(bytes);
        files.push_back(FileToStage{kIds[i], {kIds[i]}, disc, std::make_shared<const Bytes>(std::move(bytes))});
      }
      write_line(fd, "B" + said);
      auto staged = stage_files_into_project(*project, files, "editor");
      if (!staged || staged->history_error) ::_exit(5);
      write_line(fd, "A" + said + " " + std::to_string(project->manifest.rev));
      continue;
    }
    const std::string& id = kIds[random() % kIds.size()];
    // One pick in four reverts the file (its bytes are the disc's again).
    Bytes bytes = disc;
    if (pick > 3) {
      for (std::size_t i = 0; i < 64; ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
      bytes[0] = 1;
    }
    const std::string digest = pick > 3 ? digest::sha256_hex(bytes) : "-";
    write_line(fd, "B " + id);
    auto change = stage_into_project(*project, id, std::vector<std::string>{id}, disc,
                                     std::make_shared<const Bytes>(std::move(bytes)), "editor");
    if (!change || change->history_error) ::_exit(5);
    write_line(fd, "A " + id + " " + digest + " " + std::to_string(project->manifest.rev));
  }
}

struct Acknowledged {
  std::map<std::string, std::string> files;  // id -> digest of what the store holds
  std::uint64_t rev = 0;
  std::uint64_t stagings = 0;
  std::uint64_t snapshots = 0;
  // The files being changed when the child died (none, or "-" a snapshot),
  // with the digests they were to get when known.
  std::map<std::string, std::string> in_flight;
};

// Reads the child's lines until it has answered `answers` changes (a minute
// at most), then for `run_for` more, then kills it.
void run_and_kill(pid_t child, int fd, int answers, std::chrono::microseconds run_for, Acknowledged& ack) {
  std::string pending;
  auto answered = [&] {
    int n = 0;
    bool line_start = true;
    for (const char c : pending) {
      n += line_start && (c == 'A' || c == 'N');
      line_start = c == '\n';
    }
    return n;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (answered() < answers && std::chrono::steady_clock::now() < limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) < 0) break;
    if (p.revents == 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  const auto until = std::chrono::steady_clock::now() + run_for;
  auto take = [&](bool wait) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, wait ? static_cast<int>(std::max<std::int64_t>(left.count(), 0)) : 0) <= 0) return;
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return;
      pending.append(buf, static_cast<std::size_t>(n));
      if (wait && std::chrono::steady_clock::now() >= until) return;
    }
  };
  take(true);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;
  take(false);  // what it wrote before it died
  std::istringstream lines(pending);
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // a line cut short by the kill is no answer
    std::istringstream words(line);
    std::string kind, id, digest;
    std::uint64_t rev = 0;
    words >> kind;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    if (kind == "B") {
      ack.in_flight.clear();
      if (rest.size() == 1) ack.in_flight[rest[0]] = "";
      for (std::size_t i = 0; i + 1 < rest.size(); i += 2) ack.in_flight[rest[i]] = rest[i + 1];
    } else if (kind == "A") {
      for (std::size_t i = 0; i + 2 < rest.size(); i += 2) {
        id = rest[i];
        digest = rest[i + 1];
        if (digest == "-") {
          ack.files.erase(id);
        } else {
          ack.files[id] = digest;
        }
      }
      rev = std::stoull(rest.back());
      ack.rev = rev;
      ++ack.stagings;
      ack.in_flight.clear();
    } else if (kind == "N") {
      ++ack.snapshots;
      ack.in_flight.clear();
    }
  }
}

TEST(KilledWhileEditing, EveryAcknowledgedStagingSurvives) {
  testing::TempDir dir;
  DiscRef disc{"Guardian's Crusade (USA)", "SLUS-00811", "unverified", std::nullopt, "game.bin"};
  fsys::path folder;
  {
    auto made = create_project({dir.path(), "Killed", disc, std::nullopt, "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    folder = made->folder;
  }
  std::mt19937 random(20261217);
  Acknowledged ack;
  std::uint64_t in_flight_landed = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      edit_until_killed(folder, static_cast<std::uint32_t>(random()), fds[1]);
    }
    ::close(fds[1]);
    // Most kills land mid-way through an edit; some before the first. Every
    // third child is first let finish one change, so the run stages however
    // slow the machine is.
    run_and_kill(child, fds[0], kill % 3 == 0 ? 1 : 0, std::chrono::microseconds(4000 + random() % 46000), ack);
    ::close(fds[0]);

    auto project = open_project_for_editing(folder);
    ASSERT_TRUE(project.has_value()) << project.error().message();
    const Manifest& m = project->manifest;
    // Saved and acknowledged, or one further: the edit under way when the
    // child died may have reached the disk before its answer.
    ASSERT_GE(m.rev, ack.rev);
    ASSERT_LE(m.rev, ack.rev + 1);
    for (const std::string& id : kIds) {
      const auto entry = m.entries.find(id);
      const auto flying = ack.in_flight.find(id);
      if (m.rev == ack.rev + 1 && flying != ack.in_flight.end()) {
        // A staging of two files that landed brought both.
        if (!flying->second.empty()) {
          ASSERT_NE(entry, m.entries.end()) << id;
          EXPECT_EQ(entry->second.current.sha256, flying->second) << id;
        }
        if (entry != m.entries.end()) {
          ack.files[id] = entry->second.current.sha256;
        } else {
          ack.files.erase(id);
        }
        ++in_flight_landed;
        continue;
      }
      const auto acked = ack.files.find(id);
      if (acked == ack.files.end()) {
        EXPECT_EQ(entry, m.entries.end()) << id;
      } else {
        ASSERT_NE(entry, m.entries.end()) << id;
        EXPECT_EQ(entry->second.current.sha256, acked->second) << id;
      }
    }
    // Its history line may not have been written: it isn't counted.
    if (m.rev == ack.rev + 1) ack.rev = m.rev;
    ack.in_flight.clear();
    // Every object the manifest names is there and whole.
    for (const auto& [id, entry] : m.entries) {
      EXPECT_TRUE(read_blob(project->objects(), entry.current.sha256).has_value()) << id;
    }
    // The history reads: a line per acknowledged staging, at most one torn
    // line per kill.
    const HistoryTail history = read_history_file(project->history_jsonl(), std::numeric_limits<std::size_t>::max());
    std::uint64_t autosaves = 0;
    for (const auto& e : history.events) autosaves += e.kind == "autosave";
    EXPECT_GE(autosaves, ack.stagings);
    EXPECT_LE(history.skipped, static_cast<std::uint64_t>(kill + 1));
    auto snapshots = list_snapshots(*project);
    ASSERT_TRUE(snapshots.has_value());
    EXPECT_GE(snapshots->size(), ack.snapshots);
    // The open cleared every temporary file a killed write left.
    for (const auto& e : fsys::recursive_directory_iterator(folder)) {
      EXPECT_FALSE(is_temp_file_name(e.path().filename().string())) << e.path();
    }
  }
  // The children got to edit (how far beyond one change each third run
  // depends on the disk's speed).
  EXPECT_GE(ack.stagings + ack.snapshots, static_cast<std::uint64_t>((kKills + 2) / 3));
  RecordProperty("stagings", static_cast<int>(ack.stagings));
  RecordProperty("in_flight_landed", static_cast<int>(in_flight_landed));
}

}  // namespace
}  // namespace tw::core::project
