#pragma once
// Raw CD-ROM Mode 2 sectors (ECMA-130 with the CD-ROM XA forms): building
// them with their sync, address, EDC and P/Q parity, and checking them.
// All functions are pure and allocation-free.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::cdrom {

inline constexpr std::size_t kSectorSize = 2352;
inline constexpr std::size_t kPayloadSize = 2336;  // subheader and everything after it

// Byte offsets inside a raw sector.
inline constexpr std::size_t kHeaderOffset = 12;
inline constexpr std::size_t kModeOffset = 15;
inline constexpr std::size_t kSubheaderOffset = 16;
inline constexpr std::size_t kSubmodeOffset = 18;
inline constexpr std::size_t kUserDataOffset = 24;
inline constexpr std::size_t kForm1EdcOffset = 2072;
inline constexpr std::size_t kPParityOffset = 2076;
inline constexpr std::size_t kPParitySize = 172;
inline constexpr std::size_t kQParityOffset = 2248;
inline constexpr std::size_t kQParitySize = 104;
inline constexpr std::size_t kForm2EdcOffset = 2348;

inline constexpr std::uint8_t kSubmodeForm2 = 0x20;
// Sector addresses count from the start of the lead-in: LBA 0 is 00:02:00.
inline constexpr std::uint32_t kLeadInFrames = 150;

enum class SectorProblem : std::uint8_t { Sync, Header, Mode, SubheaderCopy, Form2, Edc, Ecc };

// "Sync", "Header", "Mode", "SubheaderCopy", "Form2", "Edc", "Ecc".
std::string_view sector_problem_name(SectorProblem problem);

using RawSector = std::array<std::uint8_t, kSectorSize>;

// Builds the sector at `lba` from `payload` (at least 2336 bytes; only the
// first 2336 are used). Form 1 gets EDC and P/Q parity, Form 2 gets EDC.
// A short payload or an address past 99:59:74 throws std::invalid_argument.
void encode_mode2_sector(std::uint32_t lba, ByteSpan payload, std::span<std::uint8_t, kSectorSize> out);
RawSector encode_mode2_sector(std::uint32_t lba, ByteSpan payload);

// Sync, header and mode 2; zero from byte 16 on: a valid Form 1 sector.
RawSector blank_mode2_sector(std::uint32_t lba);

// The first problem found, or none. `sector` must be 2352 bytes (else std::invalid_argument).
std::optional<SectorProblem> check_form1_sector(ByteSpan sector, std::uint32_t expected_lba);
std::optional<SectorProblem> check_mode2_sector(ByteSpan sector, std::uint32_t expected_lba);

// The CD-ROM EDC (a reflected 32-bit CRC, initial 0, no final inversion).
std::uint32_t edc_compute(ByteSpan bytes);

// P (172 bytes) and Q (104 bytes) parity of a Form 1 sector, over bytes 12 to
// 2247 with the four header bytes taken as zero. Q covers the P written in `sector`.
void compute_p_parity(ByteSpan sector, std::span<std::uint8_t, kPParitySize> out);
void compute_q_parity(ByteSpan sector, std::span<std::uint8_t, kQParitySize> out);

}  // namespace tw::core::cdrom
