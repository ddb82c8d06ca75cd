#include "editor/dispatch/runtime.hpp"

#include <atomic>
#include <chrono>

#include "tw-core/json/writer.hpp"

namespace tw::editor::dispatch {

namespace {

using namespace std::chrono_literals;

// Workers wait on the heavy parts they hand off, so they grow like the
// blocking pool instead of being a fixed few.
constexpr std::size_t kMaxWorkers = 64;
constexpr std::size_t kMaxBlocking = 512;
constexpr auto kKeepAlive = 10s;

std::atomic<std::uint64_t> g_task_ids{1};

}  // namespace

Runtime::Runtime() : workers_("tw-async", kMaxWorkers, kKeepAlive), blocking_("tw-blocking", kMaxBlocking, kKeepAlive) {}

Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> task) { workers_.post(std::move(task)); }

std::uint64_t Runtime::next_task_id() { return g_task_ids.fetch_add(1); }

core::CommandError Runtime::panic_error(std::uint64_t id, std::exception_ptr failure) {
  std::string message = "task " + std::to_string(id) + " panicked";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    message += " with message ";
    core::json::append_quoted(message, e.what());
  } catch (...) {
  }
  return core::CommandError{std::string(kJobPanicked), std::move(message)};
}

}  // namespace tw::editor::dispatch
