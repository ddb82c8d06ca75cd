#pragma once
// An unbounded first-in-first-out channel between threads: any number of
// senders (copies share one queue), one receiver. A send fails only when the
// receiver is gone; a receive sees the channel closed once every sender is
// gone and the queue is empty.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace tw::host {

namespace channel_detail {

template <class T>
struct Shared {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

enum class RecvStatus { Value, TimedOut, Closed };

template <class T>
struct Received {
  RecvStatus status = RecvStatus::Closed;
  std::optional<T> value;
};

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) { attach(); }
  Sender(const Sender& other) : shared_(other.shared_) { attach(); }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { reset(); }

  // False when the receiver is gone (the value is dropped) or this sender was reset.
  bool send(T value) const {
    if (!shared_) return false;
    {
      std::lock_guard g(shared_->lock);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->ready.notify_one();
    return true;
  }

  void reset() {
    if (!shared_) return;
    {
      std::lock_guard g(shared_->lock);
      --shared_->senders;
    }
    shared_->ready.notify_all();
    shared_.reset();
  }

 private:
  void attach() {
    if (!shared_) return;
    std::lock_guard g(shared_->lock);
    ++shared_->senders;
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  ~Receiver() {
    if (shared_) {
      std::lock_guard g(shared_->lock);
      shared_->receiver_alive = false;
      shared_->queue.clear();
    }
  }

  // Waits until a value arrives, the deadline passes or every sender is gone.
  template <class Clock, class Duration>
  Received<T> recv_until(std::chrono::time_point<Clock, Duration> deadline) {
    std::unique_lock g(shared_->lock);
    shared_->ready.wait_until(g, deadline, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return take(g);
  }
  Received<T> recv() {
    std::unique_lock g(shared_->lock);
    shared_->ready.wait(g, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return take(g);
  }
  Received<T> try_recv() {
    std::unique_lock g(shared_->lock);
    return take(g);
  }

 private:
  Received<T> take(std::unique_lock<std::mutex>&) {
    if (!shared_->queue.empty()) {
      Received<T> r{RecvStatus::Value, std::move(shared_->queue.front())};
      shared_->queue.pop_front();
      return r;
    }
    return {shared_->senders == 0 ? RecvStatus::Closed : RecvStatus::TimedOut, std::nullopt};
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace tw::host
