#pragma once
// The page bundle: files served by path, each stored Brotli-compressed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tw::editor::shell {

struct Asset {
  std::string_view path;  // "/index.html", "/assets/app-1a2b.js"
  std::string_view content_type;
  std::span<const std::uint8_t> brotli;
  std::size_t size = 0;  // before compression
};

// The bundle built into the program (generated from app/ui/dist).
std::span<const Asset> embedded_assets();

// The file at `path`, if the bundle has one.
const Asset* find_asset(std::span<const Asset> assets, std::string_view path);

// The file's bytes as they were before compression; nullopt if the stored
// data is damaged.
std::optional<std::vector<std::uint8_t>> decompress(const Asset& asset);

// Whether an Accept-Encoding header value admits Brotli.
bool accepts_brotli(std::string_view accept_encoding);

}  // namespace tw::editor::shell
