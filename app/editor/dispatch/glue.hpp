#pragma once
// Typed command glue: an argument list declared once beside the body, read in
// the body's parameter order, and the body's result answered.
//
//   CommandResult<Summary> disc_open(CallContext&, std::string path, bool verify, shell::Channel on_event);
//   table.add_async("disc_open", &disc_open, arg<std::string>("path"), arg<bool>("verify"), channel("onEvent"));
//
// Arguments:
//   arg<T>("key")            required: a missing key, a null or a value of the
//                            wrong shape rejects the call; T = std::optional<U>
//                            makes it optional (missing and null are none)
//   arg_or_null<U>("key")    required, may be null: the call must give the key,
//                            and null, read as none, is a value of its own
//                            (edits_pack_step's `to`: null drops the pack), so
//                            a key left out is never taken for it
//   read_path("key")         a path the user names that the command reads (or
//                            opens, inspects, removes): a string, or with
//                            T = std::optional<std::string> or
//                            std::vector<std::string> as for arg<T>; one
//                            holding a NUL character rejects the call with
//                            BAD_PATH naming the key
//   write_path("key")        the same for a path the command writes (a file or
//                            a folder it writes into), which the body hands to
//                            the output guard (editor/state/output_path.hpp)
//   read_path_or_null("key") a read path that is required, may be null, as
//                            arg_or_null (emu_set_path: null forgets the path)
//   channel("key")           a channel the page made for this call ({"__channel": K})
//   state<T>("name")         the managed state of type T, passed as T&
//
// Before any argument is read, the call's argument names are checked against
// the declared ones, in one place for every command: a name the command
// doesn't take, or a required one left out, rejects the call with
// BAD_ARGUMENTS naming it and the names the command takes, and nothing runs.
//
// The command table keeps each command's argument keys and kinds
// (`ArgInfo`), so checks over the whole table can find, say, every command
// that writes a path the user names.
//
// Bodies take CallContext& first and answer one of: CommandResult<R> (R a
// JSON-writable type; void and std::monostate answer null), a plain R, or
// void. R = BinaryReply answers raw bytes, R = JsonText answers its text as is.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_error_json.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::dispatch {

// A result sent to the page as an array buffer.
struct BinaryReply {
  core::Bytes bytes;
};

// A result already written as JSON.
struct JsonText {
  std::string text;
};

template <class T>
struct Arg {
  std::string_view key;
  // The call must give the key though T is optional (arg_or_null).
  bool must_give = false;
};
struct ChannelArg {
  std::string_view key;
  // A call may leave it out (or send null): its messages then go nowhere.
  bool optional = false;
};

// How a command uses an argument that is a path the user names.
enum class PathUse : std::uint8_t { Read, Write };
template <class T>
struct PathArg {
  std::string_view key;
  PathUse use;
  bool must_give = false;
};
template <class T>
struct StateArg {
  std::string_view key;
};

template <class T>
constexpr Arg<T> arg(std::string_view key) {
  return {key};
}
template <class U>
constexpr Arg<std::optional<U>> arg_or_null(std::string_view key) {
  return {key, true};
}
constexpr ChannelArg channel(std::string_view key) { return {key}; }
// The progress channel of a long command a script may call without one.
constexpr ChannelArg optional_channel(std::string_view key) { return {key, true}; }
template <class T = std::string>
constexpr PathArg<T> read_path(std::string_view key) {
  return {key, PathUse::Read};
}
template <class T = std::string>
constexpr PathArg<T> write_path(std::string_view key) {
  return {key, PathUse::Write};
}
constexpr PathArg<std::optional<std::string>> read_path_or_null(std::string_view key) {
  return {key, PathUse::Read, true};
}

// BAD_PATH naming `key` when the path given as it holds a NUL character
// (which would cut the name short where the system reads it). The glue of
// read_path and write_path arguments checks with it; so do the bodies that
// take a path from inside a record.
std::optional<core::CommandError> refuse_nul_path(std::string_view key, std::string_view path);

// What the table records of one declared argument: its key, its kind,
// whether a call must give it, for a value whether it is text (a string, or
// an optional or list of them), and for a record the same of each of its
// fields. A state is no key of the call.
enum class ArgKind : std::uint8_t { Value, ReadPath, WritePath, Channel, State };
struct ArgField {
  std::string_view key;
  bool text = false;
};
struct ArgInfo {
  std::string_view key;
  ArgKind kind = ArgKind::Value;
  bool text = false;
  std::vector<ArgField> fields;
  bool required = false;
};
template <class T>
constexpr StateArg<T> state(std::string_view key) {
  return {key};
}

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// The handle a page's channel object is written as.
struct ChannelRef {
  std::uint32_t id = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChannelRef>("Channel", field("__channel", &ChannelRef::id));
  }
};

