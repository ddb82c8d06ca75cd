/*
 * Runs an update from configuration to installed file, turning each failure into an UpdateError
 * with a kind and a readable message. create checks the configuration once, so the later steps can
 * rely on a parsed key and a valid running version. check fetches and validates the manifest and
 * returns a Release, which the caller passes to download_and_install. That step writes to a side
 * file, and replaces the program only after the signature has verified. Both requests use the same
 * client and collect their outcome in local variables that the callbacks set.
 */
#include "editor/updater/updater.hpp"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "editor/updater/minisign.hpp"
#include "editor/updater/semver.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::updater {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

std::unexpected<UpdateError> fail(UpdateErrorKind kind, std::string message) {
  return std::unexpected(UpdateError{kind, std::move(message)});
}

bool success_status(unsigned status) { return status >= 200 && status <= 299; }

std::string status_text(unsigned status) { return fmt::format("{} {}", status, http::reason_phrase(status)); }

// A missing member and one that is not a string both give null, so callers treat them alike. The
// pointer refers into the JSON value and must not be used after that value is gone.
const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member != nullptr ? member->as_string() : nullptr;
}

std::unexpected<UpdateError> bad_manifest(std::string_view why) {
  return fail(UpdateErrorKind::NotFound, fmt::format("The release manifest is not valid: {}.", why));
}

}  // namespace

Updater::Updater(UpdaterConfig config, PublicKey key, http::Client client)
    : config_(std::move(config)), key_(key), client_(std::move(client)) {}

std::expected<Updater, UpdateError> Updater::create(UpdaterConfig config) {
  if (config.endpoint.empty()) {
    return fail(UpdateErrorKind::Failed,
                "No update server is set up: set TW_UPDATE_URL to the release manifest's address.");
  }
  if (config.public_key.empty()) {
    return fail(UpdateErrorKind::Failed,
                "No update signing key is set up: set TW_UPDATE_PUBKEY to the Base64 of the release public-key file.");
  }
  const auto key = parse_public_key(config.public_key);
  if (!key) return fail(UpdateErrorKind::Failed, fmt::format("The update signing key can't be read: {}.", key.error()));
  // check() dereferences the parse of this same text without testing it, so a bad version has to
  // be refused here.
  if (!parse_semver(config.current_version)) {
    return fail(UpdateErrorKind::Failed,
                fmt::format("The running version {} is not a semantic version.", config.current_version));
  }
  if (config.install_target.empty()) {
    auto exe = running_executable();
    if (!exe) return fail(UpdateErrorKind::Failed, "Couldn't find the running program: " + exe.error());
    config.install_target = std::move(*exe);
  }
  auto client = http::Client::create(config.http);
  if (!client) return fail(UpdateErrorKind::Failed, "Couldn't set up the update download: " + client.error());
  return Updater(std::move(config), *key, std::move(*client));
}

// Tests run from the outside in: transport, status, size, JSON shape, version, then this
// computer's entry. An empty optional means nothing newer is published, while a newer release
// without a matching entry is the error NoBuild.
std::expected<std::optional<Release>, UpdateError> Updater::check() {
  unsigned status = 0;
  bool too_large = false;
  std::string body;
  auto got = client_.get(
      config_.endpoint,
      [&](const http::Head& head) {
        // Kept outside the callback because the message after the request names the status.
        status = head.status;
        return success_status(status) ? http::Flow::Continue : http::Flow::Stop;
      },
      [&](std::span<const std::uint8_t> piece) {
        // Tested before appending, so the body never grows past the limit. A manifest of exactly 1
        // MiB still passes.
        if (body.size() + piece.size() > kMaxManifestBytes) {
          too_large = true;
          return http::Flow::Stop;
        }
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return http::Flow::Continue;
      });
  if (!got) {
    return fail(UpdateErrorKind::Offline,
                fmt::format("Couldn't fetch the release manifest: {}", got.error().description));
  }
  if (!success_status(status)) {
    return fail(UpdateErrorKind::NotFound, fmt::format("The release manifest answered {}.", status_text(status)));
  }
  if (too_large) return bad_manifest("it is larger than 1 MiB");

  const auto parsed = json::parse(body);
  if (!parsed || parsed->as_object() == nullptr) return bad_manifest("it is not a JSON object");
  const json::Value& manifest = *parsed;
  const std::string* version = string_member(manifest, "version");
  if (version == nullptr) return bad_manifest("it has no version");
  const auto published = parse_semver(*version);
  if (!published) return bad_manifest(fmt::format("\"{}\" is not a semantic version", *version));
  const json::Value* platforms = manifest.find("platforms");
  if (platforms == nullptr || platforms->as_object() == nullptr) return bad_manifest("it has no platforms");
  const json::Value* notes = manifest.find("notes");
  // Notes may be absent or null, but any other type than text refuses the manifest. A pub_date of
  // the wrong type is merely left out further down.
  if (notes != nullptr && !notes->is_null() && notes->as_string() == nullptr) {
    return bad_manifest("its notes are not text");
  }

  // Compared before any platform entry is looked at, so an up-to-date program gets "none" even
  // when the manifest has no build for it. Precedence counts, not text: with 1.4.0 running, a
  // published 1.4.0-rc.1 is older and 1.4.0+build.7 is equal, and neither is offered.
  if (compare(*published, *parse_semver(config_.current_version)) <= 0) return std::optional<Release>{};

  Release release;
  release.version = *version;
  release.current_version = config_.current_version;
  if (notes != nullptr && notes->as_string() != nullptr) release.notes = *notes->as_string();
  if (const std::string* date = string_member(manifest, "pub_date")) release.pub_date = *date;
  release.raw_manifest = std::move(body);
  // The first configured target that has an entry wins. If that entry is malformed the check
  // fails; it does not move on to the next target.
  for (const std::string& target : config_.targets) {
    const json::Value* entry = platforms->find(target);
    if (entry == nullptr) continue;
    const std::string* url = entry->as_object() != nullptr ? string_member(*entry, "url") : nullptr;
    const std::string* signature = entry->as_object() != nullptr ? string_member(*entry, "signature") : nullptr;
    if (url == nullptr || signature == nullptr) {
      return bad_manifest(fmt::format("the entry for {} needs a url and a signature", target));
    }
    release.target = target;
    release.url = *url;
    release.signature = *signature;
    return std::optional<Release>(std::move(release));
  }
  return fail(UpdateErrorKind::NoBuild,
              fmt::format("The release {} has no build for {}.", release.version,
                          config_.targets.empty() ? "this computer" : config_.targets.front()));
}

