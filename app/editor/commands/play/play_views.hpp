#pragma once
// Play views: the pages watching the running game. Each view has a channel
// on which every due picture of the host goes out as one binary message (a
// 32-byte header and the RGBA pixels), at most four of them unacknowledged.
// Views belong to the editor and outlive sessions; a view ends when it is
// closed, when a send on it fails, or when its page's connection closes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "editor/shell/ipc.hpp"
#include "protocol/picture.hpp"
#include "tw-core/bytes/bytes.hpp"

namespace tw::editor::commands {

struct PlayStats;
struct PlaySession;

inline constexpr std::size_t kFrameMessageHeader = 32;
inline constexpr std::uint64_t kViewWindow = 4;  // messages outstanding per view

// The frame time in hundredths of a millisecond: truncated, negative and NaN
// 0, saturating at the largest u32.
std::uint32_t frame_ms_hundredths(float frame_ms);
// Milliseconds since 1970 of the wall clock; 0 before it.
double wall_clock_ms();
// The frame message with sequence number 0: width, height, the frame's low
// 32 bits, the frame time, the sequence, `built_ms`, the emulated seconds,
// then the pixels.
core::Bytes frame_message(const protocol::PictureHeader& header, core::ByteSpan pixels, double built_ms);

// What one delivery did, for the statistics.
struct Delivery {
  bool sent = false;     // some view took the picture
  bool dropped = false;  // some due view's window was full
};

// The delivery's window bookkeeping inside the statistics.
struct DeliveryWindow {
  std::optional<std::chrono::steady_clock::time_point> start;
  std::uint64_t calls = 0;
  std::uint64_t sent = 0;
  double send_ms = 0;
  double pipe_ms = 0;
  bool operator==(const DeliveryWindow&) const = default;
};

class PlayViews {
 public:
  // The new view's id (from 1, never reused); `every` 0 is 1.
  std::uint32_t open(shell::Channel channel, std::uint64_t every);
  void close(std::uint32_t id);
  // acked = max(acked, seq) of the view; an unknown id is ignored.
  void ack(std::uint32_t id, std::uint64_t seq);
  // Removes every view sending on the connection `owner`; whether any went.
  bool remove_owner(const shell::CallLink* owner);
  std::size_t count();
  // Sends the picture to every due view with room, each copy with the view's
  // next sequence number; views whose send fails are removed.
  Delivery deliver(const protocol::PictureHeader& header, core::ByteSpan pixels);
  // Whether `owner` is already watched for its connection closing; marks it.
  bool watch(const shell::CallLink* owner);

 private:
  struct View {
    shell::Channel channel;
    std::uint64_t every = 1;
    std::uint64_t sent = 0;
    std::uint64_t acked = 0;
    std::uint32_t id = 0;
  };
  std::mutex mutex_;  // "views lock"
  std::vector<View> views_;
  std::uint32_t last_id_ = 0;
  std::set<const shell::CallLink*> watched_;
};

// Counts one delivery that started at `t0` and took `d_ms` into the
// statistics, with the pipe delay `pipe_ms`. A window of at least a second
// closes at the next delivery and sets `sentFps`, `sendMs` and `pipeMs`.
void count_delivery(PlayStats& stats, Delivery delivery, std::chrono::steady_clock::time_point t0, double d_ms,
                    double pipe_ms);
// One picture of the host to the session's views, counted into its
// statistics (on the host reader thread).
void deliver_frame_to_views(PlaySession& session, const protocol::PictureHeader& header, core::ByteSpan pixels);

}  // namespace tw::editor::commands
