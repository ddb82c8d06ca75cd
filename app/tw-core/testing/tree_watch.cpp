/*
 * Records file activity through one inotify descriptor with a watch per folder, since inotify
 * doesn't watch subfolders by itself. The constructor sets the watches, and each later call drains
 * the kernel's queue and turns the records into lines with relative paths. A separate listing
 * function captures the content of a tree for comparison.
 */
#include "tw-core/testing/tree_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tw::core::testing {

namespace {

namespace fsys = std::filesystem;

constexpr std::uint32_t kWatched = IN_ALL_EVENTS | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Tests bits instead of comparing the mask, which can carry extra flags such as IN_ISDIR.
std::string what(std::uint32_t mask) {
  if (mask & IN_OPEN) return "open";
  if (mask & IN_ACCESS) return "read";
  if (mask & IN_MODIFY) return "modify";
  if (mask & IN_CREATE) return "create";
  if (mask & IN_DELETE) return "delete";
  if (mask & IN_MOVED_FROM) return "move from";
  if (mask & IN_MOVED_TO) return "move to";
  if (mask & IN_ATTRIB) return "change";
  if (mask & IN_CLOSE_WRITE) return "close written";
  if (mask & IN_CLOSE_NOWRITE) return "close";
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return "remove";
  return "event";
}

}  // namespace

TreeWatch::TreeWatch(const fsys::path& root) {
  // Non-blocking, so that reading an empty queue returns at once instead of hanging the test.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
  // The walk finishes before the first watch is set, or it would report its own opens and reads.
  // Folders created later get no watch.
  std::vector<fsys::path> folders{root};
  for (const auto& entry : fsys::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink()) folders.push_back(entry.path());
  }
  for (const fsys::path& folder : folders) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatched);
    if (wd < 0) throw std::runtime_error("inotify: can't watch " + folder.string());
    watches_.emplace_back(wd, fsys::relative(folder, root));
  }
}

TreeWatch::~TreeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> TreeWatch::events() {
  std::vector<std::string> out;
  // Aligned because the records are read in place through a cast pointer.
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      // Records vary in length: the fixed part, then `len` bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Sent by the kernel when a watch ends, not by an access.
      if (event->mask & IN_IGNORED) continue;
      fsys::path where;
      for (const auto& [wd, rel] : watches_) {
        if (wd == event->wd) where = rel;
      }
      if (event->len > 0) where /= event->name;
      // The root's own path is ".", so "./secret" becomes "secret".
      out.push_back(what(event->mask) + " " + where.lexically_normal().string());
    }
  }
  return out;
}

std::map<std::string, std::string> tree_listing(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string rel = std::filesystem::relative(entry.path(), dir).string();
    // Links come first: is_regular_file follows them and would list the target's bytes.
    if (entry.is_symlink()) {
      out.emplace(rel, "link " + std::filesystem::read_symlink(entry.path()).string());
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      out.emplace(rel, std::string(std::istreambuf_iterator<char>(in), {}));
    } else {
      out.emplace(rel, "folder");
    }
  }
  return out;
}

}  // namespace tw::core::testing
