#pragma once
// Minisign signatures of release downloads, checked with libsodium.
//
// The public key is given as the Base64 of the whole public-key file (an
// "untrusted comment:" line and the key line); a signature as the Base64 of
// the whole .minisig file: untrusted comment, signature line, "trusted
// comment:" line and the global signature over the signature and the trusted
// comment. Both the plain ("Ed", Ed25519 over the file) and the pre-hashed
// ("ED", Ed25519 over the file's BLAKE2b-512) algorithms are accepted.
//
// Signed version: a release's trusted comment must name the version it was
// made for as one of its fields, separated by blanks or tabs, of the form
// "version:{version}", exactly once; for example
//   trusted comment: timestamp:1718000000 file:tarnwick version:0.2.0

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::editor::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The key, or a description of why the text is not one.
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_of_file);
// The signature, or a description of why the text is not one.
std::expected<Signature, std::string> parse_signature(std::string_view base64_of_file);

// The value of the one "version:" field of a trusted comment; none when it
// has no such field or more than one.
std::optional<std::string> signed_version(std::string_view trusted_comment);

enum class VerifyFailure {
  Mismatch,  // another key, bytes that do not match, a forged trusted comment, another or no version
  Io,        // the file could not be read
};

struct VerifyError {
  VerifyFailure kind = VerifyFailure::Mismatch;
  std::string description;
};

// Largest file the plain algorithm checks: it needs the whole file in memory.
inline constexpr std::uint64_t kMaxPlainSignedBytes = 512ull << 20;

// Checks that `file` is signed by `key` for exactly `version`.
std::expected<void, VerifyError> verify_file(const PublicKey& key, const Signature& signature,
                                             const std::filesystem::path& file, std::string_view version);

}  // namespace tw::editor::updater
