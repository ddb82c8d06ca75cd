#pragma once
// Where the blank slate works (`Scope`) and what it takes out (`Options`).

#include <cstdint>
#include <optional>
#include <variant>

#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

struct GameScope {
  static constexpr auto json_record() { return json::record<GameScope>("GameScope"); }
  friend bool operator==(const GameScope&, const GameScope&) = default;
};
struct PackScope {
  std::uint32_t pack = 0;
  static constexpr auto json_record() {
    return json::record<PackScope>("PackScope", json::field("pack", &PackScope::pack));
  }
  friend bool operator==(const PackScope&, const PackScope&) = default;
};
struct ChunkScope {
  std::uint32_t chunk = 0;
  static constexpr auto json_record() {
    return json::record<ChunkScope>("ChunkScope", json::field("chunk", &ChunkScope::chunk));
  }
  friend bool operator==(const ChunkScope&, const ChunkScope&) = default;
};
// Every pack, one pack, or every pack's records on one chunk.
struct Scope {
  std::variant<GameScope, PackScope, ChunkScope> value;

  static constexpr auto json_tagged() {
    return json::tagged<Scope>("Scope", "kind", &Scope::value, "game", "pack", "chunk");
  }
  friend bool operator==(const Scope&, const Scope&) = default;
};

// Which kinds of story record are taken out.
struct Options {
  bool actors = false;
  bool objects = false;
  bool scenes = false;
  bool flags = false;
  bool doors = false;
  std::optional<std::uint16_t> chunk;  // carried, unused: the scope limits the chunk
  bool free_models = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Options>("Options", field("actors", &Options::actors), field("objects", &Options::objects),
                           field("scenes", &Options::scenes), field("flags", &Options::flags),
                           field("doors", &Options::doors), field("chunk", &Options::chunk, defaulted),
                           field("freeModels", &Options::free_models, defaulted));
  }
  friend bool operator==(const Options&, const Options&) = default;
};

}  // namespace tw::core::edit
