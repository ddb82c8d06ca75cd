// The drawing workers: one ring of draw records written by the GPU's thread
// and read, in order, by every worker, each drawing the rows it owns.
//
// The ring holds records back to back (sizes multiples of 16 bytes); a
// record that would not fit before the end is preceded by a wrap mark and
// starts at the beginning. Positions count bytes and wrap at 2^32 (the
// ring's size divides it). Records are made in a staging area and copied to
// the ring with streaming stores (see ring_copy); the writer shows them in
// `tail` a kilobyte at a time, and at once before it waits. Each worker
// publishes how far it has drawn in its own `head`. Waiting is std::atomic
// wait/notify: a worker with nothing to do spins a little and then waits on
// `tail` after counting itself in `sleepers`; the writer, when the ring is
// full or it drains, waits on the slowest worker's head after raising
// `writer_waiting`. A worker ends each batch with a sequentially consistent
// store of its head and a look at `writer_waiting`; the writer's showing
// before a wait is fenced the same way, so neither side sleeps through the
// other's change. Triangles travel as their vertices: a worker that draws a
// part of one makes its set-up itself.
//
// The writer adds up the time it spends waiting for the workers; with the
// frame's own time it goes to the GPU's DrawWorkerRule at each frame's end.
//
// Hazards are tracked in tiles of 64 x 16 pixels: the tiles queued draws
// may write and the tiles of the texture pages they read, since the queue
// was last drained, both reaching as far as the fillers' groups go past a
// row's last pixel.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/raster/draw_state.hpp"
#include "emulator-core/gpu/raster/queued_draws.hpp"
#include "emulator-core/gpu/span/untextured_spans.hpp"

namespace corvane {

namespace {

constexpr std::uint32_t kRingBytes = 1u << 20;
constexpr std::uint32_t kRingMask = kRingBytes - 1;
constexpr std::uint32_t kRecordAlign = 16;
// Bytes of records written before the workers are shown them (a drain shows
// them at once).
constexpr std::uint32_t kPublishBytes = 1024;
// Pause iterations before a worker sleeps, or the writer waits on a futex.
constexpr int kDrawSpinRounds = 4000;

inline void draw_spin_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// ---- Records ----------------------------------------------------------------

enum class RecordKind : std::uint8_t {
    Wrap,  // the rest of the ring is unused; go on at its start
    Stop,
    Palette,
    FlatTriangle,
    GouraudTriangle,
    TexturedTriangle,
    QuadRows,
    RectRows,
    MonoRect,
    Line,
};

struct RecordHeader {
    RecordKind kind;
    std::uint32_t size;    // bytes, a multiple of kRecordAlign
    std::uint16_t* vram;   // where the draw goes
    std::int32_t top;      // rows the draw may touch, inclusive
    std::int32_t bottom;
};

// Followed by `count` palette entries from entry 0.
struct PaletteRecord {
    RecordHeader h;
    std::uint32_t count;
};

struct FlatTriangleRecord {
    RecordHeader h;
    QueuedVertices vertices;
    SpanClip clip;
    std::uint16_t colour;
    BlendMode blend;
    std::uint16_t set_mask;
    bool check_mask;
};

struct GouraudTriangleRecord {
    RecordHeader h;
    QueuedVertices vertices;
    SpanClip clip;
    BlendMode blend;
    bool dither;
    std::uint16_t set_mask;
    bool check_mask;
};

struct TexturedTriangleRecord {
    RecordHeader h;
    TexturedSpansFn member;
    QueuedVertices vertices;
    SpanClip clip;
    TextureParams texture;
    SpanColour paint;
    std::uint16_t set_mask;
    bool check_mask;
};

template <class Fn, class Setup>
struct RowsRecord {
    RecordHeader h;
    Fn member;
    TextureParams texture;
    Setup setup;
    SpanColour paint;
    std::int32_t skip_parity;
    std::uint16_t set_mask;
    bool check_mask;
};
using QuadRowsRecord = RowsRecord<QuadRowsFn, QuadRowSetup>;
using RectRowsRecord = RowsRecord<RectRowsFn, RectRowSetup>;

struct MonoRectRecord {
    RecordHeader h;
    std::int32_t left;
    std::int32_t right;
    std::int32_t skip_parity;
    std::uint16_t colour;
    BlendMode blend;
    std::uint16_t set_mask;
    bool check_mask;
};

struct LineRecord {
    RecordHeader h;
    LineParams line;
};

template <class R>
constexpr std::uint32_t record_size() noexcept {
    return static_cast<std::uint32_t>((sizeof(R) + kRecordAlign - 1) / kRecordAlign * kRecordAlign);
}

}  // namespace

namespace draw_queue_detail {

// ---- Tiles ------------------------------------------------------------------

constexpr std::int32_t kTileCols = 64;
constexpr std::int32_t kTileRows = 16;

constexpr std::int32_t kTileRowsPerHalf = 256 / kTileRows;

struct TileSet {
    std::array<std::uint16_t, kVramHeight / kTileRows> rows{};
    // The columns of each half of VRAM (rows 0-255, 256-511) with any tile
    // in the set: a texture page is one half's rows.
    std::array<std::uint16_t, 2> halves{};

