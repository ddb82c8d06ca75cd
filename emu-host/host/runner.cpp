/*
 * Runs an emulated machine on one thread, driven by a queue of requests and a frame clock.
 * `runner_loop` waits for a request or the next frame's time, handles everything queued, then lets
 * `after_requests` run one frame if it is due. Replies, pictures, faults, card changes and status
 * go out through the outbox. A frame advance is the one request answered later, by the frame that
 * reaches its target. Requests and frames share the machine, the frame deadline and the pending
 * advance, which need no lock here because they are used in turn on this thread.
 */
#include "host/runner.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/pad/memory_card.hpp"
#include "emulator-core/spu/spu.hpp"

namespace tw::host {

namespace req = protocol::request;
namespace rep = protocol::reply;
namespace msg = protocol::message;
using namespace std::chrono_literals;

// Milliseconds since the epoch, with a system clock set before it read as 0.
double SystemClock::wall_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return ms < 0 ? 0 : ms;
}

// The sent and dropped counters sit behind shared pointers, so copies of the outbox add to the
// same totals.
HostOutbox new_host_outbox(Sender<OutputItem> sender, Counter pictures_in_flight) {
  return {std::move(sender), std::move(pictures_in_flight), std::make_shared<std::atomic<std::uint64_t>>(0),
          std::make_shared<std::atomic<std::uint64_t>>(0)};
}

void send_host_message(const HostOutbox& outbox, protocol::HostMessage message) {
  (void)outbox.sender.send(OutputItem{std::move(message)});
}

void send_reply(const HostOutbox& outbox, std::uint32_t id, protocol::ReplyResult result) {
  // Id 0 marks a request that wants no answer; its result, even a failure, is dropped.
  if (id == 0) return;
  send_host_message(outbox, protocol::HostMessage{msg::Reply{id, std::move(result)}});
}

namespace {

double ms_between(SteadyInstant from, SteadyInstant to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

protocol::ReplyResult ok() { return protocol::HostReply{rep::Ok{}}; }
protocol::ReplyResult fail(std::string text) { return std::unexpected(std::move(text)); }

// `handle_request` dereferences `machine` without checking for the kinds listed here, so a new
// request that uses the machine has to be added. Kinds left out must cope without one, as Stop
// does.
bool needs_machine(const protocol::HostRequest::Kind& kind) {
  return std::holds_alternative<req::PatchSectors>(kind) || std::holds_alternative<req::Reset>(kind) ||
         std::holds_alternative<req::Advance>(kind) || std::holds_alternative<req::StepFrames>(kind) ||
         std::holds_alternative<req::BatchIo>(kind) || std::holds_alternative<req::SaveState>(kind) ||
         std::holds_alternative<req::LoadState>(kind) || std::holds_alternative<req::GetCard>(kind) ||
         std::holds_alternative<req::SetCard>(kind) || std::holds_alternative<req::GetPicture>(kind) ||
         std::holds_alternative<req::GetDiag>(kind);
}

// Takes the highest level so far and returns the higher of it and these samples, so it can be
// chained over frames. Widening to int before `abs` lets -32768 become 32768, which still fits the
// result.
std::uint16_t peak_of(const std::vector<corvane::SamplePair>& samples, std::uint16_t peak) {
  for (const auto& s : samples) {
    const int l = std::abs(static_cast<int>(s.left));
    const int r = std::abs(static_cast<int>(s.right));
    peak = static_cast<std::uint16_t>(std::max<int>({peak, std::min(l, 32768), std::min(r, 32768)}));
  }
  return peak;
}

}  // namespace

// `clock_` is taken from `options_.clock`, which is filled with a system clock first when none was
// given. Members are initialised in declaration order, so `options_` has to be declared before
// `clock_`.
HostRunner::HostRunner(HostOutbox outbox_in, HostFrontend& frontend, RunnerOptions options)
    : outbox(std::move(outbox_in)), frontend_(frontend), options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : *(options_.clock = std::make_shared<SystemClock>())) {
  audio_settings = new_audio_settings(0.8f, false);
  last_status = clock_.now();
  frame_deadline = last_status;
}

// Makes the slot on first use and keeps it afterwards; the slot may exist without an open output.
void HostRunner::ensure_audio_slot() {
  if (!audio_slot) audio_slot = new_audio_slot(options_.audio_backend, audio_settings, clock_.now());
}

