/*
 * Packs each picture of the running game into one binary message, low byte first, and sends it to
 * the views that are due, then counts the outcome. deliver_frame_to_views times PlayViews::deliver
 * and passes the result to count_delivery under the session's stats lock. The views are shared
 * between the delivery and the calls that open, close and acknowledge, so mutex_ is taken before
 * the list is touched. Flow control rests on two counters per view: deliver raises sent, ack
 * raises acked, and their difference is held to kViewWindow.
 */
#include "editor/commands/play/play_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "editor/commands/play/play_session.hpp"

namespace tw::editor::commands {

namespace {

void put_u16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_f64(std::uint8_t* at, double v) {
  std::uint64_t bits = 0;
  // The bit pattern is copied into an integer so that the shifts below fix the byte order whatever
  // the machine's own is.
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

std::uint32_t frame_ms_hundredths(float frame_ms) {
  const double v = static_cast<double>(frame_ms) * 100.0;
  // NaN compares false with both limits, so it needs its own test before the cast.
  if (std::isnan(v) || v <= 0) return 0;
  // The limit is 2^32 - 256. A cast of a double beyond the u32 range is undefined, so large values
  // must leave here: 5e7 ms gives 5e9 and saturates.
  if (v > 4294967040.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

double wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return ms > 0 ? ms : 0;
}

core::Bytes frame_message(const protocol::PictureHeader& header, core::ByteSpan pixels, double built_ms) {
  // The pixels are appended rather than written over zeros: one pass over them.
  core::Bytes out;
  out.reserve(kFrameMessageHeader + pixels.size());
  out.resize(kFrameMessageHeader);
  std::uint8_t* p = out.data();
  put_u16(p, header.width);
  put_u16(p + 2, header.height);
  put_u32(p + 4, static_cast<std::uint32_t>(header.frame));
  put_u32(p + 8, frame_ms_hundredths(header.frame_ms));
  // The sequence differs per view, so deliver writes it into each copy.
  put_u32(p + 12, 0);
  put_f64(p + 16, built_ms);
  put_f64(p + 24, header.emu_seconds);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::uint32_t PlayViews::open(shell::Channel channel, std::uint64_t every) {
  const std::lock_guard lock(mutex_);
  const std::uint32_t id = ++last_id_;
  // deliver divides by `every`, so it must not be 0.
  views_.push_back(View{std::move(channel), std::max<std::uint64_t>(every, 1), 0, 0, id});
  return id;
}

void PlayViews::close(std::uint32_t id) {
  const std::lock_guard lock(mutex_);
  std::erase_if(views_, [&](const View& v) { return v.id == id; });
}

void PlayViews::ack(std::uint32_t id, std::uint64_t seq) {
  const std::lock_guard lock(mutex_);
  const auto found = std::ranges::find_if(views_, [&](const View& v) { return v.id == id; });
  // A late or repeated ack can't shrink the window again: after 4, an ack of 2 leaves 4.
  if (found != views_.end()) found->acked = std::max(found->acked, seq);
}

bool PlayViews::remove_owner(const shell::CallLink* owner) {
  const std::lock_guard lock(mutex_);
  // The mark goes even if no view matches, so the next watch of this pointer counts as new.
  watched_.erase(owner);
  return std::erase_if(views_, [&](const View& v) {
           return v.channel.link() && v.channel.link()->connection() == owner;
         }) > 0;
}

std::size_t PlayViews::count() {
  const std::lock_guard lock(mutex_);
  return views_.size();
}

bool PlayViews::watch(const shell::CallLink* owner) {
  const std::lock_guard lock(mutex_);
  return !watched_.insert(owner).second;
}

Delivery PlayViews::deliver(const protocol::PictureHeader& header, core::ByteSpan pixels) {
  Delivery done;
  // An empty picture uses up no sequence number and fills no window.
  if (header.width == 0 || header.height == 0) return done;
  const std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> failed;
  // These pointers stay valid because the lock is held and views_ isn't changed until the sends
  // are over.
  std::vector<View*> due;
  for (auto& view : views_) {
    if (header.frame % view.every != 0) continue;
    // acked may be ahead of sent, since ack takes any number; the unsigned difference would then
    // wrap and look like a full window. With sent 4 and acked 0 the picture is dropped, and an ack
    // of 1 makes room for one more.
    if ((view.sent > view.acked ? view.sent - view.acked : 0) >= kViewWindow) {
      done.dropped = true;
      continue;
    }
    if (!view.channel.link()) {
      failed.push_back(view.id);
      continue;
    }
    due.push_back(&view);
  }
  if (!due.empty()) {
    // One message built; each view but the last gets a copy, the last the message itself.
    core::Bytes message = frame_message(header, pixels, wall_clock_ms());
    for (std::size_t i = 0; i < due.size(); ++i) {
      View& view = *due[i];
      core::Bytes out = i + 1 < due.size() ? message : std::move(message);
      // Bytes 12 to 15 hold the sequence, so a view's first message carries 1.
      put_u32(out.data() + 12, static_cast<std::uint32_t>(view.sent + 1));
      view.channel.send_bytes(std::move(out));
      ++view.sent;
    }
    done.sent = true;
  }
  if (!failed.empty()) std::erase_if(views_, [&](const View& v) { return std::ranges::find(failed, v.id) != failed.end(); });
  return done;
}

void count_delivery(PlayStats& stats, Delivery delivery, std::chrono::steady_clock::time_point t0, double d_ms,
                    double pipe_ms) {
  DeliveryWindow& w = stats.window;
  if (delivery.sent) ++stats.sent;
  if (delivery.dropped) ++stats.dropped;
  if (!w.start) w.start = t0;
  const double s = std::chrono::duration<double>(t0 - *w.start).count();
  // The window closes before this call is counted, so the figures cover earlier calls only, and
  // this call becomes the first of the new window.
  if (s >= 1.0) {
    stats.sent_fps = static_cast<double>(w.sent) / s;
    // The time of calls that sent nothing is in the sum too; the max avoids a division by zero.
    stats.send_ms = w.send_ms / static_cast<double>(std::max<std::uint64_t>(w.sent, 1));
    stats.pipe_ms = w.pipe_ms / static_cast<double>(std::max<std::uint64_t>(w.calls, 1));
    w = DeliveryWindow{t0, 0, 0, 0, 0};
  }
  ++w.calls;
  if (delivery.sent) ++w.sent;
  w.send_ms += d_ms;
  w.pipe_ms += std::max(pipe_ms, 0.0);
}

void deliver_frame_to_views(PlaySession& session, const protocol::PictureHeader& header, core::ByteSpan pixels) {
  const auto t0 = std::chrono::steady_clock::now();
  // Read before the delivery, so that the time spent sending stays out of the pipe delay.
  const double w0 = wall_clock_ms();
  const Delivery delivery = session.views ? session.views->deliver(header, pixels) : Delivery{};
  const double d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const std::lock_guard lock(session.stats_mutex);
  count_delivery(session.stats, delivery, t0, d, w0 - header.wall_ms);
}

}  // namespace tw::editor::commands
