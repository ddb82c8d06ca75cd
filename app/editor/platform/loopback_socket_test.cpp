#include "editor/platform/loopback_socket.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tw::editor::platform {
namespace {

constexpr std::chrono::seconds kPatience{60};

std::string read_to_end(SocketHandle fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = read_some(fd, buf, sizeof buf, SocketClock::now() + kPatience);
    if (!n) return "error: " + n.error().text;
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

TEST(LoopbackSocket, ConnectsExchangesAndEndsEachSide) {
  auto listener = listen_loopback(0);
  ASSERT_TRUE(listener.has_value()) << listener.error().text;
  ASSERT_NE(listener->port, 0);

  // The address is held: a second listener on it is told so.
  auto second = listen_loopback(listener->port);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().in_use);
  EXPECT_FALSE(second.error().timed_out);

  auto client = connect_loopback(listener->port, kPatience);
  ASSERT_TRUE(client.has_value()) << client.error().text;
  SocketHandle served = accept_connection(listener->fd);
  ASSERT_NE(served, kNoSocket);

  ASSERT_TRUE(write_all(*client, "question", kPatience).has_value());
  shutdown_write(*client);
  EXPECT_EQ(read_to_end(served), "question");
  // Nothing came back yet: the time limit ends the wait.
  char c;
  auto none = read_some(*client, &c, 1, SocketClock::now());
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().timed_out);
  ASSERT_TRUE(write_all(served, "answer", kPatience).has_value());
  close_socket(served);
  EXPECT_EQ(read_to_end(*client), "answer");
  close_socket(*client);

  const std::uint16_t port = listener->port;
  close_socket(listener->fd);
  auto refused = connect_loopback(port, kPatience);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().timed_out);
  EXPECT_EQ(refused.error().text, "Connection refused");
}

// Ending the receiving side wakes a read that waits in another thread: it
// gets what had arrived, then the end, while the peer is still connected.
TEST(LoopbackSocket, EndingTheReceivingSideWakesAWaitingRead) {
  auto listener = listen_loopback(0);
  ASSERT_TRUE(listener.has_value()) << listener.error().text;
  auto client = connect_loopback(listener->port, kPatience);
  ASSERT_TRUE(client.has_value()) << client.error().text;
  SocketHandle served = accept_connection(listener->fd);
  ASSERT_NE(served, kNoSocket);
  EXPECT_FALSE(readable_now(served));
  ASSERT_TRUE(write_all(*client, "part", kPatience).has_value());
  char buf[16];
  auto part = read_some(served, buf, sizeof buf, SocketClock::now() + kPatience);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(std::string(buf, *part), "part");
  std::string woken;
  std::thread reader([&] { woken = read_to_end(served); });
  // The reader may wait on the socket before or after the end: either way it ends.
  shutdown_read(served);
  reader.join();
  EXPECT_EQ(woken, "");
  EXPECT_TRUE(readable_now(served));
  // The sending side still works: the peer reads an answer.
  ASSERT_TRUE(write_all(served, "answer", kPatience).has_value());
  close_socket(served);
  EXPECT_EQ(read_to_end(*client), "answer");
  close_socket(*client);
  close_socket(listener->fd);
}

TEST(LoopbackSocket, WritingToAClosedPeerFailsWithoutEndingTheProcess) {
  auto listener = listen_loopback(0);
  ASSERT_TRUE(listener.has_value());
  auto client = connect_loopback(listener->port, kPatience);
  ASSERT_TRUE(client.has_value());
  close_socket(accept_connection(listener->fd));
  close_socket(listener->fd);
  // More than the buffers hold: the reset peer makes a write fail.
  const std::string big(16u << 20, 'x');
  auto put = write_all(*client, big, kPatience);
  ASSERT_FALSE(put.has_value());
  EXPECT_FALSE(put.error().text.empty());
  close_socket(*client);
}

// An accepted socket blocks; a write to a peer that never reads must still
// give up after its time-out instead of waiting for the peer.
TEST(LoopbackSocket, AWriteToAPeerThatNeverReadsTimesOut) {
  auto listener = listen_loopback(0);
  ASSERT_TRUE(listener.has_value());
  auto client = connect_loopback(listener->port, kPatience);
  ASSERT_TRUE(client.has_value());
  const SocketHandle served = accept_connection(listener->fd);
  const std::string big(64u << 20, 'x');
  auto put = write_all(served, big, std::chrono::milliseconds(200));
  ASSERT_FALSE(put.has_value());
  EXPECT_TRUE(put.error().timed_out);
  close_socket(served);
  close_socket(*client);
  close_socket(listener->fd);
}

}  // namespace
}  // namespace tw::editor::platform
