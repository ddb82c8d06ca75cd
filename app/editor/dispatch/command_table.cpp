/*
 * Keeps the commands sorted by name length and then bytes, with an index of where each length
 * starts. Adding rebuilds that index, and lookup uses it to search only the names of one length.
 */
#include "editor/dispatch/command_table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tw::editor::dispatch {

namespace {

bool name_less(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

[[noreturn]] void bad_command(std::string_view why, std::string_view name) {
  const std::string line = std::string(why) + ": " + std::string(name) + "\n";
  std::fputs(line.c_str(), stderr);
  std::abort();
}

}  // namespace

void CommandTable::add(std::string name, Mode mode, Glue glue, std::vector<ArgInfo> args) {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) bad_command("command name length", name);
  auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const CommandEntry& e, const std::string& n) { return name_less(e.name, n); });
  if (at != entries_.end() && at->name == name) bad_command("command added twice", name);
  entries_.insert(at, CommandEntry{std::move(name), mode, std::move(glue), std::move(args)});
  first_.fill(entries_.size());
  // Going backwards, the lowest position of each length is written last and stays. Names of
  // lengths 7, 8, 8 and 9 give starts 0, 1 and 3, and 4 from length 10 on.
  for (std::size_t i = entries_.size(); i-- > 0;) first_[entries_[i].name.size()] = i;
  // A length without names starts where the next length does.
  for (std::size_t n = kMaxNameLength + 1; n-- > 0;) first_[n] = std::min(first_[n], first_[n + 1]);
}

// The length check also keeps both index reads inside first_. The pointer returned goes into
// entries_, so a later add can invalidate it.
const CommandEntry* CommandTable::find(std::string_view name) const {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return nullptr;
  const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(first_[name.size()]);
  const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(first_[name.size() + 1]);
  auto at = std::lower_bound(begin, end, name, [](const CommandEntry& e, std::string_view n) { return e.name < n; });
  return at != end && at->name == name ? &*at : nullptr;
}

}  // namespace tw::editor::dispatch
