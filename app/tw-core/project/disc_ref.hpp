#pragma once
// The disc record a project keeps: made from the open disc when the project
// is created, and trusted again later for an image of the same size.

#include <cstdint>
#include <optional>

#include "tw-core/identity/identity.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::core::fs {
struct OpenDisc;
}

namespace tw::core::project {

// Title and serial of the identified release, a copy of the fingerprint,
// "redump" only when the checksums matched that very release, the image path.
DiscRef disc_ref_for(const fs::OpenDisc& disc);

// The recorded fingerprint as the identity of an image of `size` bytes and
// `sectors` sectors, when it was verified against the built-in release of its
// serial (USA when none matches) and the size and count agree; else none.
std::optional<identity::DiscIdentity> reuse_verified_fingerprint(const DiscRef& disc, std::uint64_t size,
                                                                 std::uint32_t sectors);

}  // namespace tw::core::project
