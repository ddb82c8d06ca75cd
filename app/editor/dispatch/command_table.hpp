#pragma once
// The command table: every command by name with its glue and mode. Each area
// adds its own commands at start-up, one line each:
//
//   table.add_inline("disc_close", &disc_close, state<AppState>("state"));
//   table.add_async("disc_open", &disc_open, state<AppState>("state"), arg<std::string>("path"), ...);
//
// Names are area, underscore, action in snake_case, 7 to 23 characters.
// Lookup compares lengths first, then the bytes of the names of that length;
// it is exact and case-sensitive, and allocates nothing.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dispatch/glue.hpp"

namespace tw::editor::dispatch {

enum class Mode : std::uint8_t {
  Inline,  // runs whole on the thread that delivered the call
  Async,   // runs as a task on the async runtime; the call is answered later
};

inline constexpr std::size_t kMinNameLength = 7;
inline constexpr std::size_t kMaxNameLength = 23;

struct CommandEntry {
  std::string name;
  Mode mode = Mode::Inline;
  Glue glue;
  std::vector<ArgInfo> args;  // as declared, for checks over the whole table
};

class CommandTable {
 public:
  // Adds a command. A name outside 7 to 23 characters, or one added twice, is
  // a programming fault that stops the program.
  void add(std::string name, Mode mode, Glue glue, std::vector<ArgInfo> args = {});

  template <class Body, class... A>
  void add_inline(std::string name, Body body, A... args) {
    add(std::move(name), Mode::Inline, make_glue(std::move(body), args...), describe_args(args...));
  }
  template <class Body, class... A>
  void add_async(std::string name, Body body, A... args) {
    add(std::move(name), Mode::Async, make_glue(std::move(body), args...), describe_args(args...));
  }

  // The command of exactly this name, or null.
  const CommandEntry* find(std::string_view name) const;

  // Every entry, by length and then bytes.
  const std::vector<CommandEntry>& entries() const { return entries_; }

 private:
  std::vector<CommandEntry> entries_;
  // entries_[first_[n] .. first_[n + 1]) hold the names of length n.
  std::array<std::size_t, kMaxNameLength + 2> first_{};
};

}  // namespace tw::editor::dispatch
