/*
 * Turns Base64-wrapped minisign key and signature files into fixed-size structs and checks a file
 * against them with libsodium. Both parsers decode the outer Base64, split the text into lines,
 * decode the key or signature lines and copy fields out by offset once the size is known.
 * verify_file then checks the key id, the file's signature, the signature over the trusted comment
 * and the version, in that order, so the version is read only from a comment whose signature
 * matched.
 */
#include "editor/updater/minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace tw::editor::updater {
namespace {

namespace fs = std::filesystem;

// The space at the end is part of the prefix; a line without it is refused.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The static runs sodium_init once, even with several threads calling. It answers 1 when the
// library was already set up, so only a negative value is a failure.
void ensure_sodium() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  text = trim(text);
  // Three bytes for every four characters, plus three for a remainder: 56 characters give room for
  // 45 bytes, and a key line needs 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, decoding may stop early at a foreign character and still
  // succeed. Comparing it with the end of the text is what refuses trailing rubbish.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines are views into `text`, which must outlive them. Blank lines at the end are dropped but
// those between others count: "a\r\nb\n\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads N bytes without a check, so callers test the size of the source first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
  std::memcpy(to.data(), from, N);
}

std::expected<void, VerifyError> mismatch(std::string text) {
  return std::unexpected(VerifyError{VerifyFailure::Mismatch, std::move(text)});
}

// The bytes the file signature covers: the file itself, or its BLAKE2b-512.
std::expected<std::vector<std::uint8_t>, VerifyError> signed_message(const fs::path& file, bool prehashed) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(VerifyError{VerifyFailure::Io, fmt::format("couldn't read {}", file.string())});
  std::vector<std::uint8_t> message;
  crypto_generichash_state state;
  // The digest length is part of BLAKE2b's parameters, so it must be the same here and in the
  // final call.
  if (prehashed) crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // The last read usually comes up short and sets the fail state while still delivering bytes.
    // Ending on a count of zero makes sure those are used.
    if (got == 0) break;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    if (prehashed) {
      crypto_generichash_update(&state, bytes, got);
    } else {
      // Tested before the bytes are added, so the buffer never holds more than the limit.
      if (message.size() + got > kMaxPlainSignedBytes) {
        return std::unexpected(
            VerifyError{VerifyFailure::Mismatch, "the file is too large for a signature that is not pre-hashed"});
      }
      message.insert(message.end(), bytes, bytes + got);
    }
  }
  // A read error also ends the loop with nothing read; this tells it from the end of the file.
  if (in.bad()) return std::unexpected(VerifyError{VerifyFailure::Io, fmt::format("couldn't read {}", file.string())});
  if (prehashed) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  }
  return message;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_of_file) {
  ensure_sodium();
  const auto file = from_base64(base64_of_file);
  if (!file) return std::unexpected("the public key is not Base64 text");
  const auto lines = lines_of(as_text(*file));
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return std::unexpected("the public key is not a minisign public-key file");
  }
  const auto key = from_base64(lines[1]);
  // 42 bytes: two algorithm letters, eight of key id and 32 of key, hence the offsets 2 and 10.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return std::unexpected("the public key's key line is not an Ed25519 minisign key");
  }
  PublicKey out;
  copy_into(out.key_id, key->data() + 2);
  copy_into(out.key, key->data() + 10);
  return out;
}

std::expected<Signature, std::string> parse_signature(std::string_view base64_of_file) {
  ensure_sodium();
  const auto file = from_base64(base64_of_file);
  if (!file) return std::unexpected("the signature is not Base64 text");
  const auto lines = lines_of(as_text(*file));
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return std::unexpected("the signature is not a minisign signature file");
  }
  const auto sig = from_base64(lines[1]);
  // 74 bytes: two letters, eight of key id and 64 of signature. The second letter says whether the
  // file was hashed first.
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D')) {
    return std::unexpected("the signature line is not an Ed25519 minisign signature");
  }
  const auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("the global signature line is not a signature");
  Signature out;
  out.prehashed = (*sig)[1] == 'D';
  copy_into(out.key_id, sig->data() + 2);
  copy_into(out.signature, sig->data() + 10);
  // Copied into a string because the lines point into `file`, which ends with this function.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(out.global_signature, global->data());
  return out;
}

// "file:a version:0.2.0" gives "0.2.0". A repeated field gives none even if both values agree, and
// a bare "version:" gives an empty string.
std::optional<std::string> signed_version(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at < comment.size()) {
    const std::size_t start = comment.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // For the last field nothing is found and npos is cut down to the comment's length.
    const std::size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
    const std::string_view field = comment.substr(start, end - start);
    if (field.starts_with(kField)) {
      if (found) return std::nullopt;  // two versions name none for certain
      found = std::string(field.substr(kField.size()));
    }
    at = end;
  }
  return found;
}

std::expected<void, VerifyError> verify_file(const PublicKey& key, const Signature& signature, const fs::path& file,
                                             std::string_view version) {
  ensure_sodium();
  // Compared first, so a signature by another key is refused without reading the file.
  if (signature.key_id != key.key_id) return mismatch("the signature was made with another key");
  auto message = signed_message(file, signature.prehashed);
  if (!message) return std::unexpected(std::move(message.error()));
  if (crypto_sign_verify_detached(signature.signature.data(), message->data(), message->size(), key.key.data()) != 0) {
    return mismatch("the signature does not match the file");
  }
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // so they are joined in that order.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return mismatch("the trusted comment is not signed by the key");
  }
  const auto named = signed_version(signature.trusted_comment);
  if (!named) return mismatch("the signature names no version");
  // Compared as text, so "0.2" does not stand for "0.2.0".
  if (*named != version) return mismatch(fmt::format("the signature is for version {}, not {}", *named, version));
  return {};
}

}  // namespace tw::editor::updater
