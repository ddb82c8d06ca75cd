#pragma once
// The page transport's server: HTTP and WebSocket on 127.0.0.1 only. It
// serves the page bundle and carries the pages' command calls, their
// answers, channel messages and events (TRANSPORT.md).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "editor/shell/assets.hpp"
#include "editor/shell/ipc.hpp"

namespace tw::editor::shell {

struct ServerOptions {
  std::span<const Asset> assets;
  // Threads that run calls; 0 picks the number of cores, at least 4.
  std::size_t call_threads = 0;
  // The socket's token; empty makes a fresh random one.
  std::string token;
  // The port to listen on; 0 lets the system pick a free one. The port of
  // a server that stopped is taken again at once (its closed connections
  // may still wait out their time), never while a socket listens on it.
  std::uint16_t port = 0;
  // The most a connection may hold of messages waiting behind the one being
  // written (one larger message may always wait). A page that lets more pile
  // up has stopped reading, and its connection is closed.
  std::size_t max_queued_bytes = 64u << 20;
};

class Server {
 public:
  // Listens on 127.0.0.1 at the options' port, or a free one the system
  // picks. Fails with the system's reason.
  static std::expected<std::unique_ptr<Server>, std::string> start(ServerOptions options);

  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // The address the listening socket is bound to: "127.0.0.1".
  std::string bound_address() const;
  const std::string& token() const;
  // "http://127.0.0.1:PORT"
  std::string origin() const;
  // The address a window opens: "http://127.0.0.1:PORT/?token=…&label=main".
  std::string page_address(std::string_view label = "main") const;

  // Receives every call whose command does not start with "shell:".
  // Calls run on the server's call threads; a handler that throws rejects
  // its call with JOB_PANICKED. Until one is set, every command is "not found".
  void set_command_handler(CommandHandler handler);
  // Receives the calls of the shell's own facilities ("shell:…").
  void set_facility_handler(CommandHandler handler);
  // The answer to a call of `command` too large for one message
  // (wire::kMaxCallMessage), in place of the wire's own sentence: a
  // command that takes large texts refuses them in its own words even when
  // they never reach it. `command_error_json` is the CommandError object.
  void set_oversized_refusal(std::string command, std::string command_error_json);

  // Broadcasts to every connected window.
  EventSink events() const;

  // Closes every connection and stops listening; waits for running calls.
  void stop();

 private:
  struct Impl;
  explicit Server(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// 32 lower-case hex digits from the system's random source.
std::string new_token();

}  // namespace tw::editor::shell
