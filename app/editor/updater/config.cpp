// The update endpoint and key come from the build (TW_UPDATE_ENDPOINT and
// TW_UPDATE_PUBLIC_KEY, CMake cache variables, empty by default) and may be
// replaced when the editor runs.

#include <cstdlib>
#include <string_view>

#include "editor/updater/updater.hpp"

#ifndef TW_UPDATE_ENDPOINT
#define TW_UPDATE_ENDPOINT ""
#endif
#ifndef TW_UPDATE_PUBLIC_KEY
#define TW_UPDATE_PUBLIC_KEY ""
#endif

namespace tw::editor::updater {
namespace {

std::string setting(const char* variable, std::string_view built_in) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value != '\0') return value;
  return std::string(built_in);
}

}  // namespace

std::vector<std::string> platform_targets() {
#if defined(__linux__) && defined(__x86_64__)
  return {"linux-x86_64", "linux"};
#elif defined(_WIN32) && defined(_M_X64)
  return {"windows-x86_64", "windows"};
#else
  return {};
#endif
}

UpdaterConfig configured(std::string current_version) {
  UpdaterConfig config;
  config.endpoint = setting("TW_UPDATE_URL", TW_UPDATE_ENDPOINT);
  config.public_key = setting("TW_UPDATE_PUBKEY", TW_UPDATE_PUBLIC_KEY);
  config.http.user_agent = "Tarnwick/" + current_version;
  config.http.ca_file = http::ca_file_from_env();
  config.current_version = std::move(current_version);
  config.targets = platform_targets();
  return config;
}

}  // namespace tw::editor::updater
