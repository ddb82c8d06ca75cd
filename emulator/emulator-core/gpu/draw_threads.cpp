// The choice between the drawing workers and inline drawing, frame by frame
// (DrawWorkerRule, draw_threads.hpp). The workers themselves are in
// raster/queued_draws.cpp.

#include <algorithm>

#include "emulator-core/gpu/draw_threads.hpp"

namespace corvane {

// The sum of this way's frames since the switch (at most kTrialFrames)
// less the slowest. It never falls as frames come: a trial whose sum
// already passes kTrialFrames - 1 frames of the other way's figure is lost.
std::uint64_t DrawWorkerRule::recent_sum() const noexcept {
    std::uint64_t sum = 0;
    std::uint64_t slowest = 0;
    for (unsigned i = 0; i < recent_count_; ++i) {
        sum += recent_[i];
        slowest = std::max(slowest, recent_[i]);
    }
    return sum - slowest;
}

std::uint64_t DrawWorkerRule::recent_figure() const noexcept { return recent_sum() / (kTrialFrames - 1); }

void DrawWorkerRule::switch_over(bool trial) noexcept {
    on_workers_ = !on_workers_;
    trial_ = trial;
    recent_count_ = 0;
    recent_next_ = 0;
}

bool DrawWorkerRule::frame_done(DrawFrameFigures frame) noexcept {
    recent_[recent_next_] = frame.frame_ns;
    recent_next_ = (recent_next_ + 1) % kTrialFrames;
    recent_count_ = std::min(recent_count_ + 1, kTrialFrames);
    const bool full = recent_count_ == kTrialFrames;
    const auto doubled = [](std::uint32_t back_off) { return std::min(2 * back_off, kLastBackOff); };
    if (trial_) {
        // A trial of the workers also ends at one frame twice as long as
        // inline ones: ending it early can only keep the inline speed. Its
        // first frame is let through: it wakes workers that slept through
        // the inline frames, which a machine with idle cores pays dearly
        // once, and its trial would then never be won.
        const bool lost = recent_sum() > (kTrialFrames - 1) * other_ns_ ||
                          (on_workers_ && recent_count_ > 1 && frame.frame_ns > 2 * other_ns_);
        if (!full && !lost) {
            return on_workers_;
        }
        const std::uint64_t mine = recent_figure();
        if (lost) {
            // This way lost: back to the other, and longer before trying again.
            if (on_workers_) {
                wait_left_ = workers_back_off_;
                workers_back_off_ = doubled(workers_back_off_);
            } else {
                confirmed_ns_ = other_ns_;
                wait_left_ = inline_back_off_;
                inline_back_off_ = doubled(inline_back_off_);
            }
            switch_over(false);
        } else if (on_workers_) {
            // The workers won again: whatever held them up has gone.
            trial_ = false;
            confirmed_ns_ = mine;
            inline_back_off_ = kFirstBackOff;
            workers_back_off_ = kFirstBackOff;
            wait_left_ = kFirstBackOff;
        } else {
            trial_ = false;
            wait_left_ = workers_back_off_;
            workers_back_off_ = doubled(workers_back_off_);
        }
        return on_workers_;
    }
    if (wait_left_ > 0) {
        --wait_left_;
    }
    if (!full) {
        return on_workers_;
    }
    if (on_workers_) {
        const bool lagging = frame.wait_ns > 0 && frame.wait_ns * 100 >= frame.frame_ns * kLagWaitPercent;
        const bool grew_slower = confirmed_ns_ != 0 && recent_figure() * 4 > confirmed_ns_ * 5;
        if (lagging && (wait_left_ == 0 || grew_slower)) {
            other_ns_ = recent_figure();
            switch_over(true);
        }
    } else if (wait_left_ == 0) {
        other_ns_ = recent_figure();
        switch_over(true);
    }
    return on_workers_;
}

}  // namespace corvane
