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

// ready.json; also what materialise_base answers. `bytes` and `modified`
// are what base.bin measured when its `crc32` and `sha1` were verified; an
// image that measures otherwise now is hashed again before it is trusted.
struct Materialised {
  std::string tag;
  std::string image;  // full path of base.bin
  std::string cue;    // full path of base.cue
  std::string crc32;
  std::string sha1;
  std::uint64_t bytes = 0;
  std::uint32_t sectors = 0;
  // base.bin's modification time in nanoseconds; none in a record written
  // before it was kept, which is verified again before it is used.
  std::optional<std::int64_t> modified;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Materialised>("Materialised", field("tag", &Materialised::tag),
                                field("image", &Materialised::image), field("cue", &Materialised::cue),
                                field("crc32", &Materialised::crc32), field("sha1", &Materialised::sha1),
                                field("bytes", &Materialised::bytes), field("sectors", &Materialised::sectors),
                                field("modified", &Materialised::modified, omit_none));
  }
  friend bool operator==(const Materialised&, const Materialised&) = default;
};

// The record in `folder`/ready.json when it reads with its seven keys, names
// the folder's base.bin, and that file still has the recorded size and
// modification time; never fails.
std::optional<Materialised> read_ready_json(const std::filesystem::path& folder);
// Two-space indented, keys in declaration order.
std::string serialize_materialised(const Materialised& m);
// bases folder / "{key}-{first 12 bytes of the target SHA-1}".
std::filesystem::path base_image_folder(const std::filesystem::path& bases, const BaseManifest& manifest);

// Called with (done, total) bytes: the retail check counts the retail bytes
// read, the apply the patch's source size plus the image bytes written.
using MaterialiseProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Returns the ready image when its SHA-1 is the target's (an image whose
// size or time no longer match its record is hashed again first, and kept
// when it still is the target); otherwise proves
// the retail image is the patch's source, applies the patch into
// base.bin.part, checks the SHA-1 and the length, then moves it into place
// and writes base.cue and ready.json. Errors carry the BASE_ codes and
// CANCELLED "cancelled"; a manifest whose key and target SHA-1 don't make
// one folder name directly in `bases` is refused (BASE_BAD_MANIFEST) before
// anything is read or made.
// Runs on one image folder take turns within the process: a second run waits
// for the first (and then usually finds the image ready), giving up with
// CANCELLED when its own flag is set while it waits. Each run writes its
// own temporary file, so runs of other processes never share one either.
CommandResult<Materialised> materialise_base(const LoadedBase& base, const std::filesystem::path& bases,
                                             const std::filesystem::path& retail_image,
                                             const std::atomic<bool>& cancel, const MaterialiseProgress& progress);

}  // namespace tw::core::base
