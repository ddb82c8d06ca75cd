#pragma once
// Reading and writing the documents of a project folder. A document is
// written with its keys in byte order at every depth, two spaces of
// indentation and one final line feed, through write_file_atomic; it is read
// whole and strictly, with only white space after the value.
// Errors name the whole path ("could not read {path}: is a symbolic link").

#include <filesystem>
#include <string>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/project_path.hpp"

namespace tw::core::project {

// A symbolic link where the project keeps its files is refused, read or
// written, with IO naming it: "could not read {folder}/scenes: is a link;
// Tarnwick keeps a project's files inside its folder and won't follow it"
// ("could not write …").
inline constexpr std::string_view kLinkRefused =
    "is a link; Tarnwick keeps a project's files inside its folder and won't follow it";
CoreError link_refused(const std::filesystem::path& folder, const std::filesystem::path& link, bool write = false);

// Why `file` couldn't be reached: a symbolic link met on the way or at the
// file is named ("{folder}/scenes is a link; …"), else the error's own words.
std::string reach_reason(const ProjectPath& file, const std::error_code& error);
// IO for a failed read or write of `file`: link_refused naming the link when
// one was met, else "could not read {path}: {error}" ("could not write …").
CoreError read_error(const ProjectPath& file, const std::error_code& error);
CoreError write_error(const ProjectPath& file, const std::error_code& error);

// The whole file (IO "could not read {path}: {error}").
Result<Bytes> read_file_bytes(const ProjectPath& file);
Result<std::string> read_file_text(const ProjectPath& file);
Result<Bytes> read_file_bytes(const std::filesystem::path& path);
Result<std::string> read_file_text(const std::filesystem::path& path);

// write_file_atomic below the folder: the temporary file is made beside the
// target and renamed over it there; a link at the target is refused. A
// failure names the target (IO "could not write {path}: {error}").
Result<void> write_bytes_atomic(const ProjectPath& file, ByteSpan bytes);
Result<void> write_text_atomic(const ProjectPath& file, std::string_view text);
Result<void> write_text_atomic(const std::filesystem::path& path, std::string_view text);

template <class T>
Result<void> write_json_document(const ProjectPath& file, const T& record) {
  return write_text_atomic(file, json::to_document(record));
}
template <class T>
Result<void> write_json_document(const std::filesystem::path& path, const T& record) {
  return write_json_document(file_in_folder(path), record);
}

// IO when the file can't be read; PROJECT_BAD_FILE with the reader's message
// and place when it doesn't read as a T.
template <class T>
Result<T> read_json_document(const ProjectPath& file) {
  auto text = read_file_text(file);
  if (!text) return std::unexpected(std::move(text.error()));
  auto parsed = json::from_text<T>(*text);
  if (!parsed) return std::unexpected(CoreError::project_bad_file(file.named(), parsed.error().to_string()));
  return std::move(*parsed);
}
template <class T>
Result<T> read_json_document(const std::filesystem::path& path) {
  return read_json_document<T>(file_in_folder(path));
}

}  // namespace tw::core::project
