#pragma once
// Drawing on worker threads. With workers on, the rasteriser does each
// primitive's set-up on the calling thread and queues what its fillers need
// (the set-up, the clip, the texture window and page, the palette, the blend
// and mask rules, all by value); the workers replay the queue in order, each
// drawing only the VRAM rows it owns (interleaved stripes), so every pixel
// sees its primitives in the order they came and the picture is the one
// drawing inline gives, whatever the threads' timing.
//
// VRAM is settled (everything queued drawn) once gpu_finish_drawing returns.
// The GPU's own code drains before it reads VRAM or writes it outside the
// queue (transfers, copies, fills, GPUREAD, palette loads that meet queued
// writes, the displayed picture, the vertical blank), the frame loop drains
// before it returns and before hooks run, and saving a state drains; code
// that reads `gpu.vram` between frames needs nothing more.
//
// The worker count is a setting of the running GPU only: it is not saved,
// a new GPU draws inline (0 workers), and machines in real use take
// host_draw_workers().
//
// Workers pay only while they get cores: on a machine whose other cores are
// busy the emulator's thread waits for them, and a frame drawn on them can
// take longer than one drawn inline. So a GPU with workers times each frame
// the frame loop marks (gpu_begin_frame .. gpu_end_frame) and the part of it
// its thread spent waiting for the workers, and DrawWorkerRule decides from
// these figures, at the frame's settled end, whether the next frame draws
// on the workers or inline. Nothing else depends on it: the picture is the
// same either way.

#include <cstdint>
#include <functional>
#include <memory>

namespace corvane {

struct Gpu;
struct DrawQueue;  // raster/queued_draws.cpp

// One settled frame as the emulator's thread saw it.
struct DrawFrameFigures {
    std::uint64_t frame_ns = 0;  // from the frame's start to its settled end
    std::uint64_t wait_ns = 0;   // of which waiting for the workers (draining, or the queue full)
};

// Where the next frame draws, from the figures of the frames before: pure,
// no clock of its own.
//
// On the workers, a frame whose waiting reaches kLagWaitPercent of it says
// the workers may lag; the next kTrialFrames frames are then drawn inline,
// and the rule stays inline when they were faster than the last
// kTrialFrames frames on the workers. Inline, it tries the workers again
// after a back-off (kFirstBackOff frames, doubled each time the workers lose
// again, at most kLastBackOff), and keeps them when they are no slower,
// both back-offs then starting afresh. An inline trial the workers win is
// not repeated for a back-off that doubles the same way, unless their
// frames grow a quarter slower than they were when they won. A trial's figure is the mean of its frames less the
// slowest, so one frame the host's scheduler held up decides nothing; a
// trial ends as soon as its frames so far are sure to lose, and a trial of
// the workers at its first frame twice as long as inline ones (giving up on
// the workers early can only keep the inline speed).
class DrawWorkerRule {
public:
    static constexpr unsigned kTrialFrames = 5;
    static constexpr std::uint64_t kLagWaitPercent = 10;
    static constexpr std::uint32_t kFirstBackOff = 64;
    static constexpr std::uint32_t kLastBackOff = 1024;

    // Whether the next frame draws on the workers.
    [[nodiscard]] bool on_workers() const noexcept { return on_workers_; }
    // Takes a settled frame drawn as on_workers() said; returns on_workers()
    // for the next one.
    bool frame_done(DrawFrameFigures frame) noexcept;

private:
    void switch_over(bool trial) noexcept;
    [[nodiscard]] std::uint64_t recent_sum() const noexcept;
    [[nodiscard]] std::uint64_t recent_figure() const noexcept;