    static std::uint16_t columns(std::int32_t left, std::int32_t right) noexcept {
        const std::int32_t c0 = left / kTileCols;
        const std::int32_t c1 = right / kTileCols;
        return static_cast<std::uint16_t>((2u << c1) - (1u << c0));
    }
    // The area clamped to VRAM; nothing for an empty one.
    void add(FillRect a) noexcept {
        a.left = std::max(a.left, 0);
        a.top = std::max(a.top, 0);
        a.right = std::min<std::int32_t>(a.right, kVramWidth - 1);
        a.bottom = std::min<std::int32_t>(a.bottom, kVramHeight - 1);
        if (a.left > a.right || a.top > a.bottom) {
            return;
        }
        const std::uint16_t cols = columns(a.left, a.right);
        for (std::int32_t r = a.top / kTileRows; r <= a.bottom / kTileRows; ++r) {
            rows[static_cast<std::size_t>(r)] |= cols;
        }
        halves[static_cast<std::size_t>(a.top / 256)] |= cols;
        halves[static_cast<std::size_t>(a.bottom / 256)] |= cols;
    }
    // meets() for the whole rows of one half, columns left..right.
    [[nodiscard]] bool meets_half(std::int32_t half, std::int32_t left, std::int32_t right) const noexcept {
        return (halves[static_cast<std::size_t>(half)] & columns(left, right)) != 0;
    }
    [[nodiscard]] bool meets(FillRect a) const noexcept {
        a.left = std::max(a.left, 0);
        a.top = std::max(a.top, 0);
        a.right = std::min<std::int32_t>(a.right, kVramWidth - 1);
        a.bottom = std::min<std::int32_t>(a.bottom, kVramHeight - 1);
        if (a.left > a.right || a.top > a.bottom) {
            return false;
        }
        const std::uint16_t cols = columns(a.left, a.right);
        for (std::int32_t r = a.top / kTileRows; r <= a.bottom / kTileRows; ++r) {
            if ((rows[static_cast<std::size_t>(r)] & cols) != 0) {
                return true;
            }
        }
        return false;
    }
    void clear() noexcept {
        rows.fill(0);
        halves.fill(0);
    }
};

struct alignas(64) WorkerSlot {
    std::atomic<std::uint32_t> head{0};
};

}  // namespace draw_queue_detail

using draw_queue_detail::TileSet;
using draw_queue_detail::WorkerSlot;

struct DrawQueue {
    explicit DrawQueue(unsigned n)
        : workers(n), ring(static_cast<std::byte*>(::operator new(kRingBytes, std::align_val_t{64}))), slots(n) {}
    ~DrawQueue() { ::operator delete(ring, std::align_val_t{64}); }
    DrawQueue(const DrawQueue&) = delete;
    DrawQueue& operator=(const DrawQueue&) = delete;

    const unsigned workers;
    std::byte* const ring;
    std::vector<WorkerSlot> slots;
    std::vector<std::thread> threads;
    alignas(64) std::atomic<std::uint32_t> tail{0};
    alignas(64) std::atomic<std::uint32_t> sleepers{0};
    alignas(64) std::atomic<bool> writer_waiting{false};
    // Held draws: the worker whose turn it is to draw what was released.
    std::atomic<bool> in_turns{false};
    std::atomic<std::uint32_t> turn{0};
    // Whether the writer waits for a held round to end, and whether a
    // round's last turn is passed on as late as it can be
    // (gpu_pass_turns_late).
    std::atomic<bool> awaiting_round{false};
    std::atomic<bool> late_passes{false};

    // The writer's own state.
    alignas(64) std::uint32_t write_pos = 0;
    std::uint32_t published = 0;          // the last position stored in `tail`
    std::uint32_t free_until = kRingBytes;  // writing below this needs no wait
    bool pending = false;
    bool hold = false;  // publish only when draining or full (gpu_hold_draws)
    bool draw_here = false;  // the record being made is drawn by commit itself
    std::uint64_t page_read_key = ~std::uint64_t{0};  // the page last added to `reads`
    TileSet writes;
    TileSet reads;
    // The palette the workers hold: entries [0, palette_known) equal these.
    std::array<std::uint16_t, 256> palette{};
    std::uint32_t palette_known = 0;
    // Where the next record is made before it goes to the ring.
    alignas(64) std::array<std::byte, 1024> staging{};

