#pragma once
// Reads a freshly written build image back from storage, through the same
// readers that open a user's disc, and proves it holds what was planned.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tw-core/build/writer.hpp"

namespace tw::core::build {

struct ImageCheck {
  std::string crc32;
  std::string sha1;
  std::uint64_t bytes = 0;
  std::uint32_t files_verified = 0;
  std::uint32_t sectors_rechecked = 0;
};

BuildResult<ImageCheck> verify_build_image(const std::filesystem::path& image_path, const fs::OpenDisc& disc,
                                           const BuildPlan& plan, const std::vector<StagedFile>& staged,
                                           const WriteResult& written, const std::atomic<bool>& cancel,
                                           const progress::ProgressSink& progress);

}  // namespace tw::core::build
