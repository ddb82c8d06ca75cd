/*
 * Fetches the catalogue of published bases, downloads a chosen base file by file into its package
 * folder, and lists or opens bases already on disk. A download takes its entry from the cached
 * catalogue or fetches a new one, keeps intact files, replaces differing ones, checks the package
 * and writes its record last. Two process-wide atomics admit one download at a time and carry the
 * cancel request, while a named mutex guards the cache. Errors travel as CommandError values, and
 * a download that fails for a reason other than a cancel also drops the cache.
 */
#include "editor/commands/bases/base_fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "editor/commands/bases/download_file.hpp"
#include "editor/dispatch/progress_channel.hpp"
#include "editor/platform/http/url_display.hpp"
#include "editor/shell/app_info.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/base/downloaded.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/engine/text_ids.hpp"
#include "tw-core/json/record.hpp"

#ifndef TW_BASES_DEFAULT_URL
#define TW_BASES_DEFAULT_URL ""
#endif

namespace tw::editor::commands {

namespace {

namespace fs = std::filesystem;
namespace cb = core::base;
namespace progress = core::progress;
using core::CommandError;
using core::CommandResult;

constexpr const char* kBasesUrlVariable = "TW_BASES_URL";

// The address is stored beside the catalogue so that a lookup for another address misses instead
// of answering with the wrong server's entries.
struct CachedCatalogue {
  std::string url;
  cb::BasesCatalogue catalogue;
};

// Built on first use and shared by the whole process; the optional stays empty until a fetch has
// succeeded.
state::NamedMutex<std::optional<CachedCatalogue>>& catalogue_cache() {
  static state::NamedMutex<std::optional<CachedCatalogue>> cache{"catalogue lock"};
  return cache;
}

CommandError io_error(const fs::path& path, const std::error_code& ec) {
  return CommandError{"BASE_IO", fmt::format("{}: {}", path.string(), ec.message())};
}


std::string app_version() { return std::string(kVersion); }

// done × 100 / total without overflow, total taken as at least 1.
std::uint64_t percent_of(std::uint64_t done, std::uint64_t total) {
  // In 64 bits, done × 100 would wrap once `done` passed about 1.8 × 10^17, so the product is
  // taken in 128 bits. 50 of 200 gives 25, and 0 of 0 gives 0 because the divisor is raised to 1.
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>(static_cast<Wide>(done) * 100 / std::max<std::uint64_t>(total, 1));
}

// substr clamps its length, so a text shorter than 12 characters comes back whole.
std::string hex_prefix(std::string_view hex) { return std::string(hex.substr(0, 12)); }

// One published file being fetched into the package folder.
DownloadFileSpec package_file_spec(const fs::path& folder, const cb::PublishedFile& file) {
  return {folder, file.name, file.size, file.sha256};
}

// The handlers capture copies of the name, size and hash, so they don't depend on `file` staying
// alive.
DownloadFileErrors package_file_errors(const cb::PublishedFile& file) {
  return {"BASE_IO",
          [name = file.name, size = file.size](std::uint64_t received) {
            return CommandError{"BASE_DOWNLOAD_SIZE",
                                fmt::format("{} stopped at {} of {} bytes, so the partial file was deleted. Try again.",
                                            name, received, size)};
          },
          [name = file.name, want = file.sha256](const std::string& got) {
            return CommandError{
                "BASE_DOWNLOAD_HASH",
                fmt::format("{} doesn't match the catalogue's SHA-256 (got {}\u2026, expected {}\u2026), so it was "
                            "deleted. Try again.",
                            name, hex_prefix(got), hex_prefix(want))};
          }};
}

// One run of base_download past its busy check.
class Download {
 public:
  // Both arguments are held by reference and must outlive the object. The counters are never
  // reset, so one object serves one run.
  Download(state::AppState& app, const progress::ProgressSink& sink) : app_(app), sink_(sink) {}

