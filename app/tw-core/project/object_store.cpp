/*
 * Keeps byte strings in files named by their SHA-256 and hashes them again on the way out. A
 * digest has to pass is_valid_digest before blob_path or blob_in turns it into a path. Storing
 * looks at the entry first, compares its bytes, and writes only when they differ or no file is
 * there. Reading has two routes: read_blob gives its errors directly, while read_object sorts
 * failures into faults that object_read_error puts into words for read_named_object and
 * read_staged_object. Nothing is cached between calls, so each read sees the disk as it is.
 */
#include "tw-core/project/object_store.hpp"

#include <algorithm>

#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"

namespace tw::core::project {

// The length is tested first, so 63 digits fail before a character is looked at. Upper-case hex is
// refused too, which leaves one spelling, and so one path, per digest.
bool is_valid_digest(std::string_view digest) {
  return digest.size() == kDigestLength &&
         std::all_of(digest.begin(), digest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Past the check both cuts are in range: 2 characters name the sub-folder, the other 62 the file.
std::optional<std::filesystem::path> blob_path(const std::filesystem::path& objects, std::string_view digest) {
  if (!is_valid_digest(digest)) return std::nullopt;
  return objects / std::string(digest.substr(0, 2)) / std::string(digest.substr(2));
}

namespace {

// Below the objects folder: "ab/cdef..." for a valid digest.
std::optional<ProjectPath> blob_in(const ProjectPath& objects, std::string_view digest) {
  if (!is_valid_digest(digest)) return std::nullopt;
  return objects / std::string(digest.substr(0, 2)) / std::string(digest.substr(2));
}

}  // namespace

// The size is compared first, so an object of another length is never read. The comparison is
// given both ends because the file may have changed length since `size` was taken.
bool object_holds(const ProjectPath& object, std::uint64_t size, ByteSpan bytes) {
  if (size != bytes.size()) return false;
  auto stored = read_file_bytes(object);
  return stored && std::equal(stored->begin(), stored->end(), bytes.begin(), bytes.end());
}

Result<std::string> put_blob(const ProjectPath& objects, ByteSpan bytes) {
  return put_blob(objects, bytes, digest::sha256_hex(bytes));
}

// The digest must be valid and belong to these bytes: the path is taken without a check, and
// nothing here hashes the bytes again.
Result<std::string> put_blob(const ProjectPath& objects, ByteSpan bytes, std::string digest) {
  const ProjectPath object = *blob_in(objects, digest);
  auto entry = platform::entry_beneath(object.root, object.rel);
  // Every failure here is one of storing the object; a link at the object
  // is refused by the write below.
  if (!entry) return std::unexpected(write_error(object, entry.error()));
  // A file already there proves its sub-folder exists, so folders are made only in the other case.
  if (entry->kind == platform::EntryKind::file) {
    if (object_holds(object, entry->size, bytes)) return digest;
    // A damaged object is replaced, so staging the same bytes again repairs it.
  } else if (auto made = platform::make_folders_beneath(object.root, object.rel.parent_path()); !made) {
    return std::unexpected(write_error(object, made.error()));
  }
  // Reached for a new object and for a file whose bytes differ.
  if (auto w = write_bytes_atomic(object, bytes); !w) return std::unexpected(std::move(w.error()));
  return digest;
}

Result<std::string> put_blob(const std::filesystem::path& objects, ByteSpan bytes) {
  return put_blob(file_in_folder(objects), bytes);
}

Result<Bytes> read_blob(const ProjectPath& objects, std::string_view digest) {
  const auto object = blob_in(objects, digest);
  // Answered before the disk is touched.
  if (!object) return std::unexpected(CoreError::blob_corrupt(digest));
  auto bytes = read_file_bytes(*object);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (digest::sha256_hex(*bytes) != digest) return std::unexpected(CoreError::blob_corrupt(digest));
  return std::move(*bytes);
}

Result<Bytes> read_blob(const std::filesystem::path& objects, std::string_view digest) {
  return read_blob(file_in_folder(objects), digest);
}

std::expected<Bytes, ObjectReadFailure> read_object(const ProjectPath& objects, std::string_view digest) {
  const auto object = blob_in(objects, digest);
  if (!object) return std::unexpected(ObjectReadFailure{ObjectFault::damaged, {}});
  auto opened = platform::FileBeneath::open(object->root, object->rel);
  if (!opened) {
    // A missing sub-folder or store ends here too; the default failure is `missing`.
    if (opened.error() == std::errc::no_such_file_or_directory) return std::unexpected(ObjectReadFailure{});
    return std::unexpected(ObjectReadFailure{ObjectFault::unreadable, reach_reason(*object, opened.error())});
  }
  auto size = opened->size();
  if (!size) return std::unexpected(ObjectReadFailure{ObjectFault::unreadable, size.error().message()});
  Bytes bytes(static_cast<std::size_t>(*size));
  // The end of the file is met only when it shrank after its size was taken; one already short is
  // read whole and fails the hash below.
  if (auto r = opened->read_at(0, bytes); !r) {
    // Cut short while it was read: other bytes than the digest names.
    if (r.error().end_of_file) return std::unexpected(ObjectReadFailure{ObjectFault::damaged, {}});
    return std::unexpected(ObjectReadFailure{ObjectFault::unreadable, r.error().error.message()});
  }
  if (digest::sha256_hex(bytes) != digest) return std::unexpected(ObjectReadFailure{ObjectFault::damaged, {}});
  return bytes;
}

// Only the unreadable fault leaves the switch, and its sentence uses the system's reason in place
// of the digest.
CoreError object_read_error(const ObjectReadFailure& failure, std::string_view what, std::string_view digest) {
  switch (failure.fault) {
    case ObjectFault::missing: return CoreError::object_missing(what, digest);
    case ObjectFault::damaged: return CoreError::object_damaged(what, digest);
    case ObjectFault::unreadable: break;
  }
  return CoreError::object_unreadable(what, failure.reason);
}

Result<Bytes> read_named_object(const ProjectPath& objects, std::string_view what, std::string_view digest) {
  auto bytes = read_object(objects, digest);
  if (!bytes) return std::unexpected(object_read_error(bytes.error(), what, digest));
  return std::move(*bytes);
}

Result<Bytes> read_staged_object(const ProjectPath& objects, std::string_view file, std::string_view digest) {
  // A manifest's text that is no digest is never repeated.
  if (!is_valid_digest(digest)) return std::unexpected(CoreError::staged_object_damaged(file, digest));
  return read_named_object(objects, CoreError::staged_copy_of(file), digest);
}

}  // namespace tw::core::project
