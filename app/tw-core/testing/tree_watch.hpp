#pragma once
// Everything done below a folder from the moment a TreeWatch is made: each
// open, read, write, listing, creation, rename and removal of it and of what
// is in it, as the kernel reports them (inotify). A test that must show a
// folder was never reached, not even read, makes one and checks it saw
// nothing. Reports are taken as the calls happen, so no waiting is needed.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tw::core::testing {

class TreeWatch {
 public:
  // Watches `root` and every folder below it (not following links).
  explicit TreeWatch(const std::filesystem::path& root);
  ~TreeWatch();
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // What was done since the last call, one line each ("open secret",
  // "modify probe.json", "open ." for the folder itself); empty: nothing.
  std::vector<std::string> events();

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::filesystem::path>> watches_;
};

// Everything below `dir` (links not followed), by relative path: a file's
// bytes as text, "folder", or "link <target>". Two listings taken before and
// after a run show whether it changed anything there.
std::map<std::string, std::string> tree_listing(const std::filesystem::path& dir);

}  // namespace tw::core::testing
