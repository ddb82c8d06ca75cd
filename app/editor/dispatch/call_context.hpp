#pragma once
// One command call as its glue and body see it: the call's name, payload and
// window, the responder, and the running editor.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/dispatch/app.hpp"
#include "editor/shell/ipc.hpp"
#include "tw-core/error/words.hpp"
#include "tw-core/json/error.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch {

class CoalescingLink;

class CallContext {
 public:
  CallContext(shell::Call call, shell::Responder responder, std::shared_ptr<App> app);

  const std::string& command() const { return call_.command; }
  const std::string& window_label() const { return call_.window_label; }
  App& app() const { return *app_; }
  const shell::EventSink& events() const { return app_->events; }
  // The managed state of type T, or null when none is registered.
  template <class T>
  T* state() const {
    return app_->states.find<T>();
  }
  // The bytes and headers of a raw-bytes call, or null.
  const shell::RawPayload* raw() const { return call_.raw(); }
  // Channel K of the connection the call came from. Progress records sent
  // on it are coalesced (progress_channel.hpp).
  shell::Channel channel(std::uint32_t k) const { return call_.channel(k); }
  // The call's answer; progress held back on its channels goes out first.
  const shell::Responder& responder() const;

  // Runs `job` on the blocking pool and waits for it: its result, or
  // JOB_PANICKED when it throws.
  template <class F>
  auto blocking(F&& job) {
    return app_->runtime.run_blocking(std::forward<F>(job));
  }

  // The member `key` of the arguments object: null when it is missing (or the
  // arguments are not an object), or the rejection text: the bytes-payload
  // text for a raw-bytes call, the unreadable-arguments text when the object
  // repeats a key or nests too deep.
  std::expected<const core::json::Value*, std::string> argument(std::string_view key);
  // The arguments object as argument() reads it (empty when the payload is no
  // object), null for a raw-bytes call, or the unreadable-arguments text.
  std::expected<const core::json::Object*, std::string> arguments();

 private:
  shell::Call call_;  // its link is progress_
  shell::Responder responder_;
  std::shared_ptr<CoalescingLink> progress_;
  std::shared_ptr<App> app_;
  std::optional<std::expected<core::json::Value, std::string>> args_;  // read on first use
};

// A context for a command body that the editor runs itself rather than for a
// page (an agent's tool): no window, channels that send nowhere, and a
// responder nobody hears. `app` must outlive the context.
CallContext inner_call_context(App& app, std::string command);

// The dispatcher's rejection texts.
std::string command_not_found_text(std::string_view command);
std::string missing_key_text(std::string_view command, std::string_view key);
// A value the reader refused, as the sentence of a BAD_ARGUMENTS answer that
// names the argument (and the member within it, by the reader's path) with
// what it takes, in the names check's wording: "edits_pack_step's “pack”
// takes a whole number from 0 to 4294967295, not null.", "files_export's
// “ids[1]” takes text, not 7.", "edits_enemy_stage needs “fields.hp”.".
// `value` is the argument as given.
std::string argument_misfit_text(std::string_view command, std::string_view key, const core::json::Value& value,
                                 const core::json::Error& reason);
// The whole numbers a reader's integer type ("u8" … "i64") holds; null for
// another name.
struct ReaderInts {
  std::string_view name;
  std::int64_t lo;
  std::uint64_t hi;
};
const ReaderInts* reader_ints(std::string_view expected);
// What the reader wanted (its Error::expected), in words: "a whole number
// from 0 to 255", "text", "true or false", "a list", "an object".
std::string reader_expected_words(std::string_view expected);
// The arguments object as a whole cannot be read (a repeated key, nesting
// past the reader's limit); {reason} is the reader's sentence without a place.
std::string unreadable_args_text(std::string_view command, const core::json::Error& reason);
std::string bytes_payload_text(std::string_view command, std::string_view key);
std::string state_missing_text(std::string_view command, std::string_view key);

// "a", "a or b", "a, b or c": the one joining of tw-core/error/words.hpp.
using core::joined_words;
// The refusal of a name a command (or agent tool) doesn't take, in one
// wording for both: "edits_pack_step has no argument “To”; it takes pack, from
// and to." (`owner` "link_door's from" and `what` "member" for a member of
// one), or "… takes no arguments; leave out “To”." when it takes none.
std::string unknown_name_text(std::string_view owner, std::string_view what, std::string_view name,
                              const std::vector<std::string>& known);
// A required argument left out of a page's call: "edits_pack_step needs “to”;
// it takes pack, from and to."
std::string missing_argument_text(std::string_view command, std::string_view key,
                                  const std::vector<std::string>& known);

}  // namespace tw::editor::dispatch