    bool on_workers_ = true;
    bool trial_ = false;  // the frames since the last switch are a trial
    std::uint64_t recent_[kTrialFrames]{};  // this way's last frames
    unsigned recent_next_ = 0;
    unsigned recent_count_ = 0;  // of them since the last switch, at most kTrialFrames
    std::uint64_t other_ns_ = 0;      // the other way's figure before a trial
    std::uint64_t confirmed_ns_ = 0;  // the workers' figure when they last won
    std::uint32_t wait_left_ = kTrialFrames;  // frames before the next trial may start
    std::uint32_t inline_back_off_ = kFirstBackOff;   // after the workers win an inline trial
    std::uint32_t workers_back_off_ = kFirstBackOff;  // after inline wins
};

// The GPU's workers and their queue. Moving it moves the running workers
// with the VRAM they draw into; assigning over it first finishes and joins
// the workers it had.
class DrawThreads {
public:
    DrawThreads() noexcept;
    DrawThreads(DrawThreads&& other) noexcept;
    DrawThreads& operator=(DrawThreads&& other) noexcept;
    DrawThreads(const DrawThreads&) = delete;
    DrawThreads& operator=(const DrawThreads&) = delete;
    ~DrawThreads();

    // Finishes what is queued and joins the workers (0 workers after).
    void stop() noexcept;

    // Whether draws go to the workers: there are some, and the rule has
    // them draw this frame.
    [[nodiscard]] bool on() const noexcept { return drawing_; }
    // Whether anything was queued since the queue was last drained.
    [[nodiscard]] bool pending() const noexcept { return queue_ != nullptr && *pending_; }
    [[nodiscard]] DrawQueue* queue() const noexcept { return queue_.get(); }

private:
    friend void gpu_set_draw_workers(Gpu& gpu, unsigned workers);
    friend void gpu_end_frame(Gpu& gpu) noexcept;
    std::unique_ptr<DrawQueue> queue_;
    const bool* pending_ = nullptr;  // inside *queue_
    bool drawing_ = false;
};

// The most workers a GPU takes.
inline constexpr unsigned kMaxDrawWorkers = 8;

// Starts `workers` workers (at most kMaxDrawWorkers; 0 draws inline),
// after finishing what the old ones had queued.
void gpu_set_draw_workers(Gpu& gpu, unsigned workers);
[[nodiscard]] unsigned gpu_draw_workers(const Gpu& gpu) noexcept;

// For tests: with `hold` on, the workers see queued draws only when the
// queue drains (or fills), so a draw the queue let through out of order
// meets VRAM as unsettled as it can be. Lasts until the workers change.
void gpu_hold_draws(Gpu& gpu, bool hold) noexcept;
// For tests: while draws are held, a round's last worker passes its turn on
// as late as it can, once the writer has gone on (waits for the round to
// end, or shows the next draws). Lasts until the workers change.
void gpu_pass_turns_late(Gpu& gpu, bool late) noexcept;

// The worker count for a machine in real use on this host: three when the
// process may run on four or more hardware threads, else 0. Whether they
// draw a frame is the rule's choice.
[[nodiscard]] unsigned host_draw_workers() noexcept;

// The frame loop's marks around one frame. The end settles VRAM (as
// gpu_finish_drawing) and there, with the frame's figures, the rule chooses
// where the next frame draws. Cheap without workers; an end with no start
// before it only settles.
void gpu_begin_frame(Gpu& gpu) noexcept;
void gpu_end_frame(Gpu& gpu) noexcept;
// Whether this frame's draws go to the workers (gpu_draw_workers() counts
// them whichever way the rule chose).
[[nodiscard]] bool gpu_draws_on_workers(const Gpu& gpu) noexcept;

// For tests: each frame end gives the rule what `figures` makes of the
// measured figures instead of them. Lasts until the workers change.
void gpu_set_frame_figures(Gpu& gpu, std::function<DrawFrameFigures(DrawFrameFigures measured)> figures);

// Waits until every queued draw is in VRAM. Cheap when nothing is queued.
// Settling VRAM changes nothing a reader could tell from inline drawing,
// so a holder of a const GPU may call it.
void gpu_finish_drawing_slow(const Gpu& gpu) noexcept;

}  // namespace corvane
