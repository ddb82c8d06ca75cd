/*
 * Looks up each call by name and runs its glue, either on the calling thread or in a spawned task.
 * The handler and each task share ownership of the table, which keeps the entry pointer valid.
 */
#include "editor/dispatch/dispatcher.hpp"

#include <exception>
#include <utility>

#include "editor/dispatch/command_error_json.hpp"

namespace tw::editor::dispatch {

shell::CommandHandler make_dispatcher(std::shared_ptr<const CommandTable> table, std::shared_ptr<App> app) {
  return [table = std::move(table), app = std::move(app)](shell::Call call, shell::Responder responder) {
    const CommandEntry* entry = table->find(call.command);
    if (entry == nullptr) return false;
    if (entry->mode == Mode::Inline) {
      CallContext ctx(std::move(call), std::move(responder), app);
      entry->glue(ctx);
      return true;
    }
    const std::uint64_t task = app->runtime.next_task_id();
    app->runtime.spawn([table, app, entry, task, call = std::move(call), responder = std::move(responder)]() mutable {
      // Copied before the responder moves into the context, because the context is already gone
      // when the catch block needs to answer.
      const shell::Responder answer = responder;
      try {
        CallContext ctx(std::move(call), std::move(responder), app);
        entry->glue(ctx);
      } catch (...) {
        // The task failed outside a heavy part; the page still gets an answer.
        answer.reject(command_error_json(Runtime::panic_error(task, std::current_exception())));
      }
    });
    return true;
  };
}

}  // namespace tw::editor::dispatch
