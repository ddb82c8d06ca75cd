#pragma once
// The editor's self-updater: reads the release manifest (latest.json), says
// whether a newer version is published, downloads it, checks its minisign
// signature and puts the new program file in place of the running one.
//
// The manifest: {"version", "notes", "pub_date", "platforms": {target: {"url",
// "signature"}}}; `signature` is the Base64 of the .minisig file text.
//
//   auto updater = Updater::create(configured(current_version));
//   auto found = updater->check();                 // none: up to date
//   updater->download_and_install(**found, on_piece, on_downloaded);
//   restart_program(updater->config().install_target);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/platform/http/http_client.hpp"
#include "editor/platform/program_file.hpp"
#include "editor/updater/minisign.hpp"

namespace tw::editor::updater {

enum class UpdateErrorKind {
  NotFound,   // no valid release manifest at the endpoint
  Offline,    // a request failed, or the download answered a status outside 200 to 299
  NoBuild,    // the manifest has no entry for this computer's target nor a fallback
  Signature,  // the download is not signed by the key for the announced version
  Failed,     // anything else: configuration, signature text, writing, installing
};

struct UpdateError {
  UpdateErrorKind kind = UpdateErrorKind::Failed;
  std::string message;  // the updater's own description
};

struct UpdaterConfig {
  std::string endpoint;    // HTTPS address of latest.json
  std::string public_key;  // Base64 of the minisign public-key file
  std::string current_version;
  // Manifest targets in the order they are looked for.
  std::vector<std::string> targets;
  // The program file an install replaces; empty: the running executable.
  std::filesystem::path install_target;
  http::ClientOptions http;
};

// The application's configuration: the endpoint and key built in (empty
// unless the build sets them), each replaced by TW_UPDATE_URL and
// TW_UPDATE_PUBKEY when those are set and not empty; this computer's targets;
// trusted roots from TW_TLS_CA_FILE.
UpdaterConfig configured(std::string current_version);

// This computer's manifest targets, most specific first.
std::vector<std::string> platform_targets();

// A newer release the manifest announces, with what is needed to install it.
struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;  // as written, when a string
  std::optional<std::string> pub_date;  // as written, when a string
  std::string raw_manifest;          // the manifest's JSON text
  std::string target;                // the platforms entry chosen
  std::string url;
  std::string signature;
};

// A download never grows past this; a larger one fails.
inline constexpr std::uint64_t kMaxDownloadBytes = 1ull << 30;
// A manifest larger than this is not a manifest.
inline constexpr std::uint64_t kMaxManifestBytes = 1ull << 20;

class Updater {
 public:
  // Fails (Failed) when no endpoint or no readable key is configured, or the
  // HTTP client cannot be set up. The one client serves every request.
  static std::expected<Updater, UpdateError> create(UpdaterConfig config);

  // Fetches the manifest: none when nothing newer than the running version is
  // published.
  std::expected<std::optional<Release>, UpdateError> check();

  // `on_piece` after each received piece (its length, and the total length
  // when the server sent one); `on_downloaded` once the whole file is here,
  // before the signature is checked. Nothing replaces the program file unless
  // the signature verifies for the release's version.
  using OnPiece = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;
  std::expected<void, UpdateError> download_and_install(const Release& release, const OnPiece& on_piece,
                                                        const std::function<void()>& on_downloaded);

  const UpdaterConfig& config() const { return config_; }

 private:
  Updater(UpdaterConfig config, PublicKey key, http::Client client);
  UpdaterConfig config_;
  PublicKey key_;
  http::Client client_;
};

// The program file's replacement and restart live in editor/platform/program_file.hpp.
using platform::replace_program_file;
using platform::restart_program;
using platform::running_executable;

}  // namespace tw::editor::updater
