#pragma once
// Locks that own the data they guard and carry a name.
//
//   NamedMutex<std::optional<Disc>> disc{"disc lock"};
//   { auto g = disc.lock(); *g = next; }            // released at the brace
//
// A guard released while an exception unwinds through its holder poisons the
// lock: the data may be half-changed, so the next thread that locks it stops
// the program, naming the lock, instead of working on broken state.
// A shared lock is poisoned only through its write side; readers change nothing.

#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

namespace tw::editor::state {

// Prints "lock poisoned: {name}" on standard error and aborts.
[[noreturn]] void lock_poisoned(std::string_view name);

template <class T>
class NamedMutex {
 public:
  template <class... A>
  explicit NamedMutex(std::string name, A&&... init) : name_(std::move(name)), value_(std::forward<A>(init)...) {}
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  class [[nodiscard]] Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_.store(true);
      owner_.mutex_.unlock();
    }
    T& operator*() const { return owner_.value_; }
    T* operator->() const { return &owner_.value_; }

   private:
    friend class NamedMutex;
    explicit Guard(NamedMutex& owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    NamedMutex& owner_;
    int exceptions_;
  };

  Guard lock() {
    mutex_.lock();
    if (poisoned_.load()) {
      mutex_.unlock();
      lock_poisoned(name_);
    }
    return Guard(*this);
  }

  const std::string& name() const { return name_; }
  bool poisoned() const { return poisoned_.load(); }

 private:
  std::string name_;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

template <class T>
class NamedSharedMutex {
 public:
  template <class... A>
  explicit NamedSharedMutex(std::string name, A&&... init)
      : name_(std::move(name)), value_(std::forward<A>(init)...) {}
  NamedSharedMutex(const NamedSharedMutex&) = delete;
  NamedSharedMutex& operator=(const NamedSharedMutex&) = delete;

  class [[nodiscard]] ReadGuard {
   public:
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    ~ReadGuard() { owner_.mutex_.unlock_shared(); }
    const T& operator*() const { return owner_.value_; }
    const T* operator->() const { return &owner_.value_; }

   private:
    friend class NamedSharedMutex;
    explicit ReadGuard(NamedSharedMutex& owner) : owner_(owner) {}
    NamedSharedMutex& owner_;
  };

  class [[nodiscard]] WriteGuard {
   public:
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    ~WriteGuard() {
      if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_.store(true);
      owner_.mutex_.unlock();
    }
    T& operator*() const { return owner_.value_; }
    T* operator->() const { return &owner_.value_; }

   private:
    friend class NamedSharedMutex;
    explicit WriteGuard(NamedSharedMutex& owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    NamedSharedMutex& owner_;
    int exceptions_;
  };

  ReadGuard read() {
    mutex_.lock_shared();
    if (poisoned_.load()) {
      mutex_.unlock_shared();
      lock_poisoned(name_);
    }
    return ReadGuard(*this);
  }

  WriteGuard write() {
    mutex_.lock();
    if (poisoned_.load()) {
      mutex_.unlock();
      lock_poisoned(name_);
    }
    return WriteGuard(*this);
  }

  const std::string& name() const { return name_; }
  bool poisoned() const { return poisoned_.load(); }

 private:
  std::string name_;
  std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace tw::editor::state