void HostRunner::reset_audio_if_open() {
  if (audio_slot && audio_slot->output) reset_audio(*audio_slot->output);
}

// No value means that no frame is scheduled, and the loop then waits a fixed time instead.
std::optional<SteadyInstant> HostRunner::frame_due() const {
  if (!realtime()) return std::nullopt;
  return frame_deadline;
}

// Every step that can fail works on local objects, and `machine` is assigned only after the last
// of them, so a refused boot leaves the current machine running. After a good boot the machine
// stands paused until a Resume.
protocol::ReplyResult HostRunner::boot(req::Boot r) {
  auto image = open_disc_image(r.path);
  if (!image) return fail(std::move(image.error()));
  auto disc = new_raw_disc(std::move(*image), r.sector_count);
  // Patches go in before the boot, because the boot itself reads from the disc and must see them.
  if (auto patched = disc->set_sector_patches(std::move(r.patches), {}); !patched) return fail(patched.error());
  auto booted = boot_machine(disc, std::move(r.card));
  if (!booted) return fail(std::move(booted.error()));
  // `boot_machine` leaves the default codec in place, so the configured one is put in before the
  // machine is moved.
  booted->codec = options_.codec;
  machine = std::move(*booted);
  // Called after the move, so the frontend is given the CPU of the machine now in place.
  frontend_.machine_replaced(*machine->cpu, machine->disc);
  running = false;
  faulted = false;
  pending_advance.reset();
  // Clears the timing sums so the next status does not mix frames of two machines.
  window = {};
  if (!audio_slot) {
    ensure_audio_slot();
  } else {
    reset_audio_if_open();
  }
  return ok();
}

// Runs one frame per pad word straight away, with no pacing and no sound output. An empty list
// runs nothing and still answers with the current frame and a peak of 0.
protocol::ReplyResult HostRunner::step_frames(const req::StepFrames& r) {
  HostMachine& m = *machine;
  const SteadyInstant start = clock_.now();
  std::uint16_t peak = 0;
  for (const std::uint16_t pad : r.pads) {
    auto ran = frontend_.run_frame(*m.cpu, *m.bus, m.frame_counter, pad);
    (void)corvane::spu_catch_up(*m.bus);
    // Only a completed frame counts, so after a fault the counter still names the last good one.
    if (ran) ++m.frame_counter;
    // Samples are taken out after each frame even though nothing plays them here; only their peak
    // is kept.
    peak = peak_of(corvane::spu_take_samples(m.bus->spu), peak);
    if (!ran) {
      faulted = true;
      // The error is copied into the message because the reply below moves it away.
      send_host_message(outbox, protocol::HostMessage{msg::Fault{ran.error()}});
      return fail(std::move(ran.error()));
    }
    if (m.frame_counter % 30 == 0) {
      if (auto card = poll_card_change(m)) send_host_message(outbox, protocol::HostMessage{msg::CardChanged{std::move(*card)}});
    }
  }
  const auto [width, height] = display_size(m);
  // One picture is made for the whole batch, after its last frame, and none when pictures are
  // switched off.
  if (r.picture && picture_interval != 0) (void)make_picture(0, true);
  return protocol::HostReply{rep::Frame{m.frame_counter, ms_between(start, clock_.now()), peak, width, height}};
}

