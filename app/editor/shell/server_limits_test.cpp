// The server near the process's descriptor limit. The server runs in a child
// process whose limit is lowered to 256, so that this process can hold
// hundreds of connections to it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/shell/server.hpp"
#include "editor/shell/test_page.hpp"

namespace tw::editor::shell {
namespace {

using namespace std::chrono_literals;
using testing::Page;

constexpr rlim_t kChildLimit = 256;

// Runs in the child: a server under the lowered limit, with commands that
// use up and give back every free descriptor. Never returns.
[[noreturn]] void serve_in_child(int to_parent, int from_parent) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min(limit.rlim_cur, kChildLimit);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
  auto started = Server::start({});
  if (!started) _exit(4);
  auto& server = **started;
  static std::mutex mutex;
  static std::vector<int> hoard;
  server.set_command_handler([](Call call, Responder reply) {
    if (call.command == "t_ping") {
      reply.resolve("\"pong\"");
    } else if (call.command == "t_fill") {
      std::lock_guard lock(mutex);
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) hoard.push_back(fd);
      reply.resolve(std::to_string(hoard.size()));
    } else if (call.command == "t_free") {
      std::lock_guard lock(mutex);
      for (int fd : hoard) ::close(fd);
      hoard.clear();
      reply.resolve("null");
    } else {
      return false;
    }
    return true;
  });
  const std::string address = std::to_string(server.port()) + " " + server.token() + "\n";
  if (::write(to_parent, address.data(), address.size()) != static_cast<ssize_t>(address.size())) _exit(5);
  char byte = 0;
  while (::read(from_parent, &byte, 1) > 0) {
  }
  _exit(0);
}

// CPU time the process has used, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of one core the process uses over a second.
double cpu_share(pid_t pid) {
  const double before = cpu_seconds(pid);
  std::this_thread::sleep_for(1s);
  return cpu_seconds(pid) - before;
}

int connect_raw(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the server closed the connection within `wait`.
bool closed_by_server(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

class ChildServer {
 public:
  ChildServer() {
    int up[2], down[2];
    if (::pipe2(up, O_CLOEXEC) != 0 || ::pipe2(down, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      serve_in_child(up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    hold_ = down[1];
    std::string line;
    char c = 0;
    while (::read(up[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(up[0]);
    std::istringstream in(line);
    in >> port_ >> token_;
    // Whatever goes wrong, the test ends: a server that never answers is
    // killed, which fails the calls waiting on it.
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!done_cv_.wait_for(lock, 5min, [this] { return done_; })) ::kill(pid_, SIGKILL);
    });
  }

  ~ChildServer() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    if (hold_ >= 0) ::close(hold_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && port_ != 0; }
  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }

  std::unique_ptr<Page> page() {
    auto page = std::make_unique<Page>();
    if (page->connect(port_, "/ipc?token=" + token_ + "&label=main", "http://127.0.0.1:" + std::to_string(port_)) != 101) {
      return nullptr;
    }
    return page;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  std::uint16_t port_ = 0;
  std::string token_;
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
};

TEST(ServerLimitsTest, SlowConnectionsAndTheDescriptorLimitLeaveRoomForThePage) {
  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_cur < 1024) GTEST_SKIP() << "this process may open only " << own.rlim_cur << " descriptors";

  ChildServer child;
  ASSERT_TRUE(child.started());

  // 300 connections that never finish a request, more than the server's
  // whole descriptor limit.
  std::vector<int> slow;
  for (int i = 0; i < 300; ++i) {
    const int fd = connect_raw(child.port());
    ASSERT_GE(fd, 0) << i;
    if (i % 2 == 0) {
      const std::string part = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    }
    slow.push_back(fd);
  }
  std::this_thread::sleep_for(200ms);
  // Generous: a loop that accepts again at once after a failure uses a whole core.
  EXPECT_LT(cpu_share(child.pid()), 0.5) << "the server spins";

  // The real page still gets in and is served.
  auto page = child.page();
  ASSERT_NE(page, nullptr) << "the page's socket was not accepted";
  page->call(1, "t_ping");
  EXPECT_EQ(page->next_json()["value"], "pong");

  // Another part of the editor uses up every descriptor: accepting fails.
  // The server neither spins nor leaves new connections hanging.
  page->call(2, "t_fill");
  EXPECT_GT(page->next_json()["value"].get<int>(), 0);
  std::vector<int> refused;
  for (int i = 0; i < 5; ++i) refused.push_back(connect_raw(child.port()));
  EXPECT_LT(cpu_share(child.pid()), 0.5) << "the server spins";
  for (int fd : refused) {
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(closed_by_server(fd, 60s));
    ::close(fd);
  }

  // Once descriptors are free again, new pages get in.
  page->call(3, "t_free");
  EXPECT_EQ(page->next_json()["id"], 3);
  auto second = child.page();
  ASSERT_NE(second, nullptr);
  second->call(4, "t_ping");
  EXPECT_EQ(second->next_json()["value"], "pong");

  for (int fd : slow) ::close(fd);
}

}  // namespace
}  // namespace tw::editor::shell
