#pragma once
// The disc record a project keeps: made from the open disc when the project
// is created, and trusted again later only for the very file it was made
// from, unchanged: the same size and modification time.

#include <cstdint>
#include <filesystem>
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

// The recorded fingerprint as the identity of the image file at `image`, when
// it was verified against the built-in release of its serial (USA when none
// matches) and the file still has the size, sector count and modification
// time recorded with it; else none. A record without a time (written before
// times were kept) never vouches: the image has to be hashed again.
std::optional<identity::DiscIdentity> reuse_verified_fingerprint(const DiscRef& disc,
                                                                 const std::filesystem::path& image);

// Whether the record would vouch for a verified disc had the image not
// changed since it was hashed (or had its time been recorded): opening the
// image should hash it again rather than take it as unverified.
bool fingerprint_needs_hashing(const DiscRef& disc, const std::filesystem::path& image);

// Whether `fresh` proves the bytes the fingerprint was taken of: the same size,
// CRC-32 and SHA-1 (hex digits of either case).
bool fingerprint_matches(const DiscFingerprint& recorded, const identity::DiscIdentity& fresh);

// After the image was hashed afresh: when `fresh` proves the same bytes as the
// record (fingerprint_matches), the record takes the time of that hashing so
// it vouches again without another pass. True when the record changed.
bool refresh_fingerprint_time(DiscRef& disc, const identity::DiscIdentity& fresh);

}  // namespace tw::core::project