  CommandResult<BaseInfo> run(const std::string& id, const std::string& version) {
    const std::string url = bases_catalogue_url();
    std::optional<cb::Published> entry = cached_catalogue_entry(url, id, version);
    // An entry absent from a cached catalogue also leads here, so a base published after that
    // catalogue was cached can still be found.
    if (!entry) {
      auto catalogue = fetch_bases_catalogue(url);
      if (!catalogue) return std::unexpected(std::move(catalogue.error()));
      const auto it = std::ranges::find_if(catalogue->bases,
                                           [&](const cb::Published& p) { return p.id == id && p.version == version; });
      // Copied out, because the catalogue it points into ends with this block.
      if (it != catalogue->bases.end()) entry = *it;
    }
    if (!entry) {
      return std::unexpected(CommandError{
          "BASE_NOT_PUBLISHED", fmt::format("{}@{} isn't in the bases catalogue any more.", id, version)});
    }
    const std::string editor = app_version();
    // Tested before any package file is requested, so a base this editor can't use costs no
    // download.
    if (!cb::fits_app(*entry, editor)) return std::unexpected(needs_newer_app_error(*entry, editor));
    auto bases = bases_folder();
    if (!bases) return std::unexpected(std::move(bases.error()));
    const fs::path dir = cb::package_dir(*bases, *entry);

    // Must be set before the first get_file, which measures progress against it. It covers files
    // already on disk as well as those still to fetch.
    total_ = cb::published_total_bytes(*entry);
    sink_(progress::Started{"Downloading " + cb::published_base_key(*entry), {"Downloading", "Checking the package"}});
    const std::string root = download_root(url);
    // The address is joined as plain text: `root` ends in "/", but entry->path has to bring its
    // own closing slash. When one file fails, this loop leaves the earlier ones in the folder, and
    // a later run can count them as intact.
    for (const cb::PublishedFile& file : entry->files) {
      if (auto got = get_file(dir, root + entry->path + file.name, file); !got) return std::unexpected(got.error());
    }
    // Step 0 is "Downloading" in the list sent with Started. A megabyte here is 1,000,000 bytes,
    // so 2,500,000 fetched bytes read "2.5 MB downloaded".
    sink_(progress::StepDone{0, fetched_ == 0 ? std::string("already downloaded")
                                               : fmt::format("{:.1f} MB downloaded", static_cast<double>(fetched_) / 1e6)});

    auto manifest = cb::check_package_manifest(dir, *entry);
    if (!manifest) {
      // The whole folder goes, so that the next try doesn't start from the files of a package that
      // failed as a whole. A failed delete is ignored, which keeps the manifest error as the one
      // reported.
      std::error_code ec;
      fs::remove_all(dir, ec);
      return std::unexpected(std::move(manifest.error()));
    }
    // Without its record the package is never listed nor opened, so a
    // download whose record can't be written has not succeeded.
    if (auto saved = cb::write_published_json(dir, http::url_without_user(url), *entry); !saved) {
      return std::unexpected(saved.error());
    }
    sink_(progress::StepDone{1, fmt::format("{} files, SHA-256 checked", entry->files.size())});
    sink_(progress::Finished{});
    return base_info(*manifest, app_);
  }

 private:
  void report(std::uint64_t done, const std::string& name) {
    sink_(progress::Progress{0, done, total_, name});
  }