// Works in passes over the items whatever their order: compares, then reads, then pokes. Reads
// therefore show memory as it was before this batch's pokes, and they are answered even when a
// compare failed; only the pokes depend on the compares.
protocol::ReplyResult HostRunner::batch_io(const req::BatchIo& r) {
  // Reads allocate what they ask for: the whole batch is weighed first.
  std::uint64_t total = 0;
  for (const auto& item : r.items) {
    if (const auto* read = std::get_if<protocol::batch::Read>(&item.value)) total += read->length;
  }
  if (total > kBatchReadLimit) {
    return fail(fmt::format("the batch reads {} bytes, more than the {} a batch may read", total, kBatchReadLimit));
  }
  const corvane::Bus& bus = *machine->bus;
  rep::Batch out;
  out.applied = true;
  // The first mismatch settles the answer. A batch without compares keeps `applied` true and
  // writes unconditionally.
  for (const auto& item : r.items) {
    const auto* cmp = std::get_if<protocol::batch::Compare>(&item.value);
    if (!cmp) continue;
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(cmp->bytes.size(), UINT32_MAX));
    // The length is tested first, so a compare too long for a 32-bit size fails without reading
    // memory.
    if (cmp->bytes.size() > UINT32_MAX || peek_bytes(bus, cmp->address, size) != cmp->bytes) {
      out.applied = false;
      break;
    }
  }
  for (const auto& item : r.items) {
    if (const auto* read = std::get_if<protocol::batch::Read>(&item.value)) {
      out.reads.push_back(peek_bytes(bus, read->address, read->length));
    }
  }
  if (out.applied) {
    for (const auto& item : r.items) {
      if (const auto* poke = std::get_if<protocol::batch::Poke>(&item.value)) {
        for (std::size_t i = 0; i < poke->bytes.size(); ++i) {
          (void)corvane::poke_byte(*machine->bus, poke->address + static_cast<std::uint32_t>(i), poke->bytes[i]);
        }
      }
    }
  }
  out.frame = machine->frame_counter;
  return protocol::HostReply{std::move(out)};
}

// Handles one request and returns false only for Stop, which ends the loop. Branches overwrite
// `result` when they have something to say; otherwise the request is answered with a plain Ok.
bool HostRunner::handle_request(protocol::HostRequest request) {
  const std::uint32_t id = request.id;
  if (needs_machine(request.kind) && !machine) {
    send_reply(outbox, id, fail("no disc is open"));
    return true;
  }
  bool go_on = true;
  bool deferred = false;
  protocol::ReplyResult result = ok();
  // The visitor takes the request by mutable reference so branches can move patches and card bytes
  // out instead of copying them.
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, req::HelloHost>) {
          if (r.protocol == protocol::kProtocolVersion) {
            result = protocol::HostReply{rep::Hello{protocol::kProtocolVersion, kCoreVersion, frontend_.host_name()}};
          } else {
            result = fail(fmt::format("this host speaks protocol {}, not {}", protocol::kProtocolVersion, r.protocol));
          }
        } else if constexpr (std::is_same_v<R, req::Boot>) {
          result = boot(std::move(r));
        } else if constexpr (std::is_same_v<R, req::PatchSectors>) {
          auto changed = machine->disc->set_sector_patches(std::move(r.set), r.clear);
          if (changed) {
            // The frontend is told only after the patches are in, so anything it reads again from
            // the disc is already the new data.
            frontend_.patches_changed();
          } else {
            result = fail(std::move(changed.error()));
          }
        } else if constexpr (std::is_same_v<R, req::Resume>) {
          running = true;
          // Makes the first frame due at once and forgets any older deadline, so time spent paused
          // is not made up.
          frame_deadline = clock_.now();
        } else if constexpr (std::is_same_v<R, req::Pause>) {
          running = false;
        } else if constexpr (std::is_same_v<R, req::Reset>) {
          auto reset = reset_machine(*machine);
          if (reset) {
            // The reset swapped the CPU, so the frontend is given the new one. `running` is left
            // alone: a machine that was running goes on.
            frontend_.machine_replaced(*machine->cpu, machine->disc);
            faulted = false;
            reset_audio_if_open();
          } else {
            result = fail(std::move(reset.error()));
          }
        } else if constexpr (std::is_same_v<R, req::SetPad>) {
          pad_word = r.pad;
        } else if constexpr (std::is_same_v<R, req::Advance>) {
          // Zero frames has nothing to wait for, so it is answered on the spot and an advance
          // already pending stays.
          if (r.frames == 0) {
            result = protocol::HostReply{rep::Frame{machine->frame_counter, 0, 0, 0, 0}};
            return;
          }
          // Only one advance can be pending. The older one is answered now with the frame reached
          // so far: at frame 110, a new advance of 10 ends one that was aiming for 130 and sets
          // the target to 120.
          if (pending_advance) {
            send_reply(outbox, pending_advance->request_id,
                       protocol::HostReply{rep::Frame{machine->frame_counter, 0, 0, 0, 0}});
          }
          pending_advance = PendingAdvance{machine->frame_counter + r.frames, r.pad, id};
          deferred = true;  // answered by the loop once its frames have run
        } else if constexpr (std::is_same_v<R, req::StepFrames>) {
          result = step_frames(r);
        } else if constexpr (std::is_same_v<R, req::BatchIo>) {
          result = batch_io(r);
        } else if constexpr (std::is_same_v<R, req::SaveState>) {
          auto payload = save_state(*machine);
          if (payload) {
            result = protocol::HostReply{rep::State{machine->frame_counter, std::move(*payload)}};
          } else {
            result = fail(std::move(payload.error()));
          }
        } else if constexpr (std::is_same_v<R, req::LoadState>) {
          auto loaded = load_state(*machine, r.frame, r.state);
          if (loaded) {
            frontend_.machine_replaced(*machine->cpu, machine->disc);
            faulted = false;
            reset_audio_if_open();
          } else {
            result = fail(std::move(loaded.error()));
          }
        } else if constexpr (std::is_same_v<R, req::GetCard>) {
          (void)poll_card_change(*machine);
          // The poll before this brings `card_copy` up to date. It also uses up the change, so no
          // separate card message follows for the same bytes.
          result = protocol::HostReply{rep::Card{machine->card_copy}};
        } else if constexpr (std::is_same_v<R, req::SetCard>) {
          // A card is 128 KiB: other bytes would be kept and sent back whole.
          if (r.card.size() != corvane::kMemoryCardBytes) {
            result = fail(fmt::format("the card is {} bytes, not {}", r.card.size(), corvane::kMemoryCardBytes));
          } else {
            insert_card_bytes(*machine, std::move(r.card));
          }
        } else if constexpr (std::is_same_v<R, req::GetPicture>) {
          auto picture = display_picture(*machine->bus);
          result = protocol::HostReply{rep::Picture{picture.width, picture.height, std::move(picture.rgba)}};
        } else if constexpr (std::is_same_v<R, req::SetPictureInterval>) {
          // 0 switches pictures off; both places that make them test for it.
          picture_interval = r.interval;
        } else if constexpr (std::is_same_v<R, req::SetVolume>) {
          audio_settings->set_volume(clamp_volume(r.volume));
          audio_settings->muted.store(r.muted, std::memory_order_relaxed);
        } else if constexpr (std::is_same_v<R, req::GetDiag>) {
          result = protocol::HostReply{make_diag(*machine->bus)};
        } else if constexpr (std::is_same_v<R, req::Stop>) {
          // The reply hands back the card with its latest writes, or no bytes when no machine was
          // booted.
          protocol::Bytes card;
          if (machine) {
            (void)poll_card_change(*machine);
            card = machine->card_copy;
          }
          result = protocol::HostReply{rep::Card{std::move(card)}};
          go_on = false;
        } else if constexpr (std::is_same_v<R, req::RaiseWindow>) {
          auto raised = frontend_.raise_window();
          if (!raised) result = fail(std::move(raised.error()));
        }
      },
      request.kind);
  if (!deferred) send_reply(outbox, id, std::move(result));
  return go_on;
}