    // The frame being timed (gpu_begin_frame): its start, and the time the
    // writer has waited for the workers since then.
    std::uint64_t frame_start_ns = 0;
    bool frame_begun = false;
    std::uint64_t wait_ns = 0;
    DrawWorkerRule rule;
    std::function<DrawFrameFigures(DrawFrameFigures)> figures;  // gpu_set_frame_figures
};

namespace {

// ---- Worker -----------------------------------------------------------------

// Calls band(top, bottom) for each run of rows of [top, bottom] that `owner`
// owns, top to bottom.
template <class Band>
inline void for_each_owned_band(std::int32_t top, std::int32_t bottom, RowOwner owner, Band&& band) {
    if (top > bottom) {
        return;
    }
    if (owner.workers == 1) {
        band(top, bottom);
        return;
    }
    const auto n = static_cast<std::int32_t>(owner.workers);
    const auto k = static_cast<std::int32_t>(owner.worker);
    const std::int32_t s0 = top / kDrawStripeRows;
    std::int32_t s = s0 + ((k - s0 % n) % n + n) % n;
    for (; s * kDrawStripeRows <= bottom; s += n) {
        band(std::max(top, s * kDrawStripeRows), std::min(bottom, s * kDrawStripeRows + kDrawStripeRows - 1));
    }
}

// Calls fill(setup, clip) for each band of a triangle's rows the worker
// owns, the set-up made before the first (none when the triangle has none).
template <class Fill>
inline void for_each_triangle_band(const RecordHeader& h, const QueuedVertices& vertices, bool reject_degenerate,
                                   const SpanClip& clip, RowOwner owner, Fill&& fill) {
    TriangleSetup setup;
    int prepared = 0;  // 1 set up, -1 nothing to draw
    for_each_owned_band(h.top, h.bottom, owner, [&](std::int32_t t, std::int32_t b) {
        if (prepared == 0) {
            QueuedVertices v = vertices;
            prepared = prepare_bounded_triangle(v, reject_degenerate, setup) ? 1 : -1;
        }
        if (prepared > 0) {
            SpanClip band = clip;
            band.top = t;
            band.bottom = b;
            fill(setup, band);
        }
    });
}

struct WorkerState {
    RowOwner owner;
    std::array<std::uint16_t, 256> palette{};
};

template <class Record>
void replay_rows(const Record& r, const WorkerState& w) {
    for_each_owned_band(r.h.top, r.h.bottom, w.owner, [&](std::int32_t t, std::int32_t b) {
        r.member(r.h.vram, w.palette.data(), r.texture, t, b, r.skip_parity, r.setup, r.paint, r.set_mask,
                 r.check_mask);
    });
}

void replay_record(const std::byte* at, WorkerState& w) {
    const auto* h = std::launder(reinterpret_cast<const RecordHeader*>(at));
    switch (h->kind) {
        case RecordKind::Palette: {
            const auto* r = std::launder(reinterpret_cast<const PaletteRecord*>(at));
            std::memcpy(w.palette.data(), at + sizeof(PaletteRecord), std::size_t{r->count} * 2);
            break;
        }
        case RecordKind::FlatTriangle: {
            const auto* r = std::launder(reinterpret_cast<const FlatTriangleRecord*>(at));
            for_each_triangle_band(*h, r->vertices, false, r->clip, w.owner,
                                   [&](const TriangleSetup& setup, const SpanClip& clip) {
                                       fill_flat_triangle(h->vram, setup, clip, r->colour, r->blend, r->set_mask,
                                                          r->check_mask);
                                   });
            break;
        }
        case RecordKind::GouraudTriangle: {
            const auto* r = std::launder(reinterpret_cast<const GouraudTriangleRecord*>(at));
            for_each_triangle_band(*h, r->vertices, true, r->clip, w.owner,
                                   [&](const TriangleSetup& setup, const SpanClip& clip) {
                                       if (r->dither) {
                                           fill_gouraud_spans_dithered(h->vram, setup, clip, r->blend, r->set_mask,
                                                                       r->check_mask);
                                       } else {
                                           fill_gouraud_spans(h->vram, setup, clip, r->blend, r->set_mask,
                                                              r->check_mask);
                                       }
                                   });
            break;
        }
        case RecordKind::TexturedTriangle: {
            const auto* r = std::launder(reinterpret_cast<const TexturedTriangleRecord*>(at));
            for_each_triangle_band(*h, r->vertices, true, r->clip, w.owner,
                                   [&](const TriangleSetup& setup, const SpanClip& clip) {
                                       r->member(h->vram, w.palette.data(), setup, clip, r->texture, r->paint,
                                                 r->set_mask, r->check_mask);
                                   });
            break;
        }
        case RecordKind::QuadRows:
            replay_rows(*std::launder(reinterpret_cast<const QuadRowsRecord*>(at)), w);
            break;
        case RecordKind::RectRows:
            replay_rows(*std::launder(reinterpret_cast<const RectRowsRecord*>(at)), w);
            break;
        case RecordKind::MonoRect: {
            const auto* r = std::launder(reinterpret_cast<const MonoRectRecord*>(at));
            for_each_owned_band(h->top, h->bottom, w.owner, [&](std::int32_t t, std::int32_t b) {
                fill_mono_rect(h->vram, FillRect{r->left, t, r->right, b}, r->skip_parity, r->colour, r->blend,
                               r->set_mask, r->check_mask);
            });
            break;
        }
        case RecordKind::Line: {
            const auto* r = std::launder(reinterpret_cast<const LineRecord*>(at));
            draw_line_rows(h->vram, r->line, w.owner);
            break;
        }
        case RecordKind::Wrap:
        case RecordKind::Stop:
            break;
    }
}

// gpu_pass_turns_late: a round's last worker, its draws done and its head
// shown, holds its turn until the writer has gone on: it waits for the
// round to end, or it has shown more draws than `tail`.
void pass_turn_late(const DrawQueue& q, std::uint32_t tail) noexcept {
    while (!q.awaiting_round.load(std::memory_order_acquire) && q.tail.load(std::memory_order_acquire) == tail) {
        std::this_thread::yield();
    }
}

void draw_worker(DrawQueue& q, unsigned index) {
    WorkerState w;
    w.owner = RowOwner{index, q.workers};
    WorkerSlot& slot = q.slots[index];
    std::uint32_t head = 0;
    for (;;) {
        std::uint32_t tail = q.tail.load(std::memory_order_acquire);
        for (int i = 0; tail == head && i < kDrawSpinRounds; ++i) {
            draw_spin_pause();
            tail = q.tail.load(std::memory_order_acquire);
        }
        if (tail == head) {
            q.sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (q.tail.load(std::memory_order_seq_cst) == head) {
                q.tail.wait(head, std::memory_order_seq_cst);
            }
            q.sleepers.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        // Held draws are drawn one worker after another (gpu_hold_draws).
        const bool in_turns = q.in_turns.load(std::memory_order_acquire);
        if (in_turns) {
            for (std::uint32_t t = q.turn.load(std::memory_order_acquire); t != index;
                 t = q.turn.load(std::memory_order_acquire)) {
                q.turn.wait(t, std::memory_order_acquire);
            }
        }
        bool stop = false;
        while (head != tail) {
            const std::uint32_t offset = head & kRingMask;
            const std::byte* at = q.ring + offset;
            const auto* h = std::launder(reinterpret_cast<const RecordHeader*>(at));
            if (h->kind == RecordKind::Wrap) {
                head += kRingBytes - offset;
                continue;
            }
            stop = stop || h->kind == RecordKind::Stop;
            const std::uint32_t size = h->size;
            if (!stop) {
                replay_record(at, w);
            }
            head += size;
            slot.head.store(head, std::memory_order_release);
        }
        // Once a batch: a writer that waits on this head is woken.
        slot.head.store(head, std::memory_order_seq_cst);
        if (q.writer_waiting.load(std::memory_order_seq_cst)) {
            slot.head.notify_all();
        }
        if (in_turns) {
            if (index + 1 == q.workers && !stop && q.late_passes.load(std::memory_order_relaxed)) {
                pass_turn_late(q, tail);
            }
            q.turn.store(index + 1, std::memory_order_release);
            q.turn.notify_all();
        }
        if (stop) {
            return;
        }
    }
}

// ---- Writer -----------------------------------------------------------------

std::uint64_t draw_clock_ns() noexcept {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Waits until worker `slot` has drawn up to `pos` less `slack` bytes; a
// wait at all is timed into `wait_ns`.
void wait_for_worker(DrawQueue& q, WorkerSlot& slot, std::uint32_t pos, std::uint32_t slack) {
    const auto behind = [&](std::uint32_t head) { return pos - head > slack; };
    std::uint32_t head = slot.head.load(std::memory_order_acquire);
    if (!behind(head)) {
        return;
    }
    const std::uint64_t start = draw_clock_ns();
    for (int i = 0; behind(head) && i < kDrawSpinRounds; ++i) {
        draw_spin_pause();
        head = slot.head.load(std::memory_order_acquire);
    }
    if (behind(head)) {
        q.writer_waiting.store(true, std::memory_order_seq_cst);
        while (behind(head = slot.head.load(std::memory_order_seq_cst))) {
            slot.head.wait(head, std::memory_order_seq_cst);
        }
        q.writer_waiting.store(false, std::memory_order_relaxed);
    }
    q.wait_ns += draw_clock_ns() - start;
}

// Waits until the last held round has ended. A worker passes its turn on
// after its head shows its draws done, so a drain may return before the
// round's last pass: a new round started before it would have that late
// pass take its first turn away.
void await_round_end(DrawQueue& q) noexcept {
    std::uint32_t t = q.turn.load(std::memory_order_acquire);
    if (t == q.workers) {
        return;
    }
    q.awaiting_round.store(true, std::memory_order_release);
    for (; t != q.workers; t = q.turn.load(std::memory_order_acquire)) {
        q.turn.wait(t, std::memory_order_acquire);
    }
    q.awaiting_round.store(false, std::memory_order_relaxed);
}

// Shows the workers what was written. With `sure`, as before the writer
// waits for them, no worker stays asleep: the store and the look at the
// sleepers are ordered by a full fence. Without it a worker falling asleep
// just then may miss the records until the next showing (a sure one at the
// latest); that spares the fence, which would wait for every line of the
// records to leave this core. Held draws are shown once the workers have
// drawn the last ones, from the first worker's turn.
void release(DrawQueue& q, bool sure) noexcept {
    if (q.published != q.write_pos) {
        if (q.hold) {
            await_round_end(q);
            q.turn.store(0, std::memory_order_release);
        }
        q.published = q.write_pos;
#if defined(__SSE2__) && !defined(__SANITIZE_THREAD__)
        _mm_sfence();  // the records' streaming stores before the tail
#endif
        q.tail.store(q.write_pos, std::memory_order_release);
    } else if (!sure) {
        return;
    }
    if (sure) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    if (q.sleepers.load(sure ? std::memory_order_seq_cst : std::memory_order_relaxed) != 0) {
        q.tail.notify_all();
    }
}
void release(DrawQueue& q) noexcept { release(q, true); }

void drain(DrawQueue& q) noexcept {
    release(q);
    for (WorkerSlot& slot : q.slots) {
        wait_for_worker(q, slot, q.write_pos, 0);
    }
    q.pending = false;
    q.free_until = q.write_pos + kRingBytes;
    q.writes.clear();
    q.reads.clear();
    q.page_read_key = ~std::uint64_t{0};
}

// Room for a record of `size` bytes: its position, after a wrap mark when
// it would not fit before the ring's end.
std::byte* reserve(DrawQueue& q, std::uint32_t size) {
    std::uint32_t pos = q.write_pos;
    const std::uint32_t offset = pos & kRingMask;
    const std::uint32_t skip = offset + size > kRingBytes ? kRingBytes - offset : 0;
    const std::uint32_t end = pos + skip + size;
    // The workers' heads are read only when the room known is used up.
    if (static_cast<std::int32_t>(end - q.free_until) > 0) {
        release(q);  // the workers may be waiting for what is held
        std::uint32_t slowest = q.write_pos;
        for (WorkerSlot& slot : q.slots) {
            wait_for_worker(q, slot, end, kRingBytes);
            const std::uint32_t head = slot.head.load(std::memory_order_acquire);
            if (q.write_pos - head > q.write_pos - slowest) {
                slowest = head;
            }
        }
        q.free_until = slowest + kRingBytes;
    }
    if (skip != 0) {
        RecordHeader wrap{};
        wrap.kind = RecordKind::Wrap;
        std::memcpy(q.ring + offset, &wrap.kind, sizeof wrap.kind);
        pos += skip;
    }
    q.write_pos = pos;
    return q.ring + (pos & kRingMask);
}

// Records go to the workers a few at a time: every publication is a store
// to the line every idle worker watches.
void publish(DrawQueue& q, std::uint32_t size) {
    q.write_pos += size;
    q.pending = true;
    if (!q.hold && q.write_pos - q.published >= kPublishBytes) {
        release(q, false);
    }
}

template <class R>
void push(DrawQueue& q, R& record, RecordKind kind, std::uint16_t* vram, std::int32_t top, std::int32_t bottom) {
    constexpr std::uint32_t size = record_size<R>();
    record.h.kind = kind;
    record.h.size = size;
    record.h.vram = vram;
    record.h.top = top;
    record.h.bottom = bottom;
    std::byte* at = reserve(q, size);
    new (at) R(record);
    publish(q, size);
}

// Copies a record into the ring. Where it can, with stores that go around
// this core's cache: the workers, not the writer, then wait for the lines,
// and the writer never waits to take back a line they last read (which on
// some machines cost more than making the record). release() fences them.
void ring_copy(std::byte* to, const std::byte* from, std::uint32_t size) noexcept {
#if defined(__SSE2__) && !defined(__SANITIZE_THREAD__)
    for (std::uint32_t i = 0; i < size; i += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
#else
    std::memcpy(to, from, size);
#endif
}

// A record made in the writer's staging area and copied to the ring by
// commit.
template <class R>
R& emplace(DrawQueue& q, RecordKind kind, std::uint16_t* vram, std::int32_t top, std::int32_t bottom) {
    static_assert(record_size<R>() <= sizeof q.staging);
    R* r = new (q.staging.data()) R;
    r->h.kind = kind;
    r->h.size = record_size<R>();
    r->h.vram = vram;
    r->h.top = top;
    r->h.bottom = bottom;
    return *r;
}
template <class R>
void commit(DrawQueue& q, const Gpu& gpu, const R&) {
    constexpr std::uint32_t size = record_size<R>();
    if (q.draw_here) {
        // Drawn on this thread with every row, after the queue.
        q.draw_here = false;
        drain(q);
        WorkerState here;
        here.owner = RowOwner{};
        here.palette = gpu.clut_cache;
        replay_record(q.staging.data(), here);
        return;
    }
    std::byte* at = reserve(q, size);
    ring_copy(at, q.staging.data(), size);
    publish(q, size);
}

void push_stop(DrawQueue& q) {
    struct StopRecord {
        RecordHeader h;
    } stop{};
    push(q, stop, RecordKind::Stop, nullptr, 0, -1);
    release(q);
}

// Sends the palette entries [0, count) when the workers' copy differs.
void send_palette(DrawQueue& q, const Gpu& gpu, std::uint32_t count) {
    if (q.palette_known >= count && std::equal(gpu.clut_cache.begin(), gpu.clut_cache.begin() + count,
                                               q.palette.begin())) {
        return;
    }
    std::copy_n(gpu.clut_cache.begin(), count, q.palette.begin());
    q.palette_known = std::max(q.palette_known, count);
    auto& r = emplace<PaletteRecord>(q, RecordKind::Palette, nullptr, 0, -1);
    r.count = count;
    const std::uint32_t size = (sizeof r + 2 * count + kRecordAlign - 1) / kRecordAlign * kRecordAlign;
    r.h.size = size;
    std::memcpy(q.staging.data() + sizeof r, gpu.clut_cache.data(), std::size_t{count} * 2);
    std::byte* at = reserve(q, size);
    ring_copy(at, q.staging.data(), size);
    publish(q, size);
}

// A group of a filler may read and write back up to kGroupSpill words past
// a row's last drawn pixel (their old values), and read as far past a
// texture row's last texel: the areas tracked reach that far, into the
// start of the next row past the last column. A draw whose groups could
// spill into the next row, which another worker may be drawing, is drawn
// here once the queue is empty.
constexpr std::int32_t kGroupSpill = 16;
constexpr std::int32_t kLastColumn = static_cast<std::int32_t>(kVramWidth) - 1;

FillRect spilled(FillRect a) noexcept {
    a.right = std::min(a.right + kGroupSpill, kLastColumn);
    return a;
}

// The draw's destination meets a page queued draws read: drain first.
void order_destination(DrawQueue& q, FillRect dest) {
    q.draw_here = dest.right + kGroupSpill > kLastColumn;
    dest = spilled(dest);
    if (q.pending && q.reads.meets(dest)) {
        drain(q);
    }
    q.writes.add(dest);
}

// The texture page the draw mode selects with what its groups may read past
// its rows: one area, and a second where it passes the last column.
struct PageAreas {
    FillRect first;
    FillRect wrapped;
};
PageAreas page_areas(const Gpu& gpu) noexcept {
    const std::int32_t px = gpu.texture_page_x;
    const std::int32_t py = gpu.texture_page_y;
    const std::int32_t pe = px + raster_detail::page_width(gpu) + kGroupSpill;
    return PageAreas{FillRect{px, py, std::min(pe - 1, kLastColumn), py + 255},
                     FillRect{0, py, pe - 1 - static_cast<std::int32_t>(kVramWidth), std::min(py + 256, 511)}};
}

bool areas_meet(FillRect a, FillRect b) noexcept {
    return a.left <= a.right && b.left <= b.right && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
           b.top <= a.bottom;
}

// Whether what a draw's groups may write, past its last pixels, meets its
// own page: then its workers could read what another one writes back.
bool spill_meets_page(const Gpu& gpu, FillRect dest) noexcept {
    const PageAreas page = page_areas(gpu);
    const FillRect writes = spilled(dest);
    return areas_meet(writes, page.first) || areas_meet(writes, page.wrapped);
}

void order_page_reads(DrawQueue& q, const Gpu& gpu, FillRect dest) {
    const auto [first, wrapped] = page_areas(gpu);
    q.draw_here = dest.right + kGroupSpill > kLastColumn;
    dest = spilled(dest);
    // A page of whole half rows not passing the last column (most are) is
    // looked up by its half's columns; the page last added to the reads is
    // not added again.
    const bool plain = wrapped.left > wrapped.right && first.top % 256 == 0 && first.bottom == first.top + 255;
    const bool page_written = plain ? q.writes.meets_half(first.top / 256, first.left, first.right)
                                    : q.writes.meets(first) || q.writes.meets(wrapped);
    if (q.pending && (page_written || q.reads.meets(dest))) {
        drain(q);
    }
    const std::uint64_t key = static_cast<std::uint64_t>(first.left) | static_cast<std::uint64_t>(first.top) << 16 |
                              static_cast<std::uint64_t>(first.right) << 32 | std::uint64_t{plain} << 48;
    if (!plain || key != q.page_read_key) {
        q.reads.add(first);
        q.reads.add(wrapped);
        q.page_read_key = plain ? key : ~std::uint64_t{0};
    }
    q.writes.add(dest);
}

// Palette entries the draw mode's depth reads.
std::uint32_t palette_entries(const Gpu& gpu) noexcept {
    switch (texture_depth_from(gpu.texture_depth)) {
        case TextureDepth::Clut4:
            return 16;
        case TextureDepth::Clut8:
            return 256;
        default:
            return 0;
    }
}

DrawQueue& queue_of(const Gpu& gpu) { return *gpu.draw_threads.queue(); }

}  // namespace

// ---- DrawThreads --------------------------------------------------------------

DrawThreads::DrawThreads() noexcept = default;

DrawThreads::DrawThreads(DrawThreads&& other) noexcept
    : queue_(std::move(other.queue_)),
      pending_(std::exchange(other.pending_, nullptr)),
      drawing_(std::exchange(other.drawing_, false)) {}

DrawThreads& DrawThreads::operator=(DrawThreads&& other) noexcept {
    if (this != &other) {
        stop();
        queue_ = std::move(other.queue_);
        pending_ = std::exchange(other.pending_, nullptr);
        drawing_ = std::exchange(other.drawing_, false);
    }
    return *this;
}

DrawThreads::~DrawThreads() { stop(); }

void DrawThreads::stop() noexcept {
    if (!queue_) {
        return;
    }
    push_stop(*queue_);
    for (std::thread& t : queue_->threads) {
        t.join();
    }
    queue_.reset();
    pending_ = nullptr;
    drawing_ = false;
}

void gpu_set_draw_workers(Gpu& gpu, unsigned workers) {
    workers = std::min(workers, kMaxDrawWorkers);
    if (workers == gpu_draw_workers(gpu)) {
        return;
    }
    gpu.draw_threads.stop();
    if (workers == 0) {
        return;
    }
    auto q = std::make_unique<DrawQueue>(workers);
    try {
        for (unsigned i = 0; i < workers; ++i) {
            q->threads.emplace_back(draw_worker, std::ref(*q), i);
        }
    } catch (const std::system_error&) {
        // No threads to be had: the started ones stop and the GPU draws inline.
        push_stop(*q);
        for (std::thread& t : q->threads) {
            t.join();
        }
        return;
    }
    gpu.draw_threads.pending_ = &q->pending;
    gpu.draw_threads.queue_ = std::move(q);
    gpu.draw_threads.drawing_ = true;
}

void gpu_hold_draws(Gpu& gpu, bool hold) noexcept {
    if (DrawQueue* q = gpu.draw_threads.queue()) {
        drain(*q);
        // The round ends before the turn is set here (await_round_end).
        if (q->in_turns.load(std::memory_order_acquire)) {
            await_round_end(*q);
        }
        q->hold = hold;
        q->turn.store(q->workers, std::memory_order_release);
        q->in_turns.store(hold, std::memory_order_release);
    }
}

void gpu_pass_turns_late(Gpu& gpu, bool late) noexcept {
    if (DrawQueue* q = gpu.draw_threads.queue()) {
        q->late_passes.store(late, std::memory_order_relaxed);
    }
}

unsigned gpu_draw_workers(const Gpu& gpu) noexcept {
    const DrawQueue* q = gpu.draw_threads.queue();
    return q != nullptr ? q->workers : 0;
}

unsigned host_draw_workers() noexcept {
    unsigned threads = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        threads = static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    // Three workers beside the emulator's thread where four hardware threads
    // are there; with fewer, drawing inline is as fast.
    return threads >= 4 ? 3 : 0;
}

void gpu_finish_drawing_slow(const Gpu& gpu) noexcept {
    if (DrawQueue* q = gpu.draw_threads.queue()) {
        drain(*q);
    }
}

void gpu_begin_frame(Gpu& gpu) noexcept {
    if (DrawQueue* q = gpu.draw_threads.queue()) {
        q->frame_start_ns = draw_clock_ns();
        q->frame_begun = true;
        q->wait_ns = 0;
    }
}

void gpu_end_frame(Gpu& gpu) noexcept {
    DrawQueue* q = gpu.draw_threads.queue();
    if (q == nullptr) {
        return;
    }
    if (q->pending) {
        drain(*q);
    }
    if (!q->frame_begun) {
        return;
    }
    q->frame_begun = false;
    DrawFrameFigures figures{draw_clock_ns() - q->frame_start_ns, q->wait_ns};
    if (q->figures) {
        figures = q->figures(figures);
    }
    // VRAM is settled: the next frame may draw the other way.
    gpu.draw_threads.drawing_ = q->rule.frame_done(figures);
}

bool gpu_draws_on_workers(const Gpu& gpu) noexcept { return gpu.draw_threads.on(); }

void gpu_set_frame_figures(Gpu& gpu, std::function<DrawFrameFigures(DrawFrameFigures measured)> figures) {
    if (DrawQueue* q = gpu.draw_threads.queue()) {
        q->figures = std::move(figures);
    }
}

void settle_area_for_read(const Gpu& gpu, FillRect area) noexcept {
    if (!gpu.draw_threads.pending()) {
        return;
    }
    DrawQueue& q = queue_of(gpu);
    if (q.writes.meets(area)) {
        drain(q);
    }
}

// ---- Queueing -----------------------------------------------------------------

namespace {

// Where a queued triangle draws: its rows within the clip (its box's: no
// row of a triangle lies outside its vertices' rows) and its box widened by
// a pixel; nothing when that is empty.
struct TrianglePlace {
    std::int32_t top;
    std::int32_t bottom;
    FillRect dest;
};
std::optional<TrianglePlace> triangle_place(FillRect box, const SpanClip& clip) noexcept {
    const TrianglePlace place{std::max(box.top, clip.top), std::min(box.bottom, clip.bottom),
                              FillRect{std::max(box.left - 1, clip.left), std::max(box.top - 1, clip.top),
                                         std::min(box.right + 1, clip.right), std::min(box.bottom + 1, clip.bottom)}};
    if (place.top > place.bottom || place.dest.left > place.dest.right) {
        return std::nullopt;
    }
    return place;
}

// A triangle's record with what every kind holds.
template <class Record>
Record& triangle_record(DrawQueue& q, Gpu& gpu, RecordKind kind, const TrianglePlace& place,
                        const QueuedVertices& vertices, const SpanClip& clip) {
    auto& r = emplace<Record>(q, kind, gpu.vram.get(), place.top, place.bottom);
    r.vertices = vertices;
    r.clip = clip;
    r.set_mask = set_mask_word(gpu);
    r.check_mask = gpu.mask_check;
    return r;
}

}  // namespace

void queue_flat_triangle(Gpu& gpu, const QueuedVertices& vertices, FillRect bounds, const SpanClip& clip,
                         std::uint16_t colour, BlendMode blend) {
    DrawQueue& q = queue_of(gpu);
    const std::optional<TrianglePlace> place = triangle_place(bounds, clip);
    if (!place) {
        return;
    }
    order_destination(q, place->dest);
    auto& r = triangle_record<FlatTriangleRecord>(q, gpu, RecordKind::FlatTriangle, *place, vertices, clip);
    r.colour = colour;
    r.blend = blend;
    commit(q, gpu, r);
}

void queue_gouraud_triangle(Gpu& gpu, const QueuedVertices& vertices, FillRect bounds, const SpanClip& clip,
                            BlendMode blend, bool dither) {
    DrawQueue& q = queue_of(gpu);
    const std::optional<TrianglePlace> place = triangle_place(bounds, clip);
    if (!place) {
        return;
    }
    order_destination(q, place->dest);
    auto& r = triangle_record<GouraudTriangleRecord>(q, gpu, RecordKind::GouraudTriangle, *place, vertices, clip);
    r.blend = blend;
    r.dither = dither;
    commit(q, gpu, r);
}

bool queue_textured_triangle(Gpu& gpu, TexturedSpansFn member, const QueuedVertices& vertices, FillRect bounds,
                             const SpanClip& clip, const TextureParams& texture, const SpanColour& paint) {
    DrawQueue& q = queue_of(gpu);
    const std::optional<TrianglePlace> place = triangle_place(bounds, clip);
    if (!place) {
        return true;
    }
    if (spill_meets_page(gpu, place->dest)) {
        return false;
    }
    order_page_reads(q, gpu, place->dest);
    send_palette(q, gpu, palette_entries(gpu));
    auto& r = triangle_record<TexturedTriangleRecord>(q, gpu, RecordKind::TexturedTriangle, *place, vertices, clip);
    r.member = member;
    r.texture = texture;
    r.paint = paint;
    commit(q, gpu, r);
    return true;
}

namespace {

// The row fillers' records (textured quadrilaterals and sprites).
template <class Record, class Fn, class Setup>
bool queue_rows(Gpu& gpu, RecordKind kind, Fn member, const TextureParams& texture, std::int32_t first_row,
                std::int32_t last_row, std::int32_t skip_parity, const Setup& setup, const SpanColour& paint) {
    DrawQueue& q = queue_of(gpu);
    const FillRect dest{setup.first_col, first_row, setup.last_col, last_row};
    if (spill_meets_page(gpu, dest)) {
        return false;
    }
    order_page_reads(q, gpu, dest);
    send_palette(q, gpu, palette_entries(gpu));
    auto& r = emplace<Record>(q, kind, gpu.vram.get(), first_row, last_row);
    r.member = member;
    r.texture = texture;
    r.setup = setup;
    r.paint = paint;
    r.skip_parity = skip_parity;
    r.set_mask = set_mask_word(gpu);
    r.check_mask = gpu.mask_check;
    commit(q, gpu, r);
    return true;
}

}  // namespace

bool queue_quad_rows(Gpu& gpu, QuadRowsFn member, const TextureParams& texture, std::int32_t first_row,
                     std::int32_t last_row, std::int32_t skip_parity, const QuadRowSetup& setup,
                     const SpanColour& paint) {
    return queue_rows<QuadRowsRecord>(gpu, RecordKind::QuadRows, member, texture, first_row, last_row, skip_parity,
                                      setup, paint);
}

bool queue_rect_rows(Gpu& gpu, RectRowsFn member, const TextureParams& texture, std::int32_t first_row,
                     std::int32_t last_row, std::int32_t skip_parity, const RectRowSetup& setup,
                     const SpanColour& paint) {
    return queue_rows<RectRowsRecord>(gpu, RecordKind::RectRows, member, texture, first_row, last_row, skip_parity,
                                      setup, paint);
}

void queue_mono_rect(Gpu& gpu, FillRect rect, std::int32_t skip_parity, std::uint16_t colour, BlendMode blend) {
    DrawQueue& q = queue_of(gpu);
    order_destination(q, rect);
    auto& r = emplace<MonoRectRecord>(q, RecordKind::MonoRect, gpu.vram.get(), rect.top, rect.bottom);
    r.left = rect.left;
    r.right = rect.right;
    r.skip_parity = skip_parity;
    r.colour = colour;
    r.blend = blend;
    r.set_mask = set_mask_word(gpu);
    r.check_mask = gpu.mask_check;
    commit(q, gpu, r);
}

void queue_line(Gpu& gpu, const LineParams& line, FillRect bounds) {
    DrawQueue& q = queue_of(gpu);
    order_destination(q, bounds);
    auto& r = emplace<LineRecord>(q, RecordKind::Line, gpu.vram.get(), bounds.top, bounds.bottom);
    r.line = line;
    commit(q, gpu, r);
}

}  // namespace corvane
