#pragma once
// How many processors this program may run on.

#include <cstdint>

namespace tw::core::platform {

// The processors the calling thread may run on (its affinity mask, as
// `taskset` or a container's cpuset narrows it), not the machine's count;
// the machine's count where the system can't tell, and 0 when neither is
// known.
std::uint32_t usable_cores();

}  // namespace tw::core::platform
