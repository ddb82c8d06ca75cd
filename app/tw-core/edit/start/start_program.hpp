#pragma once
// The start card as the opening instructions of the starter scene's program:
// CLEAR 0xFF, CLEAR 0xFC, the Baby switch, the rubies, one GIVE per item and
// one SET per flag. Everything after them (the rest) is the scene's own and
// is kept as it is when a card is written.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/start/start_card.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::start {

inline constexpr std::uint8_t kOpEnd = 0x00;
inline constexpr std::uint8_t kOpSet = 0x04;
inline constexpr std::uint8_t kOpClear = 0x05;
inline constexpr std::uint8_t kOpGive = 0x16;
inline constexpr std::uint8_t kOpWarp = 0x19;
inline constexpr std::uint8_t kOpAddRubies = 0x33;
inline constexpr std::int64_t kRubiesReset = -999999;  // empties the purse before the card's rubies

struct StartOps {
  StartCardContent card;
  std::vector<script::Node> rest;  // from the node that ended the card
};

// Reads the card from the leading nodes; the first node that isn't a card
// instruction begins the rest.
StartOps parse_start_ops(const std::vector<script::Node>& nodes);
// The card's instructions, always in the same order, then the rest.
std::vector<script::Node> build_start_ops(const StartCardContent& card, const std::vector<script::Node>& rest);
// Nodes of the rest that do something: every node but a plain END or WARP.
std::uint32_t count_extra_ops(const std::vector<script::Node>& rest);

struct ReadStartCard {
  StartCardContent card;
  std::uint32_t extra_ops = 0;
  friend bool operator==(const ReadStartCard&, const ReadStartCard&) = default;
};

// The card of the scene whose director stands at `slot` of the project's
// pack; the program decoder's errors.
EditResult<ReadStartCard> read_start_card(ByteSpan retail, ByteSpan project, std::uint32_t slot);

// The project's pack with the card written over the scene's card, its rest
// kept: the card's checks first, START_SCRIPT when the program doesn't
// assemble, and the pack errors of the program writer.
EditResult<Bytes> write_start_card(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                   const StartCardContent& card, std::uint32_t flag_count,
                                   const std::vector<std::uint32_t>& new_areas, const engine::EngineProfile& profile);

}  // namespace tw::core::edit::start