// Why an argument couldn't be taken: a plain text for the shell's own
// rejections, or the command error to answer.
struct ArgFailure {
  std::string text;
  std::optional<core::CommandError> error;
};

// The call's argument names against the declared ones (as an ArgFailure):
// the first name the command doesn't take, else the first required one left
// out, else none. A raw-bytes call's headers are its arguments, checked by
// its body.
std::optional<ArgFailure> refuse_argument_names(CallContext& ctx, const std::vector<ArgInfo>& args);

template <class T>
bool read_value(CallContext& ctx, std::string_view key, const core::json::Value& value, T& out, ArgFailure& error) {
  auto read = core::json::from_value<T>(value);
  if (!read) {
    // A value of the wrong kind, or one past its range, is the caller's
    // to mend: refused as the names check refuses a name, with a code.
    error.error = core::CommandError{"BAD_ARGUMENTS", argument_misfit_text(ctx.command(), key, value, read.error())};
    return false;
  }
  out = std::move(*read);
  return true;
}

template <class T>
bool take(CallContext& ctx, const Arg<T>& a, std::optional<T>& out, ArgFailure& error) {
  auto found = ctx.argument(a.key);
  if (!found) {
    error.text = std::move(found.error());
    return false;
  }
  const core::json::Value* value = *found;
  if constexpr (is_optional<T>::value) {
    if (value == nullptr || value->is_null()) {
      out.emplace(std::nullopt);
      return true;
    }
    typename T::value_type v{};
    if (!read_value(ctx, a.key, *value, v, error)) return false;
    out.emplace(std::move(v));
    return true;
  } else {
    if (value == nullptr) {
      error.text = missing_key_text(ctx.command(), a.key);
      return false;
    }
    T v{};
    if (!read_value(ctx, a.key, *value, v, error)) return false;
    out.emplace(std::move(v));
    return true;
  }
}

template <class T>
bool take(CallContext& ctx, const PathArg<T>& a, std::optional<T>& out, ArgFailure& error) {
  if (!take(ctx, Arg<T>{a.key}, out, error)) return false;
  const auto check = [&](const std::string& path) {
    if (auto refused = refuse_nul_path(a.key, path)) error.error = std::move(refused);
    return !error.error;
  };
  if constexpr (std::is_same_v<T, std::string>) {
    return check(*out);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return !*out || check(**out);
  } else {
    static_assert(std::is_same_v<T, std::vector<std::string>>, "a path argument is a string, optional or list");
    return std::ranges::all_of(*out, check);
  }
}

inline bool take(CallContext& ctx, const ChannelArg& a, std::optional<shell::Channel>& out, ArgFailure& error) {
  auto found = ctx.argument(a.key);
  if (!found) {
    error.text = std::move(found.error());
    return false;
  }
  if (*found == nullptr || (a.optional && (*found)->is_null())) {
    if (a.optional) {
      out.emplace();
      return true;
    }
    error.text = missing_key_text(ctx.command(), a.key);
    return false;
  }
  ChannelRef ref;
  if (!read_value(ctx, a.key, **found, ref, error)) return false;
  out.emplace(ctx.channel(ref.id));
  return true;
}

template <class T>
bool take(CallContext& ctx, const StateArg<T>& a, std::optional<T*>& out, ArgFailure& error) {
  T* object = ctx.state<T>();
  if (object == nullptr) {
    error.text = state_missing_text(ctx.command(), a.key);
    return false;
  }
  out.emplace(object);
  return true;
}

template <class A>
struct ArgValue;
template <class T>
struct ArgValue<Arg<T>> {
  using type = T;
  static T&& pass(T& v) { return std::move(v); }
};
template <class T>
struct ArgValue<PathArg<T>> {
  using type = T;
  static T&& pass(T& v) { return std::move(v); }
};
template <>
struct ArgValue<ChannelArg> {
  using type = shell::Channel;
  static shell::Channel&& pass(shell::Channel& v) { return std::move(v); }
};
template <class T>
struct ArgValue<StateArg<T>> {
  using type = T*;
  static T& pass(T* v) { return *v; }
};

