/*
 * Checks the chosen emulator program and BIOS dump, and builds the setup report, the launch
 * command and the sentence that says what is still needed. A stored choice is trimmed, then probed
 * on disk, and the missing sentence reads the resulting items: no path means choose, a path
 * without ok means fix. Bad choices are thus reported as text inside the items, while a failed
 * save or an unavailable emulator folder fails the whole command. Changing a path saves it first,
 * then probes afresh by building the whole report.
 */
#include "editor/redux/setup.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "editor/redux/attach.hpp"
#include "editor/redux/profile.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/capped_read.hpp"

namespace tw::editor::redux {

namespace {

namespace fsys = std::filesystem;
using core::release::ReleaseId;

constexpr std::size_t kBiosSize = 524'288;
constexpr std::string_view kVersionMark = "System ROM Version ";

// wanted is given in lower case without its dot: ".App" has 3 + 1 characters and matches "app".
bool extension_is(const fsys::path& path, std::string_view wanted) {
  const std::string ext = path.extension().string();
  if (ext.size() != wanted.size() + 1) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ext[i + 1])) != wanted[i]) return false;
  }
  return true;
}

bool is_runnable_file(const fsys::file_status& status) {
  constexpr auto kExec = fsys::perms::owner_exec | fsys::perms::group_exec | fsys::perms::others_exec;
  return fsys::is_regular_file(status) && (status.permissions() & kExec) != fsys::perms::none;
}

struct RegionTexts {
  std::string_view long_text;
  std::string_view short_text;
};

RegionTexts region_texts(char letter) {
  if (letter == 'J') return {"a Japanese PlayStation (SCPH-1000, 5500, 7000\u2026)", "a Japanese"};
  if (letter == 'E') return {"a European PlayStation (SCPH-1002, 5502, 7002\u2026)", "a European"};
  return {"an American PlayStation (SCPH-1001, 5501, 7001\u2026)", "an American"};
}

std::optional<std::string> trimmed_choice(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  const std::string_view t = core::disc::trim_unicode_space(*stored);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

std::variant<fsys::path, std::string> resolve_redux_program(const fsys::path& path) {
  std::error_code ec;
  const auto status = fsys::status(path, ec);
  if (ec || !fsys::exists(status)) return std::string("not found");
  if (!fsys::is_directory(status)) {
    if (is_runnable_file(status)) return path;
    return std::string("not executable (chmod +x)");
  }
  if (!extension_is(path, "app")) return std::string("a folder, not a program");
  std::vector<fsys::path> candidates;
  fsys::directory_iterator listing(path / "Contents" / "MacOS", ec);
  if (ec) return std::string("an app bundle without Contents/MacOS");
  for (const auto& entry : listing) {
    // Its own error code, so an entry that can't be looked at is passed over and the rest still
    // count.
    std::error_code entry_ec;
    const auto entry_status = entry.status(entry_ec);
    if (!entry_ec && is_runnable_file(entry_status)) candidates.push_back(entry.path());
  }
  if (candidates.empty()) return std::string("an app bundle with no program in Contents/MacOS");
  // A directory listing has no set order. Sorting makes the fallback the same on each call when no
  // program has the bundle's name, as PCSX-Redux has in PCSX-Redux.app.
  std::ranges::sort(candidates);
  const std::string bundle = path.stem().string();
  for (const auto& c : candidates) {
    if (c.filename().string() == bundle) return c;
  }
  return candidates.front();
}

std::string display_file_name(const fsys::path& path) {
  // A path ending in a slash has an empty file name, so the whole path is shown instead.
  const fsys::path name = path.filename();
  return name.empty() ? path.string() : name.string();
}

// A region letter wins over position: the first terminated, readable version text is kept as a
// fallback while the search goes on for one that ends in a space and A, E or J. A dump of the
// right size with no version text is still accepted, with neither version nor region.
std::variant<std::string, BiosIdentity> identify_bios(core::ByteSpan bytes) {
  if (bytes.size() != kBiosSize) return fmt::format("{} bytes; a PlayStation BIOS has 524,288", bytes.size());
  std::optional<std::string> fallback;
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = all.find(kVersionMark); at != std::string_view::npos; at = all.find(kVersionMark, at + 1)) {
    // The closing zero must lie within these 64 bytes, so a text has at most 63; near the end of
    // the dump substr gives a shorter window.
    const std::string_view window = all.substr(at, 64);
    const std::size_t zero = window.find('\0');
    if (zero == std::string_view::npos) continue;
    const std::string_view text = window.substr(0, zero);
    if (!core::disc::is_valid_utf8(text)) continue;
    const std::size_t space = text.rfind(' ');
    // Exactly one character after the last space: "System ROM Version 4.1 12/16/97 E" has 33
    // characters and its last space at index 31, and 33 - 31 = 2.
    if (space != std::string_view::npos && text.size() - space == 2) {
      const char letter = text.back();
      if (letter == 'A' || letter == 'E' || letter == 'J') return BiosIdentity{std::string(text), letter};
    }
    if (!fallback) fallback = std::string(text);
  }
  return BiosIdentity{fallback, std::nullopt};
}

