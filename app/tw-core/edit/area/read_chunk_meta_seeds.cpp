// Seeds for the chunk meta.json target: metas as the record layer writes them.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/area/obj_meta.hpp"
#include "tw-core/json/record.hpp"

namespace edit = tw::core::edit;

TW_FUZZ_SEEDS(read_chunk_meta) {
  edit::Meta meta;
  meta.chunk = 12;
  meta.groups = {{"group0", {1, -2, 3}, std::nullopt}, {"group1", {0, 0, 0}, std::array<std::int16_t, 6>{-5, -5, -5, 5, 5, 5}}};
  meta.notes = "draw groups";
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("meta", tw::core::json::to_text(meta)));
  seeds.push_back(tw::fuzz_seeds::text_seed("empty", tw::core::json::to_text(edit::Meta{})));
  return seeds;
}
