#pragma once
// Names the store makes: project and snapshot ids, the project folder's name
// and the snapshot file name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::project {

inline constexpr std::string_view kProjectFolderSuffix = ".twproj";

// Nanoseconds since 1970 in lower-case hex without leading zeros, then the low
// 16 bits of the process id as four hex digits: 18b2c3d4e5f60000 + "000a".
std::string format_id(std::uint64_t nanoseconds, std::uint32_t process_id);
// The id for now (a clock before 1970 counts as 0) and this process.
std::string make_id();
// The nanoseconds an id of format_id's form was made at; none for any other
// text (an id written by hand).
std::optional<std::uint64_t> id_time_ns(std::string_view id);

// The user's name with / \ : * ? " < > | made "-", trimmed of Unicode white
// space at both ends, then ".twproj". Everything else is kept as typed.
std::string project_folder_name(std::string_view name);

// The most characters a project name holds.
inline constexpr std::size_t kMaxProjectNameChars = disc::kMaxNameChars;
// Whether a project folder can be made from the name: `PROJECT_NAME` when it
// is blank (nothing in it shows), too long (also when its folder name would
// pass the file system's 255 bytes), holds a character no name can (a
// control character, a line break, a text-direction control), would make a
// hidden folder (it starts with a dot: "." and ".." too) or a device name
// that Windows won't take as a folder (CON, NUL, COM1 …). Each refusal is a
// whole sentence, as the other names' are.
Result<void> check_project_name(std::string_view name);

// Lower-cased, every character other than an ASCII letter or digit made "-",
// runs of "-" collapsed and none at either end.
std::string snapshot_slug(std::string_view name);
// The longest slug a snapshot's file name holds: a longer one is cut there
// (and any "-" it then ends with dropped), so the name and the temporary name
// it is written through stay within the file system's 255 bytes.
inline constexpr std::size_t kMaxSnapshotSlug = 160;
// `created` with ":" made "-", "--", the slug (at most kMaxSnapshotSlug), ".json".
std::string snapshot_file_name(std::string_view created, std::string_view name);

}  // namespace tw::core::project
