/*
 * Holds one process-wide flag, false at start; relaxed access avoids data races but orders no
 * other memory.
 */
#include "tw-core/text/wide_chars.hpp"

#include <atomic>

namespace tw::core::text {

namespace {
std::atomic<bool> g_wide_chars{false};
}

void set_text_wide_chars(bool wide) { g_wide_chars.store(wide, std::memory_order_relaxed); }
bool text_wide_chars() { return g_wide_chars.load(std::memory_order_relaxed); }

}  // namespace tw::core::text
