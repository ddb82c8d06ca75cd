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
// Longest number an OBJ statement may hold: the longest plain writing of a
// 32-bit float ("%f" of its largest value) has 47 characters.
inline constexpr std::size_t kObjNumberChars = 100;
// Most OBJ positions a model takes: every one is a vertex, and vertex
// indices are 16-bit (MODEL_TOO_BIG past them, counted to the end).
inline constexpr std::size_t kObjMostVertices = 65'535;

// Reads the file whole (at most kMeshFileCap bytes) and picks the reader by
// its extension: "obj", "gltf" or "glb", in any letter case.
// Errors: "IO" "{path}: {reason}", "MESH_FORMAT", and the readers' own.
EditResult<ImportedMesh> read_mesh_file(const std::filesystem::path& path);

// The OBJ text (already decoded) and the folder that holds the file, where
// MTL libraries are looked up; without a folder no library is read. Numbers
// must be finite (OBJ_BAD naming the line and the token) and at most
// kObjNumberChars long.
EditResult<ImportedMesh> read_obj_mesh(std::string_view text, const std::optional<std::filesystem::path>& folder);

// A glTF document or GLB container; external buffers are read from the folder.
EditResult<ImportedMesh> read_gltf_mesh(std::span<const std::uint8_t> bytes,
                                        const std::optional<std::filesystem::path>& folder);

// Base64 of a data: URI (standard and URL-safe alphabets; line breaks,
// spaces and "=" skipped anywhere).
EditResult<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace tw::core::edit::meshin
