#include "tw-core/base/loaded_base.hpp"

#include <system_error>

#include "tw-core/base/exe_layout.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/platform/path_component.hpp"

namespace tw::core::base {

namespace fs = std::filesystem;

namespace {

// Whether `path` lies in `root`, both canonical, compared component by component.
bool within(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace

namespace {

// The folder made canonical and `name` below it with every link resolved,
// when it is a regular file inside the folder.
struct Resolved {
  fs::path root;
  fs::path rel;
};

std::optional<Resolved> resolve_in_folder(const fs::path& folder, std::string_view name) {
  const fs::path rel(name);
  if (name.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  // Each part is one plain name ("." aside): a NUL would cut the name short
  // where the system reads it, and a backslash is a separator elsewhere.
  for (const auto& part : rel) {
    if (part != "." && !platform::is_path_component(part.native())) return std::nullopt;
  }
  const fs::path joined = folder / rel;
  std::error_code ec;
  if (!fs::is_regular_file(joined, ec)) return std::nullopt;
  // A symbolic link inside the folder may not lead out of it.
  fs::path root = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return std::nullopt;
  const fs::path target = fs::canonical(joined, ec);
  if (ec || !within(root, target)) return std::nullopt;
  fs::path inside = target.lexically_relative(root);
  return Resolved{std::move(root), std::move(inside)};
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

std::optional<fs::path> contained_base_file(const fs::path& folder, std::string_view name) {
  if (!resolve_in_folder(folder, name)) return std::nullopt;
  return folder / fs::path(name);
}

std::expected<Bytes, std::string> read_base_file(const fs::path& folder, std::string_view name, std::uint64_t cap) {
  const auto resolved = resolve_in_folder(folder, name);
  if (!resolved) {
    std::error_code ec;
    const bool absent = !fs::exists(fs::symlink_status(folder / fs::path(name), ec));
    return std::unexpected(absent ? std::make_error_code(std::errc::no_such_file_or_directory).message()
                                  : std::string("not a file inside the base folder"));
  }
  auto bytes = platform::read_file_beneath(resolved->root, resolved->rel, cap);
  if (!bytes) return std::unexpected(error_text(bytes.error()));
  return std::move(*bytes);
}

fs::path base_file_path(const LoadedBase& base, std::string_view name) { return base.folder / fs::path(name); }

CommandResult<LoadedBase> load_base_manifest(const fs::path& folder) {
  const fs::path manifest_path = folder / "base.json";
  // Read below the folder: base.json itself is never a link, nor bigger than a manifest.
  auto bytes = platform::read_file_beneath(folder, "base.json", kManifestCap);
  if (!bytes) {
    return std::unexpected(CommandError{"BASE_NO_MANIFEST", manifest_path.string() + ": " + bytes.error().message()});
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!disc::is_valid_utf8(text)) {
    return std::unexpected(CommandError{"BASE_NO_MANIFEST", manifest_path.string() + ": stream did not contain valid UTF-8"});
  }
  auto manifest = json::from_text<BaseManifest>(text);
  if (!manifest) {
    return std::unexpected(CommandError{"BASE_BAD_MANIFEST", "base.json doesn't read: " + manifest.error().to_string()});
  }
  if (manifest->id.empty() || manifest->id.find_first_of("/\\@") != std::string::npos) {
    return std::unexpected(CommandError{"BASE_BAD_MANIFEST", "base.json needs an id without slashes or @."});
  }
  // Both become part of the image folder's name in the bases folder.
  if (!platform::is_path_component(manifest->id) || !platform::is_path_component(manifest->version)) {
    return std::unexpected(CommandError{
        "BASE_BAD_MANIFEST", "base.json needs an id and a version that are plain names (no slashes, NUL, . or ..)."});
  }
  // The manifest's profile no longer shows a key the layout gives twice.
  std::optional<layout::Layout> exe_layout = read_exe_layout(text);

  std::vector<const std::string*> named{&manifest->patch.bps};
  if (manifest->catalogues.flags) named.push_back(&*manifest->catalogues.flags);
  if (manifest->savestates.boot) named.push_back(&*manifest->savestates.boot);
  for (const std::string* name : named) {
    if (!contained_base_file(folder, *name)) {
      return std::unexpected(
          CommandError{"BASE_MISSING_FILE", "base.json names " + *name + ", which isn't in the package."});
    }
  }
  return LoadedBase{folder, std::move(*manifest), std::move(exe_layout)};
}

void register_base_exe_layout(const LoadedBase& base) {
  if (base.exe_layout) layout::register_exe_layout(*base.exe_layout);
}

CommandResult<std::optional<savestate::ReduxSaveState>> load_base_savestate(const LoadedBase& base) {
  using State = std::optional<savestate::ReduxSaveState>;
  const auto& name = base.manifest.savestates.boot;
  if (!name) return State();
  auto bytes = read_base_file(base.folder, *name, kSavestateCap);
  if (!bytes) return std::unexpected(CommandError{"BASE_IO", *name + ": " + bytes.error()});
  auto state = savestate::read_redux_save_state(std::move(*bytes));
  if (!state) return std::unexpected(CommandError{state.error().code, *name + ": " + state.error().message});
  return State(std::move(*state));
}

}  // namespace tw::core::base