// The order matters: read the signature text, download to the side file, check the length, close
// the file, verify it, and only then replace the program. Both callbacks are called without a test
// for emptiness, so each must hold a function; calling an empty std::function throws.
std::expected<void, UpdateError> Updater::download_and_install(const Release& release, const OnPiece& on_piece,
                                                               const std::function<void()>& on_downloaded) {
  // The signature text is read first so a release that can never verify
  // costs no download.
  const auto signature = parse_signature(release.signature);
  if (!signature) {
    return fail(UpdateErrorKind::Failed, fmt::format("The update's signature can't be read: {}.", signature.error()));
  }

  const fs::path& target = config_.install_target;
  // The side file stands in the target's own directory with a suffix added to the whole name:
  // "tarnwick" gives "tarnwick.part". Leftover content from an earlier run is truncated.
  const fs::path part = fs::path(target).concat(".part");
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return fail(UpdateErrorKind::Failed, fmt::format("Couldn't write the download to {}.", part.string()));
  // Whatever happens below, no half-made file is left behind.
  struct RemovePart {
    // Refers to the local path declared above, which outlives this object. The error_code form of
    // remove keeps the destructor from throwing.
    const fs::path& path;
    ~RemovePart() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } remove_part{part};

  unsigned status = 0;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::optional<UpdateError> stopped;
  auto got = client_.get(
      release.url,
      [&](const http::Head& head) {
        status = head.status;
        total = head.content_length;
        if (!success_status(status)) return http::Flow::Stop;
        // An announced length over the limit ends the request before any of the body is written.
        if (total && *total > kMaxDownloadBytes) {
          stopped = UpdateError{UpdateErrorKind::Failed, "The update is larger than 1 GiB."};
          return http::Flow::Stop;
        }
        return http::Flow::Continue;
      },
      [&](std::span<const std::uint8_t> piece) {
        received += piece.size();
        // Counts what really arrives, for servers that announce no length or send more than they
        // announced. The piece that crosses the limit is not written.
        if (received > kMaxDownloadBytes) {
          stopped = UpdateError{UpdateErrorKind::Failed, "The update is larger than 1 GiB."};
          return http::Flow::Stop;
        }
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        if (!out) {
          stopped =
              UpdateError{UpdateErrorKind::Failed, fmt::format("Couldn't write the download to {}.", part.string())};
          return http::Flow::Stop;
        }
        // Reported only after the write succeeded, so progress never runs ahead of the file.
        on_piece(piece.size(), total);
        return http::Flow::Continue;
      });
  if (!got) return fail(UpdateErrorKind::Offline, fmt::format("The download failed: {}", got.error().description));
  if (!success_status(status)) {
    return fail(UpdateErrorKind::Offline, fmt::format("The download answered {}.", status_text(status)));
  }
  if (stopped) return std::unexpected(std::move(*stopped));
  // Catches a body that is cut short or too long when a length was announced. Without one, this
  // test is skipped and the signature check has to notice a truncated file.
  if (total && received != *total) {
    return fail(UpdateErrorKind::Offline, fmt::format("The download ended after {} of {} bytes.", received, *total));
  }
  // Closing flushes what the stream still buffers, so a full disk may show up only here. It must
  // also come before verify_file, which reads the file by its path.
  out.close();
  if (!out) return fail(UpdateErrorKind::Failed, fmt::format("Couldn't write the download to {}.", part.string()));

  on_downloaded();

  // The version passed is the one the manifest announced, so a correctly signed older build
  // offered under a newer number is refused. A file that can't be read counts as Failed, since it
  // says nothing about the signature.
  if (auto verified = verify_file(key_, *signature, part, release.version); !verified) {
    const UpdateErrorKind kind =
        verified.error().kind == VerifyFailure::Io ? UpdateErrorKind::Failed : UpdateErrorKind::Signature;
    return fail(kind, fmt::format("The update was not installed: {}.", verified.error().description));
  }
  if (auto replaced = replace_program_file(part, target); !replaced) {
    return fail(UpdateErrorKind::Failed, fmt::format("Couldn't install the update: {}.", replaced.error()));
  }
  return {};
}

}  // namespace tw::editor::updater
