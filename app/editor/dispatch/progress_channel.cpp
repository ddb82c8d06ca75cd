#include "editor/dispatch/progress_channel.hpp"

#include <variant>

#include "tw-core/json/writer.hpp"

namespace tw::editor::dispatch {

namespace {

namespace progress = core::progress;

void optional_text(core::json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

}  // namespace

std::string download_event_json(const progress::DownloadEvent& event) {
  core::json::Writer w;
  w.begin_object();
  w.key("kind");
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, progress::Started>) {
          w.string("started");
          w.key("title");
          w.string(e.title);
          w.key("steps");
          w.begin_array();
          for (const auto& step : e.steps) w.string(step);
          w.end_array();
        } else if constexpr (std::is_same_v<E, progress::Progress>) {
          w.string("progress");
          w.key("step");
          w.unsigned_int(e.step);
          w.key("done");
          w.unsigned_int(e.done);
          w.key("total");
          w.unsigned_int(e.total);
          w.key("detail");
          optional_text(w, e.detail);
        } else if constexpr (std::is_same_v<E, progress::StepDone>) {
          w.string("stepDone");
          w.key("step");
          w.unsigned_int(e.step);
          w.key("detail");
          optional_text(w, e.detail);
        } else if constexpr (std::is_same_v<E, progress::Finished>) {
          w.string("finished");
        } else {
          w.string("failed");
          w.key("code");
          w.string(e.code);
          w.key("message");
          w.string(e.message);
        }
      },
      event);
  w.end_object();
  return w.take();
}

progress::ProgressSink channel_sink(shell::Channel channel) {
  return [channel = std::move(channel)](const progress::DownloadEvent& event) {
    try {
      channel.send_json(download_event_json(event));
    } catch (...) {
      // Progress is a courtesy to the page; the job does not depend on it.
    }
  };
}

}  // namespace tw::editor::dispatch