// Copies the display, sends it if the receiver keeps up, and returns the milliseconds the copy
// took, which feed the status average. For stepped frames the header's frame time is 0 and the
// status size is left alone.
double HostRunner::make_picture(double frame_ms, bool from_step) {
  const HostMachine& m = *machine;
  const SteadyInstant start = clock_.now();
  auto picture = display_picture(*m.bus);
  const double took = ms_between(start, clock_.now());
  PictureMessage p;
  p.header.frame = m.frame_counter;
  p.header.emu_seconds = static_cast<double>(m.bus->cycle) / kCyclesPerSecond;
  p.header.frame_ms = from_step ? 0.0f : static_cast<float>(frame_ms);
  p.header.width = static_cast<std::uint16_t>(picture.width);
  p.header.height = static_cast<std::uint16_t>(picture.height);
  p.header.wall_ms = clock_.wall_ms();
  if (!from_step) {
    status.width = picture.width;
    status.height = picture.height;
  }
  // At most two pictures are left waiting. With two already in flight this one is dropped and
  // counted, so a slow receiver costs pictures instead of growing the queue.
  if (outbox.pictures_in_flight->load() > 1) {
    outbox.pictures_dropped->fetch_add(1);
  } else {
    outbox.pictures_in_flight->fetch_add(1);
    outbox.pictures_sent->fetch_add(1);
    p.rgba = std::move(picture.rgba);
    (void)outbox.sender.send(OutputItem{std::move(p)});
  }
  return took;
}