// The path is kept in the item even when it fails, which is how setup_missing_sentence tells a bad
// choice from none.
SetupItem probe_redux_path(const std::optional<std::string>& stored) {
  SetupItem item;
  item.path = trimmed_choice(stored);
  if (!item.path) {
    item.detail = "Not chosen \u00b7 PCSX-Redux (the pcsx-redux program, or PCSX-Redux.app)";
    return item;
  }
  auto resolved = resolve_redux_program(*item.path);
  if (auto* reason = std::get_if<std::string>(&resolved)) {
    item.detail = fmt::format("{} \u00b7 {}", display_file_name(*item.path), *reason);
    return item;
  }
  item.program = std::get<fsys::path>(resolved);
  item.ok = true;
  item.detail = item.program->string();
  return item;
}

SetupItem probe_bios_path(const std::optional<std::string>& stored, ReleaseId release) {
  const auto& info = core::release::release_info(release);
  SetupItem item;
  item.path = trimmed_choice(stored);
  if (!item.path) {
    item.detail = fmt::format("Not chosen \u00b7 a 512 KB BIOS dump from {}", region_texts(info.console_region).long_text);
    return item;
  }
  const std::string file = display_file_name(*item.path);
  std::error_code ec;
  const auto status = fsys::status(*item.path, ec);
  if (ec || !fsys::is_regular_file(status)) {
    item.detail = fmt::format("{} \u00b7 not found", file);
    return item;
  }
  const auto size = fsys::file_size(*item.path, ec);
  if (ec) {
    item.detail = fmt::format("{} \u00b7 not found", file);
    return item;
  }
  core::Bytes bytes;
  // The size is compared before reading, so a large file chosen by mistake is never loaded.
  if (size == kBiosSize) {
    auto read = core::platform::read_file_capped(*item.path, kBiosSize);
    if (!read) {
      item.detail = fmt::format("{} \u00b7 not found", file);
      return item;
    }
    bytes = std::move(*read);
  } else {
    item.detail = fmt::format("{} \u00b7 {} bytes; a PlayStation BIOS has 524,288", file, size);
    return item;
  }
  auto identity = identify_bios(bytes);
  if (auto* error = std::get_if<std::string>(&identity)) {
    item.detail = fmt::format("{} \u00b7 {}", file, *error);
    return item;
  }
  const auto& found = std::get<BiosIdentity>(identity);
  const std::string version = found.version.value_or("512 KB, no version string");
  // Without a region there is nothing to compare with the release, so the dump is accepted with
  // whatever version text it has.
  if (!found.region) {
    item.ok = true;
    item.detail = fmt::format("{} \u00b7 {}", file, version);
  } else if (*found.region == info.console_region) {
    item.ok = true;
    item.detail = fmt::format("{} \u00b7 {} \u00b7 {}", file, version, info.region);
  } else {
    item.detail = fmt::format("{} \u00b7 {} \u00b7 {} BIOS: {} needs {} one", file, version,
                              region_texts(*found.region).short_text, info.title,
                              region_texts(info.console_region).short_text);
  }
  return item;
}

