/*
 * Runs the probe executable as a child process with its output on a pipe, collects what it prints
 * up to a deadline and a size cap, and turns the JSON into a PdfReading. PdfProbe::read takes a
 * worker slot, goes through run_probe, run_probe_process and interpret, and gives the slot back
 * afterwards. One deadline, fixed at the start of read, covers both the wait for a slot and the
 * run. run_probe_process takes no slot itself, so a direct call does not count against the worker
 * limit.
 */
#include "library/pdf_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errno_error.h"
#include "core/unique_fd.h"
#include "library/pdf_metadata_json.h"

namespace vmr::service::library {
namespace {

using Clock = std::chrono::steady_clock;

// A metadata line is a few kilobytes; anything far beyond is not an answer.
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

// The spawn settings, released however the spawn ends.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// A running probe; killed and reaped on destruction unless reaped already. Move-only.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  // The moved-from object gets -1, so its destructor leaves the process alone. Without that,
  // handing a Spawned to the caller could kill the probe it carries.
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill();
      wait();
    }
  }
  void kill() const { ::kill(pid_, SIGKILL); }
  // The wait status.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be reused by the system; forgetting it keeps the destructor from
    // signalling an unrelated process.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

struct Spawned {
  Child child;
  vmr::UniqueFd output;
};

