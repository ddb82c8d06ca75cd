#pragma once
// The running file extractions: a cancel flag per job number the page chose.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "editor/state/named_mutex.hpp"

namespace tw::editor::state {

struct FilesJobs {
  NamedMutex<std::map<std::uint32_t, std::shared_ptr<std::atomic<bool>>>> jobs{"jobs lock"};
};

}  // namespace tw::editor::state
