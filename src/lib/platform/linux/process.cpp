#include "platform/linux/process.h"

#include <glib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "core/errno_error.h"

extern char** environ;

namespace vmr::linux_process {
namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
    // Without this a tool (or a browser that outlives the host) would inherit the host's sockets and
    // lock files and keep them alive.
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    // The child starts with no blocked signals and with SIGPIPE at its default even when the host
    // blocks or ignores them.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the exited child stays a zombie until the host ends, which is harmless.
  }
}

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string search_path() {
  if (const char* path = std::getenv("PATH")) return path;
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  std::string fallback(size, '\0');
  if (size > 0) ::confstr(_CS_PATH, fallback.data(), size);
  while (!fallback.empty() && fallback.back() == '\0') fallback.pop_back();
  return fallback;
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  const std::string dirs = search_path();
  std::string_view rest = dirs;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

void run_then(const std::vector<std::string>& argv, std::function<void(Result<int>)> on_exit) {
  if (argv.empty()) return on_exit(Error{"no program to run"});
  const SpawnSetup setup;
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  if (const int rc = ::posix_spawnp(&pid, args[0], setup.actions(), setup.attributes(), args.data(), environ);
      rc != 0)
    return on_exit(errno_error(rc, argv[0]));
  // GLib reaps the child and calls back from the main loop; the callback is freed with the watch.
  using Callback = std::function<void(Result<int>)>;
  auto owned = std::make_unique<Callback>(std::move(on_exit));
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid, gint status, gpointer data) { (*static_cast<Callback*>(data))(exit_code(status)); },
      owned.release(), [](gpointer data) { delete static_cast<Callback*>(data); });
}

Status start(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  if (argv.empty()) return Error{"no program to run"};
  const SpawnSetup setup;
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  if (const int rc =
          ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), args.data(), environ);
      rc != 0)
    return errno_error(rc, program.native());
  reap_in_background(pid);
  return Ok{};
}

}  // namespace vmr::linux_process