// Runs one paced frame and does the work that hangs on it: advance reply, card poll, picture,
// sound, status sums and the next deadline. `machine` must be set.
void HostRunner::run_realtime_frame() {
  HostMachine& m = *machine;
  // A.
  if (!audio_slot) ensure_audio_slot();
  // When the check returns true the schedule restarts from now, so the time it took is not made up
  // with a burst of frames.
  if (check_audio_device(*audio_slot, clock_.now())) frame_deadline = clock_.now();
  // B to G.
  const SteadyInstant start = clock_.now();
  std::uint16_t pad = pad_word;
  // The advance's buttons are added to the held ones only until its target frame; the frame after
  // that sees `pad_word` alone.
  if (pending_advance && m.frame_counter < pending_advance->target_frame) pad |= pending_advance->pad;
  const std::uint64_t cycles_before = m.bus->cycle;
  auto ran = frontend_.run_frame(*m.cpu, *m.bus, m.frame_counter, pad);
  (void)corvane::spu_catch_up(*m.bus);
  // A failed frame leaves before the counter is raised, so it is not reported as run.
  if (!ran) {
    faulted = true;
    send_host_message(outbox, protocol::HostMessage{msg::Fault{std::move(ran.error())}});
    return;
  }
  // H to K.
  ++m.frame_counter;
  const std::uint64_t cycles_after = m.bus->cycle;
  // The cycle counts are unsigned, so a count that did not grow gives 0 instead of a huge
  // difference.
  const double emu_seconds =
      cycles_after > cycles_before ? static_cast<double>(cycles_after - cycles_before) / kCyclesPerSecond : 0.0;
  auto samples = corvane::spu_take_samples(m.bus->spu);
  const double frame_ms = ms_between(start, clock_.now());
  // L.
  if (pending_advance && m.frame_counter >= pending_advance->target_frame) {
    // Sent after the counter was raised, so the reply names the target frame itself and the target
    // has already run.
    send_reply(outbox, pending_advance->request_id, protocol::HostReply{rep::Frame{m.frame_counter, 0, 0, 0, 0}});
    pending_advance.reset();
  }
  // M.
  if (m.frame_counter % 30 == 0) {
    // Polled every 30 frames, so a run of card writes goes out as a few whole images and not one
    // per frame.
    if (auto card = poll_card_change(m)) send_host_message(outbox, protocol::HostMessage{msg::CardChanged{std::move(*card)}});
  }
  // N.
  double picture_ms = 0;
  // The zero test comes first, as it also keeps the remainder from dividing by 0. With an interval
  // of 2, every even frame gives a picture.
  if (picture_interval != 0 && m.frame_counter % picture_interval == 0) picture_ms = make_picture(frame_ms, false);
  // O.
  if (audio_slot->output) audio_push_samples(*audio_slot->output, samples);
  // P: the status window.
  status.frame = m.frame_counter;
  if (!window.start) window.start = start;
  // Measured from start to start, so the frame that finds a full second gone is not part of the
  // window it closes. Frames at 0, 20, up to 980 ms count as 50, and the one at 1000 ms gives 50 /
  // 1.0 fps.
  const double elapsed = std::max(0.0, ms_between(*window.start, start) / 1000.0);
  if (elapsed < 1.0) {
    ++window.count;
    window.frame_ms_sum += frame_ms;
    window.picture_ms_sum += picture_ms;
    window.max_frame_ms = std::max(window.max_frame_ms, frame_ms);
    window.emu_seconds += emu_seconds;
  } else {
    // Keeps the averages from dividing by 0 when the window closes without a frame in it.
    const double count = window.count == 0 ? 1.0 : static_cast<double>(window.count);
    status.mean_frame_ms = window.frame_ms_sum / count;
    status.fps = static_cast<double>(window.count) / elapsed;
    status.mean_copy_ms = window.picture_ms_sum / count;
    status.max_frame_ms = window.max_frame_ms;
    // Frames per emulated second, where `fps` is per real second. At half speed, 30 frames
    // covering 0.5 emulated seconds in one real second give 30 fps and 60 Hz.
    status.field_hz = window.emu_seconds > 0 ? static_cast<double>(window.count) / window.emu_seconds : 0.0;
    // The frame that closed the old window is the first of the new one.
    window = StatusWindow{1, frame_ms, picture_ms, std::max(0.0, frame_ms), emu_seconds, start};
  }
  // Pacing.
  const double step_ms = std::clamp(emu_seconds * 1000.0, 8.0, 34.0);
  // Added to the old deadline and not to the current time, so small delays are caught up by the
  // next frames.
  frame_deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::milli>(step_ms));
  const SteadyInstant now = clock_.now();
  // Past 250 ms the backlog is given up: 100 ms late is made up by frames run back to back, 300 ms
  // late starts afresh.
  if (now > frame_deadline + 250ms) frame_deadline = now;
}

