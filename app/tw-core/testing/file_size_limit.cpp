#include "tw-core/testing/file_size_limit.hpp"

#include <csignal>
#include <sys/resource.h>

namespace tw::core::testing {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // Past the limit the kernel also raises SIGXFSZ, which would end the test.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  previous_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(previous_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace tw::core::testing