// With no emulator chosen and a bad BIOS the result starts "Choose PCSX-Redux, and fix a BIOS (",
// followed by the BIOS item's detail. Fix takes a capital when it opens the sentence.
std::optional<std::string> setup_missing_sentence(const SetupItem& redux, const SetupItem& bios) {
  std::vector<std::string> choose;
  std::vector<std::string> fix;
  for (const auto& [label, item] : {std::pair<std::string_view, const SetupItem*>{"PCSX-Redux", &redux},
                                    std::pair<std::string_view, const SetupItem*>{"a BIOS", &bios}}) {
    if (!item->path) {
      choose.emplace_back(label);
    } else if (!item->ok) {
      fix.push_back(fmt::format("{} ({})", label, item->detail));
    }
  }
  if (choose.empty() && fix.empty()) return std::nullopt;
  std::vector<std::string> parts;
  if (!choose.empty()) parts.push_back(fmt::format("Choose {}", fmt::join(choose, " and ")));
  if (!fix.empty()) parts.push_back(fmt::format("{} {}", choose.empty() ? "Fix" : "fix", fmt::join(fix, " and ")));
  return fmt::format("{} so Tarnwick can launch Redux. Both are in Settings \u2192 Emulator too.",
                     fmt::join(parts, ", and "));
}

std::string quote_command_word(std::string_view word) {
  const auto safe = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("%+,-./:=@_", c) != nullptr;
  };
  // strchr also finds the string's closing zero, so a zero character has to be ruled out before
  // safe is asked. An empty word is quoted too, since '' is what keeps it an argument in a shell.
  if (!word.empty() && std::ranges::all_of(word, [&](char c) { return c != '\0' && safe(c); })) {
    return std::string(word);
  }
  std::string out = "'";
  for (const char c : word) {
    // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and opens
    // them again: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

std::string redux_command_line(std::string_view program, std::uint16_t port, std::string_view script) {
  const std::string port_text = std::to_string(port);
  const std::string_view words[] = {program, "-webserver", "-webserver-port", port_text, "-dofile", script};
  std::string out;
  for (const auto w : words) {
    if (!out.empty()) out += ' ';
    out += quote_command_word(w);
  }
  return out;
}

core::CommandResult<SetupReport> redux_setup_report(state::AppState& app, Launcher& launcher) {
  const settings::Settings loaded = settings::load_settings();
  SetupReport report;
  report.redux = probe_redux_path(loaded.emulator.redux_path);
  report.bios = probe_bios_path(loaded.emulator.bios_path, open_release(app));
  report.missing = setup_missing_sentence(report.redux, report.bios);
  report.ready = !report.missing;
  // The reap comes before read_last_exit because it is what stores the text of an emulator that
  // has just ended.
  report.launched = reap_launched_redux(launcher);
  if (!report.launched) report.exited = read_last_exit(launcher);
  auto folder = emu_dir();
  if (!folder) return std::unexpected(folder.error());
  report.profile = redux_profile_paths(*folder).profile.string();
  return report;
}

core::CommandResult<SetupReport> set_emulator_path(state::AppState& app, Launcher& launcher, const std::string& which,
                                                   const std::optional<std::string>& path) {
  // Checked before anything is saved, because the choice below takes whatever isn't bios to mean
  // redux.
  if (which != "bios" && which != "redux") {
    return std::unexpected(core::CommandError{"BAD_ARGUMENTS", fmt::format("No emulator path \u201c{}\u201d.", which)});
  }
  // A blank or absent path is stored as none, which clears the choice. A path isn't checked before
  // it is saved; the report returned says whether it works.
  const std::optional<std::string> value = trimmed_choice(path);
  auto saved = settings::update_settings([&](settings::Settings& s) {
    (which == "bios" ? s.emulator.bios_path : s.emulator.redux_path) = value;
  });
  if (!saved) return std::unexpected(saved.error());
  return redux_setup_report(app, launcher);
}

core::CommandResult<ReduxLua> install_redux_lua(std::uint16_t port) {
  auto folder = emu_dir();
  if (!folder) return std::unexpected(folder.error());
  const fsys::path script = *folder / "tarnwick-redux.lua";
  if (auto installed = install_redux_script(script); !installed) {
    return std::unexpected(core::CommandError{
        "EMU_LUA_WRITE", fmt::format("Couldn't write {}: {}", script.string(), installed.error().message())});
  }
  const SetupItem redux = probe_redux_path(settings::load_settings().emulator.redux_path);
  // Without a working choice the command uses the bare name, which a shell looks up on its PATH,
  // so the user still gets a command line.
  const std::string program = redux.ok && redux.program ? redux.program->string() : "pcsx-redux";
  return ReduxLua{script.string(), redux_command_line(program, port, script.string())};
}

}  // namespace tw::editor::redux
