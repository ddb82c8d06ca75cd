#pragma once
// Published bases over the network: the catalogue address and its download
// root, the download client and the way its failures read, the catalogue
// fetch and its process-wide cache, and the commands bases_catalogue,
// base_download (asynchronous, progress on `onEvent`), base_download_cancel,
// bases_downloaded and base_open_downloaded.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/commands/disc/bases.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/platform/http/http_client.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/base/catalogue.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

// One published base as the base picker shows it.
struct PublishedView {
  std::string id;
  std::string version;
  std::string tag;
  std::optional<std::string> name;
  std::optional<std::string> summary;
  std::string min_app;
  std::optional<std::string> published;
  std::uint64_t bytes = 0;
  std::vector<std::string> files;
  bool fits_app = false;
  bool downloaded = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PublishedView>(
        "PublishedView", field("id", &PublishedView::id), field("version", &PublishedView::version),
        field("tag", &PublishedView::tag), field("name", &PublishedView::name),
        field("summary", &PublishedView::summary), field("minApp", &PublishedView::min_app),
        field("published", &PublishedView::published), field("bytes", &PublishedView::bytes),
        field("files", &PublishedView::files), field("fitsApp", &PublishedView::fits_app),
        field("downloaded", &PublishedView::downloaded));
  }
};

struct BasesCatalogueView {
  std::string url;
  std::string app_version;
  std::vector<PublishedView> bases;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BasesCatalogueView>("BasesCatalogueView", field("url", &BasesCatalogueView::url),
                                      field("appVersion", &BasesCatalogueView::app_version),
                                      field("bases", &BasesCatalogueView::bases));
  }
};

// A downloaded base whose files no longer pass their check.
struct ChangedDownload {
  std::string tag;
  std::optional<std::string> name;
  std::string message;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChangedDownload>("ChangedDownload", field("tag", &ChangedDownload::tag),
                                   field("name", &ChangedDownload::name),
                                   field("message", &ChangedDownload::message));
  }
};

struct DownloadedBasesView {
  std::string app_version;
  std::vector<PublishedView> bases;
  std::vector<ChangedDownload> changed;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DownloadedBasesView>("DownloadedBasesView",
                                       field("appVersion", &DownloadedBasesView::app_version),
                                       field("bases", &DownloadedBasesView::bases),
                                       field("changed", &DownloadedBasesView::changed));
  }
};

// The largest catalogue body read; one byte more is refused as it arrives.
inline constexpr std::uint64_t kCatalogueCap = 1'048'576;

// TW_BASES_URL when it is valid text holding more than white space (used as
// set), else the built-in default, which is empty unless the build sets one.
std::string bases_catalogue_url();
// The folder the catalogue's relative paths are taken against, ending in "/".
std::string download_root(std::string_view catalogue_url);
// A fresh client with the editor's user agent and time-outs (BASES_NETWORK):
// 15 s to connect and `read_timeout` (30 s unless a caller's test shortens
// it) for the next bytes of a head or a body.
core::CommandResult<http::Client> download_client(std::chrono::milliseconds read_timeout = std::chrono::seconds(30));
// The server part of an address as messages name it: the port kept, user
// information ("user:password@") never shown.
std::string url_host(std::string_view url);
// BASES_OFFLINE for a failed connection or a time-out, else BASES_NETWORK.
core::CommandError download_error(const http::Failure& failure, std::string_view url);

// Receives each piece of a body; an error stops the transfer and is the answer.
using ChunkHandler = std::function<core::CommandResult<void>(std::span<const std::uint8_t>)>;
// Runs once the answer's status is known good, before any of its body.
using AnswerHandler = std::function<core::CommandResult<void>()>;
// One GET whose answer must be 200 to 299 (BASES_HTTP otherwise): the body
// streams to `on_chunk`. Transport failures go through download_error.
core::CommandResult<void> http_get(http::Client& client, std::string_view url, const AnswerHandler& on_answer,
                                   const ChunkHandler& on_chunk);

// Fetches, caps at kCatalogueCap and reads the catalogue; on success it
// replaces the process-wide cache.
core::CommandResult<core::base::BasesCatalogue> fetch_bases_catalogue(const std::string& url);
// The cached catalogue's copy of the entry when the cache came from `url`.
std::optional<core::base::Published> cached_catalogue_entry(std::string_view url, std::string_view id,
                                                            std::string_view version);
// Drops the cached catalogue: the next download fetches it again. A failed
// download does this itself.
void forget_bases_catalogue();

core::CommandError needs_newer_app_error(const core::base::Published& entry, std::string_view app_version);
PublishedView published_view(const core::base::Published& entry, std::string_view app_version, bool downloaded);

// The process-wide flags of the one running download.
std::atomic<bool>& download_busy_flag();
std::atomic<bool>& download_cancel_flag();

core::CommandResult<BasesCatalogueView> bases_catalogue(dispatch::CallContext& ctx);
core::CommandResult<BaseInfo> base_download(dispatch::CallContext& ctx, state::AppState& app, std::string id,
                                            std::string version, shell::Channel on_event);
void base_download_cancel(dispatch::CallContext& ctx);
core::CommandResult<DownloadedBasesView> bases_downloaded(dispatch::CallContext& ctx);
core::CommandResult<BaseInfo> base_open_downloaded(dispatch::CallContext& ctx, state::AppState& app, std::string id,
                                                   std::string version);

void register_base_fetch_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
