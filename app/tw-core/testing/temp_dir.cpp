/*
 * Makes a uniquely named folder from process id, counter and random number, and removes it at the
 * end.
 */
#include "tw-core/testing/temp_dir.hpp"

#include <atomic>
#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "tw-core/platform/file.hpp"

namespace tw::core::testing {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / fmt::format("tw-test-{}-{}-{:08x}", platform::process_id(), counter++, rd());
    std::error_code ec;
    // False also when the folder exists, so a taken name is tried again with new numbers, never
    // shared.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("could not create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code form keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tw::core::testing
