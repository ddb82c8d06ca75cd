#pragma once
// The client of the emulator's web server (PCSX-Redux) on 127.0.0.1: one
// HTTP/1.1 request per fresh connection, and one typed call per endpoint the
// editor uses, each with its own time limit and its own error sentence.
// Every call blocks; the commands run them on the blocking pool.
//
// The peer is only ever 127.0.0.1, and its answers are bounded: a call has
// one deadline for its whole answer, a head may hold 64 KiB and a body
// 64 MiB, so a peer that trickles or never stops can't hold or fill memory.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::redux {

using Port = std::uint16_t;
using Millis = std::chrono::milliseconds;

inline constexpr Millis kConnectLimit{1'500};
inline constexpr Millis kStatusLimit{1'500};
inline constexpr Millis kFileLimit{5'000};
inline constexpr Millis kHandlerLimit{5'000};
inline constexpr Millis kPatchLimit{10'000};
inline constexpr Millis kStateUploadLimit{120'000};
inline constexpr Millis kQuitLimit{1'000};
inline constexpr std::size_t kHeadCap = 64 * 1024;
inline constexpr std::size_t kBodyCap = 64 * 1024 * 1024;
inline constexpr std::size_t kPatchPiece = 131'072;  // 64 sectors of 2048 bytes
inline constexpr const char* kNoResponse = "Redux sent no HTTP response";
inline constexpr const char* kBodyTooLarge = "Redux sent more than 64 MB.";
inline constexpr const char* kHeadTooLarge = "Redux sent a head longer than 64 KB.";

struct ReduxResponse {
  std::uint16_t status = 0;  // 0 when the status line's second word isn't a number up to 65535
  core::Bytes body;
};

// One request: connect within 1.5 s, send "{method} {path} HTTP/1.1" with
// Host, Content-Length and Connection: close, then read the answer until its
// announced length, the end of the stream, or (head read, no length) the
// deadline. `limit` bounds each write and the whole answer.
std::expected<ReduxResponse, std::string> redux_request(Port port, std::string_view method, std::string_view path,
                                                        core::ByteSpan body, Millis limit);

// The parts of a response, for the reader's own tests and fuzzing: the
// status of a head's text, and the announced length of a lower-cased head.
std::uint16_t status_of_head(std::string_view head);
std::optional<std::uint64_t> content_length_of_head(std::string_view lower_head);

// Puts an answer together from the bytes as they arrive.
class ResponseReader {
 public:
  // The next bytes: gives the answer once its announced length has arrived,
  // or the failure of a head over 64 KiB or a body over 64 MiB; none while
  // more is to come.
  std::optional<std::expected<ReduxResponse, std::string>> take(std::string_view bytes);
  // The stream ended (or, `timed_out`, the deadline passed): the answer so
  // far once its head is whole, its body as far as it came. A time-out
  // before an announced length is complete gives none.
  std::optional<ReduxResponse> at_end(bool timed_out) const;
  bool has_head() const { return body_start_.has_value(); }

 private:
  ReduxResponse answer() const;
  std::string buffer_;
  std::optional<std::size_t> body_start_;
  std::optional<std::uint64_t> length_;
};

// --- Replies read from JSON --------------------------------------------------

struct Flow {
  bool running = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Flow>("Flow", field("running", &Flow::running));
  }
};

struct Msf {
  std::uint32_t m = 0;
  std::uint32_t s = 0;
  std::uint32_t f = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Msf>("Msf", field("m", &Msf::m), field("s", &Msf::s), field("f", &Msf::f));
  }
};

struct IsoInfo {
  std::vector<Msf> td;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<IsoInfo>("IsoInfo", field("TD", &IsoInfo::td, defaulted));
  }
};

struct CdInfo {
  std::optional<IsoInfo> iso;
  std::string id;     // the disc's serial without its dash
  std::string label;  // empty: no disc
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CdInfo>("CdInfo", field("iso", &CdInfo::iso), field("id", &CdInfo::id, defaulted),
                          field("label", &CdInfo::label, defaulted));
  }
};

std::expected<Flow, std::string> parse_flow(std::string_view text);
std::expected<CdInfo, std::string> parse_cd_info(std::string_view text);

// The image's size in sectors from the first track entry (m·60+s)·75+f−150;
// none without an `iso`, without entries, or below 150.
std::optional<std::uint32_t> redux_image_sectors(const CdInfo& info);

// EMU_UNREACHABLE "PCSX-Redux didn't answer: {text}".
core::CommandError redux_unreachable_error(std::string_view text);

// --- Endpoint calls ----------------------------------------------------------

std::expected<bool, std::string> read_execution_flow(Port port);
std::expected<void, std::string> resume_execution(Port port);
std::expected<CdInfo, std::string> read_cd_info(Port port);
// The file's bytes, none when Redux has no such file (404). The name goes
// into the query as given.
std::expected<std::optional<core::Bytes>, std::string> read_cd_file(Port port, std::string_view name);
std::expected<core::Bytes, std::string> read_screen_still(Port port);
// Whether Redux took the state (false: it has no such endpoint).
std::expected<bool, std::string> post_state_raw(Port port, core::ByteSpan state);
// The handler's text, none when the script Redux runs has no such handler.
// `query` follows the "?" that is always sent.
std::expected<std::optional<std::string>, std::string> call_lua_handler(Port port, std::string_view method,
                                                                        std::string_view name, std::string_view query);

enum class LoadState { Loaded, NotLoaded, NoHandler };
std::expected<LoadState, std::string> lua_load_state(Port port, std::string_view path);
// A path's bytes percent-encoded, keeping A-Z a-z 0-9 - . / _ ~.
std::string percent_encode_path(std::string_view path);

// Sends whole sectors from `first` on, at most 131,072 bytes a request.
std::expected<void, std::string> push_cd_sectors(Port port, std::uint32_t first, core::ByteSpan bytes);

}  // namespace tw::editor::redux
