#pragma once
// Test helpers: key pairs and signatures made by the system's minisign
// program, run with a fixed argument list (no shell). Tests skip when the
// program is missing.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tw::editor::updater::testing {

inline constexpr const char* kMinisign = "/usr/bin/minisign";
inline constexpr const char* kMinisignMissing = "/usr/bin/minisign is missing: install the minisign package";

inline bool minisign_available() { return std::filesystem::exists(kMinisign); }

inline std::string read_file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string to_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n =
        (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(n >> k) & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = std::uint8_t(bytes[i]) << 16;
    if (rest == 2) n |= std::uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Runs minisign with `args`, its input and output on /dev/null; throws when
// it fails.
inline void run_minisign(std::vector<std::string> args) {
  args.insert(args.begin(), kMinisign);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kMinisign, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("minisign could not be started");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("minisign failed: " + args[1]);
}

struct KeyPair {
  std::filesystem::path secret;
  std::string public_base64;  // Base64 of the public-key file, as the editor is configured
};

// A fresh key pair without a password in `dir`, files named after `name`.
inline KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name) {
  const auto pub = dir / (name + ".pub");
  const auto sec = dir / (name + ".key");
  run_minisign({"-G", "-f", "-W", "-p", pub.string(), "-s", sec.string()});
  return {sec, to_base64(read_file_text(pub))};
}

// The Base64 of the .minisig text signing `file` with `trusted_comment`;
// `legacy` makes a plain (not pre-hashed) signature.
inline std::string sign_file(const KeyPair& key, const std::filesystem::path& file, const std::string& trusted_comment,
                             bool legacy = false) {
  const auto sig = std::filesystem::path(file).concat(".minisig");
  std::vector<std::string> args{"-S",         "-s", key.secret.string(), "-m", file.string(), "-x",
                                sig.string(), "-t", trusted_comment};
  if (legacy) args.push_back("-l");
  run_minisign(std::move(args));
  return to_base64(read_file_text(sig));
}

}  // namespace tw::editor::updater::testing
