#pragma once
// Staged game files: canonical id to shared, immutable bytes. An id and each of
// its aliases are separate keys holding the same bytes.

#include <map>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::overlay {

using StagedFiles = std::map<std::string, SharedBytes, std::less<>>;

// The staged bytes for exactly this id (no folding of any kind), or null.
inline const SharedBytes* staged_lookup(const StagedFiles* staged, std::string_view id) {
  if (staged == nullptr) return nullptr;
  auto it = staged->find(id);
  if (it == staged->end() || !it->second) return nullptr;
  return &it->second;
}

}  // namespace tw::core::overlay
