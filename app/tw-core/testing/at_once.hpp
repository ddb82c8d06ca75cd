#pragma once
// Two calls started at the same moment on two threads (the overlap tests of
// the project-changing commands); returns once both have finished.

#include <barrier>
#include <thread>

namespace tw::core::testing {

template <class First, class Second>
void run_at_once(First&& first, Second&& second) {
  std::barrier start(2);
  std::thread t0([&] {
    start.arrive_and_wait();
    first();
  });
  std::thread t1([&] {
    start.arrive_and_wait();
    second();
  });
  t0.join();
  t1.join();
}

}  // namespace tw::core::testing
