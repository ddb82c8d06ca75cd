#pragma once
// The object store of a project: staged file bytes, one file per SHA-256
// digest under edits/objects, in a sub-folder named by the first two digits.
// Objects are never changed or removed once their content is right.
//
// A digest only becomes a path when it is 64 lower-case hex digits: manifests
// travel with shared projects, and a hand-made one must not steer a read or a
// write outside the store.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/project/project_path.hpp"

namespace tw::core::project {

inline constexpr std::size_t kDigestLength = 64;

// 64 digits 0-9 a-f.
bool is_valid_digest(std::string_view digest);

// objects/ab/cdef... for a valid digest, else none.
std::optional<std::filesystem::path> blob_path(const std::filesystem::path& objects, std::string_view digest);

// The store is reached as a ProjectPath (Project::objects()): no symbolic
// link between the project folder and an object is followed, for reading or
// writing (IO "... is a symbolic link"). The overloads taking a plain folder
// trust the folder's parent and refuse links from the folder down.

// Stores the bytes under their digest and answers it. An object already there
// with exactly these bytes is left alone; one whose content has gone bad is
// written again (IO naming the object's path, or the write_file_atomic error).
Result<std::string> put_blob(const ProjectPath& objects, ByteSpan bytes);
// Whether the object file there (of `size` bytes) holds exactly `bytes`; a
// missing or unreadable one doesn't.
bool object_holds(const ProjectPath& object, std::uint64_t size, ByteSpan bytes);
// The same with the bytes' SHA-256 (lower-case hex) already worked out.
Result<std::string> put_blob(const ProjectPath& objects, ByteSpan bytes, std::string digest);
Result<std::string> put_blob(const std::filesystem::path& objects, ByteSpan bytes);

// The object's bytes, checked against the digest: IO when it can't be read,
// BLOB_CORRUPT when its content doesn't hash to the digest or the digest
// names no object path.
Result<Bytes> read_blob(const ProjectPath& objects, std::string_view digest);
Result<Bytes> read_blob(const std::filesystem::path& objects, std::string_view digest);

// Why an object's checked bytes can't be had: it isn't there, it holds other
// bytes than its digest names (changed, cut short, or the digest is none),
// or it can't be read (`reason`, the system's words).
enum class ObjectFault : std::uint8_t { missing, damaged, unreadable };
struct ObjectReadFailure {
  ObjectFault fault = ObjectFault::missing;
  std::string reason;
};
std::expected<Bytes, ObjectReadFailure> read_object(const ProjectPath& objects, std::string_view digest);
// The one sentence of each fault, naming what the object holds (`what`, as
// "that saved state of npc/4"): IO when it is gone, BLOB_CORRUPT when its
// bytes don't hash to `digest`, IO with the system's reason when unreadable.
CoreError object_read_error(const ObjectReadFailure& failure, std::string_view what, std::string_view digest);

// read_object for the object a manifest entry (or a history line) stages as
// the file `file`, its errors naming that file: IO "the staged copy of sys/3
// is missing from edits/objects (object 13487e…)" when it isn't there,
// BLOB_CORRUPT when its bytes don't hash to the digest (or the digest isn't
// one), IO with the system's reason when it can't be read.
Result<Bytes> read_staged_object(const ProjectPath& objects, std::string_view file, std::string_view digest);

// read_object with its errors worded by object_read_error.
Result<Bytes> read_named_object(const ProjectPath& objects, std::string_view what, std::string_view digest);

}  // namespace tw::core::project