void HostRunner::publish_status() {
  last_status = clock_.now();
  status.has_machine = machine.has_value();
  status.running = realtime();
  // The last measured rate would otherwise stay on show, as no frames come to replace it.
  if (!status.running) status.fps = 0;
  if (machine) {
    status.disc_reads = machine->disc->counted_reads();
    status.disc_patched_reads = machine->disc->patched_reads();
    status.disc_sectors = machine->disc->reported_sectors();
    status.disc_patched = machine->disc->patched_sector_count();
    // Read from the machine because stepping, resets and loads move the counter without touching
    // `status.frame`.
    status.frame = machine->frame_counter;
  }
  // Cleared first so that figures from an output that has since closed are not sent again.
  status.audio.reset();
  status.audio_error.reset();
  if (audio_slot) {
    if (audio_slot->output) status.audio = audio_stats(*audio_slot->output);
    status.audio_error = audio_slot->last_error;
  }
  status.pictures_sent = outbox.pictures_sent->load();
  status.pictures_dropped = outbox.pictures_dropped->load();
  send_host_message(outbox, protocol::HostMessage{msg::Status{status}});
}

// Called after each wait, whether a request came or not. It runs at most one frame, so requests
// are looked at again between frames even when the runner is behind.
void HostRunner::after_requests() {
  if (realtime()) {
    // A request can end the wait early, so the deadline is checked before running.
    if (clock_.now() >= frame_deadline) run_realtime_frame();
  } else {
    // Pauses the output once and skips the call while it is already paused, as this branch runs on
    // every idle pass.
    if (audio_slot && audio_slot->output && !audio_slot->output->shared->paused.load()) {
      set_audio_paused(*audio_slot->output, true);
    }
    // Moves along with the time while idle, so no backlog builds up before frames start again.
    frame_deadline = clock_.now();
  }
  if (clock_.now() - last_status >= 1s) publish_status();
}

// Returns on Stop or when the request channel closes, and the runner with its machine is destroyed
// then.
void runner_loop(Receiver<protocol::HostRequest>& requests, HostOutbox outbox, HostFrontend& frontend,
                 RunnerOptions options) {
  // Filled in here so that the loop and the runner measure with the same clock. The copy below is
  // taken before `options` is moved away.
  if (!options.clock) options.clock = std::make_shared<SystemClock>();
  const auto clock = options.clock;
  HostRunner runner(std::move(outbox), frontend, std::move(options));
  for (;;) {
    const auto due = runner.frame_due();
    // An overdue frame gives a wait of zero instead of a negative one. With nothing scheduled, 50
    // ms is short enough for the once-a-second status.
    const auto wait = due ? std::max(std::chrono::steady_clock::duration::zero(), *due - clock->now())
                          : std::chrono::steady_clock::duration(50ms);
    // The wait is worked out on the runner's clock but spent on the real steady clock, so only the
    // difference is carried over, not the time point.
    auto got = requests.recv_until(std::chrono::steady_clock::now() + wait);
    if (got.status == RecvStatus::Closed) return;
    if (got.status == RecvStatus::Value) {
      if (!runner.handle_request(std::move(*got.value))) return;
      // Empties the queue before the next frame, so a pad or patch change that has already arrived
      // takes effect in it.
      for (;;) {
        auto more = requests.try_recv();
        if (more.status == RecvStatus::Closed) return;
        if (more.status != RecvStatus::Value) break;
        if (!runner.handle_request(std::move(*more.value))) return;
      }
    }
    runner.after_requests();
  }
}

}  // namespace tw::host
