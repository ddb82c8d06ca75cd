#pragma once
// Mesh files a user brings from an outside modelling tool: Wavefront OBJ
// (with its MTL libraries), glTF 2.0 text and its GLB container, each read
// into one ImportedMesh.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "tw-core/edit/meshin/imported_mesh.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit::meshin {

// Largest mesh file read_mesh_file reads, and largest external glTF buffer.
inline constexpr std::uint64_t kMeshFileCap = 256ull << 20;
// Largest MTL library read beside an OBJ.
inline constexpr std::uint64_t kMaterialLibraryCap = 16ull << 20;

// Reads the file whole (at most kMeshFileCap bytes) and picks the reader by
// its extension: "obj", "gltf" or "glb", in any letter case.
// Errors: "IO" "{path}: {reason}", "MESH_FORMAT", and the readers' own.
EditResult<ImportedMesh> read_mesh_file(const std::filesystem::path& path);

// The OBJ text (already decoded) and the folder that holds the file, where
// MTL libraries are looked up; without a folder no library is read.
EditResult<ImportedMesh> read_obj_mesh(std::string_view text, const std::optional<std::filesystem::path>& folder);

// A glTF document or GLB container; external buffers are read from the folder.
EditResult<ImportedMesh> read_gltf_mesh(std::span<const std::uint8_t> bytes,
                                        const std::optional<std::filesystem::path>& folder);

// Base64 of a data: URI (standard and URL-safe alphabets; line breaks,
// spaces and "=" skipped anywhere).
EditResult<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace tw::core::edit::meshin
