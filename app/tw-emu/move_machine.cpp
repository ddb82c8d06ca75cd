/*
 * Carries a machine from one host to another through requests sent over the two clients.
 * move_machine refuses hosts with different cores, pauses the source and hands over to carry,
 * which reads the card and the state before it touches the destination. The first failed step ends
 * the move, and its text is what the caller gets.
 */
#include "tw-emu/move_machine.hpp"

#include <utility>

namespace tw::emu {

namespace {

namespace req = protocol::request;
namespace rep = protocol::reply;

// The steps after the source was paused.
std::expected<std::uint64_t, std::string> carry(const HostClient& from, const HostClient& to, MoveBoot boot,
                                                const MoveSettings& settings) {
  auto card = from.call(req::GetCard{}, kCallLimit);
  if (!card) return std::unexpected(std::move(card.error()));
  // A call succeeds with any kind of reply, so the kind is checked before the bytes are used; an
  // Ok here ends the move.
  auto* card_bytes = std::get_if<rep::Card>(&card->value);
  if (card_bytes == nullptr) return std::unexpected(unexpected_answer(*card));
  auto saved = from.call(req::SaveState{}, kCallLimit);
  if (!saved) return std::unexpected(std::move(saved.error()));
  auto* state = std::get_if<rep::State>(&saved->value);
  if (state == nullptr) return std::unexpected(unexpected_answer(*saved));

  if (auto ok = to.call_expect_ok(req::SetVolume{settings.volume, settings.muted}); !ok) return std::unexpected(ok.error());
  if (auto ok = to.call_expect_ok(req::Boot{std::move(boot.path), boot.sector_count, std::move(boot.patches),
                                            std::move(card_bytes->card)});
      !ok) {
    return std::unexpected(ok.error());
  }
  const std::uint64_t frame = state->frame;
  if (auto ok = to.call_expect_ok(req::LoadState{frame, std::move(state->state)}); !ok) return std::unexpected(ok.error());
  if (auto ok = to.call_expect_ok(req::SetPictureInterval{settings.picture_interval}); !ok) {
    return std::unexpected(ok.error());
  }
  // Resume comes last, so the destination isn't told to run until the boot and the load have both
  // succeeded.
  if (settings.running) {
    if (auto ok = to.call_expect_ok(req::Resume{}); !ok) return std::unexpected(ok.error());
  }
  return frame;
}

}  // namespace

std::expected<std::uint64_t, std::string> move_machine(const HostClient& from, const HostClient& to, MoveBoot boot,
                                                       const MoveSettings& settings) {
  // Checked before the pause, so a refusal leaves the source as it was.
  if (from.core() != to.core()) {
    return std::unexpected(from.host() + " runs core " + from.core() + " and " + to.host() + " runs " + to.core() +
                           ": a machine doesn't move between them");
  }
  if (auto ok = from.call_expect_ok(req::Pause{}); !ok) return std::unexpected(ok.error());
  auto moved = carry(from, to, std::move(boot), settings);
  // The result of this Resume is dropped, so the caller still sees the error of the step that
  // failed.
  if (!moved && settings.running) (void)from.call_expect_ok(req::Resume{});
  return moved;
}

}  // namespace tw::emu
