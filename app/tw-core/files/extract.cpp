#include "tw-core/files/extract.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "tw-core/files/names.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::files {
namespace {

namespace progress = core::progress;

// The caller's check of `target`, then the write: the error of either.
std::optional<CommandError> checked_write(const TargetCheck& check, const std::filesystem::path& target,
                                          ByteSpan bytes) {
  if (check) {
    if (auto refused = check(target)) return refused;
  }
  if (auto w = write_export_file(target, bytes); !w) return std::move(w.error());
  return std::nullopt;
}

// Writers working at once: each spends most of its time waiting for the disk
// to take a file, and those waits overlap.
constexpr std::size_t kWriters = 8;
// Bytes read but not yet written that may wait for a writer; one file larger
// than this still goes when nothing else waits.
constexpr std::uint64_t kQueuedBytes = 64u << 20;

// The files of an extraction are read on its own thread, one after the other,
// and written by a few writers beside it, each checked by the caller's check
// then written with write_export_file (a temporary file flushed to the disk,
// then renamed into place). Reading the
// next file thus overlaps the wait for the disk to take the last ones.
class FileWriters {
 public:
  explicit FileWriters(const TargetCheck& check, std::size_t items) : check_(check), errors_(items) {}
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;
  ~FileWriters() { finish(); }

  // Queues the bytes of item `item` for `target`; waits while too many bytes wait.
  void write(std::size_t item, std::filesystem::path target, Bytes bytes) {
    std::unique_lock lock(mutex_);
    if (threads_.size() < kWriters) start_writer();
    if (threads_.empty()) {  // no thread could be started: write here
      lock.unlock();
      write_one({item, std::move(target), std::move(bytes)});
      return;
    }
    room_.wait(lock, [&] { return queued_bytes_ == 0 || queued_bytes_ + bytes.size() <= kQueuedBytes; });
    queued_bytes_ += bytes.size();
    queue_.push_back({item, std::move(target), std::move(bytes)});
    work_.notify_one();
  }

  // Waits until every queued file is written; then the error of each item
  // whose write failed, by item.
  std::vector<std::optional<CommandError>>& finish() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    return errors_;
  }

 private:
  struct Job {
    std::size_t item;
    std::filesystem::path target;
    Bytes bytes;
  };

  void start_writer() {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // Fewer writers, or none: the files are still written.
    }
  }

  void write_one(Job job) {
    std::optional<CommandError> error;
    try {
      error = checked_write(check_, job.target, job.bytes);
    } catch (const std::exception& e) {
      // A writer thread must not end the program: the item fails instead.
      error = CommandError{"IO", "could not write " + job.target.string() + ": " + e.what()};
    }
    if (error) {
      std::lock_guard lock(mutex_);
      errors_[job.item] = std::move(error);
    }
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      const std::uint64_t size = job.bytes.size();
      lock.unlock();
      write_one(std::move(job));
      lock.lock();
      queued_bytes_ -= size;
      room_.notify_one();
    }
  }

  const TargetCheck& check_;
  std::mutex mutex_;
  std::condition_variable work_;  // a job is queued, or the writers may end
  std::condition_variable room_;  // queued bytes went down
  std::deque<Job> queue_;
  std::uint64_t queued_bytes_ = 0;  // queued or being written
  bool closing_ = false;
  std::vector<std::optional<CommandError>> errors_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::string indent_json(std::string_view compact) { return json::indent_text(compact); }

std::string extract_index_text(const ExtractIndex& index) { return indent_json(json::to_text(index)); }

CommandResult<ExtractResult> extract_files(const fs::OpenDisc& disc, const ExtractJob& job,
                                           const std::atomic<bool>& cancel, const progress::ProgressSink& sink) {
  auto send = [&](progress::DownloadEvent event) {
    if (sink) sink(event);
  };
  const std::filesystem::path dir(job.dir);
  std::error_code made;
  // An empty folder name would put the files wherever the editor runs.
  if (job.dir.empty()) made = std::make_error_code(std::errc::no_such_file_or_directory);
  bool made_folder = false;
  if (!made) made_folder = std::filesystem::create_directories(dir, made);
  if (made) return std::unexpected(CommandError{"IO", "could not create " + job.dir + ": " + made.message()});

  const std::uint64_t n = job.items.size();
  send(progress::Started{job.title ? *job.title : fmt::format("Extracting {} files", n),
                         {"Extract files", "Write index.json"}});

  OutputNames names;
  ExtractResult result;
  result.dir = job.dir;
  // Per item reached: the record of its file once written, or why its read failed.
  std::vector<std::variant<ExportedFile, std::string>> outcomes;
  outcomes.reserve(n);
  FileWriters writers(job.check_target, n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (cancel.load()) {
      result.cancelled = true;
      break;
    }
    const ExtractJobItem& item = job.items[i];
    const std::string name = names.next(item.name, item.id);
    send(progress::Progress{0, i, n, name});
    auto read = read_export_bytes(disc, item.id, item.staged);
    if (!read) {
      outcomes.emplace_back(read.error().message);
      continue;
    }
    ExportRead done = std::move(*read);
    outcomes.emplace_back(ExportedFile::of(item.id, name, done));
    writers.write(i, dir / name, std::move(done.bytes));
  }
  // Every file is on the disk, or has failed, before the index lists it.
  const auto& write_errors = writers.finish();
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const std::string& id = job.items[i].id;
    if (const auto* why = std::get_if<std::string>(&outcomes[i])) {
      result.failed.push_back(id + ": " + *why);
    } else if (write_errors[i]) {
      result.failed.push_back(id + ": " + write_errors[i]->message);
    } else {
      result.bytes += std::get<ExportedFile>(outcomes[i]).bytes;
      result.files.push_back(std::move(std::get<ExportedFile>(outcomes[i])));
    }
  }

  const std::uint64_t written = result.files.size();
  send(progress::Progress{0, written, n, std::nullopt});
  send(progress::StepDone{0, fmt::format("{} files", written)});

  const ExtractIndex index{"Tarnwick", display_path(disc.image.path().filename()), job.version, result.cancelled,
                           result.files};
  const std::filesystem::path index_path = dir / kIndexFileName;
  const std::string text = extract_index_text(index);
  if (auto refused = checked_write(job.check_target, index_path,
                                   ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
    // Files without their index are half an extraction: none of them stays,
    // nor the folder made for them.
    for (const ExportedFile& f : result.files) {
      std::error_code gone;
      std::filesystem::remove(dir / f.path, gone);
    }
    if (made_folder) {
      std::error_code gone;
      std::filesystem::remove(dir, gone);  // only when nothing else is in it
    }
    return std::unexpected(std::move(*refused));
  }
  result.index = index_path.string();
  send(progress::StepDone{1, std::nullopt});
  if (result.cancelled) {
    send(progress::Failed{"CANCELLED", fmt::format("Stopped after {} of {} files", written, n)});
  } else {
    send(progress::Finished{});
  }
  return result;
}

}  // namespace tw::core::files
