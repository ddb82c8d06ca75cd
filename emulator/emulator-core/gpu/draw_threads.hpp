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

#include <cstdint>
#include <memory>

namespace corvane {

struct Gpu;
struct DrawQueue;  // raster/queued_draws.cpp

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

    // Whether draws go to the workers.
    [[nodiscard]] bool on() const noexcept { return queue_ != nullptr; }
    // Whether anything was queued since the queue was last drained.
    [[nodiscard]] bool pending() const noexcept { return queue_ != nullptr && *pending_; }
    [[nodiscard]] DrawQueue* queue() const noexcept { return queue_.get(); }

private:
    friend void gpu_set_draw_workers(Gpu& gpu, unsigned workers);
    std::unique_ptr<DrawQueue> queue_;
    const bool* pending_ = nullptr;  // inside *queue_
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

// The worker count for a machine in real use on this host: three when the
// process may run on four or more hardware threads, else 0.
[[nodiscard]] unsigned host_draw_workers() noexcept;

// Waits until every queued draw is in VRAM. Cheap when nothing is queued.
// Settling VRAM changes nothing a reader could tell from inline drawing,
// so a holder of a const GPU may call it.
void gpu_finish_drawing_slow(const Gpu& gpu) noexcept;

}  // namespace corvane