  // An intact file is counted without touching the network, a differing one is deleted first, and
  // what is then missing is fetched. On success `done_` has grown by exactly file.size.
  CommandResult<void> get_file(const fs::path& dir, const std::string& url, const cb::PublishedFile& file) {
    auto state = cb::downloaded_file_state(dir, file);
    if (!state) return std::unexpected(std::move(state.error()));
    if (*state == cb::DownloadedFileState::Intact) {
      // Not added to `fetched_`, as nothing was transferred. With 100 intact bytes of 300,
      // progress jumps to 100 and the percentage to 33.
      done_ += file.size;
      last_percent_ = percent_of(done_, total_);
      report(done_, file.name);
      return {};
    }
    if (*state == cb::DownloadedFileState::Differs) {
      std::error_code ec;
      fs::remove(dir / file.name, ec);
      if (ec) return std::unexpected(io_error(dir / file.name, ec));
    }
    // Created for the first file that needs the network and reused for the rest; a package that is
    // wholly intact needs none.
    if (!client_) {
      auto client = download_client();
      if (!client) return std::unexpected(std::move(client.error()));
      client_.emplace(std::move(*client));
    }

    // Stays empty until the server has answered with a good status, so an error answer such as 404
    // opens no part file.
    std::optional<PartFile> part;
    auto open_part = [&]() -> CommandResult<void> {
      part.emplace(package_file_spec(dir, file), package_file_errors(file));
      if (auto opened = part->open(); !opened) return opened;
      report(done_, file.name);
      last_percent_ = percent_of(done_, total_);
      return {};
    };
    auto got = http_get(*client_, url, open_part, [&](std::span<const std::uint8_t> chunk) -> CommandResult<void> {
      // Cancelling is looked at as each chunk arrives, so a request made while the server is
      // silent waits for the next bytes or for the time-out.
      if (download_cancel_flag().load()) return std::unexpected(CommandError{"CANCELLED", "The download was cancelled."});
      // Checked before writing, so no byte beyond the published size reaches the part file. With a
      // size of 1000 and 900 received, a chunk of 100 passes and one of 101 is refused.
      if (part->received() + chunk.size() > file.size) {
        return std::unexpected(CommandError{
            "BASE_DOWNLOAD_SIZE",
            fmt::format("{} came in bigger than the catalogue's {} bytes, so it was deleted.", file.name, file.size)});
      }
      if (auto written = part->write(chunk); !written) return written;
      const std::uint64_t now = done_ + part->received();
      // Reports when the whole percentage changes, not for each chunk. With a total of 1000, going
      // from 251 to 254 stays at 25 and sends nothing, while 260 gives 26 and is reported.
      if (const std::uint64_t p = percent_of(now, total_); p != last_percent_) {
        last_percent_ = p;
        report(now, file.name);
      }
      return {};
    });
    if (!got) return got;
    // finish needs an opened part, so one is opened here if the transfer succeeded without
    // open_part having run.
    if (!part) {
      if (auto opened = open_part(); !opened) return opened;
    }
    if (auto finished = part->finish(); !finished) return finished;
    // Counted after finish has accepted the file, so a rejected one never enters the totals.
    done_ += file.size;
    fetched_ += file.size;
    return {};
  }

