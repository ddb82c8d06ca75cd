#pragma once
// The chunk export and baked-heights jobs: a chunk as the files 3D tools
// open (map.obj, map.mtl, meta.json, then the texture-page PNG files), written
// into "chunk-NNN" under a folder the caller has checked, each file replaced
// whole; and the baked walk heights of the project's and the disc's copy of
// a chunk as one block.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::world {

struct ChunkExportReply {
  std::string dir;                 // the folder the files were written into
  std::vector<std::string> files;  // in the order written
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChunkExportReply>("ChunkExportReply", field("dir", &ChunkExportReply::dir),
                                    field("files", &ChunkExportReply::files));
  }
  friend bool operator==(const ChunkExportReply&, const ChunkExportReply&) = default;
};

// "chunk-" and the id, zero-padded to three digits: chunk-007, chunk-1328.
std::string chunk_export_folder_name(std::uint32_t id);

// (name, bytes) in the order they are written; the chunk parser's error for
// bytes that are not a chunk file.
EditResult<std::vector<std::pair<std::string, Bytes>>> chunk_export_files(ByteSpan chunk, std::uint32_t id);

// Where each file may be written: the path to write, or the refusal.
using ExportFileCheck = std::function<EditResult<std::filesystem::path>(const std::filesystem::path&)>;

// Checks every file first (the first refusal is answered as it is and
// nothing is written), then makes `folder` (and its parents) and writes the
// files into it in order, each through a temporary file renamed over the old
// one. IO "could not write {folder}: {reason}" ends it and removes the files
// it had made.
EditResult<ChunkExportReply> write_chunk_export(const std::filesystem::path& folder,
                                                const std::vector<std::pair<std::string, Bytes>>& files,
                                                const ExportFileCheck& check);

// 65536 bytes: the current chunk's 16384 baked heights, then the retail
// chunk's, each i16 little-endian; either chunk's parse error.
EditResult<Bytes> baked_heights_pair(ByteSpan current, ByteSpan retail);

}  // namespace tw::core::world
