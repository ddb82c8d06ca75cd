#pragma once
// Materialising a base image: the base's BPS patch applied once to the
// verified retail image and cached in the bases folder as base.bin, base.cue
// and ready.json (written last: a readable ready.json whose image has its
// recorded size marks a complete image).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tw-core/base/base_manifest.hpp"
#include "tw-core/base/loaded_base.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::base {

// ready.json; also what materialise_base answers.
struct Materialised {
  std::string tag;
  std::string image;  // full path of base.bin
  std::string cue;    // full path of base.cue
  std::string crc32;
  std::string sha1;
  std::uint64_t bytes = 0;
  std::uint32_t sectors = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Materialised>("Materialised", field("tag", &Materialised::tag),
                                field("image", &Materialised::image), field("cue", &Materialised::cue),
                                field("crc32", &Materialised::crc32), field("sha1", &Materialised::sha1),
                                field("bytes", &Materialised::bytes), field("sectors", &Materialised::sectors));
  }
  friend bool operator==(const Materialised&, const Materialised&) = default;
};

// The record in `folder`/ready.json when it reads with all seven keys and its
// image exists with exactly `bytes` bytes; never fails.
std::optional<Materialised> read_ready_json(const std::filesystem::path& folder);
// Two-space indented, keys in declaration order.
std::string serialize_materialised(const Materialised& m);
// bases folder / "{key}-{first 12 bytes of the target SHA-1}".
std::filesystem::path base_image_folder(const std::filesystem::path& bases, const BaseManifest& manifest);

// Called with (done, total) bytes: the retail check counts the retail bytes
// read, the apply the patch's source size plus the image bytes written.
using MaterialiseProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Returns the ready image when its SHA-1 is the target's; otherwise proves
// the retail image is the patch's source, applies the patch into
// base.bin.part, checks the SHA-1 and the length, then moves it into place
// and writes base.cue and ready.json. Errors carry the BASE_ codes and
// CANCELLED "cancelled".
CommandResult<Materialised> materialise_base(const LoadedBase& base, const std::filesystem::path& bases,
                                             const std::filesystem::path& retail_image,
                                             const std::atomic<bool>& cancel, const MaterialiseProgress& progress);

}  // namespace tw::core::base