vmr::Result<Spawned> spawn_probe(const PdfBudget& budget, const std::filesystem::path& file,
                                 const std::vector<std::string>& mode_arguments) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return vmr::errno_error(errno, "creating a pipe");
  vmr::UniqueFd read_end(pipe_ends[0]);
  // Closed in this process when the function returns. If it stayed open here, read_answer would
  // not see the end of the output when the probe exits.
  vmr::UniqueFd write_end(pipe_ends[1]);

  SpawnSettings settings;
  posix_spawn_file_actions_addopen(&settings.actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate on descriptor 1 does not carry O_CLOEXEC, so it survives into the probe. Actions
  // run in the order they are added, so this has to come before the closefrom, which would close
  // the pipe's original descriptor first.
  posix_spawn_file_actions_adddup2(&settings.actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&settings.actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing of the service's (its sockets, its database) is the probe's business.
  posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3);
  // The service blocks its stop signals in every thread; the probe must not inherit that.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&settings.attributes, &none);
  posix_spawnattr_setsigdefault(&settings.attributes, &all);
  posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Rounded up, then raised to at least 1 below: 1500 ms gives 2 seconds, 0 ms gives 1.
  auto seconds = std::chrono::ceil<std::chrono::seconds>(budget.time).count();
  std::vector<std::string> arguments = {budget.probe.string(), "--cpu-seconds",
                                        std::to_string(std::max<long long>(1, seconds)), "--memory-bytes",
                                        std::to_string(budget.memory_bytes)};
  arguments.insert(arguments.end(), mode_arguments.begin(), mode_arguments.end());
  arguments.push_back(file.string());
  std::vector<char*> argv;
  // argv points into these strings, so arguments must not change after this loop.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // An empty environment: the probe needs none, and the service's may hold keys.
  char* environment[] = {nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno.
  if (int error =
          ::posix_spawn(&pid, argv[0], &settings.actions, &settings.attributes, argv.data(), environment);
      error != 0) {
    return vmr::errno_error(error, "starting " + budget.probe.string());
  }
  return Spawned{Child(pid), std::move(read_end)};
}

// Everything the probe prints until it closes its output; an error at the deadline or the size cap.
vmr::Result<std::string> read_answer(int fd, Clock::time_point deadline, std::size_t max_bytes) {
  std::string answer;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast drops fractions, so less than a millisecond left counts as passed.
    if (left <= 0) return vmr::Error{"no answer before the deadline"};
    pollfd watched{fd, POLLIN, 0};
    int ready = ::poll(&watched, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return vmr::errno_error(errno, "waiting for the probe");
    if (ready == 0) continue;  // the deadline check above ends it
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return vmr::errno_error(errno, "reading the probe's answer");
    if (n == 0) return answer;
    answer.append(buffer, static_cast<std::size_t>(n));
    // Checked after the append, so the string can exceed the cap by up to one buffer before the
    // error. An answer of exactly max_bytes is accepted.
    if (answer.size() > max_bytes)
      return vmr::Error{"an answer over " + std::to_string(max_bytes) + " bytes"};
  }
}

std::string exit_reason(int status) {
  if (WIFSIGNALED(status)) return "stopped by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

vmr::Result<PdfReading> interpret(const std::string& answer) {
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  nlohmann::json value = nlohmann::json::parse(answer, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return vmr::Error{"an answer that is not a JSON object"};
  PdfReading reading;
  // An "error" key decides the result whatever else the object holds; its value is not looked at.
  if (value.contains("error")) {
    reading.kind = PdfReading::Kind::unreadable;
    return reading;
  }
  std::optional<PdfMetadata> metadata = metadata_from_json(value);
  if (!metadata) return vmr::Error{"an answer of the wrong form"};
  reading.kind = PdfReading::Kind::read;
  reading.metadata = std::move(*metadata);
  return reading;
}

vmr::Result<PdfReading> run_probe(const PdfBudget& budget, const std::filesystem::path& path,
                                  Clock::time_point deadline) {
  // The vector type is spelled out to select the overload that takes arguments; a bare {} could
  // also initialise the other one's bool.
  vmr::Result<std::string> answer =
      run_probe_process(budget, path, deadline, std::vector<std::string>{}, kMaxAnswerBytes);
  if (!answer) return answer.error();
  return interpret(answer.value());
}

}  // namespace

vmr::Result<std::string> run_probe_process(const PdfBudget& budget, const std::filesystem::path& path,
                                           std::chrono::steady_clock::time_point deadline, bool pages,
                                           std::size_t max_answer_bytes) {
  return run_probe_process(budget, path, deadline,
                           pages ? std::vector<std::string>{"--pages"} : std::vector<std::string>{},
                           max_answer_bytes);
}

vmr::Result<std::string> run_probe_process(const PdfBudget& budget, const std::filesystem::path& path,
                                           std::chrono::steady_clock::time_point deadline,
                                           const std::vector<std::string>& mode_arguments,
                                           std::size_t max_answer_bytes) {
  vmr::Result<Spawned> spawned = spawn_probe(budget, path, mode_arguments);
  if (!spawned) return spawned.error();
  Child& child = spawned.value().child;
  vmr::Result<std::string> answer = read_answer(spawned.value().output.get(), deadline, max_answer_bytes);
  // Without the kill, wait could block on a probe that is still running. The reading error is
  // returned ahead of the exit status, so a missed deadline is reported as such and not as signal
  // 9.
  if (!answer) child.kill();
  int status = child.wait();
  if (!answer) return answer.error();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return vmr::Error{exit_reason(status)};
  return answer;
}

PdfProbe::PdfProbe(PdfBudget budget) : budget_(std::move(budget)) {
  // With 0 workers the test in take_worker could never hold, and each read would wait out its
  // deadline.
  if (budget_.workers == 0) budget_.workers = 1;
}

bool PdfProbe::take_worker(Clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  // The condition is tested once more at the timeout, so a slot freed just then is still taken.
  if (!freed_.wait_until(lock, deadline, [&] { return busy_ < budget_.workers; })) return false;
  ++busy_;
  return true;
}

void PdfProbe::give_back_worker() const {
  {
    std::lock_guard lock(mutex_);
    --busy_;
  }
  // One slot came free, so waking one waiter is enough. Notifying after the unlock spares that
  // thread a wait for the mutex.
  freed_.notify_one();
}

PdfReading PdfProbe::read(const std::filesystem::path& path) const {
  Clock::time_point deadline = Clock::now() + budget_.time;
  if (!take_worker(deadline)) {
    std::fprintf(stderr, "warning: PDF left unread, every reader was busy until the deadline: %s\n",
                 path.filename().c_str());
    return PdfReading{};
  }
  // Set up only after take_worker succeeded, so a refused request gives nothing back, while an
  // exception during the run still frees the slot.
  struct Release {
    const PdfProbe& probe;
    ~Release() { probe.give_back_worker(); }
  } release{*this};
  vmr::Result<PdfReading> reading = run_probe(budget_, path, deadline);
  if (reading) return std::move(reading).value();
  std::fprintf(stderr, "warning: PDF left unread (%s): %s\n", reading.error().message.c_str(),
               path.filename().c_str());
  return PdfReading{};
}

}  // namespace vmr::service::library