template <class R>
void resolve_value(const CallContext& ctx, R&& value) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, std::monostate>) {
    ctx.responder().resolve("null");
  } else if constexpr (std::is_same_v<V, BinaryReply>) {
    ctx.responder().resolve_bytes(std::move(value.bytes));
  } else if constexpr (std::is_same_v<V, JsonText>) {
    ctx.responder().resolve(std::move(value.text));
  } else {
    ctx.responder().resolve(core::json::to_text(value));
  }
}

template <class R>
void answer(const CallContext& ctx, R&& result) {
  using V = std::remove_cvref_t<R>;
  if constexpr (is_expected<V>::value) {
    if (!result) {
      ctx.responder().reject(command_error_json(result.error()));
    } else if constexpr (std::is_void_v<typename V::value_type>) {
      ctx.responder().resolve("null");
    } else {
      resolve_value(ctx, std::move(*result));
    }
  } else {
    resolve_value(ctx, std::forward<R>(result));
  }
}

}  // namespace detail

using Glue = std::function<void(CallContext&)>;

namespace detail {
template <class T>
struct unwrapped {
  using type = T;
};
template <class T>
struct unwrapped<std::optional<T>> : unwrapped<T> {};
template <class T>
struct unwrapped<std::vector<T>> : unwrapped<T> {};
template <class T>
constexpr bool is_text_v = std::is_same_v<typename unwrapped<T>::type, std::string>;

template <class T>
std::vector<ArgField> record_fields() {
  using R = typename unwrapped<T>::type;
  std::vector<ArgField> fields;
  if constexpr (requires { R::json_record(); }) {
    core::json::apply_fields(
        [&](const auto&... f) {
          (fields.push_back({f.name, is_text_v<typename std::remove_cvref_t<decltype(f)>::Member>}), ...);
        },
        R::json_record().fields);
  }
  return fields;
}
template <class T>
ArgInfo arg_info(const Arg<T>& a) {
  return {a.key, ArgKind::Value, is_text_v<T>, record_fields<T>(), !is_optional<T>::value || a.must_give};
}
template <class T>
ArgInfo arg_info(const PathArg<T>& a) {
  return {a.key, a.use == PathUse::Write ? ArgKind::WritePath : ArgKind::ReadPath, true, {},
          !is_optional<T>::value || a.must_give};
}
inline ArgInfo arg_info(const ChannelArg& a) { return {a.key, ArgKind::Channel, false, {}, !a.optional}; }
template <class T>
ArgInfo arg_info(const StateArg<T>& a) {
  return {a.key, ArgKind::State, false, {}, false};
}

inline void reject(const CallContext& ctx, ArgFailure& failure) {
  if (failure.error) {
    ctx.responder().reject(command_error_json(*failure.error));
  } else {
    ctx.responder().reject_text(std::move(failure.text));
  }
}
}  // namespace detail

// What the table records of `args`, in declared order.
template <class... A>
std::vector<ArgInfo> describe_args(const A&... args) {
  return {detail::arg_info(args)...};
}

// The glue of `body` over the declared arguments: checks the call's
// argument names, reads the arguments in order, rejects the call with the
// first failure, else runs the body and answers.
template <class Body, class... A>
Glue make_glue(Body body, A... args) {
  return [body = std::move(body), args = std::make_tuple(args...), declared = describe_args(args...)](CallContext& ctx) {
    if (auto refused = detail::refuse_argument_names(ctx, declared)) {
      detail::reject(ctx, *refused);
      return;
    }
    std::tuple<std::optional<typename detail::ArgValue<A>::type>...> values;
    detail::ArgFailure error;
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (detail::take(ctx, std::get<I>(args), std::get<I>(values), error) && ...);
    }(std::index_sequence_for<A...>{});
    if (!ok) {
      detail::reject(ctx, error);
      return;
    }
    auto call_body = [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
      return std::invoke(body, ctx, detail::ArgValue<A>::pass(*std::get<I>(values))...);
    };
    using R = decltype(call_body(std::index_sequence_for<A...>{}));
    if constexpr (std::is_void_v<R>) {
      call_body(std::index_sequence_for<A...>{});
      ctx.responder().resolve("null");
    } else {
      detail::answer(ctx, call_body(std::index_sequence_for<A...>{}));
    }
  };
}

}  // namespace tw::editor::dispatch