  state::AppState& app_;
  const progress::ProgressSink& sink_;
  std::optional<http::Client> client_;
  std::uint64_t total_ = 0;
  // Bytes of completed files, found intact or fetched. The file in progress is added just for
  // reports.
  std::uint64_t done_ = 0;
  // The share of `done_` that came over the network in this run.
  std::uint64_t fetched_ = 0;
  // Starts far outside 0 to 100, so no first percentage can be mistaken for one already reported.
  std::uint64_t last_percent_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace

std::string bases_catalogue_url() {
  if (const char* set = std::getenv(kBasesUrlVariable)) {
    const std::string_view value(set);
    if (core::disc::is_valid_utf8(value) && !core::disc::trim_unicode_space(value).empty()) return std::string(value);
  }
  return TW_BASES_DEFAULT_URL;
}

std::string download_root(std::string_view url) {
  // The query and fragment are cut first, so a slash inside them can't be taken for a folder.
  std::string_view u = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
  constexpr std::string_view kTail = "/bases/index.json";
  // The + 1 keeps the slash that opens the tail: a path of /x/bases/index.json leaves /x/.
  if (u.ends_with(kTail)) return std::string(u.substr(0, u.size() - kTail.size() + 1));
  const std::size_t scheme = u.find("://");
  // Points at the second slash of "://". For a bare host the last slash found is that one, which
  // fails the > test, so a "/" is appended instead. A path of /x/list.json leaves /x/.
  const std::size_t scheme_end = scheme == std::string_view::npos ? 0 : scheme + 2;
  const std::size_t slash = u.rfind('/');
  if (slash != std::string_view::npos && slash > scheme_end) return std::string(u.substr(0, slash + 1));
  return std::string(u) + "/";
}

CommandResult<http::Client> download_client(std::chrono::milliseconds read_timeout) {
  http::ClientOptions options;
  options.user_agent = fmt::format("{}/{}", kProductName, kVersion);
  options.connect_timeout = std::chrono::seconds(15);
  options.read_timeout = read_timeout;
  options.ca_file = http::ca_file_from_env();
  // The catalogue and the package files both come through this client, so the restriction covers
  // both.
  options.https_only = true;
  auto client = http::Client::create(options);
  if (!client) return std::unexpected(CommandError{"BASES_NETWORK", std::move(client.error())});
  return std::move(*client);
}

std::string url_host(std::string_view url) {
  // User information is removed before the text is cut, so it can't end up in a message. What
  // remains between "://" and the next "/" is returned, port included.
  const std::string shown = http::url_without_user(url);
  const std::size_t scheme = shown.find("://");
  const std::string_view rest =
      scheme == std::string::npos ? std::string_view(shown) : std::string_view(shown).substr(scheme + 3);
  return std::string(rest.substr(0, std::min(rest.find('/'), rest.size())));
}

CommandError download_error(const http::Failure& failure, std::string_view url) {
  if (failure.kind == http::FailureKind::Connect || failure.kind == http::FailureKind::Timeout) {
    return {"BASES_OFFLINE", fmt::format("Couldn\u2019t reach {}. Check your connection and try again.", url_host(url))};
  }
  return {"BASES_NETWORK", fmt::format("The download from {} stopped: {}. Try again.", url_host(url),
                                       http::text_without_url_users(failure.description))};
}

CommandResult<void> http_get(http::Client& client, std::string_view url, const AnswerHandler& on_answer,
                             const ChunkHandler& on_chunk) {
  // The callbacks can answer the client with no more than Continue or Stop, so the error behind a
  // stop is kept here until the transfer returns.
  std::optional<CommandError> stopped;
  auto got = client.get(
      url,
      [&](const http::Head& head) {
        // Stopping at the head keeps the body of an error page away from `on_chunk`, and so out of
        // files and the catalogue.
        if (head.status < 200 || head.status > 299) {
          const std::string shown = http::url_without_user(url);
          const std::size_t slash = shown.rfind('/');
          const std::string_view name =
              slash == std::string::npos ? std::string_view(shown) : std::string_view(shown).substr(slash + 1);
          stopped = CommandError{"BASES_HTTP", fmt::format("{} answered {} {} for {}. Try again later.", url_host(url),
                                                           head.status, http::reason_phrase(head.status), name)};
          return http::Flow::Stop;
        }
        // The handler is optional: the catalogue fetch passes an empty one, and calling an empty
        // std::function throws.
        if (on_answer) {
          if (auto ok = on_answer(); !ok) {
            stopped = std::move(ok.error());
            return http::Flow::Stop;
          }
        }
        return http::Flow::Continue;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (auto ok = on_chunk(chunk); !ok) {
          stopped = std::move(ok.error());
          return http::Flow::Stop;
        }
        return http::Flow::Continue;
      });
  // Looked at before `got`, so that a size, write or cancel error isn't replaced by the client's
  // own account of the interrupted transfer.
  if (stopped) return std::unexpected(std::move(*stopped));
  if (!got) return std::unexpected(download_error(got.error(), url));
  return {};
}

CommandResult<cb::BasesCatalogue> fetch_bases_catalogue(const std::string& url) {
  if (url.empty()) {
    return std::unexpected(
        CommandError{"BASES_NETWORK", "No bases server is set up yet: set TW_BASES_URL to the catalogue's address."});
  }
  auto client = download_client();
  if (!client) return std::unexpected(std::move(client.error()));
  core::Bytes body;
  auto got = http_get(*client, url, {}, [&](std::span<const std::uint8_t> chunk) -> CommandResult<void> {
    // Refused before it is kept: nothing past the cap is ever held.
    if (body.size() + chunk.size() > kCatalogueCap) {
      return std::unexpected(CommandError{"BASES_BAD_CATALOGUE",
                                          "The bases catalogue doesn't read: it is far bigger than a catalogue."});
    }
    body.insert(body.end(), chunk.begin(), chunk.end());
    return {};
  });
  if (!got) return std::unexpected(std::move(got.error()));
  auto catalogue = cb::parse_bases_catalogue(body);
  if (!catalogue) return std::unexpected(std::move(catalogue.error()));
  {
    // Locked after the transfer and the parsing, so a slow server doesn't hold up others who need
    // the cache. A fetch that fails returns earlier and leaves the previous catalogue in place.
    auto cache = catalogue_cache().lock();
    *cache = CachedCatalogue{url, *catalogue};
  }
  return catalogue;
}

std::optional<cb::Published> cached_catalogue_entry(std::string_view url, std::string_view id,
                                                    std::string_view version) {
  // The lock is held for the whole search, and the match is returned as a copy that stays valid
  // when the cache is replaced. If an id and version occur twice, the first one wins.
  auto cache = catalogue_cache().lock();
  if (!*cache || (*cache)->url != url) return std::nullopt;
  for (const cb::Published& p : (*cache)->catalogue.bases) {
    if (p.id == id && p.version == version) return p;
  }
  return std::nullopt;
}

// The temporary lock lasts to the end of the statement, so the reset happens under it.
void forget_bases_catalogue() { catalogue_cache().lock()->reset(); }

CommandError needs_newer_app_error(const cb::Published& entry, std::string_view version) {
  const std::string name = entry.name ? *entry.name : cb::published_base_key(entry);
  return {"BASE_NEEDS_NEWER_APP",
          fmt::format("{} needs {} {} or newer, and this is {}. Update from Settings \u2192 Updates.", name, kProductName,
                      entry.min_app, version)};
}

// `downloaded` is the caller's judgement: the catalogue passes whether the package files are
// present, the downloaded list passes true for entries whose check succeeded.
PublishedView published_view(const cb::Published& entry, std::string_view version, bool downloaded) {
  PublishedView v;
  v.id = entry.id;
  v.version = entry.version;
  v.tag = cb::published_base_key(entry);
  v.name = entry.name;
  v.summary = entry.summary;
  v.min_app = entry.min_app;
  v.published = entry.published;
  v.bytes = cb::published_total_bytes(entry);
  for (const cb::PublishedFile& f : entry.files) v.files.push_back(f.name);
  v.fits_app = cb::fits_app(entry, version);
  v.downloaded = downloaded;
  return v;
}

std::atomic<bool>& download_busy_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& download_cancel_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

CommandResult<BasesCatalogueView> bases_catalogue(dispatch::CallContext&) {
  std::string url = bases_catalogue_url();
  auto catalogue = fetch_bases_catalogue(url);
  if (!catalogue) return std::unexpected(std::move(catalogue.error()));
  auto bases = bases_folder();
  if (!bases) return std::unexpected(std::move(bases.error()));
  // The version is stored first because the loop below compares the entries with view.app_version.
  BasesCatalogueView view{http::url_without_user(url), app_version(), {}};
  for (const cb::Published& entry : catalogue->bases) {
    view.bases.push_back(
        published_view(entry, view.app_version, cb::package_files_present(cb::package_dir(*bases, entry), entry)));
  }
  return view;
}

CommandResult<BaseInfo> base_download(dispatch::CallContext&, state::AppState& app, std::string id,
                                      std::string version, shell::Channel on_event) {
  // exchange reads and sets in one step, so of two simultaneous calls just one sees false. The
  // other returns before `release` exists and therefore can't clear the flag of the running
  // download.
  if (download_busy_flag().exchange(true)) {
    return std::unexpected(CommandError{"BASE_DOWNLOAD_BUSY", "A base is already downloading."});
  }
  // Cleared after the last event and before the answer goes out.
  struct Release {
    ~Release() { download_busy_flag().store(false); }
  } release;
  // Clears a cancel left from earlier. It has to follow the busy check, or a refused second call
  // would wipe out a cancel meant for the running download.
  download_cancel_flag().store(false);
  const progress::ProgressSink sink = dispatch::channel_sink(std::move(on_event));
  auto result = Download(app, sink).run(id, version);
  if (!result) {
    // The entry it followed may be what changed on the server: the next try
    // reads the catalogue afresh.
    if (result.error().code != "CANCELLED") forget_bases_catalogue();
    // A cancelled run ends in a Failed event too, with the code CANCELLED.
    sink(progress::Failed{result.error().code, result.error().message});
  }
  return result;
}

// Sets the flag and returns without waiting for the download to stop. With none running it has no
// effect, as the next download clears it.
void base_download_cancel(dispatch::CallContext&) { download_cancel_flag().store(true); }

CommandResult<DownloadedBasesView> bases_downloaded(dispatch::CallContext& ctx) {
  auto bases = bases_folder();
  if (!bases) return std::unexpected(std::move(bases.error()));
  auto listed = ctx.blocking([&] { return cb::list_downloaded_bases(*bases); });
  if (!listed) return std::unexpected(CommandError{"BASE_IO", std::move(listed.error().message)});
  DownloadedBasesView view{app_version(), {}, {}};
  for (const cb::DownloadedBase& item : *listed) {
    // One damaged package doesn't fail the list: it goes to `changed` with the reason, whereas an
    // error from the listing itself ends the command.
    if (item.check) {
      view.bases.push_back(published_view(item.saved.base, view.app_version, true));
    } else {
      view.changed.push_back({cb::published_base_key(item.saved.base), item.saved.base.name, item.check.error().message});
    }
  }
  return view;
}

CommandResult<BaseInfo> base_open_downloaded(dispatch::CallContext& ctx, state::AppState& app, std::string id,
                                             std::string version) {
  auto bases = bases_folder();
  if (!bases) return std::unexpected(std::move(bases.error()));
  auto opened = ctx.blocking([&] { return cb::open_saved_base(*bases, id, version); });
  // Two layers of failure: the outer one becomes BASE_IO, while the inner one is the base's own
  // error and keeps its code.
  if (!opened) return std::unexpected(CommandError{"BASE_IO", std::move(opened.error().message)});
  if (!*opened) return std::unexpected(std::move(opened->error()));
  const std::string editor = app_version();
  // The required version comes from the saved record, so the check works without the catalogue or
  // a network.
  if (!cb::fits_app((*opened)->saved.base, editor)) {
    return std::unexpected(needs_newer_app_error((*opened)->saved.base, editor));
  }
  return base_info((*opened)->base, app);
}

void register_base_fetch_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::channel;
  // Bindings follow the order of each function's parameters after the call context: state, id,
  // version, then the channel.
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_async("bases_catalogue", &bases_catalogue);
  table.add_async("base_download", &base_download, app, arg<std::string>("id"), arg<std::string>("version"),
                  channel("onEvent"));
  table.add_inline("base_download_cancel", &base_download_cancel);
  table.add_async("bases_downloaded", &bases_downloaded);
  table.add_async("base_open_downloaded", &base_open_downloaded, app, arg<std::string>("id"),
                  arg<std::string>("version"));
}

}  // namespace tw::editor::commands
