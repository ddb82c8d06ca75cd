#pragma once
// Progress records on a call's channel: each DownloadEvent as one JSON object
// tagged by `kind` ("started", "progress", "stepDone", "finished", "failed"),
// keys in the record's order, `detail` written as null when there is none.

#include <string>

#include "editor/shell/ipc.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::editor::dispatch {

std::string download_event_json(const core::progress::DownloadEvent& event);

// A sink that sends each record over `channel`, best effort: a record that
// cannot be sent is dropped and the job goes on.
core::progress::ProgressSink channel_sink(shell::Channel channel);

}  // namespace tw::editor::dispatch
